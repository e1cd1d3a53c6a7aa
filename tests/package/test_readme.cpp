// Every command the README shows, as written and in the order shown, in a
// fresh copy of the sources (its build/ is this build) with a scratch home,
// after the README's own install step into ~/.local. The few that cannot
// run here say why; a command in the README that this table does not know,
// or one the table knows and the README no longer shows, fails the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/source_copy.h"

namespace {

struct ReadmeCommand {
  std::string command;  // without its comment
  const char* notRun;   // why it is not run here, or nullptr
};

constexpr char kForm[] = "a form, not a command: its capitals stand for names";
constexpr char kPrinted[] = "what the program prints";
constexpr char kWindow[] = "opens a window";
constexpr char kAsRoot[] = "installs for everyone, as root";
constexpr char kSanitizers[] = "builds everything again under the sanitizers, for minutes; scripts/test runs it";

const std::vector<ReadmeCommand> kCommands = {
    {"scripts/run", "builds, then opens a window"},
    {"scripts/test", "runs the whole suite, this test among it"},
    {"cmake --install build --prefix ~/.local", nullptr},
    {"export PATH=\"$HOME/.local/bin:$PATH\"", nullptr},
    {"cmake --install build", kAsRoot},
    {"(cd build && cpack -G DEB)", nullptr},
    {"apt install ./build/embers_*.deb", kAsRoot},
    {"embers samples/embers.bmp", kWindow},
    {"embers --seed 2024 --fullscreen samples/flame.bmp", kWindow},
    {"embers --loop samples/stars.bmp", kWindow},
    {"embers --any-picture samples/src/sphere.svg", kWindow},
    {"embers-render PICTURE -o OUTPUT [--format gif|png|mp4|rgb24|raw] [--seed N]\n"
     "              [--fps F] [--frame K] [--loop N] [-q]",
     kForm},
    {"embers-render samples/embers.bmp -o embers.gif", nullptr},
    {"embers-render samples/embers.bmp -o embers.mp4", nullptr},
    {"embers-render samples/embers.bmp --frame 300 -o still.png", nullptr},
    {"mkdir -p frames", nullptr},
    {"embers-render samples/embers.bmp --fps 10 -o 'frames/%04d.png'", nullptr},
    {"This file hasn't got 320x200x8 dimentions or isn't BMP-file!!!", kPrinted},
    {"embers-render: cannot read 'photo.png': a PNG image, not a BMP; embers-prepare can convert it", kPrinted},
    {"embers-render samples/embers.bmp -o - --format rgb24 |\n"
     "  ffmpeg -f rawvideo -pixel_format rgb24 -video_size 320x200 -framerate 70 -i - out.mkv",
     nullptr},
    {"embers-prepare docs/photo-astronaut.jpg -o photo.bmp", nullptr},
    {"embers-prepare --text \"Hello, world\" -o hello.bmp", nullptr},
    {"embers photo.bmp", kWindow},
    {"cmake --preset aarch64 && cmake --build --preset aarch64 && ctest --preset aarch64",
     "cross-builds for aarch64 and runs the tests under QEMU, for minutes; scripts/test runs it"},
    {"scripts/web", "serves the page until it is stopped"},
    {"scripts/web --build", "scripts/test's web step runs it, then tests what it built"},
    {"scripts/bench [--benchmark_filter=REGEX ...]", "a form; the benchmark runs for minutes"},
    {"cmake --preset sanitize && cmake --build --preset sanitize -j8", kSanitizers},
    {"ctest --preset sanitize && ctest --preset sanitize-window", kSanitizers},
    {"scripts/fuzz [TARGET] [SECONDS]", "a form; it fuzzes for ten minutes"},
};

std::size_t Indent(const std::string& line) { return line.find_first_not_of(' '); }

std::string WithoutComment(std::string command) {
  std::size_t comment = command.find(" #");
  if (comment != std::string::npos) command.erase(comment);
  return command.erase(command.find_last_not_of(' ') + 1);
}

// The README's code blocks (indented by four spaces, six in a list), one
// command a line; a line indented further continues the one before.
std::vector<std::string> ReadmeCommands() {
  std::ifstream readme(std::string(EMBERS_SOURCE_DIR) + "/README.md");
  std::vector<std::string> commands;
  std::size_t blockIndent = std::string::npos;  // npos: not in a block
  bool blankBefore = true;
  for (std::string line; std::getline(readme, line);) {
    std::size_t indent = Indent(line);
    if (indent == std::string::npos) {
      blankBefore = true;
      continue;
    }
    if (indent < 4 || (blockIndent == std::string::npos && !blankBefore)) {
      blockIndent = std::string::npos;
    } else if (blockIndent == std::string::npos || indent < blockIndent) {
      blockIndent = indent;
      commands.push_back(line.substr(indent));
    } else if (indent == blockIndent) {
      commands.push_back(line.substr(indent));
    } else {
      commands.back().append("\n").append(line, blockIndent);
    }
    blankBefore = false;
  }
  for (std::string& command : commands) command = WithoutComment(command);
  return commands;
}

TEST(Readme, EveryCommandWorksAsWrittenInTheOrderShown) {
  const std::vector<std::string> shown = ReadmeCommands();
  for (const ReadmeCommand& known : kCommands) {
    EXPECT_NE(std::find(shown.begin(), shown.end(), known.command), shown.end()) << "the README no longer shows:\n"
                                                                                 << known.command;
  }
  ScratchDir scratch;
  const std::filesystem::path clone = scratch / "embers", home = scratch / "home";
  std::filesystem::create_directories(clone);
  std::filesystem::create_directories(home);
  CopySources(clone);
  std::filesystem::create_directory_symlink(EMBERS_BINARY_DIR, clone / "build");
  const std::string setting =
      "export HOME=" + ShellQuote(home.string()) + " PATH=" + ShellQuote(home.string() + "/.local/bin") +
      ":\"$PATH\"; unset DISPLAY WAYLAND_DISPLAY; set -o pipefail; cd " + ShellQuote(clone.string()) + " || exit 99\n";
  for (const std::string& command : shown) {
    auto known =
        std::find_if(kCommands.begin(), kCommands.end(), [&](const ReadmeCommand& c) { return c.command == command; });
    if (known == kCommands.end()) {
      ADD_FAILURE() << "the README shows a command this test does not know; run it here, or say why not:\n" << command;
      continue;
    }
    if (known->notRun != nullptr) continue;
    Command run = Shell("bash -c " + ShellQuote(setting + command) + " </dev/null");
    EXPECT_EQ(run.status, 0) << command << "\n" << run.out.substr(0, 2000) << run.err.substr(0, 2000);
  }
}

}  // namespace
