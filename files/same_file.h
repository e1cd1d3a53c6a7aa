// Whether an output would write over an input: both name the same existing
// regular file (the same device and inode, after symbolic links). Only
// regular files count, so devices, terminals and FIFOs never match. An
// output of "-" stands for standard output.
#pragma once

#include <string>

bool IsSameFile(const std::string& output, const std::string& input);
