// Why a picture was not played, as the cause in "cannot read 'NAME': CAUSE":
// the loader's own reason for refusing it (core/bitmap.h's report), what
// kind of picture a file that is no BMP holds (picture_kind.h), or the
// count of black points that the effect could not take.
#pragma once

#include <cstddef>
#include <string>

#include "core/bitmap.h"

// For the picture the loader was last given, by the name it was given:
// the file's first bytes are read again only to tell a picture of another
// kind, and never from a pipe, whose bytes are gone.
std::string RefusedPictureReason(const std::string& path);

// The same from a report, with the picture's first bytes (4 KiB tell every
// kind) and its name (a TGA is known by its name alone).
std::string RefusedPictureReason(const BmpReport& report, const unsigned char* start, std::size_t size,
                                 const std::string& name);
