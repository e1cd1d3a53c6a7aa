// embers-bench: times every fast form of the effect against its literal
// form in the same run, and prints how many times faster each one is.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "bench/gif_encoders.h"
#include "bench/gif_quality.h"
#include "core/bitmap.h"
#include "core/effect/blur_forms.h"
#include "core/effect/effect.h"
#include "core/effect/literal.h"
#include "core/effect/particle_forms.h"
#include "core/effect/phases.h"
#include "core/effect/random.h"
#include "core/frame.h"
#include "core/headless.h"
#include "core/vga.h"
#include "formats/palette.h"
#include "recorder/plan.h"
#include "recorder/recorder.h"
#include "recorder/size_budget.h"
#include "tests/support/bmp_writer.h"
#if EMBERS_BENCH_PLAYER
#include "bench/frame_scaler_bench.h"
#endif

namespace {

constexpr std::uint32_t kSeed = 1;

// The busiest picture the effect takes: 4680 black pixels spread at random.
TestBmp BusyPicture() { return RandomPointsBmp(kMaxParticles, 5); }

// The screen as the loader leaves it for that picture.
void MarkBusyScreen() {
  // Built on the first call and kept, so later calls only load it.
  static const std::vector<unsigned char> bytes = BusyPicture().Bytes();
  InitVideo(kGraphicsMode);
  SetPal();
  // The loader writes only the pixels it marks, so all others keep what the steps before left on
  // the screen.
  ShowBmpBytes(bytes.data(), bytes.size());
}

// ---- The glow filter on a busy frame ----

void BenchBlur(benchmark::State& state, const std::function<void(unsigned char* frame)>& blur) {
  // The generator has a fixed seed, so every form starts from the same pixels.
  std::vector<unsigned char> frame(kScreenSize);
  std::mt19937 random(1);
  for (auto& v : frame) v = static_cast<unsigned char>(random());
  // Every form takes the same time whatever the pixels hold, so the frame is
  // simply filtered again and again.
  for (auto _ : state) {
    blur(frame.data());
    // Makes the compiler assume that memory is read here, so the filter's writes count as used and
    // are not optimised away.
    benchmark::ClobberMemory();
  }
  // OnBackBuf leaves the global pointing into the vector, which is freed on return.
  backBuf = nullptr;
}

// The global entry points filter backBuf.
std::function<void(unsigned char*)> OnBackBuf(void (*blur)()) {
  // Gives a filter without parameters the signature BenchBlur expects. The pointer is set on each
  // call, and that one store is part of the measured time.
  return [blur](unsigned char* frame) {
    backBuf = frame;
    blur();
  };
}

// ---- Frames of each phase with 4680 particles ----

struct PhaseStart {
  // A snapshot of the state a phase starts from: Save fills it from the globals and Restore puts
  // it back. Both copy the whole arrays, not just the particles in use.
  Particle particles[Npat];
  Deltas deltas[Npat];
  // Kept with the particles so that each repetition of a phase draws the same random numbers.
  std::uint32_t randState;
};

// One snapshot for each phase, all from the same run. BenchPhase picks one through a pointer to
// member, and count applies to all three.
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
  // The first call runs the fast phases once, in order, saving the globals before each. Literal
  // and fast benchmarks then start from the same snapshots, whichever of them are selected to run.
  static PhaseStarts* starts = [] {
    auto* s = new PhaseStarts;
    static unsigned char frame[kScreenSize];
    SeedRand(kSeed);
    MarkBusyScreen();
    s->count = CaptureParticles();
    // The phases work on the frame backBuf points to, so it must be set before the first of them
    // runs.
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

// Times one whole phase per iteration. The argument frames does not control the phase; it is the
// number of frames one call makes, and is used for the per-frame figure.
void BenchPhase(benchmark::State& state, void (*phase)(int), const PhaseStart PhaseStarts::*start, int frames) {
  // This must come before backBuf is set: on its first call Starts runs the phases itself and
  // leaves backBuf null.
  const PhaseStarts& starts = Starts();
  std::vector<unsigned char> frame(kScreenSize);
  backBuf = frame.data();
  for (auto _ : state) {
    state.PauseTiming();
    // A phase moves the particles on, so each iteration needs them put back. The clock is paused
    // to keep the copying out of the result.
    Restore(starts.*start);
    state.ResumeTiming();
    phase(starts.count);
  }
  backBuf = nullptr;
  // The rate is frames times iterations divided by time, and kInvert turns it into seconds per
  // frame. If a phase of 200 frames takes 10 ms, the rate is 20000 per second and the counter
  // shows 50 microseconds.
  state.counters["per_frame"] =
      benchmark::Counter(frames, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// ---- The whole effect, headless, frames discarded ----

void BenchEffect(benchmark::State& state, unsigned char (*effect)()) {
  for (auto _ : state) {
    state.PauseTiming();
    // Seed and screen are set again for every iteration, off the clock, so that literal and fast
    // runs do the same work from the same start.
    SeedRand(kSeed);
    MarkBusyScreen();
    state.ResumeTiming();
    // A run marked this way is passed over by RatioReporter and so never enters a ratio.
    if (!effect()) state.SkipWithError("the effect did not run");
  }
}

// ---- Whole recordings by embers-render's recorder, into a file ----

std::string TempPath(const std::string& name) {
  // An unset or empty TMPDIR falls back to /tmp. The process id keeps two benchmarks running at
  // once from sharing files, as in /tmp/embers-bench-1234-busy.bmp.
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir && *dir ? dir : "/tmp") + "/embers-bench-" + std::to_string(getpid()) + "-" + name;
}

// -1 when there is no such file.
long FileSize(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 ? static_cast<long>(status.st_size) : -1;
}

// The busy picture in a file and the plan of a recording of it in format.
struct RecordingSetup {
  RecordOptions options;
  RecordPlan plan;
  std::string error;  // empty when the setup is ready

  explicit RecordingSetup(const char* format) {
    options.picture = TempPath("busy.bmp");
    options.output = TempPath(std::string("recording.") + format);
    options.format = format;
    options.quiet = true;
    options.seed = kSeed;
    std::vector<unsigned char> bytes = BusyPicture().Bytes();
    std::FILE* file = std::fopen(options.picture.c_str(), "wb");
    bool written = file && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    if (file && std::fclose(file) != 0) written = false;
    if (!written) {
      error = "cannot write " + options.picture;
    } else if (!PlanRecording(options, plan, error)) {
      error = "cannot plan the recording: " + error;
    }
  }
  ~RecordingSetup() {
    std::remove(options.picture.c_str());
    std::remove(options.output.c_str());
  }
  RecordingSetup(const RecordingSetup&) = delete;
  RecordingSetup& operator=(const RecordingSetup&) = delete;
};

void BenchRecording(benchmark::State& state, const char* format) {
  RecordingSetup setup(format);
  if (!setup.error.empty()) {
    state.SkipWithError(setup.error.c_str());
    return;
  }
  for (auto _ : state)
    if (Record(setup.options, setup.plan) != 0) state.SkipWithError("the recording failed");
}

// The bytes of a raw or rgb24 recording written into the same folder as dd
// writes them: the file truncated, a frame a write, and synced as the
// recorder syncs its file (which costs nothing on tmpfs).
void BenchSameBytes(benchmark::State& state, const char* format) {
  RecordingSetup setup(format);
  const long recorded =
      setup.error.empty() && Record(setup.options, setup.plan) == 0 ? FileSize(setup.options.output) : -1;
  if (setup.error.empty() && recorded < 0) setup.error = "the recording failed";
  if (!setup.error.empty()) {
    state.SkipWithError(setup.error.c_str());
    return;
  }
  const std::size_t frameSize = setup.plan.format == RecordFormat::kRaw ? kScreenSize : kRgb24FrameSize;
  const std::vector<unsigned char> frame(frameSize, 1);
  const std::string path = TempPath(std::string("same-bytes.") + format);
  for (auto _ : state) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    bool ok = fd >= 0;
    for (long at = 0; ok && at < recorded; at += static_cast<long>(frameSize))
      ok = write(fd, frame.data(), frameSize) == static_cast<ssize_t>(frameSize);
    ok = ok && fsync(fd) == 0;
    if (fd >= 0) close(fd);
    if (!ok) state.SkipWithError(("cannot write " + path).c_str());
  }
  std::remove(path.c_str());
}

// ---- GIF encoders on the frames of a busy recording ----

const SampledFrames& BusyGifFrames() {
  // Sampled once, on the first call, so both encoders and the size table work on the same frames.
  // That call runs a whole effect, which is why BenchGifEncoder makes it before its timed loop.
  static const SampledFrames frames = SampleNextRun([] {
    SeedRand(kSeed);
    MarkBusyScreen();
    Effect();
  });
  return frames;
}

void BenchGifEncoder(benchmark::State& state, bool (*write)(const SampledFrames&, const std::string&)) {
  const SampledFrames& frames = BusyGifFrames();
  const std::string path = TempPath("encoded.gif");
  // Each iteration writes the same path again, so one file remains to be removed at the end.
  for (auto _ : state)
    if (!write(frames, path)) state.SkipWithError(("cannot write " + path).c_str());
  std::remove(path.c_str());
}

// ---- Ratios ----

// Keeps every run's CPU and real time per iteration in seconds while
// printing as usual; with --benchmark_repetitions, the medians.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Colour codes are used on a terminal and left out when the output goes to a file or a pipe.
  RatioReporter() : ConsoleReporter(isatty(fileno(stdout)) ? OO_ColorTabular : OO_Tabular) {}
  std::map<std::string, double> seconds;      // CPU
  std::map<std::string, double> realSeconds;  // wall clock
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      // This name carries no suffix such as "_median", so a median lands under the same key as the
      // single runs, for example "Blur/fast".
      std::string name = run.run_name.str();
      bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      // Without a median the latest plain run wins. Once a median is stored, the set below stops
      // plain runs of that name from replacing it.
      if (median || (run.run_type == Run::RT_Iteration && !medians.count(name))) {
        // Adjusted times are in the run's own unit, and the multiplier is the number of those
        // units in a second: 250 ms divided by 1000 is stored as 0.25.
        double unit = benchmark::GetTimeUnitMultiplier(run.time_unit);
        seconds[name] = run.GetAdjustedCPUTime() / unit;
        realSeconds[name] = run.GetAdjustedRealTime() / unit;
      }
      if (median) medians.insert(name);
    }
    // The base class does the usual printing, so leaving this out would silence the normal table.
    ConsoleReporter::ReportRuns(runs);
  }

 private:
  std::set<std::string> medians;
};

