// A copy of the project's sources as a fresh clone has them: the files git
// tracks, as they are in the working tree, and nothing else (no repository,
// no build folder, nothing a command left in the clone). From a folder that
// is not a git checkout (an export), every file but the build folders.
#pragma once

#include <filesystem>
#include <string>

#include "tests/support/process.h"

inline void CopySources(const std::filesystem::path& to, const std::filesystem::path& from = EMBERS_SOURCE_DIR) {
  namespace fs = std::filesystem;
  Command tracked = Shell("git -C " + ShellQuote(from.string()) + " ls-files -z 2>/dev/null");
  if (tracked.status == 0 && !tracked.out.empty()) {
    for (std::size_t at = 0; at < tracked.out.size();) {
      std::size_t end = tracked.out.find('\0', at);
      const fs::path name = tracked.out.substr(at, end - at);
      at = end + 1;
      std::error_code unknown;
      if (!fs::exists(fs::symlink_status(from / name, unknown))) continue;  // deleted, not yet committed
      fs::create_directories((to / name).parent_path());
      fs::copy(from / name, to / name, fs::copy_options::copy_symlinks);
    }
    return;
  }
  for (const auto& entry : fs::directory_iterator(from)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("build", 0) == 0 || name == ".git") continue;
    fs::copy(entry.path(), to / name, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  }
}
