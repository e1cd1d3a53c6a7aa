// The screen, palette, console and timer that the program draws on.
//
// On the PC these are the BIOS video service, the VGA's DAC and frame memory,
// the text console and the timer. Here the frame memory and the DAC are
// emulated in memory, exactly as the program expects of them (a readable
// 320 x 200 frame cleared by every mode switch, 256 six-bit palette entries
// loaded through the DAC's two ports), and a back end (core/backend.h)
// decides where frames, text, key waits and pauses go: a window, a
// recording, a web page, or nowhere.
#pragma once

#include "core/frame.h"

constexpr unsigned char kGraphicsMode = 19;  // 320 x 200, 256 colours (13h)
constexpr unsigned char kTextMode = 3;       // 80 x 25 colour text

constexpr unsigned kDacWriteIndexPort = 0x3C8;
constexpr unsigned kDacDataPort = 0x3C9;

// The screen frame: row 0 at the top, one palette index per byte.
extern unsigned char* const vMem;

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

unsigned char CurrentVideoMode();
