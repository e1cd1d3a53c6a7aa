#include "recorder/ffmpeg_pipe.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "files/atomic_file.h"

extern char** environ;

namespace {

constexpr char kInstallHint[] =
    "the ffmpeg program is not on PATH; install it (Debian: sudo apt-get install ffmpeg) "
    "or record rgb24 frames and encode them yourself";

// ffmpeg's first complaint, which names the cause; what follows tells of
// its consequences ("Error initializing output stream").
std::string FirstMessage(int fd) {
  std::string text;
  char buffer[4096];
  // ffmpeg wrote through a copy of this descriptor, and copies share one file offset, so reading
  // has to go back to the start first.
  if (fd < 0 || lseek(fd, 0, SEEK_SET) != 0) return text;
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
  std::size_t start = text.find_first_not_of("\r\n ");
  if (start == std::string::npos) return "";
  std::size_t end = text.find_first_of("\r\n", start);
  return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

using Clock = std::chrono::steady_clock;

// How often a stalled ffmpeg is looked at.
constexpr int kLookMs = 50;

// Needs the handling that FfmpegStart saved on success, so it is called only where pid stood for a
// child.
void RestoreSigpipe(FfmpegPipe& p) { sigaction(SIGPIPE, &p.previousSigpipe, nullptr); }

double StallSeconds() {
  const char* text = std::getenv(kFfmpegStallVariable);
  if (text == nullptr) return kFfmpegStallSeconds;
  char* end = nullptr;
  double seconds = std::strtod(text, &end);
  // The whole text must be a finite number above zero: "5" counts, while "", "5s", "0" and "inf"
  // fall back to the default.
  return end != text && *end == '\0' && std::isfinite(seconds) && seconds > 0 ? seconds : kFfmpegStallSeconds;
}

// The clock is a steady one, so setting the system time neither shortens nor stretches the limit.
Clock::time_point StallDeadline(const FfmpegPipe& p) {
  return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(p.stallSeconds));
}

// Whether ffmpeg's file changed size since the last look.
bool OutputChanged(FfmpegPipe& p) {
  struct stat info {};
  // Without a file to look at there is no sign of growth, and only bytes taken from the pipe count
  // as progress.
  if (p.output < 0 || fstat(p.output, &info) != 0) return false;
  // The size starts at -1, so the first look counts as a change and renews the deadline once.
  bool changed = info.st_size != p.outputSize;
  p.outputSize = info.st_size;
  return changed;
}

std::string StallError(const FfmpegPipe& p, const std::string& name) {
  char cause[96];
  std::snprintf(cause, sizeof cause, "ffmpeg took no frames and wrote nothing for %g s; stopped it", p.stallSeconds);
  return WriteError(name, cause);
}

int Wait(pid_t pid) {
  int status = 0;
  // A signal handler may interrupt the wait, which is then taken up again; -1 means that no status
  // could be had.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return status;
}

// Waits for ffmpeg to end while its file keeps changing; stalled tells
// when it was killed for doing nothing.
int WaitWhileBusy(FfmpegPipe& p, bool& stalled) {
  stalled = false;
  Clock::time_point deadline = StallDeadline(p);
  for (;;) {
    int status = 0;
    // WNOHANG returns 0 at once while ffmpeg runs, which leaves room to look at its file between
    // checks.
    pid_t ended = waitpid(p.pid, &status, WNOHANG);
    if (ended == p.pid) return status;
    if (ended < 0 && errno != EINTR) return -1;
    if (OutputChanged(p)) {
      deadline = StallDeadline(p);
    } else if (Clock::now() >= deadline) {
      stalled = true;
      kill(p.pid, SIGKILL);
      // SIGKILL cannot be caught or ignored, so a wait without a limit will do; it also reaps the
      // child.
      return Wait(p.pid);
    }
    // With no descriptors, poll is just a sleep.
    poll(nullptr, 0, kLookMs);
  }
}

void CloseQuietly(int& fd) {
  if (fd >= 0) close(fd);
  // The -1 makes a second call harmless, so FfmpegFinish can follow an FfmpegWrite that has
  // already closed the input.
  fd = -1;
}

}  // namespace

