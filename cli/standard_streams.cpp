#include "cli/standard_streams.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

namespace {

bool standardInputClosed = false;

bool IsClosed(int fd) { return fcntl(fd, F_GETFD) == -1 && errno == EBADF; }

// An absolute, lexically normal form of name ("/dev/./stdin" is /dev/stdin).
std::string Normal(const std::string& name) {
  std::filesystem::path path(name);
  std::error_code failed;
  if (path.is_relative()) path = std::filesystem::current_path(failed) / path;
  return path.lexically_normal().string();
}

bool IsStandardInputName(const std::string& name) {
  std::string normal = Normal(name);
  std::string own = "/proc/" + std::to_string(getpid());
  for (const std::string& known :
       {std::string("/dev/stdin"), std::string("/dev/fd/0"), std::string("/proc/self/fd/0"),
        std::string("/proc/thread-self/fd/0"), own + "/fd/0", own + "/task/" + std::to_string(gettid()) + "/fd/0"}) {
    if (normal == known) return true;
  }
  return false;
}

}  // namespace

void GuardStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (!IsClosed(fd)) continue;
    if (fd == 0) standardInputClosed = true;
    // The lowest free number is fd itself, the ones below being open.
    int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
}

bool StandardInputWasClosed() { return standardInputClosed; }

bool NamesStandardInput(const std::string& path) {
  // Links are followed one at a time, since /proc/self/fd/0 itself reads as
  // the file behind it; 40 is the kernel's own limit on links in a row.
  std::string name = path;
  for (int link = 0; link <= 40; ++link) {
    if (IsStandardInputName(name)) return true;
    char target[PATH_MAX];
    ssize_t length = readlink(name.c_str(), target, sizeof target);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target) return false;
    std::string next(target, static_cast<std::size_t>(length));
    if (next[0] != '/') next = name.substr(0, name.rfind('/') + 1) + next;
    name = next;
  }
  return false;
}

bool ReadsClosedStandardInput(const std::string& path) { return standardInputClosed && NamesStandardInput(path); }
