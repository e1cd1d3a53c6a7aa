// The GIF writer on small made-up runs: each frame cropped to what changed
// and decoding to its colours, equal colours sharing one entry, frames that
// look the same merged into the delay before them, the narrowest codes,
// transparency only where it pays, a last frame too short to show, palette
// changes, the loop count and a full disk.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/frame.h"
#include "files/atomic_file.h"
#include "formats/gif_writer.h"
#include "formats/palette.h"
#include "tests/support/decoders.h"
#include "tests/support/scratch_dir.h"

namespace {

// The test palette shows 64 colours, each in four entries in a row: 0 to 3
// are one colour, 4 to 7 the next, and so on.
struct GifCase : testing::Test {
  ScratchDir dir;
  DacPalette palette{};
  std::unique_ptr<GifRecording> gif = std::make_unique<GifRecording>();
  AtomicFile file;
  std::string path = dir.File("t.gif");
  void SetUp() override {
    for (int i = 0; i < 256; ++i) palette[i][0] = static_cast<unsigned char>(i >> 2);
    std::string error;
    ASSERT_TRUE(AtomicFileOpen(file, path, error)) << error;
    GifBegin(*gif, file.stream, path, 0, kStoredFrameSize);
  }
  DecodedGif Finish(long endCs) {
    std::string error;
    EXPECT_TRUE(GifFinish(*gif, endCs, error)) << error;
    EXPECT_TRUE(AtomicFileCommit(file, error)) << error;
    return DecodeGif(path);
  }
};

std::vector<unsigned char> Frame(unsigned char fill) { return std::vector<unsigned char>(kScreenSize, fill); }

std::vector<unsigned char> Rgb24(const std::vector<unsigned char>& frame, const DacPalette& palette) {
  std::vector<unsigned char> rgb(kRgb24FrameSize);
  FrameToRgb24(frame.data(), palette, rgb.data());
  return rgb;
}

// Every index at random.
std::vector<unsigned char> Noise(unsigned seed) {
  std::vector<unsigned char> frame(kScreenSize);
  for (auto& v : frame) v = static_cast<unsigned char>((seed = seed * 1103515245 + 12345) >> 16);
  return frame;
}

TEST_F(GifCase, FramesAreCroppedToWhatChangedAndDecodeToThemselves) {
  std::vector<std::vector<unsigned char>> frames = {Frame(0), Frame(0), Frame(0)};
  frames[0][5 * 320 + 7] = 200;
  frames[1] = frames[0];
  frames[1][10 * 320 + 20] = 100;  // one pixel
  // The pixel is 0 already. If this write counted as a change, the rectangle would cover columns 3
  // to 20 and rows 10 to 12 instead of the one pixel at (20, 10).
  frames[1][12 * 320 + 3] = 0;     // unchanged value
  frames[2] = frames[1];
  frames[2][199 * 320 + 319] = 255;
  frames[2][150 * 320 + 100] = 9;
  for (std::size_t i = 0; i < frames.size(); ++i)
    GifAddFrame(*gif, frames[i].data(), palette, static_cast<long>(3 * i));
  DecodedGif decoded = Finish(12);
  ASSERT_TRUE(decoded.ok);
  EXPECT_EQ(decoded.version, "89a");
  ASSERT_EQ(decoded.frames.size(), 3u);
  const auto& f = decoded.frames;
  EXPECT_EQ((std::array<int, 4>{f[0].left, f[0].top, f[0].width, f[0].height}), (std::array<int, 4>{0, 0, 320, 200}));
  EXPECT_EQ((std::array<int, 4>{f[1].left, f[1].top, f[1].width, f[1].height}), (std::array<int, 4>{20, 10, 1, 1}));
  // Changed pixels at (100, 150) and (319, 199) give a width of 319 - 100 + 1 = 220 and a height
  // of 199 - 150 + 1 = 50.
  EXPECT_EQ((std::array<int, 4>{f[2].left, f[2].top, f[2].width, f[2].height}),
            (std::array<int, 4>{100, 150, 220, 50}));
  for (std::size_t i = 0; i < frames.size(); ++i) {
    // rgb is the whole screen with this frame drawn over the earlier ones, so a cropped frame
    // matches only if the earlier picture stays, hence the disposal below.
    EXPECT_EQ(f[i].rgb, Rgb24(frames[i], palette)) << "frame " << i;
    EXPECT_EQ(f[i].disposal, DISPOSE_DO_NOT);
    EXPECT_FALSE(f[i].localColours);
  }
  EXPECT_EQ(f[0].delayCs, 3);
  EXPECT_EQ(f[1].delayCs, 3);
  EXPECT_EQ(f[2].delayCs, 6);
  EXPECT_TRUE(decoded.hasLoop);
  EXPECT_EQ(decoded.loopCount, 0);
}

TEST_F(GifCase, EachColourIsOneEntryOfTheColourTable) {
  std::vector<unsigned char> frame = Frame(0);
  for (std::size_t i = 0; i < kScreenSize; ++i) frame[i] = static_cast<unsigned char>(i);
  GifAddFrame(*gif, frame.data(), palette, 0);
  DecodedGif decoded = Finish(3);
  ASSERT_TRUE(decoded.ok);
  ASSERT_EQ(decoded.globalColours.size(), 64u);
  for (int colour = 0; colour < 64; ++colour)
    EXPECT_EQ(decoded.globalColours[static_cast<std::size_t>(colour)],
              (DecodedColour{Dac6To8(palette[4 * colour][0]), 0, 0}));
  EXPECT_EQ(decoded.frames[0].rgb, Rgb24(frame, palette));
}

TEST_F(GifCase, FramesThatLookTheSameLengthenTheDelayBeforeThem) {
  std::vector<unsigned char> a = Frame(4), b = Frame(8);
  std::vector<unsigned char> likeA = Frame(5);  // other indices, the same colours
  long start = 0;
  // Start times run from 0 to 15 and the end is 18. a, a and likeA make one frame of 9, b twice
  // makes one of 6, and the closing a one of 3: a frame merges with the one just before it, not
  // with an older one.
  for (const auto* frame : {&a, &a, &likeA, &b, &b, &a}) {
    GifAddFrame(*gif, frame->data(), palette, start);
    start += 3;
  }
  DecodedGif decoded = Finish(start);
  ASSERT_EQ(decoded.frames.size(), 3u);
  EXPECT_EQ(decoded.frames[0].delayCs, 9);
  EXPECT_EQ(decoded.frames[1].delayCs, 6);
  EXPECT_EQ(decoded.frames[2].delayCs, 3);
  EXPECT_EQ(decoded.TotalCs(), start);
}

TEST_F(GifCase, ALastFrameTooShortToShowGivesItsTimeToTheOneBefore) {
  std::vector<unsigned char> a = Frame(4), b = Frame(8), c = Frame(12);
  GifAddFrame(*gif, a.data(), palette, 0);
  GifAddFrame(*gif, b.data(), palette, 3);
  GifAddFrame(*gif, c.data(), palette, 6);
  DecodedGif decoded = Finish(7);  // c would last 1 cs
  // b began at 3 and now runs to the end at 7, so its delay is 4 and the total still reaches 7.
  ASSERT_EQ(decoded.frames.size(), 2u);
  EXPECT_EQ(decoded.frames[1].rgb, Rgb24(b, palette));
  EXPECT_EQ(decoded.frames[1].delayCs, 4);
  EXPECT_EQ(decoded.TotalCs(), 7);
}

TEST_F(GifCase, ANewPaletteIsWrittenWholeWithItsOwnColours) {
  std::vector<unsigned char> a = Frame(0), b = Frame(0);
  a[100] = 50;
  b[100] = 50;
  b[200] = 60;
  DacPalette other;
  std::memcpy(other, palette, sizeof other);
  // Entry 60 alone changes, to red 15 and green 40, so it no longer shares its colour with 61 to
  // 63.
  other[60][1] = 40;
  GifAddFrame(*gif, a.data(), palette, 0);
  GifAddFrame(*gif, b.data(), other, 3);
  GifAddFrame(*gif, b.data(), palette, 6);  // same pixels, old colours: a frame of its own
  DecodedGif decoded = Finish(9);
  ASSERT_EQ(decoded.frames.size(), 3u);
  EXPECT_TRUE(decoded.frames[1].localColours);
  // a and b differ in pixel 200 alone, yet the frame has the full width, because a change of
  // palette can recolour pixels whose index stayed the same.
  EXPECT_EQ(decoded.frames[1].width, 320);
  EXPECT_EQ(decoded.frames[1].rgb, Rgb24(b, other));
  EXPECT_EQ((DecodedColour{decoded.frames[1].rgb[600], decoded.frames[1].rgb[601], decoded.frames[1].rgb[602]}),
            (DecodedColour{Dac6To8(15), Dac6To8(40), 0}));
  EXPECT_FALSE(decoded.frames[2].localColours);
  EXPECT_EQ(decoded.frames[2].width, 320);
  EXPECT_EQ(decoded.frames[2].rgb, Rgb24(b, palette));
}

// Codes start one bit wider than the largest index an image uses (at least
// 2 bits), whatever the size of the colour table.
TEST_F(GifCase, EachImageHasTheNarrowestCodesItsIndicesAllow) {
  // Colour number, then code size in bits. 3 fits in 2 bits, 4 needs 3, 8 needs 4 and 63 needs 6,
  // while colour 0 takes the minimum of 2. Ending on 31 after 63 shows that the size can shrink
  // again.
  const std::vector<std::pair<int, int>> colourAndCodeSize = {{0, 2}, {3, 2}, {4, 3}, {8, 4}, {63, 6}, {31, 5}};
  long start = 0;
  for (auto [colour, codeSize] : colourAndCodeSize) {
    GifAddFrame(*gif, Frame(static_cast<unsigned char>(4 * colour)).data(), palette, start);
    start += 3;
  }
  DecodedGif decoded = Finish(start);
  ASSERT_EQ(decoded.frames.size(), colourAndCodeSize.size());
  std::vector<int> codeSizes = GifCodeSizes(path);
  ASSERT_EQ(codeSizes.size(), colourAndCodeSize.size());
  for (std::size_t i = 0; i < codeSizes.size(); ++i) {
    EXPECT_EQ(codeSizes[i], colourAndCodeSize[i].second) << "colour " << colourAndCodeSize[i].first;
    EXPECT_EQ(decoded.frames[i].rgb, Rgb24(Frame(static_cast<unsigned char>(4 * colourAndCodeSize[i].first)), palette));
  }
}

// Over a noisy picture, two changed pixels far apart are best written with
// the rest transparent; a picture painted over in one colour is best
// written as it is, though a few of its pixels had that colour already.
TEST_F(GifCase, TransparencyIsTakenWhereItCompressesBetter) {
  std::vector<unsigned char> noise = Noise(1), twoChanged = noise, painted = Frame(40);
  // Adding 4 gives another colour whatever the index was, with 252 to 255 wrapping to 0 to 3;
  // adding 1 could stay within a group of four. Changing the first and the last pixel makes the
  // changed rectangle the whole screen.
  twoChanged[0] = static_cast<unsigned char>(noise[0] + 4);
  twoChanged[kScreenSize - 1] = static_cast<unsigned char>(noise[kScreenSize - 1] + 4);
  GifAddFrame(*gif, noise.data(), palette, 0);
  GifAddFrame(*gif, twoChanged.data(), palette, 3);
  GifAddFrame(*gif, painted.data(), palette, 6);
  DecodedGif decoded = Finish(9);
  ASSERT_EQ(decoded.frames.size(), 3u);
  EXPECT_EQ(decoded.frames[1].width, 320);
  EXPECT_NE(decoded.frames[1].transparent, NO_TRANSPARENT_COLOR);
  EXPECT_EQ(decoded.frames[2].width, 320);
  EXPECT_EQ(decoded.frames[2].transparent, NO_TRANSPARENT_COLOR);
  EXPECT_EQ(decoded.frames[1].rgb, Rgb24(twoChanged, palette));
  EXPECT_EQ(decoded.frames[2].rgb, Rgb24(painted, palette));
}

// Lossy frames: a run of noise, a corner of it changed in each frame (over
// the rest shown through) and the palette changed once, as a viewer shows it. Every pixel of every frame is
// within the distance of its own colour (the test palette's colours are
// about 4 apart in red), and the file is smaller than the lossless one.
TEST(GifWriter, LossyFramesStayWithinTheirDistanceAndTakeFewerBytes) {
  DacPalette palette{}, dimmer{};
  for (int i = 0; i < 256; ++i) {
    palette[i][0] = static_cast<unsigned char>(i >> 2);
    dimmer[i][0] = static_cast<unsigned char>(i >> 3);
  }
  std::vector<std::vector<unsigned char>> frames = {Noise(1)};
  for (int i = 1; i < 8; ++i) {
    frames.push_back(frames.back());
    // Half the corner's pixels change, never to the darkest colour, so that
    // a frame takes it as its transparent index, which must not stand for
    // the colour next to it.
    const std::vector<unsigned char> changed = Noise(static_cast<unsigned>(i + 1));
    for (std::size_t row = 0; row < 100; ++row) {
      for (std::size_t column = 0; column < 160; ++column) {
        const unsigned char value = changed[row * 320 + column];
        if (value & 0x80) frames.back()[row * 320 + column] = static_cast<unsigned char>(value | 0x04);
      }
    }
  }
  auto record = [&](int lossy, const std::string& path) {
    auto gif = std::make_unique<GifRecording>();
    AtomicFile file;
    std::string error;
    EXPECT_TRUE(AtomicFileOpen(file, path, error)) << error;
    GifBegin(*gif, file.stream, path, 0, kStoredFrameSize);
    gif->encoder.lossy = lossy;
    for (std::size_t i = 0; i < frames.size(); ++i)
      GifAddFrame(*gif, frames[i].data(), i < 6 ? palette : dimmer, static_cast<long>(3 * i));
    EXPECT_TRUE(GifFinish(*gif, 30, error)) << error;
    EXPECT_TRUE(AtomicFileCommit(file, error)) << error;
    return DecodeGif(path);
  };
  ScratchDir dir;
  const DecodedGif lossless = record(0, dir.File("lossless.gif"));
  for (int distance : {6, 12, 40}) {
    SCOPED_TRACE(distance);
    const DecodedGif lossy = record(distance, dir.File("lossy.gif"));
    ASSERT_TRUE(lossy.ok);
    ASSERT_EQ(lossy.frames.size(), frames.size());
    for (std::size_t f = 0; f < frames.size(); ++f) {
      const std::vector<unsigned char> truth = Rgb24(frames[f], f < 6 ? palette : dimmer);
      for (std::size_t p = 0; p < kScreenSize; ++p) {
        int squared = 0;
        for (int c = 0; c < 3; ++c) {
          const int d = lossy.frames[f].rgb[p * 3 + c] - truth[p * 3 + c];
          squared += d * d;
        }
        ASSERT_LE(squared, distance * distance) << "frame " << f << " pixel " << p;
      }
    }
    EXPECT_LT(std::filesystem::file_size(dir.File("lossy.gif")), std::filesystem::file_size(dir.File("lossless.gif")));
  }
}

TEST(GifWriter, TheLoopCountIsStored) {
  for (int loop : {1, 3, 65535}) {
    ScratchDir dir;
    auto gif = std::make_unique<GifRecording>();
    AtomicFile file;
    std::string error;
    ASSERT_TRUE(AtomicFileOpen(file, dir.File("l.gif"), error));
    GifBegin(*gif, file.stream, "l.gif", loop, kStoredFrameSize);
    DacPalette palette{};
    std::vector<unsigned char> frame = Frame(0);
    GifAddFrame(*gif, frame.data(), palette, 0);
    ASSERT_TRUE(GifFinish(*gif, 5, error)) << error;
    ASSERT_TRUE(AtomicFileCommit(file, error)) << error;
    DecodedGif decoded = DecodeGif(dir.File("l.gif"));
    EXPECT_EQ(decoded.loopCount, loop);
  }
}

TEST(GifWriter, AFullDiskIsAnErrorNamingTheFile) {
  std::FILE* full = std::fopen("/dev/full", "wb");
  ASSERT_NE(full, nullptr);
  auto gif = std::make_unique<GifRecording>();
  GifBegin(*gif, full, "/dev/full", 0, kStoredFrameSize);
  DacPalette palette{};
  for (int i = 0; i < 256; ++i) palette[i][0] = static_cast<unsigned char>(i >> 2), palette[i][1] = i & 3;
  std::vector<unsigned char> frame = Frame(7);
  for (long i = 0; i < 40; ++i) {
    frame[static_cast<std::size_t>(i * 997)] = static_cast<unsigned char>(i);
    GifAddFrame(*gif, frame.data(), palette, 3 * i);
  }
  std::string error;
  EXPECT_FALSE(GifFinish(*gif, 200, error));
  EXPECT_EQ(error, "cannot write '/dev/full': No space left on device");
  std::fclose(full);
}

}  // namespace

