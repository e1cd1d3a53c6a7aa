// Cutting a picture down to the particle limit: first its outline, then an
// even selection along the outline's lines.
#include <cstdint>
#include <cstdlib>

#include "display.h"
#include "prepare.h"

namespace {

bool Marked(const std::vector<unsigned char>& marks, int x, int y) {
  if (x < 0 || y < 0 || x >= kScreenWidth || y >= kScreenHeight) return false;
  return marks[static_cast<std::size_t>(y * kScreenWidth + x)] != 0;
}

// The eight steps in turning order, starting east, going clockwise on the
// screen (y grows downwards).
constexpr int kStepX[8] = {1, 1, 0, -1, -1, -1, 0, 1};
constexpr int kStepY[8] = {0, 1, 1, 1, 0, -1, -1, -1};

// The next unvisited pixel of the line from (x, y), having come in direction
// `heading`: straight steps before diagonal ones (a diagonal step would skip
// the corner pixel of a staircase), and of those the one that turns least.
int NextStep(const std::vector<unsigned char>& marks, const std::vector<unsigned char>& visited, int x,
             int y, int heading) {
  int best = -1, bestScore = 1 << 30;
  for (int d = 0; d < 8; ++d) {
    int nx = x + kStepX[d], ny = y + kStepY[d];
    if (!Marked(marks, nx, ny) || visited[static_cast<std::size_t>(ny * kScreenWidth + nx)]) continue;
    int turn = std::abs(d - heading);
    if (turn > 4) turn = 8 - turn;
    int score = (d % 2) * 16 + turn;
    if (score < bestScore) {
      bestScore = score;
      best = d;
    }
  }
  return best;
}

}  // namespace

int KeepOutline(std::vector<unsigned char>& marks) {
  std::vector<unsigned char> outline(kScreenSize, 0);
  int kept = 0;
  for (int y = 0; y < kScreenHeight; ++y)
    for (int x = 0; x < kScreenWidth; ++x) {
      if (!Marked(marks, x, y)) continue;
      if (!Marked(marks, x - 1, y) || !Marked(marks, x + 1, y) || !Marked(marks, x, y - 1) ||
          !Marked(marks, x, y + 1)) {
        outline[static_cast<std::size_t>(y * kScreenWidth + x)] = 1;
        ++kept;
      }
    }
  marks.swap(outline);
  return kept;
}

int ThinEvenly(std::vector<unsigned char>& marks, int maxPoints) {
  // Line order: from each not yet visited pixel in screen order, follow the
  // line as far as it goes.
  std::vector<unsigned char> visited(kScreenSize, 0);
  std::vector<int> order;
  for (int start = 0; start < static_cast<int>(kScreenSize); ++start) {
    if (!marks[static_cast<std::size_t>(start)] || visited[static_cast<std::size_t>(start)]) continue;
    int x = start % kScreenWidth, y = start / kScreenWidth, heading = 0;
    for (;;) {
      visited[static_cast<std::size_t>(y * kScreenWidth + x)] = 1;
      order.push_back(y * kScreenWidth + x);
      int d = NextStep(marks, visited, x, y, heading);
      if (d < 0) break;
      x += kStepX[d];
      y += kStepY[d];
      heading = d;
    }
  }
  const auto n = static_cast<std::int64_t>(order.size());
  const std::int64_t k = maxPoints < n ? maxPoints : n;
  // Keep the i-th pixel of the walk when the running share k / n passes a
  // whole number: exactly k pixels, n / k apart along every line.
  std::vector<unsigned char> thinned(kScreenSize, 0);
  for (std::int64_t i = 0; i < n; ++i)
    if (((i + 1) * k + n / 2) / n > (i * k + n / 2) / n) thinned[static_cast<std::size_t>(order[static_cast<std::size_t>(i)])] = 1;
  marks.swap(thinned);
  return static_cast<int>(k);
}
