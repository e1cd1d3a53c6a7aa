// embers-prepare --link: the picture of a link from the web page, written
// with exactly the particles the link holds and its seed printed; a link
// cut, altered, too full or of a later format refused with one line.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/frame.h"
#include "tests/support/process.h"
#include "tests/support/scratch_dir.h"

namespace {

// Builds links in the page's form out of chosen seeds and places, runs the tool on them through
// the shell, and compares exit status, both output streams and the file written. A link is made in
// three steps: RunBytes packs the numbers, LinkOf compresses them and adds the address and format,
// and Base64url turns the bytes into text. ParticlesOf goes the other way, from the written
// picture back to places, so a good link is checked from end to end.
const std::string kTool = ProgramPath("embers-prepare");

// Unpadded: one byte gives two digits, two give three, three give four. At most 5 bits wait
// between bytes, so old bits shifted out of the top of the word have already been written.
std::string Base64url(const std::vector<unsigned char>& bytes) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string text;
  unsigned bits = 0;
  int count = 0;
  for (unsigned char byte : bytes) {
    bits = (bits << 8) | byte;
    count += 8;
    while (count >= 6) text += kDigits[(bits >> (count -= 6)) & 63];
  }
  // The 2 or 4 bits left over go to the high end of a last digit, with zeros below them.
  if (count > 0) text += kDigits[(bits << (6 - count)) & 63];
  return text;
}

// The run's bytes as the page packs them: the seed, then each place as a
// LEB128 number (the first place, then the pixels skipped).
std::vector<unsigned char> RunBytes(std::uint32_t seed, const std::vector<long>& places) {
  std::vector<unsigned char> run = {static_cast<unsigned char>(seed), static_cast<unsigned char>(seed >> 8),
                                    static_cast<unsigned char>(seed >> 16), static_cast<unsigned char>(seed >> 24)};
  // Places must ascend without repeats: {0, 319, 321} becomes 0, 318, 1. A repeated place would
  // give -1, which wraps to a huge unsigned number.
  long previous = -1;
  for (long place : places) {
    unsigned long number = static_cast<unsigned long>(previous < 0 ? place : place - previous - 1);
    previous = place;
    // Seven bits at a time, lowest first, with the high bit set while more follow: 47480 becomes
    // F8 F2 02.
    for (; number >= 0x80; number >>= 7) run.push_back(static_cast<unsigned char>((number & 0x7F) | 0x80));
    run.push_back(static_cast<unsigned char>(number));
  }
  return run;
}

std::string LinkOf(const std::vector<unsigned char>& run, const std::string& format = "1") {
  std::vector<unsigned char> packed(compressBound(run.size()));
  // In: the room in the buffer; out: the bytes used, to which the buffer is then cut.
  uLongf size = packed.size();
  EXPECT_EQ(compress(packed.data(), &size, run.data(), run.size()), Z_OK);
  packed.resize(size);
  return "http://127.0.0.1:8000/#" + format + "." + Base64url(packed);
}

// The places of the picture file's pixels of index 0, row 0 at the top.
std::vector<long> ParticlesOf(const std::vector<unsigned char>& bmp) {
  std::vector<long> places;
  if (bmp.size() < 54 + kScreenSize) return places;
  std::size_t offset = bmp[10] | bmp[11] << 8;
  // The file stores its bottom row first, so rows are read backwards; the places come out
  // ascending, as the cases list them.
  for (int row = 0; row < kScreenHeight; ++row)
    for (int column = 0; column < kScreenWidth; ++column)
      if (bmp[offset + static_cast<std::size_t>((kScreenHeight - 1 - row) * kScreenWidth + column)] == 0)
        places.push_back(row * kScreenWidth + column);
  return places;
}

// With step 13, even 4681 places end at 60840, still on the screen, so that case breaks the count
// alone.
std::vector<long> EveryNth(long step, long count) {
  std::vector<long> places;
  for (long i = 0; i < count; ++i) places.push_back(i * step);
  return places;
}

