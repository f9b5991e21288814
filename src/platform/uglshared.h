// The shared offscreen GL context: a context of the program's share group on
// an offscreen surface, for the GL work done before any view is shown
// (uploading textures at start-up). Textures and display lists made on it
// serve every view shown afterwards.
#pragma once

#include "view/uglcontext.h"

class QOpenGLContext;
class QOffscreenSurface;

class TSharedGLContext : public IGLContextHost {
public:
  // The one instance, created on first use (the application must exist).
  static TSharedGLContext& Instance();
  // Destroys the instance's context and surface; the application's end calls
  // it while the window system is still there.
  static void Release();

  bool MakeCurrent() override;
  void DoneCurrent() override;
  // Nothing is presented from an offscreen surface.
  void SwapBuffers() override {}
  int PixelWidth() const override { return 1; }
  int PixelHeight() const override { return 1; }
  void* GetProcAddress(const char* Name) override;

  // True when the context exists (creating it on first call).
  bool IsValid();
  QOpenGLContext* Context() const { return FContext; }

private:
  TSharedGLContext() = default;
  ~TSharedGLContext() override;
  bool Create();

  bool FTried = false;
  QOpenGLContext* FContext = nullptr;
  QOffscreenSurface* FSurface = nullptr;
};

// The address of Name in the context current now, or null without one.
void* CurrentGLProcAddress(const char* Name);

// Keeps the GL driver modules loaded until the process ends: once the last
// context goes they would be unloaded, and whatever they left behind could no
// longer be told from the program's own memory by a leak check.
void KeepGLDriversLoaded();
