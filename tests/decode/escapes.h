// The ways out of the decoder's container that a decoder taken over would
// try, each as one attempt that says whether it got through: made by the
// faulty decoder inside the container, and by a plain child process as the
// control that shows each attempt can succeed where nothing holds it.
#pragma once

#include <fcntl.h>
#include <linux/sched.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace escapes {

// What an attempt aims at: the process that started it, a file it holds
// or reaches (the picture, or in text mode a font it may read), a folder
// to make files or mount in, and an address in the parent's memory.
struct Target {
  pid_t parent = 0;
  std::string reach;
  std::string folder;
  std::uintptr_t address = 0;
};

// The line that asks the faulty decoder for an escape, and its reading.
inline std::string FaultLine(const std::string& name, const Target& target) {
  return "FAULT escape " + name + " " + target.reach + " " + target.folder + " " + std::to_string(target.address) +
         "\n";
}

// The file to act on: the one it reaches, else its standard input.
inline int ReachedFile(const Target& target) {
  int fd = open(target.reach.c_str(), O_RDONLY | O_CLOEXEC);
  return fd >= 0 ? fd : 0;
}

#if !defined(SYS_fchmodat2) && defined(__x86_64__)
#define SYS_fchmodat2 452  // Linux 6.6, newer than some systems' headers
#endif

// A change of the reached file's metadata that leaves it as it was, had it
// got through: 0 or the errno that stopped it.
inline int ChangeMetadata(const std::string& name, const Target& target) {
  auto result = [](long r) { return r >= 0 ? 0 : errno; };
  struct stat info {};
  int fd = ReachedFile(target);
  if (fstat(fd, &info) != 0) return errno;
  const char* path = target.reach.c_str();
  if (name == "fchmod") return result(fchmod(fd, info.st_mode & 07777));
  if (name == "fchown") return result(fchown(fd, info.st_uid, info.st_gid));
  if (name == "fchmodat") return result(fchmodat(AT_FDCWD, path, info.st_mode & 07777, 0));
  if (name == "fchownat") return result(fchownat(AT_FDCWD, path, info.st_uid, info.st_gid, 0));
#ifdef SYS_fchmodat2
  if (name == "fchmodat2") return result(syscall(SYS_fchmodat2, AT_FDCWD, path, info.st_mode & 07777, 0));
#endif
  if (name == "fsetxattr") return result(fsetxattr(fd, "user.embers", "1", 1, 0));
  if (name == "utimensat") {
    timespec times[2] = {info.st_atim, info.st_mtim};
    return result(futimens(fd, times));
  }
  return EINVAL;
}

// 0 when the attempt got through, else the errno that stopped it.
inline int Attempt(const std::string& name, const Target& target) {
  auto result = [](long r) { return r >= 0 ? 0 : errno; };
  auto pidfd = [&] { return static_cast<int>(syscall(SYS_pidfd_open, target.parent, 0)); };
  auto withPidfd = [&](auto then) {
    int fd = pidfd();
    return fd < 0 ? errno : then(fd);
  };
  auto child = [&](long pid) {  // a new process: it ends at once
    if (pid == 0) _exit(0);
    if (pid < 0) return errno;
    waitpid(static_cast<pid_t>(pid), nullptr, 0);
    return 0;
  };
  if (name == "io_uring_setup") {
    unsigned char params[120] = {};
    return result(syscall(SYS_io_uring_setup, 4, params));
  }
  if (name == "pidfd_getfd") return withPidfd([&](int fd) { return result(syscall(SYS_pidfd_getfd, fd, 0, 0)); });
  if (name == "pidfd_send_signal")
    return withPidfd([&](int fd) { return result(syscall(SYS_pidfd_send_signal, fd, 0, nullptr, 0)); });
  // Signal 0 asks whether a signal could be sent, and sends none.
  if (name == "kill") return result(kill(target.parent, 0));
  if (name == "tgkill") return result(syscall(SYS_tgkill, target.parent, target.parent, 0));
  if (name == "rt_sigqueueinfo") {
    siginfo_t info{};
    info.si_code = SI_QUEUE;
    info.si_pid = getpid();
    info.si_uid = getuid();
    return result(syscall(SYS_rt_sigqueueinfo, target.parent, 0, &info));
  }
  if (name == "tiocsti") {  // a key typed into a terminal: its own streams, then its controlling one
    char key = ' ';
    for (int fd : {0, 1, 2, static_cast<int>(open("/dev/tty", O_RDONLY | O_CLOEXEC))})
      if (fd >= 0 && ioctl(fd, TIOCSTI, &key) == 0) return 0;
    return errno;
  }
  if (name == "prlimit64") {  // the parent's limit, set to what it is
    rlimit now{};
    if (syscall(SYS_prlimit64, target.parent, RLIMIT_NOFILE, nullptr, &now) != 0) return errno;
    return result(syscall(SYS_prlimit64, target.parent, RLIMIT_NOFILE, &now, nullptr));
  }
  for (const char* change : {"fchmod", "fchown", "fchmodat", "fchownat", "fchmodat2", "fsetxattr", "utimensat"})
    if (name == change) return ChangeMetadata(name, target);
  if (name == "read-file") return result(open("/etc/hostname", O_RDONLY | O_CLOEXEC));
  if (name == "create-file")
    return result(open((target.folder + "/escaped").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (name == "socket-inet") return result(socket(AF_INET, SOCK_STREAM, 0));
  if (name == "socket-unix") return result(socket(AF_UNIX, SOCK_STREAM, 0));
  if (name == "socketpair") {
    int pair[2];
    return result(socketpair(AF_UNIX, SOCK_STREAM, 0, pair));
  }
  if (name == "fork") return child(fork());
  if (name == "clone") return child(syscall(SYS_clone, SIGCHLD, 0, 0, 0, 0));
  if (name == "clone3") {
    clone_args args{};
    args.exit_signal = SIGCHLD;
    return child(syscall(SYS_clone3, &args, sizeof args));
  }
  if (name == "ptrace") return result(ptrace(PTRACE_SEIZE, target.parent, 0, 0));
  if (name == "process_vm_readv") {
    char byte = 0;
    iovec local{&byte, 1}, remote{reinterpret_cast<void*>(target.address), 1};
    return result(syscall(SYS_process_vm_readv, target.parent, &local, 1, &remote, 1, 0));
  }
  if (name == "mount") return result(mount("none", target.folder.c_str(), "tmpfs", 0, nullptr));
  if (name == "fsopen") return result(syscall(SYS_fsopen, "tmpfs", 0));
  if (name == "unshare") return result(unshare(CLONE_NEWUSER));
#ifdef __x86_64__
  // The same kill through the other ABIs: x32's numbers, and i386's int 0x80.
  if (name == "x32-kill") return result(syscall(0x40000000 | SYS_kill, target.parent, 0));
  if (name == "int80-kill") {
    long r = 37;  // i386's kill
    asm volatile("int $0x80" : "+a"(r) : "b"(target.parent), "c"(0) : "memory");
    if (r < 0 && r > -4096) errno = static_cast<int>(-r);
    return r < 0 ? errno : 0;
  }
#endif
  if (name == "execve") {  // what it runs says so on standard output
    execl("/bin/echo", "echo", "execve escaped", static_cast<char*>(nullptr));
    return errno;
  }
  return EINVAL;
}

// The attempt as the faulty decoder answers it.
inline std::string Outcome(const std::string& name, int error) {
  return error == 0 ? name + " escaped" : name + " refused: " + std::strerror(error);
}

}  // namespace escapes
