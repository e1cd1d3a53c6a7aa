// embers-render as a whole, on the sample picture: each format against a run
// of the effect in this process with the same seed, and the failures that
// must give exit 1 (or 2) and leave an earlier file as it was.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/frame.h"
#include "core/headless.h"
#include "core/run.h"
#include "core/timeline.h"
#include "core/vga.h"
#include "formats/palette.h"
#include "recorder/ffmpeg_pipe.h"
#include "formats/frame_sampler.h"
#include "tests/support/bmp_writer.h"
#include "tests/support/decoders.h"
#include "tests/support/hash.h"
#include "tests/support/process.h"
#include "tests/support/scratch_dir.h"

namespace {

const std::string kRender = ProgramPath("embers-render");
const std::string kPicture = std::string(EMBERS_SOURCE_DIR) + "/samples/embers.bmp";
// Given both to the program and to the run in this process; the comparisons hold only while the
// two use the same seed.
constexpr std::uint32_t kSeed = 4242;

// The frame at a size it is shown at, each output pixel the source pixel
// under its centre: each row made once and copied where the next shows the
// same source row.
std::vector<unsigned char> Scaled(const unsigned char* pixels, int width, int height, std::size_t bytesPerPixel = 1) {
  const std::size_t rowBytes = static_cast<std::size_t>(width) * bytesPerPixel;
  std::vector<unsigned char> out(rowBytes * static_cast<std::size_t>(height));
  int madeFrom = -1;
  for (int y = 0; y < height; ++y) {
    const int sy = static_cast<int>((y + 0.5) * kScreenHeight / height);
    unsigned char* row = out.data() + static_cast<std::size_t>(y) * rowBytes;
    if (sy == madeFrom) {
      std::memcpy(row, row - rowBytes, rowBytes);
      continue;
    }
    for (int x = 0; x < width; ++x) {
      const int sx = static_cast<int>((x + 0.5) * kScreenWidth / width);
      std::memcpy(row + static_cast<std::size_t>(x) * bytesPerPixel,
                  pixels + static_cast<std::size_t>(sy * kScreenWidth + sx) * bytesPerPixel, bytesPerPixel);
    }
    madeFrom = sy;
  }
  return out;
}

// Which hashes a reference at a size other than the stored one makes of
// every frame (scaling and hashing each frame of a large size is slow).
enum class ScaledHashes { kBoth, kIndices, kColours, kNone };

// Every presented frame of the run (as hashes) and when it is on screen.
struct Reference {
  int width = kScreenWidth, height = kScreenHeight;  // of the hashes' frames
  ScaledHashes scaledHashes = ScaledHashes::kBoth;
  std::vector<std::uint64_t> indexHash, rgbHash;     // at width x height; 0 where not made
  std::uint64_t allIndices = kFnvOffset;             // every frame in turn
  // Ascending, as OnScreenAt's binary search needs.
  std::vector<double> shownAt;
  // Has an entry for each frame, so that it can be indexed by frame number; keeping all the pixels
  // would take about 200 MB.
  std::vector<std::vector<unsigned char>> kept;  // frames asked for, else empty
  std::vector<long> keep;
  Timeline timeline;
  double end = 0;
  DacPalette palette;

