// The real decoder: no faults to inject.
#include "formats/decoder/answer.h"

void InjectFault(const Input&) {}
