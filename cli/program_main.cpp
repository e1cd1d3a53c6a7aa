/*
 * Wraps a program's body in a handler for std::bad_alloc alone; its other exceptions and its
 * status pass to the caller.
 */
#include "cli/program_main.h"

#include <cstdio>
#include <new>

#include "cli/standard_streams.h"

int RunProgramMain(const char* program, int (*body)(int, char**), int argc, char** argv, void (*cleanUp)()) {
  GuardStandardStreams();
  try {
    return body(argc, argv);
  } catch (const std::bad_alloc&) {
    if (cleanUp != nullptr) cleanUp();
    std::fprintf(stderr, "%s: %s\n", program, kOutOfMemory);
    return 1;
  }
}
