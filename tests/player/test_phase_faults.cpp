// The player ended in each phase of the effect, from its terminal and from
// its window: Ctrl+C, SIGTERM, Esc and the window manager's close. It ends
// promptly with status 0, as the keys are documented to, and leaves the
// terminal it was started from as it found it.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "tests/support/loader_cases.h"
#include "tests/support/pseudo_terminal.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/xvfb.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

enum class Action { kCtrlC, kSigterm, kEscape, kClose };

struct PhaseCase {
  const char* name;
  milliseconds after;  // from the window's first showing
  Action action;
};

void PrintTo(const PhaseCase& c, std::ostream* out) { *out << c.name; }

// At 70.086 frames a second the swirl runs to 12.8 s, the scatter to 30.0 s
// and the return to 44.2 s; the fade-out ends at 47.2 s.
const PhaseCase kPhaseCases[] = {
    {"swirl_ctrl_c", milliseconds(2000), Action::kCtrlC},       {"swirl_sigterm", milliseconds(3000), Action::kSigterm},
    {"scatter_sigterm", milliseconds(20000), Action::kSigterm}, {"return_escape", milliseconds(37000), Action::kEscape},
    {"fade_out_close", milliseconds(45700), Action::kClose},
};

class PlayerPhaseFaults : public testing::TestWithParam<PhaseCase> {};

TEST_P(PlayerPhaseFaults, EndPromptlyWithStatusZeroAndTheTerminalAsItWas) {
  const PhaseCase& c = GetParam();
  XvfbServer server(640, 480);  // a small window: less to draw
  if (server.display.empty()) GTEST_SKIP() << "Xvfb cannot start here: " << server.failure;
  ScratchDir dir;
  std::string picture = dir.Write("picture.bmp", loader_cases::BaseBytes());
  PseudoTerminal tty;
  Child child;
  ChildOptions options;
  options.args = {picture};
  options.env = {server.Env()};
  options.terminalFd = tty.slave;
  Start(child, options);

  auto before = std::chrono::steady_clock::now();
  std::optional<Window> window = server.WaitForWindow("embers - picture.bmp", seconds(20), &before);
  ASSERT_TRUE(window.has_value()) << "no window";
  std::this_thread::sleep_until(before + c.after);
  ASSERT_TRUE(child.Running()) << "the run ended before the action";
  switch (c.action) {
    case Action::kCtrlC: tty.Type("\x03"); break;  // the terminal turns it into SIGINT
    case Action::kSigterm: kill(child.pid, SIGTERM); break;
    case Action::kEscape: server.Press(*window, XK_Escape); break;
    case Action::kClose: server.Close(*window); break;
  }
  EXPECT_TRUE(child.WaitFor(seconds(2))) << "still running two seconds later";
  EXPECT_EQ(child.ExitCode(), 0) << "status " << child.status;
  EXPECT_TRUE(tty.Restored()) << "the terminal's settings changed";
}

INSTANTIATE_TEST_SUITE_P(Phases, PlayerPhaseFaults, testing::ValuesIn(kPhaseCases),
                         [](const testing::TestParamInfo<PhaseCase>& param) { return std::string(param.param.name); });

}  // namespace
