// Any bytes at all, read by the picture loader through the same code as a
// file, and again as a stream that cannot seek (a pipe). Besides the
// sanitizers' checks, the screen must come out exactly as the bytes say
// both times: untouched for a rejected picture, and the mark colour on the
// black pixels, and nowhere else, for an accepted one.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/bitmap.h"
#include "core/frame.h"
#include "core/vga.h"
#include "tests/support/loader_reference.h"

namespace {

void ExpectScreen(bool accepted, const ReferencePicture& expected) {
  if (accepted != expected.accepted) std::abort();
  if (std::memcmp(vMem, expected.screen.data(), kScreenSize) != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ReferencePicture expected = ReferenceLoad(data, size);
  InitVideo(kGraphicsMode);
  ExpectScreen(ShowBmpBytes(data, size) != 0, expected);

  std::FILE* stream = size > 0 ? fmemopen(const_cast<std::uint8_t*>(data), size, "rb") : std::tmpfile();
  if (stream == nullptr) std::abort();
  InitVideo(kGraphicsMode);
  ExpectScreen(ShowBmpStream(stream) != 0, expected);
  std::fclose(stream);
  return 0;
}
