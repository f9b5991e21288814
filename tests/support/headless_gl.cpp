// EGL surfaceless context and framebuffer object for GL tests.
#include "support/headless_gl.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

namespace {
// Framebuffer-object entry points looked up at run time through EGL. They are filled only once a
// context is current, and every THeadlessGL shares them.
PFNGLGENFRAMEBUFFERSPROC pGenFramebuffers;
PFNGLBINDFRAMEBUFFERPROC pBindFramebuffer;
PFNGLDELETEFRAMEBUFFERSPROC pDeleteFramebuffers;
PFNGLGENRENDERBUFFERSPROC pGenRenderbuffers;
PFNGLBINDRENDERBUFFERPROC pBindRenderbuffer;
PFNGLDELETERENDERBUFFERSPROC pDeleteRenderbuffers;
PFNGLRENDERBUFFERSTORAGEPROC pRenderbufferStorage;
PFNGLFRAMEBUFFERRENDERBUFFERPROC pFramebufferRenderbuffer;
PFNGLCHECKFRAMEBUFFERSTATUSPROC pCheckFramebufferStatus;

// Stores the looked-up address in Fn and reports whether the lookup returned one.
template <typename T>
bool Load(T& Fn, const char* Name) {
  Fn = reinterpret_cast<T>(eglGetProcAddress(Name));
  return Fn != nullptr;
}
}  // namespace

THeadlessGL::THeadlessGL(int Width, int Height) : FWidth(Width), FHeight(Height) {
  // The surfaceless Mesa platform needs the EXT display function, which is reachable only through
  // eglGetProcAddress. Without it no display can be made.
  auto GetPlatformDisplay =
      reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (!GetPlatformDisplay) {
    FError = "eglGetPlatformDisplayEXT missing";
    return;
  }
  EGLDisplay Dpy = GetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (Dpy == EGL_NO_DISPLAY || !eglInitialize(Dpy, nullptr, nullptr)) {
    FError = "no EGL surfaceless display";
    return;
  }
  // Stored from here on so that the destructor and MakeCurrent use this display even when a later
  // step fails.
  FDisplay = Dpy;
  if (!eglBindAPI(EGL_OPENGL_API)) {
    FError = "eglBindAPI(EGL_OPENGL_API) failed";
    return;
  }
  const EGLint ConfigAttribs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
  EGLConfig Config = nullptr;
  EGLint NumConfigs = 0;
  // Only one config is asked for. When none matches, the context is created with EGL_NO_CONFIG_KHR
  // instead.
  eglChooseConfig(Dpy, ConfigAttribs, &Config, 1, &NumConfigs);
  // A 2.1 compatibility-profile context keeps the legacy fixed-function calls available.
  const EGLint CtxAttribs[] = {EGL_CONTEXT_MAJOR_VERSION, 2, EGL_CONTEXT_MINOR_VERSION, 1,
                               EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT,
                               EGL_NONE};
  EGLContext Ctx = eglCreateContext(Dpy, NumConfigs > 0 ? Config : EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, CtxAttribs);
  if (Ctx == EGL_NO_CONTEXT) {
    FError = "eglCreateContext failed";
    return;
  }
  FContext = Ctx;
  if (!eglMakeCurrent(Dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, Ctx)) {
    FError = "eglMakeCurrent failed";
    return;
  }
  // The framebuffer functions are looked up only after the context is made current, and all nine
  // must resolve before any of them is called.
  if (!Load(pGenFramebuffers, "glGenFramebuffers") || !Load(pBindFramebuffer, "glBindFramebuffer") ||
      !Load(pDeleteFramebuffers, "glDeleteFramebuffers") || !Load(pGenRenderbuffers, "glGenRenderbuffers") ||
      !Load(pBindRenderbuffer, "glBindRenderbuffer") || !Load(pDeleteRenderbuffers, "glDeleteRenderbuffers") ||
      !Load(pRenderbufferStorage, "glRenderbufferStorage") ||
      !Load(pFramebufferRenderbuffer, "glFramebufferRenderbuffer") ||
      !Load(pCheckFramebufferStatus, "glCheckFramebufferStatus")) {
    FError = "framebuffer object entry points missing";
    return;
  }
  // With no window surface, everything drawn lands in this framebuffer. It has an RGBA8 colour
  // buffer and one depth-stencil buffer, which is attached at both the depth and the stencil
  // points.
  pGenFramebuffers(1, &FFbo);
  pBindFramebuffer(GL_FRAMEBUFFER, FFbo);
  pGenRenderbuffers(1, &FColor);
  pBindRenderbuffer(GL_RENDERBUFFER, FColor);
  pRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, Width, Height);
  pFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, FColor);
  pGenRenderbuffers(1, &FDepthStencil);
  pBindRenderbuffer(GL_RENDERBUFFER, FDepthStencil);
  pRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, Width, Height);
  pFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, FDepthStencil);
  pFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, FDepthStencil);
  if (pCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    FError = "framebuffer incomplete";
    return;
  }
  // The draw and read buffers point at the colour attachment so that glReadPixels returns what was
  // drawn.
  glDrawBuffer(GL_COLOR_ATTACHMENT0);
  glReadBuffer(GL_COLOR_ATTACHMENT0);
  glViewport(0, 0, Width, Height);
  // FOk is set only after every step above succeeded. Each early return leaves FError naming the
  // step that failed.
  FOk = true;
}

THeadlessGL::~THeadlessGL() {
  // Objects are deleted while the context is current. FFbo and the renderbuffers are non-zero only
  // when all entry points loaded.
  if (FContext) {
    eglMakeCurrent(FDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, FContext);
    if (FFbo) pDeleteFramebuffers(1, &FFbo);
    if (FColor) pDeleteRenderbuffers(1, &FColor);
    if (FDepthStencil) pDeleteRenderbuffers(1, &FDepthStencil);
    eglMakeCurrent(FDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(FDisplay, FContext);
  }
  // The display stays initialised: terminating it unloads the driver, whose
  // own leftovers would then show up in leak checks without names.
  (void)FDisplay;
}

void THeadlessGL::MakeCurrent() {
  eglMakeCurrent(FDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, FContext);
  // Rebinding the framebuffer after switching contexts makes drawing go into it and not into the
  // default framebuffer.
  pBindFramebuffer(GL_FRAMEBUFFER, FFbo);
}

std::vector<uint8_t> THeadlessGL::ReadPixels() const {
  // Rows come bottom first, four bytes per pixel. A pack alignment of 1 lays the rows out with no
  // gaps.
  std::vector<uint8_t> Px(static_cast<size_t>(FWidth) * FHeight * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, FWidth, FHeight, GL_RGBA, GL_UNSIGNED_BYTE, Px.data());
  return Px;
}

uint32_t THeadlessGL::Pixel(int X, int Y) const {
  uint8_t P[4] = {0, 0, 0, 0};
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(X, Y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, P);
  // Alpha is dropped: RGBA (255, 128, 0, 255) gives 0xFF8000. Y counts from the bottom row.
  return (uint32_t(P[0]) << 16) | (uint32_t(P[1]) << 8) | P[2];
}

void HeadlessGLTest::SetUp() {
  // Each test gets its own context, sized by the overridable ViewWidth and ViewHeight. A failed
  // setup stops the test and reports the step that failed.
  GL = new THeadlessGL(ViewWidth(), ViewHeight());
  ASSERT_TRUE(GL->Ok()) << "headless GL context: " << GL->Error();
}

void HeadlessGLTest::TearDown() {
  delete GL;
  GL = nullptr;
}
