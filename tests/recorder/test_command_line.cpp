// embers-render's command line against bad usage, bad pictures and outputs
// that cannot be written: each case ends with its documented exit status
// and a message that says what went wrong. Bad usage is two lines, the
// program's name with the cause and a hint to --help, and writes nothing.
// A rejected picture gets the program's message, then a line naming the
// file and the reason.
#include <gtest/gtest.h>
#include <pty.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/loader_cases.h"
#include "tests/support/process.h"
#include "tests/support/scratch_dir.h"

namespace {

const std::string kRender = ProgramPath("embers-render");
constexpr char kBadPicture[] = "This file hasn't got 320x200x8 dimentions or isn't BMP-file!!!";
constexpr char kTooManyPoints[] = "Too many black points on your bitmap!";
constexpr char kHelpHint[] = "Try 'embers-render --help' for more information.\n";

struct CliCase {
  // Becomes the last part of the test's name, so it must be unique and made of letters, digits and
  // underscores.
  const char* name;
  // @picture, @rejected, @too-many, @photo, @deep, @link (to @picture),
  // @frame-7 (a picture named f0007.bmp), @out and @dir stand for scratch
  // paths
  std::vector<std::string> args;
  // 0 for success, 1 for a picture or output that fails, 2 for bad usage. A 2 also switches on the
  // stricter checks of the message and the folder.
  int status;
  std::string says;  // a part of what it writes on standard error, with the same stand-ins
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of CliCase.
// Without it a failing case would be shown as a dump of raw bytes.
void PrintTo(const CliCase& c, std::ostream* out) { *out << c.name; }

class RenderCli : public testing::TestWithParam<CliCase> {};

// Searching resumes behind the inserted text, so a replacement that itself contains from is not
// replaced again and the loop ends. from must not be empty, since an empty string is found at
// every position.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

TEST_P(RenderCli, ExitsAsDocumented) {
  const CliCase& c = GetParam();
  ScratchDir dir;
  dir.Write("picture.bmp", loader_cases::BaseBytes());
  // 28 bytes end inside the 54 bytes of BMP headers, just before the field for bits per pixel.
  dir.Write("rejected.bmp", loader_cases::Cut(loader_cases::BaseBytes(), 28));
  // One mark over the limit; the last test in this file runs a picture with exactly 4680.
  dir.Write("too-many.bmp", loader_cases::WithMarks(4681));
  // Just the PNG signature and the start of its first chunk, which is enough for the loader to
  // recognise the format it has to name.
  dir.Write("photo.bmp", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'});
  // In a BMP header the width is at offset 18 and the bits per pixel at offset 28, a two-byte
  // field. Both are wrong here, so the message has to report the two together: 640x200 with 24
  // bits.
  dir.Write("deep.bmp", loader_cases::Patch(loader_cases::Patch(loader_cases::BaseBytes(), 18, 640), 28, 24, 2));
  dir.Write("f0007.bmp", loader_cases::BaseBytes());
  // A relative target is resolved from the link's own folder, so this points at the picture beside
  // it.
  symlink("picture.bmp", dir.File("link.bmp").c_str());
  // Taken after the last fixture is made and before the program starts, so any later difference is
  // the program's doing.
  const std::set<std::string> fixtures = dir.Names();
  auto substitute = [&](std::string text) {
    for (const char* name : {"@picture", "@rejected", "@too-many", "@photo", "@deep", "@link"})
      text = ReplaceAll(text, name, dir.File(std::string(name + 1) + ".bmp"));
    text = ReplaceAll(text, "@frame-7", dir.File("f0007.bmp"));
    text = ReplaceAll(text, "@out", dir.File("out.raw"));
    return ReplaceAll(text, "@dir", dir.path().string());
  };
  std::vector<std::string> args;
  for (const std::string& arg : c.args) args.push_back(substitute(arg));

  // Run in the scratch folder, so that relative outputs would land there.
  ScratchDir logs;
  Child child;
  ChildOptions options;
  options.program = kRender;
  options.args = args;
  // Outputs such as x.gif in the table are relative, so a wrongly accepted one would appear in
  // this folder, where the comparison of names finds it.
  options.cwd = dir.path().string();
  // Kept in the separate logs folder, since a file in dir would count as one the program wrote.
  // The parent closes its own copy after Start; the child has inherited one by then.
  int err = open(logs.File("stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  options.stderrFd = err;
  Start(child, options);
  close(err);
  RunResult result = WaitProgram(child, logs / "stderr", std::chrono::seconds(60));

  // Checked first, as a run that had to be given up after 60 seconds has no exit status worth
  // comparing.
  ASSERT_FALSE(result.hung);
  EXPECT_EQ(result.status, c.status) << result.err;
  // An empty says is found in any text, so the help and version cases check only the status.
  EXPECT_NE(result.err.find(substitute(c.says)), std::string::npos) << "stderr: " << result.err;
  if (c.status == 2) {
    EXPECT_EQ(result.err.rfind("embers-render: ", 0), 0u) << "a usage error starts with the program's name";
    // One newline ends the cause and one the hint, so a cause that spills over several lines
    // fails.
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 2) << result.err;
    EXPECT_TRUE(result.err.ends_with(kHelpHint)) << result.err;
    EXPECT_EQ(dir.Names(), fixtures) << "bad usage wrote a file";
  }
  // Checked for every case, whatever its status. It matters most where the output is the picture
  // itself, by name, through a link or as frame 7 of a numbered series: the refusal must come
  // before the file is opened for writing.
  for (const char* name : {"picture.bmp", "f0007.bmp"}) {
    EXPECT_EQ(ReadBytes(dir / name), loader_cases::BaseBytes()) << name << " was written over";
  }
}

// A picture that cannot be used: the program's message, then a line that
// names the file and says why.
std::string Rejected(const std::string& picture, const std::string& reason) {
  return "!\nembers-render: cannot read '" + picture + "': " + reason;
}

// Many values sit just past a boundary: seed 4294967296 is one above the largest accepted, and
// frame 3150 one past the last, 3149. The sizes separate the rules: 640x400 is not 4:3, 160x120 is
// 4:3 but too small, and 324x243 is 4:3 within range but has an odd height, which only video
// refuses. Equal --from and --to are refused as well, because the span would be empty.
const CliCase kCliCases[] = {
    {"no_arguments", {}, 2, "picture"},
    {"no_output", {"@picture"}, 2, "no output given"},
    {"unknown_option", {"--frobnicate", "@picture", "-o", "@out"}, 2, "--frobnicate"},
    {"unknown_short_option", {"-Z", "@picture", "-o", "@out"}, 2, "-Z"},
    {"output_without_value", {"@picture", "-o"}, 2, "-o"},
    {"output_empty", {"@picture", "-o", ""}, 2, "empty output name"},
    {"seed_without_value", {"@picture", "-o", "@out", "--seed"}, 2, "--seed"},
    {"seed_not_a_number", {"@picture", "-o", "@out", "--seed", "ten"}, 2, "ten"},
    {"seed_negative", {"@picture", "-o", "@out", "--seed", "-1"}, 2, "-1"},
    {"seed_2_32", {"@picture", "-o", "@out", "--seed", "4294967296"}, 2, "4294967296"},
    {"seed_trailing_text", {"@picture", "-o", "@out", "--seed", "12x"}, 2, "12x"},
    {"seed_empty", {"@picture", "-o", "@out", "--seed="}, 2, "seed"},
    {"seed_hexadecimal", {"@picture", "-o", "@out", "--seed", "0x10"}, 2, "invalid seed '0x10' (0 to 4294967295)"},
    {"format_unknown", {"@picture", "-o", "@out", "--format", "tiff"}, 2, "tiff"},
    {"format_bmp", {"@picture", "-o", "x", "--format", "bmp"}, 2, "unknown format 'bmp'"},
    {"output_name_implies_no_format", {"@picture", "-o", "y.webp"}, 2, "'y.webp' implies no format (.gif, .png, "},
    {"output_name_avi", {"@picture", "-o", "y.avi"}, 2, ".mkv, .rgb24, .rgb, .raw): give --format"},
    {"output_name_without_extension", {"@picture", "-o", "@dir"}, 2, "implies no format"},
    {"two_pictures", {"@picture", "@picture", "-o", "@out"}, 2, "unexpected"},
    {"fps_not_a_number", {"@picture", "-o", "x.gif", "--fps", "abc"}, 2, "abc"},
    {"fps_hexadecimal", {"@picture", "-o", "x.gif", "--fps", "0x10"}, 2, "invalid frame rate '0x10' (a decimal number such as 35 or 23.976)"},
    {"fps_exponent", {"@picture", "-o", "x.gif", "--fps", "1e1"}, 2, "invalid frame rate '1e1' (a decimal number such as 35 or 23.976)"},
    {"fps_two_points", {"@picture", "-o", "x.gif", "--fps", "1.2.3"}, 2, "invalid frame rate '1.2.3' (a decimal number such as 35 or 23.976)"},
    {"fps_only_a_point", {"@picture", "-o", "x.gif", "--fps", "."}, 2, "invalid frame rate '.' (a decimal number such as 35 or 23.976)"},
    {"fps_too_high_for_gif", {"@picture", "-o", "x.gif", "--fps", "60"}, 2, "--fps"},
    {"fps_for_raw", {"@picture", "-o", "x.raw", "--fps", "10"}, 2, "--fps"},
    {"loop_too_many", {"@picture", "-o", "x.gif", "--loop", "70000"}, 2, "70000"},
    {"loop_hexadecimal", {"@picture", "-o", "x.gif", "--loop", "0x1"}, 2, "invalid loop count '0x1' (0 to 65535)"},
    {"frame_negative", {"@picture", "-o", "x.png", "--frame", "-1"}, 2, "-1"},
    {"frame_hexadecimal", {"@picture", "-o", "x.png", "--frame", "0x10"}, 2, "invalid frame '0x10' (0 to 3149)"},
    {"frame_past_the_end", {"@picture", "-o", "x.png", "--frame", "3150"}, 2, "3149"},
    {"frame_for_gif", {"@picture", "-o", "x.gif", "--frame", "3"}, 2, "--frame"},
    {"png_without_frame", {"@picture", "-o", "x.png"}, 2, "--frame"},
    {"png_name_with_other_percent", {"@picture", "-o", "x%s.png"}, 2, "%"},
    {"video_to_standard_output", {"@picture", "-o", "-", "--format", "mp4"}, 2, "video"},
    {"size_not_a_size",
     {"@picture", "-o", "x.gif", "--size", "big"},
     2,
     "invalid size 'big' (WIDTHxHEIGHT, such as 640x480)"},
    {"size_without_height", {"@picture", "-o", "x.gif", "--size", "640x"}, 2, "invalid size '640x'"},
    {"size_negative", {"@picture", "-o", "x.gif", "--size", "-640x480"}, 2, "invalid size '-640x480'"},
    {"size_not_4_by_3",
     {"@picture", "-o", "x.gif", "--size", "640x400"},
     2,
     "--size takes 320x200 (the frame as stored) or a 4:3 size from 320x240 to 1600x1200, not 640x400"},
    {"size_too_small", {"@picture", "-o", "x.png", "--frame", "1", "--size", "160x120"}, 2, "not 160x120"},
    {"size_too_large", {"@picture", "-o", "x.gif", "--size", "2000x1500"}, 2, "not 2000x1500"},
    {"size_huge_numbers", {"@picture", "-o", "x.gif", "--size", "99999999999x3"}, 2, "invalid size '99999999999x3'"},
    {"size_odd_for_video", {"@picture", "-o", "x.mp4", "--size", "324x243"}, 2, "--size for video takes an even"},
    {"from_not_a_time", {"@picture", "-o", "x.gif", "--from", "soon"}, 2,
     "invalid --from time 'soon' (seconds on the run's clock such as 29.5, or swirl, scatter, return, fade or end)"},
    {"from_negative", {"@picture", "-o", "x.gif", "--from", "-1"}, 2, "invalid --from time '-1'"},
    {"to_hexadecimal", {"@picture", "-o", "x.gif", "--to", "0x10"}, 2, "invalid --to time '0x10'"},
    {"to_unknown_name", {"@picture", "-o", "x.gif", "--to", "middle"}, 2, "invalid --to time 'middle'"},
    {"from_after_the_run", {"@picture", "-o", "x.gif", "--from", "50"}, 2,
     "--from takes a time within the run, which ends at 47.231 s, not 50"},
    {"to_after_the_run", {"@picture", "-o", "x.raw", "--to", "47.3"}, 2, "--to takes a time within the run"},
    {"from_after_to", {"@picture", "-o", "x.gif", "--from", "return", "--to", "scatter"}, 2,
     "--from (29.963 s) must come before --to (12.841 s)"},
    {"from_equal_to_to", {"@picture", "-o", "x.rgb24", "--from", "5", "--to", "5"}, 2, "must come before --to"},
    {"from_at_the_end", {"@picture", "-o", "x.gif", "--from", "end"}, 2, "must come before --to (47.231 s)"},
    {"from_for_a_single_frame", {"@picture", "-o", "x.png", "--frame", "3", "--from", "1"}, 2,
     "--from and --to do not apply to a single --frame"},
    {"size_for_raw", {"@picture", "-o", "x.raw", "--size", "640x480"}, 2, "--size is for gif, png and video"},
    {"budget_unit_unknown", {"@picture", "-o", "x.gif", "--max-size", "10MB"}, 2,
     "invalid size budget '10MB' (bytes, such as 10M, 9.5MiB or 500k)"},
    {"budget_zero", {"@picture", "-o", "x.gif", "--max-size", "0"}, 2, "invalid size budget '0'"},
    {"budget_negative", {"@picture", "-o", "x.gif", "--max-size", "-1M"}, 2, "invalid size budget '-1M'"},
    {"budget_without_number", {"@picture", "-o", "x.gif", "--max-size", "M"}, 2, "invalid size budget 'M'"},
    {"budget_for_png", {"@picture", "-o", "x.png", "--frame", "1", "--max-size", "1M"}, 2,
     "--max-size is for gif and video output"},
    {"budget_for_raw", {"@picture", "-o", "x.raw", "--max-size", "1M"}, 2, "--max-size is for gif and video output"},
    {"budget_to_standard_output", {"@picture", "-o", "-", "--format", "gif", "--max-size", "1M"}, 2,
     "--max-size needs a file to write"},

    {"picture_rejected",
     {"@rejected", "-o", "@out"},
     1,
     Rejected("@rejected", "a BMP file cut short at 28 bytes, inside its header\n")},
    {"picture_missing",
     {"@dir/missing.bmp", "-o", "@out"},
     1,
     Rejected("@dir/missing.bmp", "No such file or directory\n")},
    {"picture_is_a_directory", {"@dir", "-o", "@out"}, 1, Rejected("@dir", "Is a directory\n")},
    {"picture_is_dev_zero",
     {"/dev/zero", "-o", "@out"},
     1,
     Rejected("/dev/zero", "not a BMP file (it does not begin with \"BM\")\n")},
    {"picture_is_a_png",
     {"@photo", "-o", "@out"},
     1,
     Rejected("@photo", "a PNG image, not a BMP; embers-prepare can convert it\n")},
    {"picture_of_other_size_and_depth",
     {"@deep", "-o", "@out"},
     1,
     Rejected("@deep", "a BMP of 640x200 with 24 bits per pixel, not 320x200 with 8; embers-prepare can convert it\n")},
    {"picture_too_many_points",
     {"@too-many", "-o", "@out"},
     1,
     Rejected("@too-many", "4681 black points (palette index 0), more than the 4680 the effect takes")},

    {"output_folder_missing", {"@picture", "-o", "@dir/no/such/folder/out.raw"}, 1, "no/such/folder/out.raw"},
    {"output_is_a_directory", {"@picture", "-o", "@dir", "--format", "raw"}, 1, "cannot write"},
    {"output_disk_full", {"@picture", "-o", "/dev/full", "--format", "raw", "--seed", "1"}, 1, "/dev/full"},

    // An output that is the picture itself, by any name, is refused before
    // anything is written.
    {"output_is_the_picture", {"@picture", "-o", "@picture", "--format", "raw"}, 2, "is the picture"},
    {"output_is_the_picture_as_gif", {"@picture", "-o", "@picture", "--format", "gif"}, 2, "is the picture"},
    {"output_links_to_the_picture", {"@picture", "-o", "@link", "--format", "raw"}, 2, "link.bmp' is the picture"},
    {"picture_through_a_link_is_the_output",
     {"@link", "-o", "@picture", "--format", "raw"},
     2,
     "picture.bmp' is the picture"},
    {"output_frame_7_is_the_picture", {"@frame-7", "-o", "@dir/f%04d.bmp", "--format", "png"}, 2, "f0007.bmp' is"},

    {"help", {"--help"}, 0, ""},
    {"version", {"--version"}, 0, ""},
};

// The lambda puts the case's name in place of an index, giving
// BadUsageAndFaults/RenderCli.ExitsAsDocumented/seed_empty, so a single case can be picked with a
// filter.
INSTANTIATE_TEST_SUITE_P(BadUsageAndFaults, RenderCli, testing::ValuesIn(kCliCases),
                         [](const testing::TestParamInfo<CliCase>& param) { return std::string(param.param.name); });

// The recording is binary: standard output on a terminal, or an output
// that names one, is bad usage and leaves the terminal as it was.
TEST(RenderCliTerminal, BinaryOutputToATerminalIsRefused) {
  // The child gets the slave end as its terminal, and whatever it writes there can be read from
  // the master end.
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  // ttyname returns a pointer to storage that a later call may overwrite, so the name is copied
  // into a string.
  const std::string terminal = ttyname(slave);
  ScratchDir dir;
  const std::string picture = dir.Write("picture.bmp", loader_cases::BaseBytes());
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string says;
  };
  // The terminal is reached in three ways: as standard output, through /dev/stdout and by its own
  // name. The last case is the counterpart: /dev/null is a device but no terminal, so the run
  // succeeds, and -q keeps it quiet.
  for (const Case& c : {Case{{"-o", "-"}, 2, "standard output is a terminal and the recording is binary"},
                        Case{{"-o", "-", "--format", "gif"}, 2, "standard output is a terminal"},
                        Case{{"-o", "/dev/stdout", "--format", "raw"}, 2, "'/dev/stdout' is a terminal"},
                        Case{{"-o", terminal, "--format", "rgb24"}, 2, "'" + terminal + "' is a terminal"},
                        Case{{"-o", "/dev/null", "--format", "raw", "-q"}, 0, ""}}) {
    ChildOptions options;
    options.program = kRender;
    options.args = {picture};
    options.args.insert(options.args.end(), c.args.begin(), c.args.end());
    options.stdoutFd = slave;
    int err = open(dir.File("stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    options.stderrFd = err;
    Child child;
    Start(child, options);
    close(err);
    RunResult result = WaitProgram(child, dir / "stderr", std::chrono::seconds(60));
    // args[0] is -o in every case, so args[1] is the output name that tells the cases apart.
    EXPECT_EQ(result.status, c.status) << c.args[1] << ": " << result.err;
    EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
    if (c.status == 2) {
      EXPECT_TRUE(result.err.ends_with(kHelpHint)) << result.err;
    }
    // Read after the child has ended, so nothing more can arrive. The parent keeps slave open
    // until all cases are done: the next child needs it, and on Linux reading the master fails
    // once no slave is open.
    EXPECT_EQ(ReadAll(master, std::chrono::milliseconds(50)), "") << c.args[1] << ": the terminal got output";
  }
  close(master);
  close(slave);
}

// Standard output open on the picture itself (embers-render pic.bmp -o - 1<>pic.bmp).
TEST(RenderCliOutput, StandardOutputThatIsThePictureIsRefused) {
  ScratchDir dir, logs;
  std::string picture = dir.Write("picture.bmp", loader_cases::BaseBytes());
  // Opened without O_TRUNC, which would empty the picture before the program even started. The
  // output argument is just a dash, so the names give nothing away: the program must compare the
  // open descriptor with the picture.
  int out = open(picture.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(out, 0);
  int err = open(logs.File("stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  Child child;
  ChildOptions options;
  options.program = kRender;
  options.args = {picture, "-o", "-", "--format", "raw"};
  options.stdoutFd = out;
  options.stderrFd = err;
  Start(child, options);
  close(out);
  close(err);
  RunResult result = WaitProgram(child, logs / "stderr", std::chrono::seconds(60));
  EXPECT_EQ(result.status, 2) << result.err;
  EXPECT_NE(result.err.find("standard output is the picture '" + picture + "' itself"), std::string::npos)
      << result.err;
  // The refusal alone is not enough; the picture must also hold the same bytes as before.
  EXPECT_EQ(ReadBytes(picture), loader_cases::BaseBytes());
}

TEST(RenderCliAnswers, HelpAndVersionOnStandardOutput) {
  Command help = Shell("'" + kRender + "' --help");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: embers-render PICTURE -o OUTPUT", 0), 0u) << help.out;
  Command version = Shell("'" + kRender + "' --version");
  EXPECT_EQ(version.status, 0);
  // The whole output is compared, so nothing may follow the version. EMBERS_VERSION has to be a
  // string literal, as it is joined to its neighbours at compile time.
  EXPECT_EQ(version.out, "embers-render " EMBERS_VERSION "\n");
}

// The edges that do run: a name with spaces and letters outside ASCII, and
// exactly as many points as the effect takes.
TEST(RenderCliRuns, AwkwardNameAndMostPoints) {
  ScratchDir dir;
  // Spaces and non-ASCII letters reach the program as one argument, because RunProgram takes a
  // list rather than a command line for a shell to split.
  const std::string awkward = dir.Write("glut im Ofen – ÄÖÜ ß 炎.bmp", loader_cases::BaseBytes());
  // The largest count accepted; together with the refused 4681 above it fixes the limit from both
  // sides.
  const std::string most = dir.Write("most.bmp", loader_cases::WithMarks(4680));
  for (const std::string& picture : {awkward, most}) {
    RunResult result =
        RunProgram(kRender, {picture, "-o", "/dev/null", "--format", "raw", "--seed", "7"}, dir / "stderr.txt");
    EXPECT_FALSE(result.hung) << picture;
    EXPECT_EQ(result.status, 0) << picture << ": " << result.err;
  }
}

}  // namespace
