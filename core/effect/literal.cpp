/*
 * Runs the effect as four frame loops over shared global state, each ending early once
 * RunStopped() is true. The swirl, scatter and return step the particles in pts and draw them into
 * a cleared backBuf; the fade draws none and keeps blurring what is already there. Scatter and
 * return first set up pDeltas, whose TTL is a countdown in one and a target colour in the other.
 */
#include "core/effect/literal.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/backend.h"
#include "core/effect/effect.h"
#include "core/effect/extended.h"
#include "core/effect/frame_cycle.h"
#include "core/effect/phases.h"
#include "core/effect/random.h"
#include "core/frame.h"
#include "core/vga.h"

// Above and left are already new values, right and below still old, so the scan order shapes the
// result. The shift rounds down: a sum of 3 gives 0.
void BlurLiteral() {
  for (int row = 1; row < kScreenHeight - 1; ++row) {
    unsigned char* p = backBuf + row * kScreenWidth + 1;
    for (int column = 1; column < kScreenWidth - 1; ++column, ++p) {
      unsigned sum = p[-kScreenWidth] + p[kScreenWidth] + p[-1] + p[1];
      *p = static_cast<unsigned char>(sum >> 2);
    }
  }
}

void SwirlPhaseLiteral(int count) {
  std::int16_t max = 35;
  for (int frame = 0; frame < kSwirlFrames && !RunStopped(); ++frame) {
    max = static_cast<std::int16_t>(max + 3);
    ClearFrame();
    for (int i = 0; i < count; ++i) {
      Particle& p = pts[i];
      // With max at 98 in the 21st frame r is still 0; at 101 in the 22nd a draw of 100 gives 1.
      auto r = static_cast<std::int16_t>(RandBelow(max) / 100);
      float sn = SwirlSine(r), cs = SwirlCosine(r);
      float tx = p.x;
      p.x = ProductDifferenceToFloat(tx, cs, p.y, sn);
      p.y = ProductSumToFloat(tx, sn, p.y, cs);
      if (p.x >= -160 && p.x <= 159 && p.y >= -100 && p.y <= 99) backBuf[PlotIndex(p)] = p.c;
      // Drawn after plotting, so it shows next frame, and for hidden particles too, which keeps
      // the random sequence independent of visibility.
      p.c = static_cast<unsigned char>(200 + RandBelow(56));
    }
    BlurLiteral();
    Present();
  }
}

void ScatterPhaseLiteral(int count) {
  SetUpScatter(count);
  for (int frame = 0; frame < kScatterFrames && !RunStopped(); ++frame) {
    ClearFrame();
    for (int i = 0; i < count; ++i) {
      Particle& p = pts[i];
      Deltas& d = pDeltas[i];
      p.x += static_cast<float>(RandBelow(5) - 2);
      p.y += static_cast<float>(RandBelow(5) - 2);
      // This reset keeps every index inside backBuf, so the plot below needs no test.
      if (p.x <= -160 || p.x >= 159 || p.y <= -100 || p.y >= 99) {
        p.x = 0;
        p.y = 0;
      }
      // Tested before the countdown, so a TTL of 1 delays fading by one full frame.
      if (d.TTL == 0 && p.c > 0) --p.c;
      if (d.TTL > 0) --d.TTL;
      backBuf[PlotIndex(p)] = p.c;
    }
    BlurLiteral();
    BlurLiteral();
    Present();
  }
}

void ReturnPhaseLiteral(int count) {
  SetUpReturn(count);
  std::int16_t counter = 0;
  for (int frame = 0; frame < kReturnFrames && !RunStopped(); ++frame) {
    ClearFrame();
    for (int i = 0; i < count; ++i) {
      Particle& p = pts[i];
      const Deltas& d = pDeltas[i];
      p.x += d.dx;
      p.y += d.dy;
      if (p.c < d.TTL && counter == 3) ++p.c;
      // The casts truncate towards zero, so 158.9 still counts as 158 and is drawn.
      if (std::abs(static_cast<int>(p.x)) < 159 && std::abs(static_cast<int>(p.y)) < 99) backBuf[PlotIndex(p)] = p.c;
    }
    counter = static_cast<std::int16_t>(counter >= 3 ? 0 : counter + 1);
    BlurLiteral();
    Present();
  }
}

void FadeOutLiteral() {
  for (int frame = 0; frame < kFadeFrames && !RunStopped(); ++frame) {
    BlurLiteral();
    Present();
    delay(kFadePauseMs);
  }
}

unsigned char EffectLiteral() {
  return RunEffect({SwirlPhaseLiteral, ScatterPhaseLiteral, ReturnPhaseLiteral, FadeOutLiteral});
}
