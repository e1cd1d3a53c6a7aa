// The LZW encoder on its own: images of every minimum code size, runs that
// make strings of one pixel over and over, and noise that fills the code
// table and goes on with it full, each wrapped in the smallest GIF and read
// back by giflib.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "formats/gif_lzw.h"

namespace {

using Bytes = std::vector<unsigned char>;

void Compress(const Bytes& pixels, int minCodeSize, LzwEncoder& encoder, Bytes& out) {
  encoder.Begin(minCodeSize, pixels.size());
  for (unsigned char v : pixels) encoder.Add(v);
  encoder.End(out);
}

// A GIF89a of one image, width x 1 pixels, with a colour table of 256
// greys, around the image's codes.
Bytes OneImageGifAround(const Bytes& codes, int width) {
  Bytes gif = {
      'G', 'I', 'F',  '8', '9', 'a', static_cast<unsigned char>(width & 0xFF), static_cast<unsigned char>(width >> 8),
      1,   0,   0xF7, 0,   0};
  for (int i = 0; i < 256; ++i) gif.insert(gif.end(), 3, static_cast<unsigned char>(i));
  gif.insert(gif.end(), {0x2C, 0, 0, 0, 0, static_cast<unsigned char>(width & 0xFF),
                         static_cast<unsigned char>(width >> 8), 1, 0, 0});
  gif.insert(gif.end(), codes.begin(), codes.end());
  gif.push_back(0x3B);
  return gif;
}

Bytes OneImageGif(const Bytes& pixels, int minCodeSize) {
  LzwEncoder encoder;
  Bytes codes;
  Compress(pixels, minCodeSize, encoder, codes);
  return OneImageGifAround(codes, static_cast<int>(pixels.size()));
}

struct Reader {
  const Bytes* bytes;
  std::size_t at = 0;
};

int ReadBytes(GifFileType* gif, GifByteType* into, int length) {
  auto* reader = static_cast<Reader*>(gif->UserData);
  std::size_t n = std::min(static_cast<std::size_t>(length), reader->bytes->size() - reader->at);
  std::memcpy(into, reader->bytes->data() + reader->at, n);
  reader->at += n;
  return static_cast<int>(n);
}

// The pixels giflib reads from the image, or nothing when it cannot.
Bytes Decode(const Bytes& gifBytes) {
  Reader reader{&gifBytes};
  int error = 0;
  GifFileType* gif = DGifOpen(&reader, ReadBytes, &error);
  if (gif == nullptr) return {};
  Bytes pixels;
  if (DGifSlurp(gif) == GIF_OK && gif->ImageCount == 1) {
    const SavedImage& image = gif->SavedImages[0];
    pixels.assign(image.RasterBits, image.RasterBits + image.ImageDesc.Width * image.ImageDesc.Height);
  }
  DGifCloseFile(gif, &error);
  return pixels;
}

Bytes Made(std::size_t count, const std::function<unsigned char(std::size_t)>& pixel) {
  Bytes pixels(count);
  for (std::size_t i = 0; i < count; ++i) pixels[i] = pixel(i);
  return pixels;
}

unsigned char Random(std::size_t i, int bits) {
  auto v = static_cast<std::uint32_t>(i) * 2654435761u;
  return static_cast<unsigned char>((v ^ v >> 15) >> (32 - bits));
}

struct LzwCase {
  const char* name;
  int minCodeSize;
  Bytes pixels;
};
void PrintTo(const LzwCase& c, std::ostream* os) { *os << c.name; }

class LzwRoundTrip : public testing::TestWithParam<LzwCase> {};

TEST_P(LzwRoundTrip, GiflibReadsBackEveryPixel) {
  const LzwCase& c = GetParam();
  EXPECT_EQ(Decode(OneImageGif(c.pixels, c.minCodeSize)), c.pixels);
}

// Image widths stay within a GIF's 16 bits.
INSTANTIATE_TEST_SUITE_P(
    Images, LzwRoundTrip,
    testing::Values(
        LzwCase{"OnePixel", 2, {3}}, LzwCase{"TwoPixels", 8, {255, 0}}, LzwCase{"RunOfOneColour", 2, Bytes(65535, 1)},
        LzwCase{"RunAtEightBits", 8, Bytes(40000, 200)},
        LzwCase{"TwoColoursAtRandom", 2, Made(65535, [](std::size_t i) { return Random(i, 1); })},
        LzwCase{"FourColoursAtRandom", 2, Made(65535, [](std::size_t i) { return Random(i, 2); })},
        LzwCase{"SevenBitNoise", 7, Made(65535, [](std::size_t i) { return Random(i, 7); })},
        LzwCase{"EightBitNoise", 8, Made(65535, [](std::size_t i) { return Random(i, 8); })},
        LzwCase{"RepeatedRamp", 7, Made(64000, [](std::size_t i) { return i % 128; })},
        LzwCase{"NoiseThenRun", 5,
                Made(60000, [](std::size_t i) { return i < 30000 ? Random(i, 5) : static_cast<unsigned char>(9); })}),
    [](const testing::TestParamInfo<LzwCase>& p) { return std::string(p.param.name); });

// Noise without the pattern that Random's consecutive products keep.
unsigned char Noise(std::size_t i, int bits) {
  std::uint64_t z = i + 0x9E3779B97F4A7C15u;  // splitmix64
  z = (z ^ z >> 30) * 0xBF58476D1CE4E5B9u;
  z = (z ^ z >> 27) * 0x94D049BB133111EBu;
  return static_cast<unsigned char>((z ^ z >> 31) >> (64 - bits));
}

// Each pixel allowed to be written as itself or the next `spread` indices
// above it (within the code size): what the encoder wrote, and the image.
struct LooseImage {
  Bytes written;
  Bytes gif;
};
LooseImage CompressLoosely(const Bytes& pixels, int minCodeSize, int spread) {
  LooseImage image;
  LzwEncoder encoder;
  encoder.Begin(minCodeSize, pixels.size());
  for (unsigned char v : pixels) {
    unsigned char choices[8] = {v};
    int count = 1;
    for (int d = 1; d <= spread && v + d < (1 << minCodeSize); ++d) choices[count++] = static_cast<unsigned char>(v + d);
    image.written.push_back(static_cast<unsigned char>(encoder.AddAnyOf(choices, count)));
  }
  Bytes codes;
  encoder.End(codes);
  image.gif = OneImageGifAround(codes, static_cast<int>(pixels.size()));
  return image;
}

// With only the pixel's own index to choose, the codes are Add's, byte for
// byte; with more, a decoder shows what the encoder said it wrote, each
// pixel one of its choices, and the wider the choice the fewer the bytes.
TEST(LzwAnyOf, OneChoiceIsAddAndMoreAreWhatTheDecoderShows) {
  const Bytes noise = Made(60000, [](std::size_t i) { return Noise(i, 7); });
  const LooseImage exact = CompressLoosely(noise, 7, 0);
  EXPECT_EQ(exact.gif, OneImageGif(noise, 7));
  std::size_t before = exact.gif.size();
  for (int spread : {1, 3, 7}) {
    SCOPED_TRACE(spread);
    const LooseImage loose = CompressLoosely(noise, 7, spread);
    EXPECT_EQ(Decode(loose.gif), loose.written);
    ASSERT_EQ(loose.written.size(), noise.size());
    for (std::size_t i = 0; i < noise.size(); ++i) {
      ASSERT_GE(loose.written[i], noise[i]) << i;
      ASSERT_LE(loose.written[i], std::min(127, noise[i] + spread)) << i;
    }
    EXPECT_LT(loose.gif.size(), before);
    before = loose.gif.size();
  }
}

// A run of n equal pixels takes about sqrt(2n) codes: 65535 of them fit in
// well under a kilobyte.
TEST(Lzw, ARunTakesAboutTheSquareRootOfItsLengthInCodes) {
  Bytes out;
  LzwEncoder encoder;
  Compress(Bytes(65535, 0), 2, encoder, out);
  EXPECT_LT(out.size(), 600u);
}

// An encoder starts each image afresh, whatever it compressed before.
TEST(Lzw, AnEncoderUsedBeforeGivesTheSameCodes) {
  const Bytes noise = Made(30000, [](std::size_t i) { return Random(i, 8); });
  const Bytes ramp = Made(30000, [](std::size_t i) { return i % 200; });
  auto fresh = std::make_unique<LzwEncoder>(), used = std::make_unique<LzwEncoder>();
  Bytes first, second, scratch;
  Compress(ramp, 8, *fresh, first);
  Compress(noise, 8, *used, scratch);
  Compress(ramp, 8, *used, second);
  EXPECT_EQ(first, second);
}

}  // namespace
