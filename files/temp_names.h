// The short names that new files have while they are written where the
// file system has no unnamed files (and for the instant of the rename that
// replaces an earlier file): ".embers-PID-N.tmp" in the target's folder, 25
// bytes at most, so that any target name the file system takes works. A
// process marks the file it writes as in use, with a lock that ends with
// the process, however it ends; one that no running process holds is stale.
#pragma once

#include <string>

std::string TempBaseName(int attempt);

// Marks the open file as written by this process (an open file
// description lock: it holds until the last descriptor of it is closed).
void MarkInUse(int fd);

// Removes the temporary files in the folder that processes left when they
// died: names of that form whose process is gone and whose lock is free.
// Each folder is looked through once per process.
void RemoveStaleTemps(const std::string& folder);
