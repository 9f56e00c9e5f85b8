#pragma once
// What a desktop user sees of another program's windows, read from the X
// server as a task bar or pager would, and the window manager asked to
// minimise one as its title-bar button does. Xlib stays inside the .cpp: its
// macros clash with GoogleTest and Qt.
#include <string>
#include <vector>

namespace terva::testing {

class X11Windows {
 public:
  explicit X11Windows(const std::string& display);
  ~X11Windows();
  X11Windows(const X11Windows&) = delete;
  X11Windows& operator=(const X11Windows&) = delete;

  bool connected() const { return display_ != nullptr; }
  // A window manager has announced itself (_NET_SUPPORTING_WM_CHECK).
  bool windowManagerRunning();
  // The windows the window manager lists (_NET_CLIENT_LIST) that belong to
  // process `pid` (_NET_WM_PID).
  std::vector<unsigned long> clientsOf(int pid);
  // The window of process `pid` whose title begins with `title`, listed or
  // not (a withdrawn window is in no list); 0 when there is none.
  unsigned long findWindow(int pid, const std::string& title);
  // Mapped with all its ancestors: on the screen.
  bool viewable(unsigned long window);
  // ICCCM WM_STATE: 0 withdrawn (or none), 1 normal, 3 iconic.
  int wmState(unsigned long window);
  // The title the window manager shows (_NET_WM_NAME, UTF-8).
  std::string title(unsigned long window);
  // Asks the window manager to iconify the window (WM_CHANGE_STATE), as a
  // task bar does and as the title bar's minimise button does inside it.
  void iconify(unsigned long window);
  // Asks the window manager to maximise the window or to end that
  // (_NET_WM_STATE), as a double-click on the title bar does.
  void setMaximised(unsigned long window, bool maximised);
  bool maximised(unsigned long window);

 private:
  void* display_ = nullptr;
};

}  // namespace terva::testing
