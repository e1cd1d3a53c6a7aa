// Work on a thread of its own while the thread that started it goes on
// answering a window: reading and converting a picture, which may take the
// decoder's whole time, or wait on a FIFO for ever.
#pragma once

#include <functional>

// How long meanwhile waits for the window's events before it looks again
// whether the work is done.
constexpr double kBesideLookSeconds = 0.01;

// Runs work on a thread that holds every signal but the faults (they are
// the window's to answer), calling meanwhile between looks at whether it
// is done; meanwhile answers the window, waits a little, and returns false
// when the program is to end. Returns true once work is done, rethrowing
// here what it threw, or false at once when meanwhile said so: work then
// goes on until the process ends, so it must own what it touches. Where no
// thread can be had, work runs here.
bool RunBeside(std::function<void()> work, const std::function<bool()>& meanwhile);

// Runs work beside a window that answers meanwhile (RunBesideWindow,
// RunBesideGivenWindow): true once work is done, false when the program is
// to end first.
using BesideWindow = std::function<bool(std::function<void()>)>;
