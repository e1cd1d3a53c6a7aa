// Any file through the decoding path as the programs take it: its kind told
// from its signature (or name), its header's size checked, and the rest
// decoded by embers-decode in its container. The header reading runs here,
// where the fuzzer sees it; the decoder runs as its own process, so that
// whatever a decoder does, this side must end with a picture of the size
// it claimed or one line saying why not.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "decode/decode.h"
#include "convert/picture_kind.h"
#include "fuzz/decode_input.h"

namespace {

void Check(bool holds) {
  if (!holds) std::abort();
}

// A folder of its own for the input file, made once.
const std::string& Folder() {
  static const std::string folder = [] {
    std::string pattern = "/tmp/embers-fuzz-decode-XXXXXX";
    Check(mkdtemp(pattern.data()) != nullptr);
    return pattern;
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const unsigned char* bytes = data + 1;
  std::size_t n = size - 1;
  std::string name = decode_input::NameOf(data[0]);
  PictureKind kind = KindOf(bytes, n, name);
  long long width = 0, height = 0;
  if (HeaderSize(kind, bytes, n, width, height)) (void)SizeRefusal(width, height);

  std::string path = Folder() + "/" + name;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  Check(file != nullptr);
  Check(n == 0 || std::fwrite(bytes, 1, n, file) == n);
  Check(std::fclose(file) == 0);
  DecodeOptions options;
  options.rareFormats = (data[0] & decode_input::kRare) != 0;
  options.decoderProgram = EMBERS_DECODER;
  options.limits.cpuSeconds = 2;
  options.limits.wallSeconds = 10;
  DecodedImage image;
  std::string error;
  bool decoded = DecodeImageFile(path, image, error, options);
  unlink(path.c_str());
  if (!decoded) {
    Check(!error.empty() && error.find('\n') == std::string::npos);
    Check(image.rgba.empty());
    return 0;
  }
  Check(kind != PictureKind::kUnknown && image.kind == kind);
  Check(!IsRareKind(kind) || options.rareFormats);
  Check(image.width >= 1 && image.height >= 1 && SizeRefusal(image.width, image.height).empty());
  Check(image.rgba.size() == static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4);
  return 0;
}