  // Finds the first frame that starts after the given time and steps back one. With starts of 0
  // and 0.5, a time of 0.5 gives frame 1; the small margin makes this hold when the time was
  // rounded slightly low. A time before the first start would give -1.
  long OnScreenAt(double seconds) const {
    auto after = std::upper_bound(shownAt.begin(), shownAt.end(), seconds + 1e-9);
    return static_cast<long>(after - shownAt.begin()) - 1;
  }
};

// The frames' hashes and the frames kept are at width x height.
Reference RunReference(std::vector<long> keep = {}, int width = kScreenWidth, int height = kScreenHeight,
                       ScaledHashes scaledHashes = ScaledHashes::kBoth) {
  Reference ref;
  ref.keep = keep;
  ref.width = width;
  ref.height = height;
  ref.scaledHashes = scaledHashes;
  FrameSink sink;
  sink.context = &ref;
  sink.frame = [](void* context, const unsigned char* pixels, const DacPalette& palette) {
    auto& r = *static_cast<Reference*>(context);
    long k = static_cast<long>(r.indexHash.size());
    r.shownAt.push_back(TimelineFrame(r.timeline));
    r.allIndices = Fnv1a(pixels, kScreenSize, r.allIndices);
    static unsigned char rgb[kRgb24FrameSize];
    FrameToRgb24(pixels, palette, rgb);
    const bool stored = r.width == kScreenWidth && r.height == kScreenHeight;
    const bool wanted = std::find(r.keep.begin(), r.keep.end(), k) != r.keep.end();
    const bool indexHash = stored || r.scaledHashes == ScaledHashes::kBoth || r.scaledHashes == ScaledHashes::kIndices;
    const bool rgbHash = stored || r.scaledHashes == ScaledHashes::kBoth || r.scaledHashes == ScaledHashes::kColours;
    std::vector<unsigned char> indices;
    if (stored) {
      indices.assign(pixels, pixels + kScreenSize);
    } else if (indexHash || wanted) {
      indices = Scaled(pixels, r.width, r.height);
    }
    r.indexHash.push_back(indexHash ? Fnv1a(indices.data(), indices.size()) : 0);
    if (stored) {
      r.rgbHash.push_back(Fnv1a(rgb, kRgb24FrameSize));
    } else if (rgbHash) {
      const std::vector<unsigned char> scaled = Scaled(rgb, r.width, r.height, 3);
      r.rgbHash.push_back(Fnv1a(scaled.data(), scaled.size()));
    } else {
      r.rgbHash.push_back(0);
    }
    r.kept.push_back(wanted ? indices : std::vector<unsigned char>{});
    std::memcpy(r.palette, palette, sizeof(DacPalette));
  };
  sink.pause = [](void* context, unsigned ms) { TimelinePause(static_cast<Reference*>(context)->timeline, ms); };
  UseHeadlessDisplay(sink);
  EXPECT_EQ(RunEmbers(kPicture.c_str(), kSeed), 0);
  UseHeadlessDisplay(FrameSink{});
  ref.end = TimelineEnd(ref.timeline);
  EXPECT_EQ(ref.indexHash.size(), 3150u);
  return ref;
}

// The result is a shell command. The arguments go in unquoted, so a test can add redirections or
// quote paths itself.
std::string Render(const std::string& args) { return kRender + " '" + kPicture + "' " + args; }

// The leading space lets this be appended to any arguments. Being quiet keeps standard error empty
// on success, so the failure tests can compare the whole of it.
std::string Seed() { return " --seed " + std::to_string(kSeed) + " -q"; }

bool HaveFfmpeg() { return std::system("command -v ffmpeg >/dev/null 2>&1") == 0; }

// ---- raw ----

// Through standard output, and through the writer's thread into a file.
TEST(RenderRaw, FramesAreEveryPresentedFrameInOrder) {
  ScratchDir dir;
  const std::uint64_t all = RunReference().allIndices;
  for (const std::string& args : {std::string("--format raw -o -"), "-o " + dir.File("out.raw")}) {
    SCOPED_TRACE(args);
    Command run = Shell(Render(args + Seed()));
    ASSERT_EQ(run.status, 0) << run.err;
    // Only the first set of arguments ends in a dash; the other leaves its frames in the file.
    std::string frames = args.ends_with("-") ? run.out : ReadWhole(dir.File("out.raw"));
    // One byte per pixel, 320 x 200, with no header or separator between frames. The size is
    // checked first, so a short file is reported as such and not as a wrong hash.
    ASSERT_EQ(frames.size(), 3150u * 64000u);
    EXPECT_EQ(Fnv1a(frames), all);
  }
}

// ---- GIF ----

struct GifCase {
  const char* name;
  const char* args;
  double fps;
  int loop;
  int width, height;
};
// GoogleTest calls this to print a parameter in its messages; without it the struct would appear
// as raw bytes.
void PrintTo(const GifCase& c, std::ostream* os) { *os << c.name; }

class RenderGif : public testing::TestWithParam<GifCase> {};

TEST_P(RenderGif, DecodesToTheFramesItPickedAndLastsAsLongAsTheRun) {
  const GifCase& c = GetParam();
  ScratchDir dir;
  Command run = Shell(Render("-o " + dir.File("out.gif") + Seed() + " " + c.args));
  ASSERT_EQ(run.status, 0) << run.err;
  Reference ref = RunReference({}, c.width, c.height, ScaledHashes::kColours);
  DecodedGif gif = DecodeGif(dir.File("out.gif"));
  ASSERT_TRUE(gif.ok);
  EXPECT_EQ(gif.version, "89a");
  EXPECT_EQ(gif.width, c.width);
  EXPECT_EQ(gif.height, c.height);
  EXPECT_TRUE(gif.hasLoop);
  EXPECT_EQ(gif.loopCount, c.loop);
  // The palette's 101 colours, each once.
  ASSERT_EQ(gif.globalColours.size(), 128u);
  for (int i = 0; i < 256; ++i) {
    DecodedColour colour{Dac6To8(ref.palette[i][0]), Dac6To8(ref.palette[i][1]), Dac6To8(ref.palette[i][2])};
    EXPECT_EQ(std::count(gif.globalColours.begin(), gif.globalColours.begin() + 101, colour), 1) << "entry " << i;
  }
  long endCs = std::lround(100 * ref.end);
  EXPECT_EQ(gif.TotalCs(), endCs);  // 4723 cs for the whole run

  std::vector<long> startCs;
  long at = 0;
  for (const auto& frame : gif.frames) {
    EXPECT_GE(frame.delayCs, 2);
    EXPECT_FALSE(frame.localColours);
    startCs.push_back(at);
    at += frame.delayCs;
  }
  for (std::size_t i = 1; i < gif.frames.size(); ++i) {
    EXPECT_NE(gif.frames[i].rgb, gif.frames[i - 1].rgb) << "frame " << i << " repeats the one before";
  }
  // Output frame n (at n / fps) shows in the GIF frame whose delay holds its start.
  long count = FramesBefore(ref.end, c.fps);
  for (long n = 0; n < count; ++n) {
    long cs = std::lround(100.0 * static_cast<double>(n) / c.fps);
    if (endCs - cs < 2) continue;  // too short to be shown
    std::size_t i =
        static_cast<std::size_t>(std::upper_bound(startCs.begin(), startCs.end(), cs) - startCs.begin()) - 1;
    long k = ref.OnScreenAt(static_cast<double>(n) / c.fps);
    ASSERT_EQ(Fnv1a(gif.frames[i].rgb), ref.rgbHash[static_cast<std::size_t>(k)])
        << "output frame " << n << " should be presented frame " << k;
  }
  if (c.fps == 35) {
    ASSERT_GE(gif.frames.size(), 4u);
    EXPECT_EQ((std::array<int, 4>{gif.frames[0].delayCs, gif.frames[1].delayCs, gif.frames[2].delayCs,
                                  gif.frames[3].delayCs}),
              (std::array<int, 4>{3, 3, 3, 2}));
  }
}

INSTANTIATE_TEST_SUITE_P(Rates, RenderGif,
                         testing::Values(GifCase{"default", "", 35, 0, 320, 240},
                                         GifCase{"fps50loop3_stored", "--fps 50 --loop 3 --size 320x200", 50, 3, 320,
                                                 200},
                                         GifCase{"fps12_5_400x300", "--fps 12.5 --size 400x300", 12.5, 0, 400, 300}),
                         [](const testing::TestParamInfo<GifCase>& p) { return std::string(p.param.name); });

// A second reader, ffmpeg's own GIF decoder, lays the images over each other
// to the same pictures as giflib (compared by the Adler-32 sums that
// ffmpeg's framecrc prints, which start from 0).
TEST(RenderGifReaders, FfmpegReadsTheSamePicturesAsGiflib) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  ScratchDir dir;
  const std::string out = dir.File("out.gif");
  Command run = Shell(Render("--fps 12.5 -o " + out + Seed()));
  ASSERT_EQ(run.status, 0) << run.err;
  // Passthrough stops ffmpeg from repeating or dropping images to reach a constant rate, so there
  // is one sum for each image in the file.
  Command decode = Shell("ffmpeg -v error -i " + out + " -fps_mode passthrough -pix_fmt rgb24 -f framecrc -");
  ASSERT_EQ(decode.status, 0) << decode.err;
  std::vector<std::string> sums;
  std::istringstream lines(decode.out);
  for (std::string line; std::getline(lines, line);) {
    // Lines starting with # are framecrc's header; in the others the checksum is the last field,
    // so the text after the last space is taken.
    if (!line.empty() && line[0] != '#') sums.push_back(line.substr(line.rfind(' ') + 1));
  }
  DecodedGif gif = DecodeGif(out);
  ASSERT_TRUE(gif.ok);
  std::vector<std::string> expected;
  for (const GifShownFrame& frame : gif.frames) {
    char sum[16];
    // Written as 0x and eight hex digits, the form framecrc uses, because the sums are compared as
    // text.
    std::snprintf(sum, sizeof sum, "0x%08lx", adler32(0, frame.rgb.data(), static_cast<uInt>(frame.rgb.size())));
    expected.push_back(sum);
  }
  EXPECT_EQ(sums, expected);
}

// A circle that embers-prepare drew for the 4:3 screen is round in the
// default GIF, as any viewer shows it (square pixels): its lit pixels in
// frame 0 span as many columns as rows, within 5 %.
TEST(RenderGifAspect, APreparedCircleIsRoundInFrameZeroOfTheDefaultGif) {
  ScratchDir dir;
  WriteWhole(dir.File("circle.svg"),
             "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"400\" height=\"300\">"
             "<rect width=\"400\" height=\"300\" fill=\"white\"/>"
             "<circle cx=\"200\" cy=\"150\" r=\"110\" fill=\"black\"/></svg>");
  Command prepare =
      Shell(ProgramPath("embers-prepare") + " " + dir.File("circle.svg") + " -o " + dir.File("circle.bmp"));
  ASSERT_EQ(prepare.status, 0) << prepare.err;
  Command run = Shell(kRender + " " + dir.File("circle.bmp") + " -o " + dir.File("out.gif") + Seed());
  ASSERT_EQ(run.status, 0) << run.err;
  DecodedGif gif = DecodeGif(dir.File("out.gif"));
  ASSERT_TRUE(gif.ok);
  ASSERT_FALSE(gif.frames.empty());
  EXPECT_EQ(gif.width * 3, gif.height * 4);
  int left = gif.width, right = -1, top = gif.height, bottom = -1;
  const std::vector<unsigned char>& rgb = gif.frames[0].rgb;
  for (int y = 0; y < gif.height; ++y)
    for (int x = 0; x < gif.width; ++x) {
      const unsigned char* p = &rgb[static_cast<std::size_t>(y * gif.width + x) * 3];
      if (p[0] == 0 && p[1] == 0 && p[2] == 0) continue;
      left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
    }
  ASSERT_GE(right, 0) << "frame 0 shows nothing";
  const double across = right - left + 1, down = bottom - top + 1;
  EXPECT_GT(down, gif.height / 2) << "the circle fills most of the height";
  EXPECT_NEAR(across / down, 1.0, 0.05) << across << " x " << down;
}

