#include "formats/gif_writer.h"

#include <gif_lib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "formats/atomic_file.h"
#include "formats/changed.h"
#include "formats/palette.h"

namespace {

int WriteOut(GifFileType* gif, const GifByteType* bytes, int length) {
  auto* recording = static_cast<GifRecording*>(gif->UserData);
  std::size_t written = std::fwrite(bytes, 1, static_cast<std::size_t>(length), recording->stream);
  if (written != static_cast<std::size_t>(length) && recording->writeErrno == 0) {
    recording->writeErrno = errno != 0 ? errno : EIO;
  }
  return static_cast<int>(written);
}

void Fail(GifRecording& r, int gifError) {
  if (r.failed) return;
  r.failed = true;
  r.error = WriteError(r.name, r.writeErrno != 0 ? std::strerror(r.writeErrno) : GifErrorString(gifError));
}

bool SamePalette(const DacPalette& a, const DacPalette& b) { return std::memcmp(a, b, sizeof(DacPalette)) == 0; }

bool SameFrame(const GifFrame& frame, const unsigned char* pixels, const DacPalette& palette) {
  return std::memcmp(frame.pixels, pixels, kScreenSize) == 0 && SamePalette(frame.palette, palette);
}

ColorMapObject* MakeColourMap(const DacPalette& palette) {
  const RgbPalette rgb = PaletteToRgb(palette);
  GifColorType colours[256];
  for (int i = 0; i < 256; ++i) colours[i] = {rgb.colours[i].r, rgb.colours[i].g, rgb.colours[i].b};
  return GifMakeMapObject(256, colours);
}

bool Open(GifRecording& r, const DacPalette& palette) {
  int error = 0;
  r.gif = EGifOpen(&r, WriteOut, &error);
  if (r.gif == nullptr) {
    Fail(r, error);
    return false;
  }
  EGifSetGifVersion(r.gif, true);
  std::memcpy(r.globalPalette, palette, sizeof(DacPalette));
  ColorMapObject* map = MakeColourMap(palette);
  if (map == nullptr) {
    Fail(r, E_GIF_ERR_NOT_ENOUGH_MEM);
    return false;
  }
  int status = EGifPutScreenDesc(r.gif, kScreenWidth, kScreenHeight, 8, 0, map);
  GifFreeMapObject(map);
  // The NETSCAPE2.0 block: sub-block 1 holds the loop count, low byte first.
  const GifByteType loopBytes[3] = {1, static_cast<GifByteType>(r.loop & 0xFF),
                                    static_cast<GifByteType>((r.loop >> 8) & 0xFF)};
  if (status == GIF_ERROR || EGifPutExtensionLeader(r.gif, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
      EGifPutExtensionBlock(r.gif, 11, "NETSCAPE2.0") == GIF_ERROR ||
      EGifPutExtensionBlock(r.gif, 3, loopBytes) == GIF_ERROR || EGifPutExtensionTrailer(r.gif) == GIF_ERROR) {
    Fail(r, r.gif->Error);
    return false;
  }
  return true;
}

// The rectangle of the frame to write over what is shown.
Rect RectToWrite(const unsigned char* shown, const unsigned char* pixels) {
  Rect rect = ChangedRect(shown, pixels);
  if (rect.width == 0) return {0, 0, 1, 1};  // nothing changed: a GIF image holds at least one pixel
  return rect;
}

// An index that no changed pixel of the rectangle takes, or none.
int UnusedIndex(const unsigned char* shown, const unsigned char* pixels, const Rect& rect) {
  bool used[256] = {};
  for (int row = rect.top; row < rect.top + rect.height; ++row) {
    for (int column = rect.left; column < rect.left + rect.width; ++column) {
      std::size_t at = static_cast<std::size_t>(row * kScreenWidth + column);
      if (pixels[at] != shown[at]) used[pixels[at]] = true;
    }
  }
  for (int i = 0; i < 256; ++i) {
    if (!used[i]) return i;
  }
  return NO_TRANSPARENT_COLOR;
}

void WriteFrame(GifRecording& r, const GifFrame& frame, long delayCs) {
  if (r.failed) return;
  if (r.gif == nullptr && !Open(r, frame.palette)) return;
  // A new palette recolours the whole picture, so such a frame is written whole.
  bool whole = !r.anyWritten || !SamePalette(frame.palette, r.shownPalette);
  Rect rect = whole ? Rect{0, 0, kScreenWidth, kScreenHeight} : RectToWrite(r.shown, frame.pixels);

  GraphicsControlBlock control{};
  control.DisposalMode = DISPOSE_DO_NOT;
  control.UserInputFlag = false;
  control.DelayTime = static_cast<int>(std::clamp(delayCs, kGifShortestDelayCs, 65535L));
  // Pixels that stay as they are become one colour that the changed ones do
  // not use, marked transparent: long runs of it cost LZW next to nothing.
  int transparent = whole ? NO_TRANSPARENT_COLOR : UnusedIndex(r.shown, frame.pixels, rect);
  control.TransparentColor = transparent;
  GifByteType controlBytes[4];
  std::size_t controlLength = EGifGCBToExtension(&control, controlBytes);

  ColorMapObject* local = nullptr;
  if (!SamePalette(frame.palette, r.globalPalette) && (local = MakeColourMap(frame.palette)) == nullptr) {
    Fail(r, E_GIF_ERR_NOT_ENOUGH_MEM);
    return;
  }
  bool ok =
      EGifPutExtension(r.gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(controlLength), controlBytes) != GIF_ERROR &&
      EGifPutImageDesc(r.gif, rect.left, rect.top, rect.width, rect.height, false, local) != GIF_ERROR;
  if (local != nullptr) GifFreeMapObject(local);
  GifPixelType line[kScreenWidth];
  for (int row = rect.top; ok && row < rect.top + rect.height; ++row) {
    std::size_t at = static_cast<std::size_t>(row * kScreenWidth + rect.left);
    for (int i = 0; i < rect.width; ++i) {
      unsigned char v = frame.pixels[at + static_cast<std::size_t>(i)];
      line[i] = transparent != NO_TRANSPARENT_COLOR && v == r.shown[at + static_cast<std::size_t>(i)]
                    ? static_cast<GifPixelType>(transparent)
                    : v;
    }
    ok = EGifPutLine(r.gif, line, rect.width) != GIF_ERROR;
  }
  if (!ok) {
    Fail(r, r.gif->Error);
    return;
  }
  std::memcpy(r.shown, frame.pixels, kScreenSize);
  std::memcpy(r.shownPalette, frame.palette, sizeof(DacPalette));
  r.anyWritten = true;
}

}  // namespace

void GifBegin(GifRecording& r, std::FILE* stream, const std::string& name, int loop) {
  GifAbandon(r);
  r.stream = stream;
  r.name = name;
  r.loop = loop;
  r.anyWritten = false;
  r.waitingCount = 0;
  r.failed = false;
  r.writeErrno = 0;
  r.error.clear();
}

void GifAddFrame(GifRecording& r, const unsigned char* pixels, const DacPalette& palette, long startCs) {
  if (r.failed) return;
  if (r.waitingCount > 0 && SameFrame(r.waiting[r.waitingCount - 1], pixels, palette)) return;
  if (r.waitingCount == 2) {
    WriteFrame(r, r.waiting[0], r.waiting[1].startCs - r.waiting[0].startCs);
    r.waiting[0] = r.waiting[1];
    r.waitingCount = 1;
  }
  GifFrame& frame = r.waiting[r.waitingCount++];
  std::memcpy(frame.pixels, pixels, kScreenSize);
  std::memcpy(frame.palette, palette, sizeof(DacPalette));
  frame.startCs = startCs;
}

bool GifFinish(GifRecording& r, long endCs, std::string& error) {
  if (r.waitingCount == 2) {
    GifFrame& first = r.waiting[0];
    GifFrame& last = r.waiting[1];
    // A last frame too short to be shown gives its time to the one before.
    if (endCs - last.startCs < kGifShortestDelayCs) {
      WriteFrame(r, first, endCs - first.startCs);
    } else {
      WriteFrame(r, first, last.startCs - first.startCs);
      WriteFrame(r, last, endCs - last.startCs);
    }
  } else if (r.waitingCount == 1) {
    WriteFrame(r, r.waiting[0], endCs - r.waiting[0].startCs);
  } else if (!r.failed) {
    r.failed = true;
    r.error = WriteError(r.name, "no frames to write");
  }
  r.waitingCount = 0;
  if (r.gif != nullptr) {
    int closeError = 0;
    // EGifCloseFile frees the handle whether or not the trailer could be written.
    if (EGifCloseFile(r.gif, &closeError) == GIF_ERROR) Fail(r, closeError);
    r.gif = nullptr;
  }
  if (!r.failed && std::fflush(r.stream) != 0) {
    r.writeErrno = errno;
    Fail(r, E_GIF_ERR_WRITE_FAILED);
  }
  if (r.failed) error = r.error;
  return !r.failed;
}

void GifAbandon(GifRecording& r) {
  if (r.gif != nullptr) EGifCloseFile(r.gif, nullptr);
  r.gif = nullptr;
  r.waitingCount = 0;
}
