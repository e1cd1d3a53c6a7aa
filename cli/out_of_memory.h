// What every program says, after its name, when memory runs out: one line,
// exit status 1, and no file left behind (files/ removes what it was
// writing as the stack unwinds).
#pragma once

inline constexpr char kOutOfMemory[] = "out of memory";
