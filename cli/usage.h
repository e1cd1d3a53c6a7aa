// Usage errors in one form for every program: "PROGRAM: what is wrong",
// then "Try 'PROGRAM --help' for more information.", and exit status 2.
#pragma once

#include <string>
#include <string_view>

#include "cli/numbers.h"

inline constexpr int kUsageErrorStatus = 2;

// Prints the two lines on standard error; returns kUsageErrorStatus.
int ReportUsageError(std::string_view program, std::string_view message);

// "invalid seed 'x' (0 to 4294967295)": what an option was given (quoted
// with escapes, cli/quoted_name.h) and what it takes.
std::string InvalidValue(std::string_view what, std::string_view given, std::string_view accepted);

// "unknown option '--x'", "option '-o' needs a value" and "unexpected
// argument 'x'".
std::string UnknownOption(std::string_view option);
std::string OptionNeedsValue(std::string_view option);
std::string UnexpectedArgument(std::string_view argument);

// An option's whole number from low to high, or false with error set to
// its usage error: "invalid WHAT 'TEXT' (LOW to HIGH)".
template <typename Whole>
bool ReadWholeOption(std::string_view what, std::string_view text, Whole low, Whole high, Whole& value,
                     std::string& error) {
  if (ParseWholeNumber(text, low, high, value)) return true;
  error = InvalidValue(what, text, RangeText(static_cast<std::uint64_t>(low), static_cast<std::uint64_t>(high)));
  return false;
}
