/*
 * Builds BMP files in memory, damages some of them in one chosen way, and checks what the loader
 * returns and which screen pixels it lights. The bytes go to ShowBmpBytes, or through a real file
 * to ShowBmp, and the result is read back from the global screen memory vMem. Since the tests
 * share that memory, InitVideo has to run before a load whose marks are to be checked. Expected
 * pixels are written as screen indices, row * 320 + column, in ascending order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <unistd.h>
#include <functional>
#include <string>
#include <vector>

#include "bitmap.h"
#include "bmp_writer.h"
#include "display.h"

namespace {

// Also fails the test for a byte that is neither 0 nor the mark colour, so comparing the returned
// list checks the whole screen and not just the marks.
std::vector<int> MarkedPixels() {
  std::vector<int> marked;
  for (int i = 0; i < static_cast<int>(kScreenSize); ++i) {
    if (vMem[i] == kMarkColour) marked.push_back(i);
    else EXPECT_EQ(vMem[i], 0) << "screen byte " << i;
  }
  return marked;
}

// InitVideo comes first so that marks from an earlier picture are not counted for this one.
unsigned char Load(const std::vector<unsigned char>& bytes) {
  InitVideo(kGraphicsMode);
  return ShowBmpBytes(bytes.data(), bytes.size());
}

// A picture with three black pixels at known places, the rest index 1.
TestBmp ThreeMarks() {
  TestBmp bmp;
  bmp.Mark(0, 0);
  // The row comes first, counted from the top of the screen: this is index 10 * 320 + 20 = 3220.
  bmp.Mark(10, 20);
  bmp.Mark(199, 319);
  return bmp;
}

struct LoaderCase {
  const char* name;
  std::function<std::vector<unsigned char>()> bytes;
  unsigned char accepted;
  std::vector<int> marked;  // screen indices lit with colour 255
};

// Only used to shorten: a larger size would add zero bytes, which the loader would take for black
// pixels.
std::vector<unsigned char> Cut(std::vector<unsigned char> bytes, std::size_t size) {
  bytes.resize(size);
  return bytes;
}

// Patches the pixel data offset, bytes 10 to 13 in little-endian order, into a finished file, so
// everything else stays as built. 0x7FFFFFFF is stored as FF FF FF 7F.
std::vector<unsigned char> WithOffset(std::vector<unsigned char> bytes, std::uint32_t offBits) {
  for (int i = 0; i < 4; ++i) bytes[static_cast<std::size_t>(10 + i)] = static_cast<unsigned char>(offBits >> (8 * i));
  return bytes;
}

const std::vector<int> kThreeMarks = {0, 10 * 320 + 20, 63999};

// Width 320 + 2^16 has 320 in its low 16 bits, so a loader that looked at those alone would accept
// it. Rows are stored bottom-up: cutting 320 * 195 bytes leaves five file rows, screen rows 199 to
// 195, and of the three marks only 63999. Cutting one byte loses screen row 0, column 319, which
// is why that case marks it and does not expect it.
const LoaderCase kLoaderCases[] = {
    {"valid picture, marks upright", [] { return ThreeMarks().Bytes(); }, 1, kThreeMarks},
    {"wrong signature", [] { auto b = ThreeMarks(); b.signature[1] = 'A'; return b.Bytes(); }, 0, {}},
    {"signature reversed", [] { auto b = ThreeMarks(); b.signature[0] = 'M'; b.signature[1] = 'B'; return b.Bytes(); }, 0, {}},
    {"width 321", [] { auto b = ThreeMarks(); b.width = 321; return b.Bytes(); }, 0, {}},
    {"width 320 + 2^16", [] { auto b = ThreeMarks(); b.width = 320 + 65536; return b.Bytes(); }, 0, {}},
    {"height 201", [] { auto b = ThreeMarks(); b.height = 201; return b.Bytes(); }, 0, {}},
    {"top-down, height -200", [] { auto b = ThreeMarks(); b.height = static_cast<std::uint32_t>(-200); return b.Bytes(); }, 0, {}},
    {"4 bits per pixel", [] { auto b = ThreeMarks(); b.bitCount = 4; return b.Bytes(); }, 0, {}},
    {"24 bits per pixel", [] { auto b = ThreeMarks(); b.bitCount = 24; return b.Bytes(); }, 0, {}},
    {"run-length flag: bytes taken as raw indices", [] { auto b = ThreeMarks(); b.compression = 1; return b.Bytes(); }, 1, kThreeMarks},
    {"empty file", [] { return std::vector<unsigned char>{}; }, 0, {}},
    {"28 bytes: depth missing", [] { return Cut(ThreeMarks().Bytes(), 28); }, 0, {}},
    {"29 bytes: passes the tests, no pixels", [] { return Cut(ThreeMarks().Bytes(), 29); }, 1, {}},
    {"pixel data short: missing top rows are not black",
     [] { auto b = ThreeMarks(); auto bytes = b.Bytes(); return Cut(bytes, bytes.size() - 320 * 195); }, 1, {63999}},
    {"pixel data short by one byte",
     [] { auto b = ThreeMarks(); b.Mark(0, 319); auto bytes = b.Bytes(); return Cut(bytes, bytes.size() - 1); }, 1, kThreeMarks},
    {"negative offset", [] { auto b = ThreeMarks(); b.offBits = -1; return b.Bytes(); }, 0, {}},
    {"offset past the end: black screen", [] { return WithOffset(ThreeMarks().Bytes(), 0x7FFFFFFF); }, 1, {}},
};

// GoogleTest finds this by argument type and prints the name instead of the object's raw bytes.
void PrintTo(const LoaderCase& c, std::ostream* os) { *os << c.name; }

// The parameterised tests run as Cases/Loader, apart from the plain TESTs below that also use the
// suite name Loader.
class Loader : public testing::TestWithParam<LoaderCase> {};

TEST_P(Loader, AcceptsOrRejectsAndMarksExactlyTheBlackPixels) {
  const LoaderCase& c = GetParam();
  EXPECT_EQ(Load(c.bytes()), c.accepted);
  EXPECT_EQ(MarkedPixels(), c.marked);
}

INSTANTIATE_TEST_SUITE_P(Cases, Loader, testing::ValuesIn(kLoaderCases), [](const testing::TestParamInfo<LoaderCase>& param) {
  std::string name;
  // Test names may hold only letters, digits and underscores, and must differ: "width 321" becomes
  // width_321. Two cases that differ only in punctuation would clash. The cast is needed because
  // isalnum is undefined for negative values.
  for (const char* p = param.param.name; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return name;
});

TEST(Loader, FirstFileRowAllBlackLightsTheBottomScreenRow) {
  TestBmp bmp;
  // Screen row 199 is the first row in the file, as the rows are stored bottom-up.
  for (int column = 0; column < 320; ++column) bmp.Mark(199, column);
  ASSERT_EQ(Load(bmp.Bytes()), 1);
  std::vector<int> expected;
  for (int column = 0; column < 320; ++column) expected.push_back(199 * 320 + column);
  EXPECT_EQ(MarkedPixels(), expected);
}

TEST(Loader, OffsetIntoTheHeadersReadsThemAsPixels) {
  TestBmp bmp;
  bmp.offBits = 2;  // pixel data starts at the file size field
  std::vector<unsigned char> bytes = bmp.Bytes();
  ASSERT_EQ(Load(bytes), 1);
  // File byte 2 + k is pixel k of file row 0, shown on screen row 199.
  std::vector<int> expected;
  // k = 0 lands on 199 * 320 = 63680 and k = 320 on the row above, 63360.
  for (int k = 0; k < 64000; ++k)
    if (bytes[static_cast<std::size_t>(2 + k)] == 0) expected.push_back((199 - k / 320) * 320 + k % 320);
  // The loop goes from the bottom row up, while MarkedPixels lists indices in ascending order.
  std::sort(expected.begin(), expected.end());
  // Without a zero byte in the range, the comparison would also pass for a blank screen.
  EXPECT_FALSE(expected.empty());
  EXPECT_EQ(MarkedPixels(), expected);
}

TEST(Loader, IndexZeroIsBlackWhateverThePaletteSays) {
  TestBmp bmp;  // index 1 is white in the file's palette; only index 0 counts
  for (auto& p : bmp.pixels) p = 7;
  ASSERT_EQ(Load(bmp.Bytes()), 1);
  EXPECT_TRUE(MarkedPixels().empty());
}

TEST(Loader, ReadsFilesByNameAndRejectsWhatCannotBeOpened) {
  // The process id keeps test processes running at the same time off each other's file. The name
  // holds a space and a two-byte UTF-8 letter, which must reach the file system unchanged.
  std::string path = testing::TempDir() + std::to_string(getpid()) + " embers loader \xc3\xa9.bmp";
  std::vector<unsigned char> bytes = ThreeMarks().Bytes();
  // Bytes 13 and 26 must survive: the file is read raw.
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  InitVideo(kGraphicsMode);
  EXPECT_EQ(ShowBmp(path.c_str()), 1);
  EXPECT_EQ(MarkedPixels(), kThreeMarks);
  std::remove(path.c_str());

  // The file is gone now, so the same path serves as the missing file. Clearing the screen lets
  // the last check show that the rejected loads drew nothing.
  InitVideo(kGraphicsMode);
  EXPECT_EQ(ShowBmp(path.c_str()), 0);
  EXPECT_EQ(ShowBmp(nullptr), 0);
  EXPECT_EQ(ShowBmp(testing::TempDir().c_str()), 0);  // a directory
  EXPECT_TRUE(MarkedPixels().empty());
}

}  // namespace
