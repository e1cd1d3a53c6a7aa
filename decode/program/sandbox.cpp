// An allow list: any call not named here is refused with EPERM, a soft
// answer that a library reports as an error; the calls that only an
// attack makes kill the decoder. The lists are what the decoders were
// seen to make after this point on every picture and text of the seed
// corpus (scripts/trace-decoder prints them); calls are named, not
// numbered, and a name this processor or libseccomp does not know is left
// out (refused). Calls from another ABI (x32, int 0x80) kill the decoder.
#include "decode/program/sandbox.h"

#include <fcntl.h>
#include <sched.h>
#include <seccomp.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "decode/program/landlock.h"

namespace {

// Seen in every mode: memory, qsort's question of the memory's size, the
// answer (write, below) and the end.
constexpr const char* kSeen[] = {"brk", "mmap", "munmap", "mremap", "sysinfo", "exit_group"};

// Seen drawing text: fontconfig's configuration, caches and fonts read
// (opens only to read, below) and the fcntl calls of its cache's lock,
// which it gives up on. readlinkat and faccessat are the same calls on
// processors without readlink and access.
constexpr const char* kSeenForText[] = {
    "read",     "lseek",      "close",  "newfstatat", "fstatfs",   "getdents64",
    "readlink", "readlinkat", "access", "faccessat",  "fadvise64",
};

// Not seen, but how a decoder ends otherwise (abort, a crash's signal on
// its own stack, the out-of-memory message's getrlimit) and what a library
// that decodes in threads needs (clone and the signals are below).
constexpr const char* kWaysOut[] = {"exit",   "rt_sigprocmask", "rt_sigaction", "rt_sigreturn",
                                    "gettid", "getpid",         "sigaltstack"};
constexpr const char* kThreads[] = {"futex",       "set_robust_list", "rseq",             "mprotect",
                                    "madvise",     "sched_yield",     "sched_getaffinity"};  // pthread_getattr_np

// Nothing that decodes a picture or draws text asks for these.
constexpr const char* kKilled[] = {
    "io_uring_setup",  "io_uring_enter",     "io_uring_register", "ptrace",       "process_vm_readv",
    "process_vm_writev", "pidfd_open",       "pidfd_getfd",       "pidfd_send_signal", "mount",
    "umount2",         "fsopen",             "fsconfig",          "fsmount",      "fspick",
    "move_mount",      "open_tree",          "mount_setattr",     "unshare",      "setns",
    "pivot_root",      "chroot",             "bpf",               "perf_event_open", "userfaultfd",
    "keyctl",          "add_key",            "request_key",       "kexec_load",   "kexec_file_load",
    "init_module",     "finit_module",       "delete_module",     "process_madvise", "kcmp",
};

constexpr scmp_datum_t kThreadFlags = CLONE_VM | CLONE_FS | CLONE_FILES | CLONE_SIGHAND | CLONE_THREAD;
constexpr scmp_datum_t kNamespaceFlags = CLONE_NEWNS | CLONE_NEWCGROUP | CLONE_NEWUTS | CLONE_NEWIPC |
                                         CLONE_NEWUSER | CLONE_NEWPID | CLONE_NEWNET | CLONE_PARENT | CLONE_PTRACE;
// An open that may write, make or truncate a file (O_TMPFILE less the
// O_DIRECTORY that it includes).
constexpr scmp_datum_t kWritingOpen = O_ACCMODE | O_CREAT | O_TRUNC | O_APPEND | (O_TMPFILE & ~O_DIRECTORY);

class Filter {
 public:
  Filter() : context_(seccomp_init(SCMP_ACT_ERRNO(EPERM))) {}
  ~Filter() { seccomp_release(context_); }
  Filter(const Filter&) = delete;
  Filter& operator=(const Filter&) = delete;
  bool Ready() const { return context_ != nullptr; }

  // A call by name, with at most one condition on its arguments.
  void Add(std::uint32_t action, const char* name) { Rule(action, name, nullptr); }
  void Add(std::uint32_t action, const char* name, scmp_arg_cmp condition) { Rule(action, name, &condition); }
  template <std::size_t N> void AddAll(std::uint32_t action, const char* const (&names)[N]) {
    for (const char* name : names) Add(action, name);
  }

