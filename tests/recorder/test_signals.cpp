// The recorder stopped halfway by Ctrl+C, SIGTERM or a closed terminal, in
// every format that writes one file, and for raw frames in each phase of the
// effect: it ends promptly with a message and status 1, the earlier file of
// the same name is as it was, and nothing else is left.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/loader_cases.h"
#include "tests/support/process.h"
#include "tests/support/pseudo_terminal.h"
#include "tests/support/scratch_dir.h"

namespace {

const std::string kRender = ProgramPath("embers-render");

struct SignalCase {
  const char* name;
  const char* output;
  std::vector<std::string> options;
  int signal;
  long long after = 1;  // bytes of the new file written before the signal
};

void PrintTo(const SignalCase& c, std::ostream* out) { *out << c.name; }

// How much the process has written into files of the folder that it has
// open, -1 while it has none: the file that is to replace the earlier one
// has no name until it is whole, so it is found through the process's
// descriptors.
long long BytesWrittenInto(pid_t pid, const ScratchDir& dir) {
  namespace fs = std::filesystem;
  std::error_code gone;
  long long most = -1;
  for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", gone)) {
    std::string target = fs::read_symlink(fd.path(), gone).string();
    if (gone || target.rfind(dir.path().string() + "/", 0) != 0) continue;
    struct stat info {};
    if (stat(fd.path().c_str(), &info) == 0 && S_ISREG(info.st_mode))
      most = std::max(most, static_cast<long long>(info.st_size));
  }
  return most;
}

// Starts a recording over an earlier file and sends the signal once the
// file that is to replace it holds `after` bytes (a single PNG frame is
// written at the end: as soon as its file exists).
void StartAndWaitForBytes(Child& child, const SignalCase& c, const ScratchDir& dir, const ScratchDir& logs) {
  std::vector<std::string> args = {dir.File("picture.bmp"), "-q", "--seed", "1", "-o", dir.File(c.output)};
  args.insert(args.end(), c.options.begin(), c.options.end());
  StartProgram(child, kRender, args, logs / "stderr.txt");
  for (int i = 0; i < 5000 && child.pid > 0 && BytesWrittenInto(child.pid, dir) < c.after; ++i)
    std::this_thread::sleep_for(std::chrono::microseconds(500));
}

RunResult StopHalfway(const SignalCase& c, const ScratchDir& dir, const ScratchDir& logs) {
  Child child;
  StartAndWaitForBytes(child, c, dir, logs);
  if (child.pid < 0) return {-1, 0, false, "cannot start " + kRender};
  kill(child.pid, c.signal);
  return WaitProgram(child, logs / "stderr.txt", std::chrono::seconds(10));
}

class RecorderSignal : public testing::TestWithParam<SignalCase> {};

TEST_P(RecorderSignal, ExitsOneLeavingTheEarlierFileAndNothingElse) {
  const SignalCase& c = GetParam();
  ScratchDir dir, logs;
  WriteBytes(dir / "picture.bmp", loader_cases::BaseBytes());
  std::set<std::string> before = dir.Names();
  before.insert(c.output);
  // A run quick enough to finish before the signal lands tells nothing: it
  // is tried again.
  RunResult run{};
  for (int attempt = 0; attempt < 5; ++attempt) {
    WriteBytes(dir / c.output, {'e', 'a', 'r', 'l', 'i', 'e', 'r'});
    run = StopHalfway(c, dir, logs);
    if (run.hung || run.status != 0) break;
  }

  ASSERT_FALSE(run.hung);
  EXPECT_EQ(run.status, 1) << "signal " << run.signal << ": " << run.err;
  EXPECT_NE(run.err.find("embers-render: interrupted; the recording to '"), std::string::npos) << run.err;
  auto left = ReadBytes(dir / c.output);
  EXPECT_EQ(std::string(left.begin(), left.end()), "earlier");
  EXPECT_EQ(dir.Names(), before);
}

const SignalCase kSignalCases[] = {
    {"gif_sigint", "out.gif", {}, SIGINT},
    {"gif_sigterm", "out.gif", {}, SIGTERM},
    {"gif_sighup", "out.gif", {}, SIGHUP},
    {"gif_sigquit", "out.gif", {}, SIGQUIT},
    {"gif_sigusr1", "out.gif", {}, SIGUSR1},
    {"gif_sigusr2", "out.gif", {}, SIGUSR2},
    {"gif_sigalrm", "out.gif", {}, SIGALRM},
    {"png_frame_sigint", "out.png", {"--frame", "3149"}, SIGINT, 0},
    {"rgb24_sigint", "out.rgb24", {}, SIGINT},
    {"rgb24_sigterm", "out.rgb24", {}, SIGTERM},
    // 64000 bytes a frame: frame 100 is in the swirl, 1500 in the scatter and
    // 2200 in the return phase.
    {"raw_sigint_swirl", "out.raw", {}, SIGINT, 100 * 64000},
    {"raw_sigterm_swirl", "out.raw", {}, SIGTERM, 100 * 64000},
    {"raw_sigint_scatter", "out.raw", {}, SIGINT, 1500 * 64000},
    {"raw_sigterm_scatter", "out.raw", {}, SIGTERM, 1500 * 64000},
    {"raw_sigint_return", "out.raw", {}, SIGINT, 2200 * 64000},
    {"raw_sigterm_return", "out.raw", {}, SIGTERM, 2200 * 64000},
};