// These must match the part before the slash in the names RegisterAll uses. A group whose name
// does not match is silently left out of the table.
const char* const kGroups[] = {"Blur", "BlurTwice", "SwirlFrame", "ScatterFrame", "ReturnFrame", "Effect"};

// The fast effect with the particle loops' form `name` (the fast one takes
// the widest that runs).
std::string ParticlesFormName(const char* name) { return std::string("particles-") + name; }

// "fast", then the glow filter's forms and the particle loops'.
std::vector<std::string> FormNames() {
  // Forms that are not available are listed as well; they have no result, and PrintRatios skips
  // them. The names must equal the part after the slash in RegisterAll.
  std::vector<std::string> names = {"fast"};
  for (const BlurForm& form : BlurForms()) names.push_back(form.name);
  for (const ParticleForm& form : ParticleForms()) names.push_back(ParticlesFormName(form.name));
  return names;
}

// What share of a GIF recording's wall-clock time the effect itself takes,
// the rest being the encoding and the writing. Raw and rgb24 frames are
// written while the effect runs on: their recordings are held to writing
// the same bytes alone.
void PrintRecordingShares(const RatioReporter& reporter) {
  auto effect = reporter.realSeconds.find("Effect/fast");
  if (effect == reporter.realSeconds.end()) return;
  bool headed = false;  // the heading only above a recording
  for (const char* format : {"raw", "rgb24", "gif"}) {
    auto recording = reporter.realSeconds.find(std::string("Recording/") + format);
    if (recording == reporter.realSeconds.end() || recording->second <= 0) continue;
    if (!headed) std::printf("\nWhole recordings into a file (wall clock):\n");
    headed = true;
    double effectShare = effect->second / recording->second;
    std::printf("  Recording/%-5s %5.0f ms: ", format, recording->second * 1e3);
    auto same = reporter.realSeconds.find(std::string("SameBytes/") + format);
    if (std::string(format) == "gif") {
      std::printf("the effect %.0f%%, encoding and writing %.0f%%\n", 100 * effectShare, 100 * (1 - effectShare));
    } else if (same != reporter.realSeconds.end() && same->second > 0) {
      std::printf("%.2fx the time of writing the same bytes alone; the effect alone takes %.0f%% of it\n",
                  recording->second / same->second, 100 * effectShare);
    } else {
      std::printf("the effect alone takes %.0f%% of it\n", 100 * effectShare);
    }
  }
}

