// The three programs started the way a hostile or careless caller starts
// them: standard streams closed, a picture on a closed standard input,
// names full of terminal escapes, too little memory. Each gives whole
// files or one line naming the cause, and never writes a raw control
// character to the terminal.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/run.h"
#include "tests/support/large_png.h"
#include "tests/support/process.h"
#include "tests/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;

const std::string kSample = std::string(EMBERS_SOURCE_DIR) + "/samples/embers.bmp";
const std::string kSvg = std::string(EMBERS_SOURCE_DIR) + "/samples/src/flame.svg";

bool Built(const std::string& program) { return fs::exists(ProgramPath(program)); }

struct Closed {
  int exitCode;
  std::string err;  // empty when standard error was closed
};

// Runs program with the given standard streams (-1: closed, -2: /dev/null);
// standard error into a file unless it is closed.
Closed RunWith(const ScratchDir& dir, const std::string& program, const std::vector<std::string>& args, int stdinFd,
               int stdoutFd, bool stderrClosed) {
  fs::path errFile = dir / "stderr.txt";
  int err = stderrClosed ? -1 : open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ChildOptions options;
  options.program = ProgramPath(program);
  options.args = args;
  options.stdinFd = stdinFd;
  options.stdoutFd = stdoutFd;
  options.stderrFd = err;
  Child child;
  Start(child, options);
  if (err >= 0) close(err);
  bool ended = child.WaitFor(seconds(120));
  EXPECT_TRUE(ended) << program << " still running";
  return {child.ExitCode(), stderrClosed ? "" : ReadWhole(errFile)};
}

std::vector<std::string> FilesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  return names;
}

struct OutputCase {
  const char* program;
  std::vector<std::string> options;  // after the input, with OUT for the output
  const char* output;
  std::string begins;      // the format's first bytes
  std::size_t offset;      // where they are
  std::size_t frameBytes;  // the size is a multiple of it (0: any)
};

// With standard error (and output, and input) closed, the output file gets
// a number of its own; what is said goes nowhere and the file is whole.
TEST(ClosedStandardStreams, TheOutputIsWholeAndHoldsNoMessage) {
  const OutputCase kCases[] = {
      {"embers-render", {"--seed", "2"}, "c2.gif", "GIF89a", 0, 0},
      {"embers-render", {"--seed", "2", "--frame", "700"}, "c2.png", "\x89PNG\r\n", 0, 0},
      {"embers-render", {"--seed", "2", "--fps", "1"}, "c2.rgb24", "", 0, 192000},
      {"embers-render", {"--seed", "2", "--fps", "2"}, "c2.mp4", "ftyp", 4, 0},
      {"embers-prepare", {}, "c2.bmp", "BM", 0, 14 + 40 + 1024 + 64000},
  };
  for (const OutputCase& c : kCases) {
    for (bool inputToo : {false, true}) {
      SCOPED_TRACE(std::string(c.program) + " -o " + c.output + (inputToo ? ", all three closed" : ", 2>&-"));
      ScratchDir dir;
      std::string out = (dir / c.output).string();
      std::vector<std::string> args = {std::string(c.program) == "embers-prepare" ? kSvg : kSample, "-o", out};
      args.insert(args.end(), c.options.begin(), c.options.end());
      Closed run = RunWith(dir, c.program, args, inputToo ? -1 : -2, inputToo ? -1 : -2, true);
      EXPECT_EQ(run.exitCode, 0);
      std::string bytes = ReadWhole(out);
      ASSERT_GE(bytes.size(), c.offset + c.begins.size());
      EXPECT_EQ(bytes.substr(c.offset, c.begins.size()), c.begins);
      EXPECT_EQ(bytes.find(c.program), std::string::npos) << "a message went into the file";
      if (c.frameBytes != 0) {
        EXPECT_EQ(bytes.size() % c.frameBytes, 0u) << bytes.size();
      }
      EXPECT_EQ(FilesIn(dir.path()), std::vector<std::string>{c.output});
    }
  }
}

struct StdinCase {
  const char* program;
  std::vector<std::string> args;  // with IN for the picture
};

