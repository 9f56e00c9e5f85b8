/*
 * Reads what a desktop shows of other programs' windows through one Xlib connection, opened at
 * construction and closed at destruction, and sends requests to the window manager. Most queries
 * go through cardinals, which yields an empty list when a property is absent, has another format
 * or cannot be read; callers turn that emptiness into false or 0. findWindow walks the window tree
 * itself rather than the window manager's list, so it also reaches windows no list holds. Requests
 * are flushed at once, so they reach the server before the caller checks the result.
 */
#include "x11_windows.h"

// clang-format off
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
// clang-format on

namespace terva::testing {

namespace {

Display* dpy(void* d) { return static_cast<Display*>(d); }

// The 32-bit items of a property (longs in Xlib's terms), empty without it.
std::vector<unsigned long> cardinals(Display* d, Window w, const char* name, Atom type) {
  Atom actual = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<unsigned long> out;
  // Reads up to 1024 items from offset 0 without deleting the property; because a required type is
  // passed, a property of another type yields no items.
  if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, 1024, False, type, &actual, &format, &count, &after,
                         &data) == Success &&
      data != nullptr) {
    // Xlib hands back 32-bit items as C longs, so the buffer is read as unsigned long; 8- and
    // 16-bit data is dropped.
    if (format == 32) {
      const auto* items = reinterpret_cast<const unsigned long*>(data);
      out.assign(items, items + count);
    }
    XFree(data);
  }
  return out;
}

}  // namespace

X11Windows::X11Windows(const std::string& display) : display_(XOpenDisplay(display.c_str())) {}

X11Windows::~X11Windows() {
  if (display_ != nullptr) XCloseDisplay(dpy(display_));
}

bool X11Windows::windowManagerRunning() {
  Display* d = dpy(display_);
  // Only the presence of the root's property counts; the window it names is not checked.
  return !cardinals(d, DefaultRootWindow(d), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW).empty();
}

std::vector<unsigned long> X11Windows::clientsOf(int pid) {
  Display* d = dpy(display_);
  std::vector<unsigned long> out;
  for (unsigned long w : cardinals(d, DefaultRootWindow(d), "_NET_CLIENT_LIST", XA_WINDOW)) {
    const auto owner = cardinals(d, w, "_NET_WM_PID", XA_CARDINAL);
    if (!owner.empty() && owner.front() == static_cast<unsigned long>(pid)) out.push_back(w);
  }
  return out;
}

unsigned long X11Windows::findWindow(int pid, const std::string& title) {
  Display* d = dpy(display_);
  // Top-level windows sit under the root or, once managed, in a frame of the
  // window manager's under it.
  std::vector<std::pair<Window, int>> pending{{DefaultRootWindow(d), 0}};
  // Depth-first walk that tests windows up to three levels below the root: entries are queued only
  // up to depth 2, and a depth-2 window's children are tested but not queued.
  while (!pending.empty()) {
    const auto [parent, depth] = pending.back();
    pending.pop_back();
    Window root = 0, up = 0, *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(d, parent, &root, &up, &children, &count) == 0) continue;
    for (unsigned int i = 0; i < count; ++i) {
      const auto owner = cardinals(d, children[i], "_NET_WM_PID", XA_CARDINAL);
      // rfind(title, 0) == 0 is a prefix test, so an empty title matches any window of the
      // process.
      if (!owner.empty() && owner.front() == static_cast<unsigned long>(pid) &&
          this->title(children[i]).rfind(title, 0) == 0) {
        const Window found = children[i];
        // Freed here because the early return skips the free after the loop.
        XFree(children);
        return found;
      }
      if (depth < 2) pending.emplace_back(children[i], depth + 1);
    }
    if (children != nullptr) XFree(children);
  }
  return 0;
}

bool X11Windows::viewable(unsigned long window) {
  XWindowAttributes a{};
  if (XGetWindowAttributes(dpy(display_), window, &a) == 0) return false;
  return a.map_state == IsViewable;
}

int X11Windows::wmState(unsigned long window) {
  Display* d = dpy(display_);
  // The WM_STATE property has the WM_STATE atom as its type, so one atom serves as both name and
  // required type; the state is the first item.
  const Atom wmState = XInternAtom(d, "WM_STATE", False);
  const auto state = cardinals(d, window, "WM_STATE", wmState);
  return state.empty() ? 0 : static_cast<int>(state.front());
}

std::string X11Windows::title(unsigned long window) {
  Display* d = dpy(display_);
  Atom actual = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string out;
  // Only a UTF8_STRING _NET_WM_NAME is read; a window titled only by WM_NAME gives an empty
  // string.
  if (XGetWindowProperty(d, window, XInternAtom(d, "_NET_WM_NAME", False), 0, 1024, False,
                         XInternAtom(d, "UTF8_STRING", False), &actual, &format, &count, &after, &data) == Success &&
      data != nullptr) {
    // With 8-bit format, count is a byte count, so the title is copied by length rather than up to
    // a NUL.
    out.assign(reinterpret_cast<const char*>(data), count);
    XFree(data);
  }
  return out;
}

void X11Windows::iconify(unsigned long window) {
  Display* d = dpy(display_);
  XIconifyWindow(d, window, DefaultScreen(d));
  XFlush(d);
}

void X11Windows::setMaximised(unsigned long window, bool maximised) {
  Display* d = dpy(display_);
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = window;
  e.xclient.message_type = XInternAtom(d, "_NET_WM_STATE", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = maximised ? 1 : 0;  // _NET_WM_STATE_ADD or _REMOVE
  e.xclient.data.l[1] = static_cast<long>(XInternAtom(d, "_NET_WM_STATE_MAXIMIZED_HORZ", False));
  e.xclient.data.l[2] = static_cast<long>(XInternAtom(d, "_NET_WM_STATE_MAXIMIZED_VERT", False));
  e.xclient.data.l[3] = 1;  // from an application
  // The request goes to the root with both substructure masks, where the window manager receives
  // it; the window's state changes only once the window manager acts.
  XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
  XFlush(d);
}

bool X11Windows::maximised(unsigned long window) {
  Display* d = dpy(display_);
  const auto states = cardinals(d, window, "_NET_WM_STATE", XA_ATOM);
  const unsigned long horizontal = XInternAtom(d, "_NET_WM_STATE_MAXIMIZED_HORZ", False);
  const unsigned long vertical = XInternAtom(d, "_NET_WM_STATE_MAXIMIZED_VERT", False);
  bool h = false, v = false;
  for (unsigned long a : states) {
    h = h || a == horizontal;
    v = v || a == vertical;
  }
  // Maximised means both axes; one alone gives false.
  return h && v;
}

}  // namespace terva::testing