// ---- single PNG ----

struct PngCase {
  long frame;
  const char* size;  // --size, or empty for the default
  int width, height;
  bool phys;  // pixels not square: 5:6
};
void PrintTo(const PngCase& c, std::ostream* os) { *os << c.frame << " " << c.size; }

class RenderPng : public testing::TestWithParam<PngCase> {};

TEST_P(RenderPng, HoldsThePresentedFrameAndThePalette) {
  const PngCase& c = GetParam();
  ScratchDir dir;
  std::string size = *c.size != '\0' ? std::string(" --size ") + c.size : "";
  Command run = Shell(Render("--frame " + std::to_string(c.frame) + size + " -o " + dir.File("still.png") + Seed()));
  ASSERT_EQ(run.status, 0) << run.err;
  Reference ref = RunReference({c.frame}, c.width, c.height, ScaledHashes::kNone);
  DecodedPng png;
  ASSERT_TRUE(DecodePng(dir.File("still.png"), png));
  EXPECT_EQ(png.colourType, PNG_COLOR_TYPE_PALETTE);
  EXPECT_EQ(png.bitDepth, 8);
  EXPECT_EQ(png.width, static_cast<unsigned>(c.width));
  EXPECT_EQ(png.height, static_cast<unsigned>(c.height));
  EXPECT_EQ(png.pixels, ref.kept[static_cast<std::size_t>(c.frame)]);
  ASSERT_EQ(png.palette.size(), 256u);
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(png.palette[static_cast<std::size_t>(i)],
              (DecodedColour{Dac6To8(ref.palette[i][0]), Dac6To8(ref.palette[i][1]), Dac6To8(ref.palette[i][2])}));
  }
  EXPECT_EQ(png.hasPhys, c.phys);
  if (c.phys) {
    EXPECT_EQ(png.physX * 5, png.physY * 6);  // pixels 5 wide by 6 tall
  }
}

// By default a still is 1600 x 1200, every pixel 5 x 6 copies, in square
// pixels; the frame as stored says its pixels are 5:6.
INSTANTIATE_TEST_SUITE_P(Frames, RenderPng,
                         testing::Values(PngCase{0, "", 1600, 1200, false}, PngCase{1234, "320x200", 320, 200, true},
                                         PngCase{3149, "640x480", 640, 480, false}),
                         [](const testing::TestParamInfo<PngCase>& p) { return std::to_string(p.param.frame); });

// The default still, read as a 320 x 200 frame: each 5 x 6 block of the
// 1600 x 1200 picture is one pixel of the presented frame, exactly.
TEST(RenderPngStill, At1600x1200EachFiveBySixBlockIsOneFramePixel) {
  ScratchDir dir;
  Command run = Shell(Render("--frame 2500 -o " + dir.File("still.png") + Seed()));
  ASSERT_EQ(run.status, 0) << run.err;
  Reference ref = RunReference({2500});
  DecodedPng png;
  ASSERT_TRUE(DecodePng(dir.File("still.png"), png));
  ASSERT_EQ(png.width, 1600u);
  ASSERT_EQ(png.height, 1200u);
  const std::vector<unsigned char>& frame = ref.kept[2500];
  for (int y = 0; y < 1200; ++y)
    for (int x = 0; x < 1600; ++x)
      ASSERT_EQ(png.pixels[static_cast<std::size_t>(y) * 1600 + static_cast<std::size_t>(x)],
                frame[static_cast<std::size_t>((y / 6) * 320 + x / 5)])
          << "pixel " << x << "," << y;
}

TEST(RenderPngSequence, EveryFrameOfTheTimelineAtTheRate) {
  ScratchDir dir;
  ASSERT_EQ(mkdir(dir.File("frames").c_str(), 0777), 0);
  Command run = Shell(Render("--fps 2 -o '" + dir.File("frames") + "/f%03d.png'" + Seed()));
  ASSERT_EQ(run.status, 0) << run.err;
  Reference ref = RunReference({}, 640, 480, ScaledHashes::kIndices);  // the sequence's default size
  long count = FramesBefore(ref.end, 2);       // 95
  EXPECT_EQ(static_cast<long>(dir.Names("frames").size()), count);
  for (long n = 0; n < count; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "frames/f%03ld.png", n);
    DecodedPng png;
    ASSERT_TRUE(DecodePng(dir.File(name), png)) << name;
    EXPECT_EQ(png.width * 3, png.height * 4) << name;
    EXPECT_FALSE(png.hasPhys) << name;
    EXPECT_EQ(Fnv1a(png.pixels), ref.indexHash[static_cast<std::size_t>(ref.OnScreenAt(static_cast<double>(n) / 2))])
        << name;
  }
}

// ---- rgb24 ----

struct Rgb24Case {
  const char* name;
  const char* args;  // OUTPUT stands for the file the frames end up in
  double fps;
};
void PrintTo(const Rgb24Case& c, std::ostream* os) { *os << c.name; }

class RenderRgb24 : public testing::TestWithParam<Rgb24Case> {};

TEST_P(RenderRgb24, FrameNIsTheFrameOnScreenAtNOverFpsInThePalettesColours) {
  const Rgb24Case& c = GetParam();
  ScratchDir dir;
  std::string args = c.args;
  // 6 is the length of the placeholder. Each case must contain it: if it were missing, replace
  // would throw out_of_range.
  args.replace(args.find("OUTPUT"), 6, dir.File("out.rgb24"));
  Command run = Shell(Render(args + Seed()));
  ASSERT_EQ(run.status, 0) << run.err;
  Reference ref = RunReference();
  long count = FramesBefore(ref.end, c.fps);
  struct stat info {};
  ASSERT_EQ(stat(dir.File("out.rgb24").c_str(), &info), 0);
  // The exact size shows that there is no header and no partial frame, and that every read below
  // is complete.
  ASSERT_EQ(static_cast<long>(info.st_size), count * static_cast<long>(kRgb24FrameSize));
  std::ifstream in(dir.File("out.rgb24"), std::ios::binary);
  std::vector<unsigned char> frame(kRgb24FrameSize);
  for (long n = 0; n < count; ++n) {
    in.read(reinterpret_cast<char*>(frame.data()), static_cast<std::streamsize>(frame.size()));
    long k = ref.OnScreenAt(static_cast<double>(n) / c.fps);
    ASSERT_EQ(Fnv1a(frame), ref.rgbHash[static_cast<std::size_t>(k)]) << "frame " << n << " should be " << k;
  }
}

