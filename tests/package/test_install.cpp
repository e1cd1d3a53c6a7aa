// cmake --install into a scratch prefix (with a space in its name), as a
// user would: the programs run from there, each manual page reads with
// man -l and names every option its program's --help names, the bash
// completions complete, and the desktop entry validates and names files
// that are there.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/scratch_dir.h"

namespace {

const std::vector<std::string> kPrograms = {"embers", "embers-render", "embers-prepare"};

class Installed : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    scratch = new ScratchDir;
    prefix = scratch->File("my prefix");
    install = Shell("cmake --install " + ShellQuote(EMBERS_BINARY_DIR) + " --prefix " + ShellQuote(prefix));
  }
  static void TearDownTestSuite() { delete scratch; }
  void SetUp() override { ASSERT_EQ(install.status, 0) << install.out << install.err; }

  static std::string In(const std::string& relative) { return prefix + "/" + relative; }

  static ScratchDir* scratch;
  static std::string prefix;
  static Command install;
};
ScratchDir* Installed::scratch = nullptr;
std::string Installed::prefix;
Command Installed::install;

TEST_F(Installed, TheProgramsRunFromThePrefix) {
  for (const std::string& program : kPrograms) {
    Command version = Shell(ShellQuote(In("bin/" + program)) + " --version");
    EXPECT_EQ(version.status, 0) << program << ": " << version.err;
    EXPECT_EQ(version.out, program + " " EMBERS_VERSION "\n");
  }
}

// The installed embers-prepare finds its decoder where it was installed,
// in libexec beside bin, and converts a picture with it.
TEST_F(Installed, ThePictureToolDecodesWithTheInstalledDecoder) {
  const std::string out = scratch->File("flame.bmp");
  Command run = Shell(ShellQuote(In("bin/embers-prepare")) + " " + ShellQuote(std::string(EMBERS_SOURCE_DIR)) +
                      "/samples/src/flame.svg -o " + ShellQuote(out));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("wrote"), std::string::npos) << run.err;
}

TEST_F(Installed, EachManualPageReadsAndNamesEveryOptionOfItsHelp) {
  for (const std::string& program : kPrograms) {
    Command page =
        Shell("LC_ALL=C MANWIDTH=200 man --warnings -l " + ShellQuote(In("share/man/man1/" + program + ".1")));
    ASSERT_EQ(page.status, 0) << program << ": " << page.err;
    EXPECT_EQ(page.err, "") << program << ": groff's warnings";
    EXPECT_EQ(page.out.rfind(program + "(1)", 0), 0u) << page.out.substr(0, 200);
    EXPECT_NE(page.out.find("NAME\n       " + program + " - "), std::string::npos) << page.out.substr(0, 400);
    Command help = Shell(ShellQuote(In("bin/" + program)) + " --help");
    ASSERT_EQ(help.status, 0) << program;
    const std::regex option("--[a-z][a-z-]*[a-z]");
    for (auto it = std::sregex_iterator(help.out.begin(), help.out.end(), option); it != std::sregex_iterator(); ++it)
      EXPECT_NE(page.out.find(it->str()), std::string::npos) << program << "(1) does not name " << it->str();
  }
}

struct CompletionCase {
  std::string program;
  std::string line;  // what was typed after the program's name
  std::set<std::string> offered;
};

// What the installed completion of the program offers for the line typed
// after its name, in the folder: completed as bash does at a prompt, with
// the function that the program's file registers (complete -p) given
// COMP_WORDS and COMP_CWORD.
std::set<std::string> Offered(const std::string& prefix, const std::string& program, const std::string& line,
                              const std::filesystem::path& folder) {
  const std::string complete =
      "source /usr/share/bash-completion/bash_completion && source \"$1\" && cd \"$2\" || exit 99\n"
      "COMP_LINE=\"$3 $4\"; COMP_POINT=${#COMP_LINE}\n"
      "read -ra COMP_WORDS <<<\"$COMP_LINE\"; [[ $COMP_LINE == *' ' ]] && COMP_WORDS+=('')\n"
      "COMP_CWORD=$((${#COMP_WORDS[@]} - 1))\n"
      "function=$(complete -p \"$3\" | sed -E 's/.* -F ([^ ]+) .*/\\1/') || exit 98\n"
      "\"$function\" \"$3\" \"${COMP_WORDS[COMP_CWORD]}\" \"${COMP_WORDS[COMP_CWORD - 1]}\"\n"
      "printf '%s\\n' \"${COMPREPLY[@]}\"";
  Command run =
      Shell("PATH=" + ShellQuote(prefix + "/bin") + ":\"$PATH\" bash --norc --noprofile -c " + ShellQuote(complete) +
            " bash " + ShellQuote(prefix + "/share/bash-completion/completions/" + program) + " " +
            ShellQuote(folder.string()) + " " + program + " " + ShellQuote(line));
  EXPECT_EQ(run.status, 0) << program << " " << line << ": " << run.err;
  std::set<std::string> offered;
  std::istringstream lines(run.out);
  for (std::string word; std::getline(lines, word);)
    if (!word.empty()) offered.insert(word);
  return offered;
}

