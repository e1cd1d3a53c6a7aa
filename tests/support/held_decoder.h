// A conversion held where it is: the decoder that a program started,
// stopped (SIGSTOP) as soon as it is seen, so that the conversion lasts as
// long as a test needs, however fast the machine. A stopped process still
// dies of SIGKILL, as a decoder does when its parent ends.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <system_error>

// A process's state ('R', 'S', 'T' when stopped, 'Z' when it has ended but
// is not yet reaped), or 0 when there is no such process; and its parent.
inline char ProcessState(pid_t pid, pid_t* parent = nullptr) {
  // Read with stdio, which says nothing of a process that goes meanwhile
  // (a stream would throw).
  std::string stat(512, '\0');
  std::FILE* file = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
  stat.resize(file != nullptr ? std::fread(stat.data(), 1, stat.size(), file) : 0);
  if (file != nullptr) std::fclose(file);
  std::size_t close = stat.rfind(')');
  if (close == std::string::npos || close + 2 >= stat.size()) return 0;
  std::istringstream fields(stat.substr(close + 2));
  char state = 0;
  long parentPid = 0;
  fields >> state >> parentPid;
  if (parent != nullptr) *parent = static_cast<pid_t>(parentPid);
  return state;
}

struct HeldDecoder {
  pid_t pid = -1;

  // Looks once among the children of parent for the decoder (embers-decode)
  // and stops it; true once it is held.
  bool Hold(pid_t parent) {
    if (pid > 0) return true;
    std::error_code failed;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", failed)) {
      pid_t candidate = std::atoi(entry.path().filename().c_str());
      pid_t itsParent = 0;
      if (candidate <= 0 || ProcessState(candidate, &itsParent) == 0 || itsParent != parent) continue;
      char name[32] = {};
      std::FILE* comm = std::fopen((entry.path() / "comm").c_str(), "r");
      if (comm == nullptr) continue;
      bool read = std::fgets(name, sizeof name, comm) != nullptr;
      std::fclose(comm);
      if (!read || std::string(name) != "embers-decode\n") continue;
      kill(candidate, SIGSTOP);
      pid = candidate;
      return true;
    }
    return false;
  }

  bool Stopped() const { return pid > 0 && ProcessState(pid) == 'T'; }
  bool Gone() const {
    char state = ProcessState(pid);
    return state == 0 || state == 'Z';
  }
};
