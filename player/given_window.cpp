/*
 * Draws frames in a window that belongs to another client of the X server, over one connection
 * held in the global given. OpenGivenWindow finds the window, checks that its pixels can be
 * written as 32-bit words and makes an image of its size; PresentFrameInGivenWindow then scales a
 * frame into that image and sends the changed bands. GivenWindowEvents remakes the image when the
 * size changes and notes when a whole redraw is due. The window's end arrives as a DestroyNotify
 * or as an X error, and both set windowGone, after which nothing more is drawn.
 */
#include "player/given_window.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "cli/quoted_name.h"
#include "player/command_line.h"
#include "player/frame_scaler.h"
#include "player/x11_display.h"

namespace {

struct Given {
  Display* x = nullptr;
  Window window = None;
  bool isRoot = false;
  PixelSize size{0, 0};
  Visual* visual = nullptr;
  int depth = 0;
  std::uint32_t alpha = 0;  // set in every pixel of a window with an alpha channel
  GC gc = nullptr;
  // The picture's pixels: in memory shared with the X server where it
  // takes that (MIT-SHM, a local server), so that a frame is not copied
  // through the connection; else in this process's memory.
  bool sharing = false;
  XShmSegmentInfo shared{};
  std::vector<std::uint32_t> own;
  std::uint32_t* pixels = nullptr;
  int pitch = 0;  // in pixels
  XImage* image = nullptr;
  FrameScaler scaler;
  bool redrawNeeded = false;
};

Given given;
volatile bool windowGone = false;
int (*previousHandler)(Display*, XErrorEvent*) = nullptr;

// Errors about the window or its drawing come once it is destroyed, before
// the event that says so: that is its end, not a fault. Anything else is
// the display's handler's (x11_display.h).
int OnError(Display* x, XErrorEvent* error) {
  bool aboutWindow =
      error->resourceid == given.window || (given.gc != nullptr && error->resourceid == XGContextFromGC(given.gc));
  if (aboutWindow &&
      (error->error_code == BadWindow || error->error_code == BadDrawable || error->error_code == BadGC)) {
    windowGone = true;
    return 0;
  }
  return previousHandler != nullptr ? previousHandler(x, error) : 0;
}

int trappedError = 0;
// Takes the handler's place while a request that may fail is tried; Xlib's default one would end
// the process. The caller syncs, clears trappedError, sends the request and syncs again before
// reading it.
int RecordError(Display*, XErrorEvent* error) {
  trappedError = error->error_code;
  return 0;
}

// The screensaver's window, a virtual root or the root, as xscreensaver's
// hacks find the window to draw on.
bool RootChoice(Display* x, Window& window, bool& isRoot, std::string& cause) {
  if (const char* named = std::getenv("XSCREENSAVER_WINDOW"); named != nullptr && *named != '\0') {
    unsigned long id = 0;
    if (!ParseWindowId(named, id)) {
      cause = "XSCREENSAVER_WINDOW=" + QuotedName(named) + " is no window id";
      return false;
    }
    window = id;
    isRoot = false;
    return true;
  }
  Window root = DefaultRootWindow(x), parent = None, *children = nullptr;
  unsigned count = 0;
  window = root;
  isRoot = true;
  Atom vroot = XInternAtom(x, "__SWM_VROOT", False);
  if (XQueryTree(x, root, &root, &parent, &children, &count)) {
    for (unsigned i = 0; i < count; ++i) {
      Atom type = None;
      int format = 0;
      unsigned long items = 0, left = 0;
      unsigned char* data = nullptr;
      if (XGetWindowProperty(x, children[i], vroot, 0, 1, False, XA_WINDOW, &type, &format, &items, &left, &data) ==
              Success &&
          type == XA_WINDOW && items == 1) {
        // Xlib hands back 32-bit property items as an array of long, which is the width of a
        // Window, so the first item is read as one.
        window = *reinterpret_cast<Window*>(data);
        isRoot = false;
      }
      if (data != nullptr) XFree(data);
      if (!isRoot) break;
    }
    if (children != nullptr) XFree(children);
  }
  return true;
}

// Counts the zero bits below the mask's lowest set bit: 0xFF00 gives 8. An empty mask gives 32 and
// not an endless loop.
int MaskShift(unsigned long mask) {
  int shift = 0;
  while (shift < 32 && ((mask >> shift) & 1) == 0) ++shift;
  return shift;
}

// A TrueColor visual whose pixels are 32 bits with each channel a whole byte,
// as the scale blends them.
bool VisualUsable(Display* x, Visual* visual, int depth) {
  if (visual->c_class != TrueColor) return false;
  // A channel passes when it is eight adjacent bits on a byte boundary: 0xFF0000 shifts by 16 to
  // 0xFF, while the 5-bit 0x7C00 shifts by 10 to 0x1F and is refused.
  for (unsigned long mask : {visual->red_mask, visual->green_mask, visual->blue_mask})
    if ((mask >> MaskShift(mask)) != 0xFF || MaskShift(mask) % 8 != 0) return false;
  int count = 0;
  XPixmapFormatValues* formats = XListPixmapFormats(x, &count);
  bool thirtyTwo = false;
  for (int i = 0; i < count; ++i) thirtyTwo |= formats[i].depth == depth && formats[i].bits_per_pixel == 32;
  if (formats != nullptr) XFree(formats);
  return thirtyTwo;
}

// With masks 0xFF0000, 0xFF00 and 0xFF, the colour 0x12, 0x34, 0x56 becomes 0x123456, or
// 0xFF123456 where alpha is 0xFF000000. The visual is read from given, not from the format
// argument.
std::uint32_t MapXColour(const void*, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  const Visual* v = given.visual;
  return given.alpha | static_cast<std::uint32_t>(r) << MaskShift(v->red_mask) |
         static_cast<std::uint32_t>(g) << MaskShift(v->green_mask) |
         static_cast<std::uint32_t>(b) << MaskShift(v->blue_mask);
}

void DropImage() {
  if (given.image == nullptr) return;
  // The flag must still describe the image being dropped, so MakeImage changes it only after this.
  // The sync lets the server finish with the segment before it is unmapped here.
  if (given.sharing) {
    XShmDetach(given.x, &given.shared);
    XSync(given.x, False);
    shmdt(given.shared.shmaddr);
    given.shared = XShmSegmentInfo{};
  }
  given.image->data = nullptr;  // not Xlib's to free
  XDestroyImage(given.image);
  given.image = nullptr;
}

// An image in memory shared with the X server, or null when the server
// cannot attach it (a remote one, or no segment to be had).
XImage* SharedImage(PixelSize size) {
  XImage* image = XShmCreateImage(given.x, given.visual, static_cast<unsigned>(given.depth), ZPixmap, nullptr,
                                  &given.shared, static_cast<unsigned>(size.w), static_cast<unsigned>(size.h));
  if (image == nullptr) return nullptr;
  given.shared.shmid = shmget(IPC_PRIVATE, static_cast<std::size_t>(image->bytes_per_line) * size.h, IPC_CREAT | 0600);
  void* memory = given.shared.shmid >= 0 ? shmat(given.shared.shmid, nullptr, 0) : reinterpret_cast<void*>(-1);
  bool attached = false;
  if (memory != reinterpret_cast<void*>(-1)) {
    given.shared.shmaddr = image->data = static_cast<char*>(memory);
    given.shared.readOnly = False;
    // Errors of earlier requests are brought in first, so that they go to the handler in place and
    // not into trappedError.
    XSync(given.x, False);
    trappedError = 0;
    auto handler = XSetErrorHandler(RecordError);
    // XShmAttach only queues the request; a refusal arrives as an X error, which the second sync
    // waits for.
    attached = XShmAttach(given.x, &given.shared) && (XSync(given.x, False), trappedError == 0);
    XSetErrorHandler(handler);
  }
  // Marked for removal only after the attach was tried, and on failure too, so that no segment
  // outlives the process.
  if (given.shared.shmid >= 0) shmctl(given.shared.shmid, IPC_RMID, nullptr);  // gone once both let go
  if (attached) return image;
  if (memory != reinterpret_cast<void*>(-1)) shmdt(memory);
  image->data = nullptr;
  XDestroyImage(image);
  given.shared = XShmSegmentInfo{};
  return nullptr;
}

// The image the frame is scaled into, of the window's size.
bool MakeImage() {
  DropImage();
  PixelSize size{std::max(1, given.size.w), std::max(1, given.size.h)};
  given.image = given.sharing ? SharedImage(size) : nullptr;
  // Once a segment was refused, sharing stays false and later sizes go straight to this process's
  // memory.
  given.sharing = given.image != nullptr;
  if (given.image == nullptr) {
    given.own.assign(static_cast<std::size_t>(size.w) * static_cast<std::size_t>(size.h), 0);
    given.image = XCreateImage(given.x, given.visual, static_cast<unsigned>(given.depth), ZPixmap, 0,
                               reinterpret_cast<char*>(given.own.data()), static_cast<unsigned>(size.w),
                               static_cast<unsigned>(size.h), 32, size.w * 4);
    if (given.image == nullptr) return false;
  }
  // The pixels are in this processor's order; Xlib swaps them if the server's differs.
  const std::uint32_t one = 1;
  given.image->byte_order = *reinterpret_cast<const unsigned char*>(&one) == 1 ? LSBFirst : MSBFirst;
  given.pixels = reinterpret_cast<std::uint32_t*>(given.image->data);
  given.pitch = given.image->bytes_per_line / 4;
  // The new pixels hold nothing of the shown frame, so the scaler must not leave out the parts
  // that are unchanged since it.
  FrameScalerLost(given.scaler);
  return true;
}

// The cause is put together before the close, because CloseGivenWindow clears the fields that
// GivenWindowName reads.
bool Fail(std::string& cause, const std::string& why) {
  cause = GivenWindowName() + ": " + why;
  CloseGivenWindow();
  return false;
}

}  // namespace

