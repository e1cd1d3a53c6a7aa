// The particle effect: the screen's marked pixels become particles that
// swirl in towards the centre, scatter and fade, then fly home through their
// places in the picture, and the last frame dims away.
#pragma once

#include <cstdint>

constexpr unsigned Npat = 4681;              // one record more than the limit
constexpr int kMaxParticles = Npat - 1;      // 4680

constexpr int kSwirlFrames = 900;
constexpr int kScatterFrames = 1200;
constexpr int kReturnFrames = 1000;
constexpr int kFadeFrames = 50;
constexpr unsigned kFadePauseMs = 60;
constexpr int kEffectFrames = kSwirlFrames + kScatterFrames + kReturnFrames + kFadeFrames;

struct Particle {
  float x;   // column - 160
  float y;   // row - 100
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

extern const char kTooManyPointsMessage[];

// The program's own generator: state * 22695477 + 1 modulo 2^32, giving
// bits 16 to 30 of the new state, 0 to 32767.
void SeedRand(std::uint32_t seed);
int Rand();
int RandBelow(int n);  // (Rand() * n) / 32768: 0 to n - 1
// The state itself: a loop may draw from a copy of it and hand the copy back
// with SeedRand, with the same numbers as Rand().
std::uint32_t RandState();

// The glow filter: each inner pixel of backBuf becomes the average of its
// four neighbours, in place, top to bottom and left to right.
void Blur();

// Runs the whole effect on the marked screen. Returns 1 when it ran, 0 when
// the picture held too many points or there was no memory for the frame.
unsigned char Effect();

// The steps of Effect, for the tests. Capture returns the particle count, or
// -1 after the too-many-points message. The phases draw into backBuf.
int CaptureParticles();
void SwirlPhase(int count);
void ScatterPhase(int count);
void ReturnPhase(int count);
void FadeOut();

// The swirl's turn factors for a whole number of degrees, and one turn.
float SwirlSine(int degrees);
float SwirlCosine(int degrees);
void TurnParticle(Particle& p, float sn, float cs);
