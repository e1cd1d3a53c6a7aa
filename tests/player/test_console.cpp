// The player's text console in a pseudo-terminal and without one, its
// command line, and its answer when there is no display.
#include <gtest/gtest.h>

#include "core/limits.h"
#include "core/run.h"
#include "tests/support/bmp_writer.h"
#include "tests/support/loader_cases.h"
#include "tests/support/process.h"
#include "tests/support/pseudo_terminal.h"
#include "tests/support/scratch_dir.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

const std::string kNoPictureNamed = "embers: no picture was named (see 'embers --help')";

TEST(PlayerConsole, TheMessageWaitsForOneWholeKeyWithoutEchoThenExitsWithOne) {
  const char* keys[] = {"x", "\x1b", "\x1b[A", "\x1bOP", "\x1b[15~", "\x1b[1;5C", "\xc3\xa9"};
  for (const char* key : keys) {
    SCOPED_TRACE(testing::PrintToString(std::string(key)));
    PseudoTerminal tty;
    Child child;
    StartWaitingInTerminal(child, tty);
    std::this_thread::sleep_for(milliseconds(200));
    EXPECT_TRUE(child.Running()) << "did not wait for a key";
    tty.Type(key);
    ASSERT_TRUE(child.WaitFor(seconds(10)));
    EXPECT_EQ(child.ExitCode(), 1);
    EXPECT_EQ(ReadAll(tty.master, milliseconds(100)), "\r\n" + kNoPictureNamed + "\r\n")
        << "no echo, the line ended, then why";
    EXPECT_TRUE(tty.Restored());
    EXPECT_EQ(tty.Unread(), "") << "the whole key is consumed";
  }
}

TEST(PlayerConsole, OnlyOneKeyIsTakenFromTheTerminal) {
  PseudoTerminal tty;
  Child child;
  StartWaitingInTerminal(child, tty);
  tty.Type("\x1b[Bls\n");  // an arrow, then what the shell is to get
  ASSERT_TRUE(child.WaitFor(seconds(10)));
  EXPECT_EQ(child.ExitCode(), 1);
  EXPECT_EQ(tty.Unread(), "ls\n");
}

TEST(PlayerConsole, CtrlCOrSigtermDuringTheWaitRestoreTheTerminal) {
  for (int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(strsignal(signal));
    PseudoTerminal tty;
    Child child;
    StartWaitingInTerminal(child, tty);
    if (signal == SIGINT) tty.Type("\x03");
    else kill(child.pid, SIGTERM);
    ASSERT_TRUE(child.WaitFor(seconds(10)));
    ASSERT_TRUE(WIFSIGNALED(child.status));
    EXPECT_EQ(WTERMSIG(child.status), signal);
    EXPECT_TRUE(tty.Restored());
  }
}

// Runs embers with standard input as given and standard error in a pipe.
struct Captured {
  int exitCode;
  std::string err;
  std::string out;
};

Captured RunPiped(std::vector<std::string> args, int stdinFd, std::vector<std::string> env = {}) {
  int err[2], out[2];
  EXPECT_EQ(pipe(err), 0);
  EXPECT_EQ(pipe(out), 0);
  Child child;
  ChildOptions options;
  options.args = std::move(args);
  options.env = std::move(env);
  options.stdinFd = stdinFd;
  options.stderrFd = err[1];
  options.stdoutFd = out[1];
  Start(child, options);
  close(err[1]);
  close(out[1]);
  EXPECT_TRUE(child.WaitFor(seconds(20)));
  Captured result{child.ExitCode(), ReadAll(err[0], milliseconds(200)), ReadAll(out[0], milliseconds(200))};
  close(err[0]);
  close(out[0]);
  return result;
}

TEST(PlayerConsole, WithoutATerminalTheWaitEndsAtEndOfFile) {
  for (int stdinFd : {-2, -1}) {  // /dev/null, closed
    SCOPED_TRACE(stdinFd == -1 ? "closed" : "/dev/null");
    Captured run = RunPiped({}, stdinFd);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, kBadPicture + "\n" + kNoPictureNamed + "\n");
    EXPECT_EQ(run.out, "");
  }
}

TEST(PlayerConsole, FromAPipeTheWaitTakesOneByte) {
  int input[2], err[2];
  ASSERT_EQ(pipe(input), 0);
  ASSERT_EQ(pipe(err), 0);
  Child child;
  ChildOptions options;
  options.args = {"/nonexistent/picture.bmp"};
  options.stdinFd = input[0];
  options.stderrFd = err[1];
  Start(child, options);
  close(input[0]);
  close(err[1]);
  EXPECT_EQ(ReadAll(err[0], milliseconds(300)), kBadPicture);
  EXPECT_TRUE(child.Running()) << "did not wait for input";
  ASSERT_EQ(write(input[1], "yz", 2), 2);
  ASSERT_TRUE(child.WaitFor(seconds(10)));
  EXPECT_EQ(child.ExitCode(), 1);
  EXPECT_EQ(ReadAll(err[0], milliseconds(100)),
            "\nembers: cannot read '/nonexistent/picture.bmp': No such file or directory\n");
  close(input[1]);
  close(err[0]);
}

