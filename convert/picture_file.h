// The picture file that the effect's loader reads: a bottom-up 320 x 200
// BMP with 8 bits per pixel, palette index 0 black and the rest white,
// each marked pixel of index 0.
#pragma once

#include <string>
#include <vector>

std::vector<unsigned char> EncodePictureBmp(const std::vector<unsigned char>& marks);

// Writes bytes to path (- for standard output) so that a reader sees either
// the old file or the whole new one, never a part. The error names the file.
// (In embers_formats only: the web page's build has no files to write.)
bool WritePictureFile(const std::string& path, const std::vector<unsigned char>& bytes, std::string& error);
