// Picture files made byte by byte, for the decoders' tests and the decode
// fuzzer's seeds: a header per format that claims a picture far too large
// to decode (a decompression bomb), the two files that once broke
// SDL2_image's own decoders, and small whole pictures in the formats that
// need no library to write.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace hostile {

using Bytes = std::vector<unsigned char>;

inline void Put(Bytes& out, std::uint64_t value, int bytes, bool big) {
  for (int i = 0; i < bytes; ++i) {
    int shift = 8 * (big ? bytes - 1 - i : i);
    out.push_back(static_cast<unsigned char>(value >> shift));
  }
}

// Byte by byte: GCC 12 takes a range insert into an empty vector here for
// an overflow (a false alarm) at -O3.
inline void Text(Bytes& out, const std::string& text) {
  for (char c : text) out.push_back(static_cast<unsigned char>(c));
}

inline std::uint32_t Crc32(const Bytes& bytes, std::size_t from) {
  std::uint32_t crc = 0xFFFFFFFF;
  for (std::size_t i = from; i < bytes.size(); ++i) {
    crc ^= bytes[i];
    for (int k = 0; k < 8; ++k) crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320 : crc >> 1;
  }
  return ~crc;
}

// A PNG chunk whose length field says `claimed` (the data's own length
// unless given) and whose CRC covers the type and data.
inline void PngChunk(Bytes& out, const std::string& type, const Bytes& data, long long claimed = -1) {
  Put(out, static_cast<std::uint64_t>(claimed < 0 ? static_cast<long long>(data.size()) : claimed), 4, true);
  std::size_t from = out.size();
  Text(out, type);
  out.insert(out.end(), data.begin(), data.end());
  Put(out, Crc32(out, from), 4, true);
}

inline Bytes PngStart(std::uint32_t width, std::uint32_t height, int colourType) {
  Bytes out;
  Text(out, "\x89PNG\r\n\x1a\n");
  Bytes ihdr;
  Put(ihdr, width, 4, true);
  Put(ihdr, height, 4, true);
  ihdr.insert(ihdr.end(), {8, static_cast<unsigned char>(colourType), 0, 0, 0});
  PngChunk(out, "IHDR", ihdr);
  return out;
}

// A grey PNG header of width x height with no pixels: 45 bytes.
inline Bytes PngBomb(std::uint32_t width, std::uint32_t height) {
  Bytes out = PngStart(width, height, 0);
  PngChunk(out, "IEND", {});
  return out;
}

// 88 bytes: a 16 x 16 PNG whose pHYs chunk claims 51465 bytes and holds 47.
// SDL2_image 2.6.3 spins on it without end, printing libpng's warnings.
inline Bytes PngPhysClaimingTooMuch() {
  Bytes out = PngStart(16, 16, 2);
  Put(out, 51465, 4, true);
  Text(out, "pHYs");
  for (int i = 0; i < 47; ++i) out.push_back(static_cast<unsigned char>(i));
  return out;
}

// 29 bytes: a GIF of width x height on a screen as large, no colours.
inline Bytes GifBomb(unsigned width, unsigned height) {
  Bytes out;
  Text(out, "GIF89a");
  Put(out, width, 2, false), Put(out, height, 2, false);
  out.insert(out.end(), {0, 0, 0});
  out.push_back(0x2C);
  Put(out, 0, 2, false), Put(out, 0, 2, false), Put(out, width, 2, false), Put(out, height, 2, false);
  out.insert(out.end(), {0, 2, 2, 0x4C, 0x01, 0, 0x3B});
  return out;
}

// A baseline JPEG's start and frame header, claiming width x height.
inline Bytes JpegBomb(unsigned width, unsigned height) {
  Bytes out = {0xFF, 0xD8, 0xFF, 0xE0};
  Put(out, 16, 2, true);
  Text(out, std::string("JFIF\0\1\1\0\0\1\0\1\0\0", 14));
  out.insert(out.end(), {0xFF, 0xC0});
  Put(out, 11, 2, true);
  out.push_back(8);
  Put(out, height, 2, true), Put(out, width, 2, true);
  out.insert(out.end(), {1, 1, 0x11, 0});
  out.insert(out.end(), {0xFF, 0xD9});
  return out;
}

