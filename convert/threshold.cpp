// Otsu's method: the threshold that maximises the variance between the two
// classes it makes, from the histogram of the placed area; and how many of
// the pixels lie between the two classes, which tells a photo from a drawing.
#include "core/frame.h"
#include "convert/convert.h"

int OtsuThreshold(const std::vector<unsigned char>& luminance, const PlacedArea& placed) {
  double histogram[256] = {};
  for (int y = placed.y; y < placed.y + placed.height; ++y)
    for (int x = placed.x; x < placed.x + placed.width; ++x)
      histogram[luminance[static_cast<std::size_t>(y * kScreenWidth + x)]] += 1;

  double total = 0, totalSum = 0;
  for (int v = 0; v < 256; ++v) {
    total += histogram[v];
    totalSum += v * histogram[v];
  }
  // t splits the pixels into [0, t) and [t, 255]. Several t may split them
  // equally well (every t between two tones of a two-tone picture does):
  // take the middle of that run, away from both tones.
  double best = 0, below = 0, belowSum = 0;
  int bestFirst = 0, bestLast = 0;
  for (int t = 1; t < 256; ++t) {
    below += histogram[t - 1];
    belowSum += (t - 1) * histogram[t - 1];
    double above = total - below;
    if (below == 0 || above == 0) continue;
    double diff = belowSum / below - (totalSum - belowSum) / above;
    double between = below * above * diff * diff;
    if (between > best) {
      best = between;
      bestFirst = bestLast = t;
    } else if (between == best && bestLast == t - 1) {
      bestLast = t;
    }
  }
  if (bestFirst == 0) return 128;  // a single tone: no split to find
  return (bestFirst + bestLast + 1) / 2;
}

double MidToneShare(const std::vector<unsigned char>& luminance, const PlacedArea& placed, int threshold) {
  double count[2] = {}, sum[2] = {};
  for (int y = placed.y; y < placed.y + placed.height; ++y)
    for (int x = placed.x; x < placed.x + placed.width; ++x) {
      unsigned char v = luminance[static_cast<std::size_t>(y * kScreenWidth + x)];
      int side = v >= threshold;
      count[side] += 1;
      sum[side] += v;
    }
  if (count[0] == 0 || count[1] == 0) return 0;
  double low = sum[0] / count[0], high = sum[1] / count[1];
  double from = low + (high - low) / 4, to = high - (high - low) / 4;
  double middle = 0;
  for (int y = placed.y; y < placed.y + placed.height; ++y)
    for (int x = placed.x; x < placed.x + placed.width; ++x) {
      unsigned char v = luminance[static_cast<std::size_t>(y * kScreenWidth + x)];
      middle += v >= from && v <= to;
    }
  return middle / (count[0] + count[1]);
}
