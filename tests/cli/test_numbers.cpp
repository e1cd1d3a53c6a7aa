// Numbers as options take them: each kind of value against a table of
// what users type, in range and not.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "cli/numbers.h"

namespace {

// Checks how the number parsers turn text typed by a user into values. Each table test feeds its
// rows to one parser and compares both the returned flag and the output variable, which is set
// beforehand to a marker so that a stray write can be noticed. Whole numbers and decimals must
// come out exactly or be refused with the output untouched. For dimensions and byte sizes the
// output is compared only when the row expects a value. The tests share no state and can run in
// any order.
constexpr std::uint64_t kMost64 = std::numeric_limits<std::uint64_t>::max();

// One row for the decimal and the decimal-or-hexadecimal tables alike. Both bounds are inclusive:
// "10" passes in 0 to 10 and "11" does not.
struct WholeCase {
  const char* text;
  std::uint64_t low, high;
  std::optional<std::uint64_t> expected;  // nullopt: refused
};

TEST(WholeNumbers, DecimalDigitsWithinTheRangeAlone) {
  // The long run of zeros before the 7 shows that length alone does not refuse a number: what
  // counts is the value. 18446744073709551616 is one more than 64 bits hold, so a parser that
  // wrapped round would read it as 0 and wrongly find it in range.
  const WholeCase cases[] = {
      {"0", 0, 10, 0},
      {"10", 0, 10, 10},
      {"010", 0, 100, 10},  // decimal, never octal
      {"0000000000000000000000000007", 0, 10, 7},
      {"4294967295", 0, 4294967295u, 4294967295u},
      {"18446744073709551615", 0, kMost64, kMost64},
      {"1", 1, 4680, 1},
      {"4680", 1, 4680, 4680},
      // Out of the range, either side, and past what 64 bits hold.
      {"11", 0, 10, std::nullopt},
      {"0", 1, 4680, std::nullopt},
      {"4681", 1, 4680, std::nullopt},
      {"4294967296", 0, 4294967295u, std::nullopt},
      {"18446744073709551616", 0, kMost64, std::nullopt},
      {"99999999999999999999999", 0, kMost64, std::nullopt},
      // Not a number, or one in another form.
      {"", 0, 10, std::nullopt},
      {"ten", 0, 10, std::nullopt},
      {"1x", 0, 10, std::nullopt},
      {"-1", 0, 10, std::nullopt},
      {"-0", 0, 10, std::nullopt},
      {"+1", 0, 10, std::nullopt},
      {" 1", 0, 10, std::nullopt},
      {"1 ", 0, 10, std::nullopt},
      {"0x10", 0, 100, std::nullopt},
      {"1e1", 0, 100, std::nullopt},
      {"1.0", 0, 10, std::nullopt},
      {"1,000", 0, 10000, std::nullopt},
      {"\xD9\xA3", 0, 10, std::nullopt},  // an Arabic-Indic three
  };
  for (const WholeCase& c : cases) {
    SCOPED_TRACE(std::string("'") + c.text + "' in " + std::to_string(c.low) + " to " + std::to_string(c.high));
    // 12345 is a marker that no row expects as its result, so finding it afterwards means that
    // nothing was written.
    std::uint64_t value = 12345;
    bool parsed = ParseWholeNumber(c.text, c.low, c.high, value);
    EXPECT_EQ(parsed, c.expected.has_value());
    // One comparison serves both outcomes: an accepted row supplies its own number, a refused one
    // falls back to the marker.
    EXPECT_EQ(value, c.expected.value_or(12345)) << "a refused number leaves the value as it was";
  }
}

// Into the narrower types the options are kept in, at their ends.
TEST(WholeNumbers, IntoNarrowerTypes) {
  std::uint32_t seed = 0;
  // The bounds are spelled in the type of the destination. The next call goes one past its top,
  // where a cast done before the range check would give 0.
  EXPECT_TRUE(ParseWholeNumber("4294967295", std::uint32_t{0}, std::numeric_limits<std::uint32_t>::max(), seed));
  EXPECT_EQ(seed, 4294967295u);
  EXPECT_FALSE(ParseWholeNumber("4294967296", std::uint32_t{0}, std::numeric_limits<std::uint32_t>::max(), seed));
  EXPECT_EQ(seed, 4294967295u);

  // Starting outside 0 to 255 proves that the 255 read below came from the call.
  int threshold = -1;
  EXPECT_TRUE(ParseWholeNumber("255", 0, 255, threshold));
  EXPECT_EQ(threshold, 255);
  EXPECT_FALSE(ParseWholeNumber("256", 0, 255, threshold));
  // An int could hold -1, so this is refused for its text or range and not because the type is too
  // small.
  EXPECT_FALSE(ParseWholeNumber("-1", 0, 255, threshold));
  EXPECT_EQ(threshold, 255);

  long frame = -1;
  EXPECT_TRUE(ParseWholeNumber("3149", 0L, 3149L, frame));
  EXPECT_EQ(frame, 3149);
  EXPECT_FALSE(ParseWholeNumber("3150", 0L, 3149L, frame));
}

// Unlike whole numbers, decimals are parsed without bounds, so a row holds only the text and its
// value.
struct DecimalCase {
  const char* text;
  std::optional<double> expected;
};

TEST(DecimalNumbers, DigitsWithAtMostOnePoint) {
  // Digits may be missing on one side of the point but not on both: ".5" and "5." pass, "." fails.
  // The words "inf" and "nan" and the exponent form, which strtod would take, are refused.
  const DecimalCase cases[] = {
      {"35", 35.0},
      {"0", 0.0},
      {"23.976", 23.976},
      {".5", 0.5},
      {"5.", 5.0},
      {"0070.50", 70.5},
      {"1000", 1000.0},
      {"", std::nullopt},
      {".", std::nullopt},
      {"1.2.3", std::nullopt},
      {"-1", std::nullopt},
      {"+1", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"1e1", std::nullopt},
      {"0x10", std::nullopt},
      {"inf", std::nullopt},
      {"nan", std::nullopt},
      {"1,5", std::nullopt},
  };
  for (const DecimalCase& c : cases) {
    SCOPED_TRACE(std::string("'") + c.text + "'");
    // A sign is refused, so no accepted text can yield -7 and the marker cannot be mistaken for a
    // result.
    double value = -7;
    bool parsed = ParseDecimalNumber(c.text, value);
    EXPECT_EQ(parsed, c.expected.has_value());
    // The comparison is exact on purpose: 23.976 has to be the same double that the compiler makes
    // of the literal.
    EXPECT_EQ(value, c.expected.value_or(-7));
  }
}

// Many digits round as strtod rounds them; more than a double holds is
// no finite number, and refused.
TEST(DecimalNumbers, ManyDigits) {
  double value = 0;
  const std::string longest = "0." + std::string(300, '3');
  ASSERT_TRUE(ParseDecimalNumber(longest, value));
  EXPECT_EQ(value, std::strtod(longest.c_str(), nullptr));
  // 400 nines come to about 1e400, while the largest double is about 1.8e308. The value from the
  // accepted text must survive this refusal.
  EXPECT_FALSE(ParseDecimalNumber(std::string(400, '9'), value));
  EXPECT_EQ(value, std::strtod(longest.c_str(), nullptr));
}

// Window ids as X11 tools write them: decimal, or hexadecimal after 0x.
TEST(WholeNumbers, DecimalOrHexadecimalAfter0x) {
  // 0x400008 and 4194312 are the same number in the two notations. 0x20000000 is one above the
  // upper bound 0x1FFFFFFF, and the 17-digit 0x10000000000000000 is 2 to the 64th, one more than
  // the type holds.
  const WholeCase cases[] = {
      {"4194312", 1, 0x1FFFFFFF, 4194312},
      {"010", 1, 100, 10},  // decimal, never octal
      {"0x400008", 1, 0x1FFFFFFF, 0x400008},
      {"0X1fFFffFF", 1, 0x1FFFFFFF, 0x1FFFFFFF},
      {"0x0001", 1, 10, 1},
      {"0xFFFFFFFFFFFFFFFF", 0, kMost64, kMost64},
      {"0x20000000", 1, 0x1FFFFFFF, std::nullopt},
      {"0x0", 1, 10, std::nullopt},
      {"0x10000000000000000", 0, kMost64, std::nullopt},
      {"0x", 0, 10, std::nullopt},
      {"x10", 0, 100, std::nullopt},
      {"0x-1", 0, 100, std::nullopt},
      {"0x+1", 0, 100, std::nullopt},
      {"0x 1", 0, 100, std::nullopt},
      {" 0x1", 0, 100, std::nullopt},
      {"0x1g", 0, 100, std::nullopt},
      {"0x0x1", 0, 100, std::nullopt},
      {"1f", 0, 100, std::nullopt},  // hexadecimal digits need the 0x
      {"", 0, 10, std::nullopt},
      {"-5", 0, 10, std::nullopt},
  };
  for (const WholeCase& c : cases) {
    SCOPED_TRACE(std::string("'") + c.text + "' in " + std::to_string(c.low) + " to " + std::to_string(c.high));
    std::uint64_t value = 12345;
    EXPECT_EQ(ParseWholeNumberOrHex(c.text, c.low, c.high, value), c.expected.has_value());
    EXPECT_EQ(value, c.expected.value_or(12345)) << "a refused number leaves the value as it was";
  }
}

TEST(Ranges, SpelledAsUsageErrorsGiveThem) {
  EXPECT_EQ(RangeText(0, 4294967295u), "0 to 4294967295");
  EXPECT_EQ(RangeText(1, 4680), "1 to 4680");
}

TEST(Dimensions, TwoWholeNumbersJoinedByAnX) {
  struct Case {
    const char* text;
    std::optional<std::pair<int, int>> dimensions;
  };
  // "0x10" is read here as 0 by 10, not as a hexadecimal number, so a zero side passes this
  // parser. The separator is the small letter alone.
  const Case cases[] = {
      {"640x480", std::pair{640, 480}}, {"0x10", std::pair{0, 10}},  {"99999x1", std::pair{99999, 1}},
      {"100000x1", std::nullopt},       {"640x", std::nullopt},      {"x480", std::nullopt},
      {"640X480", std::nullopt},        {"640x480x2", std::nullopt}, {"-640x480", std::nullopt},
      {"640 x 480", std::nullopt},      {"", std::nullopt},          {"640*480", std::nullopt},
  };
  for (const Case& c : cases) {
    int width = -1, height = -1;
    // 99999 is the largest side allowed: "99999x1" passes and "100000x1" fails.
    const bool parsed = ParseDimensions(c.text, 99999, width, height);
    EXPECT_EQ(parsed, c.dimensions.has_value()) << c.text;
    // Both conditions are needed: dereferencing an empty optional is undefined, and a wrongly
    // refused row has already been reported above.
    if (parsed && c.dimensions) {
      EXPECT_EQ(std::pair(width, height), *c.dimensions) << c.text;
    }
  }
}

struct SizeCase {
  const char* text;
  std::optional<std::uint64_t> bytes;  // nullopt: refused
};

TEST(ByteSizes, ThousandsAndPowersOfTwoAsSizesAreWritten) {
  // A bare letter multiplies by powers of 1000 and the "iB" forms by powers of 1024: 1.5M is
  // 1500000, 0.5KiB is 512. Sizes below one byte are refused, as "0" and "0.1" show. 99999999999G
  // is about 1e20 bytes, above the 1.8e19 that 64 bits hold.
  const SizeCase cases[] = {
      {"10M", 10000000},
      {"10MiB", 10485760},
      {"1.5M", 1500000},
      {"500k", 500000},
      {"500K", 500000},
      {"2KiB", 2048},
      {"1G", 1000000000},
      {"1GiB", 1073741824},
      {"4096", 4096},
      {"0.5KiB", 512},
      {"1", 1},
      // No number, a unit alone or of another kind, nothing at all, signs.
      {"", std::nullopt},
      {"M", std::nullopt},
      {"MiB", std::nullopt},
      {"10MB", std::nullopt},
      {"10m", std::nullopt},
      {"10 M", std::nullopt},
      {"-10M", std::nullopt},
      {"+10M", std::nullopt},
      {"1e7", std::nullopt},
      {"0", std::nullopt},
      {"0.1", std::nullopt},
      {"99999999999G", std::nullopt},
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(c.text);
    std::uint64_t bytes = 0;
    EXPECT_EQ(ParseByteSize(c.text, bytes), c.bytes.has_value());
    // What a refused size leaves in the variable is not part of this check.
    if (c.bytes) {
      EXPECT_EQ(bytes, *c.bytes);
    }
  }
}

}  // namespace
