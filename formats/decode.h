// Pictures from outside: image files decoded by SDL2_image, words rendered
// by SDL2_ttf, and the default font found through fontconfig. Only
// surfaces are used: no window, no video. The result goes to PreparePixels
// (prepare.h).
#pragma once

#include <string>
#include <vector>

// Decoded pixels: 4 bytes per pixel (red, green, blue, alpha), rows top first.
struct DecodedImage {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgba;
};

// Any format that SDL2_image reads (PNG, JPEG, GIF, BMP, TGA, WebP, SVG ...).
bool DecodeImageFile(const std::string& path, DecodedImage& out, std::string& error);

// The default font: a bold sans-serif found through fontconfig.
bool FindDefaultFont(std::string& path, std::string& error);

// The file of the font that fontconfig matches to a pattern such as
// "monospace:scalable=true"; false when it finds none.
bool FindFontFile(const char* pattern, std::string& path);

// Black words on white, large, with a margin; lines break at '\n'.
bool RenderText(const std::string& words, const std::string& fontPath, DecodedImage& out, std::string& error);
