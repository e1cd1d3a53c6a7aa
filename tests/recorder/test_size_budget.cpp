// embers-render --max-size on the sample picture (4680 points): a GIF and a
// video that fit, what was chosen said, and a budget nothing reaches.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/decoders.h"
#include "tests/support/process.h"
#include "tests/support/scratch_dir.h"

namespace {

const std::string kRender = ProgramPath("embers-render");
const std::string kPicture = std::string(EMBERS_SOURCE_DIR) + "/samples/embers.bmp";

std::string Render(const std::string& args) { return kRender + " " + kPicture + " --seed 4242 " + args; }

// The budget is a bound, and the best that fits is not far under it: the
// lossy settings step closely enough to come within a tenth. Past what the
// lossy colours give, the frame rate falls to a delay that browsers show
// as it is. Either way the GIF decodes and lasts the run, 47.23 s.
TEST(RenderWithinBudget, AGifFitsDecodesAndLastsTheRun) {
  struct Case {
    const char* budget;
    std::uintmax_t most, least;
    const char* said;
  };
  for (const Case& c : {Case{"10M", 10000000, 9000000, "embers-render: 35 frames per second, lossy "},
                        Case{"4MiB", 4194304, 0, "embers-render: 35 \u2192 "}}) {
    SCOPED_TRACE(c.budget);
    ScratchDir dir;
    const std::string out = dir.File("out.gif");
    Command run = Shell(Render(std::string("--max-size ") + c.budget + " -o " + out));
    ASSERT_EQ(run.status, 0) << run.err;
    const auto bytes = std::filesystem::file_size(out);
    EXPECT_LE(bytes, c.most);
    EXPECT_GE(bytes, c.least);
    EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(" MB\n"), std::string::npos) << run.err;
    DecodedGif gif = DecodeGif(out);
    ASSERT_TRUE(gif.ok);
    EXPECT_EQ(gif.width, 320);
    EXPECT_EQ(gif.height, 240);
    EXPECT_EQ(gif.TotalCs(), 4723);
    for (const auto& frame : gif.frames) ASSERT_GE(frame.delayCs, 2);
  }
}

TEST(RenderWithinBudget, ABudgetNothingReachesIsExitOneWithTheSmallestAndNoFile) {
  ScratchDir dir;
  const std::string out = dir.File("out.gif");
  Command run = Shell(Render("--max-size 500k -o " + out));
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("no recording of this run fits in 500000 bytes; the smallest it can make is about "),
            std::string::npos)
      << run.err;
  EXPECT_FALSE(std::filesystem::exists(out));
  EXPECT_TRUE(dir.Names().empty());
}

TEST(RenderWithinBudget, AVideoTakesTheBitrateThatFits) {
  ScratchDir dir;
  const std::string out = dir.File("out.mp4");
  Command run = Shell(Render("--max-size 3M --fps 35 -o " + out));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_LE(std::filesystem::file_size(out), 3000000u);
  EXPECT_NE(run.err.find(" kbit/s: "), std::string::npos) << run.err;
  Command probe = Shell(
      "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
      "stream=nb_read_frames:format=duration -of default=nw=1 " +
      out);
  ASSERT_EQ(probe.status, 0) << probe.err;
  EXPECT_NE(probe.out.find("nb_read_frames=1654\n"), std::string::npos) << probe.out;
  const std::size_t at = probe.out.find("duration=");
  ASSERT_NE(at, std::string::npos) << probe.out;
  EXPECT_NEAR(std::stod(probe.out.substr(at + 9)), 47.23, 0.1);
}

// A budget for a stretch of the run is the budget of that stretch: the GIF
// and the video of the return phase come within a tenth (the video a
// fifth) of it rather than being made for the whole run's length.
TEST(RenderWithinBudget, AStretchOfTheRunHasTheWholeBudget) {
  struct Case {
    const char* output;
    std::uintmax_t budget, least;
  };
  for (const Case& c : {Case{"return.gif", 3000000, 2700000}, Case{"return.mp4", 2000000, 1600000}}) {
    SCOPED_TRACE(c.output);
    if (std::string(c.output).ends_with(".mp4") && std::system("command -v ffmpeg >/dev/null 2>&1") != 0) continue;
    ScratchDir dir;
    const std::string out = dir.File(c.output);
    Command run = Shell(Render("--from return --to end --max-size " + std::to_string(c.budget) + " -o " + out));
    ASSERT_EQ(run.status, 0) << run.err;
    const auto bytes = std::filesystem::file_size(out);
    EXPECT_LE(bytes, c.budget);
    EXPECT_GE(bytes, c.least) << run.err;
    if (std::string(c.output).ends_with(".gif")) {
      DecodedGif gif = DecodeGif(out);
      ASSERT_TRUE(gif.ok);
      EXPECT_EQ(gif.TotalCs(), 1727);  // 29.96 s to 47.23 s
    }
  }
}

}  // namespace
