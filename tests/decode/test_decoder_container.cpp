// The decoder's container: whatever the decoder does (crash, spin, sleep,
// eat memory, flood or cut short its answer, try what its filter forbids),
// DecodeImageFile returns promptly with one line saying what happened; and
// the real decoder on bombs, rare formats and the files that once broke it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "decode/decode.h"
#include "tests/support/hostile_pictures.h"
#include "tests/support/scratch_dir.h"

namespace {

using Clock = std::chrono::steady_clock;

const std::string kDecoder = std::string(EMBERS_BINARY_DIR) + "/app/embers-decode";
const std::string kFaultyDecoder = EMBERS_FAULTY_DECODER;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

struct Decoded {
  bool ok;
  std::string error;
  DecodedImage image;
  double seconds;
};

Decoded Decode(const std::string& path, DecodeOptions options) {
  if (options.decoderProgram.empty()) options.decoderProgram = kDecoder;
  Decoded d;
  auto start = Clock::now();
  d.ok = DecodeImageFile(path, d.image, d.error, options);
  d.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return d;
}

TEST(Container, EveryFaultOfTheDecoderEndsInOneLine) {
  struct Case {
    const char* fault;
    DecoderLimits limits;
    const char* message;
  } cases[] = {
      {"segv", {}, "the decoder crashed (Segmentation fault)"},
      {"abort", {}, "the decoder crashed (Aborted)"},
      {"spin", {1LL << 30, 1, 30}, "the decoder took more than its 1 s of processor time"},
      {"sleep", {1LL << 30, 10, 2}, "the decoder did not finish within 2 s"},
      {"allocate", {256LL << 20, 10, 30}, "out of memory (the decoder may use 256 MiB)"},
      {"flood", {}, "the decoder's answer was not a picture"},
      {"lie", {}, "the decoder's answer was not a picture"},
      {"exit", {}, "the decoder ended with status 3 without an answer"},
      {"retitle", {}, "it's \\e]0;PWNED\\a\\e[31mred\\xC2\\x9B1m\\xFF"},
      {"fork", {}, "fork refused: Operation not permitted"},
      {"exec", {}, "exec refused: Operation not permitted"},
      {"open", {}, "open refused: Operation not permitted"},
      {"kill", {}, "kill refused: Operation not permitted"},
      {"thread", {}, "thread allowed"},
  };
  ScratchDir dir;
  for (const Case& c : cases) {
    if (kSanitized && std::string(c.fault) == "allocate") continue;  // no memory limit under AddressSanitizer
    hostile::Bytes bytes;
    hostile::Text(bytes, std::string("\x89PNG\r\n\x1a\nFAULT ") + c.fault + "\n");
    std::string path = dir.Write("fault.png", bytes);
    DecodeOptions options;
    options.decoderProgram = kFaultyDecoder;
    options.limits = c.limits;
    Decoded d = Decode(path, options);
    EXPECT_FALSE(d.ok) << c.fault;
    // AddressSanitizer takes a segmentation fault itself and ends the
    // decoder its own way.
    if (kSanitized && std::string(c.fault) == "segv") EXPECT_EQ(d.error.rfind("the decoder ", 0), 0u) << d.error;
    else EXPECT_EQ(d.error, c.message) << c.fault;
    EXPECT_LT(d.seconds, c.limits.wallSeconds + 3.0) << c.fault;
    EXPECT_TRUE(d.image.rgba.empty()) << c.fault;
  }
}

TEST(Container, AMissingDecoderProgramIsSaid) {
  ScratchDir dir;
  std::string path = dir.Write("small.qoi", hostile::Qoi(4, 4));
  DecodeOptions options;
  options.decoderProgram = dir.File("no-such-decoder");
  Decoded d = Decode(path, options);
  EXPECT_FALSE(d.ok);
  EXPECT_NE(d.error.find("the decoder program '" + dir.File("no-such-decoder") + "' cannot be run"), std::string::npos)
      << d.error;
}

// Each header claims far more than may be decoded: refused before any
// decoder sees it, saying the size and the limit, rare formats too once
// they are asked for.
TEST(RealDecoder, EveryBombHeaderIsRefusedWithTheLimit) {
  ScratchDir dir;
  for (const hostile::Case& c : hostile::Bombs()) {
    std::string path = dir.Write(c.name, c.bytes);
    DecodeOptions options;
    options.rareFormats = c.rare;
    Decoded d = Decode(path, options);
    EXPECT_FALSE(d.ok) << c.name;
    EXPECT_EQ(d.error, std::string("the picture is ") + c.claimed +
                           " pixels, more than can be decoded (at most 67108864 pixels, 65536 a side)")
        << c.name;
    EXPECT_LT(d.seconds, 2.0) << c.name;
  }
}

TEST(RealDecoder, RareFormatsAreReadOnlyOnRequest) {
  ScratchDir dir;
  std::string path = dir.Write("picture.xpm", hostile::XpmColourLineF());
  Decoded refused = Decode(path, {});
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.image.kind, PictureKind::kXpm);
  EXPECT_NE(refused.error.find("one of the rare formats"), std::string::npos) << refused.error;
  DecodeOptions rare;
  rare.rareFormats = true;
  Decoded asked = Decode(path, rare);  // SDL2_image 2.6.3 crashes on this one: the container holds
  EXPECT_FALSE(asked.ok);
  EXPECT_EQ(asked.error.find('\n'), std::string::npos) << asked.error;
  EXPECT_NE(asked.error.find("the decoder"), std::string::npos) << asked.error;
}

