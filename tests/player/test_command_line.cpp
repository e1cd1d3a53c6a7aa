// embers' command line read alone: each argument list and what it asks
// for, or the one line that says why it cannot be used.
#include <gtest/gtest.h>

#include <vector>

#include "player/command_line.h"
#include "tests/support/scratch_dir.h"

namespace {

// Puts the program's name at index 0, so the list given starts at argv[1] as it would from a
// shell. The list is taken by value and outlives the call, which keeps the c_str() pointers good
// while parsing. They are gone on return, so what a test reads from the result has to own its
// text. Unlike main's argv there is no null pointer after the last entry: only the count marks the
// end.
CommandLine Parse(std::vector<std::string> args) {
  std::vector<const char*> argv{"embers"};
  for (const std::string& a : args) argv.push_back(a.c_str());
  return ParseCommandLine(static_cast<int>(argv.size()), argv.data());
}

TEST(PlayerArguments, OptionsAndThePicture) {
  struct Case {
    std::vector<std::string> args;
    PlayerOptions expected;
  };
  // Starts from default options with "p.bmp" named and applies the change last, so a case can
  // still replace the picture. A case that names no picture cannot use it, because pictureNamed
  // would be true.
  auto with = [](auto change) {
    PlayerOptions options;
    options.picture = "p.bmp";
    options.pictureNamed = true;
    change(options);
    return options;
  };
  // Hexadecimal 0x400008 is 4194304 + 8 = 4194312, so both spellings of the window id expect one
  // value. After "--" a word such as "--seed" is no longer an option, so it needs no value and is
  // passed over as a second picture. An empty argument still counts as a named picture, while an
  // empty list leaves every default.
  const Case cases[] = {
      {{"p.bmp"}, with([](PlayerOptions&) {})},
      {{"p.bmp", "q.bmp", "r.bmp"}, with([](PlayerOptions&) {})},  // only the first is played
      {{"--seed", "0", "p.bmp"}, with([](PlayerOptions& o) { o.seeded = true; })},
      {{"p.bmp", "-s", "4294967295"}, with([](PlayerOptions& o) { o.seeded = true, o.seed = 4294967295u; })},
      {{"--seed=010", "p.bmp"}, with([](PlayerOptions& o) { o.seeded = true, o.seed = 10; })},  // decimal
      {{"--fullscreen", "--loop", "p.bmp", "--any-picture"},
       with([](PlayerOptions& o) { o.fullscreen = o.loop = o.anyPicture = true; })},
      {{"--", "--loop"}, with([](PlayerOptions& o) { o.picture = "--loop"; })},
      {{"--loop", "--", "-x", "--seed"}, with([](PlayerOptions& o) { o.loop = true, o.picture = "-x"; })},
      {{"./-x"}, with([](PlayerOptions& o) { o.picture = "./-x"; })},
      {{"--window-id", "0x400008", "p.bmp"},
       with([](PlayerOptions& o) { o.windowGiven = true, o.windowId = 0x400008; })},
      {{"--window-id=4194312", "p.bmp"}, with([](PlayerOptions& o) { o.windowGiven = true, o.windowId = 0x400008; })},
      {{"--root", "p.bmp"}, with([](PlayerOptions& o) { o.root = true; })},
      {{"--loop", "--pictures", "dir"},
       [] {
         // Built from plain defaults, since a folder takes the place of a picture and pictureNamed
         // has to stay false.
         PlayerOptions o;
         o.loop = true, o.pictures = "dir";
         return o;
       }()},
      {{}, PlayerOptions{}},
      {{""}, with([](PlayerOptions& o) { o.picture = ""; })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    CommandLine line = Parse(c.args);
    // A failure here leaves the whole test, later cases included, and prints the parser's reason.
    ASSERT_EQ(line.answer, CommandLineAnswer::kPlay) << line.error;
    // Fields are compared one by one, so a field added to PlayerOptions goes unchecked until it
    // gets a line here.
    EXPECT_EQ(line.options.picture, c.expected.picture);
    EXPECT_EQ(line.options.pictureNamed, c.expected.pictureNamed);
    EXPECT_EQ(line.options.seeded, c.expected.seeded);
    EXPECT_EQ(line.options.seed, c.expected.seed);
    EXPECT_EQ(line.options.fullscreen, c.expected.fullscreen);
    EXPECT_EQ(line.options.loop, c.expected.loop);
    EXPECT_EQ(line.options.anyPicture, c.expected.anyPicture);
    EXPECT_EQ(line.options.pictures, c.expected.pictures);
    EXPECT_EQ(line.options.windowGiven, c.expected.windowGiven);
    EXPECT_EQ(line.options.windowId, c.expected.windowId);
    EXPECT_EQ(line.options.root, c.expected.root);
  }
}

TEST(PlayerArguments, WindowIdsAreDecimalOrHexadecimalAfter0x) {
  struct Case {
    const char* text;
    bool valid;
    unsigned long id;
  };
  // The accepted range is 1 to 0x1FFFFFFF, with 0x20000000 the first value refused above it. The
  // whole text has to be digits: a sign, a space or a trailing letter refuses it, as does a number
  // too long for 64 bits.
  const Case cases[] = {
      {"4194312", true, 0x400008},
      {"0x400008", true, 0x400008},
      {"0X1fFFffFF", true, 0x1FFFFFFF},
      {"0x20000000", false, 0},
      {"0", false, 0},
      {"0x", false, 0},
      {"", false, 0},
      {"-5", false, 0},
      {"12a", false, 0},
      {" 12", false, 0},
      {"0x 12", false, 0},
      {"99999999999999999999", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    unsigned long id = 0;
    EXPECT_EQ(ParseWindowId(c.text, id), c.valid);
    // A refused text must leave id at the 0 it was set to above.
    EXPECT_EQ(id, c.valid ? c.id : 0ul);
  }
}

TEST(PlayerArguments, HelpAndVersionAnswerOnlyWhenAlone) {
  EXPECT_EQ(Parse({"--help"}).answer, CommandLineAnswer::kHelp);
  EXPECT_EQ(Parse({"-h"}).answer, CommandLineAnswer::kHelp);
  EXPECT_EQ(Parse({"--version"}).answer, CommandLineAnswer::kVersion);
  EXPECT_EQ(Parse({"-V"}).answer, CommandLineAnswer::kVersion);
  // The picture comes after the option here and before it below, so the order must not matter. The
  // error quotes the spelling that was typed, long or short.
  CommandLine notAlone = Parse({"--help", "p.bmp"});
  EXPECT_EQ(notAlone.answer, CommandLineAnswer::kUsageError);
  EXPECT_EQ(notAlone.error, "option '--help' stands alone");
  EXPECT_EQ(Parse({"p.bmp", "-V"}).error, "option '-V' stands alone");
}

TEST(PlayerArguments, UsageErrorsNameTheirCause) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  // Seeds end at 4294967295, so 4294967296 is the first one refused. An option that takes no value
  // is quoted whole when given one, as in '--loop=yes'.
  const Case cases[] = {
      {{"--bogus"}, "unknown option '--bogus'"},
      {{"p.bmp", "-x"}, "unknown option '-x'"},
      {{"-"}, "unknown option '-'"},
      {{"--seed"}, "option '--seed' needs a value"},
      {{"p.bmp", "-s"}, "option '-s' needs a value"},
      {{"--seed", "0x10", "p.bmp"}, "invalid seed '0x10' (0 to 4294967295)"},
      {{"--seed", "-1", "p.bmp"}, "invalid seed '-1' (0 to 4294967295)"},
      {{"--seed", "4294967296", "p.bmp"}, "invalid seed '4294967296' (0 to 4294967295)"},
      {{"--seed=", "p.bmp"}, "invalid seed '' (0 to 4294967295)"},
      {{"--seed", "12 ", "p.bmp"}, "invalid seed '12 ' (0 to 4294967295)"},
      {{"--loop=yes", "p.bmp"}, "unknown option '--loop=yes'"},
      {{"--window-id"}, "option '--window-id' needs a value"},
      {{"--window-id", "window", "p.bmp"}, "invalid window id 'window' (decimal, or hexadecimal after 0x)"},
      {{"--window-id", "1", "--root"}, "options '--window-id' and '--root' name two windows"},
      {{"--root", "--fullscreen"}, "option '--fullscreen' is for a window of embers' own"},
      {{"--pictures"}, "option '--pictures' needs a value"},
      {{"--pictures="}, "option '--pictures' needs a folder"},
      {{"--pictures", "dir", "p.bmp"},
       "option '--pictures' plays a folder in place of a picture: name one or the other"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    CommandLine line = Parse(c.args);
    EXPECT_EQ(line.answer, CommandLineAnswer::kUsageError);
    EXPECT_EQ(line.error, c.error);
  }
}

// A picture that exists under a name like an option's plays, unless the
// name is one of the player's options.
TEST(PlayerArguments, AnExistingFileThatLooksLikeAnOptionIsThePicture) {
  ScratchDir dir;
  std::filesystem::path previous = std::filesystem::current_path();
  // The parser is given bare names, which are looked up in the current folder, and that folder
  // belongs to the whole process.
  std::filesystem::current_path(dir.path());
  WriteWhole(dir / "-x", "");
  WriteWhole(dir / "--loop", "");
  CommandLine dashed = Parse({"-x"});
  CommandLine loop = Parse({"--loop", "-x"});
  // Goes back before the first ASSERT, which could leave the test early and strand later tests in
  // the scratch folder.
  std::filesystem::current_path(previous);
  ASSERT_EQ(dashed.answer, CommandLineAnswer::kPlay) << dashed.error;
  EXPECT_EQ(dashed.options.picture, "-x");
  ASSERT_EQ(loop.answer, CommandLineAnswer::kPlay) << loop.error;
  // A file named "--loop" exists too, yet the word is still taken as the option, and "-x" becomes
  // the picture.
  EXPECT_TRUE(loop.options.loop);
  EXPECT_EQ(loop.options.picture, "-x");
}

}  // namespace
