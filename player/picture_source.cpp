#include "player/picture_source.h"

#include <cstdio>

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
      std::vector<unsigned char> bmp;
      ok = ConvertPictureBytes(source.bytes, source.path, bmp, error);
      if (ok) source.bytes = std::move(bmp);
    }
  } else {
    source.fromPath = true;
    if (convert && !BmpAccepted(picture)) {
      ok = ConvertPicture(source.path, source.bytes, error);
      source.fromPath = !ok;
    }
  }
  if (!ok) std::fprintf(stderr, "embers: cannot read %s: %s\n", QuotedName(source.path).c_str(), error.c_str());
  source.causeSaid = !ok;
  return source;
}

namespace {

void SayWhyRefused(const PictureSource& source) {
  if (source.path.empty()) {
    std::fputs("embers: no picture was named (see 'embers --help')\n", stderr);
    return;
  }
  std::string reason =
      source.fromPath ? RefusedPictureReason(source.path)
                      : RefusedPictureReason(LastBmpReport(), source.bytes.data(), source.bytes.size(), source.path);
  std::fprintf(stderr, "embers: cannot read %s: %s\n", QuotedName(source.path).c_str(), reason.c_str());
  if (source.convert) return;
  std::vector<unsigned char> bmp;
  std::string error;
  if (source.fromPath ? ConvertPicture(source.path, bmp, error)
                      : ConvertPictureBytes(source.bytes, source.path, bmp, error))
    std::fputs("embers: with --any-picture it plays, converted as embers-prepare converts it\n", stderr);
}

}  // namespace

int PlayPicture(const PictureSource& source, std::uint32_t seed) {
  int status = source.path.empty() || source.fromPath
                   ? RunEmbers(source.path.empty() ? nullptr : source.path.c_str(), seed)
                   : RunEmbersOnBytes(source.bytes.data(), source.bytes.size(), seed);
  if (status != 0 && !source.causeSaid) SayWhyRefused(source);
  return status;
}