// --any-picture turns only pictures whose headers the loader refuses, so
// it is not offered for a BMP with too many points: it refuses it the same.
TEST(PlayerConsole, TooManyPointsGetTheirMessageAndExitOneWithoutAWindow) {
  ScratchDir dir;
  TestBmp bmp;
  for (int i = 0; i < 4681; ++i) bmp.Mark(i / 320, i % 320);
  std::string picture = dir.Write("dense.bmp", bmp.Bytes());
  for (auto args : {std::vector<std::string>{picture}, {"--any-picture", picture}}) {
    SCOPED_TRACE(args[0]);
    Captured run = RunPiped(args, -2);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "Too many black points on your bitmap!\nembers: cannot read '" + picture +
                           "': 4681 black points (palette index 0), more than the 4680 the effect takes; "
                           "embers-prepare can convert it\n");
  }
}

TEST(PlayerCommandLine, HelpAndVersionAnswerOnlyWhenAlone) {
  for (const char* help : {"--help", "-h"}) {
    Captured run = RunPiped({help}, -2);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out.rfind("Usage: embers [", 0), 0u) << run.out;
    EXPECT_EQ(run.err, "");
  }
  for (const char* version : {"--version", "-V"}) {
    Captured run = RunPiped({version}, -2);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, std::string("embers ") + EMBERS_VERSION + "\n");
  }

  // With anything else they are a usage error, and no key is waited for.
  for (auto args : {std::vector<std::string>{"--help", "picture.bmp"}, {"--version", "--help"}}) {
    Captured run = RunPiped(args, -2);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err, "embers: option '" + args[0] + "' stands alone\nTry 'embers --help' for more information.\n");
    EXPECT_EQ(run.out, "");
  }
}

// An unknown option is a usage error, not a picture: one line and the hint,
// status 2, and no key wait even in a terminal.
TEST(PlayerCommandLine, AnUnknownOptionIsAUsageErrorWithoutAKeyWait) {
  for (const char* option : {"--bogus", "-x", "--seed=0x10"}) {
    SCOPED_TRACE(option);
    PseudoTerminal tty;
    Child child;
    ChildOptions options;
    options.args = {option};
    options.terminalFd = tty.slave;
    Start(child, options);
    ASSERT_TRUE(child.WaitFor(seconds(10))) << "waits for a key";
    EXPECT_EQ(child.ExitCode(), 2);
    std::string said = ReadAll(tty.master, milliseconds(200));
    EXPECT_NE(said.find("embers: "), std::string::npos) << said;
    EXPECT_NE(said.find("\r\nTry 'embers --help' for more information.\r\n"), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 2) << said;
  }
}

// A picture whose name begins with '-' is still a picture: as it is when
// the file exists, as ./-NAME, or after --. (This one is no BMP, so its
// message tells that it was read as a picture.)
TEST(PlayerCommandLine, APictureNamedLikeAnOptionIsStillAPicture) {
  ScratchDir dir;
  WriteWhole(dir / "-x", "not a picture");
  for (auto args : {std::vector<std::string>{"-x"}, {"./-x"}, {"--", "-x"}}) {
    SCOPED_TRACE(testing::PrintToString(args));
    int err[2];
    ASSERT_EQ(pipe(err), 0);
    Child child;
    ChildOptions options;
    options.args = args;
    options.cwd = dir.path().string();
    options.stderrFd = err[1];
    Start(child, options);
    close(err[1]);
    ASSERT_TRUE(child.WaitFor(seconds(10)));
    EXPECT_EQ(child.ExitCode(), 1);
    EXPECT_EQ(ReadAll(err[0], milliseconds(200)), kBadPicture + "\nembers: cannot read '" + args.back() +
                                                      "': not a BMP file (it does not begin with \"BM\")\n");
    close(err[0]);
  }
}

