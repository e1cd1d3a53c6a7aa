/*
 * Turns option text into numbers by checking its form first and converting it with std::from_chars
 * after. ParseDimensions goes through ParseWholeNumber and ParseByteSize through
 * ParseDecimalNumber, so they share those digit rules. Each parser writes its result only on
 * success, so refused text leaves the caller's value as it was.
 */
#include "cli/numbers.h"

#include <charconv>
#include <cmath>

namespace {

// Counts the digits in a row from at; 0 when at is the end of text.
std::size_t DigitsAt(std::string_view text, std::size_t at) {
  std::size_t end = at;
  while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
  return end - at;
}

}  // namespace

bool ParseWholeNumber(std::string_view text, std::uint64_t low, std::uint64_t high, std::uint64_t& value) {
  if (text.empty() || DigitsAt(text, 0) != text.size()) return false;
  std::uint64_t parsed = 0;
  auto [end, failed] = std::from_chars(text.data(), text.data() + text.size(), parsed, 10);
  // A number past 64 bits, such as 18446744073709551616, sets failed and is refused rather than
  // wrapped.
  if (failed != std::errc() || end != text.data() + text.size() || parsed < low || parsed > high) return false;
  value = parsed;
  return true;
}

bool ParseDecimalNumber(std::string_view text, double& value) {
  std::size_t whole = DigitsAt(text, 0), fraction = 0, length = whole;
  if (length < text.size() && text[length] == '.') {
    fraction = DigitsAt(text, length + 1);
    length += 1 + fraction;
  }
  // Refuses a lone point (no digits on either side) and leftovers: "1.2.3" stops at length 3 of 5.
  if (whole + fraction == 0 || length != text.size()) return false;
  double parsed = 0;
  auto [end, failed] = std::from_chars(text.data(), text.data() + text.size(), parsed, std::chars_format::fixed);
  if (failed != std::errc() || end != text.data() + text.size() || !std::isfinite(parsed)) return false;
  value = parsed;
  return true;
}

bool ParseDimensions(std::string_view text, int most, int& width, int& height) {
  const std::size_t cross = text.find('x');
  if (cross == std::string_view::npos) return false;
  int w = 0, h = 0;
  // Splitting at the first x leaves a second one in the height, which refuses it; 0 passes as a
  // side.
  if (!ParseWholeNumber(text.substr(0, cross), 0, most, w) || !ParseWholeNumber(text.substr(cross + 1), 0, most, h)) {
    return false;
  }
  width = w;
  height = h;
  return true;
}

bool ParseByteSize(std::string_view text, std::uint64_t& bytes) {
  struct Unit {
    std::string_view name;
    double bytes;
  };
  constexpr Unit kUnits[] = {{"KiB", 1024.0},       {"MiB", 1048576.0}, {"GiB", 1073741824.0}, {"k", 1e3},
                             {"K", 1e3},            {"M", 1e6},         {"G", 1e9}};
  double scale = 1;
  for (const Unit& unit : kUnits) {
    // A unit alone is not stripped, so "k" goes on whole and fails as a number.
    if (text.size() > unit.name.size() && text.ends_with(unit.name)) {
      scale = unit.bytes;
      text.remove_suffix(unit.name.size());
      break;
    }
  }
  double number = 0;
  if (!ParseDecimalNumber(text, number)) return false;
  const double whole = std::floor(number * scale);
  // "1.5k" gives 1500, while "0.5" floors to 0 and is refused; the upper bound keeps the cast
  // within 64 bits.
  if (whole < 1 || whole > 1e18) return false;
  bytes = static_cast<std::uint64_t>(whole);
  return true;
}

std::string RangeText(std::uint64_t low, std::uint64_t high) {
  return std::to_string(low) + " to " + std::to_string(high);
}

bool ParseWholeNumberOrHex(std::string_view text, std::uint64_t low, std::uint64_t high, std::uint64_t& value) {
  if (!text.starts_with("0x") && !text.starts_with("0X")) return ParseWholeNumber(text, low, high, value);
  // The prefix is cut off because std::from_chars does not take one in base 16.
  const std::string_view digits = text.substr(2);
  if (digits.empty() || digits.find_first_not_of("0123456789abcdefABCDEF") != std::string_view::npos) return false;
  std::uint64_t parsed = 0;
  auto [end, failed] = std::from_chars(digits.data(), digits.data() + digits.size(), parsed, 16);
  if (failed != std::errc() || end != digits.data() + digits.size() || parsed < low || parsed > high) return false;
  value = parsed;
  return true;
}