// The second case redirects standard output in the shell command. The seed option then follows the
// redirection, which a shell still passes on as an argument.
INSTANTIATE_TEST_SUITE_P(Rates, RenderRgb24,
                         testing::Values(Rgb24Case{"file", "-o OUTPUT", 70},
                                         Rgb24Case{"stdout24fps", "--format rgb24 --fps 24 -o - > OUTPUT", 24}),
                         [](const testing::TestParamInfo<Rgb24Case>& p) { return std::string(p.param.name); });

// ---- part of the run ----

// The return phase starts 2100 frames in, and the run ends after the fade's
// 50 frames of 60 ms each.
const double kReturnSeconds = 2100 / kVgaRefreshHz;     // 29.96
const double kEndSeconds = 3100 / kVgaRefreshHz + 3.0;  // 47.23

struct StretchCase {
  const char* name;
  const char* output;  // the file's name, which chooses the format
  const char* args;
  double fps;  // 0 for raw
  double from, to;
};
void PrintTo(const StretchCase& c, std::ostream* os) { *os << c.name; }

class RenderStretch : public testing::TestWithParam<StretchCase> {};

// Each format holds exactly the stretch asked for: output frame n is the
// frame on screen at from + n / fps (raw: the frames presented within it),
// and it lasts from `from` to `to`.
TEST_P(RenderStretch, HoldsTheFramesOnScreenFromToAsAWholeRunShowsThem) {
  const StretchCase& c = GetParam();
  ScratchDir dir;
  const std::string out = dir.File(c.output);
  Command run = Shell(Render(std::string(c.args) + " -o " + out + Seed()));
  ASSERT_EQ(run.status, 0) << run.err;
  const bool gif = std::string(c.output).ends_with(".gif");
  Reference ref = gif ? RunReference({}, 320, 240, ScaledHashes::kColours) : RunReference();
  EXPECT_NEAR(ref.end, kEndSeconds, 1e-9);
  std::vector<std::uint64_t> hashes;  // the recording's frames in turn
  if (gif) {
    DecodedGif decoded = DecodeGif(out);
    ASSERT_TRUE(decoded.ok);
    EXPECT_EQ(decoded.TotalCs(), std::lround(100 * (c.to - c.from)));
    long at = 0;
    std::vector<long> startCs;
    for (const auto& frame : decoded.frames) startCs.push_back(std::exchange(at, at + frame.delayCs));
    const long count = FramesBefore(c.to - c.from, c.fps), endCs = std::lround(100 * (c.to - c.from));
    for (long n = 0; n < count; ++n) {
      const long cs = std::lround(100.0 * static_cast<double>(n) / c.fps);
      if (endCs - cs < 2) continue;  // too short to be shown
      const auto i =
          static_cast<std::size_t>(std::upper_bound(startCs.begin(), startCs.end(), cs) - startCs.begin()) - 1;
      hashes.push_back(Fnv1a(decoded.frames[i].rgb));
    }
  } else {
    const std::string bytes = ReadWhole(out);
    const std::size_t frameSize = c.fps > 0 ? kRgb24FrameSize : kScreenSize;
    ASSERT_EQ(bytes.size() % frameSize, 0u);
    for (std::size_t at = 0; at < bytes.size(); at += frameSize) hashes.push_back(Fnv1a(bytes.substr(at, frameSize)));
  }
  std::vector<std::uint64_t> expected;
  if (c.fps > 0) {
    const long count = FramesBefore(c.to - c.from, c.fps);
    for (long n = 0; n < count; ++n) {
      if (gif && std::lround(100 * (c.to - c.from)) - std::lround(100.0 * static_cast<double>(n) / c.fps) < 2) continue;
      const long k = ref.OnScreenAt(c.from + static_cast<double>(n) / c.fps);
      expected.push_back(ref.rgbHash[static_cast<std::size_t>(k)]);
    }
  } else {
    for (std::size_t k = 0; k < ref.shownAt.size(); ++k) {
      if (ref.shownAt[k] >= c.from - 1e-9 && ref.shownAt[k] < c.to - 1e-9) expected.push_back(ref.indexHash[k]);
    }
  }
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(hashes.size(), expected.size());
  for (std::size_t n = 0; n < std::min(hashes.size(), expected.size()); ++n) {
    ASSERT_EQ(hashes[n], expected[n]) << "output frame " << n;
  }
  if (c.from == kReturnSeconds) {
    EXPECT_EQ(ref.OnScreenAt(kReturnSeconds), 2100);
    const std::uint64_t first = c.fps > 0 ? ref.rgbHash[2100] : ref.indexHash[2100];
    EXPECT_EQ(hashes.front(), first) << "the recording starts at the return phase's first frame";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Stretches, RenderStretch,
    testing::Values(StretchCase{"gif_return_to_end", "out.gif", "--from return --to end", 35, kReturnSeconds,
                                kEndSeconds},
                    StretchCase{"gif_seconds", "out.gif", "--from 10 --to 12.5 --fps 20", 20, 10, 12.5},
                    StretchCase{"gif_to_scatter", "out.gif", "--to scatter --fps 10", 10, 0, 900 / kVgaRefreshHz},
                    StretchCase{"rgb24_return", "out.rgb24", "--from return --fps 10", 10, kReturnSeconds, kEndSeconds},
                    StretchCase{"rgb24_in_the_fade", "out.rgb24", "--from 45.1 --to 46.05 --fps 24", 24, 45.1, 46.05},
                    StretchCase{"raw_return_to_fade", "out.raw", "--from return --to fade", 0, kReturnSeconds,
                                3100 / kVgaRefreshHz},
                    StretchCase{"raw_from_a_second", "out.raw", "--from 1 --to 1.5", 0, 1, 1.5}),
    [](const testing::TestParamInfo<StretchCase>& p) { return std::string(p.param.name); });

// A video of the return phase has its frames and its length.
TEST(RenderVideoStretch, TheReturnPhaseToTheEnd) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  ScratchDir dir;
  const std::string out = dir.File("out.mp4");
  Command run = Shell(Render("--from return --to end --fps 10 -o " + out + Seed()));
  ASSERT_EQ(run.status, 0) << run.err;
  Command probe = Shell(
      "ffprobe -v error -select_streams v:0 -count_packets -show_entries stream=nb_read_packets "
      "-of default=nw=1 " +
      out);
  ASSERT_EQ(probe.status, 0) << probe.err;
  EXPECT_EQ(probe.out, "nb_read_packets=" + std::to_string(FramesBefore(kEndSeconds - kReturnSeconds, 10)) + "\n");
}

// ---- any picture ----

