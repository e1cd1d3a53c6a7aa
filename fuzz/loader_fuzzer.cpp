// Any bytes at all, read by the picture loader through the same code as a
// file. Besides the sanitizers' checks, the screen must come out exactly as
// the bytes say: untouched for a rejected picture, and the mark colour on
// the black pixels, and nowhere else, for an accepted one.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/bitmap.h"
#include "core/frame.h"
#include "core/vga.h"
#include "tests/support/loader_reference.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  InitVideo(kGraphicsMode);
  bool accepted = ShowBmpBytes(data, size) != 0;
  ReferencePicture expected = ReferenceLoad(data, size);
  if (accepted != expected.accepted) std::abort();
  if (std::memcmp(vMem, expected.screen.data(), kScreenSize) != 0) std::abort();
  return 0;
}
