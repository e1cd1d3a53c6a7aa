#include "player/picture_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cli/quoted_name.h"
#include "convert/picture_kind.h"
#include "convert/refusal_reason.h"
#include "core/bitmap.h"
#include "core/run.h"
#include "decode/picture_conversion.h"

namespace {

// A pipe, a FIFO, a terminal or another device, or a socket.
bool ReadableOnce(const char* name) {
  struct stat facts {};
  return stat(name, &facts) == 0 && (S_ISFIFO(facts.st_mode) || S_ISCHR(facts.st_mode) || S_ISSOCK(facts.st_mode));
}

// All of the stream up to the limit; false with the cause when it cannot
// be opened or read.
bool ReadStream(const char* name, std::vector<unsigned char>& bytes, std::string& error) {
  int fd = open(name, O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  constexpr std::size_t kChunk = 64 * 1024;
  std::vector<unsigned char> chunk(kChunk);
  bool ok = true;
  for (std::size_t room; (room = static_cast<std::size_t>(kMaxInputBytes) - bytes.size()) > 0;) {
    ssize_t got = read(fd, chunk.data(), std::min(kChunk, room));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error = std::strerror(errno);
      ok = false;
    }
    if (got <= 0) break;
    bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + got);
  }
  close(fd);
  return ok;
}

}  // namespace

PictureSource LoadPicture(const char* picture, bool convert) {
  PictureSource source;
  source.convert = convert;
  if (picture == nullptr) return source;
  source.path = picture;
  std::string error;
  bool ok = true;
  if (ReadableOnce(picture)) {
    ok = ReadStream(picture, source.bytes, error);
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
