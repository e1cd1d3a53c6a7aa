// The off-screen frame of the fast frame cycle, kept in the glow filter's
// own layout so that it is never copied in: step t = row + column holds
// pixel (row, t - row) of every row (see wavefront.h).
#pragma once

#include <cstring>

constexpr int kWaveLanes = 224;  // rows 0..199, padded to whole pairs of 16-row blocks
constexpr int kWaveSteps = 528;  // steps 0..518, padded to whole 16-step blocks

alignas(32) extern unsigned char waveFrame[kWaveSteps * kWaveLanes];

inline unsigned char* WaveStep(int t) { return waveFrame + t * kWaveLanes; }

// Where pixel (row, column) lies in waveFrame: (row + column) * 224 + row.
constexpr int kWaveRowStride = kWaveLanes + 1;
constexpr int kWaveColumnStride = kWaveLanes;

// A byte that no pixel is filtered from or written out of: row 223 of the
// last step, below the frame and past its last step (518). The vector loops
// draw their particles outside the window here, for want of a branch.
constexpr int kWaveDiscard = kWaveSteps * kWaveLanes - 1;

inline void ClearWaveFrame() { std::memset(waveFrame, 0, sizeof waveFrame); }

// The frame in backBuf, into waveFrame.
void LoadWaveFrame();

// Filters waveFrame in place once or twice, as Blur() would, and writes every
// pixel of the result to the 64000-byte frame `to`. With clear, every pixel
// of waveFrame is left cleared instead, ready for the next frame, at no
// extra pass over it.
void FilterWaveFrame(unsigned char* to, int passes, bool clear);
