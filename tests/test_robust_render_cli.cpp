// embers-render's command line against bad usage, bad pictures and outputs
// that cannot be written: each case ends with its documented exit status and
// a message that says what went wrong.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "loader_cases.h"
#include "test_robust_support.h"

namespace {

using robust::ScratchDir;

const std::string kRender = std::string(EMBERS_BINARY_DIR) + "/app/embers-render";
// The table compares these texts by exact substring search, so their spelling must stay as the
// program prints it, odd words included.
constexpr char kBadPicture[] = "This file hasn't got 320x200x8 dimentions or isn't BMP-file!!!";
constexpr char kTooManyPoints[] = "Too many black points on your bitmap!";

// Standard error lands in stderr.txt, which every start truncates, so several runs may share one
// folder as long as they follow each other.
robust::RunResult RunRender(const std::vector<std::string>& args, const ScratchDir& dir) {
  return robust::RunProgram(kRender, args, dir / "stderr.txt");
}

struct CliCase {
  const char* name;
  std::vector<std::string> args;  // @picture, @rejected, @too-many, @out and @dir stand for scratch paths
  int status;
  const char* says;  // a part of the message on standard error
};

// GoogleTest finds this by argument-dependent lookup and shows the case's name in reports instead
// of dumping the struct's bytes.
void PrintTo(const CliCase& c, std::ostream* out) { *out << c.name; }

class RenderCli : public testing::TestWithParam<CliCase> {};

TEST_P(RenderCli, ExitsAsDocumented) {
  const CliCase& c = GetParam();
  ScratchDir dir;
  robust::WriteBytes(dir / "picture.bmp", loader_cases::BaseBytes());
  robust::WriteBytes(dir / "rejected.bmp", loader_cases::Cut(loader_cases::BaseBytes(), 28));
  // One mark more than the 4680 that AwkwardNameAndMostPoints expects to run, so the two tests pin
  // both sides of the limit.
  robust::WriteBytes(dir / "too-many.bmp", loader_cases::WithMarks(4681));
  std::vector<std::string> args;
  // Taken by value: the placeholders are replaced in a copy, and the shared table stays as it is.
  for (std::string arg : c.args) {
    for (const char* name : {"@picture", "@rejected", "@too-many"}) {
      if (arg == name) arg = (dir / (std::string(name + 1) + ".bmp")).string();
    }
    // Matched as a prefix, with the rest kept: "@dir/missing.bmp" becomes the folder's path plus
    // "/missing.bmp". For a bare "@dir", substr(4) starts right at the end and yields nothing
    // rather than throwing.
    if (arg.rfind("@out", 0) == 0) arg = (dir / "out.raw").string() + arg.substr(4);
    if (arg.rfind("@dir", 0) == 0) arg = dir.path().string() + arg.substr(4);
    args.push_back(arg);
  }

  robust::RunResult result = RunRender(args, dir);
  // A run killed at the time limit has status -1 and perhaps half a message, so the checks below
  // would only add noise.
  ASSERT_FALSE(result.hung);
  EXPECT_EQ(result.status, c.status) << result.err;
  EXPECT_NE(result.err.find(c.says), std::string::npos) << "stderr: " << result.err;
  if (c.status == 2) {
    EXPECT_EQ(result.err.rfind("embers-render: ", 0), 0u) << "a usage error starts with the program's name";
  }
}

// Status 2 is for a command line that is refused, 1 for a picture or output that fails, 0 for
// plain information. 4294967296 is one past the largest 32-bit seed. /dev/zero never ends, so that
// case needs a reader that stops by itself before the time limit; /dev/full opens normally and
// fails only when written to.
const CliCase kCliCases[] = {
    {"no_arguments", {}, 2, "picture"},
    {"unknown_option", {"--frobnicate", "@picture", "-o", "@out"}, 2, "--frobnicate"},
    {"unknown_short_option", {"-Z", "@picture", "-o", "@out"}, 2, "-Z"},
    {"output_without_value", {"@picture", "-o"}, 2, "-o"},
    {"seed_without_value", {"@picture", "-o", "@out", "--seed"}, 2, "--seed"},
    {"seed_not_a_number", {"@picture", "-o", "@out", "--seed", "ten"}, 2, "ten"},
    {"seed_negative", {"@picture", "-o", "@out", "--seed", "-1"}, 2, "-1"},
    {"seed_2_32", {"@picture", "-o", "@out", "--seed", "4294967296"}, 2, "4294967296"},
    {"seed_trailing_text", {"@picture", "-o", "@out", "--seed", "12x"}, 2, "12x"},
    {"seed_empty", {"@picture", "-o", "@out", "--seed="}, 2, "seed"},
    {"format_unknown", {"@picture", "-o", "@out", "--format", "tiff"}, 2, "tiff"},
    {"two_pictures", {"@picture", "@picture", "-o", "@out"}, 2, "unexpected"},

    {"picture_rejected", {"@rejected", "-o", "@out"}, 1, kBadPicture},
    {"picture_missing", {"@dir/missing.bmp", "-o", "@out"}, 1, kBadPicture},
    {"picture_is_a_directory", {"@dir", "-o", "@out"}, 1, kBadPicture},
    {"picture_is_dev_zero", {"/dev/zero", "-o", "@out"}, 1, kBadPicture},
    {"picture_too_many_points", {"@too-many", "-o", "@out"}, 1, kTooManyPoints},

    {"output_folder_missing", {"@picture", "-o", "@dir/no/such/folder/out.raw"}, 1, "no/such/folder/out.raw"},
    {"output_is_a_directory", {"@picture", "-o", "@dir"}, 1, "cannot write"},
    {"output_disk_full", {"@picture", "-o", "/dev/full", "--seed", "1"}, 1, "/dev/full"},

    {"help", {"--help"}, 0, ""},
    {"version", {"--version"}, 0, ""},
};

// The case name becomes the end of the test's name, as in ExitsAsDocumented/seed_2_32, so names
// must be unique and keep to letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(BadUsageAndFaults, RenderCli, testing::ValuesIn(kCliCases),
                         [](const testing::TestParamInfo<CliCase>& param) { return std::string(param.param.name); });

// The edges that do run: a name with spaces and letters outside ASCII, and
// exactly as many points as the effect takes.
TEST(RenderCliRuns, AwkwardNameAndMostPoints) {
  ScratchDir dir;
  robust::fs::path awkward = dir / robust::kAwkwardName;
  robust::WriteBytes(awkward, loader_cases::BaseBytes());
  robust::WriteBytes(dir / "most.bmp", loader_cases::WithMarks(4680));
  for (const robust::fs::path& picture : {awkward, dir / "most.bmp"}) {
    // The arguments reach the program without a shell in between, so the spaces in the name need
    // no quoting.
    robust::RunResult result = RunRender({picture.string(), "-o", "/dev/null", "--seed", "7"}, dir);
    EXPECT_FALSE(result.hung) << picture;
    EXPECT_EQ(result.status, 0) << picture << ": " << result.err;
  }
}

}  // namespace
