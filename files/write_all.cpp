/*
 * Loops over write until the buffer is used up, retrying after EINTR and moving past what each
 * short write took.
 */
#include "files/write_all.h"

#include <unistd.h>

#include <cerrno>

int WriteAll(int fd, const void* bytes, std::size_t size) {
  const auto* at = static_cast<const unsigned char*>(bytes);
  while (size > 0) {
    ssize_t done = write(fd, at, size);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return done < 0 ? errno : EIO;
    at += done;
    size -= static_cast<std::size_t>(done);
  }
  return 0;
}
