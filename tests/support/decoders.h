// Readers for the recorder's tests: PNG through libpng's full API (so the
// palette and indices come back untouched) and GIF through giflib's reader,
// each GIF image laid over the picture before it in its colours, as a
// browser shows it.
#pragma once

#include <gif_lib.h>
#include <png.h>

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using DecodedColour = std::array<unsigned char, 3>;

// Palette entries and pixel indices are kept as stored in the file, so a test can check the index
// itself as well as the colour it leads to. physUnit stays -1 when there is no pHYs chunk.
struct DecodedPng {
  png_uint_32 width = 0, height = 0;
  int bitDepth = 0, colourType = 0;
  std::vector<DecodedColour> palette;
  std::vector<unsigned char> pixels;
  bool hasPhys = false;
  png_uint_32 physX = 0, physY = 0;
  int physUnit = -1;
};

// Appends to out.palette and out.pixels without clearing them, so pass a fresh DecodedPng. On
// false, out may be partly filled.
inline bool DecodePng(const std::string& path, DecodedPng& out) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports an error by jumping back here, so a damaged file ends in this branch, which
  // releases both structs and the file.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return false;
  }
  png_init_io(png, file);
  // The identity transform leaves samples as stored: no palette expansion and no unpacking of
  // small bit depths.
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
  // Takes width bytes from each row, which is one byte per pixel only for 8-bit images with a
  // single channel, palette or grey. The rows belong to info, so they are copied before it is
  // destroyed.
  for (png_uint_32 r = 0; r < out.height; ++r) out.pixels.insert(out.pixels.end(), rows[r], rows[r] + out.width);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  return true;
}

struct GifShownFrame {
  std::vector<unsigned char> rgb;      // the whole picture after this image, red, green, blue per pixel
  std::vector<DecodedColour> colours;  // the colour table this image used
  bool localColours = false;
  int left = 0, top = 0, width = 0, height = 0;
  int delayCs = 0;
  int disposal = 0;
  int transparent = NO_TRANSPARENT_COLOR;
};

// ok turns true only after every image has been drawn. On failure the fields read so far remain,
// including earlier frames, so check ok first. loopCount is -1 without a loop extension.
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

// Draws every image onto one canvas that starts black, and stores a copy of it per frame. Disposal
// is recorded but not acted on: each image goes over whatever the earlier ones left.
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
  std::vector<unsigned char> canvas(static_cast<std::size_t>(out.width * out.height) * 3, 0);
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& image = gif->SavedImages[i];
    // The loop count sits in the block after the application identifier, so the search stops one
    // block before the last.
    for (int b = 0; b + 1 < image.ExtensionBlockCount; ++b) {
      const ExtensionBlock& block = image.ExtensionBlocks[b];
      if (block.Function == APPLICATION_EXT_FUNC_CODE && block.ByteCount == 11 &&
          std::memcmp(block.Bytes, "NETSCAPE2.0", 11) == 0) {
        const ExtensionBlock& data = image.ExtensionBlocks[b + 1];
        if (data.ByteCount == 3 && data.Bytes[0] == 1) {
          out.hasLoop = true;
          // Low byte first: 0x2C, 0x01 gives 44 + 256 = 300.
          out.loopCount = data.Bytes[1] | (data.Bytes[2] << 8);
        }
      }
    }
    GraphicsControlBlock control{};
    // An image without a graphics control block leaves these defaults in place. A zero here would
    // make colour index 0 transparent.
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
    frame.transparent = control.TransparentColor;
    frame.localColours = d.ColorMap != nullptr;
    frame.colours = ColoursOf(d.ColorMap != nullptr ? d.ColorMap : gif->SColorMap);
    // An image reaching outside the screen skips the drawing loop and fails the whole decode,
    // which keeps the canvas writes in range.
    bool inside = d.Left >= 0 && d.Top >= 0 && d.Left + d.Width <= out.width && d.Top + d.Height <= out.height;
    for (int row = 0; inside && row < d.Height; ++row) {
      for (int column = 0; column < d.Width; ++column) {
        int v = image.RasterBits[row * d.Width + column];
        if (v == control.TransparentColor) continue;
        if (v >= static_cast<int>(frame.colours.size())) inside = false;  // no colour: a broken file
        if (!inside) break;
        const DecodedColour& colour = frame.colours[static_cast<std::size_t>(v)];
        // Three bytes per pixel: on a screen 320 wide, row 2, column 5 starts at 3 * (2 * 320 + 5)
        // = 1935.
        std::copy(colour.begin(), colour.end(),
                  canvas.begin() + 3 * static_cast<long>((d.Top + row) * out.width + d.Left + column));
      }
    }
    if (!inside) {
      DGifCloseFile(gif, &error);
      return out;
    }
    frame.rgb = canvas;
    out.frames.push_back(std::move(frame));
  }
  DGifCloseFile(gif, &error);
  out.ok = true;
  return out;
}

// Each image's LZW minimum code size, walking the file's blocks; empty when
// they do not hold together up to the trailer.
inline std::vector<int> GifCodeSizes(const std::string& path) {
  std::vector<unsigned char> bytes;
  if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
    for (int c; (c = std::fgetc(file)) != EOF;) bytes.push_back(static_cast<unsigned char>(c));
    std::fclose(file);
  }
  // Bytes in a colour table: the top bit says there is one, the low three bits give its size.
  // Flags 0xF7 mean 3 * (2 << 7) = 768 bytes, or 256 colours.
  auto tableSize = [](unsigned char flags) { return flags & 0x80 ? 3 * (2 << (flags & 7)) : 0; };
  std::vector<int> sizes;
  // The 6-byte signature and the 7-byte screen descriptor, whose flags are byte 10. A file that
  // could not be opened has no bytes and returns empty here.
  std::size_t at = 13;
  if (bytes.size() < at) return {};
  at += static_cast<std::size_t>(tableSize(bytes[10]));
  // Each sub-block is a length byte and that many bytes; a zero length ends the chain, and the
  // last step passes it.
  auto skipSubBlocks = [&] {
    while (at < bytes.size() && bytes[at] != 0) at += bytes[at] + 1u;
    ++at;
  };
  while (at < bytes.size()) {
    unsigned char kind = bytes[at];
    if (kind == 0x3B) return sizes;
    if (kind == 0x21) {
      // Passes the introducer and the label; what follows is a chain of sub-blocks.
      at += 2;
      skipSubBlocks();
    } else if (kind == 0x2C && at + 11 <= bytes.size()) {
      // The descriptor is 10 bytes with its flags last. After it and any local colour table comes
      // the code size, then the image data's sub-blocks.
      at += 10 + static_cast<std::size_t>(tableSize(bytes[at + 9]));
      if (at >= bytes.size()) break;
      sizes.push_back(bytes[at++]);
      skipSubBlocks();
    } else {
      break;
    }
  }
  // Reached on an unknown block or when the bytes run out before the trailer; sizes already
  // collected are dropped.
  return {};
}
