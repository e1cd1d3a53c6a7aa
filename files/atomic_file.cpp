#include "files/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "cli/quoted_name.h"
#include "files/live_files.h"
#include "files/temp_names.h"

namespace {

bool namedOnly = false;

// An unnamed file is linked in through /proc, which an unprivileged
// process needs for it.
bool UnnamedFilesPossible() {
  static const bool haveProc = access("/proc/self/fd", X_OK) == 0;
  return haveProc && !namedOnly;
}

std::string ProcPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// The folder part of a path, with its slash; empty for a bare name.
std::string FolderPrefix(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// Decides what the new file will replace. replaceable is false when the
// target exists but is no regular file, so it has to be written in place.
bool WhatToReplace(AtomicFile& file, bool& replaceable, std::string& error) {
  file.finalPath = file.target;
  replaceable = true;
  struct stat info {};
  if (stat(file.target.c_str(), &info) != 0) {
    if (errno == ENOENT) return true;          // nothing there yet (or a dangling link)
    error = WriteErrorFromErrno(file.target);  // a name too long, a loop of links ...
    return false;
  }
  if (!S_ISREG(info.st_mode)) {
    replaceable = false;
    return true;
  }
  struct stat linkInfo {};
  if (lstat(file.target.c_str(), &linkInfo) == 0 && S_ISLNK(linkInfo.st_mode)) {
    // Replace the file the link points at and keep the link.
    if (char* resolved = realpath(file.target.c_str(), nullptr)) {
      file.finalPath = resolved;
      std::free(resolved);
    }
  }
  return true;
}

// Gives the slot the name before the file gets it, so that no signal comes
// in between and leaves it behind.
int CreateNamed(AtomicFile& file, const std::string& prefix, std::string& error) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = prefix + TempBaseName(attempt);
    LiveFileSetName(file.slot, name.c_str());
    int fd = open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      file.tempPath = name;
      return fd;
    }
    if (errno != EEXIST) break;
  }
  error = WriteErrorFromErrno(file.target);
  LiveFileSetName(file.slot, nullptr);
  return -1;
}

// Creates the new file in the folder of finalPath: unnamed where the file
// system allows. Returns its descriptor, or -1.
int CreateNewFile(AtomicFile& file, std::string& error) {
  std::string prefix = FolderPrefix(file.finalPath);
  std::string folder = prefix.empty() ? "." : prefix;
  RemoveStaleTemps(folder);
  int fd = -1;
  if (UnnamedFilesPossible()) {
    fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
      error = WriteErrorFromErrno(file.target);
      return -1;
    }
  }
  if (fd < 0) fd = CreateNamed(file, prefix, error);
  if (fd >= 0) MarkInUse(fd);
  return fd;
}

// Gives the replacing file the replaced one's permissions, and its owner
// and group as far as this process may; a group it cannot keep gets no
// group permissions.
void KeepModeAndOwner(int fd, const std::string& path) {
  struct stat old {};
  if (stat(path.c_str(), &old) != 0 || !S_ISREG(old.st_mode)) return;
  mode_t mode = old.st_mode & 0777;
  if (fchown(fd, old.st_uid, old.st_gid) != 0 && fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
    mode &= ~static_cast<mode_t>(S_IRWXG);
  }
  fchmod(fd, mode);
}

