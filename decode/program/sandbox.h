// The decoder's seccomp filter: whatever a decoder is made to do, it cannot
// start a program or a process, reach the network, signal another process,
// or change a file; a picture's decoder cannot open one at all.
#pragma once

#include <string>

// False with the cause when the filter could not be installed.
bool EnterSandbox(bool mayReadFiles, std::string& error);
