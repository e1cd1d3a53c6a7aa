// Signatures and header sizes, each read within the given bytes only.
#include "convert/picture_kind.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <string_view>

// Tells which kind of picture a block of bytes holds and what width and height its header claims,
// without decoding a pixel. KindOf picks the kind from the signature or name; HeaderSize takes
// that kind and reads the size at fixed offsets, or walks the blocks of formats where it has no
// fixed place. SizeRefusal then turns a claimed size into an empty string or a message. The
// readers share a bounds-checked view of the caller's memory, and nothing is kept between calls.
const char kUsualKinds[] = "PNG, JPEG, GIF, BMP, WebP, TIFF, QOI, SVG and TGA";
// Kept in step by hand with KindName and with the kinds that IsRareKind accepts.
const char kRareKinds[] = "XPM, XCF, PCX, LBM, PNM, XV, ICO and CUR";

namespace {

// A view of the caller's bytes, which must outlive it. At, Big and Little do not check their
// range: ask Has or Starts first.
class Bytes {
 public:
  Bytes(const unsigned char* bytes, std::size_t size) : bytes_(bytes), size_(size) {}
  // Subtracts instead of adding at + n, which could wrap round for a huge offset taken from a file
  // and seem to fit.
  bool Has(std::size_t at, std::size_t n) const { return at <= size_ && n <= size_ - at; }
  bool Starts(std::size_t at, std::string_view text) const {
    return Has(at, text.size()) && std::memcmp(bytes_ + at, text.data(), text.size()) == 0;
  }
  unsigned At(std::size_t at) const { return bytes_[at]; }
  // Most significant byte first: 01 40 gives 0x0140, or 320. n is at most 4, the width of the
  // result.
  std::uint32_t Big(std::size_t at, int n) const {
    std::uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = v << 8 | bytes_[at + static_cast<std::size_t>(i)];
    return v;
  }
  // Runs from the last byte down, so the first ends up lowest: 40 01 gives 320.
  std::uint32_t Little(std::size_t at, int n) const {
    std::uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = v << 8 | bytes_[at + static_cast<std::size_t>(i)];
    return v;
  }
  std::size_t size() const { return size_; }
  std::string_view Text(std::size_t limit) const {
    return {reinterpret_cast<const char*>(bytes_), std::min(size_, limit)};
  }

 private:
  const unsigned char* bytes_;
  std::size_t size_;
};

bool EndsWithNoCase(const std::string& name, std::string_view suffix) {
  if (name.size() < suffix.size()) return false;
  // The size check above keeps name.end() minus the suffix from landing before the start of the
  // name. The casts matter because tolower is undefined for negative char values.
  return std::equal(suffix.begin(), suffix.end(), name.end() - static_cast<long>(suffix.size()), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  });
}

bool Pnm(const Bytes& b) {
  // The white space after the digit is required, so that a text merely beginning with P and a
  // digit does not pass.
  return b.Has(0, 3) && b.At(0) == 'P' && b.At(1) >= '1' && b.At(1) <= '6' && std::isspace(static_cast<int>(b.At(2)));
}

// Whether "<svg" appears in the first 4 KiB, as SDL2_image itself looks for it.
bool Svg(const Bytes& b) { return b.Text(kSignatureBytes).find("<svg") != std::string_view::npos; }

// The decimal numbers of a text header, skipping white space and # comments.
bool ReadNumbers(const Bytes& b, std::size_t at, long long* numbers, int count) {
  for (int k = 0; k < count; ++k) {
    for (;;) {
      if (!b.Has(at, 1)) return false;
      if (b.At(at) == '#') {
        while (b.Has(at, 1) && b.At(at) != '\n') ++at;
      } else if (std::isspace(static_cast<int>(b.At(at)))) {
        ++at;
      } else {
        break;
      }
    }
    if (!std::isdigit(static_cast<int>(b.At(at)))) return false;
    // The value is capped at 2^40, so a long run of digits cannot overflow, yet stays far above
    // kMaxDecodedSide and is still refused.
    long long v = 0;
    for (; b.Has(at, 1) && std::isdigit(static_cast<int>(b.At(at))); ++at)
      v = std::min(v * 10 + (b.At(at) - '0'), 1LL << 40);
    numbers[k] = v;
  }
  return true;
}

