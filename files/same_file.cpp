/*
 * Compares what the system reports for both names; a failed stat, as for an output not yet
 * created, gives false.
 */
#include "files/same_file.h"

#include <sys/stat.h>
#include <unistd.h>

bool IsSameFile(const std::string& output, const std::string& input) {
  struct stat out {
  }, in{};
  bool haveOutput = output == "-" ? fstat(STDOUT_FILENO, &out) == 0 : stat(output.c_str(), &out) == 0;
  return haveOutput && stat(input.c_str(), &in) == 0 && S_ISREG(out.st_mode) && S_ISREG(in.st_mode) &&
         out.st_dev == in.st_dev && out.st_ino == in.st_ino;
}
