// What the decoder writes on standard output for the container to read
// (decode/decoder_process.h): "KEY VALUE" lines, an empty line, then the
// pixels when it gave a size.
#pragma once

#include <cstddef>
#include <string>

class Answer {
 public:
  // A line of the header; a value is kept to one printable line.
  void Field(const std::string& key, const std::string& value);
  // Ends the header with the size; the pixels follow, width * 4 bytes a row.
  void BeginPixels(int width, int height);
  void Pixels(const unsigned char* bytes, std::size_t size);
  // The whole answer of a failure: returns the exit status for it.
  int Error(const std::string& cause);

 private:
  void Write(const void* bytes, std::size_t size);
};

// Why a decoding ran out of memory, with the decoder's limit.
std::string OutOfMemoryCause();

// The bytes of standard input, mapped whole.
struct Input {
  const unsigned char* data = nullptr;
  std::size_t size = 0;
};

// Runs the fault the test build's decoder is asked for by its input, if any
// (the real decoder has none: decode/program/no_faults.cpp).
void InjectFault(const Input& input);
