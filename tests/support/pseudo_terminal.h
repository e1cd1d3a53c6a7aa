// A pseudo-terminal for the player's console tests: the test holds both
// ends, so it can type, read what the program wrote, and look at the
// terminal's settings and unread input after the program has gone.
#pragma once

#include <pty.h>
#include <termios.h>

#include "tests/support/process.h"

const std::string kBadPicture = "This file hasn't got 320x200x8 dimentions or isn't BMP-file!!!";

struct PseudoTerminal {
  int master = -1;
  int slave = -1;
  termios original{};
  PseudoTerminal() {
    openpty(&master, &slave, nullptr, nullptr, nullptr);
    tcgetattr(slave, &original);
  }
  ~PseudoTerminal() {
    close(master);
    close(slave);
  }

  bool Echoing() {
    termios now{};
    tcgetattr(slave, &now);
    return (now.c_lflag & ECHO) != 0;
  }

  bool WaitUntilRaw(std::chrono::milliseconds limit) {
    return PollUntil([this] { return !Echoing(); }, limit);
  }

  bool Restored() {
    termios now{};
    tcgetattr(slave, &now);
    return now.c_lflag == original.c_lflag && now.c_iflag == original.c_iflag && now.c_oflag == original.c_oflag &&
           now.c_cc[VMIN] == original.c_cc[VMIN] && now.c_cc[VTIME] == original.c_cc[VTIME];
  }

  // Input typed but not consumed by the program, left for the shell.
  std::string Unread() {
    termios raw = original;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    tcsetattr(slave, TCSANOW, &raw);
    std::string left;
    char buffer[64];
    ssize_t n;
    while ((n = read(slave, buffer, sizeof buffer)) > 0) left.append(buffer, static_cast<std::size_t>(n));
    tcsetattr(slave, TCSANOW, &original);
    return left;
  }

  void Type(const std::string& keys) {
    ASSERT_EQ(write(master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }

  std::string ReadAtLeast(std::size_t count, std::chrono::milliseconds limit) {
    std::string text;
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (text.size() < count && std::chrono::steady_clock::now() < deadline)
      text += ReadAll(master, std::chrono::milliseconds(20));
    return text;
  }
};

// Starts embers in the terminal and waits until its message is written
// and its key wait has begun.
inline void StartWaitingInTerminal(Child& child, PseudoTerminal& tty, std::vector<std::string> args = {},
                                   std::vector<std::string> env = {}) {
  ChildOptions options;
  options.args = std::move(args);
  options.env = std::move(env);
  options.terminalFd = tty.slave;
  Start(child, options);
  EXPECT_EQ(tty.ReadAtLeast(kBadPicture.size(), std::chrono::seconds(10)), kBadPicture);
  EXPECT_TRUE(tty.WaitUntilRaw(std::chrono::seconds(10))) << "echo never turned off";
}
