// The recorder stopped halfway by Ctrl+C, SIGTERM or a closed terminal, in
// every format that writes one file, and for raw frames in each phase of the
// effect: it ends promptly with a message and status 1, the earlier file of
// the same name is as it was, and nothing else is left.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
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
