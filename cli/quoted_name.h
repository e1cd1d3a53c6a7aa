// Names and other text from the user, shown in a message so that a
// terminal prints them and never acts on them: printable ASCII and valid
// UTF-8 stand as they are; the quote and the backslash, control characters
// and invalid bytes are written as escapes a reader (and a shell's $'...')
// understands: \' \\ \a \b \t \n \v \f \r \e, others as \xNN, one per byte.
// UTF-8 that a terminal may act on (C1 controls such as U+009B, the
// direction and line-separator controls) is written byte by byte as \xNN.
#pragma once

#include <string>
#include <string_view>

// The text with escapes, without quotes.
std::string EscapedText(std::string_view text);

// The text with escapes, between single quotes: 'bad\e]0;x\a'.
std::string QuotedName(std::string_view name);

// A whole message from elsewhere (another process's), in which names are
// already quoted: only what a terminal acts on is escaped, the quote and
// the backslash stand as they are.
std::string ControlsEscaped(std::string_view text);
