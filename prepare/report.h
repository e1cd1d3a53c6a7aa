// What embers-prepare says on standard error: what it read, which pixels
// became the particles and why, and how it kept within the limit.
#pragma once

#include <string>

#include "decode/decode.h"
#include "convert/convert.h"

// At most `characters` characters of text, one line, escaped as names are
// (cli/quoted_name.h), and "..." when it was longer: for quoting what was
// given.
std::string Head(const std::string& text, std::size_t characters = 40);
// The same, not yet escaped: for the usage errors, which quote what they show.
std::string Shortened(const std::string& text, std::size_t characters = 40);

// The characters of a UTF-8 string each with its code: "日 (U+65E5), 本 (U+672C)".
std::string NameCharacters(const std::string& characters);

// The lines after a picture was prepared from source (a quoted name, or
// text 'WORDS' in FONT), decoded as image.
void Report(const std::string& source, const DecodedImage& image, const ConvertOptions& options,
            const ConvertedPicture& picture);

// The line for the text's layout.
void ReportText(const RenderedText& text, const ConvertedPicture& picture);