// The writer against a plain use of giflib (gif_encoders.h), in time and
// size, and against gifsicle -O3 in size.
void PrintGifEncoders(const RatioReporter& reporter) {
  // Google Benchmark names the way these are timed.
  auto old = reporter.realSeconds.find("GifEncoder/giflib/process_time/real_time");
  auto now = reporter.realSeconds.find("GifEncoder/writer/process_time/real_time");
  if (old == reporter.realSeconds.end() || now == reporter.realSeconds.end() || now->second <= 0) return;
  const SampledFrames& frames = BusyGifFrames();
  const std::string giflibPath = TempPath("giflib.gif"), writerPath = TempPath("writer.gif"),
                    gifsiclePath = TempPath("gifsicle.gif");
  WriteWithGiflib(frames, giflibPath);
  WriteWithGifWriter(frames, writerPath);
  const long giflibSize = FileSize(giflibPath), writerSize = FileSize(writerPath);
  std::printf("\nGIF encoding of the %zu frames of a busy recording (35 frames/s):\n", frames.pixels.size());
  std::printf("  giflib, plainly     %6.0f ms wall, %6.0f ms CPU, %9ld bytes\n", old->second * 1e3,
              reporter.seconds.at(old->first) * 1e3, giflibSize);
  std::printf("  the GIF writer      %6.0f ms wall, %6.0f ms CPU, %9ld bytes\n", now->second * 1e3,
              reporter.seconds.at(now->first) * 1e3, writerSize);
  std::printf("  the writer: %.2fx as fast (wall clock), %.2fx (CPU), %.3f of the size\n", old->second / now->second,
              reporter.seconds.at(old->first) / reporter.seconds.at(now->first),
              static_cast<double>(writerSize) / static_cast<double>(giflibSize));
  if (RunGifsicle(giflibPath, gifsiclePath)) {
    const long gifsicleSize = FileSize(gifsiclePath);
    std::printf("  gifsicle -O3 of it: %ld bytes; the writer's file is %.3f of that\n", gifsicleSize,
                static_cast<double>(writerSize) / static_cast<double>(gifsicleSize));
  } else {
    std::printf("  gifsicle -O3: not run (apt-get install gifsicle)\n");
  }
  for (const std::string& path : {giflibPath, writerPath, gifsiclePath}) std::remove(path.c_str());
}

