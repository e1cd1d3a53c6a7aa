// A copy of the project's sources as a fresh clone has them: no build
// folder and no repository.
#pragma once

#include <filesystem>
#include <string>

inline void CopySources(const std::filesystem::path& to) {
  for (const auto& entry : std::filesystem::directory_iterator(EMBERS_SOURCE_DIR)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("build", 0) == 0 || name == ".git") continue;
    std::filesystem::copy(entry.path(), to / name, std::filesystem::copy_options::recursive);
  }
}
