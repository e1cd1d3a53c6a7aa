// Image files through SDL2_image, words through SDL2_ttf, and the default
// font through fontconfig. Only surfaces are used: no window, no video.
#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <SDL2/SDL_ttf.h>
#include <fontconfig/fontconfig.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "formats/decode.h"

namespace {

// Far more than any picture or font file; it stops a read of an endless
// file (/dev/zero) and stays within what SDL can take from memory (an int).
constexpr std::size_t kMaxFileBytes = std::size_t{256} << 20;

bool ReadWholeFile(const std::string& path, std::vector<unsigned char>& bytes, std::string& error) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    error = std::strerror(errno);
    return false;
  }
  unsigned char chunk[65536];
  std::size_t n;
  bool tooLarge = false;
  while (!tooLarge && (n = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
    tooLarge = bytes.size() + n > kMaxFileBytes;
    if (!tooLarge) bytes.insert(bytes.end(), chunk, chunk + n);
  }
  bool failed = tooLarge || std::ferror(file) != 0;
  if (tooLarge) error = "too large (over 256 MiB)";
  else if (failed) error = std::strerror(errno);
  std::fclose(file);
  if (failed) bytes.clear();
  return !failed;
}

// Takes the surface and frees it; pads it with a white margin of `margin`.
bool SurfaceToRgba(SDL_Surface* surface, int margin, DecodedImage& out, std::string& error) {
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(surface);
  if (rgba == nullptr) {
    error = SDL_GetError();
    return false;
  }
  out.width = rgba->w + 2 * margin;
  out.height = rgba->h + 2 * margin;
  const auto rowBytes = static_cast<std::size_t>(out.width) * 4;
  out.rgba.assign(rowBytes * static_cast<std::size_t>(out.height), 255);
  SDL_LockSurface(rgba);
  for (int y = 0; y < rgba->h; ++y) {
    const auto* from = static_cast<const unsigned char*>(rgba->pixels) +
                       static_cast<std::size_t>(y) * static_cast<std::size_t>(rgba->pitch);
    std::memcpy(&out.rgba[static_cast<std::size_t>(y + margin) * rowBytes + static_cast<std::size_t>(margin) * 4], from,
                static_cast<std::size_t>(rgba->w) * 4);
  }
  SDL_UnlockSurface(rgba);
  SDL_FreeSurface(rgba);
  return true;
}

}  // namespace

bool DecodeImageFile(const std::string& path, DecodedImage& out, std::string& error) {
  std::vector<unsigned char> bytes;
  if (!ReadWholeFile(path, bytes, error)) return false;
  SDL_RWops* stream = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
  SDL_Surface* surface = stream != nullptr ? IMG_Load_RW(stream, 1) : nullptr;
  if (surface == nullptr) {
    error = std::string("not an image SDL2_image can read (") + IMG_GetError() + ")";
    return false;
  }
  return SurfaceToRgba(surface, 0, out, error);
}

bool FindFontFile(const char* pattern, std::string& path) {
  FcConfig* config = FcInitLoadConfigAndFonts();
  if (config == nullptr) return false;
  FcPattern* wanted = FcNameParse(reinterpret_cast<const FcChar8*>(pattern));
  FcConfigSubstitute(config, wanted, FcMatchPattern);
  FcDefaultSubstitute(wanted);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(config, wanted, &result);
  FcChar8* file = nullptr;
  bool found = match != nullptr && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch;
  if (found) path = reinterpret_cast<const char*>(file);
  if (match != nullptr) FcPatternDestroy(match);
  FcPatternDestroy(wanted);
  FcConfigDestroy(config);
  return found;
}

bool FindDefaultFont(std::string& path, std::string& error) {
  error = "no bold sans-serif font found through fontconfig; install fonts-dejavu-core or give --font FILE";
  return FindFontFile("sans-serif:bold:scalable=true", path);
}

bool RenderText(const std::string& words, const std::string& fontPath, DecodedImage& out, std::string& error) {
  constexpr int kPointSize = 96;  // rendered large, then scaled down to fit
  std::vector<unsigned char> fontBytes;
  if (!ReadWholeFile(fontPath, fontBytes, error)) {
    error = "cannot read font '" + fontPath + "': " + error;
    return false;
  }
  if (TTF_Init() != 0) {
    error = std::string("cannot start SDL2_ttf: ") + TTF_GetError();
    return false;
  }
  SDL_RWops* stream = SDL_RWFromConstMem(fontBytes.data(), static_cast<int>(fontBytes.size()));
  TTF_Font* font = stream != nullptr ? TTF_OpenFontRW(stream, 1, kPointSize) : nullptr;
  bool ok = false;
  if (font == nullptr) {
    error = "cannot use font '" + fontPath + "': " + TTF_GetError();
  } else {
    // Shaded, not blended: opaque black on white, so --invert sees the
    // letters as dark and the paper as light like any other picture.
    SDL_Surface* surface =
        TTF_RenderUTF8_Shaded_Wrapped(font, words.c_str(), SDL_Color{0, 0, 0, 255}, SDL_Color{255, 255, 255, 255}, 0);
    if (surface == nullptr) error = std::string("cannot render the text: ") + TTF_GetError();
    else ok = SurfaceToRgba(surface, TTF_FontHeight(font) / 4, out, error);
    TTF_CloseFont(font);
  }
  TTF_Quit();
  return ok;
}
