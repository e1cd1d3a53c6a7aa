// A PNG that is small on disk and large once decoded, made at test time.
#pragma once

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <string>
#include <vector>

// A white picture of width x height pixels with black bands, one bit per
// pixel: a few kilobytes that decode to four bytes a pixel.
inline void WriteLargePng(const std::string& path, int width, int height) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 1, PNG_COLOR_TYPE_GRAY,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<png_byte> white(static_cast<std::size_t>(width + 7) / 8, 0xFF), black(white.size(), 0);
  for (int y = 0; y < height; ++y) png_write_row(png, (y / (height / 8)) % 2 == 1 ? black.data() : white.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(file);
}
