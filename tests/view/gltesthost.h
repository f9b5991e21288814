// A rendering context for the GL view unit's tests: the headless context of
// the fixture, with entry points that a test can remove or replace (a fake
// glGetString reporting a chosen version and extension string).
#pragma once

#include <EGL/egl.h>
#include <GL/gl.h>

#include <map>
#include <set>
#include <string>

#include "support/headless_gl.h"
#include "view/uglcontext.h"
#include "view/uglview.h"

struct TFakeGLStrings {
  static inline std::string Version = "2.1 Fake";
  static inline std::string Extensions = "GL_ARB_multitexture";
  static const GLubyte* GetString(GLenum Name) {
    const std::string* S = nullptr;
    static const std::string Vendor = "Fake Vendor", Renderer = "Fake Renderer";
    switch (Name) {
      case GL_VERSION: S = &Version; break;
      case GL_EXTENSIONS: S = &Extensions; break;
      case GL_VENDOR: S = &Vendor; break;
      default: S = &Renderer; break;
    }
    return reinterpret_cast<const GLubyte*>(S->c_str());
  }
};

class TTestGLHost : public IGLContextHost {
public:
  explicit TTestGLHost(THeadlessGL* GL) : FGL(GL) {}
  // The unit must not keep a host that is gone.
  ~TTestGLHost() override;

  bool CanMakeCurrent = true;
  std::set<std::string> Missing;
  std::map<std::string, void*> Fakes;
  std::map<std::string, int> Lookups;
  int MakeCurrentCalls = 0, SwapCalls = 0;

  // Reports the fake strings instead of the driver's.
  void UseFakeStrings(const std::string& Version, const std::string& Extensions) {
    TFakeGLStrings::Version = Version;
    TFakeGLStrings::Extensions = Extensions;
    Fakes["glGetString"] = reinterpret_cast<void*>(&TFakeGLStrings::GetString);
  }

  bool MakeCurrent() override {
    ++MakeCurrentCalls;
    if (!CanMakeCurrent) return false;
    FGL->MakeCurrent();
    return true;
  }
  void DoneCurrent() override {}
  void SwapBuffers() override { ++SwapCalls; }
  int PixelWidth() const override { return FGL->Width(); }
  int PixelHeight() const override { return FGL->Height(); }
  void* GetProcAddress(const char* Name) override {
    ++Lookups[Name];
    if (Missing.count(Name)) return nullptr;
    const auto It = Fakes.find(Name);
    if (It != Fakes.end()) return It->second;
    return reinterpret_cast<void*>(eglGetProcAddress(Name));
  }

private:
  THeadlessGL* FGL;
};

// Leaves the unit as a fresh program has it.
inline void ResetGLViewUnit() {
  CloseSecondGL();
  CloseGL();
  SecondWidth = SecondHeight = MainWidth = MainHeight = 0;
}

inline TTestGLHost::~TTestGLHost() {
  if (MainWindow == this || SecondWindow == this || GLBinding.Host == this) ResetGLViewUnit();
}
