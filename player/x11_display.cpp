#include "player/x11_display.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

char lostMessage[512];

int IgnoreError(Display*, XErrorEvent*) { return 0; }

// The window that a root or check window names, or None.
Window CheckWindow(Display* x, Window of, Atom check) {
  Atom type = None;
  int format = 0;
  unsigned long items = 0, left = 0;
  unsigned char* data = nullptr;
  Window named = None;
  if (XGetWindowProperty(x, of, check, 0, 1, False, XA_WINDOW, &type, &format, &items, &left, &data) == Success &&
      type == XA_WINDOW && format == 32 && items == 1)
    named = *reinterpret_cast<Window*>(data);
  if (data != nullptr) XFree(data);
  return named;
}

int EndOnError(Display* x, XErrorEvent* error) {
  if (error->error_code == BadWindow && error->request_code == X_SendEvent) return 0;
  char text[256] = "";
  XGetErrorText(x, error->error_code, text, sizeof text);
  std::fprintf(stderr, "embers: the display refused a request (%d): %s\n", error->request_code, text);
  std::fflush(stderr);
  _exit(2);
}

int EndLost(Display*) {
  std::fputs(lostMessage, stderr);
  std::fflush(stderr);
  _exit(2);  // nothing more can be said to the display, and exit handlers would try
}

}  // namespace

bool WindowManagerRuns(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return true;
  Display* x = info.info.x11.display;
  Atom check = XInternAtom(x, "_NET_SUPPORTING_WM_CHECK", False);
  // The check window may be gone, left behind by a window manager that
  // ended: the error that reading it gives is expected.
  XSync(x, False);
  auto previous = XSetErrorHandler(IgnoreError);
  Window named = CheckWindow(x, DefaultRootWindow(x), check);
  bool runs = named != None && CheckWindow(x, named, check) == named;
  XSync(x, False);
  XSetErrorHandler(previous);
  return runs;
}

bool WaitForDisplay(SDL_Window* window, double seconds) {
  seconds = std::max(seconds, 0.0);
  if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) return true;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) {
    SDL_WaitEventTimeout(nullptr, static_cast<int>(std::ceil(seconds * 1000.0)));
    return true;
  }
  Display* x = info.info.x11.display;
  // Xlib may have read events already, while it waited for a reply.
  if (XEventsQueued(x, QueuedAlready) > 0) return true;
  XFlush(x);
  const double whole = std::floor(seconds);
  const timespec timeout{static_cast<time_t>(whole),
                         std::min(static_cast<long>(std::ceil((seconds - whole) * 1e9)), 999999999L)};
  pollfd connection{ConnectionNumber(x), POLLIN, 0};
  return ppoll(&connection, 1, &timeout, nullptr) != 0;  // a signal (-1, EINTR) is news too
}

void CatchDisplayErrors() { XSetErrorHandler(EndOnError); }

void EndOnLostDisplay(const char* displayName) {
  std::snprintf(lostMessage, sizeof lostMessage, "embers: lost the display %s: the X server closed the connection\n",
                displayName != nullptr ? displayName : "");
  XSetIOErrorHandler(EndLost);
}
