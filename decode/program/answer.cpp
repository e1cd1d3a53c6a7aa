/*
 * Sends the reply through descriptor 1: header lines, an empty line, then raw pixels. Fields must
 * precede BeginPixels or Error, since each of those ends the header.
 */
#include "decode/program/answer.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>

#include "files/write_all.h"

void Answer::Write(const void* bytes, std::size_t size) {
  if (WriteAll(1, bytes, size) != 0) std::_Exit(1);  // the reader has gone: nothing more to say
}

void Answer::Field(const std::string& key, const std::string& value) {
  constexpr std::size_t kMaxValue = 2000;
  std::string line = key + " ";
  // A newline in value would end the line early and could fake the empty line that closes the
  // header, so bytes below 0x20 become '?'.
  for (std::size_t i = 0; i < value.size() && i < kMaxValue; ++i)
    line += static_cast<unsigned char>(value[i]) < 0x20 ? '?' : value[i];
  line += '\n';
  Write(line.data(), line.size());
}

void Answer::BeginPixels(int width, int height) {
  Field("size", std::to_string(width) + " " + std::to_string(height));
  Write("\n", 1);
}

void Answer::Pixels(const unsigned char* bytes, std::size_t size) { Write(bytes, size); }

int Answer::Error(const std::string& cause) {
  Field("error", cause);
  Write("\n", 1);
  return 1;
}

std::string OutOfMemoryCause() {
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return "out of memory";
  // The shift turns bytes into whole MiB: a limit of 1 << 30 gives 1024.
  return "out of memory (the decoder may use " + std::to_string(limit.rlim_cur >> 20) + " MiB)";
}
