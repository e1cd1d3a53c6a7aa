// The figures that the README and docs/speed.md give for the samples' GIFs
// (recorded with --seed 1) are within 10 % of what this build's
// embers-render makes of them, so that a change to the GIF writer that
// moves them shows until the figures are measured again.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "tests/support/process.h"
#include "tests/support/scratch_dir.h"

namespace {

// The bytes of the GIF that embers-render makes of the picture with the
// options, --seed 1.
double RecordedBytes(const std::string& pictureAndOptions) {
  ScratchDir dir;
  const std::string gif = dir.File("recorded.gif");
  Command record = Shell(ShellQuote(ProgramPath("embers-render")) + " " + std::string(EMBERS_SOURCE_DIR) + "/" +
                         pictureAndOptions + " --seed 1 -q -o " + ShellQuote(gif));
  EXPECT_EQ(record.status, 0) << pictureAndOptions << ": " << record.err;
  return record.status == 0 ? static_cast<double>(std::filesystem::file_size(gif)) : 0;
}

// The README's table of each format's default: its rows for GIFs.
TEST(Docs, TheReadmesGifSizesAreThoseTheBuildMakes) {
  const std::string readme = ReadWhole(std::string(EMBERS_SOURCE_DIR) + "/README.md");
  struct Row {
    const char* row;  // its MB the first group
    const char* recorded;
  };
  for (const Row& r : {Row{R"(
\| gif \| 320x240 \| 35 \| ([0-9.]+) MB \|)", "samples/embers.bmp"},
                       Row{R"(
\| gif `--max-size 10M` \| 320x240 \| 35, lossy \| ([0-9.]+) MB \|)",
                           "samples/embers.bmp --max-size 10M"}}) {
    SCOPED_TRACE(r.recorded);
    std::smatch match;
    ASSERT_TRUE(std::regex_search(readme, match, std::regex(r.row))) << "the README has no row " << r.row;
    const double stated = std::stod(match[1].str()) * 1e6;
    EXPECT_NEAR(RecordedBytes(r.recorded) / stated, 1.0, 0.1) << "the README says " << match[1].str() << " MB";
  }
}

TEST(Docs, TheSamplesGifSizesAreThoseTheBuildMakes) {
  const std::string speed = ReadWhole(std::string(EMBERS_SOURCE_DIR) + "/docs/speed.md");
  const std::regex row(R"(\n\| `(samples/[a-z]+\.bmp)` \| ([0-9.]+) MB)");
  int rows = 0;
  for (auto it = std::sregex_iterator(speed.begin(), speed.end(), row); it != std::sregex_iterator(); ++it) {
    ++rows;
    const std::string picture = (*it)[1].str();
    const double stated = std::stod((*it)[2].str()) * 1e6;
    const double made = RecordedBytes(picture);
    EXPECT_NEAR(made / stated, 1.0, 0.1) << picture << ": docs/speed.md says " << (*it)[2].str()
                                         << " MB, the build makes " << made / 1e6 << " MB";
  }
  EXPECT_GT(rows, 0) << "docs/speed.md gives no sample's GIF size in a row this test reads";
}

}  // namespace
