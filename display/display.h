// The screen, palette, console and timer that the program draws on.
//
// On the PC these are the BIOS video service, the VGA's DAC and frame memory,
// the text console and the timer. Here the frame memory and the DAC are
// emulated in memory, exactly as the program expects of them (a readable
// 320 x 200 frame cleared by every mode switch, 256 six-bit palette entries
// loaded through the DAC's two ports), and a back end decides where frames,
// text, key waits and pauses go: a window, a recording, or nowhere.
#pragma once

#include <cstddef>

constexpr int kScreenWidth = 320;
constexpr int kScreenHeight = 200;
constexpr std::size_t kScreenSize = 64000;

constexpr unsigned char kGraphicsMode = 19;  // 320 x 200, 256 colours (13h)
constexpr unsigned char kTextMode = 3;       // 80 x 25 colour text

constexpr unsigned kDacWriteIndexPort = 0x3C8;
constexpr unsigned kDacDataPort = 0x3C9;

// The screen frame: row 0 at the top, one palette index per byte.
extern unsigned char* const vMem;

// The DAC's 256 entries of red, green and blue, each 0 to 63.
using DacPalette = unsigned char[256][3];
extern DacPalette dac;

void InitVideo(unsigned char mode);
void SetPal();
void PortWrite(unsigned port, unsigned char value);

// The frame in vMem is complete: show it.
void ShowFrame();

// Writes text at the cursor; it is printed as given, never read as a format.
void cprintf(const char* text);
// Waits for one key press and consumes it.
int getch();
void delay(unsigned ms);

// 6-bit DAC intensity to 8-bit colour: the nearest of 0..255 to v * 255 / 63.
constexpr unsigned char Dac6To8(unsigned char v) {
  return static_cast<unsigned char>((v * 255 + 31) / 63);
}

// Where the display's output goes. Each back end fills one of these.
struct DisplayBackend {
  void (*setMode)(unsigned char mode);
  void (*showFrame)(const unsigned char* frame, const DacPalette& palette);
  void (*write)(const char* text);
  int (*waitKey)();
  void (*pause)(unsigned ms);
};

void UseDisplay(const DisplayBackend& backend);
unsigned char CurrentVideoMode();
