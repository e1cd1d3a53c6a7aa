// The recorder behind embers-render: runs the effect on the headless display
// and writes what it presents as a GIF, PNG stills, a video, rgb24 or raw
// frames. Time-based formats follow the shared timeline, so a recording lasts
// as long as a run in the window.
#pragma once

#include <cstdint>

#include "recorder/plan.h"

// What Record returns, beside the exit statuses 0 and 1, for a file that
// came out over plan.maxBytes: nothing was put in place or said.
constexpr int kRecordOverBudget = -1;

// Records one run. Returns the exit status (0 done, 1 failure); failures
// are reported on standard error, one line naming the file and the cause.
// writtenBytes, when given, is set to the size of what was written.
int Record(const RecordOptions& options, const RecordPlan& plan, std::uint64_t* writtenBytes = nullptr);

// After the run's own message for a picture it refused: which file and why.
void ReportRefusedPicture(const RecordOptions& options);
