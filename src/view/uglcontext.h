// A rendering context of the window system as the GL view code sees it. The
// platform layer implements it on its GL views; the view code never talks to
// the window system directly.
#pragma once

class IGLContextHost {
public:
  virtual ~IGLContextHost() = default;
  // Makes the context current, with the view's own framebuffer bound. False
  // when no context can be made current at all.
  virtual bool MakeCurrent() = 0;
  virtual void DoneCurrent() = 0;
  // True when this context is the current one. Hosts that cannot tell say
  // false, so that callers make it current themselves.
  virtual bool IsCurrent() const { return false; }
  // Presents what was drawn since the last present.
  virtual void SwapBuffers() = 0;
  // Size of the drawable in pixels.
  virtual int PixelWidth() const = 0;
  virtual int PixelHeight() const = 0;
  // Address of a GL entry point for the context current now, or null. A
  // non-null address alone does not prove the extension behind it is offered.
  virtual void* GetProcAddress(const char* Name) {
    (void)Name;
    return nullptr;
  }
};
