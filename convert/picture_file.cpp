// The picture file that the effect's loader reads, as bytes: no file here,
// so that it builds wherever the core does (the web page too).
#include "convert/picture_file.h"
#include "core/bitmap.h"
#include "core/frame.h"

namespace {

constexpr unsigned char kParticleIndex = 0;
constexpr unsigned char kBackgroundIndex = 255;
constexpr std::size_t kPaletteBytes = 256 * 4;

template <typename Record> void Append(std::vector<unsigned char>& out, const Record& record) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(&record);
  out.insert(out.end(), bytes, bytes + sizeof record);
}

}  // namespace

std::vector<unsigned char> EncodePictureBmp(const std::vector<unsigned char>& marks) {
  constexpr std::size_t kPixelOffset = sizeof(BMPHeader) + sizeof(BMPInfoHeader) + kPaletteBytes;
  BMPHeader hdr{};
  hdr.bfType[0] = 'B';
  hdr.bfType[1] = 'M';
  hdr.size = static_cast<std::int32_t>(kPixelOffset + kScreenSize);
  hdr.offBits = static_cast<std::int32_t>(kPixelOffset);
  BMPInfoHeader infHdr{};
  infHdr.biSize = sizeof(BMPInfoHeader);
  infHdr.biWidth = kScreenWidth;
  infHdr.biHeight = kScreenHeight;  // positive: bottom row first
  infHdr.biPlanes = 1;
  infHdr.biBitCount = 8;
  infHdr.biSizeImage = kScreenSize;
  infHdr.biXPelsPerMeter = 2835;  // 72 dots per inch
  infHdr.biYPelsPerMeter = 2835;
  infHdr.biClrUsed = 256;

  std::vector<unsigned char> out;
  out.reserve(kPixelOffset + kScreenSize);
  Append(out, hdr);
  Append(out, infHdr);
  for (int i = 0; i < 256; ++i) {  // blue, green, red, unused
    unsigned char v = i == kParticleIndex ? 0 : 255;
    out.insert(out.end(), {v, v, v, 0});
  }
  for (int row = kScreenHeight - 1; row >= 0; --row)
    for (int x = 0; x < kScreenWidth; ++x)
      out.push_back(marks[static_cast<std::size_t>(row * kScreenWidth + x)] ? kParticleIndex : kBackgroundIndex);
  return out;
}