namespace {

// The frame at a 4:3 size in 24-bit colour, each output pixel the source
// pixel under its centre.
std::vector<unsigned char> ScaledRgb24(const std::vector<unsigned char>& frame, const DacPalette& palette,
                                       FrameSize size) {
  const std::vector<unsigned char> rgb = Rgb24(frame, palette);
  std::vector<unsigned char> out;
  for (int y = 0; y < size.height; ++y) {
    const int sy = static_cast<int>((y + 0.5) * kScreenHeight / size.height);
    for (int x = 0; x < size.width; ++x) {
      const int sx = static_cast<int>((x + 0.5) * kScreenWidth / size.width);
      const unsigned char* p = &rgb[static_cast<std::size_t>(sy * kScreenWidth + sx) * 3];
      out.insert(out.end(), p, p + 3);
    }
  }
  return out;
}

class GifAtSize : public testing::TestWithParam<FrameSize> {};

// What changed is found in the stored frame and written at the size: each
// frame, its rectangle and what it leaves of the one before, decode to the
// scaled frame, through small changes, changes at the edges, a frame of
// noise (written through transparency or not, whichever is smaller) and a
// palette that changes.
TEST_P(GifAtSize, FramesDecodeToTheScaledFramesWithTheirRectanglesScaled) {
  const FrameSize size = GetParam();
  ScratchDir dir;
  DacPalette palette{}, other{};
  for (int i = 0; i < 256; ++i) {
    palette[i][0] = static_cast<unsigned char>(i >> 2);
    other[i][1] = static_cast<unsigned char>(i >> 2);
  }
  std::vector<std::vector<unsigned char>> frames(6, Frame(0));
  frames[0][5 * 320 + 7] = 200;
  frames[1] = frames[0];
  frames[1][10 * 320 + 20] = 100;
  frames[2] = frames[1];
  frames[2][199 * 320 + 319] = 255;
  frames[2][0] = 9;
  frames[3] = Noise(7);
  frames[4] = frames[3];
  for (int y = 40; y < 90; ++y)
    for (int x = 100; x < 180; x += 3) frames[4][static_cast<std::size_t>(y * 320 + x)] = 17;
  frames[5] = frames[4];
  const DacPalette* palettes[] = {&palette, &palette, &palette, &palette, &palette, &other};

  auto gif = std::make_unique<GifRecording>();
  AtomicFile file;
  const std::string path = dir.File("s.gif");
  std::string error;
  ASSERT_TRUE(AtomicFileOpen(file, path, error)) << error;
  GifBegin(*gif, file.stream, path, 0, size);
  for (std::size_t i = 0; i < frames.size(); ++i)
    GifAddFrame(*gif, frames[i].data(), *palettes[i], static_cast<long>(3 * i));
  ASSERT_TRUE(GifFinish(*gif, 30, error)) << error;
  ASSERT_TRUE(AtomicFileCommit(file, error)) << error;

  DecodedGif decoded = DecodeGif(path);
  ASSERT_TRUE(decoded.ok);
  EXPECT_EQ(decoded.width, size.width);
  EXPECT_EQ(decoded.height, size.height);
  ASSERT_EQ(decoded.frames.size(), frames.size());
  for (std::size_t i = 0; i < frames.size(); ++i) {
    EXPECT_EQ(decoded.frames[i].rgb, ScaledRgb24(frames[i], *palettes[i], size)) << "frame " << i;
  }
  // The one changed pixel of frame 1 is its block of copies and no more.
  const auto& one = decoded.frames[1];
  const int left = static_cast<int>(std::ceil(20.0 * size.width / 320 - 0.5));
  const int top = static_cast<int>(std::ceil(10.0 * size.height / 200 - 0.5));
  const int right = static_cast<int>(std::ceil(21.0 * size.width / 320 - 0.5));
  const int bottom = static_cast<int>(std::ceil(11.0 * size.height / 200 - 0.5));
  EXPECT_EQ((std::array<int, 4>{one.left, one.top, one.width, one.height}),
            (std::array<int, 4>{left, top, right - left, bottom - top}));
}

INSTANTIATE_TEST_SUITE_P(Sizes, GifAtSize,
                         testing::Values(FrameSize{320, 240}, FrameSize{324, 243}, FrameSize{640, 480},
                                         FrameSize{1600, 1200}),
                         [](const testing::TestParamInfo<FrameSize>& p) {
                           return std::to_string(p.param.width) + "x" + std::to_string(p.param.height);
                         });

}  // namespace