INSTANTIATE_TEST_SUITE_P(Formats, RecorderSignal, testing::ValuesIn(kSignalCases),
                         [](const testing::TestParamInfo<SignalCase>& param) { return std::string(param.param.name); });

// Ctrl+C typed on the terminal while the progress bar is drawn: the bar
// stays, and the message starts a line of its own below it.
TEST(RecorderSignalOnATerminal, TheMessageStartsALineBelowTheBar) {
  ScratchDir dir;
  WriteBytes(dir / "picture.bmp", loader_cases::BaseBytes());
  std::string shown;
  // A run that ends before the ^C lands tells nothing: it is tried again.
  for (int attempt = 0; attempt < 5; ++attempt) {
    PseudoTerminal tty;
    Child child;
    ChildOptions options;
    options.program = kRender;
    options.args = {dir.File("picture.bmp"), "--seed", "1", "-o", dir.File("out.gif")};
    options.terminalFd = tty.slave;
    Start(child, options);
    shown.clear();
    PollUntil(
        [&] {
          shown += ReadAll(tty.master, std::chrono::milliseconds(5));
          return shown.find(" frames ") != std::string::npos;
        },
        std::chrono::seconds(10));
    ASSERT_NE(shown.find(" frames "), std::string::npos) << "no progress bar: " << shown;
    tty.Type("\x03");
    ASSERT_TRUE(child.WaitFor(std::chrono::seconds(10)));
    shown += ReadAll(tty.master, std::chrono::milliseconds(200));
    if (child.ExitCode() == 0) continue;
    EXPECT_EQ(child.ExitCode(), 1);
    break;
  }
  std::size_t message = shown.find("embers-render: interrupted; the recording to '");
  ASSERT_NE(message, std::string::npos) << shown;
  std::size_t lineStart = shown.rfind('\n', message);
  ASSERT_NE(lineStart, std::string::npos) << shown;
  std::string before = shown.substr(lineStart + 1, message - lineStart - 1);
  EXPECT_EQ(before, "") << "the message shares a line with \"" << before << "\"";
  EXPECT_NE(shown.rfind(" frames ", message), std::string::npos) << "the bar was cleared: " << shown;
}

// A thread's state in /proc ('R' running, 'S' asleep, 't' stopped by a
// tracer ...), '?' once it is gone.
char ThreadState(const std::filesystem::path& task) {
  std::string stat = ReadWhole(task / "stat");
  std::size_t name = stat.rfind(')');
  return name == std::string::npos || name + 2 >= stat.size() ? '?' : stat[name + 2];
}

std::filesystem::path TasksOf(pid_t pid) { return "/proc/" + std::to_string(pid) + "/task"; }

// Whether every thread of the process sleeps: for the recorder writing raw
// frames into a pipe that nobody reads, the writer is blocked on the pipe
// and the effect waits for a free slot, every one of them full.
bool AllThreadsAsleep(pid_t pid) {
  std::error_code gone;
  int threads = 0;
  for (const auto& task : std::filesystem::directory_iterator(TasksOf(pid), gone)) {
    if (ThreadState(task.path()) != 'S') return false;
    ++threads;
  }
  return !gone && threads > 1;
}

