// A private Xvfb server for one test, and what a user or a window manager
// does to a window on it: find it, read its pixels, press keys, close it.
#pragma once

#include "tests/support/process.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>
#include <X11/keysym.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>
#include <thread>
#include <vector>

struct XvfbServer {
  pid_t pid = -1;
  std::string display;  // ":N", empty when the server did not start
  std::string failure;
  Display* x = nullptr;

  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  // Starts Xvfb with a free display number (-displayfd) and one screen.
  XvfbServer(int width, int height) {
    int fds[2];
    if (pipe(fds) != 0) {
      failure = "no pipe";
      return;
    }
    std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    std::string fd = std::to_string(fds[1]);
    pid = fork();
    if (pid == 0) {
      close(fds[0]);
      int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp", "-noreset",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    std::string number = ReadAll(fds[0], std::chrono::seconds(20));
    close(fds[0]);
    while (!number.empty() && (number.back() == '\n' || number.back() == ' ')) number.pop_back();
    if (number.empty()) {
      failure = "Xvfb did not start (is the xvfb package installed?)";
      return;
    }
    display = ":" + number;
    x = XOpenDisplay(display.c_str());
    if (x == nullptr) {
      failure = "cannot connect to Xvfb on " + display;
      display.clear();
      return;
    }
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });  // a window may vanish at any time
  }

  ~XvfbServer() {
    if (x != nullptr) XCloseDisplay(x);
    if (pid > 0) {
      kill(pid, SIGCONT);
      kill(pid, SIGTERM);
      int status;
      waitpid(pid, &status, 0);
    }
  }

  std::string Env() const { return "DISPLAY=" + display; }

  // The server frozen (SIGSTOP) and going on again, as when it is stopped
  // in a debugger or its machine is suspended; and killed outright.
  void Freeze() { kill(pid, SIGSTOP); }
  void Thaw() { kill(pid, SIGCONT); }
  void KillNow() {
    if (x != nullptr) XCloseDisplay(x);  // before the server goes: no error of our own
    x = nullptr;
    kill(pid, SIGKILL);
    int status;
    waitpid(pid, &status, 0);
    pid = -1;
  }

  // The first top-level window whose name starts with the prefix.
  std::optional<Window> FindWindow(const std::string& prefix) {
    Window root = DefaultRootWindow(x), parent, *children = nullptr;
    unsigned count = 0;
    std::optional<Window> found;
    if (!XQueryTree(x, root, &root, &parent, &children, &count)) return found;
    for (unsigned i = 0; i < count && !found; ++i)
      if (Title(children[i]).rfind(prefix, 0) == 0 && Viewable(children[i])) found = children[i];
    if (children) XFree(children);
    return found;
  }

  // lastMiss, when given, becomes the start of the last look that did not
  // find the window yet: the window was mapped after it.
  std::optional<Window> WaitForWindow(const std::string& prefix, std::chrono::milliseconds limit,
                                      std::chrono::steady_clock::time_point* lastMiss = nullptr) {
    std::optional<Window> found;
    PollUntil(
        [&] {
          auto start = std::chrono::steady_clock::now();
          found = FindWindow(prefix);
          if (!found && lastMiss != nullptr) *lastMiss = start;
          return found.has_value();
        },
        limit);
    return found;
  }

  // Any encoding: ASCII titles read the same in each.
  std::string Title(Window w) {
    XTextProperty name{};
    std::string title;
    if (XGetWMName(x, w, &name) && name.value != nullptr) {
      title.assign(reinterpret_cast<const char*>(name.value), name.nitems);
      XFree(name.value);
    }
    return title;
  }

  bool Viewable(Window w) {
    XWindowAttributes a;
    return XGetWindowAttributes(x, w, &a) && a.map_state == IsViewable;
  }

  // Where the window is on the screen, and its size.
  struct Area {
    int x = 0, y = 0, w = 0, h = 0;
    bool operator==(const Area&) const = default;
  };
  Area Geometry(Window w) {
    auto [width, height] = Size(w);
    Area area{0, 0, width, height};
    Window child;
    XTranslateCoordinates(x, w, DefaultRootWindow(x), 0, 0, &area.x, &area.y, &child);
    return area;
  }

  std::pair<int, int> Size(Window w) {
    XWindowAttributes a{};
    XGetWindowAttributes(x, w, &a);
    return {a.width, a.height};
  }

  // The window's pixels as 0xRRGGBB, row by row; empty if it is gone.
  struct Shot {
    int w = 0, h = 0;
    std::vector<std::uint32_t> rgb;
    std::uint32_t At(int px, int py) const { return rgb[static_cast<std::size_t>(py * w + px)]; }
  };
  Shot Capture(Window w) {
    Shot shot;
    auto [width, height] = Size(w);
    XImage* image =
        XGetImage(x, w, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (image == nullptr) return shot;
    shot.w = width;
    shot.h = height;
    shot.rgb.resize(static_cast<std::size_t>(width * height));
    for (int py = 0; py < height; ++py)
      for (int px = 0; px < width; ++px)
        shot.rgb[static_cast<std::size_t>(py * width + px)] =
            static_cast<std::uint32_t>(XGetPixel(image, px, py)) & 0xFFFFFFu;
    XDestroyImage(image);
    return shot;
  }

  // Key presses as from the keyboard (XTEST), into the window.
  void Press(Window w, KeySym key, KeySym modifier = NoSymbol) {
    XSetInputFocus(x, w, RevertToParent, CurrentTime);
    XSync(x, False);
    if (modifier != NoSymbol) XTestFakeKeyEvent(x, XKeysymToKeycode(x, modifier), True, 0);
    XTestFakeKeyEvent(x, XKeysymToKeycode(x, key), True, 0);
    XTestFakeKeyEvent(x, XKeysymToKeycode(x, key), False, 0);
    if (modifier != NoSymbol) XTestFakeKeyEvent(x, XKeysymToKeycode(x, modifier), False, 0);
    XSync(x, False);
  }

  // Makes the server look as if an EWMH window manager ran on it (the
  // check window that _NET_SUPPORTING_WM_CHECK names, naming itself),
  // so that clients send it their requests instead of acting alone.
  void PretendWindowManager() {
    Window check = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 1, 1, 0, 0, 0);
    Atom property = XInternAtom(x, "_NET_SUPPORTING_WM_CHECK", False);
    for (Window on : {DefaultRootWindow(x), check})
      XChangeProperty(x, on, property, XA_WINDOW, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&check), 1);
    XChangeProperty(x, check, XInternAtom(x, "_NET_WM_NAME", False), XInternAtom(x, "UTF8_STRING", False), 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>("test"), 4);
    XSync(x, False);
  }

  // The pointer moved to a point of the window, as by the mouse (XTEST).
  void MovePointer(Window w, int px, int py) {
    int rootX = 0, rootY = 0;
    Window child;
    XTranslateCoordinates(x, w, DefaultRootWindow(x), px, py, &rootX, &rootY, &child);
    XTestFakeMotionEvent(x, -1, rootX, rootY, 0);
    XSync(x, False);
  }

  // Whether the pointer shows where it is: the cursor that the server
  // draws there has a pixel that is not fully transparent (XFIXES).
  bool PointerShown() {
    XFixesCursorImage* cursor = XFixesGetCursorImage(x);
    if (cursor == nullptr) return false;
    bool shown = false;
    for (int i = 0; i < cursor->width * cursor->height && !shown; ++i) shown = (cursor->pixels[i] >> 24) != 0;
    XFree(cursor);
    return shown;
  }

  // From now on, requests that clients send to the window manager through
  // the root window reach this connection too.
  void WatchWindowManagerRequests() {
    XSelectInput(x, DefaultRootWindow(x), SubstructureNotifyMask);
    XSync(x, False);
  }

  // The next request to add (true) or remove (false) a window's
  // _NET_WM_STATE_FULLSCREEN, the way EWMH clients ask for fullscreen.
  std::optional<bool> NextFullscreenRequest(Window w, std::chrono::milliseconds limit) {
    Atom state = XInternAtom(x, "_NET_WM_STATE", False);
    Atom fullscreen = XInternAtom(x, "_NET_WM_STATE_FULLSCREEN", False);
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      while (XPending(x) > 0) {
        XEvent event;
        XNextEvent(x, &event);
        const XClientMessageEvent& m = event.xclient;
        if (event.type == ClientMessage && m.window == w && m.message_type == state &&
            (static_cast<Atom>(m.data.l[1]) == fullscreen || static_cast<Atom>(m.data.l[2]) == fullscreen))
          return m.data.l[0] == 1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return std::nullopt;
  }

  // What a window manager sends when the user closes a window.
  void Close(Window w) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = w;
    event.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(x, w, False, NoEventMask, &event);
    XSync(x, False);
  }

  // What a file manager does when the user drags a file onto the window:
  // the XDND protocol (version 5) from a window of the test's own, which
  // offers the file as text/uri-list. Returns once the window has taken
  // the drop (XdndFinished), or false when it did not within the time.
  bool DropFile(Window target, const std::string& path, std::chrono::milliseconds limit) {
    auto atom = [&](const char* name) { return XInternAtom(x, name, False); };
    const Atom selection = atom("XdndSelection"), uriList = atom("text/uri-list"), copy = atom("XdndActionCopy");
    const Atom status = atom("XdndStatus"), finished = atom("XdndFinished");
    Window source = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(x, selection, source, CurrentTime);
    auto send = [&](const char* type, std::initializer_list<long> data) {
      XEvent event{};
      event.xclient.type = ClientMessage;
      event.xclient.window = target;
      event.xclient.message_type = atom(type);
      event.xclient.format = 32;
      int i = 0;
      for (long value : data) event.xclient.data.l[i++] = value;
      XSendEvent(x, target, False, NoEventMask, &event);
      XFlush(x);
    };
    auto [width, height] = Size(target);
    int rootX = 0, rootY = 0;
    Window child;
    XTranslateCoordinates(x, target, DefaultRootWindow(x), width / 2, height / 2, &rootX, &rootY, &child);
    const long from = static_cast<long>(source);
    send("XdndEnter", {from, 5L << 24, static_cast<long>(uriList), 0, 0});
    send("XdndPosition", {from, 0, (static_cast<long>(rootX) << 16) | rootY, CurrentTime, static_cast<long>(copy)});

    std::string uri = "file://";
    for (unsigned char c : path) {  // percent-encoded as RFC 3986 asks
      if (std::isalnum(c) || std::strchr("/-._~", c) != nullptr) {
        uri += static_cast<char>(c);
      } else {
        char escaped[4];
        std::snprintf(escaped, sizeof escaped, "%%%02X", c);
        uri += escaped;
      }
    }
    uri += "\r\n";
    bool dropped = false, done = false;
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done && std::chrono::steady_clock::now() < deadline) {
      while (!done && XPending(x) > 0) {
        XEvent event;
        XNextEvent(x, &event);
        if (event.type == ClientMessage && event.xclient.window == source) {
          if (event.xclient.message_type == status && !dropped) {
            send("XdndDrop", {from, 0, CurrentTime});
            dropped = true;
          } else if (event.xclient.message_type == finished) {
            done = true;
          }
        } else if (event.type == SelectionRequest && event.xselectionrequest.owner == source) {
          const XSelectionRequestEvent& request = event.xselectionrequest;
          XEvent reply{};
          reply.xselection.type = SelectionNotify;
          reply.xselection.requestor = request.requestor;
          reply.xselection.selection = request.selection;
          reply.xselection.target = request.target;
          reply.xselection.time = request.time;
          reply.xselection.property = None;
          if (request.target == uriList) {
            XChangeProperty(x, request.requestor, request.property, uriList, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(uri.data()), static_cast<int>(uri.size()));
            reply.xselection.property = request.property;
          }
          XSendEvent(x, request.requestor, False, NoEventMask, &reply);
          XFlush(x);
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    XDestroyWindow(x, source);
    XSync(x, False);
    return done;
  }

  // What a window manager does when the user drags the window's edge.
  void Resize(Window w, int width, int height) {
    XMoveResizeWindow(x, w, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XSync(x, False);
  }
};
