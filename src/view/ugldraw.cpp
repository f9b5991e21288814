// The direct GL back end of the drawing interface and the recording one.
#include "view/ugldraw.h"

#include <algorithm>
#include <cmath>

#include "raster/uerrors.h"
#include "view/uglview.h"

#ifndef GL_TEXTURE0
#define GL_TEXTURE0 0x84C0
#endif

namespace {
TGLDirect& DirectBackend() {
  static TGLDirect Direct;
  return Direct;
}
IGLDraw* Current = nullptr;
}  // namespace

IGLDraw& GLDraw() { return Current ? *Current : DirectBackend(); }

bool GLDrawIsDirect() { return Current == nullptr || Current == &DirectBackend(); }

IGLDraw* SetGLDraw(IGLDraw* Backend) {
  IGLDraw* Previous = Current;
  Current = Backend;
  return Previous;
}

// ---- direct back end -------------------------------------------------------

TGLDirect::TMultiTexCoord2fFn TGLDirect::FMultiTexCoord = nullptr;
TGLDirect::TActiveTextureFn TGLDirect::FActiveTexture = nullptr;

void TGLDirect::SetMultiTextureEntryPoints(TMultiTexCoord2fFn MultiTexCoord, TActiveTextureFn Active) {
  FMultiTexCoord = MultiTexCoord;
  FActiveTexture = Active;
}

void TGLDirect::Begin(GLenum Mode) { glBegin(Mode); }
void TGLDirect::End() { glEnd(); }
void TGLDirect::Vertex3f(float X, float Y, float Z) { glVertex3f(X, Y, Z); }
void TGLDirect::Normal3f(float X, float Y, float Z) { glNormal3f(X, Y, Z); }
void TGLDirect::TexCoord2f(float U, float V) { glTexCoord2f(U, V); }
// Without an entry point of our own the GL view unit's binding decides: the
// ARB call when the context has multitexturing, else the plain coordinate
// whatever the unit (the last call of a vertex then decides unit 0's value).
void TGLDirect::MultiTexCoord2f(GLenum Unit, float U, float V) {
  if (FMultiTexCoord)
    FMultiTexCoord(Unit, U, V);
  else if (GLBinding.ARB_multitexture && GLBinding.MultiTexCoord2fARB)
    GLBinding.MultiTexCoord2fARB(Unit, U, V);
  else
    glTexCoord2f(U, V);
}
void TGLDirect::Color3f(float R, float G, float B) { glColor3f(R, G, B); }
void TGLDirect::Color4f(float R, float G, float B, float A) { glColor4f(R, G, B, A); }
void TGLDirect::BindTexture(GLenum Target, GLuint Name) { glBindTexture(Target, Name); }
void TGLDirect::ActiveTexture(GLenum Unit) {
  if (FActiveTexture)
    FActiveTexture(Unit);
  else if (GLBinding.ActiveTextureARB)
    GLBinding.ActiveTextureARB(Unit);
}
void TGLDirect::MatrixMode(GLenum Mode) { glMatrixMode(Mode); }
void TGLDirect::PushMatrix() { glPushMatrix(); }
void TGLDirect::PopMatrix() { glPopMatrix(); }
void TGLDirect::LoadIdentity() { glLoadIdentity(); }
void TGLDirect::Translatef(float X, float Y, float Z) { glTranslatef(X, Y, Z); }
void TGLDirect::Rotatef(float Deg, float X, float Y, float Z) { glRotatef(Deg, X, Y, Z); }
void TGLDirect::Scalef(float X, float Y, float Z) { glScalef(X, Y, Z); }
void TGLDirect::Enable(GLenum Cap) { glEnable(Cap); }
void TGLDirect::Disable(GLenum Cap) { glDisable(Cap); }
void TGLDirect::BlendFunc(GLenum Src, GLenum Dst) { glBlendFunc(Src, Dst); }
void TGLDirect::AlphaFunc(GLenum Func, float Ref) { glAlphaFunc(Func, Ref); }
void TGLDirect::DepthFunc(GLenum Func) { glDepthFunc(Func); }
void TGLDirect::DepthMask(bool Write) { glDepthMask(Write ? GL_TRUE : GL_FALSE); }
void TGLDirect::CullFace(GLenum Mode) { glCullFace(Mode); }
void TGLDirect::FrontFace(GLenum Mode) { glFrontFace(Mode); }
void TGLDirect::ColorMask(bool R, bool G, bool B, bool A) { glColorMask(R, G, B, A); }
void TGLDirect::StencilFunc(GLenum Func, int Ref, GLuint Mask) { glStencilFunc(Func, Ref, Mask); }
void TGLDirect::StencilOp(GLenum Fail, GLenum ZFail, GLenum ZPass) { glStencilOp(Fail, ZFail, ZPass); }
void TGLDirect::LineWidth(float Width) { glLineWidth(Width); }
void TGLDirect::TexEnvi(GLenum Target, GLenum Name, int Value) { glTexEnvi(Target, Name, Value); }
void TGLDirect::Clear(GLbitfield Mask) { glClear(Mask); }
void TGLDirect::ClearStencil(int Value) { glClearStencil(Value); }
void TGLDirect::TexGeni(GLenum Coord, GLenum Name, int Value) { glTexGeni(Coord, Name, Value); }

