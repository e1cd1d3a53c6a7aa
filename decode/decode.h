// Pictures from outside: image files decoded by SDL2_image, words rendered
// by SDL2_ttf in a font found through fontconfig. Files from anyone are
// decoded in the decoder's container (decoder_process.h), a child process
// under limits that hands back only the pixels; this side only reads the
// file, tells its kind from its signature and refuses a picture whose
// header claims too many pixels. The result goes to ConvertPixels
// (prepare.h).
#pragma once

#include <string>
#include <vector>

#include "decode/decoder_process.h"
#include "convert/picture_kind.h"

// Decoded pixels: 4 bytes per pixel (red, green, blue, alpha), rows top first.
struct DecodedImage {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgba;
  PictureKind kind = PictureKind::kUnknown;  // set once the signature is read, even on failure
};

struct DecodeOptions {
  bool rareFormats = false;    // also the rare kinds (IsRareKind)
  std::string decoderProgram;  // empty: DefaultDecoderProgram()
  DecoderLimits limits;
};

// A picture of any usual kind (kUsualKinds), each offered only to the
// decoder that its signature names (TGA: its name). False with the cause.
bool DecodeImageFile(const std::string& path, DecodedImage& out, std::string& error, const DecodeOptions& options = {});
// The same for a file's bytes already read (path names it, for its kind).
bool DecodeImageBytes(const std::vector<unsigned char>& bytes, const std::string& path, DecodedImage& out,
                      std::string& error, const DecodeOptions& options = {});

// Words in black on white, laid out to fill the 4:3 screen: broken into as
// many lines as make the letters largest ('\n' always breaks), each
// character drawn from the font or, where it has none, from a font that has
// it (fontconfig's character-set match).
struct RenderedText {
  DecodedImage image;
  std::string font;                        // the font used
  std::vector<std::string> fallbackFonts;  // fonts drawn from for characters the font has not
  std::string missing;                     // characters no font has, drawn as the font's box
  int lines = 0;
  int lineHeight = 0;  // in the image's pixels
};

// fontPath empty: a bold sans-serif found through fontconfig. The error is
// a whole message ("cannot read 'FONT': CAUSE", or why no font was found).
bool RenderText(const std::string& words, const std::string& fontPath, RenderedText& out, std::string& error,
                const DecodeOptions& options = {});
