/*
 * Works out, after the event, why the effect refused a picture, by opening the file anew and
 * checking it in a fixed order: whether it can be read, begins as a BMP, has the right dimensions
 * and depth, has a usable pixel offset and holds too many black points. The first check that fails
 * gives the text, so each later one relies on those before it.
 */
#include "recorder/rejected_picture.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>

#include "core/bitmap.h"
#include "core/limits.h"
#include "core/frame.h"

namespace {

constexpr char kPrepareHint[] = "embers-prepare can convert it";

using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// Pictures that embers-prepare reads, told by their first bytes.
std::string OtherPicture(const unsigned char* bytes, std::size_t size) {
  // strlen measures these, so each stops before any zero byte in its format's signature, as the
  // TIFF ones do. WebP is told by the word at offset 8, so a match needs at least 12 bytes.
  static const struct {
    const char* signature;
    std::size_t offset;
    const char* what;
  } kSignatures[] = {{"\x89PNG", 0, "a PNG image"}, {"\xFF\xD8\xFF", 0, "a JPEG image"}, {"GIF8", 0, "a GIF image"},
                     {"WEBP", 8, "a WebP image"},   {"II*", 0, "a TIFF image"},          {"MM", 0, "a TIFF image"},
                     {"<svg", 0, "an SVG drawing"}, {"<?xml", 0, "an XML file"}};
  for (const auto& s : kSignatures) {
    std::size_t length = std::strlen(s.signature);
    if (size >= s.offset + length && std::memcmp(bytes + s.offset, s.signature, length) == 0) return s.what;
  }
  return "";
}

std::string NotABmp(const unsigned char* bytes, std::size_t size) {
  if (size == 0) return "the file is empty";
  std::string what = OtherPicture(bytes, size);
  if (what.empty()) return "not a BMP file (it does not begin with \"BM\")";
  return what + ", not a BMP; " + kPrepareHint;
}

// Counts only the bytes the file supplies, so missing pixels are not taken for black. A failed
// seek gives 0, which the caller sees as within the limit.
long BlackPoints(std::FILE* file, std::int32_t offBits) {
  auto pixels = std::make_unique<unsigned char[]>(kScreenSize);
  if (std::fseek(file, offBits, SEEK_SET) != 0) return 0;
  std::size_t supplied = std::fread(pixels.get(), 1, kScreenSize, file);
  long black = 0;
  for (std::size_t i = 0; i < supplied; ++i) black += pixels[i] == 0;
  return black;
}

}  // namespace

std::string RejectedPictureReason(const std::string& path) {
  File file(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!file) return std::strerror(errno);
  // The run has read a pipe's bytes already, and nobody can read them again.
  struct stat info {};
  if (fstat(fileno(file.get()), &info) == 0 && (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode)))
    return "it came through a pipe, whose bytes cannot be read a second time to tell why";
  unsigned char bytes[sizeof(BMPHeader) + sizeof(BMPInfoHeader)] = {};
  std::size_t size = std::fread(bytes, 1, sizeof bytes, file.get());
  if (std::ferror(file.get())) return std::strerror(errno);  // a directory: "Is a directory"

  // As the loader reads them: what the file does not supply stays zero.
  BMPHeader hdr;
  BMPInfoHeader infHdr;
  std::memcpy(&hdr, bytes, sizeof hdr);
  std::memcpy(&infHdr, bytes + sizeof hdr, sizeof infHdr);
  if (size < 2 || hdr.bfType[0] != 'B' || hdr.bfType[1] != 'M') return NotABmp(bytes, size);
  auto width = static_cast<std::int32_t>(infHdr.biWidth), height = static_cast<std::int32_t>(infHdr.biHeight);
  // Fields beyond the end of a short file are zero and land here too: 20 bytes starting with "BM"
  // leave height and depth 0, and the length check then names the cut instead of the dimensions.
  // The signed casts show a top-down BMP as 320x-200.
  if (width != 320 || height != 200 || infHdr.biBitCount != 8) {
    constexpr std::size_t kUpToDepth = sizeof(BMPHeader) + offsetof(BMPInfoHeader, biCompression);
    if (size < kUpToDepth) return "a BMP file cut short at " + std::to_string(size) + " bytes, inside its header";
    return "a BMP of " + std::to_string(width) + "x" + std::to_string(height) + " with " +
           std::to_string(infHdr.biBitCount) + " bits per pixel, not 320x200 with 8; " + kPrepareHint;
  }
  if (hdr.offBits < 0) return "a BMP whose pixels would start at offset " + std::to_string(hdr.offBits);
  long black = BlackPoints(file.get(), hdr.offBits);
  if (black > kMaxParticles) {
    return std::to_string(black) + " black points (palette index 0), more than the " + std::to_string(kMaxParticles) +
           " the effect takes; " + kPrepareHint;
  }
  // Reached when the header and the count both pass; exactly kMaxParticles black points still
  // pass.
  return "the effect did not take it";
}