// ---- recording back end ----------------------------------------------------

namespace {
TGLMatrix Identity() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

// A := A * B (column-major).
void MulRight(TGLMatrix& A, const TGLMatrix& B) {
  TGLMatrix R{};
  for (int C = 0; C < 4; ++C)
    for (int Row = 0; Row < 4; ++Row) {
      double S = 0;
      for (int K = 0; K < 4; ++K) S += static_cast<double>(A[K * 4 + Row]) * B[C * 4 + K];
      R[C * 4 + Row] = static_cast<float>(S);
    }
  A = R;
}

TVector3f Apply(const TGLMatrix& M, float X, float Y, float Z) {
  const double W = M[3] * X + M[7] * Y + M[11] * Z + M[15];
  const double IW = W != 0 ? 1.0 / W : 1.0;
  return TVector3f{static_cast<float>((M[0] * X + M[4] * Y + M[8] * Z + M[12]) * IW),
                   static_cast<float>((M[1] * X + M[5] * Y + M[9] * Z + M[13]) * IW),
                   static_cast<float>((M[2] * X + M[6] * Y + M[10] * Z + M[14]) * IW)};
}
}  // namespace

TGLRecorder::TGLRecorder() { Reset(); }

void TGLRecorder::Reset() {
  Primitives.clear();
  Calls.clear();
  Bound.fill(0);
  FModelview.assign(1, Identity());
  FProjection.assign(1, Identity());
  FTexture.assign(1, Identity());
  FMatrixMode = GL_MODELVIEW;
  FActiveUnit = 0;
  FInPrimitive = false;
  FCurrent = TRecordedVertex{};
  FEnabled.clear();
}

std::vector<TGLMatrix>& TGLRecorder::Stack() {
  if (FMatrixMode == GL_PROJECTION) return FProjection;
  if (FMatrixMode == GL_TEXTURE) return FTexture;
  return FModelview;
}

void TGLRecorder::Begin(GLenum Mode) {
  if (FInPrimitive) throw ERangeError("glBegin inside glBegin");
  FInPrimitive = true;
  Primitives.push_back(TRecordedPrimitive{Mode, {}});
}

void TGLRecorder::End() {
  if (!FInPrimitive) throw ERangeError("glEnd without glBegin");
  FInPrimitive = false;
}

void TGLRecorder::Vertex3f(float X, float Y, float Z) {
  if (!FInPrimitive) throw ERangeError("glVertex outside glBegin");
  TRecordedVertex V = FCurrent;
  V.Local = TVector3f{X, Y, Z};
  V.Pos = Apply(FModelview.back(), X, Y, Z);
  V.Texture = Bound[0];
  Primitives.back().Vertices.push_back(V);
}

void TGLRecorder::Normal3f(float X, float Y, float Z) { FCurrent.Normal = TVector3f{X, Y, Z}; }

void TGLRecorder::TexCoord2f(float U, float V) {
  FCurrent.U0 = U;
  FCurrent.V0 = V;
}

void TGLRecorder::MultiTexCoord2f(GLenum Unit, float U, float V) {
  if (Unit == GL_TEXTURE0) {
    FCurrent.U0 = U;
    FCurrent.V0 = V;
  } else if (Unit == GL_TEXTURE0 + 1) {
    FCurrent.U1 = U;
    FCurrent.V1 = V;
  }
}

void TGLRecorder::Color3f(float R, float G, float B) { FCurrent.Color = {R, G, B, 1}; }
void TGLRecorder::Color4f(float R, float G, float B, float A) { FCurrent.Color = {R, G, B, A}; }

void TGLRecorder::BindTexture(GLenum Target, GLuint Name) {
  const size_t Unit = FActiveUnit >= GL_TEXTURE0 ? FActiveUnit - GL_TEXTURE0 : 0;
  if (Unit < Bound.size()) Bound[Unit] = Name;
  Calls.push_back({"BindTexture", {static_cast<double>(Target), static_cast<double>(Name)}});
}

void TGLRecorder::ActiveTexture(GLenum Unit) {
  FActiveUnit = Unit;
  Calls.push_back({"ActiveTexture", {static_cast<double>(Unit)}});
}

void TGLRecorder::MatrixMode(GLenum Mode) { FMatrixMode = Mode; }

void TGLRecorder::PushMatrix() {
  auto& S = Stack();
  S.push_back(S.back());
  Calls.push_back({"PushMatrix", {}});
}

void TGLRecorder::PopMatrix() {
  auto& S = Stack();
  if (S.size() <= 1) throw ERangeError("glPopMatrix on an empty matrix stack");
  S.pop_back();
  Calls.push_back({"PopMatrix", {}});
}

void TGLRecorder::LoadIdentity() { Stack().back() = Identity(); }

