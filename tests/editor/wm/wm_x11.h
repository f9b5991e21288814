// What the window manager publishes about the windows of the test display,
// read straight from the X server (no Qt in between).
#pragma once

#include <functional>
#include <string>
#include <vector>

// Waits (up to a minute, a loaded machine starts it slowly) until a window
// manager announces itself on the display; false at once when Running says
// that the manager has ended.
bool WaitForWindowManager(const std::function<bool()>& Running);

// The client windows from bottom to top, as the window manager stacks them.
std::vector<unsigned long> StackingOrder();
// The window manager's active window; 0 when none.
unsigned long ActiveWindow();
// Whether the window manager keeps W above the other windows (its state
// says so).
bool KeptAbove(unsigned long W);

struct TScreenRect {
  int X = 0, Y = 0, Width = 0, Height = 0;
  bool operator==(const TScreenRect&) const = default;
};
// Window W's frame as the window manager drew it: the client area's place and
// size widened by the frame's extents; all zero when W has no frame.
TScreenRect FrameOnScreen(unsigned long W);
// The room the desktop leaves for windows.
TScreenRect WorkArea();

// Types a key (an xdotool key name) at the keyboard focus, wherever the
// window manager put it; false when it could not be typed.
bool TypeKey(const std::string& Key);
