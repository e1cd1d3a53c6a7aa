#include "player/renderer_probe.h"

#include <SDL.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>
#include <string>
#include <system_error>

#include "player/gpu_path.h"

namespace {

constexpr int kProbeLimitMs = 10000;
constexpr char kGpu = 'g';

// In the child: a hidden window and the renderer the player would make.
bool ProbeHere() {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  SDL_Window* window = SDL_CreateWindow("embers", 0, 0, 1, 1, SDL_WINDOW_HIDDEN);
  if (window == nullptr) return false;
  SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC);
  if (renderer == nullptr) renderer = SDL_CreateRenderer(window, -1, 0);
  return renderer != nullptr && !DrawsInSoftware(renderer);
}

// Whether the folder holds an entry whose name begins with one of the
// prefixes.
bool HoldsNameStartingWith(const std::filesystem::path& folder, std::initializer_list<const char*> prefixes) {
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    for (const char* prefix : prefixes)
      if (name.starts_with(prefix)) return true;
  }
  return false;
}

}  // namespace

bool GpuDeviceNodesIn(const std::filesystem::path& devices) {
  std::error_code error;
  return HoldsNameStartingWith(devices / "dri", {"card", "renderD"}) || HoldsNameStartingWith(devices, {"nvidia"}) ||
         std::filesystem::exists(devices / "dxg", error);
}

bool RendererUsesGpu() {
  if (!GpuDeviceNodesIn("/dev")) return false;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    // The driver's complaints, and Xlib's, are the probe's: the answer says enough.
    int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
    }
    char answer = ProbeHere() ? kGpu : 0;
    ssize_t written = write(fds[1], &answer, 1);
    _exit(written == 1 ? 0 : 1);  // no exit handlers: they belong to the parent
  }
  close(fds[1]);
  char answer = 0;
  if (child > 0) {
    pollfd ready{fds[0], POLLIN, 0};
    int polled;
    while ((polled = poll(&ready, 1, kProbeLimitMs)) < 0 && errno == EINTR) {
    }
    if (polled > 0 && read(fds[0], &answer, 1) != 1) answer = 0;
    kill(child, SIGKILL);  // still ours until waited for, even when it has ended
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  close(fds[0]);
  return answer == kGpu;
}
