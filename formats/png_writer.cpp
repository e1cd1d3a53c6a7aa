/*
 * Writes one screen picture as a palette PNG through libpng, to an open stream or to a named file
 * that is committed only after the whole picture was written. WritePngStream prepares the colours,
 * scale and row buffer, and Encode drives libpng. Any libpng error jumps back into Encode, which
 * frees the structs and returns false with the cause left in the shared PngWriteState.
 */
#include "formats/png_writer.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstring>
#include <memory>
#include <numeric>

#include "files/atomic_file.h"
#include "formats/palette.h"

namespace {

// libpng reports errors by calling back and expects no return: the message is
// kept here and the write jumps back to its setjmp.
struct PngWriteState {
  std::FILE* stream;
  char cause[256];
};

PngWriteState* StateOf(png_structp png) { return static_cast<PngWriteState*>(png_get_error_ptr(png)); }

[[noreturn]] void OnPngError(png_structp png, png_const_charp message) {
  PngWriteState* state = StateOf(png);
  // A cause already set by WriteBytes or FlushBytes is the system's own reason, so the general
  // "write failed" must not replace it.
  if (state->cause[0] == '\0') std::snprintf(state->cause, sizeof state->cause, "%s", message);
  png_longjmp(png, 1);
}

// Given to libpng because its default handler prints warnings to stderr.
void OnPngWarning(png_structp, png_const_charp) {}

void WriteBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* state = static_cast<PngWriteState*>(png_get_io_ptr(png));
  if (std::fwrite(data, 1, length, state->stream) != length) {
    std::snprintf(state->cause, sizeof state->cause, "%s", std::strerror(errno));
    png_error(png, "write failed");
  }
}

void FlushBytes(png_structp png) {
  auto* state = static_cast<PngWriteState*>(png_get_io_ptr(png));
  if (std::fflush(state->stream) != 0) {
    std::snprintf(state->cause, sizeof state->cause, "%s", std::strerror(errno));
    png_error(png, "write failed");
  }
}

// Only plain data lives across the setjmp, as longjmp requires.
bool Encode(PngWriteState& state, const unsigned char* pixels, const png_color* colours, const FrameScale& scale,
            PngAspect aspect, unsigned char* row) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, OnPngError, OnPngWarning);
  if (png == nullptr) {
    std::snprintf(state.cause, sizeof state.cause, "out of memory");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  // setjmp returns 0 when first called and nonzero when OnPngError jumps here, so one branch
  // cleans up after both a failed allocation and a later error. An empty cause means the info
  // struct could not be made.
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    if (state.cause[0] == '\0') std::snprintf(state.cause, sizeof state.cause, "out of memory");
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &state, WriteBytes, FlushBytes);
  const FrameSize size = scale.size;
  png_set_IHDR(png, info, static_cast<png_uint_32>(size.width), static_cast<png_uint_32>(size.height), 8,
               PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // Pixels are stored as palette indices, unchanged; with all 256 entries present, every byte
  // value has a colour.
  png_set_PLTE(png, info, colours, 256);
  // Shown at 4:3, a pixel is (4 / width) wide by (3 / height) tall: pHYs
  // gives pixels per unit, so 3 x width across and 4 x height down.
  const int across = 3 * size.width, down = 4 * size.height;
  // At 320 x 200 across is 960 and down 800, which reduce by 160 to 6 and 5, pixels taller than
  // wide. At 320 x 240 both are 960, the pixels are square and no pHYs is needed.
  if (aspect == kPngPixelAspect && across != down) {
    const int common = std::gcd(across, down);
    png_set_pHYs(png, info, static_cast<png_uint_32>(across / common), static_cast<png_uint_32>(down / common),
                 PNG_RESOLUTION_UNKNOWN);
  }
  png_write_info(png, info);
  for (int y = 0; y < size.height; ++y) {
    const unsigned char* source = pixels + static_cast<std::size_t>(scale.sourceRow[y]) * kScreenWidth;
    // At the screen's own width the source row goes out as it is; row is needed only when the
    // width changes. Rows are picked through sourceRow in either case.
    if (scale.size.width == kScreenWidth) {
      png_write_row(png, source);
    } else {
      ScaleRow(source, scale, row);
      png_write_row(png, row);
    }
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool WritePngStream(std::FILE* stream, const std::string& name, const unsigned char* pixels, const DacPalette& palette,
                    FrameSize size, PngAspect aspect, std::string& error) {
  const RgbPalette rgb = PaletteToRgb(palette);
  png_color colours[256];
  for (int i = 0; i < 256; ++i) colours[i] = {rgb.colours[i].r, rgb.colours[i].g, rgb.colours[i].b};
  // Owned here and not in Encode, because a longjmp past an object whose destructor should run is
  // undefined behaviour.
  auto scale = std::make_unique<FrameScale>();
  MakeFrameScale(size, *scale);
  unsigned char row[kLargestShownSize.width];
  // The cause must start empty: the error paths take an empty string to mean that no reason has
  // been recorded yet.
  PngWriteState state{stream, {}};
  if (!Encode(state, pixels, colours, *scale, aspect, row)) {
    error = WriteError(name, state.cause);
    return false;
  }
  return true;
}

bool WritePng(const std::string& path, const unsigned char* pixels, const DacPalette& palette, FrameSize size,
              PngAspect aspect, std::string& error) {
  AtomicFile file;
  if (!AtomicFileOpen(file, path, error)) return false;
  if (!WritePngStream(file.stream, path, pixels, palette, size, aspect, error)) return false;
  return AtomicFileCommit(file, error);
}
