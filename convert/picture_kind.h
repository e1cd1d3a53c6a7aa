// What kind of picture a file holds, told from its first bytes (or, for TGA,
// which has no signature, from its name), and the size its header claims,
// read before any decoder sees the file so that a picture too large to
// decode is refused for the few bytes it takes to claim it. No decoder here.
#pragma once

#include <cstddef>
#include <string>

enum class PictureKind {
  kUnknown,
  // The formats pictures come in today.
  kPng,
  kJpeg,
  kGif,
  kBmp,
  kWebp,
  kTiff,
  kQoi,
  kSvg,
  kTga,
  // Old or rare formats, whose decoders are less tried: read only on request.
  kXpm,
  kXcf,
  kPcx,
  kLbm,
  kPnm,
  kXv,
  kIco,
  kCur
};

// Every signature lies within a file's first 4 KiB.
constexpr std::size_t kSignatureBytes = 4096;

// The kind the signature at the start of bytes names; failing that, TGA for
// a name ending in .tga (any case); kUnknown otherwise.
PictureKind KindOf(const unsigned char* bytes, std::size_t size, const std::string& name);

const char* KindName(PictureKind kind);  // "PNG", "JPEG", ...
bool IsRareKind(PictureKind kind);

// The names of the usual kinds and of the rare ones, for messages and help.
extern const char kUsualKinds[];  // "PNG, JPEG, GIF, BMP, WebP, TIFF, QOI, SVG and TGA"
extern const char kRareKinds[];   // "XPM, XCF, PCX, LBM, PNM, XV, ICO and CUR"

// The largest input read, picture or font, and what one larger is:
// "too large (over 256 MiB)".
constexpr long long kMaxInputBytes = 256LL << 20;
std::string TooLargeInput();

// The largest picture decoded, in pixels (8192 x 8192), and along one side.
constexpr long long kMaxDecodedPixels = 1LL << 26;
constexpr long long kMaxDecodedSide = 1LL << 16;

// SVG has no size of its own worth trusting: it is drawn to fit this box.
constexpr int kSvgDrawWidth = 1280, kSvgDrawHeight = 960;

// The width and height the header claims, when the bytes hold a header that
// says; false when it does not (cut short, or a kind without one).
bool HeaderSize(PictureKind kind, const unsigned char* bytes, std::size_t size, long long& width, long long& height);

// An empty string when a picture of width x height may be decoded, else why
// not, with the limits.
std::string SizeRefusal(long long width, long long height);