// A picture named as standard input while that is closed is refused: its
// bytes would be /dev/null's (or the program's own output's).
TEST(ClosedStandardStreams, APictureOnClosedStandardInputIsRefused) {
  std::vector<StdinCase> cases = {{"embers-render", {"IN", "-o", "x.gif"}},
                                  {"embers-render", {"IN", "-o", "x.raw"}},
                                  {"embers-prepare", {"IN", "-o", "x.bmp"}},
                                  {"embers-prepare", {"--text", "hi", "--font", "IN", "-o", "x.bmp"}}};
  if (Built("embers")) cases.push_back({"embers", {"IN"}});
  if (Built("embers")) cases.push_back({"embers", {"--any-picture", "IN"}});
  for (const StdinCase& c : cases) {
    for (const char* name : {"/dev/stdin", "/dev/fd/0", "/proc/self/fd/0", "/dev/../dev/stdin"}) {
      SCOPED_TRACE(std::string(c.program) + " " + name);
      ScratchDir dir;
      std::vector<std::string> args;
      for (const std::string& a : c.args)
        args.push_back(a == "IN" ? name : a.find('.') != std::string::npos ? (dir / a).string() : a);
      Closed run = RunWith(dir, c.program, args, -1, -2, false);
      EXPECT_EQ(run.exitCode, 1);
      EXPECT_EQ(run.err, std::string(c.program) + ": cannot read '" + name + "': standard input is closed\n");
      EXPECT_EQ(FilesIn(dir.path()), std::vector<std::string>{"stderr.txt"});
    }
  }
}

