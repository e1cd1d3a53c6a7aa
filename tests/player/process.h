// Runs the embers executable as a child process for the player's tests:
// chosen arguments, environment, standard streams and working directory.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bmp_writer.h"

inline std::string EmbersPath() { return std::string(EMBERS_BINARY_DIR) + "/app/embers"; }

struct ChildOptions {
  std::vector<std::string> args;  // after the program name
  std::vector<std::string> env;   // NAME=value, added to the test's own (less any display)
  std::string cwd;
  int stdinFd = -2;  // -2: /dev/null, -1: closed, else this descriptor
  int stdoutFd = -2;
  int stderrFd = -2;
  int terminalFd = -1;  // a pty slave: all three streams and the controlling terminal
  bool newSession = false;
};

// Checks the condition every 2 ms until it holds or the time is up.
template <class Condition>
bool PollUntil(Condition done, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

struct Child {
  pid_t pid = -1;
  int status = 0;
  bool ended = false;

  Child() = default;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() {
    if (pid > 0 && !ended) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
  }

  bool Running() {
    if (ended) return false;
    if (waitpid(pid, &status, WNOHANG) == pid) ended = true;
    return !ended;
  }

  // Whether it ended within the time.
  bool WaitFor(std::chrono::milliseconds limit) {
    return PollUntil([this] { return !Running(); }, limit);
  }

  int ExitCode() const { return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1; }
};

namespace player_test {

inline void PutOn(int fd, int target, int flags) {
  if (fd == -1) {
    close(target);
    return;
  }
  if (fd == -2) fd = open("/dev/null", flags);
  if (fd != target) dup2(fd, target);
}

}  // namespace player_test

inline void Start(Child& child, const ChildOptions& options) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    if (entry.rfind("DISPLAY=", 0) == 0 || entry.rfind("WAYLAND_DISPLAY=", 0) == 0 ||
        entry.rfind("SDL_VIDEODRIVER=", 0) == 0)
      continue;
    env.push_back(entry);
  }
  env.insert(env.end(), options.env.begin(), options.env.end());
  std::string program = EmbersPath();
  std::vector<char*> argv{program.data()};
  std::vector<std::string> args = options.args;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  child.ended = false;
  child.status = 0;
  child.pid = fork();
  if (child.pid == 0) {
    if (options.newSession || options.terminalFd >= 0) setsid();
    if (options.terminalFd >= 0) {
      ioctl(options.terminalFd, TIOCSCTTY, 0);
      for (int fd = 0; fd <= 2; ++fd) dup2(options.terminalFd, fd);
    } else {
      player_test::PutOn(options.stdinFd, 0, O_RDONLY);
      player_test::PutOn(options.stdoutFd, 1, O_WRONLY);
      player_test::PutOn(options.stderrFd, 2, O_WRONLY);
    }
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
}

// Everything readable from fd until end of file or the time is up.
inline std::string ReadAll(int fd, std::chrono::milliseconds limit) {
  std::string text;
  auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return text;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return text;
    char buffer[4096];
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) return text;
    text.append(buffer, static_cast<std::size_t>(n));
  }
}

// A directory of its own for each test, removed afterwards.
struct TempDir {
  std::filesystem::path path;
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "embers-player-XXXXXX").string();
    path = mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  std::string Write(const std::string& name, const std::vector<unsigned char>& bytes) const {
    std::ofstream(path / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                        static_cast<std::streamsize>(bytes.size()));
    return (path / name).string();
  }
};

// A valid picture with two solid blocks, whose insides keep colour 255
// through the glow filter while the particles stand still.
inline TestBmp BlocksPicture() {
  TestBmp bmp;
  for (int row = 20; row < 50; ++row)
    for (int column = 30; column < 70; ++column) bmp.Mark(row, column);
  for (int row = 120; row < 160; ++row)
    for (int column = 200; column < 260; ++column) bmp.Mark(row, column);
  return bmp;
}
