// A key wait before the window is open. In the terminal when there is one;
// with no terminal at all, the text written since the last wait is shown in
// the window as a box for 30 seconds when a desktop session is there to see
// it, and otherwise standard input decides, so cron and CI never hang.
#pragma once

int WaitKeyBeforeWindow();
