/*
 * Turns one encoded picture held in memory into an answer of RGBA pixels. DecodePicture settles
 * the kind, refuses what is unknown, rare without being asked for, or too large, and enters the
 * sandbox before Load hands the bytes to an SDL2_image loader. SendSurface then converts the
 * decoded surface band by band; it takes any surface, so the text side can send its canvas the
 * same way.
 */
#include "decode/program/picture.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "decode/program/sandbox.h"
#include "convert/picture_kind.h"

namespace {

// Leaves the stream open whether or not the loader succeeds; the caller closes it. The result is
// null for a failed load.
SDL_Surface* Load(PictureKind kind, SDL_RWops* in) {
  switch (kind) {
    case PictureKind::kPng: return IMG_LoadPNG_RW(in);
    case PictureKind::kJpeg: return IMG_LoadJPG_RW(in);
    case PictureKind::kGif: return IMG_LoadGIF_RW(in);
    case PictureKind::kBmp: return IMG_LoadBMP_RW(in);
    case PictureKind::kWebp: return IMG_LoadWEBP_RW(in);
    case PictureKind::kTiff: return IMG_LoadTIF_RW(in);
    case PictureKind::kQoi: return IMG_LoadQOI_RW(in);
    case PictureKind::kSvg: return IMG_LoadSizedSVG_RW(in, kSvgDrawWidth, kSvgDrawHeight);
    case PictureKind::kTga: return IMG_LoadTGA_RW(in);
    case PictureKind::kXpm: return IMG_LoadXPM_RW(in);
    case PictureKind::kXcf: return IMG_LoadXCF_RW(in);
    case PictureKind::kPcx: return IMG_LoadPCX_RW(in);
    case PictureKind::kLbm: return IMG_LoadLBM_RW(in);
    case PictureKind::kPnm: return IMG_LoadPNM_RW(in);
    case PictureKind::kXv: return IMG_LoadXV_RW(in);
    case PictureKind::kIco: return IMG_LoadICO_RW(in);
    case PictureKind::kCur: return IMG_LoadCUR_RW(in);
    case PictureKind::kUnknown: break;
  }
  return nullptr;
}

}  // namespace

bool SendSurface(SDL_Surface* surface, Answer& answer, std::string& error) {
  constexpr int kBandRows = 64;
  std::vector<unsigned char> row(static_cast<std::size_t>(surface->w) * 4);
  Uint32 key = 0;
  bool keyed = SDL_GetColorKey(surface, &key) == 0;
  // A run-length encoded surface has usable pixels only while it is locked, and the bands below
  // point straight into them.
  SDL_LockSurface(surface);
  answer.BeginPixels(surface->w, surface->h);
  for (int y = 0; y < surface->h; y += kBandRows) {
    // The last band may be shorter: 150 rows go out as 64, 64 and 22.
    int rows = std::min(kBandRows, surface->h - y);
    SDL_Surface* band = SDL_CreateRGBSurfaceWithFormatFrom(
        static_cast<unsigned char*>(surface->pixels) +
            static_cast<std::size_t>(y) * static_cast<std::size_t>(surface->pitch),
        surface->w, rows, surface->format->BitsPerPixel, surface->pitch, surface->format->format);
    // The band borrows the surface's pixels but knows neither its palette nor its colour key.
    // Without the first, indexed pictures would lose their colours; without the second,
    // transparent pixels would come out opaque.
    if (band != nullptr && surface->format->palette != nullptr) SDL_SetSurfacePalette(band, surface->format->palette);
    if (band != nullptr && keyed) SDL_SetColorKey(band, SDL_TRUE, key);
    SDL_Surface* rgba = band != nullptr ? SDL_ConvertSurfaceFormat(band, SDL_PIXELFORMAT_RGBA32, 0) : nullptr;
    SDL_FreeSurface(band);
    // Null stands for either failure, making the band or converting it.
    if (rgba == nullptr) {
      error = SDL_GetError();
      return false;  // the answer is cut short: the container sees a broken one
    }
    // Sent row by row because the converted surface's pitch may exceed width times 4, and such
    // padding must not reach the answer.
    for (int r = 0; r < rows; ++r)
      answer.Pixels(static_cast<const unsigned char*>(rgba->pixels) +
                        static_cast<std::size_t>(r) * static_cast<std::size_t>(rgba->pitch),
                    row.size());
    SDL_FreeSurface(rgba);
  }
  SDL_UnlockSurface(surface);
  return true;
}

int DecodePicture(const Input& input, const std::string& name, bool rareFormats, Answer& answer) {
  PictureKind kind = KindOf(input.data, input.size, name);
  if (kind == PictureKind::kUnknown) return answer.Error(std::string("not an image (none of ") + kUsualKinds + ")");
  if (IsRareKind(kind) && !rareFormats)
    return answer.Error(std::string(KindName(kind)) + " is decoded only on request");
  // Where the header gives a size, an oversized picture is refused before a loader allocates
  // memory for it.
  long long width = 0, height = 0;
  if (HeaderSize(kind, input.data, input.size, width, height) && !SizeRefusal(width, height).empty())
    return answer.Error(SizeRefusal(width, height));
  // Must come before the sandbox: SDL2_image may load its codec libraries from files here, and a
  // picture's sandbox permits no open.
  IMG_Init(IMG_INIT_JPG | IMG_INIT_PNG | IMG_INIT_TIF | IMG_INIT_WEBP);
  std::string error;
  if (!EnterSandbox(false, {}, error)) return answer.Error(error);
  InjectFault(input);

  SDL_RWops* in = SDL_RWFromConstMem(input.data, static_cast<int>(input.size));
  SDL_Surface* surface = in != nullptr ? Load(kind, in) : nullptr;
  if (in != nullptr) SDL_RWclose(in);
  if (surface == nullptr) {
    std::string cause = IMG_GetError();
    if (cause.find("Out of memory") != std::string::npos) return answer.Error(OutOfMemoryCause());
    return answer.Error(std::string("not a ") + KindName(kind) + " file SDL2_image can read (" + cause + ")");
  }
  // Checked again on the real surface, since the header may have given no size or a different one.
  std::string refusal = SizeRefusal(surface->w, surface->h);
  if (!refusal.empty()) return answer.Error(refusal);
  answer.Field("kind", KindName(kind));
  bool sent = SendSurface(surface, answer, error);
  SDL_FreeSurface(surface);
  return sent ? 0 : 1;
}
