// The particle loops' table of forms and the one the fast phases use.
#include "core/effect/particle_forms.h"

#include "core/cpu.h"

std::span<const ParticleForm> ParticleForms() {
  static const ParticleForm forms[] = {
    kScalarParticleForm,
#if defined(__x86_64__)
    kAvx2ParticleForm,
#endif
  };
  return forms;
}

const ParticleForm& FastestParticleForm() {
  static const ParticleForm& fastest = WidestAvailable(ParticleForms());
  return fastest;
}

namespace {
const ParticleForm* chosen = nullptr;
}

const ParticleForm& ParticleFormInUse() { return chosen ? *chosen : FastestParticleForm(); }

void UseParticleForm(const ParticleForm& form) { chosen = &form; }