// --any-picture gives the same file as embers-prepare and then embers-render,
// from a photo, a drawing and a picture through a pipe, and says it
// converted; a BMP the loader takes is used as it is.
TEST(RenderAnyPicture, TheSameBytesAsPreparingFirst) {
  ScratchDir dir;
  WriteWhole(dir.File("circle.svg"),
             "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"300\" height=\"300\">"
             "<circle cx=\"150\" cy=\"150\" r=\"100\" fill=\"black\"/></svg>");
  const std::string photo = std::string(EMBERS_SOURCE_DIR) + "/docs/photo-astronaut.jpg";
  struct Case {
    const char* name;
    std::string picture;  // as embers-prepare is given it
    std::string given;    // as embers-render --any-picture is given it
    bool converted;
  };
  const Case cases[] = {
      {"photo", photo, "'" + photo + "'", true},
      {"drawing", dir.File("circle.svg"), dir.File("circle.svg"), true},
      {"photo_through_a_pipe", photo, "/dev/stdin < '" + photo + "'", true},
      {"bmp", kPicture, "'" + kPicture + "'", false},
      {"bmp_through_a_pipe", kPicture, "/dev/stdin < '" + kPicture + "'", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string prepared = dir.File(std::string(c.name) + ".bmp");
    const std::string twoSteps = dir.File(std::string(c.name) + "-two.gif");
    const std::string oneStep = dir.File(std::string(c.name) + "-one.gif");
    if (c.converted) {
      Command prepare = Shell(ProgramPath("embers-prepare") + " '" + c.picture + "' -o " + prepared);
      ASSERT_EQ(prepare.status, 0) << prepare.err;
    }
    Command two = Shell(kRender + " '" + (c.converted ? prepared : c.picture) + "' -o " + twoSteps + Seed());
    ASSERT_EQ(two.status, 0) << two.err;
    Command one = Shell(kRender + " --any-picture " + c.given + " -o " + oneStep + " --seed " + std::to_string(kSeed));
    ASSERT_EQ(one.status, 0) << one.err;
    EXPECT_EQ(one.err.find("converted as embers-prepare converts it by default") != std::string::npos, c.converted)
        << one.err;
    const std::string bytes = ReadWhole(oneStep);
    EXPECT_GT(bytes.size(), 1000u);
    EXPECT_TRUE(bytes == ReadWhole(twoSteps)) << "the GIFs differ";
  }
}

// Without --any-picture a photo is refused, and the last line says which
// option records it.
TEST(RenderAnyPicture, APhotoWithoutTheOptionIsRefusedWithTheOptionNamed) {
  ScratchDir dir;
  const std::string photo = std::string(EMBERS_SOURCE_DIR) + "/docs/photo-astronaut.jpg";
  Command run = Shell(kRender + " '" + photo + "' -o " + dir.File("out.gif") + Seed());
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(run.err.ends_with("embers-render: cannot read '" + photo +
                                "': a JPEG image, not a BMP; embers-prepare can convert it\n"
                                "embers-render: with --any-picture it is recorded, converted as embers-prepare "
                                "converts it\n"))
      << run.err;
  EXPECT_TRUE(dir.Names().empty());
}

// What cannot be converted is one line naming it and the cause, exit 1, nothing written.
TEST(RenderAnyPicture, WhatIsNoPictureIsOneLineAndNothingWritten) {
  ScratchDir dir;
  WriteWhole(dir.File("notes.txt"), "not a picture\n");
  Command run = Shell(kRender + " --any-picture " + dir.File("notes.txt") + " -o " + dir.File("out.gif"));
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "embers-render: cannot read '" + dir.File("notes.txt") +
                         "': not an image (none of PNG, JPEG, GIF, BMP, WebP, TIFF, QOI, SVG and TGA)\n");
  EXPECT_EQ(dir.Names(), std::set<std::string>{"notes.txt"});
}

// ---- video ----

struct VideoCase {
  const char* name;
  const char* codec;
  const char* aspect;  // WebM keeps a whole display width: 533 for 640 x 5/6
};
void PrintTo(const VideoCase& c, std::ostream* os) { *os << c.name; }

class RenderVideo : public testing::TestWithParam<VideoCase> {};

TEST_P(RenderVideo, FfmpegEncodesTheTimelineAtTheRate) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  const VideoCase& c = GetParam();
  ScratchDir dir;
  // The case's name doubles as the file name, so its ending is what selects the container.
  std::string out = dir.File(c.name);
  Command run = Shell(Render("--fps 5 -o " + out + Seed()));
  ASSERT_EQ(run.status, 0) << run.err;
  // Only the finished video may remain, with no temporary file beside it.
  EXPECT_EQ(dir.Names(), std::set<std::string>{c.name});
  Command probe = Shell(
      "ffprobe -v error -select_streams v:0 -count_packets -show_entries "
      "stream=codec_name,width,height,sample_aspect_ratio,color_range,color_space,color_transfer,color_primaries,"
      "nb_read_packets -of default=nw=1 " +
      out);
  ASSERT_EQ(probe.status, 0) << probe.err;
  // The length is worked out from the refresh rate and the pauses, which spares this test a
  // reference run: 47.231 s at 5 fps gives 237 frames.
  long frames = FramesBefore(3100 / kVgaRefreshHz + 3.0, 5);  // 237
  // The 320 x 200 picture is stored at twice its size. With pixels 5 wide by 6 tall, 640 x 400 is
  // displayed at 4:3.
  EXPECT_EQ(probe.out, std::string("codec_name=") + c.codec +
                           "\nwidth=640\nheight=400\nsample_aspect_ratio=" + c.aspect +
                           "\ncolor_range=tv\ncolor_space=bt709\ncolor_transfer=bt709\ncolor_primaries=bt709"
                           "\nnb_read_packets=" +
                           std::to_string(frames) + "\n");
}

