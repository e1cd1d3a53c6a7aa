// Readers for the recorder's tests: PNG through libpng's full API (so the
// palette and indices come back untouched) and GIF through giflib's reader,
// each GIF image laid over the picture before it as a browser shows it.
#pragma once

#include <gif_lib.h>
#include <png.h>

#include <array>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using DecodedColour = std::array<unsigned char, 3>;

struct DecodedPng {
  png_uint_32 width = 0, height = 0;
  int bitDepth = 0, colourType = 0;
  std::vector<DecodedColour> palette;
  std::vector<unsigned char> pixels;
  bool hasPhys = false;
  png_uint_32 physX = 0, physY = 0;
  int physUnit = -1;
};

inline bool DecodePng(const std::string& path, DecodedPng& out) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return false;
  }
  png_init_io(png, file);
  png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  out.width = png_get_image_width(png, info);
  out.height = png_get_image_height(png, info);
  out.bitDepth = png_get_bit_depth(png, info);
  out.colourType = png_get_color_type(png, info);
  png_colorp colours = nullptr;
  int count = 0;
  if (png_get_PLTE(png, info, &colours, &count) != 0) {
    for (int i = 0; i < count; ++i) out.palette.push_back({colours[i].red, colours[i].green, colours[i].blue});
  }
  out.hasPhys = png_get_pHYs(png, info, &out.physX, &out.physY, &out.physUnit) != 0;
  png_bytepp rows = png_get_rows(png, info);
  for (png_uint_32 r = 0; r < out.height; ++r) out.pixels.insert(out.pixels.end(), rows[r], rows[r] + out.width);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  return true;
}

struct GifShownFrame {
  std::vector<unsigned char> indices;  // the whole picture after this image
  std::vector<DecodedColour> colours;  // the colour table this image used
  bool localColours = false;
  int left = 0, top = 0, width = 0, height = 0;
  int delayCs = 0;
  int disposal = 0;
};

struct DecodedGif {
  bool ok = false;
  std::string version;  // "89a"
  int width = 0, height = 0;
  std::vector<DecodedColour> globalColours;
  bool hasLoop = false;
  int loopCount = -1;
  std::vector<GifShownFrame> frames;
  long TotalCs() const {
    long total = 0;
    for (const auto& f : frames) total += f.delayCs;
    return total;
  }
};

inline std::vector<DecodedColour> ColoursOf(const ColorMapObject* map) {
  std::vector<DecodedColour> colours;
  if (map != nullptr) {
    for (int i = 0; i < map->ColorCount; ++i)
      colours.push_back({map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue});
  }
  return colours;
}

inline DecodedGif DecodeGif(const std::string& path) {
  DecodedGif out;
  {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return out;
    char header[6] = {};
    if (std::fread(header, 1, 6, file) == 6) out.version.assign(header + 3, 3);
    std::fclose(file);
  }
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  if (gif == nullptr) return out;
  if (DGifSlurp(gif) != GIF_OK) {
    DGifCloseFile(gif, &error);
    return out;
  }
  out.width = gif->SWidth;
  out.height = gif->SHeight;
  out.globalColours = ColoursOf(gif->SColorMap);
  std::vector<unsigned char> canvas(static_cast<std::size_t>(out.width * out.height), 0);
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& image = gif->SavedImages[i];
    for (int b = 0; b + 1 < image.ExtensionBlockCount; ++b) {
      const ExtensionBlock& block = image.ExtensionBlocks[b];
      if (block.Function == APPLICATION_EXT_FUNC_CODE && block.ByteCount == 11 &&
          std::memcmp(block.Bytes, "NETSCAPE2.0", 11) == 0) {
        const ExtensionBlock& data = image.ExtensionBlocks[b + 1];
        if (data.ByteCount == 3 && data.Bytes[0] == 1) {
          out.hasLoop = true;
          out.loopCount = data.Bytes[1] | (data.Bytes[2] << 8);
        }
      }
    }
    GraphicsControlBlock control{};
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    DGifSavedExtensionToGCB(gif, i, &control);
    GifShownFrame frame;
    const GifImageDesc& d = image.ImageDesc;
    frame.left = d.Left;
    frame.top = d.Top;
    frame.width = d.Width;
    frame.height = d.Height;
    frame.delayCs = control.DelayTime;
    frame.disposal = control.DisposalMode;
    frame.localColours = d.ColorMap != nullptr;
    frame.colours = ColoursOf(d.ColorMap != nullptr ? d.ColorMap : gif->SColorMap);
    for (int row = 0; row < d.Height; ++row) {
      for (int column = 0; column < d.Width; ++column) {
        int v = image.RasterBits[row * d.Width + column];
        if (v == control.TransparentColor) continue;
        canvas[static_cast<std::size_t>((d.Top + row) * out.width + d.Left + column)] = static_cast<unsigned char>(v);
      }
    }
    frame.indices = canvas;
    out.frames.push_back(std::move(frame));
  }
  DGifCloseFile(gif, &error);
  out.ok = true;
  return out;
}
