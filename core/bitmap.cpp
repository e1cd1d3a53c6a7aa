#include "core/bitmap.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/frame.h"
#include "core/vga.h"

namespace {

constexpr std::uint32_t kWidth = 320;
constexpr std::uint32_t kHeight = 200;
constexpr std::uint16_t kBitCount = 8;
constexpr std::size_t kRowBytes = 320;  // a multiple of 4: rows carry no padding

BmpReport report;

// A failed read is the picture's refusal when its headers come up short.
std::size_t ReadFromFile(std::FILE* file, void* into, std::size_t count) {
  std::size_t got = std::fread(into, 1, count, file);
  if (got < count && std::ferror(file)) report.error = errno;
  return got;
}

std::size_t ReadFile(void* context, void* into, std::size_t count) {
  return ReadFromFile(static_cast<std::FILE*>(context), into, count);
}

bool SeekFile(void* context, std::int32_t offset) {
  return std::fseek(static_cast<std::FILE*>(context), offset, SEEK_SET) == 0;
}

struct Memory {
  const unsigned char* data;
  std::size_t size;
  std::size_t position;
};

std::size_t ReadMemory(void* context, void* into, std::size_t count) {
  auto* memory = static_cast<Memory*>(context);
  std::size_t left = memory->position < memory->size ? memory->size - memory->position : 0;
  std::size_t n = count < left ? count : left;
  if (n > 0) std::memcpy(into, memory->data + memory->position, n);
  memory->position += n;
  return n;
}

bool SeekMemory(void* context, std::int32_t offset) {
  static_cast<Memory*>(context)->position = static_cast<std::size_t>(offset);
  return true;
}

// A stream that cannot seek (a pipe, a FIFO, a terminal), read forward
// only: its first bytes are kept, so that a seek back into them works, and
// a seek forward reads its way there, so the loader sees what it would see
// in a file of the same bytes. The loader reads the two headers before its
// one seek, well within what is kept.
constexpr std::size_t kKeptBytes = 4096;

struct Stream {
  std::FILE* file;
  std::size_t position;  // where the loader reads next
  std::size_t consumed;  // bytes taken from the stream so far
  unsigned char kept[kKeptBytes];
};

std::size_t Take(Stream& stream, unsigned char* into, std::size_t count) {
  std::size_t got = ReadFromFile(stream.file, into, count);
  if (stream.consumed < kKeptBytes) {
    std::size_t keep = got < kKeptBytes - stream.consumed ? got : kKeptBytes - stream.consumed;
    std::memcpy(stream.kept + stream.consumed, into, keep);
  }
  stream.consumed += got;
  return got;
}

std::size_t ReadStream(void* context, void* into, std::size_t count) {
  auto& stream = *static_cast<Stream*>(context);
  auto* out = static_cast<unsigned char*>(into);
  std::size_t n = 0;
  if (stream.position < stream.consumed) {  // kept, as the seek made sure
    std::size_t left = stream.consumed - stream.position;
    n = count < left ? count : left;
    std::memcpy(out, stream.kept + stream.position, n);
    stream.position += n;
  }
  unsigned char skipped[kKeptBytes];
  while (stream.consumed < stream.position) {
    std::size_t gap = stream.position - stream.consumed;
    if (Take(stream, skipped, gap < sizeof skipped ? gap : sizeof skipped) == 0) return n;
  }
  std::size_t got = Take(stream, out + n, count - n);
  stream.position += got;
  return n + got;
}

bool SeekStream(void* context, std::int32_t offset) {
  auto& stream = *static_cast<Stream*>(context);
  std::size_t to = static_cast<std::size_t>(offset);
  if (to < stream.consumed && stream.consumed > kKeptBytes) return false;  // gone by
  stream.position = to;
  return true;
}

bool Refuse(BmpRefusal refusal) {
  report.refusal = refusal;
  return false;
}

// The loader's checks, in its order: the signature, the dimensions and
// depth, then the seek to the pixels. The headers as read go into the
// report.
bool HeadersAccepted(const ByteSource& source) {
  BMPHeader& hdr = report.header;
  BMPInfoHeader& infHdr = report.info;
  // What a short file does not supply stays zero and fails the checks below.
  std::memset(&hdr, 0, sizeof hdr);
  std::memset(&infHdr, 0, sizeof infHdr);

  report.headerBytes = source.read(source.context, &hdr, sizeof hdr);
  if (hdr.bfType[0] != 'B' || hdr.bfType[1] != 'M') return Refuse(BmpRefusal::kNotBmp);
  report.headerBytes += source.read(source.context, &infHdr, sizeof infHdr);
  if (infHdr.biWidth != kWidth) return Refuse(BmpRefusal::kWrongSize);
  if (infHdr.biHeight != kHeight) return Refuse(BmpRefusal::kWrongSize);
  if (infHdr.biBitCount != kBitCount) return Refuse(BmpRefusal::kWrongSize);

  if (hdr.offBits < 0) return Refuse(BmpRefusal::kNegativeOffset);
  return source.seek(source.context, hdr.offBits) || Refuse(BmpRefusal::kOffsetOutOfReach);
}

// A report of its own for each picture.
void StartReport() { report = BmpReport{}; }

// Hands the open file to the check: as a file that seeks, or as a stream.
// A read that failed is the refusal, whatever the bytes it did not give.
template <class Check> auto WithFileSource(std::FILE* file, Check check) {
  report.readOnce = std::fseek(file, 0, SEEK_CUR) != 0;
  Stream stream{file, 0, 0, {}};
  auto taken = report.readOnce ? check(ByteSource{&stream, ReadStream, SeekStream})
                               : check(ByteSource{file, ReadFile, SeekFile});
  if (!taken && report.error != 0) report.refusal = BmpRefusal::kCannotRead;
  return taken;
}

// Opens the named picture for the check, or says why it cannot.
std::FILE* OpenPicture(const char* text) {
  StartReport();
  if (text == nullptr) {
    Refuse(BmpRefusal::kNoName);
    return nullptr;
  }
  std::FILE* file = std::fopen(text, "rb");
  if (file == nullptr) {
    report.error = errno;
    Refuse(BmpRefusal::kCannotOpen);
  }
  return file;
}

// Marks the picture's black pixels on screen, or only counts them into the
// report when screen is null.
unsigned char Load(const ByteSource& source, unsigned char* screen) {
  if (!HeadersAccepted(source)) return 0;

  auto* bmpData = static_cast<unsigned char*>(std::malloc(kScreenSize));
  if (bmpData == nullptr) return Refuse(BmpRefusal::kNoMemory);
  // Pixels that the file does not supply count as not black.
  std::size_t supplied = source.read(source.context, bmpData, kScreenSize);

  // The file holds the bottom row first: file row r is screen row 199 - r.
  for (std::size_t r = 0; r < kHeight; ++r) {
    std::size_t screenRow = (kHeight - 1 - r) * kRowBytes;
    for (std::size_t x = 0; x < kWidth; ++x) {
      std::size_t i = r * kRowBytes + x;
      if (i < supplied && bmpData[i] == 0) {
        if (screen != nullptr) screen[screenRow + x] = kMarkColour;
        ++report.marks;
      }
    }
  }
  std::free(bmpData);
  return 1;
}

}  // namespace