// Every colour of the palette, as blocks of one frame, through the
// recorder's own ffmpeg line and back as a player decodes it (by the tags):
// each comes out as the window shows it, give or take the rounding of
// limited-range 4:2:0.
TEST_P(RenderVideo, PlayersShowThePalettesColoursAsTheWindowDoes) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  ScratchDir dir;
  InitVideo(kGraphicsMode);
  SetPal();
  const RgbPalette palette = PaletteToRgb(dac);
  constexpr int kBlockWidth = 20, kBlockHeight = 12;  // 16 x 16 blocks, the bottom rows black
  std::vector<unsigned char> frame(kRgb24FrameSize, 0);
  for (int y = 0; y < 16 * kBlockHeight; ++y) {
    for (int x = 0; x < 320; ++x) {
      const Rgb& colour = palette.colours[(y / kBlockHeight) * 16 + x / kBlockWidth];
      std::memcpy(&frame[static_cast<std::size_t>(y * 320 + x) * 3], &colour, 3);
    }
  }
  const std::string out = dir.File(GetParam().name);
  FfmpegPipe pipe;
  std::string error;
  const std::string container = out.ends_with(".webm") ? "webm" : out.ends_with(".mkv") ? "matroska" : "mp4";
  ASSERT_TRUE(FfmpegStart(pipe, FfmpegVideoArguments(5, container, kVideoSampleAspect, out), -1, out, error)) << error;
  for (int n = 0; n < 5; ++n) ASSERT_TRUE(FfmpegWrite(pipe, frame.data(), frame.size(), out, error)) << error;
  ASSERT_TRUE(FfmpegFinish(pipe, out, error)) << error;

  Command decoded = Shell("ffmpeg -v error -i " + out + " -frames:v 1 -vf scale=320:200:flags=neighbor -f rawvideo " +
                          "-pix_fmt rgb24 -");
  ASSERT_EQ(decoded.status, 0) << decoded.err;
  ASSERT_EQ(decoded.out.size(), kRgb24FrameSize);
  for (int index = 0; index < 256; ++index) {
    int x = (index % 16) * kBlockWidth + kBlockWidth / 2, y = (index / 16) * kBlockHeight + kBlockHeight / 2;
    const auto* shown = reinterpret_cast<const unsigned char*>(&decoded.out[static_cast<std::size_t>(y * 320 + x) * 3]);
    const Rgb& colour = palette.colours[index];
    for (int channel = 0; channel < 3; ++channel) {
      int expected = channel == 0 ? colour.r : channel == 1 ? colour.g : colour.b;
      EXPECT_NEAR(shown[channel], expected, 5) << "palette index " << index << ", channel " << channel;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Containers, RenderVideo,
                         testing::Values(VideoCase{"out.mp4", "h264", "5:6"}, VideoCase{"out.mkv", "h264", "5:6"},
                                         VideoCase{"out.webm", "vp9", "533:640"}),
                         [](const testing::TestParamInfo<VideoCase>& p) {
                           // Drops the leading "out." to leave mp4, mkv or webm: GoogleTest allows
                           // only letters, digits and underscores in these names, so a dot would
                           // be refused.
                           return std::string(p.param.name).substr(4);
                         });

// A size asked for is the video's size in square pixels.
TEST(RenderVideoSize, ASizeGivenIsTheVideosSizeInSquarePixels) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  struct Case {
    const char* size;
    const char* probed;
  };
  for (const Case& c : {Case{"640x480", "width=640\nheight=480\nsample_aspect_ratio=1:1\n"},
                        Case{"320x200", "width=320\nheight=200\nsample_aspect_ratio=1:1\n"}}) {
    SCOPED_TRACE(c.size);
    ScratchDir dir;
    const std::string out = dir.File("out.mp4");
    Command run = Shell(Render(std::string("--fps 5 --size ") + c.size + " -o " + out + Seed()));
    ASSERT_EQ(run.status, 0) << run.err;
    Command probe = Shell(
        "ffprobe -v error -select_streams v:0 -show_entries stream=width,height,sample_aspect_ratio "
        "-of default=nw=1 " +
        out);
    ASSERT_EQ(probe.status, 0) << probe.err;
    EXPECT_EQ(probe.out, c.probed);
  }
}

// A stand-in for ffmpeg on PATH, so its failures can be made to order.
std::string FakeFfmpeg(const ScratchDir& dir, const std::string& body) {
  std::string bin = dir.File("bin");
  mkdir(bin.c_str(), 0777);
  WriteWhole(bin + "/ffmpeg", "#!/bin/sh\n" + body + "\n");
  // The script must be executable, or a search along PATH would not run it.
  chmod((bin + "/ffmpeg").c_str(), 0755);
  return bin;
}

TEST(RenderVideoFailure, WithoutFfmpegTheErrorSaysHowToInstallIt) {
  ScratchDir dir;
  WriteWhole(dir.File("out.mp4"), "earlier");
  // The assignment applies to the recorder alone, which is started by its own path and so needs no
  // PATH itself.
  Command run = Shell("PATH=/nonexistent " + Render("-o " + dir.File("out.mp4") + Seed()));
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("cannot write '" + dir.File("out.mp4") + "': the ffmpeg program is not on PATH; install it"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("apt-get install ffmpeg"), std::string::npos);
  // This text was there before the run. Finding it unchanged shows that a failed recording never
  // touched the destination, and the list of names shows that nothing else was left behind.
  EXPECT_EQ(ReadWhole(dir.File("out.mp4")), "earlier");
  EXPECT_EQ(dir.Names(), std::set<std::string>{"out.mp4"});
}

TEST(RenderVideoFailure, FfmpegStoppingHalfwayIsAnErrorThatKeepsTheEarlierFile) {
  ScratchDir dir;
  // The script takes 1000000 bytes, a little over five rgb24 frames of 192000, and then exits, so
  // the recorder fails while it still has frames to write.
  std::string bin = FakeFfmpeg(dir, "head -c 1000000 >/dev/null\necho 'fake: out of ideas' >&2\nexit 3");
  WriteWhole(dir.File("out.mp4"), "earlier");
  // The script's folder comes first so that it hides a real ffmpeg; the rest of PATH stays,
  // because the script needs head.
  Command run = Shell("PATH='" + bin + "':\"$PATH\" " + Render("-o " + dir.File("out.mp4") + Seed()));
  EXPECT_EQ(run.status, 1);
  // The message must carry both the exit status and what the program last wrote to its standard
  // error.
  EXPECT_EQ(run.err, "embers-render: cannot write '" + dir.File("out.mp4") +
                         "': ffmpeg exited with status 3: fake: out of ideas\n");
  EXPECT_EQ(ReadWhole(dir.File("out.mp4")), "earlier");
  EXPECT_EQ(dir.Names(), (std::set<std::string>{"bin", "out.mp4"}));
}

// SIGTERM while ffmpeg is busy: the recorder stops it, removes the
// temporary file and exits 1. The stand-in never reads, so the
// recorder is still waiting on it whenever the signal comes.
TEST(RenderVideoFailure, ASignalStopsFfmpegAndLeavesNoPartialFile) {
  ScratchDir dir;
  // The shell writes its own process number, and exec then turns that same process into sleep, so
  // the number in the file stays that of the process to check.
  std::string bin = FakeFfmpeg(dir, "echo $$ > '" + dir.File("bin/pid") + "'\nexec sleep 60");
  WriteWhole(dir.File("out.mp4"), "earlier");
  std::string path = bin + ":" + getenv("PATH");
  // The recorder is spawned with this process's environment, so PATH has to be changed here and
  // not in a command string.
  setenv("PATH", path.c_str(), 1);
  std::string out = dir.File("out.mp4");
  std::vector<std::string> args = {kRender, kPicture, "-q", "-o", out};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  // Spawned directly and not through a shell, so that pid is the recorder's own and the signal
  // reaches it.
  ASSERT_EQ(posix_spawn(&pid, kRender.c_str(), nullptr, nullptr, argv.data(), environ), 0);
  bool started = false;
  for (int i = 0; i < 1000 && !started; ++i) {
    started = access(dir.File("bin/pid").c_str(), F_OK) == 0 && !ReadWhole(dir.File("bin/pid")).empty();
    if (!started) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(started);
  kill(pid, SIGTERM);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // The recorder must catch the signal and exit by itself; being ended by SIGTERM would make
  // WIFEXITED false.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
  pid_t fake = static_cast<pid_t>(std::stol(ReadWhole(dir.File("bin/pid"))));
  // Signal 0 is not delivered; it only asks whether the process exists. If it does, the next line
  // ends it so that the failed test leaves nothing running.
  EXPECT_NE(kill(fake, 0), 0) << "the stand-in ffmpeg is still running";
  if (kill(fake, 0) == 0) kill(fake, SIGKILL);
  EXPECT_EQ(ReadWhole(out), "earlier");
  EXPECT_EQ(dir.Names(), (std::set<std::string>{"bin", "out.mp4"}));
}

// An ffmpeg that stops making progress, while it is fed or once its input
// has ended, is killed after the stall time (shortened here through the
// variable that exists for tests) and reported; the earlier file stays.
TEST(RenderVideoFailure, AnFfmpegThatStopsIsStoppedWithAMessage) {
  struct Case {
    const char* name;
    const char* body;
  };
  for (const Case& c :
       {Case{"never reads", "exec sleep 60"}, Case{"hangs at the end", "cat >/dev/null\nexec sleep 60"}}) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    std::string bin = FakeFfmpeg(dir, "echo $$ > '" + dir.File("bin/pid") + "'\n" + c.body);
    std::string out = dir.File("out.mp4");
    WriteWhole(out, "earlier");
    // A steady clock, so that a change of the system time during the test cannot alter the
    // measured duration.
    auto start = std::chrono::steady_clock::now();
    Command run = Shell("EMBERS_FFMPEG_STALL_SECONDS=0.5 PATH='" + bin + "':\"$PATH\" " + Render("-o " + out + Seed()));
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "embers-render: cannot write '" + out +
                           "': ffmpeg took no frames and wrote nothing for 0.5 s; stopped it\n");
    EXPECT_LT(seconds, 30) << "it waited for the stand-in to end by itself";
    pid_t fake = static_cast<pid_t>(std::stol(ReadWhole(dir.File("bin/pid"))));
    EXPECT_NE(kill(fake, 0), 0) << "the stand-in ffmpeg is still running";
    if (kill(fake, 0) == 0) kill(fake, SIGKILL);
    EXPECT_EQ(ReadWhole(out), "earlier");
    EXPECT_EQ(dir.Names(), (std::set<std::string>{"bin", "out.mp4"}));
  }
}

