// embers-gif-psnr REFERENCE OTHER...: how close each OTHER GIF's frames are
// to REFERENCE's, as a viewer shows them (bench/gif_quality.h), one line
// each: its bytes and the PSNR in dB.
#include <sys/stat.h>

#include <cstdio>

#include "bench/gif_quality.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: embers-gif-psnr REFERENCE OTHER...\n");
    return 2;
  }
  int status = 0;
  for (int i = 2; i < argc; ++i) {
    struct stat st {};
    const double psnr = GifPsnr(argv[1], argv[i]);
    if (psnr < 0 || stat(argv[i], &st) != 0) {
      std::fprintf(stderr, "embers-gif-psnr: cannot read '%s' or '%s' as a GIF\n", argv[1], argv[i]);
      status = 1;
      continue;
    }
    std::printf("%s\t%lld bytes\t%.2f dB\n", argv[i], static_cast<long long>(st.st_size), psnr);
  }
  return status;
}
