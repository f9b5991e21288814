// Pieces of the map view's frame that set GL state around what they draw:
// the shadow darkening, the ground grid, the sea's state, the cube map's
// reflection, its texture and the offscreen square its faces are drawn in.
#include <GL/gl.h>
#include <GL/glext.h>

#include "view/ugldraw.h"
#include "view/uglview.h"

void DarkenShadowedPixels(float R, float G, float B) {
  IGLDraw& D = GLDraw();
  // Called after EndShadowVolumes; BeginShadowDarken and EndShadowDarken bracket the
  // stencil-tested quad.
  BeginShadowDarken();
  D.Color3f(R, G, B);
  // The destination becomes dst × (1 − colour): with R = 0.4, a red value of 200 becomes 120, and
  // only where the stencil test passes.
  D.BlendFunc(GL_ZERO, GL_ONE_MINUS_SRC_COLOR);
  D.Enable(GL_BLEND);
  D.PushMatrix();
  D.LoadIdentity();
  // Depth test and depth writes are off so the scene cannot hide the quad and the quad leaves no
  // depth behind; both are switched back on afterwards.
  D.Disable(GL_DEPTH_TEST);
  D.DepthMask(false);
  // With an identity modelview, the unit quad sits one unit in front of the eye, enlarged ten
  // times to cover the view.
  D.Translatef(0, 0, -1);
  D.Scalef(10, 10, 0);
  DrawUnitQuad();
  D.Enable(GL_DEPTH_TEST);
  D.DepthMask(true);
  D.PopMatrix();
  EndShadowDarken();
}

void DrawGroundGrid(const TVector3f& Origin) {
  IGLDraw& G = GLDraw();
  G.Color3f(0.8f, 0.8f, 0.8f);
  G.Disable(GL_TEXTURE_2D);
  G.Disable(GL_LIGHTING);
  G.Enable(GL_BLEND);
  // Additive blending: the grey lines brighten what is already drawn.
  G.BlendFunc(GL_ONE, GL_ONE);
  G.PushMatrix();
  G.Translatef(Origin.X, Origin.Y, Origin.Z);
  G.PushMatrix();
  G.Begin(GL_LINES);
  // -32 to 32 inclusive gives 65 lines per direction, each spanning 64 units.
  for (int X = -32; X <= 32; ++X) {
    G.Vertex3f(static_cast<float>(X), 0, -32);
    G.Vertex3f(static_cast<float>(X), 0, 32);
  }
  for (int Z = -32; Z <= 32; ++Z) {
    G.Vertex3f(-32, 0, static_cast<float>(Z));
    G.Vertex3f(32, 0, static_cast<float>(Z));
  }
  G.End();
  G.PopMatrix();
  G.PopMatrix();
  // Lighting and texturing are switched on and blending off, whatever they were before.
  G.Enable(GL_LIGHTING);
  G.Enable(GL_TEXTURE_2D);
  G.Disable(GL_BLEND);
}

void BeginSeaState(GLuint EnvironmentTex, bool Fog) {
  IGLDraw& G = GLDraw();
  G.BindTexture(GL_TEXTURE_2D, EnvironmentTex);
  G.Enable(GL_TEXTURE_2D);
  G.Enable(GL_BLEND);
  // With fog, the source is weighted by its own colour, giving src² + dst × (1 − src); without
  // fog, it is src + dst × (1 − src).
  if (Fog)
    G.BlendFunc(GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR);
  else
    G.BlendFunc(GL_ONE, GL_ONE_MINUS_SRC_COLOR);
  // The pushed matrix is popped by EndSeaState, so the two calls must always be paired.
  G.PushMatrix();
}

void EndSeaState() {
  IGLDraw& G = GLDraw();
  G.PopMatrix();
  G.Disable(GL_BLEND);
}

void BeginCubeReflection(GLuint CubeTex, float gx, float gy) {
  IGLDraw& G = GLDraw();
  G.TexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_REFLECTION_MAP);
  G.TexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_REFLECTION_MAP);
  G.TexGeni(GL_R, GL_TEXTURE_GEN_MODE, GL_REFLECTION_MAP);
  G.Enable(GL_TEXTURE_GEN_S);
  G.Enable(GL_TEXTURE_GEN_T);
  G.Enable(GL_TEXTURE_GEN_R);
  // 2D texturing is switched off while the cube map samples the generated reflection coordinates.
  G.Disable(GL_TEXTURE_2D);
  G.Enable(GL_TEXTURE_CUBE_MAP);
  G.BindTexture(GL_TEXTURE_CUBE_MAP, CubeTex);
  // The modelview is pushed before switching stacks, because EndCubeReflection pops it after the
  // texture matrix.
  G.PushMatrix();
  G.MatrixMode(GL_TEXTURE);
  G.PushMatrix();
  G.LoadIdentity();
  // Rotating by the negated view angles, Y first and then X, turns the reflection back against the
  // camera's turn.
  G.Rotatef(-gy, 0, 1, 0);
  G.Rotatef(-gx, 1, 0, 0);
  G.Translatef(0, 0, 0.125f);
  // Leaves the modelview selected, so the following drawing uses the usual stack.
  G.MatrixMode(GL_MODELVIEW);
}