TEST(PlayerCommandLine, WithoutADisplayOneLineNamesTheCauseAndPointsToEmbersRender) {
  ScratchDir dir;
  std::string picture = dir.Write("blocks.bmp", BlocksPicture().Bytes());
  struct Case {
    std::vector<std::string> env;
    std::string cause;
  };
  for (const Case& c :
       {Case{{}, "neither DISPLAY nor WAYLAND_DISPLAY is set"}, Case{{"DISPLAY=:9999"}, "DISPLAY=:9999"},
        Case{{"WAYLAND_DISPLAY=embers-test-none", "XDG_RUNTIME_DIR=" + dir.path().string()},
             "WAYLAND_DISPLAY=embers-test-none"}}) {
    SCOPED_TRACE(c.cause);
    // Without X11 or Wayland a console with a DRM device is a display.
    if (c.env.empty() && std::filesystem::exists("/dev/dri")) continue;
    Captured run = RunPiped({picture}, -2, c.env);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(run.err.rfind("embers: cannot open a window: ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find(c.cause), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("embers-render"), std::string::npos) << run.err;
  }
}

// The player shares the run sequence: a picture through a pipe is read
// whole, once, and taken, so without a display it comes as far as the
// window (exit 2); a rejected one gets its message (exit 1), the wait
// ending at the pipe's end. With --any-picture, a picture of another kind
// through the pipe is converted, and one that cannot be says why first.
TEST(PlayerCommandLine, APictureThroughAPipeIsRead) {
  const std::vector<unsigned char> picture = BlocksPicture().Bytes();
  const std::vector<unsigned char> cut(picture.begin(), picture.begin() + 28);
  const std::vector<unsigned char> svg = ReadBytes(std::string(EMBERS_SOURCE_DIR) + "/samples/src/flame.svg");
  const std::string kNoWindow = "embers: cannot open a window: ";
  struct Case {
    std::vector<std::string> args;
    const std::vector<unsigned char>* bytes;
    int exitCode;
    std::string begins, ends;
  };
  const Case kCases[] = {
      {{"/dev/stdin"}, &picture, 2, kNoWindow, ""},
      {{"/dev/stdin"}, &cut, 1, kBadPicture + "\n", ""},
      {{"--any-picture", "/dev/stdin"}, &picture, 2, kNoWindow, ""},
      {{"--any-picture", "/dev/stdin"}, &svg, 2, kNoWindow, ""},
      {{"--any-picture", "/dev/stdin"}, &cut, 1, "embers: cannot read '/dev/stdin': ", kBadPicture + "\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(c.args) + " " + std::to_string(c.bytes->size()));
    if (c.exitCode == 2 && std::filesystem::exists("/dev/dri")) continue;  // a console with DRM is a display
    int input[2];
    ASSERT_EQ(pipe2(input, O_CLOEXEC), 0);
    std::thread writer([&] {
      // The player reads all of it before it ends.
      const std::vector<unsigned char>& bytes = *c.bytes;
      if (write(input[1], bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
        ADD_FAILURE() << "short write";
      close(input[1]);
    });
    Captured run = RunPiped(c.args, input[0]);
    close(input[0]);
    writer.join();
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_EQ(run.err.rfind(c.begins, 0), 0u) << run.err;
    EXPECT_TRUE(run.err.ends_with(c.ends)) << run.err;
  }
}

// A folder with nothing to play ends before any window, with one line.
TEST(PlayerCommandLine, AFolderWithNothingToPlayIsOneLineAndStatusOne) {
  ScratchDir dir;
  std::filesystem::create_directory(dir / "empty");
  std::filesystem::create_directory(dir / "unusable");
  WriteWhole(dir / "unusable/notes.bmp", "BM, but no more");
  std::filesystem::create_directory(dir / "crowded");
  dir.Write("crowded/many.bmp", loader_cases::WithMarks(kMaxParticles + 1));  // more points than the effect takes
  struct Case {
    std::vector<std::string> args;
    std::string said;
  };
  const Case cases[] = {
      {{"--pictures", dir.File("empty")}, "embers: the folder '" + dir.File("empty") + "' holds no picture\n"},
      {{"--loop", dir.File("empty")}, "embers: the folder '" + dir.File("empty") + "' holds no picture\n"},
      {{"--loop", "--pictures", dir.File("unusable")},
       "embers: no picture in the folder '" + dir.File("unusable") + "' can be played\n"},
      {{"--pictures", dir.File("crowded")},
       "embers: no picture in the folder '" + dir.File("crowded") + "' can be played\n"},
      {{"--loop", dir.File("crowded")}, "embers: no picture in the folder '" + dir.File("crowded") + "' can be played\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    Captured run = RunPiped(c.args, -2);
    EXPECT_EQ(run.exitCode, 1);
    std::string said = run.err;
    if (said.rfind("embers: skipped ", 0) == 0) said.erase(0, said.find('\n') + 1);  // the file, named once
    EXPECT_EQ(said, c.said) << run.err;
  }
}

}  // namespace
