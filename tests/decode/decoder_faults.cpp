// embers-decode-faulty: the decoder built for the tests with faults on
// request, to show that the container holds whatever the decoder does. A
// PNG signature followed by "FAULT NAME" (as a picture, or as the words of
// a text) asks for fault NAME, which runs once the decoder's walls are up,
// where a real decoder would start.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "decode/program/answer.h"
#include "tests/decode/escapes.h"

namespace {

// What the filter did with a call: the answer says, and the decoder ends.
[[noreturn]] void Say(const std::string& what, bool refused) {
  Answer answer;
  answer.Error(what + (refused ? " refused: " + std::string(std::strerror(errno)) : " allowed"));
  std::_Exit(1);
}

}  // namespace

void InjectFault(const Input& input) {
  std::string_view bytes(reinterpret_cast<const char*>(input.data), input.size);
  if (bytes.size() < 14 || bytes.substr(8, 6) != "FAULT ") return;
  std::string_view fault = bytes.substr(14, bytes.find('\n', 14) - 14);
  if (fault == "segv") std::raise(SIGSEGV);
  if (fault == "abort") std::abort();
  if (fault == "spin") {
    volatile unsigned long turns = 0;
    for (;;) turns = turns + 1;
  }
  if (fault == "sleep")
    for (;;) pause();
  if (fault == "allocate") {
    std::vector<std::vector<char>> hoard;
    for (;;) hoard.emplace_back(std::size_t{64} << 20, 'x');
  }
  if (fault == "flood") {
    static char junk[65536];
    for (;;)
      if (write(1, junk, sizeof junk) < 0) std::_Exit(1);
  }
  if (fault == "lie") {  // a size, then too few pixels
    const char text[] = "size 100 100\n\n0123456789";
    if (write(1, text, sizeof text - 1) < 0) std::_Exit(1);
    std::_Exit(0);
  }
  if (fault == "exit") std::_Exit(3);
  if (fault == "retitle") {  // written raw, as a taken decoder writes: an error that retitles the terminal
    const char text[] = "error it's \x1b]0;PWNED\a\x1b[31mred\xc2\x9b" "1m\xff\n\n";
    std::_Exit(write(1, text, sizeof text - 1) < 0 ? 2 : 1);
  }
  if (fault == "fork") {
    pid_t pid = fork();
    if (pid == 0) std::_Exit(0);
    Say("fork", pid < 0);
  }
  if (fault == "exec") {
    execl("/bin/true", "true", static_cast<char*>(nullptr));
    Say("exec", true);
  }
  if (fault == "open") Say("open", open("/etc/hostname", O_RDONLY | O_CLOEXEC) < 0);
  if (fault == "kill") Say("kill", kill(getppid(), 0) != 0);  // a probe: no signal is sent
  if (fault == "thread") {  // what a library that decodes in threads does
    bool ran = false;
    std::thread([&ran] { ran = true; }).join();
    Say("thread", !ran);
  }
  // "escape NAME REACH FOLDER ADDRESS": one of the ways out (escapes.h).
  if (fault.substr(0, 7) == "escape ") {
    std::vector<std::string> words;
    for (std::string_view rest = fault.substr(7); !rest.empty();) {
      std::size_t space = std::min(rest.find(' '), rest.size());
      words.emplace_back(rest.substr(0, space));
      rest.remove_prefix(std::min(space + 1, rest.size()));
    }
    words.resize(4);
    const std::string& name = words[0];
    escapes::Target target{getppid(), words[1], words[2], std::strtoull(words[3].c_str(), nullptr, 10)};
    Answer answer;
    answer.Error(escapes::Outcome(name, escapes::Attempt(name, target)));
    std::_Exit(1);
  }
}
