#include "convert/read_once.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "cli/standard_streams.h"
#include "convert/picture_kind.h"
#include "core/bitmap.h"
#include "core/frame.h"

namespace {

constexpr std::size_t kChunkBytes = 64 * 1024;
constexpr std::size_t kHeadersBytes = sizeof(BMPHeader) + sizeof(BMPInfoHeader);
constexpr std::size_t kMostBytes = static_cast<std::size_t>(kMaxInputBytes);

// The loader reads a picture's headers, then its pixels from the header's
// offset on (core/bitmap.h), and nothing else: bytes holds the headers of
// one it takes, and gets the rest of what it would read.
bool ReadLoadersPixels(int fd, std::vector<unsigned char>& bytes, const TakeChunk& keep, std::string& error) {
  std::int32_t offset = 0;  // not negative: the loader took it
  std::memcpy(&offset, bytes.data() + offsetof(BMPHeader, offBits), sizeof offset);
  const auto pixels = static_cast<std::size_t>(offset);
  std::size_t got = 0;
  if (pixels + kScreenSize <= kMostBytes) return ReadUpTo(fd, pixels + kScreenSize - bytes.size(), keep, got, error);
  TakeChunk skip = [](const unsigned char*, std::size_t, std::string&) { return true; };
  if (!ReadUpTo(fd, pixels - bytes.size(), skip, got, error)) return false;
  const auto afterHeaders = static_cast<std::int32_t>(kHeadersBytes);
  std::memcpy(bytes.data() + offsetof(BMPHeader, offBits), &afterHeaders, sizeof afterHeaders);
  return ReadUpTo(fd, kScreenSize, keep, got, error);
}

}  // namespace

bool ReadableOnlyOnce(const std::string& path) {
  struct stat facts {};
  return stat(path.c_str(), &facts) == 0 &&
         (S_ISFIFO(facts.st_mode) || S_ISCHR(facts.st_mode) || S_ISSOCK(facts.st_mode));
}

TakeChunk AppendTo(std::vector<unsigned char>& bytes) {
  return [&bytes](const unsigned char* chunk, std::size_t size, std::string&) {
    // Doubled, and at the last doubling made room for the limit and the
    // byte past it that tells a stream too large, never twice the limit.
    if (bytes.size() + size > bytes.capacity()) {
      std::size_t grown = std::max(2 * bytes.capacity(), bytes.size() + size);
      bytes.reserve(grown >= kMostBytes ? std::max(kMostBytes + 1, bytes.size() + size) : grown);
    }
    bytes.insert(bytes.end(), chunk, chunk + size);
    return true;
  };
}

bool ReadUpTo(int fd, std::size_t count, const TakeChunk& take, std::size_t& got, std::string& error) {
  got = 0;
  std::vector<unsigned char> chunk(std::min(count, kChunkBytes));
  while (got < count) {
    ssize_t read = ::read(fd, chunk.data(), std::min(count - got, chunk.size()));
    if (read < 0 && errno == EINTR) continue;
    if (read < 0) {
      error = std::strerror(errno);
      return false;
    }
    if (read == 0) break;
    got += static_cast<std::size_t>(read);
    if (!take(chunk.data(), static_cast<std::size_t>(read), error)) return false;
  }
  return true;
}

bool ReadRestOfStream(int fd, std::size_t held, const TakeChunk& take, std::string& error) {
  const std::size_t room = held < kMostBytes ? kMostBytes - held : 0;
  std::size_t got = 0;
  // One byte past the room tells a stream that does not fit.
  if (!ReadUpTo(fd, room + 1, take, got, error)) return false;
  if (got > room) {
    error = TooLargeInput();
    return false;
  }
  return true;
}

bool ReadPictureOnce(const std::string& path, std::vector<unsigned char>& bytes, std::string& error) {
  bytes.clear();
  if (ReadsClosedStandardInput(path)) {
    error = kStandardInputClosed;
    return false;
  }
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  TakeChunk keep = AppendTo(bytes);
  std::size_t got = 0;
  bool read = ReadUpTo(fd, kHeadersBytes, keep, got, error);
  if (read && BmpBytesAccepted(bytes.data(), bytes.size())) {
    read = ReadLoadersPixels(fd, bytes, keep, error);
  } else if (read && ReadUpTo(fd, kSignatureBytes - bytes.size(), keep, got, error)) {
    // No kind of picture at all: its first bytes tell as much as all of it.
    if (KindOf(bytes.data(), bytes.size(), path) != PictureKind::kUnknown)
      read = ReadRestOfStream(fd, bytes.size(), keep, error);
  } else {
    read = false;
  }
  close(fd);
  if (!read) bytes.clear();
  return read;
}
