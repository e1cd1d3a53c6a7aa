// A whole run without pacing or drawing, on the headless display, each
// presented frame and pause given to the sink.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/headless.h"

int RunHeadless(const FrameSink& sink, const unsigned char* data, std::size_t size, std::uint32_t seed);
