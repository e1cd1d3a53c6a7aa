// The reason line for a picture that was not played, from the loader's
// own reason and the one table of signatures: a table of files, each
// loaded as the run loads it, and the cause the programs print after
// "cannot read 'NAME': ".
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "convert/refusal_reason.h"
#include "core/bitmap.h"
#include "core/vga.h"
#include "tests/support/loader_cases.h"
#include "tests/support/scratch_dir.h"

namespace {

using loader_cases::Bytes;

// Checks the wording of refusals end to end: a picture goes to a scratch file or a pipe, is
// loaded, and only then is the reason asked for by path. The load must come first, since the path
// alone does not carry what the loader found. Expected texts are compared whole, so a change of
// wording in the program has to be made here too.
Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Zero bytes fill the text up to 64, more than the 54 of a BMP's headers, so these cases turn on
// the opening bytes and not on a short file. A text over 64 bytes would be cut.
Bytes Padded(const std::string& text) {
  Bytes bytes = Text(text);
  bytes.resize(64, 0);
  return bytes;
}

// ShowBmp's result is dropped on purpose: the reason is asked for even after a picture loads,
// which the "taken.bmp" row needs.
std::string ReasonFor(const std::string& path) {
  InitVideo(kGraphicsMode);
  ShowBmp(path.c_str());
  return RefusedPictureReason(path);
}

constexpr char kHint[] = "embers-prepare can convert it";
const std::string kNotBmp = "not a BMP file (it does not begin with \"BM\")";

TEST(RefusedPictureReason, SaysWhyForEachWayAPictureFails) {
  struct Case {
    const char* name;  // the file's name in the scratch folder
    Bytes bytes;
    std::string reason;
  };
  // The tag starts at byte 5000 here and at byte 3030 in the next text; only the nearer one is
  // expected to be recognised, so the two bracket how far the search goes.
  const std::string svgFarIn = std::string(5000, ' ') + "<svg width='1' height='1'/>";
  const std::string svgAfterProlog = "<?xml version='1.0'?>\n<!--" + std::string(3000, '-') + "-->\n<svg/>";
  // Contents outweigh names: "photo.bmp" holds PNG bytes and is called a PNG. Only "x.tga" has
  // nothing but its name to suggest its format. Strings with zero bytes inside pass their length,
  // or they would end at the first zero.
  const Case cases[] = {
      {"empty.bmp", {}, "the file is empty"},
      {"zeros.bmp", Bytes(54, 0), kNotBmp},
      {"text.bmp", Text("hello, world\n"), kNotBmp},
      {"photo.bmp", Padded("\x89PNG\r\n\x1a\n"), std::string("a PNG image, not a BMP; ") + kHint},
      {"photo.jpg", Padded("\xFF\xD8\xFF\xE0"), std::string("a JPEG image, not a BMP; ") + kHint},
      {"old.gif", Padded("GIF87a"), std::string("a GIF image, not a BMP; ") + kHint},
      {"new.gif", Padded("GIF89a"), std::string("a GIF image, not a BMP; ") + kHint},
      {"not-quite.gif", Padded("GIF8xa"), kNotBmp},
      {"x.webp", Padded(std::string("RIFF\0\0\0\0WEBPVP8 ", 16)), std::string("a WebP image, not a BMP; ") + kHint},
      {"x.tif", Padded(std::string("II*\0", 4)), std::string("a TIFF image, not a BMP; ") + kHint},
      {"x.qoi", Padded("qoif"), std::string("a QOI image, not a BMP; ") + kHint},
      {"x.svg", Text("<svg xmlns='http://www.w3.org/2000/svg'/>"), std::string("an SVG drawing, not a BMP; ") + kHint},
      {"prolog.svg", Text(svgAfterProlog), std::string("an SVG drawing, not a BMP; ") + kHint},
      {"far.svg", Text(svgFarIn), kNotBmp},
      {"x.xcf", Padded("gimp xcf v001"), std::string("an XCF image, not a BMP; ") + kHint + " with --rare-formats"},
      {"x.tga", Bytes(64, 7), std::string("a TGA image, not a BMP; ") + kHint},
      {"cut.bmp", loader_cases::Cut(loader_cases::BaseBytes(), 28),
       "a BMP file cut short at 28 bytes, inside its header"},
      {"cut-13.bmp", loader_cases::Cut(loader_cases::BaseBytes(), 13),
       "a BMP file cut short at 13 bytes, inside its header"},
      {"deep.bmp", loader_cases::Patch(loader_cases::Patch(loader_cases::BaseBytes(), 18, 640), 28, 24, 2),
       std::string("a BMP of 640x200 with 24 bits per pixel, not 320x200 with 8; ") + kHint},
      {"upside.bmp", loader_cases::Patch(loader_cases::BaseBytes(), 22, static_cast<std::uint32_t>(-200)),
       std::string("a BMP of 320x-200 with 8 bits per pixel, not 320x200 with 8; ") + kHint},
      {"offset.bmp", loader_cases::Patch(loader_cases::BaseBytes(), loader_cases::kOffBitsAt, loader_cases::kMinusOne),
       "a BMP whose pixels would start at offset -1"},
      {"crowded.bmp", loader_cases::WithMarks(4681),
       std::string("4681 black points (palette index 0), more than the 4680 the effect takes; ") + kHint},
      {"taken.bmp", loader_cases::BaseBytes(), "the effect did not take it"},
  };
  ScratchDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReasonFor(dir.Write(c.name, c.bytes)), c.reason);
  }
  // Nothing is written under this name, so the open itself fails and the system's own error text
  // is expected.
  EXPECT_EQ(ReasonFor(dir.File("missing.bmp")), "No such file or directory");
  EXPECT_EQ(ReasonFor(dir.path().string()), "Is a directory");
}

// A picture through a pipe is read once, by the loader: its bytes are not
// read again to tell why.
TEST(RefusedPictureReason, APipesBytesAreNotReadAgain) {
  // Both contents get a specific reason when read from a file in the table above.
  for (const Bytes& bytes : {loader_cases::Cut(loader_cases::BaseBytes(), 28), Padded("\x89PNG\r\n\x1a\n")}) {
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    // At most 64 bytes fit in the pipe's buffer, so this write does not wait for a reader.
    ASSERT_EQ(write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    // With the writing end closed the loader meets end of file instead of waiting for more.
    close(fds[1]);
    // The reading end stays open until the load is over, because the path names that descriptor.
    EXPECT_EQ(ReasonFor("/dev/fd/" + std::to_string(fds[0])),
              "it came through a pipe, whose bytes cannot be read a second time to tell why");
    close(fds[0]);
  }
}

}  // namespace
