// embers-make-corpus DIR: writes the fuzzers' seed corpus: one file per case
// of the loader's table (DIR/loader/NAME.bmp), a spread of shapes and
// options for the prepare conversion (DIR/prepare/NAME), of frame
// sequences for the GIF writer (DIR/gif/NAME) and of files for the decoding
// path (DIR/decode/NAME: small pictures, a bomb header per format, the files
// that broke SDL2_image). The files are kept
// in fuzz/corpus; a test checks that they are what this program writes.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "fuzz/decode_input.h"
#include "fuzz/prepare_input.h"
#include "tests/support/hostile_pictures.h"
#include "tests/support/loader_cases.h"

namespace {

bool WriteFile(const std::filesystem::path& path, const loader_cases::Bytes& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    std::fprintf(stderr, "embers-make-corpus: cannot write '%s': %s\n", path.c_str(), std::strerror(errno));
    return false;
  }
  bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  if (std::fclose(file) != 0) written = false;
  if (!written) std::fprintf(stderr, "embers-make-corpus: cannot write '%s': %s\n", path.c_str(), std::strerror(errno));
  return written;
}

using Bytes = std::vector<unsigned char>;

Bytes Pixel(unsigned char r, unsigned char g, unsigned char b, unsigned char a = 255) { return {r, g, b, a}; }

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

Bytes Gradient() {
  Bytes out;
  for (int v = 0; v < 256; ++v) {
    auto c = static_cast<unsigned char>(v);
    out.insert(out.end(), {c, c, c, 255});
  }
  return out;
}

struct PrepareSeed {
  const char* name;
  prepare_input::Choices choices;
  Bytes pixels;  // repeated to fill the picture
};

std::vector<PrepareSeed> PrepareSeeds() {
  using namespace prepare_input;
  const Bytes black = Pixel(0, 0, 0), white = Pixel(255, 255, 255);
  const Bytes stripes = Join({black, white});
  constexpr int kLimit = 4680;
  return {
      {"gradient-320x200-auto", {320, 200, kFlagAutoThreshold, 0, kLimit}, Gradient()},
      {"gradient-640x400-cover", {640, 400, 1 | kFlagAutoThreshold, 0, kLimit}, Gradient()},
      {"gradient-100x300-stretch", {100, 300, 2, 128, kLimit}, Gradient()},
      {"black-1x1", {1, 1, 0, 128, kLimit}, black},
      {"stripes-2048x1", {2048, 1, 0, 128, kLimit}, stripes},
      {"stripes-1x2048-cover", {1, 2048, 1, 128, kLimit}, stripes},
      {"stripes-dense-thinned", {320, 200, 2, 128, 100}, Join({black, black, white})},
      {"black-all-outline", {320, 200, 0, 128, kLimit}, black},
      {"one-point", {320, 200, 0, 128, 1}, stripes},
      {"colours-half-transparent",
       {17, 13, kFlagAutoThreshold, 0, kLimit},
       Join({Pixel(255, 0, 0, 128), Pixel(0, 255, 0, 0), Pixel(0, 0, 255, 255), Pixel(30, 30, 30, 200)})},
      {"white-inverted", {320, 200, kFlagInvert, 128, kLimit}, Join({white, black, black, black})},
      {"transparent-nothing", {64, 64, kFlagAutoThreshold, 0, kLimit}, Pixel(0, 0, 0, 0)},
      {"threshold-0-nothing", {64, 64, 0, 0, kLimit}, Gradient()},
      {"threshold-255", {64, 64, 0, 255, kLimit}, Gradient()},
      {"refused-cut-short", {64, 64, kFlagCutShort, 128, kLimit}, stripes},
      {"refused-threshold-300", {64, 64, kFlagThresholdPast255, 44, kLimit}, stripes},
      {"refused-max-points-0", {64, 64, 0, 128, 0}, stripes},
      {"refused-max-points-4681", {64, 64, 0, 128, kLimit + 1}, stripes},
      {"style-outline-gradient", {640, 480, kStyleOutline | kFlagAutoThreshold, 0, kLimit}, Gradient()},
      {"style-fill-stripes", {640, 480, kStyleFill, 128, kLimit}, Join({black, black, white})},
      {"style-stipple-gradient", {640, 480, kStyleStipple | kFlagAutoThreshold, 0, 2000}, Gradient()},
      {"style-auto-white-on-black", {400, 300, kFlagAutoThreshold, 0, kLimit}, Join({black, black, black, white})},
  };
}

// The decode fuzzer's input: a choice byte, then the file.
struct DecodeSeed {
  std::string name;
  Bytes bytes;
};

