// What every program's main does around its own work: the standard streams
// guarded before anything is opened (cli/standard_streams.h), and memory
// that runs out anywhere said in one line, "PROGRAM: out of memory", with
// exit status 1 and nothing left behind (files/ removes what it was
// writing as the stack unwinds).
#pragma once

inline constexpr char kOutOfMemory[] = "out of memory";

// Runs body(argc, argv) so and returns its status; cleanUp, when given,
// runs before the line is said (to close a window).
int RunProgramMain(const char* program, int (*body)(int, char**), int argc, char** argv, void (*cleanUp)() = nullptr);
