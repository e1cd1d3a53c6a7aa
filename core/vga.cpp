#include "core/vga.h"

#include <atomic>
#include <cstring>

#include "core/backend.h"
#include "core/headless.h"

namespace {

unsigned char screenMemory[kScreenSize];
unsigned char videoMode = kTextMode;
unsigned char dacWriteIndex = 0;
int dacComponent = 0;  // 0 red, 1 green, 2 blue

DisplayBackend backend = HeadlessDisplay();
std::atomic<bool> stopAsked{false};
static_assert(std::atomic<bool>::is_always_lock_free, "StopRun is called from signal handlers");

}  // namespace

unsigned char* const vMem = screenMemory;
DacPalette dac;

void UseDisplay(const DisplayBackend& chosen) { backend = chosen; }

void StopRun() { stopAsked.store(true, std::memory_order_relaxed); }

bool RunStopped() { return stopAsked.load(std::memory_order_relaxed); }

unsigned char CurrentVideoMode() { return videoMode; }

void InitVideo(unsigned char mode) {
  std::memset(screenMemory, 0, sizeof screenMemory);
  if (mode == kGraphicsMode) {
    stopAsked.store(false, std::memory_order_relaxed);  // a run starts here
    // The BIOS reloads its own palette here; SetPal replaces all of it, and
    // the cleared frame shows black in either.
    std::memset(dac, 0, sizeof dac);
  }
  videoMode = mode;
  backend.setMode(mode);
}

// The DAC takes a write index, then red, green and blue for that entry, and
// moves on to the next entry by itself after every third value.
void PortWrite(unsigned port, unsigned char value) {
  if (port == kDacWriteIndexPort) {
    dacWriteIndex = value;
    dacComponent = 0;
  } else if (port == kDacDataPort) {
    dac[dacWriteIndex][dacComponent] = value & 63;
    if (++dacComponent == 3) {
      dacComponent = 0;
      ++dacWriteIndex;
    }
  }
}

// Black through red to orange: red rises over the whole ramp, green joins
// in the upper half, there is no blue.
void SetPal() {
  for (int i = 0; i < 256; ++i) {
    PortWrite(kDacWriteIndexPort, static_cast<unsigned char>(i));
    PortWrite(kDacDataPort, static_cast<unsigned char>(i >> 2));
    PortWrite(kDacDataPort, static_cast<unsigned char>(i < 128 ? 0 : ((i - 128) * 63) / 160));
    PortWrite(kDacDataPort, 0);
  }
}

void ShowFrame() { backend.showFrame(screenMemory, dac); }

void cprintf(const char* text) { backend.write(text); }

int getch() { return backend.waitKey(); }

void delay(unsigned ms) { backend.pause(ms); }
