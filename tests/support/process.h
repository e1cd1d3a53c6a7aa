// Running the programs the way users do, for the tests: a child process
// with chosen arguments, environment, standard streams, working directory
// and terminal, that a test can signal, wait for with a time limit, and
// read; and shell command lines with what they print.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/scratch_dir.h"

extern char** environ;

// A program as it is built: embers, embers-render or embers-prepare.
inline std::string ProgramPath(const std::string& name) { return std::string(EMBERS_BINARY_DIR) + "/app/" + name; }

inline std::string EmbersPath() { return ProgramPath("embers"); }

// Checks the condition every 2 ms until it holds or the time is up.
template <class Condition> bool PollUntil(Condition done, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

struct ChildOptions {
  std::string program = EmbersPath();
  std::vector<std::string> args;  // after the program name
  std::vector<std::string> env;   // NAME=value, added to the test's own (less any display or desktop)
  std::string cwd;
  int stdinFd = -2;  // -2: /dev/null, -1: closed, else this descriptor
  int stdoutFd = -2;
  int stderrFd = -2;
  int terminalFd = -1;  // a pty slave: all three streams and the controlling terminal
  bool newSession = false;
};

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
    if (ended || pid <= 0) return false;
    if (waitpid(pid, &status, WNOHANG) == pid) ended = true;
    return !ended;
  }

  // Whether it ended within the time.
  bool WaitFor(std::chrono::milliseconds limit) {
    return PollUntil([this] { return !Running(); }, limit);
  }

  int ExitCode() const { return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1; }
  int Signal() const { return ended && WIFSIGNALED(status) ? WTERMSIG(status) : 0; }
};

namespace process_detail {

// Puts fd (-2: /dev/null) on target; -1 is left for CloseIfAsked, which
// runs after every stream is in place, so that no /dev/null opened for a
// later stream takes a closed one's number.
inline void PutOn(int fd, int target, int flags) {
  if (fd == -1) return;
  int opened = fd == -2 ? open("/dev/null", flags) : fd;
  if (opened != target) dup2(opened, target);
  if (fd == -2 && opened > 2) close(opened);
}

inline void CloseIfAsked(int fd, int target) {
  if (fd == -1) close(target);
}

}  // namespace process_detail

inline void Start(Child& child, const ChildOptions& options) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    bool left = false;
    for (const char* name : {"DISPLAY=", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER=", "XDG_CURRENT_DESKTOP=",
                             "XDG_SESSION_DESKTOP=", "DESKTOP_SESSION=", "XDG_SESSION_TYPE=", "XSCREENSAVER_WINDOW="})
      left = left || entry.rfind(name, 0) == 0;
    if (!left) env.push_back(entry);
  }
  env.insert(env.end(), options.env.begin(), options.env.end());
  std::string program = options.program;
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
      process_detail::PutOn(options.stdinFd, 0, O_RDONLY);
      process_detail::PutOn(options.stdoutFd, 1, O_WRONLY);
      process_detail::PutOn(options.stderrFd, 2, O_WRONLY);
      process_detail::CloseIfAsked(options.stdinFd, 0);
      process_detail::CloseIfAsked(options.stdoutFd, 1);
      process_detail::CloseIfAsked(options.stderrFd, 2);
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

struct RunResult {
  int status;  // the exit status; -1 when it did not exit by itself
  int signal;  // the signal that ended it, or 0
  bool hung;   // still running at the time limit, and killed
  std::string err;
};

// Starts a program with no input and its output thrown away; what it
// writes on standard error goes to errFile.
inline void StartProgram(Child& child, const std::string& program, const std::vector<std::string>& args,
                         const std::filesystem::path& errFile) {
  int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ChildOptions options;
  options.program = program;
  options.args = args;
  options.stderrFd = err;
  Start(child, options);
  close(err);
}

// Waits for a started program to end; one still running after `limit` is
// killed and counts as hung.
inline RunResult WaitProgram(Child& child, const std::filesystem::path& errFile, std::chrono::milliseconds limit) {
  if (child.pid < 0) return {-1, 0, false, "cannot start the program"};
  bool hung = !child.WaitFor(limit);
  if (hung) {
    kill(child.pid, SIGKILL);
    waitpid(child.pid, &child.status, 0);
    child.ended = true;
  }
  return {WIFEXITED(child.status) ? WEXITSTATUS(child.status) : -1,
          WIFSIGNALED(child.status) ? WTERMSIG(child.status) : 0, hung, ReadWhole(errFile)};
}

inline RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                            const std::filesystem::path& errFile,
                            std::chrono::milliseconds limit = std::chrono::seconds(60)) {
  Child child;
  StartProgram(child, program, args, errFile);
  return WaitProgram(child, errFile, limit);
}

// The text as one word of a shell command line, whatever it holds.
inline std::string ShellQuote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

struct Command {
  int status;  // exit status, or 128 + signal
  std::string out, err;
};

// Runs a shell command line; what it writes on standard output and on
// standard error comes back apart.
inline Command Shell(const std::string& command) {
  ScratchDir dir;
  std::string errFile = dir.File("stderr");
  Command result{-1, "", ""};
  std::FILE* pipe = popen(("(" + command + ") 2>'" + errFile + "'").c_str(), "r");
  if (pipe == nullptr) return result;
  std::array<char, 65536> buffer;
  std::size_t n;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) result.out.append(buffer.data(), n);
  int status = pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.err = ReadWhole(errFile);
  return result;
}
