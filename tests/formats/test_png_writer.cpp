// Paletted PNG output: indices and colours survive a round trip through
// libpng's reader, the pixel aspect is stated when asked, and a failed
// write leaves an earlier file alone.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <array>
#include <vector>

#include "core/vga.h"
#include "formats/png_writer.h"
#include "tests/support/decoders.h"
#include "tests/support/scratch_dir.h"

namespace {

// Every index appears, in a pattern that compresses poorly.
std::vector<unsigned char> PatternFrame() {
  std::vector<unsigned char> frame(kScreenSize);
  std::uint32_t state = 12345;
  for (std::size_t i = 0; i < frame.size(); ++i) {
    state = state * 1103515245u + 12345u;
    frame[i] = i < 256 ? static_cast<unsigned char>(i) : static_cast<unsigned char>(state >> 24);
  }
  return frame;
}

class PngWriter : public testing::Test {
 protected:
  void SetUp() override {
    InitVideo(kGraphicsMode);
    SetPal();
  }
  ScratchDir dir;
  std::vector<unsigned char> frame = PatternFrame();
};

TEST_F(PngWriter, DecodesToTheFrameAndThePalette) {
  std::string error;
  ASSERT_TRUE(WritePng(dir.File("f.png"), frame.data(), dac, kStoredFrameSize, kPngSquarePixels, error)) << error;
  DecodedPng png;
  ASSERT_TRUE(DecodePng(dir.File("f.png"), png));
  EXPECT_EQ(png.width, 320u);
  EXPECT_EQ(png.height, 200u);
  EXPECT_EQ(png.bitDepth, 8);
  EXPECT_EQ(png.colourType, PNG_COLOR_TYPE_PALETTE);
  ASSERT_EQ(png.palette.size(), 256u);
  for (int i = 0; i < 256; ++i) {
    std::array<unsigned char, 3> expected{Dac6To8(dac[i][0]), Dac6To8(dac[i][1]), Dac6To8(dac[i][2])};
    EXPECT_EQ(png.palette[static_cast<std::size_t>(i)], expected) << "entry " << i;
  }
  EXPECT_EQ(png.palette[255], (std::array<unsigned char, 3>{255, 202, 0}));
  EXPECT_EQ(png.pixels, frame);
  EXPECT_FALSE(png.hasPhys);
}

TEST_F(PngWriter, StatesTheFiveBySixPixelAspectWhenAsked) {
  std::string error;
  ASSERT_TRUE(WritePng(dir.File("a.png"), frame.data(), dac, kStoredFrameSize, kPngPixelAspect, error)) << error;
  DecodedPng png;
  ASSERT_TRUE(DecodePng(dir.File("a.png"), png));
  ASSERT_TRUE(png.hasPhys);
  // Pixels per unit: 6 across and 5 down make each pixel 5 wide by 6 tall.
  EXPECT_EQ(png.physX, 6u);
  EXPECT_EQ(png.physY, 5u);
  EXPECT_EQ(png.physUnit, PNG_RESOLUTION_UNKNOWN);
  EXPECT_EQ(png.pixels, frame);
}

TEST_F(PngWriter, AFullDiskIsReportedWithItsCause) {
  std::string error;
  EXPECT_FALSE(WritePng("/dev/full", frame.data(), dac, kStoredFrameSize, kPngSquarePixels, error));
  EXPECT_EQ(error, "cannot write '/dev/full': No space left on device");
}

// A file size limit makes the write fail halfway, as a full disk would.
TEST_F(PngWriter, AWriteThatFailsHalfwayLeavesTheEarlierFile) {
  std::string target = dir.File("shot.png");
  WriteWhole(target, "earlier");
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  rlimit small = old;
  small.rlim_cur = 4096;
  auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &small);
  std::string error;
  bool ok = WritePng(target, frame.data(), dac, kStoredFrameSize, kPngSquarePixels, error);
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, oldHandler);
  EXPECT_FALSE(ok);
  EXPECT_EQ(error, "cannot write '" + target + "': File too large");
  EXPECT_EQ(ReadWhole(target), "earlier");
  EXPECT_EQ(dir.Names(), std::set<std::string>{"shot.png"});
}

}  // namespace
