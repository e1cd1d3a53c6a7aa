/*
 * Brackets the picture and the effect between a switch to graphics mode and a return to text mode,
 * which an accepted and a rejected picture both reach.
 */
#include "core/run.h"

#include <ctime>

#include "core/bitmap.h"
#include "core/effect/effect.h"
#include "core/effect/random.h"
#include "core/vga.h"

const char kBadPictureMessage[] = "This file hasn't got 320x200x8 dimentions or isn't BMP-file!!!";

std::uint32_t ClockSeed() { return static_cast<std::uint32_t>(std::time(nullptr)) & 0xFFFFu; }

namespace {

void StartRun(std::uint32_t seed) {
  SeedRand(seed);
  // The mode switch zeroes the DAC, so the palette has to be loaded after it.
  InitVideo(kGraphicsMode);
  SetPal();
}

// The rest of the run once the loader has answered.
int FinishRun(unsigned char loaded) {
  int status;
  if (loaded) {
    status = Effect() ? 0 : 1;
  } else {
    // The message needs text mode, so the switch comes before it.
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
  StartRun(seed);
  return FinishRun(ShowBmp(picture));
}

int RunEmbersOnBytes(const unsigned char* data, std::size_t size, std::uint32_t seed) {
  StartRun(seed);
  return FinishRun(ShowBmpBytes(data, size));
}
