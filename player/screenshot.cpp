/*
 * Saves one frame as a PNG and reports the outcome on standard error. The name is settled by
 * creating the file, so the stream handed back already belongs to a new file, and the picture is
 * written through that same stream.
 */
#include "player/screenshot.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>

#include "cli/quoted_name.h"
#include "files/atomic_file.h"
#include "formats/png_writer.h"

namespace {

// Creates a file under a name that no earlier screenshot has taken.
std::FILE* CreateScreenshotFile(std::string& name) {
  char stamp[32];
  std::time_t now = std::time(nullptr);
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", std::localtime(&now));
  for (int n = 1;; ++n) {
    name = "embers-";
    name += stamp;
    if (n > 1) {
      name += '-';
      name += std::to_string(n);
    }
    name += ".png";
    // O_EXCL makes the test for an existing file and the creation one step, so a file that appears
    // in between is not overwritten. Only EEXIST moves on to the next number; any other error
    // would come back for each name.
    int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      std::FILE* stream = fdopen(fd, "wb");
      if (stream == nullptr) close(fd);
      return stream;
    }
    if (errno != EEXIST) return nullptr;
  }
}

}  // namespace

void SaveScreenshot(const unsigned char* frame, const DacPalette& palette) {
  std::string name;
  std::FILE* stream = CreateScreenshotFile(name);
  std::string error;
  bool saved = stream != nullptr;
  if (!saved) error = WriteErrorFromErrno(name);
  if (saved) saved = WritePngStream(stream, name, frame, palette, kScreenshotSize, kPngPixelAspect, error);
  // fclose writes out the last buffered bytes, so a full disk may show only here. Testing saved
  // last closes the stream in either case and keeps an earlier error message.
  if (stream != nullptr && std::fclose(stream) != 0 && saved) {
    saved = false;
    error = WriteErrorFromErrno(name);
  }
  if (!saved) {
    if (stream != nullptr) std::remove(name.c_str());
    std::fprintf(stderr, "embers: screenshot not saved: %s\n", error.c_str());
    return;
  }
  std::error_code ignored;
  std::fprintf(stderr, "embers: screenshot saved as %s\n",
               EscapedText(std::filesystem::absolute(name, ignored).string()).c_str());
}