bool OpenGivenWindow(const WindowChoice& choice, std::string& cause) {
  const char* display = std::getenv("DISPLAY");
  given.window = choice.id;
  given.isRoot = choice.root;
  given.x = XOpenDisplay(nullptr);
  if (given.x == nullptr)
    return Fail(cause, display == nullptr ? "no display (DISPLAY is not set)"
                                          : std::string("the display ") + display + " cannot be reached");
  std::string why;
  if (choice.root && !RootChoice(given.x, given.window, given.isRoot, why)) return Fail(cause, why);

  XSync(given.x, False);
  trappedError = 0;
  // The window id comes from outside and may be stale, so the first requests on it run with errors
  // trapped; the sync below collects them before the old handler returns.
  auto displayHandler = XSetErrorHandler(RecordError);
  XWindowAttributes attributes{};
  bool exists = XGetWindowAttributes(given.x, given.window, &attributes) != 0;
  if (exists) XSelectInput(given.x, given.window, StructureNotifyMask | ExposureMask);
  XSync(given.x, False);
  XSetErrorHandler(displayHandler);
  if (!exists || trappedError != 0) return Fail(cause, "there is no such window");
  if (attributes.c_class == InputOnly) return Fail(cause, "it is an input-only window, which cannot be drawn in");
  if (!VisualUsable(given.x, attributes.visual, attributes.depth))
    return Fail(cause, "its visual (depth " + std::to_string(attributes.depth) +
                           ") is not TrueColor with 8 bits a channel in 32-bit pixels");
  given.visual = attributes.visual;
  given.depth = attributes.depth;
  // The bits outside the three channels are the alpha; setting them all makes the picture opaque
  // under a compositor. Masks that together cover 0xFFFFFF give 0xFF000000.
  if (given.depth == 32)
    given.alpha =
        ~static_cast<std::uint32_t>(given.visual->red_mask | given.visual->green_mask | given.visual->blue_mask);
  given.size = {attributes.width, attributes.height};
  given.gc = XCreateGC(given.x, given.window, 0, nullptr);
  given.sharing = XShmQueryExtension(given.x);
  if (!MakeImage()) return Fail(cause, "no memory for its picture");

  CatchDisplayErrors();
  // Installed after CatchDisplayErrors, so that errors OnError does not take go on to the handler
  // that stood at that point.
  previousHandler = XSetErrorHandler(OnError);
  EndOnLostDisplay(display);
  return true;
}

