// All of a buffer written to a file descriptor, whatever the kernel takes
// at a time and through signals that interrupt it.
#pragma once

#include <cstddef>

// Returns 0, or the errno of the write that failed; a write that takes
// nothing (which a device may do) counts as EIO.
int WriteAll(int fd, const void* bytes, std::size_t size);