// ---- Lossy GIFs within a size, against gifsicle's ----

// The sample's GIF made within a budget by --max-size, and gifsicle -O3
// --lossy=N of its lossless GIF at the best N whose file is no larger: the
// PSNR of each over the run (gif_quality.h) against the lossless one.
struct QualityAtSize {
  long budget;
  long ownBytes;
  double ownPsnr;
  int gifsicleLossy;  // 0: no N gave a file that small
  long gifsicleBytes;
  double gifsiclePsnr;
};
std::vector<QualityAtSize> gifQuality;

void BenchGifQuality(benchmark::State& state) {
  const std::string lossless = TempPath("lossless.gif"), theirs = TempPath("gifsicle-lossy.gif"),
                    ours = TempPath("budgeted.gif");
  RecordOptions options;
  options.picture = std::string(EMBERS_SOURCE_DIR) + "/samples/embers.bmp";
  options.output = lossless;
  options.quiet = true;
  options.seed = 1;
  RecordPlan plan;
  std::string error;
  for (auto _ : state) {
    gifQuality.clear();
    if (!PlanRecording(options, plan, error) || Record(options, plan) != 0) {
      state.SkipWithError("the lossless recording failed");
      return;
    }
    struct Lossy {
      int n;
      long bytes;
      double psnr;
    };
    std::vector<Lossy> gifsicle;
    for (int n : {20, 30, 40, 60, 80, 120, 160, 200, 300}) {
      if (!RunGifsicle(lossless, theirs, "--lossy=" + std::to_string(n))) {
        state.SkipWithError("gifsicle did not run (apt-get install gifsicle)");
        return;
      }
      gifsicle.push_back({n, FileSize(theirs), GifPsnr(lossless, theirs)});
    }
    for (long budget : {14000000L, 12000000L, 10000000L, 8000000L, 6000000L}) {
      RecordOptions within = options;
      within.output = ours;
      within.maxSize = static_cast<std::uint64_t>(budget);
      if (!PlanRecording(within, plan, error) || RecordWithinBudget(within, plan) != 0) continue;
      QualityAtSize q{budget, FileSize(ours), GifPsnr(lossless, ours), 0, 0, 0};
      for (const Lossy& g : gifsicle) {
        if (g.bytes <= q.ownBytes && (q.gifsicleLossy == 0 || g.psnr > q.gifsiclePsnr)) {
          q.gifsicleLossy = g.n;
          q.gifsicleBytes = g.bytes;
          q.gifsiclePsnr = g.psnr;
        }
      }
      gifQuality.push_back(q);
    }
  }
  for (const std::string& path : {lossless, theirs, ours}) std::remove(path.c_str());
}

