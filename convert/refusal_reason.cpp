/*
 * Turns the loader's report on a refused picture into one line of text for the user. The overload
 * taking a path fetches the latest report, reads the start of the file again when the signature
 * was the trouble, and passes both to the other overload, which picks the wording. That one only
 * formats what it is given, so it also serves callers that hold the bytes themselves.
 */
#include "convert/refusal_reason.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "convert/picture_kind.h"
#include "core/limits.h"

namespace {

constexpr char kPrepareHint[] = "embers-prepare can convert it";

// "a PNG image", "an SVG drawing", "an XPM image": the article as the
// kind's name is spoken, letter by letter or as a word.
std::string KindPhrase(PictureKind kind) {
  std::string name = KindName(kind);
  bool vowelSound = std::strchr("AEFHILMNORSX", name[0]) != nullptr;
  return std::string(vowelSound ? "an " : "a ") + name + (kind == PictureKind::kSvg ? " drawing" : " image");
}

std::string NotABmp(const BmpReport& report, const unsigned char* start, std::size_t size, const std::string& name) {
  // Judged by the loader's count, not by size, which is also 0 when the file could not be opened
  // again.
  if (report.headerBytes == 0) return "the file is empty";
  PictureKind kind = KindOf(start, size, name);
  if (kind == PictureKind::kUnknown) return "not a BMP file (it does not begin with \"BM\")";
  std::string hint = IsRareKind(kind) ? std::string(kPrepareHint) + " with --rare-formats" : kPrepareHint;
  return KindPhrase(kind) + ", not a BMP; " + hint;
}

std::string WrongSize(const BmpReport& report) {
  // The bytes needed for width, height and depth all to be real; in the standard layout 14 + 16 =
  // 30. With fewer, the zeros left in the report would be printed as dimensions.
  constexpr std::size_t kUpToDepth = sizeof(BMPHeader) + offsetof(BMPInfoHeader, biCompression);
  if (report.headerBytes < kUpToDepth)
    return "a BMP file cut short at " + std::to_string(report.headerBytes) + " bytes, inside its header";
  // Signed, so that a top-down BMP, refused for its stored height of 4294967096, is reported as
  // 320x-200.
  auto width = static_cast<std::int32_t>(report.info.biWidth);
  auto height = static_cast<std::int32_t>(report.info.biHeight);
  return "a BMP of " + std::to_string(width) + "x" + std::to_string(height) + " with " +
         std::to_string(report.info.biBitCount) + " bits per pixel, not 320x200 with 8; " + kPrepareHint;
}

}  // namespace

std::string RefusedPictureReason(const BmpReport& report, const unsigned char* start, std::size_t size,
                                 const std::string& name) {
  switch (report.refusal) {
    case BmpRefusal::kNoName: return "no picture was named";
    case BmpRefusal::kCannotOpen:
    case BmpRefusal::kCannotRead: return std::strerror(report.error);
    case BmpRefusal::kNoMemory: return std::strerror(ENOMEM);
    default: break;
  }
  // Failures to open, read or allocate have returned above and keep their own cause even for a
  // pipe.
  if (report.readOnce) return "it came through a pipe, whose bytes cannot be read a second time to tell why";
  switch (report.refusal) {
    case BmpRefusal::kNotBmp: return NotABmp(report, start, size, name);
    case BmpRefusal::kWrongSize: return WrongSize(report);
    case BmpRefusal::kNegativeOffset:
      return "a BMP whose pixels would start at offset " + std::to_string(report.header.offBits);
    default: break;
  }
  // Reached by a picture that passed the loader's checks; a refusal before the pixels leaves marks
  // at 0.
  if (report.marks > kMaxParticles) {
    return std::to_string(report.marks) + " black points (palette index 0), more than the " +
           std::to_string(kMaxParticles) + " the effect takes; " + kPrepareHint;
  }
  return "the effect did not take it";
}

std::string RefusedPictureReason(const std::string& path) {
  // A reference to the loader's single report, so this must run before another picture is loaded
  // or checked.
  const BmpReport& report = LastBmpReport();
  unsigned char start[kSignatureBytes];
  std::size_t size = 0;
  if (report.refusal == BmpRefusal::kNotBmp && !report.readOnce) {
    if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
      size = std::fread(start, 1, sizeof start, file);
      std::fclose(file);
    }
  }
  return RefusedPictureReason(report, start, size, path);
}
