// The picture a recording runs on: read into memory once where it cannot be
// read twice (a pipe, a FIFO), and with --any-picture, a picture the loader
// refuses made into one it takes, through the decoders' container, exactly
// as embers-prepare makes it with its default options.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// At most what the loader could ever take from a picture, a few MiB over the frame.
constexpr std::size_t kMostPictureBytes = 64u << 20;

bool IsRegularFile(const std::string& name);
std::vector<unsigned char> ReadAtMost(const std::string& name, std::size_t most);

enum class PictureUse {
  kByName,     // the file, read by the run
  kAsRead,     // its bytes as they are, read once
  kConverted,  // its bytes, converted
};

// For --any-picture: how the run gets the picture, its bytes in `bytes`
// unless kByName. False with the cause when a picture that must be
// converted cannot be. A missing file is left to the run, which says so.
bool AnyPicture(const std::string& name, std::vector<unsigned char>& bytes, PictureUse& use, std::string& error);
