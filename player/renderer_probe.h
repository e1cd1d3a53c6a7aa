// Whether an SDL renderer on this display draws on a GPU, found out in a
// child process. Creating one can crash or hang inside the graphics
// driver (Mesa's llvmpipe dies of SIGSEGV under a memory limit such as
// prlimit --as=1000000000), and the player only needs the answer: a probe
// that dies, hangs or fails counts as "no GPU", and the player then draws
// into the window's own surface without ever creating a renderer itself.
#pragma once

// Call before SDL's video is started in this process, with the hints for
// it already set (the child inherits them).
bool RendererUsesGpu();
