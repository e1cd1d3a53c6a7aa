#include "cli/quoted_name.h"

#include <cstdint>

namespace {

void AppendByte(std::string& out, unsigned char byte) {
  constexpr char kHex[] = "0123456789ABCDEF";
  out += "\\x";
  out += kHex[byte >> 4];
  out += kHex[byte & 0xF];
}

// The escape of an ASCII byte that is not shown as it is, or nullptr.
const char* NamedEscape(unsigned char byte) {
  switch (byte) {
    case '\'': return "\\'";
    case '\\': return "\\\\";
    case '\a': return "\\a";
    case '\b': return "\\b";
    case '\t': return "\\t";
    case '\n': return "\\n";
    case '\v': return "\\v";
    case '\f': return "\\f";
    case '\r': return "\\r";
    case 0x1B: return "\\e";
    default: return nullptr;
  }
}

// The length of the valid UTF-8 sequence at text[at] of two bytes or more
// (no overlong form, no surrogate, nothing past U+10FFFF), or 0.
std::size_t SequenceLength(std::string_view text, std::size_t at, std::uint32_t& code) {
  auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                       : lead >= 0xE0 && lead <= 0xEF ? 3
                       : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                      : 0;
  if (length == 0 || at + length > text.size()) return 0;
  code = lead & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    auto next = static_cast<unsigned char>(text[at + k]);
    if ((next & 0xC0) != 0x80) return 0;
    code = code << 6 | (next & 0x3F);
  }
  constexpr std::uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kLeast[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

// Characters that a terminal may act on, or that turn the text around:
// the C1 controls, the bidirectional marks, embeddings and isolates, and
// the line and paragraph separators.
bool Acts(std::uint32_t code) {
  return (code >= 0x80 && code <= 0x9F) || code == 0x061C || code == 0x200E || code == 0x200F ||
         (code >= 0x2028 && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069);
}

// quotes: whether the quote and the backslash are escaped too.
std::string Escaped(std::string_view text, bool quotes) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    auto byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x80) {
      const bool quote = byte == '\'' || byte == '\\';
      if (quote && !quotes) out += static_cast<char>(byte);
      else if (const char* escape = NamedEscape(byte)) out += escape;
      else if (byte < 0x20 || byte == 0x7F) AppendByte(out, byte);
      else out += static_cast<char>(byte);
      ++at;
      continue;
    }
    std::uint32_t code = 0;
    std::size_t length = SequenceLength(text, at, code);
    if (length == 0) {
      AppendByte(out, byte);
      ++at;
      continue;
    }
    if (Acts(code)) {
      for (std::size_t k = 0; k < length; ++k) AppendByte(out, static_cast<unsigned char>(text[at + k]));
    } else {
      out.append(text, at, length);
    }
    at += length;
  }
  return out;
}

}  // namespace

std::string EscapedText(std::string_view text) { return Escaped(text, true); }

std::string ControlsEscaped(std::string_view text) { return Escaped(text, false); }

// Appended rather than "'" + ..., which GCC 12's -Wrestrict misreads as an
// overlapping copy in the release build.
std::string QuotedName(std::string_view name) {
  std::string quoted = "'";
  quoted += EscapedText(name);
  quoted += '\'';
  return quoted;
}
