// Choosing where the points go when a picture has more particle pixels than
// the limit: an ordered-dither selection for an even fill, and weighted
// Voronoi stippling for tones.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "core/frame.h"
#include "convert/convert.h"

namespace {

// The Bayer matrix of 512 x 512, which covers the screen: each pixel its own
// rank, and any run of consecutive ranks spread evenly over the screen.
constexpr int kRankBits = 18;

std::uint32_t BayerRank(std::uint32_t x, std::uint32_t y) {
  std::uint32_t rank = 0;
  for (int bit = 0; bit < kRankBits / 2; ++bit) {  // the lowest bits weigh most
    std::uint32_t xb = (x >> bit) & 1, yb = (y >> bit) & 1;
    rank = (rank << 2) | ((xb ^ yb) << 1) | yb;
  }
  return rank;
}

struct Point {
  double x, y;
};

// The points in square cells, for finding the nearest point of a pixel.
class PointGrid {
 public:
  static constexpr int kCell = 4;
  static constexpr int kColumns = kScreenWidth / kCell, kRows = kScreenHeight / kCell;

  explicit PointGrid(const std::vector<Point>& points) : points_(points), cells_(kColumns * kRows) {
    for (std::size_t i = 0; i < points.size(); ++i) cells_[CellOf(points[i].x, points[i].y)].push_back(i);
  }

  // How far the nearest point is looked for, in rings of cells: a pixel
  // with no point so near is so light that it moves no point by much, and
  // the search stays bounded whatever the picture.
  static constexpr int kReach = 5;

  // The index of the point nearest to (x, y): rings of cells outwards until
  // no cell further out can hold a nearer one; false when none is in reach.
  bool Nearest(double x, double y, std::size_t& nearest) const {
    int cx = std::clamp(static_cast<int>(x) / kCell, 0, kColumns - 1);
    int cy = std::clamp(static_cast<int>(y) / kCell, 0, kRows - 1);
    double best = std::numeric_limits<double>::max();
    for (int ring = 0; ring <= kReach; ++ring) {
      for (int gy = cy - ring; gy <= cy + ring; ++gy) {
        if (gy < 0 || gy >= kRows) continue;
        bool edgeRow = gy == cy - ring || gy == cy + ring;
        for (int gx = cx - ring; gx <= cx + ring; gx += edgeRow ? 1 : 2 * ring) {
          if (gx >= 0 && gx < kColumns)
            for (std::size_t i : cells_[static_cast<std::size_t>(gy * kColumns + gx)]) {
              double dx = points_[i].x - x, dy = points_[i].y - y, d = dx * dx + dy * dy;
              if (d < best) best = d, nearest = i;
            }
          if (ring == 0) break;
        }
      }
      double reach = static_cast<double>(ring * kCell);
      if (best < reach * reach) break;
    }
    return best < std::numeric_limits<double>::max();
  }

 private:
  std::size_t CellOf(double x, double y) const {
    int cx = std::clamp(static_cast<int>(x) / kCell, 0, kColumns - 1);
    int cy = std::clamp(static_cast<int>(y) / kCell, 0, kRows - 1);
    return static_cast<std::size_t>(cy * kColumns + cx);
  }

