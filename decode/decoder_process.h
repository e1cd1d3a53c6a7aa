// The decoder's container: the decoder program (embers-decode) runs as a
// child process under limits on memory, processor time, files and output,
// so that a crash, a hang or a bomb in a decoder ends only the child. It
// reads its input on standard input and answers on standard output with
// lines "KEY VALUE", an empty line, then the pixels when it gave a size.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct DecoderLimits {
  long long memoryBytes = 1LL << 30;  // the decoder's whole address space
  int cpuSeconds = 10;                // processor time
  int wallSeconds = 30;               // time in all, however it is spent
};

struct DecoderReply {
  std::vector<std::pair<std::string, std::string>> fields;  // in the order given
  int width = 0, height = 0;                                // from the field "size"
  std::vector<unsigned char> rgba;                          // width x height x 4 bytes

  // The value of the first field of that name, or an empty string.
  std::string Field(const std::string& key) const;
  std::vector<std::string> All(const std::string& key) const;
};

// Runs program with args (after its name) in a session of its own, with
// inputFd as its standard input and nothing else open but its answer and
// /dev/null for standard error; it is killed when RunDecoder returns
// without it having ended, and when the thread that started it ends.
// False with the cause in error when it could not start, crashed, ran out
// of time, answered what is not an answer, or answered "error CAUSE".
bool RunDecoder(const std::string& program, const std::vector<std::string>& args, int inputFd,
                const DecoderLimits& limits, DecoderReply& reply, std::string& error);

// The decoder program installed with the running one: beside it (as in the
// build's app/ folder), else in ../libexec/embers/ from it.
std::string DefaultDecoderProgram();