// A link to standard input is standard input too; a picture on an open
// standard input still plays.
TEST(ClosedStandardStreams, ALinkToClosedStandardInputIsRefusedAndAnOpenOneIsRead) {
  ScratchDir dir;
  fs::create_symlink("/dev/stdin", dir / "link.bmp");
  Closed refused =
      RunWith(dir, "embers-render", {(dir / "link.bmp").string(), "-o", (dir / "x.gif").string()}, -1, -2, false);
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_NE(refused.err.find("link.bmp': standard input is closed"), std::string::npos) << refused.err;

  int picture = open(kSample.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(picture, 0);
  Closed read = RunWith(dir, "embers-render", {"/dev/stdin", "-q", "-o", (dir / "x.gif").string()}, picture, -2, false);
  close(picture);
  EXPECT_EQ(read.exitCode, 0) << read.err;
  EXPECT_EQ(ReadWhole(dir / "x.gif").substr(0, 6), "GIF89a");
}

// A name that retitles the terminal and changes its colours, with a line
// break and bytes that are no UTF-8: every message shows it escaped.
TEST(HostileNames, EveryMessageShowsTheNameEscaped) {
  const std::string kName = "bad\x1b]0;PWNED\a\x1b[31mred\nx\xff";
  const std::string kShown = "'bad\\e]0;PWNED\\a\\e[31mred\\nx\\xFF'";
  ScratchDir dir;
  std::string picture = (dir / kName).string();
  std::string output = (dir / (kName + ".gif")).string();
  std::vector<std::vector<std::string>> runs = {
      {"embers-render", picture, "-o", (dir / "x.gif").string()},           // no such picture
      {"embers-render", kSample, "-o", output + "/x.gif"},                  // no such folder
      {"embers-render", kSample, "-o", (dir / (kName + ".xyz")).string()},  // no format
      {"embers-render", kSample, "-o", (dir / "x.gif").string(), "--seed", kName},
      {"embers-render", kSample, "-o", (dir / "x.gif").string(), "--format", kName},
      {"embers-render", kSample, "-o", (dir / "x.gif").string(), "--" + kName},
      {"embers-prepare", picture, "-o", (dir / "x.bmp").string()},
      {"embers-prepare", kSvg, "-o", output + "/x.bmp"},
      {"embers-prepare", "--text", "hi", "--font", picture, "-o", (dir / "x.bmp").string()},
      {"embers-prepare", "--text", kName, "--font", picture, "-o", (dir / "x.bmp").string()},
      {"embers-prepare", kSvg, "-o", (dir / "x.bmp").string(), "--style", kName},
      {"embers-prepare", kSvg, "-o", (dir / "x.bmp").string(), "--" + kName},
  };
  if (Built("embers")) {
    runs.push_back({"embers", "--any-picture", picture});
    runs.push_back({"embers", "--seed", kName, kSample});
    runs.push_back({"embers", "--" + kName});
  }
  for (std::vector<std::string> run : runs) {
    std::string program = run[0];
    run.erase(run.begin());
    SCOPED_TRACE(program + " " + run[0] + " " + run[1]);
    Closed said = RunWith(dir, program, run, -2, -2, false);
    EXPECT_NE(said.exitCode, 0);
    EXPECT_NE(said.err.find(kShown.substr(1, kShown.size() - 2)), std::string::npos) << said.err;
    for (std::size_t i = 0; i < said.err.size(); ++i) {
      auto c = static_cast<unsigned char>(said.err[i]);
      ASSERT_FALSE((c < 0x20 && c != '\n') || c == 0x7f || c == 0xff) << "raw byte " << int(c) << " in: " << said.err;
    }
  }
}

// Too little memory at any point of a recording (for a thread's stack
// too, where the frames are then written without one): a whole file, or
// the one line and nothing left; never an abort. Where the loader itself
// finds no memory for the picture, the run sequence gives the effect's
// message for a picture it could not load, and the reason line says why.
TEST(OutOfMemory, TheRecorderSaysSoInOneLineAndLeavesNothing) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer cannot start under an address-space limit";
#endif
  const struct {
    const char* output;
    const char* options;
  } kOutputs[] = {{"v.gif", ""}, {"v.png", " --frame 3000"}, {"v.rgb24", " --fps 1"}};
  for (const auto& [output, options] : kOutputs) {
    for (int kilobytes : {10000, 15000, 30000, 40000, 50000, 60000, 80000}) {
      SCOPED_TRACE(std::string(output) + " under ulimit -v " + std::to_string(kilobytes));
      ScratchDir dir;
      fs::create_directory(dir / "out");
      std::string frame = options;
      Command run =
          Shell("ulimit -v " + std::to_string(kilobytes) + "; exec " + ShellQuote(ProgramPath("embers-render")) + " " +
                ShellQuote(kSample) + " -q --seed 4 -o " + ShellQuote((dir / "out" / output).string()) + frame);
      if (run.status == 0) {
        EXPECT_EQ(FilesIn(dir / "out"), std::vector<std::string>{output});
        EXPECT_EQ(run.err, "");
      } else {
        EXPECT_EQ(run.status, 1);
        const std::string loaderFoundNone = std::string(kBadPictureMessage) + "\nembers-render: cannot read '" +
                                            kSample + "': " + std::strerror(ENOMEM) + "\n";
        if (run.err != loaderFoundNone) {
          EXPECT_EQ(run.err, "embers-render: out of memory\n");
        }
        EXPECT_EQ(FilesIn(dir / "out"), std::vector<std::string>{});
      }
    }
  }
}

// The conversion of a picture that decodes to 196 MB, in the player and
// in embers-prepare, under limits around what that needs: a picture (or,
// with no display, the player's line about the window), or one line that
// says memory ran out; never an abort, and no output left.
TEST(OutOfMemory, TheConversionSaysSoInOneLine) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer cannot start under an address-space limit";
#endif
  ScratchDir dir;
  std::string large = (dir / "large.png").string();
  WriteLargePng(large, 7000, 7000);
  fs::create_directory(dir / "out");
  std::string out = (dir / "out" / "x.bmp").string();
  for (bool player : {false, true}) {
    if (player && !Built("embers")) continue;
    for (int kilobytes : {120000, 160000, 200000, 240000, 300000}) {
      SCOPED_TRACE(std::string(player ? "embers" : "embers-prepare") + " under ulimit -v " + std::to_string(kilobytes));
      std::string command =
          player ? "env -u DISPLAY -u WAYLAND_DISPLAY " + ShellQuote(ProgramPath("embers")) + " --any-picture " +
                       ShellQuote(large) + " </dev/null"
                 : ShellQuote(ProgramPath("embers-prepare")) + " " + ShellQuote(large) + " -o " + ShellQuote(out);
      Command run = Shell("ulimit -v " + std::to_string(kilobytes) + "; exec " + command);
      EXPECT_LT(run.status, 128) << run.err;
      EXPECT_EQ(run.err.find("terminate"), std::string::npos) << run.err;
      EXPECT_EQ(run.err.find("bad_alloc"), std::string::npos) << run.err;
      if (run.status == 1) {
        EXPECT_NE(run.err.find("out of memory"), std::string::npos) << run.err;
        EXPECT_EQ(FilesIn(dir / "out"), std::vector<std::string>{});
      }
      fs::remove(out);
    }
  }
}

