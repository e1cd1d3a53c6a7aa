/*
 * Lends the display a sink for one run.
 */
#include "web/headless_run.h"

#include "core/run.h"

int RunHeadless(const FrameSink& sink, const unsigned char* data, std::size_t size, std::uint32_t seed) {
  UseHeadlessDisplay(sink);
  int status = RunEmbersOnBytes(data, size, seed);
  // Callers pass local sinks, which die soon after.
  UseHeadlessDisplay(FrameSink{});
  return status;
}
