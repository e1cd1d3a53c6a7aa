// The decoder's picture side: the input offered to the one SDL2_image
// loader that its signature (TGA: its name) names, and the pixels sent back
// as RGBA.
#pragma once

#include <string>

#include "decode/program/answer.h"

int DecodePicture(const Input& input, const std::string& name, bool rareFormats, Answer& answer);

// Sends surface's pixels as RGBA, a band of rows at a time, so that no
// second copy of a large picture is made.
struct SDL_Surface;
bool SendSurface(SDL_Surface* surface, Answer& answer, std::string& error);
