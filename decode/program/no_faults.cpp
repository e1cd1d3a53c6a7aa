// The real decoder: no faults to inject.
#include "decode/program/answer.h"

void InjectFault(const Input&) {}
