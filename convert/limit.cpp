// Cutting a picture down to the particle limit: first its outline, then an
// even selection along the outline's lines.
#include <cstdint>
#include <cstdlib>

#include "core/frame.h"
#include "convert/convert.h"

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
int NextStep(const std::vector<unsigned char>& marks, const std::vector<unsigned char>& visited, int x, int y,
             int heading) {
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
  // line as far as it goes. Length along the walk counts a straight step 5
  // and a diagonal one 7 (5 times the square root of 2, near enough), so
  // that diagonal lines are not spaced more widely than straight ones.
  constexpr int kStraight = 5, kDiagonal = 7;
  std::vector<unsigned char> visited(kScreenSize, 0);
  std::vector<int> order;
  std::vector<std::int64_t> along;
  std::int64_t length = 0;
  for (int start = 0; start < static_cast<int>(kScreenSize); ++start) {
    if (!marks[static_cast<std::size_t>(start)] || visited[static_cast<std::size_t>(start)]) continue;
    int x = start % kScreenWidth, y = start / kScreenWidth, heading = 0;
    length += kStraight;  // a new line starts one step on from the last
    for (;;) {
      visited[static_cast<std::size_t>(y * kScreenWidth + x)] = 1;
      order.push_back(y * kScreenWidth + x);
      along.push_back(length);
      int d = NextStep(marks, visited, x, y, heading);
      if (d < 0) break;
      x += kStepX[d];
      y += kStepY[d];
      length += d % 2 ? kDiagonal : kStraight;
      heading = d;
    }
  }
  const auto n = static_cast<std::int64_t>(order.size());
  const std::int64_t k = maxPoints < n ? maxPoints : n;
  // The j-th kept pixel is the one nearest to (j + 1/2) / k of the whole
  // length, never one already taken, and leaving enough for the rest.
  std::vector<unsigned char> thinned(kScreenSize, 0);
  std::int64_t i = -1;
  for (std::int64_t j = 0; j < k; ++j) {
    const std::int64_t target = along.front() + ((2 * j + 1) * (length - along.front())) / (2 * k);
    std::int64_t next = i + 1;
    while (next < n - (k - j) && along[static_cast<std::size_t>(next)] < target) ++next;
    if (next > i + 1 &&
        target - along[static_cast<std::size_t>(next - 1)] < along[static_cast<std::size_t>(next)] - target)
      --next;
    i = next;
    thinned[static_cast<std::size_t>(order[static_cast<std::size_t>(i)])] = 1;
  }
  marks.swap(thinned);
  return static_cast<int>(k);
}