  const std::vector<Point>& points_;
  std::vector<std::vector<std::size_t>> cells_;
};

// One step of Lloyd's relaxation: each point moves to the density-weighted
// centroid of the pixels nearest to it.
void Relax(std::vector<Point>& points, const std::vector<float>& density) {
  PointGrid grid(points);
  std::vector<double> sumX(points.size(), 0), sumY(points.size(), 0), mass(points.size(), 0);
  for (int y = 0; y < kScreenHeight; ++y)
    for (int x = 0; x < kScreenWidth; ++x) {
      double d = density[static_cast<std::size_t>(y * kScreenWidth + x)];
      if (d <= 0) continue;
      double px = x + 0.5, py = y + 0.5;
      std::size_t i = 0;
      if (!grid.Nearest(px, py, i)) continue;
      sumX[i] += d * px;
      sumY[i] += d * py;
      mass[i] += d;
    }
  for (std::size_t i = 0; i < points.size(); ++i)
    if (mass[i] > 0) points[i] = {sumX[i] / mass[i], sumY[i] / mass[i]};
}

// Puts a point on the free pixel with density nearest to it, in square
// rings outwards; false when none is near.
bool PlaceOnPixel(const Point& p, const std::vector<float>& density, std::vector<unsigned char>& marks) {
  constexpr int kReach = 8;
  int px = static_cast<int>(p.x), py = static_cast<int>(p.y);
  for (int ring = 0; ring <= kReach; ++ring) {
    int best = -1;
    double bestDistance = std::numeric_limits<double>::max();
    for (int y = py - ring; y <= py + ring; ++y)
      for (int x = px - ring; x <= px + ring; ++x) {
        if (std::max(std::abs(x - px), std::abs(y - py)) != ring) continue;
        if (x < 0 || y < 0 || x >= kScreenWidth || y >= kScreenHeight) continue;
        int i = y * kScreenWidth + x;
        if (marks[static_cast<std::size_t>(i)] || density[static_cast<std::size_t>(i)] <= 0) continue;
        double dx = x + 0.5 - p.x, dy = y + 0.5 - p.y;
        if (dx * dx + dy * dy < bestDistance) bestDistance = dx * dx + dy * dy, best = i;
      }
    if (best >= 0) {
      marks[static_cast<std::size_t>(best)] = 1;
      return true;
    }
  }
  return false;
}

}  // namespace

std::vector<unsigned char> OrderedSelection(const std::vector<float>& weight, int count) {
  struct Candidate {
    double score;
    int index;
  };
  std::vector<Candidate> candidates;
  constexpr double kRanks = 1 << kRankBits;
  for (int y = 0; y < kScreenHeight; ++y)
    for (int x = 0; x < kScreenWidth; ++x) {
      int i = y * kScreenWidth + x;
      double w = weight[static_cast<std::size_t>(i)];
      if (w <= 0) continue;
      double dither = (BayerRank(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)) + 0.5) / kRanks;
      candidates.push_back({w - dither, i});
    }
  std::vector<unsigned char> marks(kScreenSize, 0);
  auto kept = std::min(candidates.size(), static_cast<std::size_t>(std::max(count, 0)));
  std::nth_element(candidates.begin(), candidates.begin() + static_cast<long>(kept), candidates.end(),
                   [](const Candidate& a, const Candidate& b) { return a.score > b.score; });
  for (std::size_t k = 0; k < kept; ++k) marks[static_cast<std::size_t>(candidates[k].index)] = 1;
  return marks;
}

std::vector<unsigned char> Stipple(const std::vector<float>& density, int count) {
  // Start from the ordered selection, which already follows the density,
  // then relax towards the centroids of the points' Voronoi regions.
  constexpr int kIterations = 16;
  std::vector<unsigned char> start = OrderedSelection(density, count);
  std::vector<Point> points;
  for (int i = 0; i < static_cast<int>(kScreenSize); ++i)
    if (start[static_cast<std::size_t>(i)]) points.push_back({i % kScreenWidth + 0.5, i / kScreenWidth + 0.5});
  if (points.empty()) return start;
  for (int step = 0; step < kIterations; ++step) Relax(points, density);

  // Lightest places first: there each point has a pixel of its own, while in
  // the darkest parts points crowd and one whose pixel is taken moves to the
  // nearest free one.
  auto densityAt = [&density](const Point& p) {
    return density[static_cast<std::size_t>(static_cast<int>(p.y) * kScreenWidth + static_cast<int>(p.x))];
  };
  std::stable_sort(points.begin(), points.end(),
                   [&](const Point& a, const Point& b) { return densityAt(a) < densityAt(b); });
  std::vector<unsigned char> marks(kScreenSize, 0);
  for (const Point& p : points) PlaceOnPixel(p, density, marks);
  return marks;
}
