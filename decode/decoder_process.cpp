// Starting the decoder under its limits and reading its answer within them.
#include "decode/decoder_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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

// The child's failure before the decoder runs, said as its answer.
// Between fork and exec only async-signal-safe calls may be made.
[[noreturn]] void FailToStart(int answerFd, const char* cause) {
  const char head[] = "error the decoder could not be started: ";
  const char fewDescriptors[] = "too few free file descriptors (see ulimit -n)";
  if (errno == EMFILE || errno == ENFILE) cause = fewDescriptors;
  (void)!write(answerFd, head, sizeof head - 1);
  (void)!write(answerFd, cause, strlen(cause));
  (void)!write(answerFd, "\n\n", 2);
  _exit(kExecFailed);
}

// Closes every descriptor but a and b (a != b).
void CloseAllBut(int a, int b) {
  int low = std::min(a, b), high = std::max(a, b);
  if (low > 0) close_range(0, static_cast<unsigned>(low) - 1, 0);
  if (high > low + 1) close_range(static_cast<unsigned>(low) + 1, static_cast<unsigned>(high) - 1, 0);
  close_range(static_cast<unsigned>(high) + 1, ~0U, 0);
}

// Standard input, output and error as the input, the answer and
// /dev/null, and nothing else open: first everything else is closed, so
// that even at a low limit on descriptors the two fit above the three.
bool ArrangeStreams(int& inputFd, int& answerFd) {
  CloseAllBut(inputFd, answerFd);
  int input = inputFd < 3 ? fcntl(inputFd, F_DUPFD, 3) : inputFd;
  if (input < 0) return false;
  int answer = answerFd < 3 ? fcntl(answerFd, F_DUPFD, 3) : answerFd;
  if (answer < 0) return false;
  inputFd = input;
  answerFd = answer;
  if (dup2(inputFd, 0) < 0 || dup2(answerFd, 1) < 0) return false;
  close_range(2, 2, 0);
  int devNull = open("/dev/null", O_RDWR);
  if (devNull < 0 || (devNull != 2 && dup2(devNull, 2) < 0)) return false;
  answerFd = 1;
  close_range(3, ~0U, 0);
  return true;
}

// In the child between fork and exec: a session of its own (no
// controlling terminal), death with its parent, the three streams and
// nothing else, no new privileges, the limits, default signal handling;
// then the decoder.
[[noreturn]] void BecomeDecoder(char* const* argv, int inputFd, int answerFd, pid_t parent,
                                const DecoderLimits& limits) {
  if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(kExecFailed);  // it has gone already
  if (!ArrangeStreams(inputFd, answerFd)) FailToStart(answerFd, "cannot set up its standard streams");
  if (setsid() < 0) FailToStart(answerFd, "cannot give it a session of its own");
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) FailToStart(answerFd, "cannot keep it from gaining privileges");
  auto limit = [](int resource, rlim_t soft, rlim_t hard) {
    rlimit r{soft, hard};
    setrlimit(resource, &r);
  };
  if (kLimitMemory) limit(RLIMIT_AS, static_cast<rlim_t>(limits.memoryBytes), static_cast<rlim_t>(limits.memoryBytes));
  limit(RLIMIT_CPU, static_cast<rlim_t>(limits.cpuSeconds), static_cast<rlim_t>(limits.cpuSeconds) + 1);
  limit(RLIMIT_FSIZE, 0, 0);  // it writes no file
  limit(RLIMIT_CORE, 0, 0);
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  rlim_t fileLimit = std::min<rlim_t>(256, files.rlim_max);
  limit(RLIMIT_NOFILE, fileLimit, fileLimit);
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  for (int sig : {SIGXCPU, SIGXFSZ, SIGPIPE, SIGSEGV, SIGBUS, SIGABRT, SIGTERM, SIGINT, SIGHUP})
    sigaction(sig, &byDefault, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  execv(argv[0], argv);
  FailToStart(answerFd, "cannot run the decoder program");
}

// The decoder while it runs: killed and reaped on any way out of
// RunDecoder that has not reaped it.
struct RunningDecoder {
  pid_t pid = -1;
  bool reaped = false;
  ~RunningDecoder() {
    if (pid <= 0 || reaped) return;
    kill(pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
};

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
    error = std::string("cannot start the decoder: ") +
            (errno == EMFILE ? "too few free file descriptors (see ulimit -n)" : std::strerror(errno));
    return false;
  }
  const pid_t parent = getpid();
  pid_t pid = fork();
  if (pid < 0) {
    error = std::string("cannot start the decoder: ") + std::strerror(errno);
    close(answer[0]);
    close(answer[1]);
    return false;
  }
  if (pid == 0) BecomeDecoder(argv.data(), inputFd, answer[1], parent, limits);
  RunningDecoder running{pid};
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
  running.reaped = true;
  std::string cause = reply.Field("error");
  if (ended && WIFEXITED(status) && WEXITSTATUS(status) == 0 && wellFormed && cause.empty()) return true;
  reply.rgba.clear();
  if (!ended) {
    error = timedOut ? "the decoder did not finish within " + std::to_string(limits.wallSeconds) + " s"
                     : "the decoder's answer was not a picture";
  } else if (WIFEXITED(status) && !cause.empty()) {
    error = ControlsEscaped(cause);  // the decoder's own words, which a taken decoder chooses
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
