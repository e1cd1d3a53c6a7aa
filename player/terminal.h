// The text console in the terminal the program was started from.
//
// Text goes to standard error at the cursor, exactly as given. A key wait
// takes one whole key press from a terminal on standard input, without echo
// and with the terminal's settings restored afterwards (also when Ctrl+C or
// SIGTERM ends the program during the wait); from anything else it reads
// one byte and ends at end of file, so scripts never hang. The terminal's
// contents are never cleared.
#pragma once

// Whether the program has a terminal at all: one on standard input, output
// or error, or a controlling terminal.
bool TerminalAttached();

void TerminalWrite(const char* text);

// Waits for one key and returns its first byte (0 at end of file). After
// the wait an open line is ended, so a shell prompt starts on a line of its
// own.
int TerminalWaitKey();