void EndCubeReflection() {
  IGLDraw& G = GLDraw();
  // The texture matrix is popped before the modelview, the reverse of the push order in
  // BeginCubeReflection.
  G.MatrixMode(GL_TEXTURE);
  G.PopMatrix();
  G.MatrixMode(GL_MODELVIEW);
  G.PopMatrix();
  G.Disable(GL_TEXTURE_CUBE_MAP);
  G.Disable(GL_TEXTURE_GEN_S);
  G.Disable(GL_TEXTURE_GEN_T);
  G.Disable(GL_TEXTURE_GEN_R);
}

void PrepareCubeMapTexture(GLuint& Tex) {
  if (Tex == 0) glGenTextures(1, &Tex);
  glBindTexture(GL_TEXTURE_CUBE_MAP, Tex);
  glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S, GL_CLAMP);
  glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T, GL_CLAMP);
  glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
}

void CopyViewToCubeFace(GLuint Tex, int Face, int Size) {
  glBindTexture(GL_TEXTURE_CUBE_MAP, Tex);
  // The face enums are consecutive, so Face 0..5 maps to +X, -X, +Y, -Y, +Z, -Z; the copy takes
  // the Size × Size square at the lower-left corner of the read buffer.
  glCopyTexImage2D(static_cast<GLenum>(GL_TEXTURE_CUBE_MAP_POSITIVE_X + Face), 0, GL_RGB, 0, 0, Size, Size, 0);
}

void DeleteGLTexture(GLuint& Tex) {
  if (Tex != 0) glDeleteTextures(1, &Tex);
  Tex = 0;
}

// ---- the offscreen square --------------------------------------------------------

TOffscreenSquare::TOffscreenSquare(int Size) {
  // The check searches the string read by InitSwapControl; without either extension, nothing is
  // bound and Bound() is false.
  if (!HasGLExtension("GL_ARB_framebuffer_object") && !HasGLExtension("GL_EXT_framebuffer_object")) return;
  if (!Lookup()) return;
  // The previous binding is saved before the new one is bound, so Release can restore it.
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &FPrevious);
  FGenFramebuffers(1, &FFbo);
  FBindFramebuffer(GL_FRAMEBUFFER, FFbo);
  FGenRenderbuffers(2, FBuffers);
  FBindRenderbuffer(GL_RENDERBUFFER, FBuffers[0]);
  FRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, Size, Size);
  FFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, FBuffers[0]);
  FBindRenderbuffer(GL_RENDERBUFFER, FBuffers[1]);
  FRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, Size, Size);
  FFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, FBuffers[1]);
  FBindRenderbuffer(GL_RENDERBUFFER, 0);
  // An incomplete framebuffer is released straight away, so the caller draws into whatever was
  // bound before.
  if (FCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) Release();
}

TOffscreenSquare::~TOffscreenSquare() { Release(); }

template <class T>
bool TOffscreenSquare::Find(T& Fn, const char* Name) {
  Fn = reinterpret_cast<T>(GLBinding.GetProcAddress(Name));
  return Fn != nullptr;
}

bool TOffscreenSquare::Lookup() {
  // The && stops at the first missing name, leaving the later pointers null.
  return Find(FGenFramebuffers, "glGenFramebuffers") && Find(FBindFramebuffer, "glBindFramebuffer") &&
         Find(FDeleteFramebuffers, "glDeleteFramebuffers") && Find(FGenRenderbuffers, "glGenRenderbuffers") &&
         Find(FBindRenderbuffer, "glBindRenderbuffer") && Find(FDeleteRenderbuffers, "glDeleteRenderbuffers") &&
         Find(FRenderbufferStorage, "glRenderbufferStorage") &&
         Find(FFramebufferRenderbuffer, "glFramebufferRenderbuffer") &&
         Find(FCheckFramebufferStatus, "glCheckFramebufferStatus");
}

void TOffscreenSquare::Release() {
  // Without a framebuffer the pointers may be null, so nothing is called; this also lets the
  // destructor run after a failed or already-released setup.
  if (!FFbo) return;
  FBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(FPrevious));
  FDeleteRenderbuffers(2, FBuffers);
  FDeleteFramebuffers(1, &FFbo);
  FFbo = 0;
}
