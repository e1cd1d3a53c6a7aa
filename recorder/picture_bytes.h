// The picture a recording runs on: read into memory once where it cannot be
// read twice (a pipe, a FIFO: convert/read_once.h), so that every try of a
// size budget runs on it and a refusal can say why; and with
// --any-picture, a picture the loader refuses made into one it takes,
// through the decoders' container, exactly as embers-prepare makes it with
// its default options.
#pragma once

#include <string>
#include <vector>

enum class PictureUse {
  kByName,     // the file, read by the run
  kAsRead,     // its bytes as they are, read once
  kConverted,  // its bytes, converted
};

// How the runs get the picture, its bytes in `bytes` unless kByName; with
// convert, a picture the loader refuses is converted. False with the cause
// when it cannot be read once, or must be converted and cannot be. A
// missing file is left to the run, which says so.
bool TakePicture(const std::string& name, bool convert, std::vector<unsigned char>& bytes, PictureUse& use,
                 std::string& error);

// Whether --any-picture would record the picture that the loader refused:
// converted, from its bytes as read once (nullptr: from its name).
bool Convertible(const std::string& name, const std::vector<unsigned char>* bytes);
