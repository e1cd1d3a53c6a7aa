// The effect's driver and its fast forms: the frame is drawn straight into
// the glow filter's own layout (wave_frame.h) and filtered onto the screen,
// and the particles move in the particle loops' own layout, a field to an
// array, eight at a time where the processor can (particle_forms.h). Each
// gives the frames of its literal form in literal.cpp to the last bit.
#include "core/effect/effect.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/backend.h"
#include "core/effect/frame_cycle.h"
#include "core/effect/particle_forms.h"
#include "core/effect/phases.h"
#include "core/effect/random.h"
#include "core/effect/wave_frame.h"
#include "core/frame.h"
#include "core/vga.h"

Particle pts[Npat];
Deltas pDeltas[Npat];
unsigned char* backBuf = nullptr;

const char kTooManyPointsMessage[] = "Too many black points on your bitmap!";

namespace {

constexpr double kPi = 3.14159265358979323846;

// The spread of the swirl's last frame, and so the largest angle it draws.
constexpr int kSwirlLastSpread = 35 + 3 * kSwirlFrames;
constexpr int kSwirlMaxDegrees = (kSwirlLastSpread - 1) / 100;

TurnFactorTable swirlFactors;
static_assert(kSwirlMaxDegrees < kTurnFactorEntries);

ParticleLanes lanes;
bool lanesHoldParticles = false;

// A phase's particles into lanes when it starts, and back when it ends.
void TakeParticles(int count) {
  lanesHoldParticles = true;
  for (int i = 0; i < count; ++i) {
    lanes.x[i] = pts[i].x;
    lanes.y[i] = pts[i].y;
    lanes.c[i] = pts[i].c;
    lanes.ttl[i] = pDeltas[i].TTL;
    lanes.dx[i] = pDeltas[i].dx;
    lanes.dy[i] = pDeltas[i].dy;
  }
}

void GiveBackParticles(int count) {
  for (int i = 0; i < count; ++i) {
    pts[i].x = lanes.x[i];
    pts[i].y = lanes.y[i];
    pts[i].c = static_cast<unsigned char>(lanes.c[i]);
    pDeltas[i].TTL = static_cast<std::uint16_t>(lanes.ttl[i]);
  }
  lanesHoldParticles = false;
}

// The fast frame cycle draws in waveFrame and filters it straight onto the
// screen, clearing it for the next frame on the way unless the next frame
// filters this one again; backBuf gets the last frame when a phase ends.
enum NextFrame { kNextFrameDrawn, kNextFrameFiltersThisOne };

void PresentWave(int passes, NextFrame next) {
  FilterWaveFrame(vMem, passes, next == kNextFrameDrawn);
  ShowFrame();
}

void LeaveLastFrame() { std::memcpy(backBuf, vMem, kScreenSize); }

}  // namespace

Particle ParticleNow(int i) {
  Particle p = pts[i];
  if (lanesHoldParticles) {
    p.x = lanes.x[i];
    p.y = lanes.y[i];
    p.c = static_cast<unsigned char>(lanes.c[i]);
  }
  return p;
}

int CaptureParticles() {
  std::memset(pts, 0, sizeof pts);
  int count = 0;
  for (int j = 0; j < kScreenHeight; ++j) {
    for (int i = 0; i < kScreenWidth; ++i) {
      if (vMem[j * kScreenWidth + i] != kMarkColour) continue;
      if (count == kMaxParticles) {
        InitVideo(kTextMode);
        cprintf(kTooManyPointsMessage);
        getch();
        return -1;
      }
      Particle& p = pts[count++];
      p.xn = static_cast<std::int16_t>(i);
      p.yn = static_cast<std::int16_t>(j);
      p.x = static_cast<float>(i) - 160.0f;
      p.y = static_cast<float>(j) - 100.0f;
      p.c = kMarkColour;
    }
  }
  return count;
}

// The sine belongs to 0.93 of the angle and the cosine to all of it, so each
// turn also pulls the particle a little towards the centre.
// The angles are formed left to right in extended precision and rounded to
// double for the call (extended.h).
float SwirlSine(int degrees) {
  Extended angle = ExtendedDivide(
      ExtendedMultiply(ExtendedMultiply(ExtendedFromInt(degrees), ExtendedFromDouble(0.93)), ExtendedFromDouble(kPi)),
      ExtendedFromFloat(180.0f));
  return static_cast<float>(std::sin(ExtendedToDouble(angle)));
}

