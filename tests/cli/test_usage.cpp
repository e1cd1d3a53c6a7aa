// Usage errors: one form for every program, and the status they exit with.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "cli/usage.h"

namespace {

// Pins down the exact wording of usage errors and how they are reported. Small builders make the
// message text, ReadWholeOption parses a value and fills in such a message on refusal, and
// ReportUsageError prints the message with a hint and returns the exit status. Standard error is
// captured before the call, since text written earlier would be missed.
TEST(UsageErrors, TwoLinesOnStandardErrorAndStatusTwo) {
  testing::internal::CaptureStderr();
  int status = ReportUsageError("embers-render", "invalid seed 'x' (0 to 4294967295)");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "embers-render: invalid seed 'x' (0 to 4294967295)\n"
            "Try 'embers-render --help' for more information.\n");
  EXPECT_EQ(status, 2);
}

TEST(UsageErrors, MessagesInOneForm) {
  struct Case {
    std::string message, expected;
  } cases[] = {
      {InvalidValue("seed", "0x10", "0 to 4294967295"), "invalid seed '0x10' (0 to 4294967295)"},
      {InvalidValue("seed", "", "0 to 4294967295"), "invalid seed '' (0 to 4294967295)"},
      {InvalidValue("fit", "zoom", "contain, cover or stretch"), "invalid fit 'zoom' (contain, cover or stretch)"},
      {UnknownOption("--bogus"), "unknown option '--bogus'"},
      {OptionNeedsValue("-o"), "option '-o' needs a value"},
      {UnexpectedArgument("extra"), "unexpected argument 'extra'"},
  };
  // The given value is quoted even when empty, so a missing value still shows as ''.
  for (const Case& c : cases) EXPECT_EQ(c.message, c.expected);
}

// An option's whole number: its value, or the usage error that names the
// option, what was given and the range, for each kind of refusal.
TEST(UsageErrors, WholeOptionsSayTheirRange) {
  struct Case {
    const char* text;
    bool accepted;
    std::uint32_t value;
  } cases[] = {
      {"0", true, 0},
      {"4294967295", true, 4294967295u},
      {"4294967296", false, 0},
      {"-1", false, 0},
      {"0x10", false, 0},
      {"ten", false, 0},
      {"", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Refused rows expect 0 because that is the starting value, left unwritten.
    std::uint32_t seed = 0;
    std::string error;
    EXPECT_EQ(ReadWholeOption("seed", c.text, std::uint32_t{0}, std::numeric_limits<std::uint32_t>::max(), seed, error),
              c.accepted);
    EXPECT_EQ(seed, c.value);
    // An accepted value must leave the error text empty.
    EXPECT_EQ(error, c.accepted ? "" : std::string("invalid seed '") + c.text + "' (0 to 4294967295)");
  }
  // -1 lies outside the range, so finding it again below shows that the refusal wrote nothing. The
  // two-word option name goes into the message as given.
  long loops = -1;
  std::string error;
  EXPECT_FALSE(ReadWholeOption("loop count", "70000", 0L, 65535L, loops, error));
  EXPECT_EQ(error, "invalid loop count '70000' (0 to 65535)");
  EXPECT_EQ(loops, -1);
}

}  // namespace
