// Whether the machine has a GPU's device node at all, which decides if the
// renderer's probe runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "player/renderer_probe.h"
#include "tests/support/scratch_dir.h"

namespace {

// Each row is built as a small folder tree and passed in place of the real device folder, so the
// result doesn't depend on the machine running the test.
TEST(RendererProbe, RunsOnlyWhereAGpuDeviceNodeIs) {
  struct Case {
    const char* what;
    // Folders are made first and in the order listed, one level at a time, so "dri" must come
    // before "dri/by-path".
    std::vector<std::string> folders, files;  // made inside the device folder
    bool gpu;
  };
  const Case cases[] = {
      {"nothing", {}, {}, false},
      {"a container's few nodes", {"pts", "shm"}, {"null", "zero", "urandom", "tty"}, false},
      {"an empty dri folder", {"dri"}, {}, false},
      {"dri with something else", {"dri", "dri/by-path"}, {}, false},
      {"a render node", {"dri"}, {"dri/renderD128"}, true},
      {"a card node", {"dri"}, {"dri/card0"}, true},
      {"NVIDIA's", {}, {"nvidia0", "nvidiactl"}, true},
      {"NVIDIA's control node alone", {}, {"nvidiactl"}, true},
      {"WSL's", {}, {"dxg"}, true},
      {"dri as a file", {}, {"dri"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new folder for each case, or an earlier row's nodes would count in later ones.
    ScratchDir devices;
    for (const std::string& folder : c.folders) std::filesystem::create_directory(devices / folder);
    // Empty ordinary files are enough for a true result, so the rows test names and places, not
    // device types.
    for (const std::string& file : c.files) WriteWhole(devices / file, "");
    EXPECT_EQ(GpuDeviceNodesIn(devices.path()), c.gpu);
  }
  EXPECT_FALSE(GpuDeviceNodesIn("/nonexistent-device-folder"));
}

}  // namespace