void PrintGifQuality() {
  if (gifQuality.empty()) return;
  std::printf("\nThe sample's GIF (seed 1) within a budget, PSNR over the run against its lossless GIF:\n");
  std::printf("  --max-size  embers-render                 gifsicle -O3 --lossy=N, best N no larger\n");
  for (const QualityAtSize& q : gifQuality) {
    std::printf("  %9ld  %10ld bytes %6.2f dB", q.budget, q.ownBytes, q.ownPsnr);
    if (q.gifsicleLossy > 0) {
      std::printf("      N=%-4d %10ld bytes %6.2f dB\n", q.gifsicleLossy, q.gifsicleBytes, q.gifsiclePsnr);
    } else {
      std::printf("      no N gave a file that small\n");
    }
  }
}

// The heading only above at least one ratio: a filter that leaves out
// every literal form (or every fast one) prints none.
void PrintRatios(const RatioReporter& reporter) {
  std::string rows;
  for (const char* group : kGroups) {
    auto literal = reporter.seconds.find(std::string(group) + "/literal");
    if (literal == reporter.seconds.end()) continue;
    std::string line;
    for (const std::string& form : FormNames()) {
      auto fast = reporter.seconds.find(std::string(group) + "/" + form);
      if (fast == reporter.seconds.end() || fast->second <= 0) continue;
      char cell[64];
      std::snprintf(cell, sizeof cell, "  %s %.2fx", form.c_str(), literal->second / fast->second);
      line += cell;
    }
    if (line.empty()) continue;
    char name[32];
    std::snprintf(name, sizeof name, "  %-13s", group);
    rows += name + line + "\n";
  }
  if (!rows.empty())
    std::printf("\nHow many times faster than the literal form, in this run (CPU time):\n%s", rows.c_str());
}

// A benchmark of the fast effect run with one form of the particle loops.
std::function<void(benchmark::State&)> WithParticleForm(const ParticleForm& form,
                                                        std::function<void(benchmark::State&)> bench) {
  // The form is held by reference until the benchmark runs, long after registration, so it must
  // live that long. The inner benchmark is copied.
  return [&form, bench](benchmark::State& state) {
    UseParticleForm(form);
    bench(state);
    // The chosen form is global state. Without this reset, benchmarks that run later, including
    // the "fast" ones, would use the wrong loops.
    UseParticleForm(FastestParticleForm());
  };
}

