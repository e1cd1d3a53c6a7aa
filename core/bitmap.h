// The picture loader: accepts a BMP of exactly 320 x 200 pixels at 8 bits
// per pixel and marks each pixel of palette index 0 on the screen with
// kMarkColour (255, core/frame.h), the right way up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#pragma pack(push, 1)
struct BMPHeader {
  char bfType[2];
  std::int32_t size;
  std::int16_t reserved1;
  std::int16_t reserved2;
  std::int32_t offBits;
};

struct BMPInfoHeader {
  std::uint32_t biSize;
  std::uint32_t biWidth;
  std::uint32_t biHeight;
  std::uint16_t biPlanes;
  std::uint16_t biBitCount;
  std::uint32_t biCompression;
  std::uint32_t biSizeImage;
  std::uint32_t biXPelsPerMeter;
  std::uint32_t biYPelsPerMeter;
  std::uint32_t biClrUsed;
  std::uint32_t biClrImportant;
};
#pragma pack(pop)

static_assert(sizeof(BMPHeader) == 14 && sizeof(BMPInfoHeader) == 40);

// Where the loader's bytes come from: a file, or a block of memory.
// read returns how many bytes it gave, which may be fewer than asked for;
// seek returns false when the offset cannot be reached.
struct ByteSource {
  void* context;
  std::size_t (*read)(void* context, void* into, std::size_t count);
  bool (*seek)(void* context, std::int32_t offset);
};

// Returns 1 when the picture was accepted and drawn, 0 otherwise.
// Precondition: graphics mode is set and the screen is all 0.
// A file that cannot seek (a pipe, /dev/stdin, a FIFO) is read forward
// only, as ShowBmpStream reads, and gives what a file of its bytes gives.
unsigned char ShowBmp(const char* text);
unsigned char ShowBmpFrom(const ByteSource& source);
unsigned char ShowBmpBytes(const unsigned char* data, std::size_t size);
// Reads the stream forward only, never seeking it.
unsigned char ShowBmpStream(std::FILE* file);

// Whether ShowBmp would accept the picture, by the same checks, without
// reading its pixels or touching the screen. A stream that cannot seek is
// read into as ShowBmp would read it, and so is no longer whole after.
unsigned char BmpAccepted(const char* text);
unsigned char BmpBytesAccepted(const unsigned char* data, std::size_t size);
// Reads the picture as ShowBmpBytes does, counting the pixels it would
// mark into the report's marks (LastBmpReport()) without touching the
// screen: whether the effect can take them all is known before a run.
unsigned char CountBmpBytesMarks(const unsigned char* data, std::size_t size);

// Why the loader refused the last picture it was given (by any of the
// functions above), for a message that says why.
enum class BmpRefusal {
  kNone,              // taken
  kNoName,            // no picture was named
  kCannotOpen,        // error holds errno
  kCannotRead,        // error holds errno: a read failed (a directory, say)
  kNotBmp,            // it does not begin with "BM" (an empty file neither)
  kWrongSize,         // not 320 x 200 at 8 bits per pixel, or cut short in the header
  kNegativeOffset,    // offBits points before the file
  kOffsetOutOfReach,  // the pixels lie in a stream's bytes that are gone by
  kNoMemory,
};

// What the loader found in the last picture it was given.
struct BmpReport {
  BmpRefusal refusal = BmpRefusal::kNone;
  int error = 0;
  bool readOnce = false;        // read forward as a stream: its bytes are gone
  std::size_t headerBytes = 0;  // of the two headers', as many as the picture held
  BMPHeader header = {};        // as read: zero past the picture's end
  BMPInfoHeader info = {};
  long marks = 0;  // pixels marked on the screen, when taken
};

const BmpReport& LastBmpReport();
