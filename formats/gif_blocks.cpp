#include "formats/gif_blocks.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "formats/changed.h"
#include "formats/gif_lzw.h"
#include "formats/near_colours.h"

namespace {

constexpr int kNoTransparency = -1;

void AppendWord(int value, std::vector<unsigned char>& out) {
  out.push_back(static_cast<unsigned char>(value & 0xFF));
  out.push_back(static_cast<unsigned char>((value >> 8) & 0xFF));
}

// The fewest bits (at least 1) that hold every value up to `largest`.
int BitsFor(int largest) {
  int bits = 1;
  while ((1 << bits) <= largest) ++bits;
  return bits;
}

// A colour table holds 2^bits entries, at least 2.
int TableBits(const DistinctColours& colours) { return BitsFor(colours.count - 1); }

void AppendColourTable(const DistinctColours& colours, std::vector<unsigned char>& out) {
  const int entries = 1 << TableBits(colours);
  for (int i = 0; i < entries; ++i) {
    const Rgb colour = i < colours.count ? colours.colours[i] : Rgb{0, 0, 0};
    out.insert(out.end(), {colour.r, colour.g, colour.b});
  }
}

// The pixels of one image, row after row, and the largest index among them.
struct ImagePixels {
  std::vector<unsigned char> indices;
  int largest = 0;
};

ImagePixels PlainPixels(const GifPicture& after, const Rect& rect) {
  ImagePixels image;
  image.indices.reserve(static_cast<std::size_t>(rect.width * rect.height));
  for (int row = rect.top; row < rect.top + rect.height; ++row) {
    const unsigned char* from = after.pixels + row * kScreenWidth + rect.left;
    image.indices.insert(image.indices.end(), from, from + rect.width);
  }
  image.largest = *std::max_element(image.indices.begin(), image.indices.end());
  return image;
}

// The smallest index that no pixel of the rectangle that changed takes, and
// that the colour table has; none when every pixel changed.
int UnusedIndex(const GifPicture& before, const GifPicture& after, const Rect& rect) {
  // Without branches: which pixels changed follows no pattern.
  bool used[256] = {};
  bool anyKept = false;
  for (int row = rect.top; row < rect.top + rect.height; ++row) {
    for (int column = rect.left; column < rect.left + rect.width; ++column) {
      const int at = row * kScreenWidth + column;
      const bool changed = after.pixels[at] != before.pixels[at];
      used[after.pixels[at]] |= changed;
      anyKept |= !changed;
    }
  }
  if (!anyKept) return kNoTransparency;
  const int entries = 1 << TableBits(after.colours);
  const bool* unused = std::find(used, used + entries, false);
  return unused == used + entries ? kNoTransparency : static_cast<int>(unused - used);
}

// The plain pixels with those that stay as they were turned into `transparent`.
ImagePixels SeeThroughPixels(const GifPicture& before, const GifPicture& after, const Rect& rect,
                             const ImagePixels& plain, int transparent) {
  ImagePixels image{plain.indices, 0};
  unsigned char largest = static_cast<unsigned char>(transparent);
  unsigned char* out = image.indices.data();
  for (int row = rect.top; row < rect.top + rect.height; ++row, out += rect.width) {
    const unsigned char* was = before.pixels + row * kScreenWidth + rect.left;
    const unsigned char* is = after.pixels + row * kScreenWidth + rect.left;
    for (int column = 0; column < rect.width; ++column) {  // vectorised: no branch
      const bool kept = is[column] == was[column];
      out[column] = kept ? static_cast<unsigned char>(transparent) : is[column];
      largest = std::max(largest, out[column]);
    }
  }
  image.largest = largest;
  return image;
}

// The rectangle at the scale's size.
Rect ScaledRect(const Rect& rect, const FrameScale& scale) {
  const int left = scale.firstColumn[rect.left], top = scale.firstRow[rect.top];
  return {left, top, scale.firstColumn[rect.left + rect.width] - left, scale.firstRow[rect.top + rect.height] - top};
}

// The image's pixels, `rect` of the stored frame, at the scale's size.
ImagePixels ScaledPixels(const ImagePixels& image, const Rect& rect, const FrameScale& scale) {
  const Rect scaled = ScaledRect(rect, scale);
  ImagePixels out;
  out.largest = image.largest;
  out.indices.resize(static_cast<std::size_t>(scaled.width) * static_cast<std::size_t>(scaled.height));
  unsigned char* to = out.indices.data();
  for (int y = scaled.top; y < scaled.top + scaled.height; ++y, to += scaled.width) {
    const unsigned char* from = image.indices.data() + (scale.sourceRow[y] - rect.top) * rect.width;
    for (int x = 0; x < scaled.width; ++x) to[x] = from[scale.sourceColumn[scaled.left + x] - rect.left];
  }
  return out;
}

// One way to write an image: its pixels, the index that shows what was
// there before (or none), and their codes. Lossy (with `near`), a pixel may
// be written as a colour near its own (`own`, the plain pixels), and one
// this way writes as transparent as its own colour or a near one too,
// transparent first.
struct Way {
  Way(const ImagePixels& of, int transparentIndex, const ImagePixels& ownPixels, const NearColours* nearColours)
      : pixels(of), transparent(transparentIndex), own(ownPixels), near(nearColours) {
    const int codeSize = std::max(2, BitsFor(pixels.largest));
    codes->Begin(codeSize, pixels.indices.size());
    codeLimit = 1 << codeSize;
  }
  void AddNear(std::size_t i) {
    const unsigned char colour = own.indices[i];
    unsigned char choices[kMostNearColours + 1];
    int count = 0;
    if (pixels.indices[i] != colour) choices[count++] = pixels.indices[i];  // transparent
    choices[count++] = colour;
    for (int k = 1; k < near->count[colour]; ++k) {
      const unsigned char other = near->choices[colour][k];
      if (other < codeLimit && other != transparent) choices[count++] = other;
    }
    codes->AddAnyOf(choices, count);
  }
  const ImagePixels& pixels;
  int transparent;
  const ImagePixels& own;
  const NearColours* near;
  int codeLimit = 0;
  std::unique_ptr<LzwEncoder> codes = std::make_unique<LzwEncoder>();  // large
};

void Compress(Way& way, std::size_t from, std::size_t to) {
  if (way.near != nullptr) {
    for (std::size_t i = from; i < to; ++i) way.AddNear(i);
    return;
  }
  for (std::size_t i = from; i < to; ++i) way.codes->Add(way.pixels.indices[i]);
}

// Two ways a pixel at a time: the processor interleaves their work. Both
// ways are lossy or neither is.
void CompressSideBySide(Way& a, Way& b, std::size_t from, std::size_t to) {
  if (a.near != nullptr) {
    for (std::size_t i = from; i < to; ++i) {
      a.AddNear(i);
      b.AddNear(i);
    }
    return;
  }
  for (std::size_t i = from; i < to; ++i) {
    a.codes->Add(a.pixels.indices[i]);
    b.codes->Add(b.pixels.indices[i]);
  }
}

// The image's blocks, its codes ended.
void AppendImage(const Rect& rect, int delayCs, const DistinctColours* localColours, Way& way,
                 std::vector<unsigned char>& out) {
  // Graphic control: left in place (disposal 1), the delay, the transparent index.
  const bool transparency = way.transparent != kNoTransparency;
  out.insert(out.end(), {0x21, 0xF9, 4, static_cast<unsigned char>(1 << 2 | (transparency ? 1 : 0))});
  AppendWord(delayCs, out);
  out.insert(out.end(), {static_cast<unsigned char>(transparency ? way.transparent : 0), 0});

  out.push_back(0x2C);
  for (int value : {rect.left, rect.top, rect.width, rect.height}) AppendWord(value, out);
  if (localColours != nullptr) {
    out.push_back(static_cast<unsigned char>(0x80 | (TableBits(*localColours) - 1)));
    AppendColourTable(*localColours, out);
  } else {
    out.push_back(0);
  }
  way.codes->End(out);
}

}  // namespace

