// Where prepared pictures come from and go to: image files decoded by
// SDL2_image, words rendered by SDL2_ttf, and the BMP that the effect loads.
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

// Black words on white, large, with a margin; lines break at '\n'.
bool RenderText(const std::string& words, const std::string& fontPath, DecodedImage& out, std::string& error);

// The picture file: a bottom-up 320 x 200 BMP with 8 bits per pixel, palette
// index 0 black and the rest white, each marked pixel of index 0.
std::vector<unsigned char> EncodePictureBmp(const std::vector<unsigned char>& marks);

// Writes bytes to path (- for standard output) so that a reader sees either
// the old file or the whole new one, never a part. The error names the file.
bool WritePictureFile(const std::string& path, const std::vector<unsigned char>& bytes, std::string& error);
