// embers-prepare's conversion on any decoded pixels and options (the input's
// layout is in prepare_input.h). Whatever comes in, an accepted picture must be one that the
// effect takes: marks inside the placed area, no more than the limit, and
// exactly that many particles once written as a BMP and loaded again.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "convert/convert.h"
#include "convert/picture_file.h"
#include "core/bitmap.h"
#include "core/effect/phases.h"
#include "core/frame.h"
#include "core/vga.h"
#include "fuzz/prepare_input.h"

namespace {

constexpr std::size_t kMaxPixels = 1 << 16;  // keeps one run quick

void Check(bool holds) {
  if (!holds) std::abort();
}

void CheckPrepared(const ConvertOptions& options, const ConvertedPicture& out) {
  const PlacedArea& area = out.placed;
  Check(area.x >= 0 && area.y >= 0 && area.width >= 1 && area.height >= 1);
  Check(area.x + area.width <= kScreenWidth && area.y + area.height <= kScreenHeight);
  Check(out.threshold >= 0 && out.threshold <= 255);
  Check(out.marks.size() == kScreenSize);
  int marked = 0;
  for (int y = 0; y < kScreenHeight; ++y)
    for (int x = 0; x < kScreenWidth; ++x) {
      unsigned char m = out.marks[static_cast<std::size_t>(y * kScreenWidth + x)];
      Check(m == 0 || m == 1);
      if (m == 0) continue;
      ++marked;
      Check(x >= area.x && x < area.x + area.width && y >= area.y && y < area.y + area.height);
    }
  Check(marked == out.points);
  Check(out.points >= 1 && out.points <= options.maxPoints && out.points <= out.darkPixels);
  if (out.thinned) Check(out.points == options.maxPoints);
  // A fill takes every point the outline leaves; the outline style and a
  // picture within the limit keep every pixel they can.
  if (out.style == Style::kFill && !out.thinned) Check(out.points == options.maxPoints);
  if (out.style == Style::kAuto) Check(out.points == out.darkPixels);
  if (options.style != Style::kAuto && out.style != Style::kAuto) Check(out.style == options.style && !out.styleChosen);

  // Written and loaded again, the picture holds exactly its particles.
  std::vector<unsigned char> bmp = EncodePictureBmp(out.marks);
  InitVideo(kGraphicsMode);
  Check(ShowBmpBytes(bmp.data(), bmp.size()) == 1);
  Check(CaptureParticles() == out.points);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < prepare_input::kChoiceBytes) return 0;
  prepare_input::Choices choices = prepare_input::Decode(data);
  int width = choices.width;
  int height = std::min(choices.height, static_cast<int>(kMaxPixels / static_cast<std::size_t>(width)));
  ConvertOptions options;
  options.fit = static_cast<FitMode>(choices.flags % 3);
  options.polarity = (choices.flags & prepare_input::kFlagInvert) != 0 ? Polarity::kLight : Polarity::kAuto;
  options.threshold = (choices.flags & prepare_input::kFlagAutoThreshold) != 0 ? kAutoThreshold : choices.threshold;
  if ((choices.flags & prepare_input::kFlagThresholdPast255) != 0) options.threshold = 256 + choices.threshold;
  options.maxPoints = choices.maxPoints;
  options.style = static_cast<Style>(choices.flags >> prepare_input::kStyleShift);
  bool cutShort = (choices.flags & prepare_input::kFlagCutShort) != 0;
  bool refused = cutShort || (choices.flags & prepare_input::kFlagThresholdPast255) != 0 || options.maxPoints < 1 ||
                 options.maxPoints > kMaxParticles;

  std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
  std::vector<unsigned char> rgba(bytes, 0);
  const std::uint8_t* pixels = data + prepare_input::kChoiceBytes;
  std::size_t given = size - prepare_input::kChoiceBytes;
  for (std::size_t i = 0; given > 0 && i < bytes; ++i) rgba[i] = pixels[i % given];

  ConvertedPicture out;
  std::string error;
  bool accepted = ConvertPixels(width, height, rgba.data(), cutShort ? bytes - 1 : bytes, options, out, error);
  if (refused) Check(!accepted);
  if (!accepted) {
    Check(!error.empty());
    return 0;
  }
  CheckPrepared(options, out);
  return 0;
}
