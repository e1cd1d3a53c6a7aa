// embers-decode: the decoder that runs in the container of
// decode/decoder_process.h, started by embers-prepare and the player,
// never by hand. Its input is standard input, its answer standard output:
//   embers-decode picture NAME [--rare-formats]   (NAME: for TGA's extension)
//   embers-decode text [--font FILE]              (the words as input)
#include <sys/mman.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "decode/program/answer.h"
#include "decode/program/picture.h"
#include "decode/program/text.h"

namespace {

bool MapInput(Input& input, std::string& error) {
  struct stat info {};
  if (fstat(0, &info) != 0) {
    error = std::string("cannot read the input: ") + std::strerror(errno);
    return false;
  }
  input.size = static_cast<std::size_t>(info.st_size);
  if (input.size == 0) return true;
  void* bytes = mmap(nullptr, input.size, PROT_READ, MAP_PRIVATE, 0, 0);
  if (bytes == MAP_FAILED) {
    error = std::string("cannot read the input: ") + std::strerror(errno);
    return false;
  }
  input.data = static_cast<const unsigned char*>(bytes);
  return true;
}

int Run(int argc, char** argv, Answer& answer) {
  std::string mode = argc > 1 ? argv[1] : "";
  Input input;
  std::string error;
  if (!MapInput(input, error)) return answer.Error(error);
  if (mode == "picture" && (argc == 3 || (argc == 4 && std::strcmp(argv[3], "--rare-formats") == 0)))
    return DecodePicture(input, argv[2], argc == 4, answer);
  if (mode == "text" && (argc == 2 || (argc == 4 && std::strcmp(argv[2], "--font") == 0)))
    return RenderWords(input, argc == 4 ? argv[3] : "", answer);
  return answer.Error("embers-decode is started by embers-prepare and embers, not by hand");
}

}  // namespace

int main(int argc, char** argv) {
  Answer answer;
  int status;
  try {
    status = Run(argc, argv, answer);
  } catch (const std::bad_alloc&) {
    status = answer.Error(OutOfMemoryCause());
  }
  // Ends at once once the answer is out: nothing is left to tidy that the
  // system does not free, and a sanitizer build's leak check of the
  // libraries' caches must not turn an answer into a failure.
  std::_Exit(status);
}
