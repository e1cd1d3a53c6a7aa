// embers-bench: times every fast form of the effect against its literal
// form in the same run, and prints how many times faster each one is.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "bitmap.h"
#include "blur_forms.h"
#include "display.h"
#include "effect.h"
#include "headless.h"
#include "reference.h"

namespace {

constexpr std::uint32_t kSeed = 1;

// The busiest screen the effect takes: 4680 marked pixels spread at random.
void MarkBusyScreen() {
  InitVideo(kGraphicsMode);
  SetPal();
  std::mt19937 random(5);
  for (int marked = 0; marked < kMaxParticles;) {
    auto at = random() % kScreenSize;
    if (vMem[at] == kMarkColour) continue;
    vMem[at] = kMarkColour;
    ++marked;
  }
}

// ---- The glow filter on a busy frame ----

void BenchBlur(benchmark::State& state, void (*blur)()) {
  std::vector<unsigned char> frame(kScreenSize);
  std::mt19937 random(1);
  for (auto& v : frame) v = static_cast<unsigned char>(random());
  backBuf = frame.data();
  // Both forms take the same time whatever the pixels hold, so the frame is
  // simply filtered again and again.
  for (auto _ : state) {
    blur();
    benchmark::ClobberMemory();
  }
  backBuf = nullptr;
}

// ---- Frames of each phase with 4680 particles ----

struct PhaseStart {
  Particle particles[Npat];
  Deltas deltas[Npat];
  std::uint32_t randState;
};

struct PhaseStarts {
  int count;
  PhaseStart swirl, scatter, back;
};

void Save(PhaseStart& start) {
  std::memcpy(start.particles, pts, sizeof pts);
  std::memcpy(start.deltas, pDeltas, sizeof pDeltas);
  start.randState = RandState();
}

void Restore(const PhaseStart& start) {
  std::memcpy(pts, start.particles, sizeof pts);
  std::memcpy(pDeltas, start.deltas, sizeof pDeltas);
  SeedRand(start.randState);
}

// The particles as each phase of a real run finds them.
const PhaseStarts& Starts() {
  static PhaseStarts* starts = [] {
    auto* s = new PhaseStarts;
    static unsigned char frame[kScreenSize];
    SeedRand(kSeed);
    MarkBusyScreen();
    s->count = CaptureParticles();
    backBuf = frame;
    Save(s->swirl);
    SwirlPhase(s->count);
    Save(s->scatter);
    ScatterPhase(s->count);
    Save(s->back);
    backBuf = nullptr;
    return s;
  }();
  return *starts;
}

void BenchPhase(benchmark::State& state, void (*phase)(int), const PhaseStart PhaseStarts::*start, int frames) {
  const PhaseStarts& starts = Starts();
  std::vector<unsigned char> frame(kScreenSize);
  backBuf = frame.data();
  for (auto _ : state) {
    state.PauseTiming();
    Restore(starts.*start);
    state.ResumeTiming();
    phase(starts.count);
  }
  backBuf = nullptr;
  state.counters["per_frame"] = benchmark::Counter(frames, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// ---- The whole effect, headless, frames discarded ----

void BenchEffect(benchmark::State& state, unsigned char (*effect)()) {
  for (auto _ : state) {
    state.PauseTiming();
    SeedRand(kSeed);
    MarkBusyScreen();
    state.ResumeTiming();
    if (!effect()) state.SkipWithError("the effect did not run");
  }
}

// ---- Ratios ----

// Keeps every run's CPU time per iteration while printing as usual; with
// --benchmark_repetitions, the median of the repetitions.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(isatty(fileno(stdout)) ? OO_ColorTabular : OO_Tabular) {}
  std::map<std::string, double> seconds;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (median || (run.run_type == Run::RT_Iteration && !medians.count(run.run_name.str())))
        seconds[run.run_name.str()] = run.GetAdjustedCPUTime();
      if (median) medians.insert(run.run_name.str());
    }
    ConsoleReporter::ReportRuns(runs);
  }

 private:
  std::set<std::string> medians;
};

const char* const kGroups[] = {"Blur", "BlurTwice", "SwirlFrame", "ScatterFrame", "ReturnFrame", "Effect"};
const char* const kForms[] = {"fast", "sse2", "avx2"};

void PrintRatios(const RatioReporter& reporter) {
  std::printf("\nHow many times faster than the literal form, in this run (CPU time):\n");
  for (const char* group : kGroups) {
    auto literal = reporter.seconds.find(std::string(group) + "/literal");
    if (literal == reporter.seconds.end()) continue;
    std::string line;
    for (const char* form : kForms) {
      auto fast = reporter.seconds.find(std::string(group) + "/" + form);
      if (fast == reporter.seconds.end() || fast->second <= 0) continue;
      char cell[64];
      std::snprintf(cell, sizeof cell, "  %s %.2fx", form, literal->second / fast->second);
      line += cell;
    }
    std::printf("  %-13s%s\n", group, line.c_str());
  }
}

void RegisterAll() {
  benchmark::RegisterBenchmark("Blur/literal", BenchBlur, BlurLiteral);
  benchmark::RegisterBenchmark("Blur/fast", BenchBlur, Blur);
  benchmark::RegisterBenchmark("Blur/sse2", BenchBlur, [] { BlurSse2(1); });
  if (CpuHasAvx2()) benchmark::RegisterBenchmark("Blur/avx2", BenchBlur, [] { BlurAvx2(1); });
  benchmark::RegisterBenchmark("BlurTwice/literal", BenchBlur, [] { BlurLiteral(), BlurLiteral(); });
  benchmark::RegisterBenchmark("BlurTwice/fast", BenchBlur, BlurTwice);

  benchmark::RegisterBenchmark("SwirlFrame/literal", BenchPhase, SwirlPhaseLiteral, &PhaseStarts::swirl, kSwirlFrames);
  benchmark::RegisterBenchmark("SwirlFrame/fast", BenchPhase, SwirlPhase, &PhaseStarts::swirl, kSwirlFrames);
  benchmark::RegisterBenchmark("ScatterFrame/literal", BenchPhase, ScatterPhaseLiteral, &PhaseStarts::scatter, kScatterFrames);
  benchmark::RegisterBenchmark("ScatterFrame/fast", BenchPhase, ScatterPhase, &PhaseStarts::scatter, kScatterFrames);
  benchmark::RegisterBenchmark("ReturnFrame/literal", BenchPhase, ReturnPhaseLiteral, &PhaseStarts::back, kReturnFrames);
  benchmark::RegisterBenchmark("ReturnFrame/fast", BenchPhase, ReturnPhase, &PhaseStarts::back, kReturnFrames);

  benchmark::RegisterBenchmark("Effect/literal", BenchEffect, EffectLiteral)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Effect/fast", BenchEffect, Effect)->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
  UseHeadlessDisplay(FrameSink{});
  RegisterAll();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  PrintRatios(reporter);
  return 0;
}
