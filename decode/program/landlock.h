// The decoder's file system walls, through Landlock where the kernel has
// it (Linux 5.13 and later, when enabled): no file may be written, made,
// removed or executed, and only the files beneath the readable paths may
// be read; where the kernel's Landlock knows them, TCP, abstract sockets
// and signals to other processes are shut off as well.
#pragma once

#include <string>
#include <vector>

// applied tells whether the kernel has Landlock; where it has not, the
// seccomp filter alone holds the decoder (see sandbox.h). False with the
// cause when the kernel has it and it could not be applied.
bool RestrictFileAccess(const std::vector<std::string>& readable, bool& applied, std::string& error);
