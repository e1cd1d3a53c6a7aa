// The glow filter's fast forms, one per instruction set. Blur() takes the
// widest that the processor has; the tests and the benchmark run each.
#pragma once

void BlurSse2();
void BlurAvx2();  // only where CpuHasAvx2()
bool CpuHasAvx2();
