#include "files/temp_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>

namespace {

constexpr char kPrefix[] = ".embers-";
constexpr char kSuffix[] = ".tmp";

// Reads the digits at text, up to the character `end`; false for none.
bool Digits(const char*& text, char end, long& value) {
  const char* start = text;
  value = 0;
  while (*text >= '0' && *text <= '9' && text - start < 9) value = value * 10 + (*text++ - '0');
  return text > start && *text == end;
}

// ".embers-PID-N.tmp", and nothing else.
bool IsTempName(const char* name, pid_t& pid) {
  if (std::strncmp(name, kPrefix, sizeof kPrefix - 1) != 0) return false;
  const char* at = name + sizeof kPrefix - 1;
  long number = 0, attempt = 0;
  if (!Digits(at, '-', number) || number <= 0) return false;
  ++at;
  if (!Digits(at, '.', attempt) || std::strcmp(at, kSuffix) != 0) return false;
  pid = static_cast<pid_t>(number);
  return true;
}

bool ProcessRuns(pid_t pid) { return kill(pid, 0) == 0 || errno == EPERM; }

bool Lock(int fd, short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  return fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// The file under the name is a regular file, still the one opened, and no
// process holds it.
bool IsStale(int folder, const char* name, int fd) {
  struct stat opened {
  }, named{};
  return fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && Lock(fd, F_RDLCK) &&
         fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == opened.st_dev &&
         named.st_ino == opened.st_ino;
}

}  // namespace

std::string TempBaseName(int attempt) {
  return kPrefix + std::to_string(getpid()) + "-" + std::to_string(attempt) + kSuffix;
}

void MarkInUse(int fd) {
  // Without locks (a network file system mounted without them) the
  // process's number in the name still keeps the file from being taken
  // for stale on this machine.
  Lock(fd, F_WRLCK);
}

void RemoveStaleTemps(const std::string& folder) {
  static std::set<std::string> done;
  if (!done.insert(folder).second) return;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return;
  int dirFd = dirfd(dir);
  while (dirent* entry = readdir(dir)) {
    pid_t pid = 0;
    if (!IsTempName(entry->d_name, pid) || ProcessRuns(pid)) continue;
    int fd = openat(dirFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    if (IsStale(dirFd, entry->d_name, fd)) unlinkat(dirFd, entry->d_name, 0);
    close(fd);
  }
  closedir(dir);
}
