/*
 * Plays two GIFs side by side on one clock and measures how far their pictures differ. ShownGif
 * decodes a file and paints its images in order onto an RGB screen; GifPsnr steps both screens
 * along the reference's timeline, weights each frame's squared error by its delay and turns the
 * mean into decibels.
 */
#include "bench/gif_quality.h"

#include <gif_lib.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace {

// A GIF read whole by giflib, shown one image at a time onto a screen of
// 8-bit RGB, each image left in place for the next.
class ShownGif {
 public:
  explicit ShownGif(const std::string& path) {
    int error = 0;
    gif_ = DGifOpenFileName(path.c_str(), &error);
    // gif_ stays set after a failed read so that the destructor frees it; the size accessors are
    // for use only once ok() is true.
    if (gif_ == nullptr || DGifSlurp(gif_) != GIF_OK || gif_->ImageCount == 0) return;
    screen_.assign(static_cast<std::size_t>(gif_->SWidth) * gif_->SHeight * 3, 0);
    ok_ = true;
  }
  ~ShownGif() {
    int error = 0;
    if (gif_ != nullptr) DGifCloseFile(gif_, &error);
  }
  ShownGif(const ShownGif&) = delete;
  ShownGif& operator=(const ShownGif&) = delete;

  bool ok() const { return ok_; }
  int width() const { return gif_->SWidth; }
  int height() const { return gif_->SHeight; }
  int images() const { return gif_->ImageCount; }
  const unsigned char* screen() const { return screen_.data(); }

  // Shows image i (the next one) and returns how long it stays, in centiseconds.
  long Show(int i) {
    GraphicsControlBlock control{};
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    // An image without a graphics control extension keeps the defaults: no transparency and a
    // delay of 0.
    DGifSavedExtensionToGCB(gif_, i, &control);
    const SavedImage& image = gif_->SavedImages[i];
    const GifImageDesc& d = image.ImageDesc;
    const ColorMapObject* colours = d.ColorMap != nullptr ? d.ColorMap : gif_->SColorMap;
    for (int y = 0; y < d.Height; ++y) {
      for (int x = 0; x < d.Width; ++x) {
        const int index = image.RasterBits[y * d.Width + x];
        const int sx = d.Left + x, sy = d.Top + y;
        // A skipped pixel keeps what earlier images painted there, which is why images must be
        // shown in order from 0.
        if (index == control.TransparentColor || colours == nullptr || index >= colours->ColorCount || sx >= width() ||
            sy >= height())
          continue;
        unsigned char* pixel = &screen_[(static_cast<std::size_t>(sy) * width() + sx) * 3];
        pixel[0] = colours->Colors[index].Red;
        pixel[1] = colours->Colors[index].Green;
        pixel[2] = colours->Colors[index].Blue;
      }
    }
    return control.DelayTime;
  }

 private:
  GifFileType* gif_ = nullptr;
  std::vector<unsigned char> screen_;
  bool ok_ = false;
};

}  // namespace

double GifPsnr(const std::string& referencePath, const std::string& otherPath) {
  ShownGif reference(referencePath), other(otherPath);
  if (!reference.ok() || !other.ok()) return -1;
  const int width = reference.width(), height = reference.height();
  // For each reference pixel, the byte offset of the nearest one in the other GIF, rounded down:
  // if that is half as wide, column 101 reads column 50.
  std::vector<std::size_t> from(static_cast<std::size_t>(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      from[static_cast<std::size_t>(y) * width + x] =
          (static_cast<std::size_t>(y * other.height() / height) * other.width() + x * other.width() / width) * 3;

  double squares = 0, weight = 0;
  // referenceAt is when reference image i appears, otherNext when the other's current image ends.
  // If the other's images last 6 each, its first still shows at 3 and its second takes over at 6.
  // After its last image, that one stays.
  long referenceAt = 0, otherNext = 0;
  int otherShown = 0;
  for (int i = 0; i < reference.images(); ++i) {
    const long delay = reference.Show(i);
    while (otherShown < other.images() && otherNext <= referenceAt) otherNext += other.Show(otherShown++);
    referenceAt += delay;
    // Skipped only after painting, since later images build on this one.
    if (delay == 0) continue;
    std::uint64_t frameSquares = 0;
    const unsigned char* a = reference.screen();
    const unsigned char* b = other.screen();
    for (std::size_t p = 0; p < from.size(); ++p) {
      for (int c = 0; c < 3; ++c) {
        const int d = a[p * 3 + c] - b[from[p] + c];
        frameSquares += static_cast<std::uint64_t>(d * d);
      }
    }
    squares +=
        static_cast<double>(frameSquares) / (3.0 * static_cast<double>(from.size())) * static_cast<double>(delay);
    weight += static_cast<double>(delay);
  }
  if (weight == 0) return -1;
  const double mse = squares / weight;
  // Equal pictures would divide by zero, hence infinity. A mean squared error of 65.025 gives 10 *
  // log10(1000) = 30 dB.
  return mse == 0 ? std::numeric_limits<double>::infinity() : 10 * std::log10(255.0 * 255.0 / mse);
}