  // 0 or the first failure's negative errno.
  int Load() {
    if (failed_ == 0) failed_ = seccomp_attr_set(context_, SCMP_FLTATR_CTL_TSYNC, 1);
    if (failed_ == 0) failed_ = seccomp_load(context_);
    return failed_;
  }

 private:
  void Rule(std::uint32_t action, const char* name, const scmp_arg_cmp* condition) {
    int call = seccomp_syscall_resolve_name(name);
    if (call == __NR_SCMP_ERROR || failed_ != 0) return;  // not a call here: refused by default
    failed_ = seccomp_rule_add_array(context_, action, call, condition != nullptr ? 1 : 0, condition);
  }

  scmp_filter_ctx context_;
  int failed_ = 0;
};

bool InstallFilter(bool mayReadFiles, std::string& error) {
  Filter filter;
  if (!filter.Ready()) {
    error = "cannot set up the decoder's seccomp filter";
    return false;
  }
  const std::uint32_t allow = SCMP_ACT_ALLOW;
  filter.AddAll(allow, kSeen);
  filter.AddAll(allow, kWaysOut);
  filter.AddAll(allow, kThreads);
  filter.AddAll(SCMP_ACT_KILL_PROCESS, kKilled);
  // Its answer and its error stream, and nothing else (writev: the C
  // library's last words before an abort).
  for (scmp_datum_t fd : {1, 2}) {
    filter.Add(allow, "write", SCMP_A0(SCMP_CMP_EQ, fd));
    filter.Add(allow, "writev", SCMP_A0(SCMP_CMP_EQ, fd));
  }
  // Threads, never a process: clone with the thread flags and no new
  // namespace; clone3, whose flags sit in memory a filter cannot read, is
  // "not there", and the C library falls back to clone.
  filter.Add(allow, "clone", SCMP_A0(SCMP_CMP_MASKED_EQ, kThreadFlags | kNamespaceFlags, kThreadFlags));
  filter.Add(SCMP_ACT_ERRNO(ENOSYS), "clone3");
  // Signals and limits only on itself (abort, its threads, getrlimit).
  // kill and tgkill name the process first; tkill, which names only a
  // thread, is refused.
  const auto self = static_cast<scmp_datum_t>(getpid());
  for (const char* call : {"kill", "tgkill"})
    filter.Add(allow, call, SCMP_A0(SCMP_CMP_EQ, self));
  for (scmp_datum_t pid : {scmp_datum_t{0}, self}) filter.Add(allow, "prlimit64", SCMP_A0(SCMP_CMP_EQ, pid));
  // No terminal is there to ask about: isatty() says no.
  filter.Add(SCMP_ACT_ERRNO(ENOTTY), "ioctl");
  if (mayReadFiles) {
    filter.AddAll(allow, kSeenForText);
    filter.Add(allow, "openat", SCMP_A2(SCMP_CMP_MASKED_EQ, kWritingOpen, 0));
    for (scmp_datum_t command : {F_GETFD, F_SETFD, F_GETFL})
      filter.Add(allow, "fcntl", SCMP_A1(SCMP_CMP_EQ, command));
  }
  int failed = filter.Load();
  if (failed != 0) error = std::string("cannot install the decoder's seccomp filter: ") + std::strerror(-failed);
  return failed == 0;
}

}  // namespace

bool EnterSandbox(bool mayReadFiles, const std::vector<std::string>& readable, std::string& error) {
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
    error = std::string("cannot keep the decoder from gaining privileges: ") + std::strerror(errno);
    return false;
  }
  // Without Landlock (a kernel before 5.13 or one built without it) the
  // filter alone holds: no open at all for a picture, read-only opens
  // anywhere for a text.
  bool landlocked = false;
  if (!RestrictFileAccess(mayReadFiles ? readable : std::vector<std::string>{}, landlocked, error)) return false;
  return InstallFilter(mayReadFiles, error);
}
