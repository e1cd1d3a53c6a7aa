// What the player's runs play, read once and replayed as often as asked
// (R, N, the rounds of --loop). A regular file that the loader takes is
// read by the loader at each run, as it always is; a pipe, a FIFO, a
// device or a socket, whose bytes can be read only once, is read whole at
// the start (convert/read_once.h) and each run plays those bytes; a
// picture converted as embers-prepare converts it is converted once and
// the result replayed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "player/work_beside.h"

struct PictureSource {
  std::string path;                  // empty when no picture was named
  bool fromPath = false;             // the loader reads path at each run
  std::vector<unsigned char> bytes;  // else what each run plays
  bool convert = false;              // converted when the loader refuses it
  bool causeSaid = false;            // why it cannot be converted, said when it was read
};

// Reads picture (nullptr: none). With convert, a picture the loader would
// refuse is converted; one that cannot be gets a line on standard error,
// and its runs the loader's message. It waits as long as a FIFO waits for
// its writer, and a conversion takes the decoder's time: the window goes on
// answering meanwhile when it runs beside it (work_beside.h).
PictureSource LoadPicture(const char* picture, bool convert);

// One run on the picture; the exit status as RunEmbers gives it. A refused
// picture gets, after the run's own message, a line that says which file
// and why (as embers-render says it), and one that --any-picture would
// play it, where it would: that is found by converting it beside the
// window, and not said when the program is to end first.
int PlayPicture(const PictureSource& source, std::uint32_t seed, const BesideWindow& beside);
