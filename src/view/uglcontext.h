// A rendering context of the window system as the GL view code sees it. The
// platform layer implements it on its GL views; the view code never talks to
// the window system directly.
#pragma once

class IGLContextHost {
public:
  virtual ~IGLContextHost() = default;
  // Makes the context current, with the view's own framebuffer bound. False
  // when the context does not exist (yet) or cannot be made current.
  virtual bool MakeCurrent() = 0;
  virtual void DoneCurrent() = 0;
  // Presents what was drawn since the last present.
  virtual void SwapBuffers() = 0;
  // Size of the drawable in pixels.
  virtual int PixelWidth() const = 0;
  virtual int PixelHeight() const = 0;
};
