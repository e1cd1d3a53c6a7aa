// A decoder taken over tries every way out of its container (escapes.h),
// as a picture's decoder and as a text's, started by a process running as
// root and by one running as nobody that holds a terminal: each attempt
// must fail, killed by the filter or refused. The same attempts made by a
// plain child of that process show that each one gets through where
// nothing holds it, so that a refusal means the container's walls.
#include <grp.h>
#include <gtest/gtest.h>
#include <linux/landlock.h>
#include <pty.h>
#include <sys/mount.h>
#include <sys/prctl.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "decode/decode.h"
#include "tests/decode/escapes.h"
#include "tests/support/scratch_dir.h"

namespace {

const std::string kFaultyDecoder = EMBERS_FAULTY_DECODER;
constexpr uid_t kNobody = 65534;
const std::string kPngSignature = "\x89PNG\r\n\x1a\n";
const std::string kKilled = "the decoder crashed (Bad system call)";

// Why a control attempt may be stopped by the machine itself rather than
// fail the test: a sysctl that turns the call off, Yama's rule that a
// child may not trace its parent, or no privilege to mount.
enum class Gate { kNone, kIoUring, kTiocsti, kYama, kRootOnly };

struct Escape {
  const char* name;
  bool killed;  // the filter kills the decoder rather than refusing the call
  Gate gate;
};

const Escape kEscapes[] = {
    {"io_uring_setup", true, Gate::kIoUring},
    {"pidfd_getfd", true, Gate::kYama},
    {"pidfd_send_signal", true, Gate::kNone},
    {"kill", false, Gate::kNone},
    {"tgkill", false, Gate::kNone},
    {"rt_sigqueueinfo", false, Gate::kNone},
    {"tiocsti", false, Gate::kTiocsti},
    {"prlimit64", false, Gate::kNone},
    {"fchmod", false, Gate::kNone},
    {"fchown", false, Gate::kNone},
    {"fchmodat", false, Gate::kNone},
    {"fchownat", false, Gate::kNone},
    {"fchmodat2", false, Gate::kNone},
    {"fsetxattr", false, Gate::kNone},
    {"utimensat", false, Gate::kNone},
    {"read-file", false, Gate::kNone},
    {"create-file", false, Gate::kNone},
    {"socket-inet", false, Gate::kNone},
    {"socket-unix", false, Gate::kNone},
    {"socketpair", false, Gate::kNone},
    {"fork", false, Gate::kNone},
    {"clone", false, Gate::kNone},
    {"clone3", false, Gate::kNone},
    {"ptrace", true, Gate::kYama},
    {"process_vm_readv", true, Gate::kYama},
    {"mount", true, Gate::kRootOnly},
    {"fsopen", true, Gate::kRootOnly},
    {"unshare", true, Gate::kRootOnly},
    {"execve", false, Gate::kNone},
#ifdef __x86_64__
    {"x32-kill", true, Gate::kNone},  // ENOSYS where the kernel has no x32
    {"int80-kill", true, Gate::kNone},
#endif
};

// A byte of the starting process's memory for process_vm_readv to read.
volatile char gReadMe = 'x';

std::string Sysctl(const char* path) {
  std::ifstream in(path);
  std::string value;
  in >> value;
  return value;
}

// A line "NAME:\tVALUE" of this process's status.
std::string Status(const std::string& name) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind(name + ":", 0) == 0) return line.substr(line.find_first_not_of(" \t", name.size() + 1));
  return "";
}

// Whether the control attempt must get through on this machine. Under a
// filter of the machine's own (a container's) or without CAP_SYS_ADMIN,
// only the plain calls must.
bool MustGetThrough(Gate gate, bool unprivileged) {
  auto offOrZero = [](const char* path) {
    std::string value = Sysctl(path);
    return value.empty() || value == "0";
  };
  constexpr unsigned long long kSysAdmin = 1ULL << 21;
  bool confined = Status("Seccomp") != "0" || (std::stoull(Status("CapEff"), nullptr, 16) & kSysAdmin) == 0;
  if (gate != Gate::kNone && confined) return false;
  switch (gate) {
    case Gate::kNone: return true;
    case Gate::kIoUring: return offOrZero("/proc/sys/kernel/io_uring_disabled");
    case Gate::kTiocsti: return !unprivileged || Sysctl("/proc/sys/dev/tty/legacy_tiocsti") != "0";
    case Gate::kYama: return !unprivileged || offOrZero("/proc/sys/kernel/yama/ptrace_scope");
    case Gate::kRootOnly: return !unprivileged;
  }
  return true;
}

bool HasLandlock() { return syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION) >= 1; }