// A signal while the writer is behind and the effect waits for it.
TEST(RecorderSignalWhileBehind, EndsTheRunAtOnceWithTheMessage) {
  ScratchDir dir, logs;
  WriteBytes(dir / "picture.bmp", loader_cases::BaseBytes());
  for (int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    int err = open((logs / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    Child child;
    ChildOptions options;
    options.program = kRender;
    options.args = {dir.File("picture.bmp"), "-q", "--seed", "1", "--format", "raw", "-o", "-"};
    options.stdoutFd = ends[1];
    options.stderrFd = err;
    Start(child, options);
    close(ends[1]);
    close(err);
    bool behind = PollUntil([&] { return AllThreadsAsleep(child.pid); }, std::chrono::seconds(10));
    kill(child.pid, signal);
    RunResult run = WaitProgram(child, logs / "stderr.txt", std::chrono::seconds(10));
    close(ends[0]);
    EXPECT_TRUE(behind) << "the recorder never waited for its reader";
    ASSERT_FALSE(run.hung);
    EXPECT_EQ(run.status, 1) << "signal " << run.signal << ": " << run.err;
    EXPECT_EQ(run.err, "embers-render: interrupted; the recording was not finished\n");
  }
}

// One thread of another process held stopped by ptrace while the others
// run on. Once the process has ended the thread has to be collected here
// before the process can be waited for.
class HeldThread {
 public:
  HeldThread() = default;
  HeldThread(const HeldThread&) = delete;
  HeldThread& operator=(const HeldThread&) = delete;
  ~HeldThread() {
    if (tid_ > 0) Collect(std::chrono::seconds(10));
  }

  // 0, or the errno of why the thread could not be held.
  int Hold(pid_t tid) {
    if (ptrace(PTRACE_SEIZE, tid, nullptr, PTRACE_O_EXITKILL) != 0) return errno;
    tid_ = tid;
    if (ptrace(PTRACE_INTERRUPT, tid, nullptr, nullptr) != 0) return errno;
    int status = 0;
    return waitpid(tid, &status, __WALL) == tid && WIFSTOPPED(status) ? 0 : ECHILD;
  }

  // Whether the thread ended within the time.
  bool Collect(std::chrono::milliseconds limit) {
    int status = 0;
    bool ended = PollUntil(
        [&] {
          pid_t got = waitpid(tid_, &status, __WALL | WNOHANG);
          return got < 0 || (got == tid_ && (WIFEXITED(status) || WIFSIGNALED(status)));
        },
        limit);
    if (ended) tid_ = -1;
    return ended;
  }

 private:
  pid_t tid_ = -1;
};

// The recorder's other thread: the frame writer.
pid_t WriterThread(pid_t pid) {
  std::error_code gone;
  for (const auto& task : std::filesystem::directory_iterator(TasksOf(pid), gone)) {
    pid_t tid = static_cast<pid_t>(std::stol(task.path().filename().string()));
    if (tid != pid) return tid;
  }
  return -1;
}

// Into a file: the writer held halfway through the run, every slot full
// and the effect waiting for it, then the signal. The earlier file is as it
// was and the new one is gone with the process.
TEST(RecorderSignalWhileBehind, IntoAFileLeavesTheEarlierFileAndNothingElse) {
  ScratchDir dir, logs;
  WriteBytes(dir / "picture.bmp", loader_cases::BaseBytes());
  const std::set<std::string> before = {"picture.bmp", "out.raw"};
  for (int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    WriteBytes(dir / "out.raw", {'e', 'a', 'r', 'l', 'i', 'e', 'r'});
    const SignalCase c = {"raw", "out.raw", {}, signal, 100 * 64000};
    Child child;
    StartAndWaitForBytes(child, c, dir, logs);
    ASSERT_GT(child.pid, 0);
    HeldThread writer;
    if (int error = writer.Hold(WriterThread(child.pid)); error != 0)
      GTEST_SKIP() << "cannot hold the writer's thread with ptrace: " << std::strerror(error);
    const std::filesystem::path effect = TasksOf(child.pid) / std::to_string(child.pid);
    bool behind = PollUntil([&] { return ThreadState(effect) == 'S'; }, std::chrono::seconds(10));
    kill(child.pid, signal);
    if (!writer.Collect(std::chrono::seconds(10))) kill(child.pid, SIGKILL);
    RunResult run = WaitProgram(child, logs / "stderr.txt", std::chrono::seconds(10));
    EXPECT_TRUE(behind) << "the effect never waited for the writer";
    ASSERT_FALSE(run.hung);
    EXPECT_EQ(run.status, 1) << "signal " << run.signal << ": " << run.err;
    EXPECT_NE(run.err.find("embers-render: interrupted; the recording to '"), std::string::npos) << run.err;
    EXPECT_EQ(ReadWhole(dir / "out.raw"), "earlier");
    EXPECT_EQ(dir.Names(), before);
  }
}

// SIGKILL cannot be caught: the new file has no name until it is whole, so
// it goes with the process (and with ffmpeg, which finishes the file that
// nobody can see and exits).
class RecorderKilled : public testing::TestWithParam<SignalCase> {};

TEST_P(RecorderKilled, LeavesTheEarlierFileAndNothingElse) {
  const SignalCase& c = GetParam();
  if (c.output == std::string("out.mp4") && std::system("command -v ffmpeg >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "ffmpeg is not installed";
  ScratchDir dir, logs;
  WriteBytes(dir / "picture.bmp", loader_cases::BaseBytes());
  WriteBytes(dir / c.output, {'e', 'a', 'r', 'l', 'i', 'e', 'r'});
  const std::set<std::string> before = dir.Names();
  Child child;
  StartAndWaitForBytes(child, c, dir, logs);
  ASSERT_GT(child.pid, 0);
  kill(child.pid, SIGKILL);
  RunResult run = WaitProgram(child, logs / "stderr.txt", std::chrono::seconds(10));
  EXPECT_EQ(run.signal, SIGKILL) << run.err;
  auto left = ReadBytes(dir / c.output);
  EXPECT_EQ(std::string(left.begin(), left.end()), "earlier");
  EXPECT_EQ(dir.Names(), before);
}

const SignalCase kKillCases[] = {
    {"gif", "out.gif", {}, SIGKILL, 100000},
    {"raw", "out.raw", {}, SIGKILL, 500 * 64000},
    {"mp4", "out.mp4", {"--fps", "10"}, SIGKILL, 1},
};

INSTANTIATE_TEST_SUITE_P(Formats, RecorderKilled, testing::ValuesIn(kKillCases),
                         [](const testing::TestParamInfo<SignalCase>& param) { return std::string(param.param.name); });

}  // namespace