// Walks the marker segments from behind the two-byte start marker until a frame header, the only
// segment that holds the size.
bool JpegSize(const Bytes& b, long long& width, long long& height) {
  std::size_t at = 2;
  for (;;) {
    while (b.Has(at, 1) && b.At(at) == 0xFF) ++at;  // fill bytes before a marker
    if (!b.Has(at, 1)) return false;
    unsigned marker = b.At(at++);
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) continue;  // no length
    if (marker == 0xD9 || !b.Has(at, 2)) return false;
    // The length counts its own two bytes but not the marker, so adding it to at lands on the next
    // marker.
    std::size_t length = b.Big(at, 2);
    // C4, C8 and CC lie in the range of the frame markers but are not frames: their bytes would be
    // misread as a size.
    bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      if (!b.Has(at, 7)) return false;
      height = b.Big(at + 3, 2);
      width = b.Big(at + 5, 2);
      return true;
    }
    if (length < 2) return false;
    at += length;
  }
}

bool GifSize(const Bytes& b, long long& width, long long& height) {
  if (!b.Has(0, 13)) return false;
  width = b.Little(6, 2);
  height = b.Little(8, 2);
  // The first image may be larger than the screen it claims to sit on.
  std::size_t at = 13;
  // A global colour table of 3 bytes per colour follows the header; its low three bits give the
  // size, so 7 means 3 << 8, or 768 bytes.
  if (b.At(10) & 0x80) at += 3u << ((b.At(10) & 7) + 1);
  while (b.Has(at, 1)) {
    unsigned block = b.At(at);
    if (block == 0x2C) {
      if (!b.Has(at, 9)) return true;
      width = std::max<long long>(width, b.Little(at + 5, 2));
      height = std::max<long long>(height, b.Little(at + 7, 2));
      return true;
    }
    // Anything but an extension ends the walk, and the screen size already read stands as the
    // answer.
    if (block != 0x21 || !b.Has(at, 2)) return true;
    at += 2;  // an extension: its sub-blocks up to the empty one
    while (b.Has(at, 1) && b.At(at) != 0) at += b.At(at) + 1u;
    ++at;
  }
  return true;
}

bool WebpSize(const Bytes& b, long long& width, long long& height) {
  if (b.Starts(12, "VP8X") && b.Has(24, 6)) {
    width = b.Little(24, 3) + 1LL;
    height = b.Little(27, 3) + 1LL;
    return true;
  }
  if (b.Starts(12, "VP8L") && b.Has(21, 4)) {
    // Two 14-bit fields, each one less than the size, packed from the lowest bit: 0x3FFF means
    // 16384.
    std::uint32_t bits = b.Little(21, 4);
    width = (bits & 0x3FFF) + 1LL;
    height = (bits >> 14 & 0x3FFF) + 1LL;
    return true;
  }
  if (b.Starts(12, "VP8 ") && b.Has(26, 4)) {
    // The top two bits of each field are a scaling hint and not part of the size.
    width = b.Little(26, 2) & 0x3FFF;
    height = b.Little(28, 2) & 0x3FFF;
    return true;
  }
  return false;
}

bool TiffSize(const Bytes& b, long long& width, long long& height) {
  if (!b.Has(0, 8)) return false;
  bool big = b.At(0) == 'M';
  // The first byte of the file decides the byte order of every number after it.
  auto read = [&](std::size_t at, int n) { return big ? b.Big(at, n) : b.Little(at, n); };
  std::size_t ifd = read(4, 4);
  if (!b.Has(ifd, 2)) return false;
  std::size_t entries = read(ifd, 2);
  bool haveWidth = false, haveHeight = false;
  // Each directory entry is 12 bytes, after a two-byte count. The check on each entry stops the
  // loop at the end of the bytes, whatever count is claimed.
  for (std::size_t e = 0; e < entries && b.Has(ifd + 2 + 12 * e, 12); ++e) {
    std::size_t at = ifd + 2 + 12 * e;
    unsigned tag = read(at, 2), type = read(at + 2, 2);
    long long value = type == 3 ? read(at + 8, 2) : type == 4 ? read(at + 8, 4) : -1;
    if (value < 0) continue;
    if (tag == 256) width = value, haveWidth = true;
    if (tag == 257) height = value, haveHeight = true;
  }
  return haveWidth && haveHeight;
}