const BmpReport& LastBmpReport() { return report; }

unsigned char ShowBmpFrom(const ByteSource& source) {
  StartReport();
  return Load(source, vMem);
}

unsigned char ShowBmp(const char* text) {
  std::FILE* file = OpenPicture(text);
  if (file == nullptr) return 0;
  unsigned char accepted = WithFileSource(file, [](const ByteSource& source) { return Load(source, vMem); });
  std::fclose(file);
  return accepted;
}

unsigned char ShowBmpStream(std::FILE* file) {
  StartReport();
  report.readOnce = true;
  Stream stream{file, 0, 0, {}};
  return Load({&stream, ReadStream, SeekStream}, vMem);
}

unsigned char BmpAccepted(const char* text) {
  std::FILE* file = OpenPicture(text);
  if (file == nullptr) return 0;
  bool accepted = WithFileSource(file, [](const ByteSource& source) { return HeadersAccepted(source); });
  std::fclose(file);
  return accepted ? 1 : 0;
}

unsigned char BmpBytesAccepted(const unsigned char* data, std::size_t size) {
  StartReport();
  Memory memory{data, size, 0};
  return HeadersAccepted({&memory, ReadMemory, SeekMemory}) ? 1 : 0;
}

unsigned char ShowBmpBytes(const unsigned char* data, std::size_t size) {
  StartReport();
  Memory memory{data, size, 0};
  return Load({&memory, ReadMemory, SeekMemory}, vMem);
}

unsigned char CountBmpBytesMarks(const unsigned char* data, std::size_t size) {
  StartReport();
  Memory memory{data, size, 0};
  return Load({&memory, ReadMemory, SeekMemory}, nullptr);
}
