#include "display.h"
#include "effect.h"

// In place: the upper and left neighbours already hold their new values when
// a pixel is computed, so the glow leans down and to the right. The border
// rows and columns are read but never changed.
void Blur() {
  for (int row = 1; row < kScreenHeight - 1; ++row) {
    unsigned char* p = backBuf + row * kScreenWidth + 1;
    for (int column = 1; column < kScreenWidth - 1; ++column, ++p) {
      unsigned sum = p[-kScreenWidth] + p[kScreenWidth] + p[-1] + p[1];
      *p = static_cast<unsigned char>(sum >> 2);
    }
  }
}
