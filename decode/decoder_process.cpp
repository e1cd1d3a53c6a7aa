// Starting the decoder under its limits and reading its answer within them.
#include "decode/decoder_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <thread>

#include "cli/quoted_name.h"
#include "convert/picture_kind.h"

namespace {

constexpr std::size_t kMaxHeaderBytes = 64 * 1024;

// AddressSanitizer reserves terabytes of address space for its shadow
// memory, so a sanitizer build's decoder cannot run under the memory limit.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kLimitMemory = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kLimitMemory = false;
#else
constexpr bool kLimitMemory = true;
#endif
#else
constexpr bool kLimitMemory = true;
#endif
constexpr int kExecFailed = 127;

using Clock = std::chrono::steady_clock;

// In the child between fork and exec, where only async-signal-safe calls
// may be made: the three streams, nothing else open, the limits, default
// signal handling; then the decoder.
[[noreturn]] void BecomeDecoder(char* const* argv, int inputFd, int answerFd, const DecoderLimits& limits) {
  int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
  // Above the three streams first, whatever numbers the parent's were.
  int in = fcntl(inputFd, F_DUPFD_CLOEXEC, 10), out = fcntl(answerFd, F_DUPFD_CLOEXEC, 10);
  int err = fcntl(devNull, F_DUPFD_CLOEXEC, 10);
  if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(kExecFailed);
  close_range(3, ~0U, 0);
  auto limit = [](int resource, rlim_t soft, rlim_t hard) {
    rlimit r{soft, hard};
    setrlimit(resource, &r);
  };
  if (kLimitMemory) limit(RLIMIT_AS, static_cast<rlim_t>(limits.memoryBytes), static_cast<rlim_t>(limits.memoryBytes));
  limit(RLIMIT_CPU, static_cast<rlim_t>(limits.cpuSeconds), static_cast<rlim_t>(limits.cpuSeconds) + 1);
  limit(RLIMIT_FSIZE, 0, 0);  // it writes no file
  limit(RLIMIT_CORE, 0, 0);
  limit(RLIMIT_NOFILE, 256, 256);
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  for (int sig : {SIGXCPU, SIGXFSZ, SIGPIPE, SIGSEGV, SIGBUS, SIGABRT, SIGTERM, SIGINT})
    sigaction(sig, &byDefault, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  execv(argv[0], argv);
  _exit(kExecFailed);
}

// Reads into buffer until it holds `want` bytes, the stream ends or the
// deadline passes. Returns the bytes read; timedOut tells the last.
std::size_t ReadUntil(int fd, unsigned char* buffer, std::size_t want, Clock::time_point deadline, bool& timedOut) {
  std::size_t got = 0;
  while (got < want) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      timedOut = true;
      break;
    }
    pollfd p{fd, POLLIN, 0};
    int ready = poll(&p, 1, static_cast<int>(std::min<long long>(left, INT_MAX)));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) continue;
    ssize_t n = read(fd, buffer + got, want - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got;
}

// Waits for the child until the deadline, then kills it. True when it
// ended by itself.
bool Reap(pid_t pid, int& status, Clock::time_point deadline) {
  for (;;) {
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return true;
    if (done < 0 && errno != EINTR) return true;
    if (Clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  kill(pid, SIGKILL);
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return false;
}

// The answer's header: "KEY VALUE" lines up to an empty one.
bool ParseHeader(const std::string& text, DecoderReply& reply) {
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) return false;
    if (end == at) return at + 1 == text.size();
    std::string line = text.substr(at, end - at);
    std::size_t space = line.find(' ');
    reply.fields.emplace_back(line.substr(0, space), space == std::string::npos ? "" : line.substr(space + 1));
    at = end + 1;
  }
  return false;
}

bool ParseSize(const std::string& value, int& width, int& height) {
  long long w = 0, h = 0;
  char extra = 0;
  if (std::sscanf(value.c_str(), "%lld %lld%c", &w, &h, &extra) != 2) return false;
  if (w < 1 || h < 1 || !SizeRefusal(w, h).empty()) return false;
  width = static_cast<int>(w);
  height = static_cast<int>(h);
  return true;
}

std::string ExitCause(int status, const DecoderLimits& limits) {
  if (WIFSIGNALED(status)) {
    int sig = WTERMSIG(status);
    if (sig == SIGXCPU)
      return "the decoder took more than its " + std::to_string(limits.cpuSeconds) + " s of processor time";
    if (sig == SIGKILL) return "the decoder was killed (out of processor time or memory)";
    return std::string("the decoder crashed (") + strsignal(sig) + ")";
  }
  int code = WEXITSTATUS(status);
  if (code == kExecFailed) return "the decoder program could not be started";
  if (code == 0) return "the decoder's answer was not a picture";
  return "the decoder ended with status " + std::to_string(code) + " without an answer";
}

}  // namespace

