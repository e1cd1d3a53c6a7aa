/*
 * Prepares the picture named for the player and runs the effect on it, from its path or from bytes
 * held in memory. LoadPicture decides which by setting fromPath, and PlayPicture follows that
 * choice at each run. When a run fails and the cause has not been printed at loading, the refusal
 * is explained, with a trial conversion where a hint might apply.
 */
#include "player/picture_source.h"

#include <cstdio>
#include <memory>

#include "cli/quoted_name.h"
#include "convert/read_once.h"
#include "convert/refusal_reason.h"
#include "core/bitmap.h"
#include "core/run.h"
#include "decode/picture_conversion.h"

PictureSource LoadPicture(const char* picture, bool convert) {
  PictureSource source;
  source.convert = convert;
  if (picture == nullptr) return source;
  source.path = picture;
  std::string error;
  bool ok = true;
  if (ReadableOnlyOnce(source.path)) {
    ok = ReadPictureOnce(source.path, source.bytes, error);
    if (ok && convert && !BmpBytesAccepted(source.bytes.data(), source.bytes.size())) {
      // A separate buffer keeps the original bytes if the conversion fails, so the run still has
      // them to refuse.
      std::vector<unsigned char> bmp;
      ok = ConvertPictureBytes(source.bytes, source.path, bmp, error);
      if (ok) source.bytes = std::move(bmp);
    }
  } else {
    source.fromPath = true;
    if (convert && !BmpAccepted(picture)) {
      ok = ConvertPicture(source.path, source.bytes, error);
      // After a successful conversion the runs use the bytes; after a failed one they go back to
      // the path, where the loader gives its own message.
      source.fromPath = !ok;
    }
  }
  if (!ok) std::fprintf(stderr, "embers: cannot read %s: %s\n", QuotedName(source.path).c_str(), error.c_str());
  source.causeSaid = !ok;
  return source;
}

namespace {

// Whether the picture converts, found beside the window on a copy that the
// work owns; false too when the program is to end first.
bool Converts(const PictureSource& source, const BesideWindow& beside) {
  // The work holds shared ownership of its input and its result, so both stay valid even if it is
  // still running when this function returns.
  auto copy = std::make_shared<const PictureSource>(source);
  auto converts = std::make_shared<bool>(false);
  bool done = beside([copy, converts] {
    std::vector<unsigned char> bmp;
    std::string error;
    *converts = copy->fromPath ? ConvertPicture(copy->path, bmp, error)
                               : ConvertPictureBytes(copy->bytes, copy->path, bmp, error);
  });
  // The result is read only when the work is done; otherwise the work might still be writing it.
  return done && *converts;
}

void SayWhyRefused(const PictureSource& source, const BesideWindow& beside) {
  if (source.path.empty()) {
    std::fputs("embers: no picture was named (see 'embers --help')\n", stderr);
    return;
  }
  std::string reason =
      source.fromPath ? RefusedPictureReason(source.path)
                      : RefusedPictureReason(LastBmpReport(), source.bytes.data(), source.bytes.size(), source.path);
  std::fprintf(stderr, "embers: cannot read %s: %s\n", QuotedName(source.path).c_str(), reason.c_str());
  // --any-picture turns only what the loader refuses at its headers; a BMP
  // it takes with too many points is not turned, so no hint for it.
  bool headersTaken = source.fromPath ? BmpAccepted(source.path.c_str())
                                      : BmpBytesAccepted(source.bytes.data(), source.bytes.size());
  // Without the option, a file refused at its headers is converted once just for the verdict, and
  // the converted bytes are dropped.
  if (!source.convert && !headersTaken && Converts(source, beside))
    std::fputs("embers: with --any-picture it plays, converted as embers-prepare converts it\n", stderr);
}

}  // namespace

int PlayPicture(const PictureSource& source, std::uint32_t seed, const BesideWindow& beside) {
  // The empty path is tested first because fromPath is false in that case too, and there are no
  // bytes to play.
  int status = source.path.empty() || source.fromPath
                   ? RunEmbers(source.path.empty() ? nullptr : source.path.c_str(), seed)
                   : RunEmbersOnBytes(source.bytes.data(), source.bytes.size(), seed);
  if (status != 0 && !source.causeSaid) SayWhyRefused(source, beside);
  return status;
}