void RegisterAll() {
  benchmark::RegisterBenchmark("Blur/literal", BenchBlur, OnBackBuf(BlurLiteral));
  benchmark::RegisterBenchmark("Blur/fast", BenchBlur, OnBackBuf(Blur));
  benchmark::RegisterBenchmark("BlurTwice/literal", BenchBlur, OnBackBuf([] { BlurLiteral(), BlurLiteral(); }));
  benchmark::RegisterBenchmark("BlurTwice/fast", BenchBlur, OnBackBuf(BlurTwice));
  for (const BlurForm& form : BlurForms()) {
    if (!form.available()) continue;
    for (int passes : {1, 2})
      benchmark::RegisterBenchmark((std::string(passes == 1 ? "Blur/" : "BlurTwice/") + form.name).c_str(), BenchBlur,
                                   [&form, passes](unsigned char* frame) { form.blur(frame, passes); });
  }

  benchmark::RegisterBenchmark("SwirlFrame/literal", BenchPhase, SwirlPhaseLiteral, &PhaseStarts::swirl, kSwirlFrames);
  benchmark::RegisterBenchmark("SwirlFrame/fast", BenchPhase, SwirlPhase, &PhaseStarts::swirl, kSwirlFrames);
  benchmark::RegisterBenchmark("ScatterFrame/literal", BenchPhase, ScatterPhaseLiteral, &PhaseStarts::scatter,
                               kScatterFrames);
  benchmark::RegisterBenchmark("ScatterFrame/fast", BenchPhase, ScatterPhase, &PhaseStarts::scatter, kScatterFrames);
  benchmark::RegisterBenchmark("ReturnFrame/literal", BenchPhase, ReturnPhaseLiteral, &PhaseStarts::back,
                               kReturnFrames);
  benchmark::RegisterBenchmark("ReturnFrame/fast", BenchPhase, ReturnPhase, &PhaseStarts::back, kReturnFrames);

  benchmark::RegisterBenchmark("Effect/literal", BenchEffect, EffectLiteral)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Effect/fast", BenchEffect, Effect)->Unit(benchmark::kMillisecond);

  // The fast effect with each other form of the particle loops.
  for (const ParticleForm& form : ParticleForms()) {
    if (!form.available() || &form == &FastestParticleForm()) continue;
    std::string name = "/";
    name += ParticlesFormName(form.name);  // "/" + name trips GCC 12's -Wrestrict
    auto phase = [&form](void (*run)(int), const PhaseStart PhaseStarts::*start, int frames) {
      return WithParticleForm(form, [=](benchmark::State& state) { BenchPhase(state, run, start, frames); });
    };
    benchmark::RegisterBenchmark(("SwirlFrame" + name).c_str(), phase(SwirlPhase, &PhaseStarts::swirl, kSwirlFrames));
    benchmark::RegisterBenchmark(("ScatterFrame" + name).c_str(),
                                 phase(ScatterPhase, &PhaseStarts::scatter, kScatterFrames));
    benchmark::RegisterBenchmark(("ReturnFrame" + name).c_str(), phase(ReturnPhase, &PhaseStarts::back, kReturnFrames));
    benchmark::RegisterBenchmark(("Effect" + name).c_str(),
                                 WithParticleForm(form, [](benchmark::State& state) { BenchEffect(state, Effect); }))
        ->Unit(benchmark::kMillisecond);
  }

  for (const char* format : {"raw", "rgb24", "gif"})
    benchmark::RegisterBenchmark((std::string("Recording/") + format).c_str(), BenchRecording, format)
        ->Unit(benchmark::kMillisecond);
  for (const char* format : {"raw", "rgb24"})
    benchmark::RegisterBenchmark((std::string("SameBytes/") + format).c_str(), BenchSameBytes, format)
        ->Unit(benchmark::kMillisecond);

  // The writer's worker threads count in its CPU time.
  using GifEncoder = bool (*)(const SampledFrames&, const std::string&);
  for (auto [name, write] : {std::pair<const char*, GifEncoder>{"GifEncoder/giflib", WriteWithGiflib},
                             {"GifEncoder/writer", WriteWithGifWriter}})
    benchmark::RegisterBenchmark(name, BenchGifEncoder, write)
        ->Unit(benchmark::kMillisecond)
        ->MeasureProcessCPUTime()
        ->UseRealTime();
  benchmark::RegisterBenchmark("GifQuality", BenchGifQuality)->Iterations(1)->Unit(benchmark::kSecond);
#if EMBERS_BENCH_PLAYER
  RegisterFrameScalerBenchmarks(BusyGifFrames);
#endif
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
  PrintRecordingShares(reporter);
  PrintGifEncoders(reporter);
  PrintGifQuality();
  return 0;
}