std::vector<std::string> FfmpegVideoArguments(double fps, const std::string& container, FrameSize size,
                                              const std::string& path, long bitsPerSecond) {
  char rate[32];
  std::snprintf(rate, sizeof rate, "%.6g", fps);
  // Doubling each pixel keeps the colour of every pixel whole through 4:2:0
  // chroma; 5:6 pixels show the frame at 4:3. A size asked for is scaled
  // to by nearest neighbour, in square pixels. The colours are converted as
  // BT.709 in limited range and tagged so, or players would guess and shift
  // the palette.
  const bool sampleAspect = size == kVideoSampleAspect;
  const std::string scale =
      sampleAspect ? "scale=640:400" : "scale=" + std::to_string(size.width) + ":" + std::to_string(size.height);
  const std::string filters = scale + ":flags=neighbor:out_color_matrix=bt709:out_range=tv,format=yuv420p,setsar=" +
                              (sampleAspect ? "5/6" : "1");
  std::vector<std::string> args = {"-hide_banner", "-loglevel", "error", "-nostats", "-f", "rawvideo", "-pixel_format",
                                   "rgb24", "-video_size", "320x200", "-framerate", rate, "-i", "pipe:0",
                                   // The scaling, the colours and the pixels' aspect.
                                   "-vf", filters, "-colorspace", "bt709", "-color_primaries", "bt709",
                                   "-color_trc", "bt709", "-color_range", "tv"};
  // A bitrate is held to over every second or two (the rate buffer), so
  // that the file's size follows it closely.
  const std::string bitrate = std::to_string(bitsPerSecond), buffer = std::to_string(2 * bitsPerSecond);
  if (container == "webm") {
    args.insert(args.end(), {"-c:v", "libvpx-vp9", "-pix_fmt", "yuv420p", "-deadline", "good", "-cpu-used", "4",
                             "-row-mt", "1"});
    if (bitsPerSecond > 0) {
      args.insert(args.end(), {"-b:v", bitrate, "-maxrate", bitrate, "-bufsize", buffer});
    } else {
      args.insert(args.end(), {"-crf", "32", "-b:v", "0"});
    }
  } else {
    args.insert(args.end(), {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-preset", "medium"});
    if (bitsPerSecond > 0) {
      args.insert(args.end(), {"-b:v", bitrate, "-maxrate", bitrate, "-bufsize", buffer});
    } else {
      args.insert(args.end(), {"-crf", "20"});
    }
    if (container == "mp4") args.insert(args.end(), {"-movflags", "+faststart"});
  }
  args.insert(args.end(), {"-f", container, "-y", "file:" + path});
  return args;
}

bool FfmpegStart(FfmpegPipe& p, const std::vector<std::string>& arguments, int output, const std::string& name,
                 std::string& error) {
  int fds[2];
  // Close-on-exec leaves ffmpeg only the copy made for its standard input. If it also held the
  // writing end, closing ours would never give it an end of input.
  if (pipe2(fds, O_CLOEXEC) != 0) {
    error = WriteErrorFromErrno(name);
    return false;
  }
  FILE* messages = std::tmpfile();
  // The copy keeps the unlinked file open after fclose, at 3 or above so that it stays clear of
  // the standard descriptors. If this fails, ffmpeg inherits this process's standard error and its
  // message is not quoted.
  p.messages = messages != nullptr ? fcntl(fileno(messages), F_DUPFD_CLOEXEC, 3) : -1;
  if (messages != nullptr) std::fclose(messages);

  std::vector<char*> argv;
  std::string program = "ffmpeg";
  argv.push_back(program.data());
  // argv takes pointers to writable characters, so these copies must live until the spawn call
  // returns.
  std::vector<std::string> copies = arguments;
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
  if (p.messages >= 0) posix_spawn_file_actions_adddup2(&actions, p.messages, 2);
  // This comes last because fds[0] or p.messages may itself be number 3 and would be replaced
  // before it was copied.
  if (output >= 0) posix_spawn_file_actions_adddup2(&actions, output, kFfmpegOutputFd);
  // ffmpeg gets the usual SIGPIPE and SIGINT whatever this process does with them.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGTERM);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  // It starts with no signal blocked, even while the caller holds some back.
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  int spawned = posix_spawnp(&p.pid, "ffmpeg", &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // Once this end is closed, ffmpeg is the reader, so its exit makes a write fail instead of
  // filling the pipe.
  close(fds[0]);
  if (spawned != 0) {
    close(fds[1]);
    CloseQuietly(p.messages);
    p.pid = -1;
    error = WriteError(
        name, spawned == ENOENT ? kInstallHint : std::string("cannot start ffmpeg: ") + std::strerror(spawned));
    return false;
  }
  p.input = fds[1];
  // A full pipe now returns EAGAIN, which lets FfmpegWrite watch the deadline instead of hanging
  // in write.
  fcntl(p.input, F_SETFL, fcntl(p.input, F_GETFL) | O_NONBLOCK);
  p.output = output;
  p.outputSize = -1;
  p.stallSeconds = StallSeconds();
  // A write into a pipe whose reader has gone then fails with EPIPE.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, &p.previousSigpipe);
  return true;
}

bool FfmpegWrite(FfmpegPipe& p, const void* bytes, std::size_t size, const std::string& name, std::string& error) {
  const char* at = static_cast<const char*>(bytes);
  Clock::time_point deadline = StallDeadline(p);
  while (size > 0) {
    ssize_t n = write(p.input, at, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      pollfd ready{p.input, POLLOUT, 0};
      // Returns as soon as the pipe has room, and after kLookMs at the latest, to look at the
      // file.
      poll(&ready, 1, kLookMs);
      if (OutputChanged(p)) {
        deadline = StallDeadline(p);
      } else if (Clock::now() >= deadline) {
        FfmpegKill(p);
        error = StallError(p, name);
        return false;
      }
      continue;
    }
    if (n <= 0) {
      if (errno == EPIPE) {
        // ffmpeg stopped reading; its exit status and message say why.
        CloseQuietly(p.input);
        FfmpegFinish(p, name, error);
        // FfmpegFinish sets no error when ffmpeg exits with status 0, yet frames were left over,
        // so that is still a failure.
        if (error.empty()) error = WriteError(name, "ffmpeg stopped reading frames");
      } else {
        // The child is still running here; FfmpegFinish or FfmpegKill has to end it.
        error = WriteErrorFromErrno(name);
      }
      return false;
    }
    // A write may take only part of the bytes; the rest goes in the next round.
    at += n;
    size -= static_cast<std::size_t>(n);
    deadline = StallDeadline(p);
  }
  return true;
}

bool FfmpegFinish(FfmpegPipe& p, const std::string& name, std::string& error) {
  // Must come before the wait: ffmpeg finishes its file only after the end of its input.
  CloseQuietly(p.input);
  // Leaves error alone, so after a failed FfmpegWrite has ended the child, the first message
  // stands.
  if (p.pid < 0) return false;
  bool stalled = false;
  int status = WaitWhileBusy(p, stalled);
  p.pid = -1;
  RestoreSigpipe(p);
  std::string said = FirstMessage(p.messages);
  CloseQuietly(p.messages);
  if (stalled) {
    error = StallError(p, name);
    return false;
  }
  if (status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
  std::string how = WIFEXITED(status)     ? "ffmpeg exited with status " + std::to_string(WEXITSTATUS(status))
                    : WIFSIGNALED(status) ? std::string("ffmpeg was killed by signal ") + strsignal(WTERMSIG(status))
                                          : std::string("ffmpeg failed");
  error = WriteError(name, said.empty() ? how : how + ": " + said);
  return false;
}

// Also works after the child has ended: each step is skipped when there is nothing left to
// release.
void FfmpegKill(FfmpegPipe& p) {
  CloseQuietly(p.input);
  if (p.pid > 0) {
    kill(p.pid, SIGKILL);
    Wait(p.pid);
    p.pid = -1;
    RestoreSigpipe(p);
  }
  CloseQuietly(p.messages);
}
