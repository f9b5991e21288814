/*
 * Reads what the window manager publishes as properties on the root window or a client window,
 * through Xlib connections to the display named by DISPLAY. Every query opens its own connection
 * and closes it before returning, so nothing is kept between calls and they can run in any order
 * once DISPLAY is set. Property fetches one 32-bit list property and underlies the stacking,
 * active-window, state, frame and work-area queries. WaitForWindowManager polls the same helper
 * until the manager's check property appears. TypeKey runs the xdotool command rather than using
 * Xlib.
 */
#include "wm_x11.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

// A 32-bit list property of window W (the root window when 0).
std::vector<unsigned long> Property(const char* Name, unsigned long W = 0) {
  std::vector<unsigned long> Values;
  Display* D = XOpenDisplay(nullptr);
  if (!D) return Values;
  Atom Type = None;
  int Format = 0;
  unsigned long Count = 0, After = 0;
  unsigned char* Data = nullptr;
  // Reads up to 4096 items from offset 0 and does not delete the property; a missing property or
  // one of another format leaves Values empty.
  if (XGetWindowProperty(D, W ? W : DefaultRootWindow(D), XInternAtom(D, Name, False), 0, 4096, False,
                         AnyPropertyType, &Type, &Format, &Count, &After, &Data) == Success &&
      Data && Format == 32) {
    // Xlib hands 32-bit items over as longs.
    const auto* Longs = reinterpret_cast<const unsigned long*>(Data);
    Values.assign(Longs, Longs + Count);
  }
  // Data is freed even when the format check failed, because the server may still have returned
  // items of another size.
  if (Data) XFree(Data);
  XCloseDisplay(D);
  return Values;
}

}  // namespace

bool WaitForWindowManager(const std::function<bool()>& Running) {
  const auto End = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < End) {
    // The property is tested before Running, so a manager that took the display and then ended
    // still counts as found on this pass.
    if (!Property("_NET_SUPPORTING_WM_CHECK").empty()) return true;
    if (!Running()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

std::vector<unsigned long> StackingOrder() { return Property("_NET_CLIENT_LIST_STACKING"); }

unsigned long ActiveWindow() {
  const auto V = Property("_NET_ACTIVE_WINDOW");
  return V.empty() ? 0 : V[0];
}

bool KeptAbove(unsigned long W) {
  Display* D = XOpenDisplay(nullptr);
  if (!D) return false;
  const Atom StateAbove = XInternAtom(D, "_NET_WM_STATE_ABOVE", False);
  // Atoms belong to the server, not to the connection, so StateAbove can still be compared after
  // this connection is closed.
  XCloseDisplay(D);
  for (unsigned long A : Property("_NET_WM_STATE", W))
    if (A == StateAbove) return true;
  return false;
}

TScreenRect FrameOnScreen(unsigned long W) {
  const auto E = Property("_NET_FRAME_EXTENTS", W);  // left, right, top, bottom
  Display* D = XOpenDisplay(nullptr);
  if (!D || E.size() != 4) {
    if (D) XCloseDisplay(D);
    return {};
  }
  Window Root = 0, Child = 0;
  int X = 0, Y = 0;
  unsigned Width = 0, Height = 0, Border = 0, Depth = 0;
  XGetGeometry(D, W, &Root, &X, &Y, &Width, &Height, &Border, &Depth);
  // XGetGeometry gives X and Y relative to the parent, which is the manager's frame, so they are
  // replaced with the client's origin in root coordinates.
  XTranslateCoordinates(D, W, Root, 0, 0, &X, &Y, &Child);
  XCloseDisplay(D);
  const int L = static_cast<int>(E[0]), R = static_cast<int>(E[1]), T = static_cast<int>(E[2]),
            B = static_cast<int>(E[3]);
  // Example: a client at (100, 50) of 200x150 with extents 1, 1, 20, 1 gives the frame {99, 30,
  // 202, 171}.
  return {X - L, Y - T, static_cast<int>(Width) + L + R, static_cast<int>(Height) + T + B};
}

TScreenRect WorkArea() {
  const auto A = Property("_NET_WORKAREA");
  if (A.size() < 4) return {};
  // Only the first four values are used; _NET_WORKAREA holds four per desktop.
  return {static_cast<int>(A[0]), static_cast<int>(A[1]), static_cast<int>(A[2]), static_cast<int>(A[3])};
}

// Any nonzero status from the shell counts as failure, including a missing xdotool.
bool TypeKey(const std::string& Key) { return std::system(("xdotool key " + Key).c_str()) == 0; }
