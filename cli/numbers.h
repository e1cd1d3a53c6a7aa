// Numbers as the programs' options take them: decimal digits alone, so
// that "010" is ten and "0x10", "-1", "+1", " 1" or "1e3" are refused
// rather than read in another base or form.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The whole number that text spells, when it is one from low to high.
bool ParseWholeNumber(std::string_view text, std::uint64_t low, std::uint64_t high, std::uint64_t& value);

// The same into a narrower type, whose range holds low and high (low at
// least 0).
template <typename Whole> bool ParseWholeNumber(std::string_view text, Whole low, Whole high, Whole& value) {
  std::uint64_t parsed = 0;
  if (!ParseWholeNumber(text, static_cast<std::uint64_t>(low), static_cast<std::uint64_t>(high), parsed)) return false;
  value = static_cast<Whole>(parsed);
  return true;
}

// A finite number of decimal digits with at most one point ("35",
// "23.976", ".5", "5."); a point alone is none.
bool ParseDecimalNumber(std::string_view text, double& value);

// "640x480": two whole numbers up to `most` joined by an x.
bool ParseDimensions(std::string_view text, int most, int& width, int& height);

// A number of bytes as sizes are written: a decimal number (as
// ParseDecimalNumber takes it) with no unit or one of k (or K), M, G
// (thousands: "10M" is 10,000,000) or KiB, MiB, GiB (1024s: "10MiB" is
// 10,485,760), rounded down to whole bytes; at least 1.
bool ParseByteSize(std::string_view text, std::uint64_t& bytes);

// "0 to 4294967295": the range of a whole number, as usage errors give it.
std::string RangeText(std::uint64_t low, std::uint64_t high);

// A whole number from low to high in decimal digits, or in hexadecimal
// digits after "0x" or "0X", as X11 tools write window ids ("0x1e00007").
bool ParseWholeNumberOrHex(std::string_view text, std::uint64_t low, std::uint64_t high, std::uint64_t& value);