bool XpmSize(const Bytes& b, long long& width, long long& height) {
  std::string_view text = b.Text(65536);
  std::size_t brace = text.find('{');
  // The first string after the brace starts with width and height: "16 18 2 1" gives 16 and 18. A
  // missing brace passes npos on, so one test below covers both.
  std::size_t quote = brace == std::string_view::npos ? brace : text.find('"', brace);
  if (quote == std::string_view::npos) return false;
  long long numbers[2];
  if (!ReadNumbers(b, quote + 1, numbers, 2)) return false;
  width = numbers[0];
  height = numbers[1];
  return true;
}

}  // namespace

// The order matters: long signatures come first, so a PNG named x.tga is still a PNG, and the
// search for "<svg" anywhere in the text comes last.
PictureKind KindOf(const unsigned char* bytes, std::size_t size, const std::string& name) {
  Bytes b(bytes, size);
  if (b.Starts(0, "\x89PNG\r\n\x1a\n")) return PictureKind::kPng;
  if (b.Starts(0, "\xFF\xD8\xFF")) return PictureKind::kJpeg;
  if (b.Starts(0, "GIF87a") || b.Starts(0, "GIF89a")) return PictureKind::kGif;
  if (b.Starts(0, "BM")) return PictureKind::kBmp;
  if (b.Starts(0, "RIFF") && b.Starts(8, "WEBP")) return PictureKind::kWebp;
  // The length is given because the signature holds a zero byte, at which a plain literal would be
  // cut.
  if (b.Starts(0, std::string_view("II*\0", 4)) || b.Starts(0, std::string_view("MM\0*", 4))) return PictureKind::kTiff;
  if (b.Starts(0, "qoif")) return PictureKind::kQoi;
  if (b.Starts(0, "gimp xcf")) return PictureKind::kXcf;
  if (b.Starts(0, "FORM") && (b.Starts(8, "ILBM") || b.Starts(8, "PBM "))) return PictureKind::kLbm;
  if (b.Starts(0, "/* XPM */")) return PictureKind::kXpm;
  if (b.Starts(0, "P7 332")) return PictureKind::kXv;
  if (Pnm(b)) return PictureKind::kPnm;
  // TGA has no signature, and the weak ones below could be taken for its
  // first bytes: its name decides first.
  if (EndsWithNoCase(name, ".tga")) return PictureKind::kTga;
  // An icon file with no images in its count is not taken for one.
  bool icons = b.Has(0, 6) && b.Little(4, 2) != 0;
  if (icons && b.Starts(0, std::string_view("\0\0\1\0", 4))) return PictureKind::kIco;
  if (icons && b.Starts(0, std::string_view("\0\0\2\0", 4))) return PictureKind::kCur;
  if (b.Has(0, 4) && b.At(0) == 0x0A && b.At(1) <= 5 && b.At(2) == 1) return PictureKind::kPcx;
  if (Svg(b)) return PictureKind::kSvg;
  return PictureKind::kUnknown;
}

const char* KindName(PictureKind kind) {
  // There is no default, so that compilers which check enum switches can point out a kind without
  // a name.
  switch (kind) {
    case PictureKind::kPng: return "PNG";
    case PictureKind::kJpeg: return "JPEG";
    case PictureKind::kGif: return "GIF";
    case PictureKind::kBmp: return "BMP";
    case PictureKind::kWebp: return "WebP";
    case PictureKind::kTiff: return "TIFF";
    case PictureKind::kQoi: return "QOI";
    case PictureKind::kSvg: return "SVG";
    case PictureKind::kTga: return "TGA";
    case PictureKind::kXpm: return "XPM";
    case PictureKind::kXcf: return "XCF";
    case PictureKind::kPcx: return "PCX";
    case PictureKind::kLbm: return "LBM";
    case PictureKind::kPnm: return "PNM";
    case PictureKind::kXv: return "XV";
    case PictureKind::kIco: return "ICO";
    case PictureKind::kCur: return "CUR";
    case PictureKind::kUnknown: break;
  }
  return "unknown";
}