std::string DecoderReply::Field(const std::string& key) const {
  for (const auto& [k, v] : fields)
    if (k == key) return v;
  return "";
}

std::vector<std::string> DecoderReply::All(const std::string& key) const {
  std::vector<std::string> values;
  for (const auto& [k, v] : fields)
    if (k == key) values.push_back(v);
  return values;
}

bool RunDecoder(const std::string& program, const std::vector<std::string>& args, int inputFd,
                const DecoderLimits& limits, DecoderReply& reply, std::string& error) {
  reply = DecoderReply{};
  if (access(program.c_str(), X_OK) != 0) {
    error = "the decoder program " + QuotedName(program) + " cannot be run: " + std::strerror(errno);
    return false;
  }
  std::vector<std::string> words{program};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  int answer[2];
  if (pipe2(answer, O_CLOEXEC) != 0) {
    error = std::string("cannot start the decoder: ") + std::strerror(errno);
    return false;
  }
  pid_t pid = fork();
  if (pid < 0) {
    error = std::string("cannot start the decoder: ") + std::strerror(errno);
    close(answer[0]);
    close(answer[1]);
    return false;
  }
  if (pid == 0) BecomeDecoder(argv.data(), inputFd, answer[1], limits);
  close(answer[1]);

  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(limits.wallSeconds);
  bool timedOut = false;
  std::string header;
  unsigned char byte;
  while (header.size() < kMaxHeaderBytes && ReadUntil(answer[0], &byte, 1, deadline, timedOut) == 1) {
    header.push_back(static_cast<char>(byte));
    if (header.size() == 1 && byte == '\n') break;
    if (header.size() >= 2 && header.compare(header.size() - 2, 2, "\n\n") == 0) break;
  }
  bool wellFormed = ParseHeader(header, reply);
  std::string size = reply.Field("size");
  if (wellFormed && !size.empty()) {
    wellFormed = ParseSize(size, reply.width, reply.height);
    if (wellFormed) {
      std::size_t bytes = static_cast<std::size_t>(reply.width) * static_cast<std::size_t>(reply.height) * 4;
      reply.rgba.resize(bytes);
      wellFormed = ReadUntil(answer[0], reply.rgba.data(), bytes, deadline, timedOut) == bytes;
    }
  }
  // Nothing may follow the answer.
  if (wellFormed) wellFormed = ReadUntil(answer[0], &byte, 1, deadline, timedOut) == 0;
  close(answer[0]);
  // A decoder that answered, or broke off, has a moment to end by itself.
  int status = 0;
  bool ended = Reap(pid, status, timedOut ? Clock::now() : std::min(deadline, Clock::now() + std::chrono::seconds(2)));
  std::string cause = reply.Field("error");
  if (ended && WIFEXITED(status) && WEXITSTATUS(status) == 0 && wellFormed && cause.empty()) return true;
  reply.rgba.clear();
  if (!ended) {
    error = timedOut ? "the decoder did not finish within " + std::to_string(limits.wallSeconds) + " s"
                     : "the decoder's answer was not a picture";
  } else if (WIFEXITED(status) && !cause.empty()) {
    error = cause;
  } else if (!wellFormed && WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE) {
    error = "the decoder's answer was not a picture";  // it wrote on after we stopped reading
  } else {
    error = ExitCause(status, limits);
  }
  return false;
}

std::string DefaultDecoderProgram() {
  char self[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return "embers-decode";
  std::string dir(self, static_cast<std::size_t>(n));
  dir.erase(dir.rfind('/') + 1);
  std::string beside = dir + "embers-decode";
  if (access(beside.c_str(), X_OK) == 0) return beside;
  return dir + "../libexec/embers/embers-decode";
}