std::string GivenWindowName() {
  if (given.isRoot) return "the root window";
  char id[32];
  std::snprintf(id, sizeof id, "0x%lx", given.window);
  return std::string("window ") + id;
}

const char* GivenWindowDisplayName() { return std::getenv("DISPLAY"); }

void PresentFrameInGivenWindow(const unsigned char* frame, const DacPalette& palette, bool redraw) {
  if (windowGone || given.image == nullptr) return;
  OutputBand bands[kScreenHeight];
  int count = ScaleFrame(given.scaler, frame, palette, redraw, given.size, given.pixels, given.pitch, given.visual,
                         static_cast<std::uint32_t>(given.visual->visualid), MapXColour, bands);
  for (int i = 0; i < count; ++i) {
    const OutputBand& b = bands[i];
    if (given.sharing)
      XShmPutImage(given.x, given.window, given.gc, given.image, b.x, b.y, b.x, b.y, static_cast<unsigned>(b.w),
                   static_cast<unsigned>(b.h), False);
    else
      XPutImage(given.x, given.window, given.gc, given.image, b.x, b.y, b.x, b.y, static_cast<unsigned>(b.w),
                static_cast<unsigned>(b.h));
  }
  // Each frame waits for the server to take the last: a slow server is
  // never sent frames faster than it draws them, and shared pixels are
  // never written while it reads them.
  XSync(given.x, False);
  // Recorded only after the bands went out, since the next call compares its frame with this one
  // to choose what to send.
  FrameScalerShown(given.scaler, frame, palette);
}