inline Bytes BmpBomb(std::int32_t width, std::int32_t height) {
  Bytes out;
  Text(out, "BM");
  Put(out, 54, 4, false), Put(out, 0, 4, false), Put(out, 54, 4, false);
  Put(out, 40, 4, false);
  Put(out, static_cast<std::uint32_t>(width), 4, false), Put(out, static_cast<std::uint32_t>(height), 4, false);
  Put(out, 1, 2, false), Put(out, 24, 2, false);
  for (int i = 0; i < 6; ++i) Put(out, 0, 4, false);
  return out;
}

// An extended WebP's canvas of width x height (each 1 to 2^24).
inline Bytes WebpBomb(std::uint32_t width, std::uint32_t height) {
  Bytes out;
  Text(out, "RIFF");
  Put(out, 22, 4, false);
  Text(out, "WEBPVP8X");
  Put(out, 10, 4, false);
  Put(out, 0, 4, false);
  Put(out, width - 1, 3, false), Put(out, height - 1, 3, false);
  return out;
}

// A little-endian TIFF whose first directory claims width x height.
inline Bytes TiffBomb(std::uint32_t width, std::uint32_t height) {
  Bytes out;
  Text(out, std::string("II*\0", 4));
  Put(out, 8, 4, false);
  Put(out, 2, 2, false);
  for (auto [tag, value] : {std::pair<unsigned, std::uint32_t>{256, width}, {257, height}}) {
    Put(out, tag, 2, false), Put(out, 4, 2, false), Put(out, 1, 4, false), Put(out, value, 4, false);
  }
  Put(out, 0, 4, false);
  return out;
}

inline Bytes QoiStart(std::uint32_t width, std::uint32_t height) {
  Bytes out;
  Text(out, "qoif");
  Put(out, width, 4, true), Put(out, height, 4, true);
  out.insert(out.end(), {4, 0});
  return out;
}

inline Bytes TgaStart(unsigned width, unsigned height) {
  Bytes out = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  Put(out, width, 2, false), Put(out, height, 2, false);
  out.insert(out.end(), {32, 0x28});  // 32 bits, top row first, 8 bits of alpha
  return out;
}

// SVG has no bomb: it is drawn to fit a box of the decoder's own.
inline Bytes Svg(int width, int height, const std::string& body) {
  Bytes out;
  Text(out, "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(width) + "\" height=\"" +
                std::to_string(height) + "\">" + body + "</svg>\n");
  return out;
}

// 78 bytes: an XPM whose colour line is only "f". SDL2_image 2.6.3 dies of
// a segmentation fault on it.
inline Bytes XpmColourLineF() {
  Bytes out;
  Text(out, "/* XPM */\nstatic char *images[] = {\n\"8 8 1 1\",\n\"f\",\n\"aaaaaaaa\",\n\"aaaaaaaa\"\n};\n");
  return out;
}

struct Case {
  const char* name;  // with the extension the format goes by
  Bytes bytes;
  const char* claimed;  // "WIDTHxHEIGHT", as the refusal says it
  bool rare = false;
};

