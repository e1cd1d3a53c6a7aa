// How close one GIF's frames are to another's, as a viewer shows them: the
// PSNR over the whole run, every frame of the reference weighted by how long
// it is shown, against the other's frame on screen at the same time, scaled
// (nearest neighbour) to the reference's size.
#pragma once

#include <string>

// The PSNR in dB of the GIF at `otherPath` against the one at
// `referencePath` (infinity when they show the same); a negative value
// when either cannot be read.
double GifPsnr(const std::string& referencePath, const std::string& otherPath);
