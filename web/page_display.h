// The page's back end: frames, pauses, mode switches and console text go to
// the page's JavaScript (the object it gave the module as Module.page, see
// page.js), which draws on its canvas. Frames keep the player's timeline:
// each waits for its time on the page's clock (which stops while the run is
// paused or the page hidden), a frame whose successor is already due is
// never drawn, and the waits suspend the effect's loops (Asyncify) until an
// animation frame resumes them.
#pragma once

#include "core/backend.h"

DisplayBackend PageDisplay();