// Puts the whole new file in place of finalPath.
bool PutInPlace(AtomicFile& file, std::string& error) {
  if (file.tempPath.empty()) {
    std::string unnamed = ProcPath(file.fd);
    if (linkat(AT_FDCWD, unnamed.c_str(), AT_FDCWD, file.finalPath.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
    if (errno != EEXIST) {
      error = WriteErrorFromErrno(file.target);
      return false;
    }
    // An earlier file: only rename replaces it, and that needs a name.
    std::string prefix = FolderPrefix(file.finalPath);
    for (int attempt = 0; attempt < 100 && file.tempPath.empty(); ++attempt) {
      std::string name = prefix + TempBaseName(attempt);
      LiveFileSetName(file.slot, name.c_str());
      if (linkat(AT_FDCWD, unnamed.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        file.tempPath = name;
      } else if (errno != EEXIST) {
        break;
      }
    }
    if (file.tempPath.empty()) {
      error = WriteErrorFromErrno(file.target);
      LiveFileSetName(file.slot, nullptr);
      return false;
    }
  }
  KeepModeAndOwner(file.fd, file.finalPath);
  if (std::rename(file.tempPath.c_str(), file.finalPath.c_str()) != 0) {
    error = WriteErrorFromErrno(file.target);
    return false;
  }
  LiveFileSetName(file.slot, nullptr);
  file.tempPath.clear();
  return true;
}

bool Begin(AtomicFile& file, const std::string& target, bool wantStream, std::string& error) {
  AtomicFileDiscard(file);
  file.target = target;
  file.slot = LiveFileAdd();
  if (file.slot < 0) {
    error = WriteError(target, "too many files open for writing at once");
    return false;
  }
  if (target == "-") {
    file.finalPath.clear();
    file.stream = wantStream ? stdout : nullptr;
    return true;
  }
  bool replaceable = true;
  if (!WhatToReplace(file, replaceable, error)) return false;
  if (!replaceable) {
    if (!wantStream) return true;
    file.stream = std::fopen(target.c_str(), "wb");
    if (file.stream == nullptr) {
      error = WriteErrorFromErrno(target);
      return false;
    }
    return true;
  }
  file.fd = CreateNewFile(file, error);
  if (file.fd < 0) return false;
  if (!wantStream) return true;
  // The stream has a descriptor of its own: the file's stays open after
  // the stream is closed, for the link that puts it in place.
  int streamFd = fcntl(file.fd, F_DUPFD_CLOEXEC, 0);
  file.stream = streamFd >= 0 ? fdopen(streamFd, "wb") : nullptr;
  if (file.stream == nullptr) {
    error = WriteErrorFromErrno(target);
    if (streamFd >= 0) close(streamFd);
    AtomicFileDiscard(file);
    return false;
  }
  return true;
}

// Flushes and closes the stream (standard output only flushed).
bool FinishStream(AtomicFile& file, std::string& error) {
  if (file.stream == nullptr) return true;
  bool ok = std::fflush(file.stream) == 0 && !std::ferror(file.stream);
  if (!ok) error = WriteErrorFromErrno(file.target);
  if (file.stream != stdout && std::fclose(file.stream) != 0 && ok) {
    error = WriteErrorFromErrno(file.target);
    ok = false;
  }
  file.stream = nullptr;
  return ok;
}

}  // namespace

std::string WriteError(const std::string& name, const std::string& cause) {
  return "cannot write " + QuotedName(name == "-" ? "standard output" : name) + ": " + cause;
}

std::string WriteErrorFromErrno(const std::string& name) { return WriteError(name, std::strerror(errno)); }

bool AtomicFileOpen(AtomicFile& file, const std::string& target, std::string& error) {
  return Begin(file, target, true, error);
}

bool AtomicFileReserve(AtomicFile& file, const std::string& target, std::string& error) {
  return Begin(file, target, false, error);
}

std::string AtomicFileWriterPath(const AtomicFile& file, int fdInWriter) {
  if (file.fd < 0) return file.target;
  return file.tempPath.empty() ? ProcPath(fdInWriter) : file.tempPath;
}

sigset_t AtomicFileHoldSignals() { return LiveFilesHoldSignals(); }

void AtomicFileReleaseSignals(const sigset_t& previous) { LiveFilesReleaseSignals(previous); }

void AtomicFileSetWriter(AtomicFile& file, int pid) {
  if (file.slot >= 0) LiveFileSetWriter(file.slot, pid);
}

bool AtomicFileCommit(AtomicFile& file, std::string& error) {
  bool ok = FinishStream(file, error);
  if (ok && file.fd >= 0) {
    ok = fsync(file.fd) == 0;
    if (!ok) error = WriteErrorFromErrno(file.target);
    if (ok) ok = PutInPlace(file, error);
  }
  AtomicFileDiscard(file);
  return ok;
}

void AtomicFileDiscard(AtomicFile& file) {
  if (file.stream != nullptr && file.stream != stdout) std::fclose(file.stream);
  file.stream = nullptr;
  if (!file.tempPath.empty()) unlink(file.tempPath.c_str());
  file.tempPath.clear();
  if (file.fd >= 0) close(file.fd);
  file.fd = -1;
  if (file.slot >= 0) LiveFileRemove(file.slot);
  file.slot = -1;
}

void AtomicFileUseNamedTemporaries(bool named) { namedOnly = named; }

AtomicFile::~AtomicFile() { AtomicFileDiscard(*this); }