// ---- write failures ----

struct FullDiskCase {
  const char* name;
  const char* args;
};
void PrintTo(const FullDiskCase& c, std::ostream* os) { *os << c.name; }

class RenderFullDisk : public testing::TestWithParam<FullDiskCase> {};

TEST_P(RenderFullDisk, IsExitOneNamingTheFileAndTheCause) {
  ScratchDir dir;
  // On Linux /dev/full opens normally and fails each write with ENOSPC, so this reaches the write
  // errors and not those of opening.
  Command run = Shell(Render(std::string(GetParam().args) + " -o /dev/full" + Seed()));
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "embers-render: cannot write '/dev/full': No space left on device\n");
}

// The PNG case asks for one frame because a name without a number cannot hold a sequence.
INSTANTIATE_TEST_SUITE_P(Formats, RenderFullDisk,
                         testing::Values(FullDiskCase{"gif", "--format gif"}, FullDiskCase{"raw", "--format raw"},
                                         FullDiskCase{"rgb24", "--format rgb24"},
                                         FullDiskCase{"png", "--format png --frame 9"}),
                         [](const testing::TestParamInfo<FullDiskCase>& p) { return std::string(p.param.name); });

TEST(RenderWriteFailure, AnUnwritableFolderIsExitOne) {
  ScratchDir dir;
  // An ordinary file used as a folder in the paths below, which gives a cause other than a missing
  // folder.
  WriteWhole(dir.File("plain"), "x");
  struct Case {
    std::string output, cause;
  };
  for (const Case& c : {Case{"/nonexistent-folder/out.gif", "No such file or directory"},
                        Case{dir.File("plain") + "/out.gif", "Not a directory"},
                        Case{dir.File("plain") + "/f%03d.png", "Not a directory"}}) {
    Command run = Shell(Render("-o '" + c.output + "'" + Seed()));
    EXPECT_EQ(run.status, 1) << c.output;
    // For a numbered name only the cause is checked, not which file name the message gives.
    if (c.output.find('%') == std::string::npos) {
      EXPECT_EQ(run.err, "embers-render: cannot write '" + c.output + "': " + c.cause + "\n");
    } else {
      EXPECT_NE(run.err.find(c.cause), std::string::npos) << run.err;
    }
  }
  EXPECT_EQ(dir.Names(), std::set<std::string>{"plain"});
}

// A file size limit makes the write fail halfway through, as a full disk
// would; raw and rgb24 frames are written by a thread of their own, whose
// failure has to reach the recording while the effect runs on, and also
// after the effect has ended, for the very last frame.
TEST(RenderWriteFailure, AFailureHalfwayLeavesTheEarlierFileAndNoOther) {
  struct Case {
    const char* name;
    long blocks;  // of 512 bytes, ulimit -f
  };
  // A raw frame is 125 blocks and an rgb24 frame 375, so 1500 of them fit and the next one fails
  // in mid-run. The last case is one block short of all 3150 frames, so just the final frame does
  // not fit.
  for (const Case& c : {Case{"out.gif", 200}, Case{"out.raw", 1500 * 125}, Case{"out.rgb24", 1500 * 375},
                        Case{"out.raw", 3150 * 125 - 1}}) {
    SCOPED_TRACE(std::string(c.name) + " within " + std::to_string(c.blocks) + " blocks");
    ScratchDir dir;
    WriteWhole(dir.File(c.name), "earlier");
    // An ignored signal stays ignored in the programs a shell starts, so the write past the limit
    // returns an error (EFBIG) and no signal ends the recorder.
    Command run =
        Shell("trap '' XFSZ; ulimit -f " + std::to_string(c.blocks) + "; " + Render("-o " + dir.File(c.name) + Seed()));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "embers-render: cannot write '" + dir.File(c.name) + "': File too large\n");
    EXPECT_EQ(ReadWhole(dir.File(c.name)), "earlier");
    EXPECT_EQ(dir.Names(), std::set<std::string>{c.name});
  }
}

// The same limit where SIGXFSZ has its default action, which would end
// the process without a word and leave its temporary file.
TEST(RenderWriteFailure, AFileSizeLimitIsAMessageNotASignal) {
  for (const char* name : {"out.gif", "out.raw", "still.png"}) {
    SCOPED_TRACE(name);
    ScratchDir dir;
    std::string out = dir.File(name);
    WriteWhole(out, "earlier");
    // A still needs its frame number, as its name has none.
    std::string frame = std::string(name) == "still.png" ? " --frame 3" : "";
    // Only two blocks are allowed, so that the small files go over the limit too.
    Command run = Shell("trap - XFSZ; ulimit -f 2; " + Render("-o " + out + frame + Seed()));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "embers-render: cannot write '" + out + "': File too large\n");
    EXPECT_EQ(ReadWhole(out), "earlier");
    EXPECT_EQ(dir.Names(), std::set<std::string>{name});
  }
}

// Early, and late in the run, when the writer of raw frames may be a few
// frames behind.
TEST(RenderWriteFailure, AReaderThatQuitsIsABrokenPipeNotACrash) {
  struct Case {
    const char* format;
    long bytes;  // that the reader takes
  };
  for (const Case& c : {Case{"gif", 1000}, Case{"raw", 1000}, Case{"raw", 3000 * 64000L}, Case{"rgb24", 1000}}) {
    SCOPED_TRACE(std::string(c.format) + " after " + std::to_string(c.bytes) + " bytes");
    ScratchDir dir;
    std::string line = "(";  // appended: GCC 12's -Wrestrict misreads "(" + ... in the release build
    line += Render(std::string("--format ") + c.format + " -o -" + Seed());
    line += "; echo $? > '" + dir.File("status") + "') | head -c " + std::to_string(c.bytes) + " >/dev/null";
    Command run = Shell(line);
    EXPECT_EQ(ReadWhole(dir.File("status")), "1\n");
    EXPECT_EQ(run.err, "embers-render: cannot write 'standard output': Broken pipe\n");
  }
}