void WaitForGivenWindow(double seconds) {
  // Flushes the requests and reads what has already arrived: an event that Xlib holds in its own
  // queue would not wake the poll on the connection.
  if (XEventsQueued(given.x, QueuedAfterFlush) > 0) return;
  seconds = std::max(seconds, 0.0);
  const double whole = std::floor(seconds);
  // Rounded up, so that the sleep does not end just short of the due time: 0.25 gives 0 s and
  // 250000000 ns. A fraction such as 0.9999999999 would round to a full 1000000000 ns, which ppoll
  // refuses, hence the cap.
  const timespec timeout{static_cast<time_t>(whole),
                         std::min(static_cast<long>(std::ceil((seconds - whole) * 1e9)), 999999999L)};
  pollfd connection{ConnectionNumber(given.x), POLLIN, 0};
  ppoll(&connection, 1, &timeout, nullptr);
}

bool GivenWindowEvents() {
  while (!windowGone && XPending(given.x) > 0) {
    XEvent event;
    XNextEvent(given.x, &event);
    if (event.xany.window != given.window) continue;
    if (event.type == DestroyNotify) {
      windowGone = true;
    } else if (event.type == ConfigureNotify &&
               (event.xconfigure.width != given.size.w || event.xconfigure.height != given.size.h)) {
      given.size = {event.xconfigure.width, event.xconfigure.height};
      if (!MakeImage()) {
        std::fprintf(stderr, "embers: no memory to draw in %s at %dx%d\n", GivenWindowName().c_str(), given.size.w,
                     given.size.h);
        std::exit(2);
      }
      given.redrawNeeded = true;
    } else if (event.type == Expose && event.xexpose.count == 0) {
      given.redrawNeeded = true;
    }
  }
  // Reading the flag clears it, so a change is reported once and the caller must act on it.
  bool redraw = given.redrawNeeded;
  given.redrawNeeded = false;
  return redraw;
}

bool GivenWindowGone() { return windowGone; }

// Also runs after an open that failed halfway, hence the null checks. The image goes first,
// because detaching its segment needs the connection, and the reset leaves a second call with
// nothing to do.
void CloseGivenWindow() {
  DropImage();
  if (given.x != nullptr) {
    if (given.gc != nullptr) XFreeGC(given.x, given.gc);
    XCloseDisplay(given.x);
  }
  given = Given{};
}
