// The figures that docs/speed.md gives for the samples' GIFs (a table row
// "| `samples/NAME.bmp` | SIZE MB ...", recorded with --seed 1) are within
// 10 % of what this build's embers-render makes of them, so that a change
// to the GIF writer that moves them shows until the figures are measured
// again.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "tests/support/process.h"
#include "tests/support/scratch_dir.h"

namespace {

TEST(Docs, TheSamplesGifSizesAreThoseTheBuildMakes) {
  const std::string speed = ReadWhole(std::string(EMBERS_SOURCE_DIR) + "/docs/speed.md");
  const std::regex row(R"(\n\| `(samples/[a-z]+\.bmp)` \| ([0-9.]+) MB)");
  ScratchDir dir;
  int rows = 0;
  for (auto it = std::sregex_iterator(speed.begin(), speed.end(), row); it != std::sregex_iterator(); ++it) {
    ++rows;
    const std::string picture = (*it)[1].str();
    const double stated = std::stod((*it)[2].str()) * 1e6;
    const std::string gif = dir.File("recorded.gif");
    Command record =
        Shell(ShellQuote(ProgramPath("embers-render")) + " " +
              ShellQuote(std::string(EMBERS_SOURCE_DIR) + "/" + picture) + " --seed 1 -q -o " + ShellQuote(gif));
    ASSERT_EQ(record.status, 0) << picture << ": " << record.err;
    const double made = static_cast<double>(std::filesystem::file_size(gif));
    EXPECT_NEAR(made / stated, 1.0, 0.1) << picture << ": docs/speed.md says " << (*it)[2].str()
                                         << " MB, the build makes " << made / 1e6 << " MB";
  }
  EXPECT_GT(rows, 0) << "docs/speed.md gives no sample's GIF size in a row this test reads";
}

}  // namespace
