// embers' command line read alone: each argument list and what it asks
// for, or the one line that says why it cannot be used.
#include <gtest/gtest.h>

#include <vector>

#include "player/command_line.h"
#include "tests/support/scratch_dir.h"

namespace {

// Checks ParseCommandLine without starting the player: Parse puts a program name before the
// arguments and hands them over as main would get them. The tests are mostly tables, each case
// pairing an argument list with the complete options or the exact error text expected. Only the
// last test depends on the file system, because an existing file changes how a name beginning with
// a dash is read.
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
  // Starts from the defaults plus a named p.bmp, so each case states only what differs and the
  // checks below also catch an option set by mistake.
  auto with = [](auto change) {
    PlayerOptions options;
    options.picture = "p.bmp";
    options.pictureNamed = true;
    change(options);
    return options;
  };
  // Seed 0 shows why seeded is a field of its own: the number alone could not tell it from no
  // seed. After -- nothing is an option, so in the case with -x the last --seed is a second
  // picture, ignored, and not an option lacking its value. No argument and an empty one differ
  // too: the empty one counts as a named picture.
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
      {{}, PlayerOptions{}},
      {{""}, with([](PlayerOptions& o) { o.picture = ""; })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    CommandLine line = Parse(c.args);
    // Ends the whole test at the first list that is refused, as its options would mean nothing.
    ASSERT_EQ(line.answer, CommandLineAnswer::kPlay) << line.error;
    EXPECT_EQ(line.options.picture, c.expected.picture);
    EXPECT_EQ(line.options.pictureNamed, c.expected.pictureNamed);
    EXPECT_EQ(line.options.seeded, c.expected.seeded);
    EXPECT_EQ(line.options.seed, c.expected.seed);
    EXPECT_EQ(line.options.fullscreen, c.expected.fullscreen);
    EXPECT_EQ(line.options.loop, c.expected.loop);
    EXPECT_EQ(line.options.anyPicture, c.expected.anyPicture);
  }
}

TEST(PlayerArguments, HelpAndVersionAnswerOnlyWhenAlone) {
  EXPECT_EQ(Parse({"--help"}).answer, CommandLineAnswer::kHelp);
  EXPECT_EQ(Parse({"-h"}).answer, CommandLineAnswer::kHelp);
  EXPECT_EQ(Parse({"--version"}).answer, CommandLineAnswer::kVersion);
  EXPECT_EQ(Parse({"-V"}).answer, CommandLineAnswer::kVersion);
  // Tried with the option first and, below, last: the order does not matter, and the error repeats
  // the spelling that was typed.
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
  // The seeds cover what a lenient number parser would let through: a hex prefix, a sign, a
  // trailing space, nothing at all, and 4294967296, one more than 32 bits hold. The -1 is taken as
  // the seed's value, not as an unknown option.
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
  // The working directory belongs to the whole process, and the names must be relative to begin
  // with a dash. Both lists are parsed before it is set back, and the assertions come after that,
  // since a failing ASSERT returns at once and would leave later tests in the scratch directory.
  std::filesystem::current_path(dir.path());
  WriteWhole(dir / "-x", "");
  // This file exists only to lose: --loop must still be read as the option, leaving -x as the
  // picture.
  WriteWhole(dir / "--loop", "");
  CommandLine dashed = Parse({"-x"});
  CommandLine loop = Parse({"--loop", "-x"});
  std::filesystem::current_path(previous);
  ASSERT_EQ(dashed.answer, CommandLineAnswer::kPlay) << dashed.error;
  EXPECT_EQ(dashed.options.picture, "-x");
  ASSERT_EQ(loop.answer, CommandLineAnswer::kPlay) << loop.error;
  EXPECT_TRUE(loop.options.loop);
  EXPECT_EQ(loop.options.picture, "-x");
}

}  // namespace
