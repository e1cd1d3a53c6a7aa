// The glow filter in plain C++, for every processor.
#include "core/effect/lanes_scalar.h"
#include "core/effect/wavefront.h"

constinit const BlurForm kScalarBlurForm = WavefrontForm<WordLanes>("scalar");