TEST_F(Installed, TheBashCompletionsComplete) {
  // A folder to complete names in.
  ScratchDir dir;
  for (const char* name : {"a.bmp", "b.txt", "c.gif"}) WriteWhole(dir / name, "");
  std::filesystem::create_directory(dir / "sub");
  const std::vector<CompletionCase> cases = {
      {"embers", "", {"a.bmp", "sub"}},
      {"embers",
       "--",
       {"--seed", "--fullscreen", "--loop", "--any-picture", "--pictures", "--window-id", "--root", "--help",
        "--version"}},
      {"embers",
       "a.bmp --",
       {"--seed", "--fullscreen", "--loop", "--any-picture", "--pictures", "--window-id",
        "--root"}},              // --help only alone
      {"embers", "a.bmp ", {}},  // only the first picture is played
      {"embers", "--seed ", {}},
      {"embers", "--seed 5 --loop ", {"a.bmp", "sub"}},
      {"embers", "--any-picture ", {"a.bmp", "b.txt", "c.gif", "sub"}},
      {"embers", "--loop --pictures sub ", {}},  // the folder takes the picture's place
      {"embers-render", "--fo", {"--format"}},
      {"embers-render", "a.bmp --fr", {"--frame", "--from"}},
      {"embers-render", "a.bmp -o x.gif --format ", {"gif", "png", "mp4", "rgb24", "raw"}},
      {"embers-render", "a.bmp -o ", {"c.gif", "sub"}},
      {"embers-render", "", {"a.bmp", "sub"}},
      {"embers-render", "a.bmp --seed ", {}},
      {"embers-render", "--any-picture ", {"a.bmp", "b.txt", "c.gif", "sub"}},
      {"embers-render", "a.bmp --from re", {"return"}},
      {"embers-prepare", "--fit ", {"contain", "cover", "stretch"}},
      {"embers-prepare", "--ma", {"--max-points"}},
      {"embers-prepare", "x.png -o ", {"a.bmp", "sub"}},
      {"embers-prepare", "", {"a.bmp", "b.txt", "c.gif", "sub"}},
  };
  for (const CompletionCase& c : cases)
    EXPECT_EQ(Offered(prefix, c.program, c.line, dir.path()), c.offered) << "'" << c.program << " " << c.line << "'";
}

// What each option that takes a value completes after it, by its long name:
// its words, the names of the files it takes, or nothing (a number, words).
struct ValueCompletion {
  std::string program, option;
  std::set<std::string> offered;
};

// Every option that the program's --help shows with a value (`-o, --output
// FILE`, `--fit MODE`) completes it, under its short name too: a value the
// table does not know fails, as a new option would that left bash offering
// file names for a number or a word.
TEST_F(Installed, EveryOptionWithAValueCompletesItsValues) {
  ScratchDir dir;
  for (const char* name : {"a.bmp", "b.txt", "c.gif", "d.ttf"}) WriteWhole(dir / name, "");
  std::filesystem::create_directory(dir / "sub");
  const std::vector<ValueCompletion> table = {
      {"embers", "--seed", {}},
      {"embers", "--pictures", {"sub"}},
      {"embers", "--window-id", {}},
      {"embers-render", "--output", {"c.gif", "sub"}},
      {"embers-render", "--format", {"gif", "png", "mp4", "rgb24", "raw"}},
      {"embers-render", "--seed", {}},
      {"embers-render", "--fps", {}},
      {"embers-render", "--frame", {}},
      {"embers-render", "--loop", {}},
      {"embers-render", "--max-size", {}},
      {"embers-render", "--from", {"swirl", "scatter", "return", "fade", "end"}},
      {"embers-render", "--to", {"swirl", "scatter", "return", "fade", "end"}},
      {"embers-render", "--size", {"320x200", "320x240", "640x480", "800x600", "1024x768", "1280x960", "1600x1200"}},
      {"embers-prepare", "--output", {"a.bmp", "sub"}},
      {"embers-prepare", "--text", {}},
      {"embers-prepare", "--link", {}},
      {"embers-prepare", "--font", {"d.ttf", "sub"}},
      {"embers-prepare", "--fit", {"contain", "cover", "stretch"}},
      {"embers-prepare", "--threshold", {"auto"}},
      {"embers-prepare", "--max-points", {}},
      {"embers-prepare", "--style", {"auto", "outline", "fill", "stipple"}},
  };
  const std::regex withValue(R"(^ +(?:(-[A-Za-z]), )?(--[a-z][a-z-]*) [A-Z][A-Za-z_]*( |$))");
  for (const std::string& program : kPrograms) {
    Command help = Shell(ShellQuote(In("bin/" + program)) + " --help");
    ASSERT_EQ(help.status, 0) << program;
    std::istringstream lines(help.out);
    int options = 0;
    for (std::string line; std::getline(lines, line);) {
      std::smatch match;
      if (!std::regex_search(line, match, withValue)) continue;
      ++options;
      const std::string option = match[2].str();
      auto known = std::find_if(table.begin(), table.end(),
                                [&](const ValueCompletion& v) { return v.program == program && v.option == option; });
      if (known == table.end()) {
        ADD_FAILURE() << program << " " << option << " takes a value; say here what it completes";
        continue;
      }
      EXPECT_EQ(Offered(prefix, program, option + " ", dir.path()), known->offered) << program << " " << option;
      if (match[1].matched) {
        EXPECT_EQ(Offered(prefix, program, match[1].str() + " ", dir.path()), known->offered)
            << program << " " << match[1].str();
      }
    }
    EXPECT_GT(options, 0) << program << "'s --help shows no option with a value: " << help.out;
  }
}

