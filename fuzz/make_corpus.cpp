// embers-make-corpus DIR: writes the fuzzers' seed corpus, one file per
// case of the loader's table (DIR/loader/NAME.bmp). The files are kept in
// fuzz/corpus; the robustness tests check that they match the table.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "loader_cases.h"

namespace {

bool WriteFile(const std::filesystem::path& path, const loader_cases::Bytes& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    std::fprintf(stderr, "embers-make-corpus: cannot write '%s': %s\n", path.c_str(), std::strerror(errno));
    return false;
  }
  bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  if (std::fclose(file) != 0) written = false;
  if (!written) std::fprintf(stderr, "embers-make-corpus: cannot write '%s': %s\n", path.c_str(), std::strerror(errno));
  return written;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || std::strcmp(argv[1], "--help") == 0) {
    std::fprintf(argc == 2 ? stdout : stderr, "Usage: embers-make-corpus DIR\n"
                 "Writes the fuzzers' seed corpus into DIR/loader.\n");
    return argc == 2 ? 0 : 2;
  }
  std::filesystem::path dir = std::filesystem::path(argv[1]) / "loader";
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  if (error) {
    std::fprintf(stderr, "embers-make-corpus: cannot create '%s': %s\n", dir.c_str(), error.message().c_str());
    return 1;
  }
  for (const auto& c : loader_cases::All()) {
    if (!WriteFile(dir / (std::string(c.name) + ".bmp"), c.bytes)) return 1;
  }
  return 0;
}
