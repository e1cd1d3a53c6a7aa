// Telling a picture's kind from its first bytes (TGA from its name), and
// the size its header claims, before any decoder sees it.
#include <gtest/gtest.h>

#include <string>

#include "convert/picture_kind.h"
#include "convert/text_layout.h"
#include "tests/support/hostile_pictures.h"

namespace {

PictureKind Kind(const hostile::Bytes& bytes, const std::string& name) {
  return KindOf(bytes.data(), bytes.size(), name);
}

hostile::Bytes Starting(const std::string& text) {
  hostile::Bytes bytes;
  hostile::Text(bytes, text);
  bytes.resize(std::max<std::size_t>(bytes.size(), 32), 0);
  return bytes;
}

TEST(PictureKind, TheSignatureDecidesWhateverTheName) {
  struct Case {
    hostile::Bytes bytes;
    const char* name;
    PictureKind kind;
  } cases[] = {
      {hostile::PngBomb(1, 1), "photo.jpg", PictureKind::kPng},
      {hostile::JpegBomb(1, 1), "photo.png", PictureKind::kJpeg},
      {hostile::GifBomb(1, 1), "x", PictureKind::kGif},
      {hostile::BmpBomb(1, 1), "x.tga", PictureKind::kBmp},
      {hostile::WebpBomb(1, 1), "x", PictureKind::kWebp},
      {hostile::TiffBomb(1, 1), "x", PictureKind::kTiff},
      {Starting(std::string("MM\0*", 4)), "x", PictureKind::kTiff},
      {hostile::Qoi(1, 1), "x", PictureKind::kQoi},
      {hostile::Svg(10, 10, ""), "drawing.txt", PictureKind::kSvg},
      {hostile::XpmColourLineF(), "x", PictureKind::kXpm},
      {Starting("gimp xcf v001"), "x", PictureKind::kXcf},
      {Starting(std::string("FORM\0\0\0\0PBM ", 12)), "x", PictureKind::kLbm},
      {Starting("P6\n1 1\n255\n"), "x", PictureKind::kPnm},
      {Starting("P7 332\n"), "x", PictureKind::kXv},
      {Starting(std::string("\x0A\x05\x01\x08", 4)), "x", PictureKind::kPcx},
      {Starting(std::string("\0\0\1\0\1\0", 6)), "x", PictureKind::kIco},
      {Starting(std::string("\0\0\2\0\1\0", 6)), "x", PictureKind::kCur},
  };
  for (const Case& c : cases) EXPECT_EQ(Kind(c.bytes, c.name), c.kind) << c.name << " " << KindName(c.kind);
}

// TGA has no signature: only its name tells, and it is taken before the
// weak signatures that its first bytes may look like.
TEST(PictureKind, TgaOnlyByItsName) {
  hostile::Bytes tga = hostile::Tga(2, 2);
  EXPECT_EQ(Kind(tga, "picture.tga"), PictureKind::kTga);
  EXPECT_EQ(Kind(tga, "PICTURE.TGA"), PictureKind::kTga);
  EXPECT_EQ(Kind(tga, "picture.bmp"), PictureKind::kUnknown);
  EXPECT_EQ(Kind(tga, "tga"), PictureKind::kUnknown);
  hostile::Bytes looksLikeCur = Starting(std::string("\0\0\2\0\1\0", 6));
  EXPECT_EQ(Kind(looksLikeCur, "picture.tga"), PictureKind::kTga);
  EXPECT_EQ(Kind(Starting("hello"), "hello.png"), PictureKind::kUnknown);
  EXPECT_EQ(Kind({}, "empty.tga"), PictureKind::kTga);
  EXPECT_EQ(Kind({}, "empty.png"), PictureKind::kUnknown);
}

TEST(PictureKind, HeadersGiveTheirSizeAndCutOnesNone) {
  struct Case {
    hostile::Bytes bytes;
    PictureKind kind;
    long long width, height;
  } cases[] = {
      {hostile::PngBomb(7, 9), PictureKind::kPng, 7, 9},
      {hostile::GifBomb(300, 20), PictureKind::kGif, 300, 20},
      {hostile::JpegBomb(640, 480), PictureKind::kJpeg, 640, 480},
      {hostile::BmpBomb(320, -200), PictureKind::kBmp, 320, 200},
      {hostile::WebpBomb(16384, 3), PictureKind::kWebp, 16384, 3},
      {hostile::TiffBomb(5, 6), PictureKind::kTiff, 5, 6},
      {hostile::Qoi(3, 4), PictureKind::kQoi, 3, 4},
      {hostile::Tga(8, 2), PictureKind::kTga, 8, 2},
      {hostile::XpmColourLineF(), PictureKind::kXpm, 8, 8},
  };
  for (const Case& c : cases) {
    long long w = -1, h = -1;
    ASSERT_TRUE(HeaderSize(c.kind, c.bytes.data(), c.bytes.size(), w, h)) << KindName(c.kind);
    EXPECT_EQ(w, c.width) << KindName(c.kind);
    EXPECT_EQ(h, c.height) << KindName(c.kind);
    // Cut anywhere, in a buffer of exactly that size (the sanitizers see a
    // read past it): no size, or the whole one.
    for (std::size_t n = 0; n < c.bytes.size(); ++n) {
      hostile::Bytes cut(c.bytes.begin(), c.bytes.begin() + static_cast<long>(n));
      long long cw = -1, ch = -1;
      if (HeaderSize(c.kind, cut.data(), cut.size(), cw, ch)) {
        EXPECT_EQ(cw, c.width) << KindName(c.kind) << " cut at " << n;
        EXPECT_EQ(ch, c.height) << KindName(c.kind) << " cut at " << n;
      }
    }
  }
  long long w = 0, h = 0;
  EXPECT_FALSE(HeaderSize(PictureKind::kSvg, hostile::Svg(30000, 30000, "").data(), 100, w, h));
}

TEST(PictureKind, TheLimitIsOnPixelsAndOnEachSide) {
  EXPECT_EQ(SizeRefusal(8192, 8192), "");
  EXPECT_EQ(SizeRefusal(65536, 1024), "");
  EXPECT_EQ(SizeRefusal(65537, 1),
            "the picture is 65537x1 pixels, more than can be decoded (at most 67108864 pixels, 65536 a side)");
  EXPECT_NE(SizeRefusal(8193, 8192), "");
}

// --- laying out text --------------------------------------------------------

std::vector<TextUnit> Words(int count, double width) {
  std::vector<TextUnit> units(static_cast<std::size_t>(count), TextUnit{width, true, false});
  units[0] = {width, false, true};
  return units;
}

TEST(TextLayout, LongTextTakesTheLinesThatMakeItLargest) {
  // 40 words of 100 at a line height of 50, in a 4:3 box: one line would be
  // 4000 wide; about sqrt(40 * 100 * 3 / (4 * 50)) ~ 8 lines fill the box.
  TextLayout layout = LayOutText(Words(40, 100), 20, 50, 0, 640, 480);
  EXPECT_GE(layout.lineStarts.size(), 5u);
  EXPECT_LE(layout.lineStarts.size(), 10u);
  double single = std::min(640.0 / LineWidth(Words(40, 100), 0, 39, 20), 480.0 / 50);
  EXPECT_GT(layout.scale, 3 * single);
  EXPECT_LE(layout.width * layout.scale, 640.0 + 1e-9);
  EXPECT_LE(static_cast<double>(layout.lineStarts.size()) * 50 * layout.scale, 480.0 + 1e-9);
}

TEST(TextLayout, WordsStackOnlyWhenThatMakesThemLargerAndBreaksAskedForAreKept) {
  // Tall letters: stacking two words would make them smaller, not larger.
  EXPECT_EQ(LayOutText(Words(2, 100), 20, 300, 5, 640, 480).lineStarts, std::vector<int>{0});
  EXPECT_EQ(LayOutText(Words(2, 100), 20, 50, 5, 640, 480).lineStarts, (std::vector<int>{0, 1}));
  std::vector<TextUnit> units = Words(4, 100);
  units[2].startsParagraph = true;
  units[2].spaceBefore = false;
  TextLayout layout = LayOutText(units, 20, 50, 5, 640, 480);
  EXPECT_EQ(layout.lineStarts, (std::vector<int>{0, 2}));
  EXPECT_DOUBLE_EQ(layout.width, 220);
}

}  // namespace
