// Every command the README shows, as written and in the order shown, in a
// fresh copy of the sources (what git tracks; its build/ is this build)
// with a scratch home, after the README's own install step into ~/.local;
// then again in a copy of a clone where they have all run and left their
// files. The few that cannot run here say why; a command in the README that
// this table does not know, or one the table knows and the README no
// longer shows, fails the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/source_copy.h"

namespace {

// ReadmeCommands turns the README's code blocks into a list of commands, and the test compares
// that list with kCommands both ways, by exact text. Table entries the README lacks are reported
// first; then the shown commands are taken in README order and looked up. One with a reason is
// skipped, one with nullptr runs in a bash of its own. Shell variables therefore do not carry over
// from one command to the next, but files do: they share one clone and one home, so embers-render
// is found because an earlier command installed it.
struct ReadmeCommand {
  // Compared character for character, so a command of several lines needs its line breaks and the
  // extra indent of its continuation lines here too.
  std::string command;  // without its comment
  const char* notRun;   // why it is not run here, or nullptr
};

constexpr char kForm[] = "a form, not a command: its capitals stand for names";
constexpr char kPrinted[] = "what the program prints";
constexpr char kWindow[] = "opens a window";
constexpr char kAsRoot[] = "installs for everyone, as root";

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
    {"embers --loop --fullscreen --pictures ~/Pictures", kWindow},
    {"\"Embers\"  embers --pictures /usr/share/embers/samples  \\n\\", "a line of ~/.xscreensaver, not a command"},
    {"xwinwrap -fs -b -nf -ov -- embers --window-id WID --pictures ~/Pictures", kForm},
    {"embers-render PICTURE -o OUTPUT [--format gif|png|mp4|rgb24|raw] [--seed N]\n"
     "              [--fps F] [--frame K] [--loop N] [--size WxH] [--max-size SIZE]\n"
     "              [--from T] [--to T] [--any-picture] [-q]",
     kForm},
    {"embers-render samples/embers.bmp -o embers.gif", nullptr},
    {"embers-render samples/embers.bmp -o embers.mp4", nullptr},
    {"embers-render samples/embers.bmp --frame 300 -o still.png", nullptr},
    {"mkdir -p frames", nullptr},
    {"embers-render samples/embers.bmp --fps 10 -o 'frames/%04d.png'", nullptr},
    {"embers-render samples/embers.bmp --size 640x480 -o big.gif", nullptr},
    {"embers-render samples/embers.bmp --max-size 10M -o share.gif", nullptr},
    {"embers-render samples/embers.bmp --from return --to end -o return.gif", nullptr},
    {"embers-render --any-picture docs/photo-astronaut.jpg -o astronaut.gif", nullptr},
    {"This file hasn't got 320x200x8 dimentions or isn't BMP-file!!!", kPrinted},
    {"embers-render: cannot read 'photo.png': a PNG image, not a BMP; embers-prepare can convert it", kPrinted},
    {"embers-render samples/embers.bmp -o - --format rgb24 |\n"
     "  ffmpeg -f rawvideo -pixel_format rgb24 -video_size 320x200 -framerate 70 -i - out.mkv",
     nullptr},
    {"embers-prepare docs/photo-astronaut.jpg -o photo.bmp", nullptr},
    {"embers-prepare --text \"Hello, world\" -o hello.bmp", nullptr},
    {"embers photo.bmp", kWindow},
    {"scripts/web", "serves the page until it is stopped"},
    {"scripts/web --build", "scripts/test's web step runs it, then tests what it built"},
};

// Gives npos for a line that is empty or holds only spaces, which the caller takes as blank.
std::size_t Indent(const std::string& line) { return line.find_first_not_of(' '); }