// Relies on the order of the enum: a new usual kind must go before kXpm, a rare one after it.
bool IsRareKind(PictureKind kind) { return kind >= PictureKind::kXpm; }

// The kind must come from KindOf for the same bytes, as most signatures are not checked again. Use
// width and height only on true: a TIFF may set one and still return false.
bool HeaderSize(PictureKind kind, const unsigned char* bytes, std::size_t size, long long& width, long long& height) {
  Bytes b(bytes, size);
  switch (kind) {
    case PictureKind::kPng:
      if (!b.Starts(12, "IHDR") || !b.Has(16, 8)) return false;
      width = b.Big(16, 4), height = b.Big(20, 4);
      return true;
    case PictureKind::kJpeg: return JpegSize(b, width, height);
    case PictureKind::kGif: return GifSize(b, width, height);
    case PictureKind::kBmp: {
      if (!b.Has(14, 4)) return false;
      // The old 12-byte header has 16-bit sides, the later ones 32-bit sides.
      bool core = b.Little(14, 4) == 12;
      if (!b.Has(18, core ? 4 : 8)) return false;
      // Signed: a negative height means the rows run top down.
      width = core ? b.Little(18, 2) : static_cast<long long>(static_cast<std::int32_t>(b.Little(18, 4)));
      height = core ? b.Little(20, 2) : static_cast<long long>(static_cast<std::int32_t>(b.Little(22, 4)));
      // The values are already 64 bits wide, so even -2^31 can be negated.
      width = width < 0 ? -width : width, height = height < 0 ? -height : height;
      return true;
    }
    case PictureKind::kWebp: return WebpSize(b, width, height);
    case PictureKind::kTiff: return TiffSize(b, width, height);
    case PictureKind::kQoi:
      if (!b.Has(4, 8)) return false;
      width = b.Big(4, 4), height = b.Big(8, 4);
      return true;
    case PictureKind::kTga:
      if (!b.Has(12, 4)) return false;
      width = b.Little(12, 2), height = b.Little(14, 2);
      return true;
    case PictureKind::kXcf:
      if (!b.Has(14, 8)) return false;
      width = b.Big(14, 4), height = b.Big(18, 4);
      return true;
    case PictureKind::kPcx:
      if (!b.Has(4, 8)) return false;
      // The header holds the first and last column, both included: 0 to 319 is 320 wide.
      width = static_cast<long long>(b.Little(8, 2)) - b.Little(4, 2) + 1;
      height = static_cast<long long>(b.Little(10, 2)) - b.Little(6, 2) + 1;
      return true;
    case PictureKind::kLbm:
      if (!b.Starts(12, "BMHD") || !b.Has(20, 4)) return false;
      width = b.Big(20, 2), height = b.Big(22, 2);
      return true;
    case PictureKind::kPnm: {
      long long numbers[2];
      if (!ReadNumbers(b, 2, numbers, 2)) return false;
      width = numbers[0], height = numbers[1];
      return true;
    }
    case PictureKind::kXpm: return XpmSize(b, width, height);
    default: return false;  // SVG is drawn to a size of our own; XV, ICO, CUR say little
  }
}

std::string TooLargeInput() { return "too large (over " + std::to_string(kMaxInputBytes >> 20) + " MiB)"; }

std::string SizeRefusal(long long width, long long height) {
  // The sides are tested first, which keeps the product at no more than 2^32. The limits
  // themselves pass: 8192 x 8192 is allowed, 8193 x 8192 is not.
  if (width <= kMaxDecodedSide && height <= kMaxDecodedSide && width * height <= kMaxDecodedPixels) return "";
  return "the picture is " + std::to_string(width) + "x" + std::to_string(height) +
         " pixels, more than can be decoded (at most " + std::to_string(kMaxDecodedPixels) + " pixels, " +
         std::to_string(kMaxDecodedSide) + " a side)";
}