struct ReadOnceCase {
  const char* program;
  std::vector<std::string> args;  // IN: the picture's name; OUT.ext: the output
  bool bmp;                       // the sample, which the loader takes; else a PNG
  int status;                     // once the picture is read (embers: no window to open)
};

// A picture through a pipe or a FIFO gives what the file gives, in every
// program, and so does one the loader takes followed by more than the
// limit; any other stream over the limit is one line naming it.
TEST(PicturesReadOnce, APipeOrAFifoGivesWhatTheFileGivesAndOneOverTheLimitIsSaid) {
  std::vector<ReadOnceCase> cases = {
      {"embers-prepare", {"IN", "-o", "OUT.bmp"}, false, 0},
      {"embers-render", {"--any-picture", "IN", "--frame", "700", "-q", "--seed", "3", "-o", "OUT.png"}, false, 0},
      {"embers-render", {"IN", "--frame", "700", "-q", "--seed", "3", "-o", "OUT.png"}, true, 0},
  };
  if (Built("embers")) {
    cases.push_back({"embers", {"--any-picture", "IN"}, false, 2});
    cases.push_back({"embers", {"IN"}, true, 2});
  }
  ScratchDir dir;
  const std::string png = (dir / "stripes.png").string();
  WriteLargePng(png, 64, 48);
  const std::string fifo = (dir / "picture.fifo").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const ReadOnceCase& c : cases) {
    const std::string sent = ShellQuote(c.bmp ? kSample : png);
    struct Way {
      const char* name;
      std::string feed, in;  // what runs before the program; the picture's name
      bool overTheLimit;
    };
    const Way kWays[] = {
        {"the file", "", sent, false},
        {"a pipe", "cat " + sent + " |", "/dev/stdin", false},
        {"a FIFO", "cat " + sent + " >" + ShellQuote(fifo) + " &", ShellQuote(fifo), false},
        {"a pipe over the limit", "{ cat " + sent + "; head -c 256M /dev/zero; } |", "/dev/stdin", true},
    };
    std::string fromFile;
    for (const Way& way : kWays) {
      SCOPED_TRACE(std::string(c.program) + " " + c.args[0] + " through " + way.name);
      std::string out;
      std::string command =
          way.feed + " env -u DISPLAY -u WAYLAND_DISPLAY -u XSCREENSAVER_WINDOW " + ShellQuote(ProgramPath(c.program));
      for (const std::string& a : c.args) {
        if (a.rfind("OUT", 0) == 0) out = (dir / ("out" + a.substr(3))).string();
        command += " " + (a == "IN" ? way.in : a.rfind("OUT", 0) == 0 ? ShellQuote(out) : ShellQuote(a));
      }
      Command run = Shell(command);
      if (way.overTheLimit && !c.bmp) {
        EXPECT_EQ(run.status, 1) << run.err;
        std::string said = std::string(c.program) + ": cannot read '/dev/stdin': too large (over 256 MiB)\n";
        if (std::string(c.program) == "embers") said += std::string(kBadPictureMessage) + "\n";
        EXPECT_EQ(run.err, said);
        EXPECT_TRUE(out.empty() || !fs::exists(out)) << "an output was left";
        continue;
      }
      EXPECT_EQ(run.status, c.status) << run.err;
      if (c.status == 2) {
        EXPECT_EQ(run.err.rfind("embers: cannot open a window: no display", 0), 0u) << run.err;
      } else if (fromFile.empty()) {
        fromFile = ReadWhole(out);
        EXPECT_FALSE(fromFile.empty());
      } else {
        EXPECT_TRUE(ReadWhole(out) == fromFile) << "not what the file gives";
      }
      if (!out.empty()) fs::remove(out);
    }
  }
}

}  // namespace
