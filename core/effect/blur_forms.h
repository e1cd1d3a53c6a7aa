// The glow filter's fast forms, one per instruction set, each for one pass
// or two in one sweep (passes is 1 or 2). Blur(), BlurTwice() and
// FilterWaveFrame() take the widest form that the processor has; the tests
// and the benchmark run each.
#pragma once

bool CpuHasAvx2();

void BlurSse2(int passes);
void BlurAvx2(int passes);  // only where CpuHasAvx2()

// FilterWaveFrame's forms (wave_frame.h).
void FilterWaveFrameSse2(unsigned char* to, int passes, bool clear);
void FilterWaveFrameAvx2(unsigned char* to, int passes, bool clear);