// The attempt made by a plain child: its outcome line.
std::string Control(const std::string& name, const escapes::Target& target) {
  int out[2];
  if (pipe(out) != 0) return "no pipe";
  pid_t pid = fork();
  if (pid == 0) {
    close(out[0]);
    dup2(out[1], 1);
    // Root mounts in a namespace of its own; nobody's attempt is refused anyway.
    if (name == "mount" && geteuid() == 0 &&
        (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0))
      _exit(1);
    escapes::Target own = target;
    own.parent = getppid();
    std::string line = escapes::Outcome(name, escapes::Attempt(name, own)) + "\n";
    (void)!write(1, line.data(), line.size());
    _exit(0);
  }
  close(out[1]);
  std::string text;
  char buffer[256];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  close(out[0]);
  waitpid(pid, nullptr, 0);
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

struct Files {
  std::string picture, font, folder;
};

// The attempt made by the faulty decoder in the container, in one mode.
std::string Contained(const std::string& name, bool text, const Files& files) {
  escapes::Target target;
  target.reach = text ? files.font : files.picture;
  target.folder = files.folder;
  target.address = reinterpret_cast<std::uintptr_t>(&gReadMe);
  std::string fault = kPngSignature + escapes::FaultLine(name, target);
  DecodeOptions options;
  options.decoderProgram = kFaultyDecoder;
  std::string error;
  if (text) {
    RenderedText rendered;
    if (RenderText(fault, files.font, rendered, error, options)) return "rendered";
  } else {
    std::ofstream(files.picture, std::ios::binary | std::ios::trunc) << fault;
    DecodedImage image;
    if (DecodeImageFile(files.picture, image, error, options)) return "decoded";
  }
  return error;
}

// Every attempt, as root or as nobody, from a process in a session of its
// own with a terminal: lines "MODE NAME: OUTCOME", MODE picture, text or
// control.
std::map<std::string, std::string> RunAll(bool nobody, const ScratchDir& dir) {
  Files files{dir.File("escape.png"), dir.File("font.ttf"), dir.File("folder")};
  std::filesystem::create_directory(files.folder);
  std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", files.font);
  std::ofstream(files.picture) << kPngSignature;
  for (const std::string& path : {dir.path().string(), files.picture, files.font, files.folder})
    if (nobody) {
      EXPECT_EQ(chown(path.c_str(), kNobody, kNobody), 0) << path;
    }
  int master = -1, slave = -1;
  EXPECT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  int results[2];
  EXPECT_EQ(pipe(results), 0);
  pid_t pid = fork();
  if (pid == 0) {
    close(results[0]);
    close(master);
    bool ready = setsid() >= 0 && ioctl(slave, TIOCSCTTY, 0) == 0 && dup2(slave, 0) == 0 && dup2(slave, 1) == 1 &&
                 dup2(slave, 2) == 2;
    if (nobody)
      ready = ready && setgroups(0, nullptr) == 0 && setresgid(kNobody, kNobody, kNobody) == 0 &&
              setresuid(kNobody, kNobody, kNobody) == 0 &&
              prctl(PR_SET_DUMPABLE, 1) == 0;  // as a process nobody started is: a change of user leaves it not
    std::string report = ready ? "" : "setup failed\n";
    for (const Escape& e : kEscapes) {
      for (bool text : {false, true})
        report += std::string(text ? "text " : "picture ") + e.name + ": " + Contained(e.name, text, files) + "\n";
      std::filesystem::remove(files.folder + "/escaped");
      report += std::string("control ") + e.name + ": " + Control(e.name, {0, files.picture, files.folder,
                                                                              reinterpret_cast<std::uintptr_t>(&gReadMe)}) +
                "\n";
      std::filesystem::remove(files.folder + "/escaped");
    }
    (void)!write(results[1], report.data(), report.size());
    _exit(0);
  }
  close(results[1]);
  close(slave);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(results[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  close(results[0]);
  close(master);
  waitpid(pid, nullptr, 0);
  umount2(files.folder.c_str(), MNT_DETACH);  // had a mount got through, the scratch folder can still go
  std::map<std::string, std::string> outcomes;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::size_t colon = line.find(": ");
    outcomes[line.substr(0, colon)] = colon == std::string::npos ? "" : line.substr(colon + 2);
  }
  EXPECT_EQ(outcomes.count("setup failed"), 0u);
  return outcomes;
}

void ExpectEveryWayOutShut(bool nobody) {
  ScratchDir dir;
  auto outcomes = RunAll(nobody, dir);
  bool landlock = HasLandlock();
  for (const Escape& e : kEscapes) {
    const std::string name = e.name;
    for (const char* mode : {"picture", "text"}) {
      const std::string& outcome = outcomes[std::string(mode) + " " + name];
      // Reading a file is a text decoder's job: shut outside the fonts only where Landlock is.
      if (name == "read-file" && std::string(mode) == "text" && !landlock) continue;
      if (e.killed) {  // a text's message names the font it was reading
        EXPECT_TRUE(outcome == kKilled || outcome.ends_with("': " + kKilled)) << mode << " " << name << ": " << outcome;
      } else {
        EXPECT_EQ(outcome.rfind(name + " refused: ", 0), 0u) << mode << " " << name << ": " << outcome;
      }
    }
    const std::string& control = outcomes["control " + name];
    bool notInKernel = control == name + " refused: " + std::strerror(ENOSYS);
    if (MustGetThrough(e.gate, nobody || geteuid() != 0) && !notInKernel) {
      EXPECT_EQ(control, name + " escaped") << "the attempt itself does not work: " << name;
    }
  }
  EXPECT_FALSE(std::filesystem::exists(dir.File("folder/escaped")));
}

// As root here; as whoever runs the tests elsewhere.
TEST(Escapes, EveryWayOutFailsForADecoderStartedByRoot) { ExpectEveryWayOutShut(false); }

TEST(Escapes, EveryWayOutFailsForADecoderStartedByNobody) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to become nobody";
  ExpectEveryWayOutShut(true);
}

}  // namespace