TEST(RenderWriteFailure, ARejectedPictureWritesNothing) {
  ScratchDir dir;
  TestBmp crowded;
  // One more than the 4680 black pixels the effect takes, to test the limit at its edge.
  std::fill(crowded.pixels.begin(), crowded.pixels.begin() + 4681, 0);
  std::vector<unsigned char> bytes = crowded.Bytes();
  WriteWhole(dir.File("crowded.bmp"), std::string(bytes.begin(), bytes.end()));
  struct Case {
    std::string picture, message, reason;
  };
  // The first line expected is the effect's own message and the second the recorder's reason. The
  // text is compared letter by letter, including the spelling "dimentions", so a change to it in
  // the program has to be made here as well.
  for (const Case& c : {Case{"/nonexistent.bmp", "This file hasn't got 320x200x8 dimentions or isn't BMP-file!!!",
                             "No such file or directory"},
                        Case{dir.File("crowded.bmp"), "Too many black points on your bitmap!",
                             "4681 black points (palette index 0), more than the 4680 the effect takes; "
                             "embers-prepare can convert it"}}) {
    for (const char* name : {"out.gif", "out.rgb24", "out.raw"}) {
      WriteWhole(dir.File(name), "earlier");
      // Run without -q, and still no seed line is expected: the picture must be refused before the
      // seed is printed.
      Command run = Shell(kRender + " '" + c.picture + "' -o " + dir.File(name));
      EXPECT_EQ(run.status, 1) << name;
      EXPECT_EQ(run.err, c.message + "\nembers-render: cannot read '" + c.picture + "': " + c.reason + "\n") << name;
      EXPECT_EQ(ReadWhole(dir.File(name)), "earlier") << name;
    }
  }
  EXPECT_EQ(dir.Names(), (std::set<std::string>{"crowded.bmp", "out.gif", "out.raw", "out.rgb24"}));
}

// ---- pictures through pipes ----

// A picture that cannot be sought (a pipe as standard input, a FIFO that
// another process writes) is read once, and gives the same recording as
// the file; one refused is told why as a file is.
TEST(RenderPictureThroughAPipe, GivesWhatTheFileGives) {
  ScratchDir dir;
  ASSERT_EQ(mkfifo(dir.File("fifo").c_str(), 0600), 0);
  Command fromFile = Shell(Render("--frame 300 -o " + dir.File("file.png") + Seed()));
  ASSERT_EQ(fromFile.status, 0) << fromFile.err;
  struct Case {
    const char* name;
    std::string command;
  };
  for (const Case& c : {Case{"stdin", "cat '" + kPicture + "' | " + kRender + " /dev/stdin"},
                        Case{"fifo", "cat '" + kPicture + "' > '" + dir.File("fifo") + "' & " + kRender + " '" +
                                         dir.File("fifo") + "'"}}) {
    SCOPED_TRACE(c.name);
    std::string out = dir.File(std::string(c.name) + ".png");
    Command run = Shell(c.command + " --frame 300 -o " + out + Seed());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadWhole(out), ReadWhole(dir.File("file.png")));
  }
  Command rejected = Shell("head -c 28 '" + kPicture + "' | " + kRender + " /dev/stdin -o " + dir.File("x.raw"));
  EXPECT_EQ(rejected.status, 1);
  EXPECT_EQ(rejected.err,
            "This file hasn't got 320x200x8 dimentions or isn't BMP-file!!!\nembers-render: cannot read '/dev/stdin': "
            "a BMP file cut short at 28 bytes, inside its header\n");
}

// ---- command line ----

TEST(RenderCommandLine, TheSeedUsedIsPrintedAndRepeatsTheRun) {
  ScratchDir dir;
  // No seed is given, so the program chooses one. Without -q it prints that seed, which is the
  // only way to repeat the run.
  Command first = Shell(Render("--frame 3149 -o " + dir.File("a.png")));
  ASSERT_EQ(first.status, 0) << first.err;
  unsigned seed = 0;
  ASSERT_EQ(std::sscanf(first.err.c_str(), "embers-render: seed %u\n", &seed), 1) << first.err;
  // Rebuilds the full text from the parsed number, which catches anything extra that sscanf would
  // have passed over.
  EXPECT_EQ(first.err, "embers-render: seed " + std::to_string(seed) + "\n");  // no bar off a terminal
  Command again = Shell(Render("--frame 3149 -q --seed " + std::to_string(seed) + " -o " + dir.File("b.png")));
  ASSERT_EQ(again.status, 0);
  EXPECT_EQ(again.err, "");
  EXPECT_EQ(ReadWhole(dir.File("a.png")), ReadWhole(dir.File("b.png")));
}

// On a terminal the bar counts the presented frames up to the last, then
// gives its line to what was written; -q keeps the terminal quiet.
// script(1) gives the recorder a terminal.
TEST(RenderCommandLine, ATerminalGetsAProgressBarThenWhatWasWritten) {
  if (std::system("command -v script >/dev/null 2>&1") != 0) GTEST_SKIP() << "script(1) is not installed";
  ScratchDir dir;
  struct Case {
    std::string args, said;
  };
  const std::string frames = dir.File("f%03d.png");
  // At 2 fps the run has 95 frames, numbered from 0, so the last file is f094.png. The message
  // names the first and last files and not the pattern.
  for (const Case& c : {Case{"--frame 3 -o " + dir.File("p.png"), "wrote '" + dir.File("p.png") + "'"},
                        Case{"--fps 2 -o " + frames,
                             "wrote 95 frames, '" + dir.File("f000.png") + "' to '" + dir.File("f094.png") + "'"},
                        Case{"--format raw -o /dev/null", "wrote '/dev/null'"}}) {
    for (bool quiet : {false, true}) {
      std::string command = Render(std::string(quiet ? "-q " : "") + "--seed 5 " + c.args);
      // -e makes script return the command's own exit status, and the record it would keep goes to
      // /dev/null. Standard output and standard error are both the terminal here, so everything
      // arrives in run.out.
      Command run = Shell("script -qec \"" + command + "\" /dev/null");
      ASSERT_EQ(run.status, 0) << run.out;
      if (quiet) {
        EXPECT_EQ(run.out, "");
      } else {
        // The terminal turns each newline into a carriage return and a newline, hence the \r\n in
        // these texts.
        EXPECT_EQ(run.out.rfind("embers-render: seed 5\r\n", 0), 0u) << run.out;
        // The bar reaches 3150 even for --frame 3, so it follows the effect's run and not the
        // number of frames written.
        EXPECT_NE(run.out.find("] 100%  3150/3150 frames  "), std::string::npos) << run.out;
        // The carriage return and ESC [ K go back to the start of the line and clear it, so that
        // the final message replaces the bar.
        EXPECT_TRUE(run.out.ends_with("\r\033[Kembers-render: " + c.said + "\r\n")) << run.out;
      }
    }
  }
}

}  // namespace
