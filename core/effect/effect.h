// The particle effect: the screen's marked pixels become particles that
// swirl in towards the centre, scatter and fade, then fly home through their
// places in the picture, and the last frame dims away.
//
// This header holds what the program itself declares; the phases, their
// fast and literal forms and the generator have headers of their own
// (phases.h, literal.h, random.h).
#pragma once

#include <cstdint>

#include "core/limits.h"

constexpr unsigned Npat = kMaxParticles + 1;  // one record more than the limit

struct Particle {
  float x;  // column - 160
  float y;  // row - 100
  unsigned char c;
  std::int16_t xn;  // home column
  std::int16_t yn;  // home row
};

struct Deltas {
  float dx;
  float dy;
  std::uint16_t TTL;  // scatter: frames before fading; return: target colour
};

extern Particle pts[Npat];
extern Deltas pDeltas[Npat];
extern unsigned char* backBuf;

// The glow filter: each inner pixel of backBuf becomes the average of its
// four neighbours, in place, top to bottom and left to right.
void Blur();

// Runs the whole effect on the marked screen, or until a back end stops the
// run (core/backend.h). Returns 1 when it ran, 0 when the picture held too
// many points or there was no memory for the frame.
unsigned char Effect();
