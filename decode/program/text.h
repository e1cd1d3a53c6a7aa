// The decoder's text side: the words laid out to fill the 4:3 screen and
// drawn with SDL2_ttf, each character from the font or, where it has none,
// from a font fontconfig finds that has it.
#pragma once

#include <string>

#include "decode/program/answer.h"

// fontPath empty: a bold sans-serif found through fontconfig.
int RenderWords(const Input& input, const std::string& fontPath, Answer& answer);
