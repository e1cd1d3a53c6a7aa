// The recorder behind embers-render: runs the effect on the headless display
// and writes what it presents as a GIF, PNG stills, a video, rgb24 or raw
// frames. Time-based formats follow the shared timeline, so a recording lasts
// as long as a run in the window.
#pragma once

#include "recorder/plan.h"

// Records one run. Returns the exit status (0 done, 1 failure); failures
// are reported on standard error, one line naming the file and the cause.
int Record(const RecordOptions& options, const RecordPlan& plan);
