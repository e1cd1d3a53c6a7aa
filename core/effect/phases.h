// The steps of Effect(): the capture, the three phases and the fade-out, as
// the fast frame cycle runs them, and the driver that runs one form of them
// (literal.h has the same steps written out literally). The tests and the
// benchmark call them one by one.
#pragma once

#include "core/effect/effect.h"

extern const char kTooManyPointsMessage[];

// Returns the particle count, or -1 after the too-many-points message.
int CaptureParticles();

// Each phase draws its frames and presents them, and leaves its last frame
// in backBuf for the phase after it.
void SwirlPhase(int count);
void ScatterPhase(int count);
void ReturnPhase(int count);
void FadeOut();

// The set-up that both forms of the scatter and the return run before their
// first frame: the scatter's frames before each particle fades (800 to
// 1199); the return's step home per frame along each axis and its target
// colour (155 to 254).
void SetUpScatter(int count);
void SetUpReturn(int count);

// Particle i as the running phase holds it, between its frames too: a fast
// phase moves the particles in a layout of its own (particle_forms.h) and
// gives them back to pts when it ends. Outside a fast phase, pts[i].
Particle ParticleNow(int i);

// The same as Blur(); Blur(); but over the frame once.
void BlurTwice();

// The swirl's turn factors for a whole number of degrees, and one turn.
float SwirlSine(int degrees);
float SwirlCosine(int degrees);
void TurnParticle(Particle& p, float sn, float cs);

// One form of the effect: its phases, run by RunEffect between the capture
// and the release of backBuf. Each phase's frame loop ends when the run is
// stopped, and no later phase starts.
struct EffectPhases {
  void (*swirl)(int count);
  void (*scatter)(int count);
  void (*back)(int count);
  void (*fadeOut)();
};
unsigned char RunEffect(const EffectPhases& phases);