std::vector<DecodeSeed> DecodeSeeds() {
  using decode_input::ChoiceFor;
  auto seed = [](const std::string& name, std::uint8_t choice, Bytes file) {
    file.insert(file.begin(), choice);
    return DecodeSeed{name, file};
  };
  std::vector<DecodeSeed> seeds = {
      seed("tga-12x8", ChoiceFor(".tga", false), hostile::Tga(12, 8)),
      seed("qoi-12x8", ChoiceFor(".bin", false), hostile::Qoi(12, 8)),
      seed("tiff-12x8", ChoiceFor(".bin", false), hostile::Tiff(12, 8)),
      seed("svg-circle", ChoiceFor(".svg", false), hostile::Svg(40, 30, "<circle cx=\"20\" cy=\"15\" r=\"9\"/>")),
      seed("xpm-colour-line-f", ChoiceFor(".xpm", true), hostile::XpmColourLineF()),
      seed("xpm-not-asked-for", ChoiceFor(".xpm", false), hostile::XpmColourLineF()),
      seed("png-phys-claiming-too-much", ChoiceFor(".png", false), hostile::PngPhysClaimingTooMuch()),
  };
  for (const hostile::Case& c : hostile::Bombs()) {
    std::string name = c.name;  // bomb.png: bomb-png
    std::string extension = name.substr(name.find('.'));
    name[name.find('.')] = '-';
    seeds.push_back(seed(name, ChoiceFor(extension == ".tga" ? ".tga" : ".bin", c.rare), c.bytes));
  }
  return seeds;
}

// The GIF fuzzer's input: the gap to the end, then eight bytes a frame
// (kind, left, top, width, height, value, gap after the frame before,
// palette entry); see gif_fuzzer.cpp.
struct GifSeed {
  const char* name;
  Bytes bytes;
};

std::vector<GifSeed> GifSeeds() {
  return {
      {"one-frame", {3, 0, 0, 0, 255, 255, 7, 0, 0}},
      {"two-identical", {3, 0, 10, 10, 5, 5, 200, 2, 0, 0, 10, 10, 5, 5, 200, 3, 0}},
      {"small-changes", {2, 0, 0, 0, 255, 255, 0, 0, 0, 0, 100, 100, 3, 3, 255, 2, 0, 1, 250, 5, 1, 200, 9, 3, 0}},
      {"every-index", {3, 2, 0, 0, 255, 255, 0, 0, 0, 2, 30, 30, 128, 128, 17, 2, 0}},
      {"palette-change", {2, 0, 0, 0, 255, 255, 1, 0, 0, 3, 0, 0, 0, 0, 40, 2, 255, 0, 50, 50, 10, 10, 255, 2, 0}},
      {"last-too-short", {1, 0, 0, 0, 255, 255, 9, 0, 0, 0, 60, 60, 20, 20, 100, 3, 0}},
      {"same-time", {3, 0, 0, 0, 40, 40, 9, 0, 0, 0, 60, 60, 20, 20, 100, 0, 0, 0, 90, 10, 20, 20, 100, 0, 0}},
      // Index 1 shows the colour of index 0: the second frame looks like the first.
      {"equal-colours", {3, 0, 10, 10, 50, 50, 0, 0, 0, 0, 10, 10, 50, 50, 1, 3, 0, 0, 10, 10, 50, 50, 4, 3, 0}},
      // Entry 200 changes while no pixel shows it, then a frame needs it.
      {"unseen-palette-change",
       {3, 0, 0, 0, 255, 255, 7, 0, 0, 3, 0, 0, 0, 0, 40, 3, 200, 0, 50, 50, 10, 10, 200, 3, 0}},
  };
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || std::strcmp(argv[1], "--help") == 0) {
    std::fprintf(argc == 2 ? stdout : stderr,
                 "Usage: embers-make-corpus DIR\n"
                 "Writes the fuzzers' seed corpus into DIR/loader, DIR/prepare, DIR/gif and DIR/decode.\n");
    return argc == 2 ? 0 : 2;
  }
  std::filesystem::path root = argv[1];
  for (const char* target : {"loader", "prepare", "gif", "decode"}) {
    std::error_code error;
    std::filesystem::create_directories(root / target, error);
    if (error) {
      std::fprintf(stderr, "embers-make-corpus: cannot create '%s': %s\n", (root / target).c_str(),
                   error.message().c_str());
      return 1;
    }
  }
  for (const auto& c : loader_cases::All()) {
    if (!WriteFile(root / "loader" / (std::string(c.name) + ".bmp"), c.bytes)) return 1;
  }
  for (const auto& seed : PrepareSeeds()) {
    if (!WriteFile(root / "prepare" / seed.name, prepare_input::Encode(seed.choices, seed.pixels))) return 1;
  }
  for (const auto& seed : GifSeeds()) {
    if (!WriteFile(root / "gif" / seed.name, seed.bytes)) return 1;
  }
  for (const auto& seed : DecodeSeeds()) {
    if (!WriteFile(root / "decode" / seed.name, seed.bytes)) return 1;
  }
  return 0;
}