void TGLRecorder::Translatef(float X, float Y, float Z) {
  TGLMatrix T = Identity();
  T[12] = X;
  T[13] = Y;
  T[14] = Z;
  MulRight(Stack().back(), T);
  Calls.push_back({"Translatef", {X, Y, Z}});
}

void TGLRecorder::Rotatef(float Deg, float X, float Y, float Z) {
  const double L = std::sqrt(static_cast<double>(X) * X + static_cast<double>(Y) * Y + static_cast<double>(Z) * Z);
  Calls.push_back({"Rotatef", {Deg, X, Y, Z}});
  if (L == 0) return;
  const double A = Deg * 3.14159265358979323846 / 180.0, C = std::cos(A), S = std::sin(A);
  const double x = X / L, y = Y / L, z = Z / L;
  TGLMatrix R = Identity();
  R[0] = static_cast<float>(x * x * (1 - C) + C);
  R[1] = static_cast<float>(y * x * (1 - C) + z * S);
  R[2] = static_cast<float>(x * z * (1 - C) - y * S);
  R[4] = static_cast<float>(x * y * (1 - C) - z * S);
  R[5] = static_cast<float>(y * y * (1 - C) + C);
  R[6] = static_cast<float>(y * z * (1 - C) + x * S);
  R[8] = static_cast<float>(x * z * (1 - C) + y * S);
  R[9] = static_cast<float>(y * z * (1 - C) - x * S);
  R[10] = static_cast<float>(z * z * (1 - C) + C);
  MulRight(Stack().back(), R);
}

void TGLRecorder::Scalef(float X, float Y, float Z) {
  TGLMatrix T = Identity();
  T[0] = X;
  T[5] = Y;
  T[10] = Z;
  MulRight(Stack().back(), T);
  Calls.push_back({"Scalef", {X, Y, Z}});
}

void TGLRecorder::Enable(GLenum Cap) {
  if (!IsEnabled(Cap)) FEnabled.push_back(Cap);
  Calls.push_back({"Enable", {static_cast<double>(Cap)}});
}

void TGLRecorder::Disable(GLenum Cap) {
  FEnabled.erase(std::remove(FEnabled.begin(), FEnabled.end(), Cap), FEnabled.end());
  Calls.push_back({"Disable", {static_cast<double>(Cap)}});
}

bool TGLRecorder::IsEnabled(GLenum Cap) const {
  return std::find(FEnabled.begin(), FEnabled.end(), Cap) != FEnabled.end();
}

void TGLRecorder::BlendFunc(GLenum Src, GLenum Dst) {
  Calls.push_back({"BlendFunc", {static_cast<double>(Src), static_cast<double>(Dst)}});
}
void TGLRecorder::AlphaFunc(GLenum Func, float Ref) { Calls.push_back({"AlphaFunc", {static_cast<double>(Func), Ref}}); }
void TGLRecorder::DepthFunc(GLenum Func) { Calls.push_back({"DepthFunc", {static_cast<double>(Func)}}); }
void TGLRecorder::DepthMask(bool Write) { Calls.push_back({"DepthMask", {Write ? 1.0 : 0.0}}); }
void TGLRecorder::CullFace(GLenum Mode) { Calls.push_back({"CullFace", {static_cast<double>(Mode)}}); }
void TGLRecorder::FrontFace(GLenum Mode) { Calls.push_back({"FrontFace", {static_cast<double>(Mode)}}); }
void TGLRecorder::ColorMask(bool R, bool G, bool B, bool A) {
  Calls.push_back({"ColorMask", {R ? 1.0 : 0.0, G ? 1.0 : 0.0, B ? 1.0 : 0.0, A ? 1.0 : 0.0}});
}
void TGLRecorder::StencilFunc(GLenum Func, int Ref, GLuint Mask) {
  Calls.push_back({"StencilFunc", {static_cast<double>(Func), static_cast<double>(Ref), static_cast<double>(Mask)}});
}
void TGLRecorder::StencilOp(GLenum Fail, GLenum ZFail, GLenum ZPass) {
  Calls.push_back({"StencilOp", {static_cast<double>(Fail), static_cast<double>(ZFail), static_cast<double>(ZPass)}});
}
void TGLRecorder::LineWidth(float Width) { Calls.push_back({"LineWidth", {Width}}); }
void TGLRecorder::TexEnvi(GLenum Target, GLenum Name, int Value) {
  Calls.push_back({"TexEnvi", {static_cast<double>(Target), static_cast<double>(Name), static_cast<double>(Value)}});
}
void TGLRecorder::Clear(GLbitfield Mask) { Calls.push_back({"Clear", {static_cast<double>(Mask)}}); }
void TGLRecorder::ClearStencil(int Value) { Calls.push_back({"ClearStencil", {static_cast<double>(Value)}}); }
void TGLRecorder::TexGeni(GLenum Coord, GLenum Name, int Value) {
  Calls.push_back({"TexGeni", {static_cast<double>(Coord), static_cast<double>(Name), static_cast<double>(Value)}});
}
