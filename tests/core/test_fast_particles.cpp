// Each form of the particle loops against the scalar form, one frame of
// each phase on particles placed on and around the edges of every window,
// and each form's turn against the exact soft arithmetic on turns built to
// lie on float rounding midpoints.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "core/effect/particle_forms.h"
#include "core/effect/phases.h"
#include "core/effect/wave_frame.h"
#include "tests/core/extended_cases.h"
#include "tests/support/form_tests.h"

// The tests' parameter, by name.
void PrintTo(const ParticleForm* form, std::ostream* out) { *out << form->name; }

namespace {

std::uint32_t Bits(float value) { return CopyBits<std::uint32_t>(value); }

// Each test runs on every form built.
using FastParticles = FormTest<ParticleForm>;
INSTANTIATE_TEST_SUITE_P(Forms, FastParticles, testing::ValuesIn(EveryForm(ParticleForms())), FormName<ParticleForm>);

// A coordinate on a window's edge (the swirl's -160, 159, -100 and 99, the
// scatter's and the return's -159, 159, -99 and 99), a step of the scatter
// away, or a float next to one of those; and the centre.
std::vector<float> EdgeCoordinates() {
  std::vector<float> values = {0.0f, -0.0f, 0.5f, -0.5f};
  for (float edge : {-160.0f, 159.0f, -159.0f, -100.0f, 99.0f, -99.0f, 100.0f, 160.0f}) {
    for (float offset : {-2.0f, -1.0f, 0.0f, 1.0f, 2.0f, -0.5f, 0.5f}) {
      float v = edge + offset;
      values.insert(values.end(), {v, std::nextafter(v, -HUGE_VALF), std::nextafter(v, HUGE_VALF)});
    }
  }
  return values;
}

// Not a multiple of eight, so that the vector forms leave particles over.
constexpr int kCount = kMaxParticles - 3;

// Edge coordinates in many pairs (y steps through them five at a time), and
// every colour with waits of 0, 1 and more, targets above and below it, and
// steps of every kind.
std::unique_ptr<ParticleLanes> EdgeParticles() {
  auto p = std::make_unique<ParticleLanes>();
  std::vector<float> edges = EdgeCoordinates();
  int n = static_cast<int>(edges.size());
  for (int i = 0; i < kCount; ++i) {
    p->x[i] = edges[static_cast<std::size_t>(i % n)];
    p->y[i] = edges[static_cast<std::size_t>((5 * i + i / n) % n)];
    p->c[i] = (i * 7) % 256;
    p->ttl[i] = i % 3 == 2 ? (i * 11) % 260 : i % 3;
    p->dx[i] = i % 3 == 0 ? 0.0f : static_cast<float>(i % 17 - 8) / 800;
    p->dy[i] = i % 4 == 0 ? 0.0f : static_cast<float>(i % 13 - 6) / 800;
  }
  return p;
}

struct FrameResult {
  std::unique_ptr<ParticleLanes> particles = EdgeParticles();
  std::vector<unsigned char> wave;
  std::uint32_t state = 0;
};

enum Phase { kSwirlTurnsNot, kSwirlToFifteenDegrees, kSwirlTurns, kScatter, kReturn, kReturnBrightening };
const char* const kPhaseNames[] = {"swirl, no turn", "swirl, 0 to 15 degrees", "swirl, every angle", "scatter",
                                   "return",         "return, brightening"};

// One frame of a phase by a form, on particles first to kCount - 1.
FrameResult RunFrame(const ParticleForm& form, Phase phase, int first) {
  static const TurnFactorTable factors = [] {
    TurnFactorTable table{};
    for (int r = 0; r <= 27; ++r) table.sn[r] = SwirlSine(r), table.cs[r] = SwirlCosine(r);
    return table;
  }();
  FrameResult result;
  ClearWaveFrame();
  std::uint32_t seed = 0x2545F491u;
  ParticleLanes& p = *result.particles;
  switch (phase) {
    // A spread below 100 draws 0 degrees only: sine 0, cosine 1, the
    // particles stay on the edges.
    case kSwirlTurnsNot: result.state = form.swirl(p, first, kCount, 38, factors, seed); break;
    case kSwirlToFifteenDegrees: result.state = form.swirl(p, first, kCount, 1600, factors, seed); break;
    case kSwirlTurns: result.state = form.swirl(p, first, kCount, 35 + 3 * kSwirlFrames, factors, seed); break;
    case kScatter: result.state = form.scatter(p, first, kCount, seed); break;
    case kReturn: form.back(p, first, kCount, false); break;
    case kReturnBrightening: form.back(p, first, kCount, true); break;
  }
  result.wave.assign(waveFrame, waveFrame + sizeof waveFrame - 1);  // all but kWaveDiscard
  return result;
}

template <typename T> bool SameArrays(const T* a, const T* b) { return std::memcmp(a, b, sizeof(T) * kCount) == 0; }

TEST_P(FastParticles, EveryPhaseGivesTheScalarFrameOnTheWindowsEdges) {
  for (Phase phase : {kSwirlTurnsNot, kSwirlToFifteenDegrees, kSwirlTurns, kScatter, kReturn, kReturnBrightening}) {
    for (int first : {0, 5}) {
      FrameResult expected = RunFrame(kScalarParticleForm, phase, first);
      FrameResult actual = RunFrame(form, phase, first);
      const ParticleLanes &e = *expected.particles, &a = *actual.particles;
      std::string where = std::string(kPhaseNames[phase]) + " from particle " + std::to_string(first);
      EXPECT_EQ(actual.state, expected.state) << where;
      EXPECT_TRUE(SameArrays(a.x, e.x) && SameArrays(a.y, e.y)) << where << ": positions";
      EXPECT_TRUE(SameArrays(a.c, e.c) && SameArrays(a.ttl, e.ttl)) << where << ": colours or waits";
      EXPECT_TRUE(actual.wave == expected.wave) << where << ": the frame";
    }
  }
}

// Turns whose factors suit TurnToFloats, most of them built to lie on or
// near float midpoints, in every lane of a vector.
TEST_P(FastParticles, TurnGivesTheSoftArithmeticsResult) {
  constexpr int kTurns = 200000;
  Random random{11};
  std::vector<float> x, y, sn, cs, expectedX, expectedY;
  int onMidpoint = 0;
  while (static_cast<int>(x.size()) < kTurns) {
    Turn t = MakeMixedTurn(random);
    if (!FactorsSuitTurnToFloats(t)) continue;
    x.push_back(t.x), y.push_back(t.y), sn.push_back(t.sn), cs.push_back(t.cs);
    expectedX.push_back(SoftTurnX(t)), expectedY.push_back(SoftTurnY(t));
    double newX = static_cast<double>(t.x) * t.cs - static_cast<double>(t.y) * t.sn;
    double newY = static_cast<double>(t.x) * t.sn + static_cast<double>(t.y) * t.cs;
    onMidpoint += HasFloatMidpointBits(newX) || HasFloatMidpointBits(newY);
  }
  // The slow path's cases must be there, and lanes beside them that are not.
  ASSERT_GT(onMidpoint, kTurns / 10);
  ASSERT_LT(onMidpoint, kTurns * 9 / 10);
  form.turn(x.data(), y.data(), sn.data(), cs.data(), kTurns);
  int parted = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (Bits(x[i]) == Bits(expectedX[i]) && Bits(y[i]) == Bits(expectedY[i])) continue;
    if (++parted <= 5)
      ADD_FAILURE() << std::hexfloat << "turn " << i << ": " << x[i] << ", " << y[i] << " for " << expectedX[i] << ", "
                    << expectedY[i];
  }
  EXPECT_EQ(parted, 0);
}

}  // namespace
