// What a recording within a size budget says, and a video's bitrate for
// it: the lines embers-render and the web page give, and the rule each
// follows to fit a video (the bitrate the budget gives over the
// recording's length, lowered by what a try overshot).
#pragma once

#include <cstdint>
#include <string>

#include "formats/gif_budget.h"

// "9.7 MB"
std::string BudgetMegabytes(double bytes);

// The setting chosen beside the one asked for: "35 → 20 frames per
// second, 640x480 → 320x240, lossy 40".
std::string DescribedGifSettings(double askedFps, FrameSize askedSize, const GifSettings& chosen);

// A budget that nothing reaches: "no recording of this run fits in N
// bytes; the smallest it can make is about 0.4 MB (how)".
std::string NothingFitsLine(std::uint64_t budget, double smallestBytes, const std::string& how);

// The bitrate of a video's try number `attempt` (0 first) within `budget`
// bytes over `seconds` of the run, given the bitrate and bytes of the try
// before it; 0 once no more tries are made.
double VideoBudgetBitsPerSecond(std::uint64_t budget, double seconds, int attempt, double lastBitsPerSecond,
                                std::uint64_t lastBytes);

// A video that fits: "164 kbit/s: 1.0 MB".
std::string VideoChosenLine(long bitsPerSecond, std::uint64_t bytes);

// A video no try fits: the line for a video of `seconds` at the least
// bitrate tried.
std::string VideoNothingFitsLine(std::uint64_t budget, double seconds);
// The same for an encoder that stays above its bitrate (the browser's):
// the smallest try it made, at its bitrate.
std::string VideoNothingFitsLine(std::uint64_t budget, std::uint64_t smallestBytes, long bitsPerSecond);