float SwirlCosine(int degrees) {
  Extended angle =
      ExtendedDivide(ExtendedMultiply(ExtendedFromInt(degrees), ExtendedFromDouble(kPi)), ExtendedFromFloat(180.0f));
  return static_cast<float>(std::cos(ExtendedToDouble(angle)));
}

// tx = x; x = tx * cs - y * sn; y = tx * sn + y * cs, each in extended
// precision and rounded once when stored: plain double arithmetic but where
// a result sits on a single-precision rounding midpoint (extended.h). The
// swirl's factors are all 0 or at least 2^-7, as TurnToFloats asks.
void TurnParticle(Particle& p, float sn, float cs) { TurnToFloats(p.x, p.y, sn, cs); }

// The angle is a whole number of degrees, so the factors of every angle are
// computed once, by the same functions, before the first frame.
void SwirlPhase(int count) {
  for (int r = 0; r <= kSwirlMaxDegrees; ++r) {
    swirlFactors.sn[r] = SwirlSine(r);
    swirlFactors.cs[r] = SwirlCosine(r);
  }
  const ParticleForm& form = ParticleFormInUse();
  TakeParticles(count);
  int spread = 35;
  ClearWaveFrame();
  for (int frame = 0; frame < kSwirlFrames && !RunStopped(); ++frame) {
    spread += 3;
    SeedRand(form.swirl(lanes, 0, count, spread, swirlFactors, RandState()));
    PresentWave(1, kNextFrameDrawn);
  }
  GiveBackParticles(count);
  LeaveLastFrame();
}

void SetUpScatter(int count) {
  for (int i = 0; i < count; ++i) pDeltas[i].TTL = static_cast<std::uint16_t>(800 + RandBelow(400));
}

void SetUpReturn(int count) {
  std::memset(pDeltas, 0, sizeof pDeltas);
  for (int i = 0; i < count; ++i) {
    const Particle& p = pts[i];
    pDeltas[i].dx = ReturnStep(p.xn, p.x, 160);
    pDeltas[i].dy = ReturnStep(p.yn, p.y, 100);
  }
  for (int i = 0; i < count; ++i) pDeltas[i].TTL = static_cast<std::uint16_t>(155 + RandBelow(100));
}

void ScatterPhase(int count) {
  SetUpScatter(count);
  const ParticleForm& form = ParticleFormInUse();
  TakeParticles(count);
  ClearWaveFrame();
  for (int frame = 0; frame < kScatterFrames && !RunStopped(); ++frame) {
    SeedRand(form.scatter(lanes, 0, count, RandState()));
    PresentWave(2, kNextFrameDrawn);
  }
  GiveBackParticles(count);
  LeaveLastFrame();
}

// One 800th of the way per frame for 1000 frames: the picture forms at frame
// 799, then loosens outward for another quarter of each path. The colour
// steps towards its target every fourth frame.
void ReturnPhase(int count) {
  SetUpReturn(count);
  const ParticleForm& form = ParticleFormInUse();
  TakeParticles(count);
  ClearWaveFrame();
  for (int frame = 0; frame < kReturnFrames && !RunStopped(); ++frame) {
    form.back(lanes, 0, count, frame % 4 == 3);
    PresentWave(1, kNextFrameDrawn);
  }
  GiveBackParticles(count);
  LeaveLastFrame();
}

// The filter alone, paced, dims the last frame towards black.
void FadeOut() {
  LoadWaveFrame();
  for (int frame = 0; frame < kFadeFrames && !RunStopped(); ++frame) {
    PresentWave(1, kNextFrameFiltersThisOne);
    delay(kFadePauseMs);
  }
  LeaveLastFrame();
}

unsigned char RunEffect(const EffectPhases& phases) {
  int count = CaptureParticles();
  if (count < 0) return 0;
  backBuf = static_cast<unsigned char*>(std::malloc(kScreenSize));
  if (backBuf == nullptr) return 0;
  // A stopped run starts no further phase.
  if (!RunStopped()) phases.swirl(count);
  if (!RunStopped()) phases.scatter(count);
  if (!RunStopped()) phases.back(count);
  if (!RunStopped()) phases.fadeOut();
  std::free(backBuf);
  backBuf = nullptr;
  return 1;
}

unsigned char Effect() { return RunEffect({SwirlPhase, ScatterPhase, ReturnPhase, FadeOut}); }
