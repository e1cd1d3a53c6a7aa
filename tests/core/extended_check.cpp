// extended-check N [threads]: the property test's comparison over N turns
// (both coordinates; the fast per-expression form, the whole turn where the
// factors suit it, the soft form) against the x87's long double.
// Where there is no x87 it compares the fast form with the soft one.
// Exits 1 if any result parted.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

#include "tests/core/extended_cases.h"

namespace {

struct Counts {
  long long turns = 0, fastParted = 0, softParted = 0, doubleParted = 0, quadParted = 0;
  long long wholeTurnResults = 0;  // TurnToFloats's, where the factors suit it
};

std::uint32_t Bits(float value) { return CopyBits<std::uint32_t>(value); }

void CheckTurns(long long count, std::uint64_t seed, Counts& counts) {
  Random random{seed};
  for (long long i = 0; i < count; ++i) {
    Turn t = MakeMixedTurn(random);
    float fastX = FastTurnX(t), fastY = FastTurnY(t), softX = SoftTurnX(t), softY = SoftTurnY(t);
#if EXTENDED_HAVE_X87
    float x87X = X87TurnX(t), x87Y = X87TurnY(t);
    counts.doubleParted += (Bits(DoubleTurnX(t)) != Bits(x87X)) + (Bits(DoubleTurnY(t)) != Bits(x87Y));
    counts.quadParted += (Bits(QuadTurnX(t)) != Bits(x87X)) + (Bits(QuadTurnY(t)) != Bits(x87Y));
#else
    float x87X = softX, x87Y = softY;  // the fast form against the soft one
#endif
    int fastParts = (Bits(fastX) != Bits(x87X)) + (Bits(fastY) != Bits(x87Y));
    if (FactorsSuitTurnToFloats(t)) {
      Turn turned = FastWholeTurn(t);
      counts.wholeTurnResults += 2;
      fastParts += (Bits(turned.x) != Bits(x87X)) + (Bits(turned.y) != Bits(x87Y));
    }
    int softParts = (Bits(softX) != Bits(x87X)) + (Bits(softY) != Bits(x87Y));
    if (fastParts + softParts > 0 && counts.fastParted + counts.softParted < 5)
      std::printf("parted: x %a y %a sn %a cs %a\n", static_cast<double>(t.x), static_cast<double>(t.y),
                  static_cast<double>(t.sn), static_cast<double>(t.cs));
    counts.fastParted += fastParts;
    counts.softParted += softParts;
  }
  counts.turns = count;
}

}  // namespace

int main(int argc, char** argv) {
  long long turns = argc > 1 ? std::strtoll(argv[1], nullptr, 10) : 1000000;
  unsigned threads =
      argc > 2 ? static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)) : std::thread::hardware_concurrency();
  if (turns <= 0 || threads == 0) {
    std::fprintf(stderr, "usage: extended-check TURNS [THREADS]\n");
    return 2;
  }
  auto start = std::chrono::steady_clock::now();
  std::vector<Counts> counts(threads);
  std::vector<std::thread> workers;
  for (unsigned i = 0; i < threads; ++i) {
    long long share = turns / threads + (i < turns % threads);
    if (threads == 1) {
      CheckTurns(share, 0x5EED0000, counts[0]);  // no thread: also where there are none (wasm without pthreads)
    } else {
      workers.emplace_back(CheckTurns, share, 0x5EED0000 + i, std::ref(counts[i]));
    }
  }
  for (std::thread& worker : workers) worker.join();
  Counts total;
  for (unsigned i = 0; i < threads; ++i) {
    total.turns += counts[i].turns;
    total.fastParted += counts[i].fastParted;
    total.wholeTurnResults += counts[i].wholeTurnResults;
    total.softParted += counts[i].softParted;
    total.doubleParted += counts[i].doubleParted;
    total.quadParted += counts[i].quadParted;
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const char* against = EXTENDED_HAVE_X87 ? "the x87" : "the soft form (no x87 here)";
  std::printf("%lld turns, %lld results, checked against %s in %.1f s on %u threads\n", total.turns, 2 * total.turns,
              against, seconds, threads);
  std::printf("and %lld results of the whole turn (TurnToFloats), where the factors suit it\n", total.wholeTurnResults);
  std::printf("parted: fast %lld, soft %lld\n", total.fastParted, total.softParted);
  if (EXTENDED_HAVE_X87)
    std::printf("for comparison, parting from the x87: plain double %lld, quad %lld\n", total.doubleParted,
                total.quadParted);
  return total.fastParted + total.softParted == 0 ? 0 : 1;
}