TEST(RealDecoder, APngThatSpinsTheDecoderIsStoppedByTheLimit) {
  ScratchDir dir;
  std::string path = dir.Write("phys.png", hostile::PngPhysClaimingTooMuch());
  ASSERT_EQ(hostile::PngPhysClaimingTooMuch().size(), 88u);
  DecodeOptions options;
  options.limits.cpuSeconds = 1;
  options.limits.wallSeconds = 10;
  Decoded d = Decode(path, options);
  if (d.ok) GTEST_SKIP() << "this SDL2_image reads the file";
  EXPECT_LT(d.seconds, 12.0);
  EXPECT_EQ(d.error.find('\n'), std::string::npos) << d.error;
}

// TGA has no signature: read by its name, and only by it.
TEST(RealDecoder, TgaIsReadByItsNameAndOtherwiseRefused) {
  ScratchDir dir;
  hostile::Bytes tga = hostile::Tga(30, 20);
  Decoded named = Decode(dir.Write("small.TGA", tga), {});
  ASSERT_TRUE(named.ok) << named.error;
  EXPECT_EQ(named.image.kind, PictureKind::kTga);
  EXPECT_EQ(named.image.width, 30);
  EXPECT_EQ(named.image.height, 20);
  EXPECT_EQ(named.image.rgba[0], 255);
  EXPECT_EQ(named.image.rgba[(5 * 30 + 15) * 4], 0);  // the dark middle third
  Decoded unnamed = Decode(dir.Write("small.bin", tga), {});
  EXPECT_FALSE(unnamed.ok);
  EXPECT_NE(unnamed.error.find("not an image"), std::string::npos) << unnamed.error;
}

TEST(RealDecoder, APictureThroughAPipeIsRead) {
  hostile::Bytes qoi = hostile::Qoi(40, 30);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::thread writer([&] {
    EXPECT_EQ(write(fds[1], qoi.data(), qoi.size()), static_cast<ssize_t>(qoi.size()));
    close(fds[1]);
  });
  Decoded d = Decode("/dev/fd/" + std::to_string(fds[0]), {});
  writer.join();
  close(fds[0]);
  ASSERT_TRUE(d.ok) << d.error;
  EXPECT_EQ(d.image.kind, PictureKind::kQoi);
  EXPECT_EQ(d.image.width, 40);
  EXPECT_EQ(d.image.rgba.size(), 40u * 30 * 4);
}

TEST(RealDecoder, FilesThatAreNoPicturesAreSaidSo) {
  ScratchDir dir;
  struct Case {
    std::string path, message;
  } cases[] = {
      {dir.Write("empty.png", {}), "empty file"},
      {dir.File("missing.png"), "No such file or directory"},
      {dir.path().string(), "Is a directory"},
      {"/dev/zero", "not an image (none of PNG, JPEG, GIF, BMP, WebP, TIFF, QOI, SVG and TGA)"},
      {dir.Write("cut.png", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0}), "not a PNG file SDL2_image can read"},
  };
  for (const Case& c : cases) {
    Decoded d = Decode(c.path, {});
    EXPECT_FALSE(d.ok) << c.path;
    EXPECT_NE(d.error.find(c.message), std::string::npos) << c.path << ": " << d.error;
  }
}

}  // namespace
