// Any picture made into one the effect takes, exactly as embers-prepare
// makes it with its default options: decoded, fitted into 320 x 200,
// split by Otsu's threshold and cut down to the particle limit, then
// written as the loader's 8-bit BMP, in memory.
#pragma once

#include <string>
#include <vector>

// False with the cause (for "cannot read 'NAME': CAUSE") when the file is
// no picture the decoders read or holds no particle.
bool ConvertPicture(const std::string& path, std::vector<unsigned char>& bmp, std::string& error);
// The same for the bytes of a file already read (path names it).
bool ConvertPictureBytes(const std::vector<unsigned char>& bytes, const std::string& path,
                         std::vector<unsigned char>& bmp, std::string& error);