bool SamePicture(const GifPicture& a, const GifPicture& b) {
  if (SameColours(a.colours, b.colours)) return std::memcmp(a.pixels, b.pixels, kScreenSize) == 0;
  for (std::size_t i = 0; i < kScreenSize; ++i) {
    if (!(a.colours.colours[a.pixels[i]] == b.colours.colours[b.pixels[i]])) return false;
  }
  return true;
}

void AppendGifHeader(const DistinctColours& colours, int loop, FrameSize size, std::vector<unsigned char>& out) {
  const char* signature = "GIF89a";
  out.insert(out.end(), signature, signature + 6);
  AppendWord(size.width, out);
  AppendWord(size.height, out);
  // A global colour table of 8-bit colours; background 0, no aspect ratio.
  out.insert(out.end(), {static_cast<unsigned char>(0x80 | 7 << 4 | (TableBits(colours) - 1)), 0, 0});
  AppendColourTable(colours, out);
  const char* application = "NETSCAPE2.0";
  out.insert(out.end(), {0x21, 0xFF, 11});
  out.insert(out.end(), application, application + 11);
  out.insert(out.end(), {3, 1});
  AppendWord(loop, out);
  out.push_back(0);
}

void AppendGifFrame(const GifPicture* before, const GifPicture& after, bool localColours, int delayCs,
                    const FrameScale& scale, std::vector<unsigned char>& out, const NearColours* near) {
  Rect stored{0, 0, kScreenWidth, kScreenHeight};
  if (before != nullptr) {
    stored = ChangedRect(before->pixels, after.pixels);
    if (stored.width == 0) stored = {0, 0, 1, 1};  // nothing changed: an image holds at least one pixel
  }
  const Rect rect = scale.identity ? stored : ScaledRect(stored, scale);
  const DistinctColours* local = localColours ? &after.colours : nullptr;
  const ImagePixels storedPixels = PlainPixels(after, stored);
  const ImagePixels scaledPixels = scale.identity ? ImagePixels{} : ScaledPixels(storedPixels, stored, scale);
  const ImagePixels& plainPixels = scale.identity ? storedPixels : scaledPixels;
  const std::size_t count = plainPixels.indices.size();
  Way plain(plainPixels, kNoTransparency, plainPixels, near);
  const int transparent = before != nullptr ? UnusedIndex(*before, after, stored) : kNoTransparency;
  // What stays as it was, found at the stored size and written at the scale's.
  auto seeThroughAtScale = [&] {
    ImagePixels pixels = SeeThroughPixels(*before, after, stored, storedPixels, transparent);
    return scale.identity ? pixels : ScaledPixels(pixels, stored, scale);
  };
  if (transparent == kNoTransparency) {
    Compress(plain, 0, count);
    AppendImage(rect, delayCs, local, plain, out);
    return;
  }
  // Both ways side by side, then the smaller. Once a quarter of the pixels
  // are in, a way more than 5% behind is dropped: on the effect's frames
  // that has never changed which one ends smaller.
  const ImagePixels seeThroughPixels = seeThroughAtScale();
  Way seeThrough(seeThroughPixels, transparent, plainPixels, near);
  const std::size_t quarter = count / 4;
  CompressSideBySide(plain, seeThrough, 0, quarter);
  const std::size_t plainSoFar = plain.codes->Written(), seeThroughSoFar = seeThrough.codes->Written();
  Way* ahead = plainSoFar * 20 > seeThroughSoFar * 21   ? &seeThrough
               : seeThroughSoFar * 20 > plainSoFar * 21 ? &plain
                                                        : nullptr;
  if (ahead != nullptr) {
    Compress(*ahead, quarter, count);
    AppendImage(rect, delayCs, local, *ahead, out);
    return;
  }
  CompressSideBySide(plain, seeThrough, quarter, count);
  std::vector<unsigned char> plainBytes, seeThroughBytes;
  AppendImage(rect, delayCs, local, plain, plainBytes);
  AppendImage(rect, delayCs, local, seeThrough, seeThroughBytes);
  const std::vector<unsigned char>& smaller = seeThroughBytes.size() < plainBytes.size() ? seeThroughBytes : plainBytes;
  out.insert(out.end(), smaller.begin(), smaller.end());
}