std::string WithoutComment(std::string command) {
  // A # counts only after a space, so one inside a word stays in the command.
  std::size_t comment = command.find(" #");
  if (comment != std::string::npos) command.erase(comment);
  // If nothing but spaces is left, npos + 1 wraps to 0 and the whole string is erased.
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
    // A blank line leaves blockIndent as it is, so one block may hold several groups of commands.
    if (indent == std::string::npos) {
      blankBefore = true;
      continue;
    }
    // Text indented by less than four ends a block. Outside a block, an indented line right after
    // text is a wrapped paragraph or list item, so a block can begin only after a blank line.
    if (indent < 4 || (blockIndent == std::string::npos && !blankBefore)) {
      blockIndent = std::string::npos;
    } else if (blockIndent == std::string::npos || indent < blockIndent) {
      // Also reached inside a block when the indent shrinks: after a block at six, a line at four
      // starts a new command and four becomes the measure.
      blockIndent = indent;
      commands.push_back(line.substr(indent));
    } else if (indent == blockIndent) {
      commands.push_back(line.substr(indent));
    } else {
      // There is a command to append to, since blockIndent is set only together with a push. Only
      // the block's own indent is cut: in a block at four, a line at six is joined as a newline,
      // two spaces and its text.
      commands.back().append("\n").append(line, blockIndent);
    }
    blankBefore = false;
  }
  for (std::string& command : commands) command = WithoutComment(command);
  return commands;
}

// The end of a command's output: all of it up to a limit, else its last
// lines, where a program says why it failed (ffmpeg's banner comes first).
std::string Tail(const std::string& text, std::size_t limit) {
  if (text.size() <= limit) return text;
  std::size_t start = text.find('\n', text.size() - limit);
  return "[...]\n" + text.substr(start == std::string::npos ? text.size() - limit : start + 1);
}

// Runs the commands the README shows, in the order shown, in the copy of
// the sources at `clone` (its build/ this build), with `home` as the home;
// each that fails is named with its output and its standard error.
void RunReadmeCommands(const std::vector<std::string>& shown, const std::filesystem::path& clone,
                       const std::filesystem::path& home) {
  std::filesystem::create_directories(home);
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
    EXPECT_EQ(run.status, 0) << command << "\n--- its output:\n"
                             << Tail(run.out, 2000) << "\n--- its standard error:\n"
                             << Tail(run.err, 20000);
  }
}

// First in a copy of the sources made a git clone of its own; then, as a
// user's clone is after every command has run in it, that clone holds what
// they wrote (out.mkv, embers.gif, frames/...): the tests copy from it only
// what git tracks, so that the commands run again as written in that copy,
// where ffmpeg would otherwise refuse to write over out.mkv. (One test, the
// runs one after the other: the README's cpack writes into this build.)
TEST(Readme, EveryCommandWorksAsWrittenInTheOrderShown) {
  const std::vector<std::string> shown = ReadmeCommands();
  for (const ReadmeCommand& known : kCommands) {
    EXPECT_NE(std::find(shown.begin(), shown.end(), known.command), shown.end()) << "the README no longer shows:\n"
                                                                                 << known.command;
  }
  ScratchDir scratch;
  const std::filesystem::path used = scratch / "used", copied = scratch / "copied";
  std::filesystem::create_directories(used);
  CopySources(used);
  const std::string git = "git -C " + ShellQuote(used.string()) + " ";
  Command repository = Shell(git + "init -q && " + git + "add -A && " + git +
                             "-c user.name=embers -c user.email=tests@embers.invalid commit -q -m sources");
  ASSERT_EQ(repository.status, 0) << repository.err;
  RunReadmeCommands(shown, used, scratch / "home");
  if (HasFailure()) return;
  ASSERT_TRUE(std::filesystem::exists(used / "out.mkv")) << "the README's ffmpeg command left no out.mkv";
  Command left = Shell(git + "status --porcelain --untracked-files=all");
  EXPECT_NE(left.out.find("?? out.mkv\n"), std::string::npos) << left.out;

  std::filesystem::create_directories(copied);
  CopySources(copied, used);
  for (std::size_t at = 0; at < left.out.size();) {
    std::size_t end = left.out.find('\n', at);
    const std::string entry = left.out.substr(at, end - at);
    at = end + 1;
    if (entry.rfind("?? ", 0) == 0) {
      EXPECT_FALSE(std::filesystem::exists(copied / entry.substr(3))) << entry.substr(3) << " was copied";
    }
  }
  RunReadmeCommands(shown, copied, scratch / "home again");
}

}  // namespace
