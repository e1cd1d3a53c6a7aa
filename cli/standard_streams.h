// Descriptors 0, 1 and 2 for a program started with some of them closed
// (`2>&-`, `<&-`): each closed one is opened on /dev/null before the
// program opens anything, so that no file it opens later takes a standard
// stream's number and receives its messages, or is read as its input.
#pragma once

#include <string>

// Call first in main, before any file is opened.
void GuardStandardStreams();

// Whether standard input was closed when GuardStandardStreams ran.
bool StandardInputWasClosed();

// Whether path names the program's standard input (/dev/stdin, /dev/fd/0,
// /proc/self/fd/0, /proc/PID/fd/0, or a link to one of them).
bool NamesStandardInput(const std::string& path);

inline constexpr char kStandardInputClosed[] = "standard input is closed";

// True when path names standard input and that was closed at the start:
// its bytes would be /dev/null's, not what the user meant to give.
bool ReadsClosedStandardInput(const std::string& path);