TEST_F(Installed, TheDesktopEntryValidatesAndNamesInstalledFiles) {
  const std::string entry = In("share/applications/embers.desktop");
  Command validate = Shell("desktop-file-validate " + ShellQuote(entry));
  EXPECT_EQ(validate.status, 0) << validate.out << validate.err;
  EXPECT_EQ(validate.out + validate.err, "");

  // Each Exec line: the installed player on an installed sample, both
  // quoted; the entry's own also on a file it is given (%f, in place of
  // the sample), converted when it is no such BMP.
  std::istringstream lines(ReadWhole(entry));
  int execs = 0;
  const std::regex exec("Exec=\"([^\"]+)\"( --any-picture %f)? \"([^\"]+)\"");
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("Exec=", 0) != 0) continue;
    std::smatch paths;
    ASSERT_TRUE(std::regex_match(line, paths, exec)) << line;
    EXPECT_EQ(paths[2].matched, execs == 0) << line;
    ++execs;
    EXPECT_EQ(paths[1].str(), In("bin/embers"));
    EXPECT_TRUE(std::filesystem::exists(paths[3].str())) << line;
  }
  EXPECT_GT(execs, 0);
  // "Open with" offers it for the pictures it converts.
  for (const char* type : {"image/png", "image/jpeg", "image/gif", "image/bmp", "image/webp", "image/svg+xml"})
    EXPECT_NE(ReadWhole(entry).find(type), std::string::npos) << "no " << type << " in its MimeType";
  EXPECT_NE(ReadWhole(entry).find("\nIcon=embers\n"), std::string::npos);

  // The icon: a 128 x 128 PNG where the hicolor theme looks for it.
  std::vector<unsigned char> icon = ReadBytes(In("share/icons/hicolor/128x128/apps/embers.png"));
  ASSERT_GE(icon.size(), 24u);
  EXPECT_EQ(std::string(icon.begin() + 1, icon.begin() + 4), "PNG");
  auto be32 = [&](std::size_t at) { return icon[at] << 24 | icon[at + 1] << 16 | icon[at + 2] << 8 | icon[at + 3]; };
  EXPECT_EQ(be32(16), 128);
  EXPECT_EQ(be32(20), 128);
}

// The player as a screensaver: a hack where xscreensaver runs its hacks
// from (a link that reaches the installed player), its settings naming
// the installed samples, and an entry for screensavers that read them.
TEST_F(Installed, TheScreensaverFilesReachTheInstalledPlayer) {
  const std::filesystem::path hack = In("libexec/xscreensaver/embers");
  ASSERT_TRUE(std::filesystem::is_symlink(hack));
  EXPECT_TRUE(std::filesystem::path(std::filesystem::read_symlink(hack)).is_relative());
  EXPECT_TRUE(std::filesystem::equivalent(hack, In("bin/embers")));
  Command version = Shell(ShellQuote(hack.string()) + " --version");
  EXPECT_EQ(version.out, "embers " EMBERS_VERSION "\n") << version.err;

  const std::string settings = ReadWhole(In("share/xscreensaver/config/embers.xml"));
  EXPECT_NE(settings.find("<screensaver name=\"embers\""), std::string::npos) << settings;
  EXPECT_NE(settings.find("--pictures '" + In("share/embers/samples") + "'"), std::string::npos) << settings;
  EXPECT_NE(settings.find("arg=\"--pictures %\""), std::string::npos) << settings;

  const std::string entry = In("share/applications/screensavers/embers.desktop");
  Command validate = Shell("desktop-file-validate " + ShellQuote(entry));
  EXPECT_EQ(validate.status, 0) << validate.out << validate.err;
  EXPECT_NE(ReadWhole(entry).find("\nExec=\"" + In("bin/embers") + "\" --root --pictures \"" +
                                  In("share/embers/samples") + "\"\n"),
            std::string::npos)
      << ReadWhole(entry);
}

// A prefix given relative to the current folder: the entry still names the
// player by its whole path, as a launcher needs.
TEST(InstalledRelative, TheDesktopEntryNamesWholePaths) {
  ScratchDir dir;
  Command install = Shell("cd " + ShellQuote(dir.path().string()) + " && cmake --install " +
                          ShellQuote(EMBERS_BINARY_DIR) + " --prefix here");
  ASSERT_EQ(install.status, 0) << install.err;
  const std::string entry = ReadWhole(dir / "here/share/applications/embers.desktop");
  EXPECT_NE(entry.find("\nExec=\"" + dir.File("here/bin/embers") + "\" --any-picture %f \"" +
                       dir.File("here/share/embers/samples/")),
            std::string::npos)
      << entry;
}

}  // namespace
