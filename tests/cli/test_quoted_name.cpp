// Names shown in messages: what a terminal would act on is escaped, the
// rest stands as it is.
#include <gtest/gtest.h>

#include <string>

#include "cli/quoted_name.h"

namespace {

struct QuoteCase {
  const char* what;
  std::string name;
  std::string shown;
};

TEST(QuotedName, EscapesWhatATerminalWouldActOnAndNothingElse) {
  const QuoteCase kCases[] = {
      {"plain", "embers.bmp", "'embers.bmp'"},
      {"empty", "", "''"},
      {"spaces and punctuation", "my picture (1) %d.bmp", "'my picture (1) %d.bmp'"},
      {"quote and backslash", "it's a\\b", "'it\\'s a\\\\b'"},
      {"title and colour sequences", "bad\x1b]0;PWNED\a\x1b[31mred\nx", "'bad\\e]0;PWNED\\a\\e[31mred\\nx'"},
      {"named controls", "\b\t\v\f\r", "'\\b\\t\\v\\f\\r'"},
      {"other controls and delete", std::string("a\x01\x1f\x7f", 4) + std::string(1, '\0') + "z",
       "'a\\x01\\x1F\\x7F\\x00z'"},
      {"UTF-8 as it is", "gr\xc3\xbc\xc3\x9f \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x94\xa5",
       "'gr\xc3\xbc\xc3\x9f \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x94\xa5'"},
      {"a byte that is no UTF-8",
       "a\xff"
       "b",
       "'a\\xFFb'"},
      {"a sequence cut short", "a\xe6\x97", "'a\\xE6\\x97'"},
      {"a lead byte before ASCII",
       "\xc3"
       "a",
       "'\\xC3a'"},
      {"an overlong slash", "\xc0\xaf", "'\\xC0\\xAF'"},
      {"an overlong three-byte form", "\xe0\x80\xaf", "'\\xE0\\x80\\xAF'"},
      {"a surrogate", "\xed\xa0\x80", "'\\xED\\xA0\\x80'"},
      {"past U+10FFFF", "\xf4\x90\x80\x80", "'\\xF4\\x90\\x80\\x80'"},
      {"C1 control sequence introducer",
       "a\xc2\x9b"
       "31m",
       "'a\\xC2\\x9B31m'"},
      {"no-break space stays",
       "a\xc2\xa0"
       "b",
       "'a\xc2\xa0"
       "b'"},
      {"right-to-left override",
       "txt.\xe2\x80\xae"
       "fdp",
       "'txt.\\xE2\\x80\\xAEfdp'"},
      {"line separator",
       "a\xe2\x80\xa8"
       "b",
       "'a\\xE2\\x80\\xA8b'"},
      {"first strong isolate", "\xe2\x81\xa8", "'\\xE2\\x81\\xA8'"},
  };
  for (const QuoteCase& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(QuotedName(c.name), c.shown);
    EXPECT_EQ(EscapedText(c.name), c.shown.substr(1, c.shown.size() - 2));
  }
}

// A message from another process, its names quoted already: only what a
// terminal acts on is escaped, the quotes and backslashes stand.
TEST(ControlsEscaped, EscapesWhatATerminalWouldActOnButNotTheQuotes) {
  EXPECT_EQ(ControlsEscaped("cannot read 'it\\'s': no"), "cannot read 'it\\'s': no");
  EXPECT_EQ(ControlsEscaped("bad\x1b]0;PWNED\a\nx\xff\xc2\x9b"), "bad\\e]0;PWNED\\a\\nx\\xFF\\xC2\\x9B");
}

// Whatever the bytes, what is shown holds no control character and is
// valid UTF-8, so no terminal can be made to act on it.
TEST(QuotedName, EveryByteValueComesOutPrintable) {
  for (int first = 0; first < 256; ++first) {
    for (int second : {0x00, 0x41, 0x80, 0x9b, 0xbf, 0xc3, 0xff}) {
      std::string name{static_cast<char>(first), static_cast<char>(second)};
      std::string shown = QuotedName(name);
      for (unsigned char c : shown) ASSERT_FALSE(c < 0x20 || c == 0x7f) << first << " " << second;
      // Anything outside ASCII in what is shown is the name's own valid
      // sequence, at least two bytes long.
      for (std::size_t i = 0; i < shown.size(); ++i) {
        if (static_cast<unsigned char>(shown[i]) < 0x80) continue;
        ASSERT_EQ(name.size(), 2u);
        ASSERT_EQ(shown, "'" + name + "'") << first << " " << second;
        break;
      }
    }
  }
}

}  // namespace
