#include "core/run.h"

#include <ctime>

#include "core/bitmap.h"
#include "core/effect/effect.h"
#include "core/effect/random.h"
#include "core/vga.h"

const char kBadPictureMessage[] = "This file hasn't got 320x200x8 dimentions or isn't BMP-file!!!";

std::uint32_t ClockSeed() { return static_cast<std::uint32_t>(std::time(nullptr)) & 0xFFFFu; }

namespace {

void BeginRun(std::uint32_t seed) {
  SeedRand(seed);
  InitVideo(kGraphicsMode);
  SetPal();
}

// After the loader, which drew the picture when it accepted it.
int FinishRun(unsigned char accepted) {
  int status;
  if (accepted) {
    status = Effect() ? 0 : 1;
  } else {
    InitVideo(kTextMode);
    cprintf(kBadPictureMessage);
    getch();
    status = 1;
  }
  InitVideo(kTextMode);
  return status;
}

}  // namespace

int RunEmbers(const char* picture, std::uint32_t seed) {
  BeginRun(seed);
  return FinishRun(ShowBmp(picture));
}

int RunEmbersOnBytes(const unsigned char* data, std::size_t size, std::uint32_t seed) {
  BeginRun(seed);
  return FinishRun(ShowBmpBytes(data, size));
}
