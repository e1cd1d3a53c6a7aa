// Why the effect did not take a picture, for embers-render's message: the
// run says only that it did not, so the reason is worked out again from the
// file's header (and, when that is right, from its count of black points).
#pragma once

#include <string>

// The cause, as in "cannot read 'NAME': CAUSE": the system's reason when
// the file cannot be read, else what the file is instead of a 320x200 BMP
// with 8 bits per pixel, or how many black points it holds.
std::string RejectedPictureReason(const std::string& path);