// A header per format that claims far more pixels than may be decoded.
inline std::vector<Case> Bombs() {
  Bytes xcf;
  Text(xcf, std::string("gimp xcf file\0", 14));
  Put(xcf, 40000, 4, true), Put(xcf, 40000, 4, true), Put(xcf, 0, 4, true);
  Bytes pcx = {0x0A, 5, 1, 8};
  Put(pcx, 0, 2, false), Put(pcx, 0, 2, false), Put(pcx, 59999, 2, false), Put(pcx, 59999, 2, false);
  pcx.resize(128, 0);
  Bytes lbm;
  Text(lbm, "FORM");
  Put(lbm, 32, 4, true);
  Text(lbm, "ILBMBMHD");
  Put(lbm, 20, 4, true), Put(lbm, 50000, 2, true), Put(lbm, 50000, 2, true);
  lbm.resize(48, 0);
  Bytes pnm, xpm;
  Text(pnm, "P6\n# a comment\n100000 100000\n255\n");
  Text(xpm, "/* XPM */\nstatic char *x[] = {\n\"90000 90000 1 1\",\n\"a c #000000\",\n};\n");
  return {
      {"bomb.png", PngBomb(30000, 30000), "30000x30000"},
      {"grey.png", PngBomb(11500, 11500), "11500x11500"},
      {"bomb.gif", GifBomb(65535, 65535), "65535x65535"},
      {"bomb.jpg", JpegBomb(20000, 20000), "20000x20000"},
      {"bomb.bmp", BmpBomb(40000, -40000), "40000x40000"},
      {"bomb.webp", WebpBomb(16384, 16384), "16384x16384"},
      {"bomb.tif", TiffBomb(100000, 100000), "100000x100000"},
      {"bomb.qoi", QoiStart(50000, 50000), "50000x50000"},
      {"bomb.tga", TgaStart(65535, 65535), "65535x65535"},
      {"bomb.xcf", xcf, "40000x40000", true},
      {"bomb.pcx", pcx, "60000x60000", true},
      {"bomb.lbm", lbm, "50000x50000", true},
      {"bomb.ppm", pnm, "100000x100000", true},
      {"bomb.xpm", xpm, "90000x90000", true},
  };
}

// A width x height picture, dark in the middle third of its columns and
// white elsewhere, in the formats written by hand here.
inline unsigned char ToneAt(unsigned x, unsigned width) { return x >= width / 3 && x < 2 * width / 3 ? 0 : 255; }

inline Bytes Tga(unsigned width, unsigned height) {
  Bytes out = TgaStart(width, height);
  for (unsigned y = 0; y < height; ++y)
    for (unsigned x = 0; x < width; ++x) {
      unsigned char v = ToneAt(x, width);
      out.insert(out.end(), {v, v, v, 255});
    }
  return out;
}

inline Bytes Qoi(unsigned width, unsigned height) {
  Bytes out = QoiStart(width, height);
  for (unsigned y = 0; y < height; ++y)
    for (unsigned x = 0; x < width; ++x) {
      unsigned char v = ToneAt(x, width);
      out.insert(out.end(), {0xFF, v, v, v, 255});  // QOI_OP_RGBA: never a reference to an earlier pixel
    }
  out.insert(out.end(), {0, 0, 0, 0, 0, 0, 0, 1});
  return out;
}

// An uncompressed RGB TIFF, one strip.
inline Bytes Tiff(unsigned width, unsigned height) {
  Bytes out;
  Text(out, std::string("II*\0", 4));
  const std::uint32_t entries = 10, ifdEnd = 8 + 2 + entries * 12 + 4, bits = ifdEnd, pixels = bits + 6;
  Put(out, 8, 4, false);
  Put(out, entries, 2, false);
  auto entry = [&out](unsigned tag, unsigned type, std::uint32_t count, std::uint32_t value) {
    Put(out, tag, 2, false), Put(out, type, 2, false), Put(out, count, 4, false);
    Put(out, value, type == 3 && count == 1 ? 2 : 4, false);
    if (type == 3 && count == 1) Put(out, 0, 2, false);
  };
  entry(256, 4, 1, width);
  entry(257, 4, 1, height);
  entry(258, 3, 3, bits);  // 8, 8, 8, after the directory
  entry(259, 3, 1, 1);     // no compression
  entry(262, 3, 1, 2);     // RGB
  entry(273, 4, 1, pixels);
  entry(277, 3, 1, 3);
  entry(278, 4, 1, height);
  entry(279, 4, 1, width * height * 3);
  entry(284, 3, 1, 1);
  Put(out, 0, 4, false);
  for (int i = 0; i < 3; ++i) Put(out, 8, 2, false);
  for (unsigned y = 0; y < height; ++y)
    for (unsigned x = 0; x < width; ++x) out.insert(out.end(), 3, ToneAt(x, width));
  return out;
}

}  // namespace hostile
