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

// A word in pieces of one character each, as the text is measured.
std::vector<TextUnit> Pieces(int count, double width) {
  std::vector<TextUnit> units(static_cast<std::size_t>(count), TextUnit{width, false, false, true});
  units[0] = {width, false, true, false};
  return units;
}

// A word is broken only when kept whole its lines would be too small to
// read (a twelfth of the box), and then as few times as readable lines
// allow; a word in pieces that reads well whole stays whole.
TEST(TextLayout, OnlyAWordTooLongToReadIsBrokenAndNoMoreThanItMustBe) {
  struct Case {
    const char* what;
    std::vector<TextUnit> units;
    std::vector<int> lineStarts;  // empty: only the bounds below
  };
  std::vector<TextUnit> between = Words(1, 60);
  std::vector<TextUnit> longWord = Pieces(200, 40);
  between.insert(between.end(), longWord.begin(), longWord.end());
  between.push_back({60, true, false, false});
  between[1].spaceBefore = true;
  const Case kCases[] = {
      // 240 wide: whole, its lines are 128 of 480; two lines of three
      // pieces would be larger still, but break the word.
      {"a short word", Pieces(6, 40), {0}},
      // 2400 wide: whole, 13 of 480; three lines of 800 are 39.5 apart,
      // just under a twelfth, so four lines of 600.
      {"a long word", Pieces(60, 40), {0, 15, 30, 45}},
      {"a word of 300 characters", Pieces(300, 40), {}},
      {"a long word between short ones", between, {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    TextLayout layout = LayOutText(c.units, 20, 50, 5, 640, 480);
    if (!c.lineStarts.empty()) {
      EXPECT_EQ(layout.lineStarts, c.lineStarts);
    }
    EXPECT_GE(layout.lineStarts.size(), c.units.size() > 100 ? 10u : 1u);
    EXPECT_LE((layout.width + 10) * layout.scale, 640.0 + 1e-9);
    EXPECT_LE((static_cast<double>(layout.lineStarts.size()) * 50 + 10) * layout.scale, 480.0 + 1e-9);
    // Far larger than the word kept whole on one line.
    double whole = 640.0 / (LineWidth(c.units, 0, static_cast<int>(c.units.size()) - 1, 20) + 10);
    if (c.units.size() > 100) {
      EXPECT_GT(layout.scale, 8 * whole);
    }
  }
  // The short words keep lines of their own around the broken one.
  TextLayout layout = LayOutText(between, 20, 50, 5, 640, 480);
  EXPECT_EQ(layout.lineStarts[1], 1);
}

}  // namespace