// The gaps case packs to 5, 0, 127, 16382, 0 and 47480, which covers numbers of one, two and three
// bytes. The seed stands alone on standard output, and the report goes to standard error.
TEST(PrepareLink, WritesTheLinksParticlesAndPrintsItsSeed) {
  struct Case {
    const char* name;
    std::uint32_t seed;
    std::vector<long> places;
  } cases[] = {
      {"corners", 42, {0, 319, 321, 63680, 63999}},
      {"none", 0, {}},
      {"the limit, far apart", 4294967295u, EveryNth(13, 4680)},
      {"gaps of every length", 7, {5, 6, 134, 16517, 16518, 63999}},
  };
  ScratchDir scratch;
  for (const Case& c : cases) {
    std::string out = scratch.File("linked.bmp");
    Command run = Shell("'" + kTool + "' --link " + ShellQuote(LinkOf(RunBytes(c.seed, c.places))) + " -o '" + out + "'");
    EXPECT_EQ(run.status, 0) << c.name << ": " << run.err;
    EXPECT_EQ(run.out, std::to_string(c.seed) + "\n") << c.name;
    EXPECT_EQ(run.err, "embers-prepare: wrote " + out + ": " + std::to_string(c.places.size()) + " particles, seed " +
                           std::to_string(c.seed) + "\n")
        << c.name;
    EXPECT_EQ(ParticlesOf(ReadBytes(out)), c.places) << c.name;
  }
}

TEST(PrepareLink, ALinkThatHoldsNoRunIsRefusedWithOneLine) {
  std::string good = LinkOf(RunBytes(42, {0, 319, 321}));
  std::string packed = good.substr(good.find('.') + 1);
  std::string altered = good;
  // The third digit from the end lies wholly within the checksum that closes the zlib stream; the
  // very last digit may carry filler bits.
  altered[altered.size() - 3] = altered[altered.size() - 3] == 'A' ? 'B' : 'A';
  const std::string cut = "its picture is cut short or altered";
  struct Case {
    std::string link, cause;
  } cases[] = {
      {good.substr(0, good.size() - 4), cut},
      {altered, cut},
      {good + "AAAA", cut},
      {good + "*", cut},
      {"http://127.0.0.1:8000/", cut},
      {"#1.", cut},
      {"#x1." + packed, cut},
      {"#0." + packed, cut},
      {LinkOf({1, 2, 3}), cut},                                    // shorter than a seed
      {LinkOf(RunBytes(1, EveryNth(13, 4681))), cut},              // one particle too many
      {LinkOf(RunBytes(1, {64000})), cut},                         // off the screen
      {LinkOf(RunBytes(1, {0, 63999, 63999 + 2})), cut},           // a gap past the end
      {LinkOf({1, 0, 0, 0, 0x80, 0x80, 0x80, 0x01}), cut},         // a number of four bytes
      {LinkOf({1, 0, 0, 0, 0x85}), cut},                           // a number left open
      {LinkOf(RunBytes(1, {0}), "2"), "it is of a later format (2) than this embers-prepare reads (1)"},
      {LinkOf(RunBytes(1, {0}), "123456789"), "it is of a later format (123456789) than this embers-prepare reads (1)"},
  };
  ScratchDir scratch;
  for (const Case& c : cases) {
    std::string out = scratch.File("linked.bmp");
    // Without quoting, the shell would take a link that begins with # as a comment.
    Command run = Shell("'" + kTool + "' --link " + ShellQuote(c.link) + " -o '" + out + "'");
    EXPECT_EQ(run.status, 1) << c.link;
    EXPECT_EQ(run.err, "embers-prepare: cannot read the link: " + c.cause + "\n") << c.link;
    EXPECT_EQ(run.out, "") << c.link;
    EXPECT_FALSE(std::filesystem::exists(out)) << c.link;
  }
}

// The link itself is good, so each refusal comes from the other arguments: exit 2 with the help
// hint, where an unreadable link gives 1.
TEST(PrepareLink, TakesNoPictureTextOrConversionBeside) {
  const std::string link = " --link " + ShellQuote(LinkOf(RunBytes(1, {0})));
  struct Case {
    std::string args, message;
  } cases[] = {
      {link, "no output given (-o FILE)"},
      {link + " in.png -o out.bmp", "both --link and a picture given ('in.png')"},
      {link + " --text hi -o out.bmp", "both --link and --text given"},
      {link + " --invert -o out.bmp", "--link holds its particles as they are: no conversion option goes with it"},
      {link + " --fit cover -o out.bmp", "--link holds its particles as they are: no conversion option goes with it"},
      {link + " --style fill -o out.bmp", "--link holds its particles as they are: no conversion option goes with it"},
  };
  for (const Case& c : cases) {
    Command run = Shell("'" + kTool + "'" + c.args);
    EXPECT_EQ(run.status, 2) << c.args;
    EXPECT_EQ(run.err, "embers-prepare: " + c.message + "\nTry 'embers-prepare --help' for more information.\n")
        << c.args;
  }
}

}  // namespace
