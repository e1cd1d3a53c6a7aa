// Writing the picture file whole (atomic_file.h), apart from its encoding,
// which needs no file.
#include <cstdio>

#include "files/atomic_file.h"
#include "convert/picture_file.h"

bool WritePictureFile(const std::string& path, const std::vector<unsigned char>& bytes, std::string& error) {
  AtomicFile file;
  if (!AtomicFileOpen(file, path, error)) return false;
  if (std::fwrite(bytes.data(), 1, bytes.size(), file.stream) != bytes.size()) {
    error = WriteErrorFromErrno(path);
    return false;  // the temporary file goes with `file`
  }
  return AtomicFileCommit(file, error);
}
