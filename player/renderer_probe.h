// Whether an SDL renderer on this display draws on a GPU, found out in a
// child process. Creating one can crash or hang inside the graphics
// driver (Mesa's llvmpipe dies of SIGSEGV under a memory limit such as
// prlimit --as=1000000000), and the player only needs the answer: a probe
// that dies, hangs or fails counts as "no GPU", and the player then draws
// into the window's own surface without ever creating a renderer itself.
#pragma once

#include <filesystem>

// Whether the device folder (/dev) holds a GPU's node: a DRM one under
// dri/ (Mesa's drivers, virtio's), NVIDIA's own or WSL's dxg. Without one
// no renderer draws on a GPU, and RendererUsesGpu answers at once instead
// of loading the graphics driver in a probe (a tenth of a second of CPU
// for llvmpipe alone).
bool GpuDeviceNodesIn(const std::filesystem::path& devices);

// Call before SDL's video is started in this process, with the hints for
// it already set (the child inherits them).
bool RendererUsesGpu();
