// embers-render --max-size: a GIF or video that fits in a number of bytes.
// A GIF is made at the best settings whose estimate fits
// (formats/gif_budget.h); a video at the bitrate that the budget over the
// run's length gives (formats/budget.h). Each
// is checked once written: one over the budget is not put in place, and the
// next setting (or a bitrate lowered by what it overshot) is tried. What
// was chosen is said on standard error; a budget that nothing reaches is one
// line with the smallest size that could be made, exit status 1, nothing
// written.
#pragma once

#include "recorder/plan.h"

int RecordWithinBudget(const RecordOptions& options, const RecordPlan& plan);
