// The decoder's walls, raised after its libraries have started and before
// it reads its input or any font: whatever a decoder is made to do, it
// cannot start a program or a process, reach the network, signal, trace or
// read another process, mount, or change a file or its metadata; a
// picture's decoder cannot open a file at all, a text's only reads them.
// Two layers: Landlock on the file system where the kernel has it
// (landlock.h), and a seccomp filter that allows only the calls decoding
// and drawing text were seen to make (scripts/trace-decoder).
#pragma once

#include <string>
#include <vector>

// mayReadFiles: the text's decoder, which reads fonts and fontconfig's
// files beneath readable (and nothing else where Landlock is there).
// False with the cause when a wall could not be raised.
bool EnterSandbox(bool mayReadFiles, const std::vector<std::string>& readable, std::string& error);
