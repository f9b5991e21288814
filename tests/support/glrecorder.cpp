/*
 * Stands in for the GL back end by keeping state instead of drawing. Each vertex sent between
 * Begin and End is stored with the current normal, texture coordinates, colour and unit-0 texture,
 * and its position is transformed by the top of the modelview stack. The matrix calls change the
 * top of whichever of three stacks MatrixMode selected. Most other calls only append their name
 * and arguments to Calls. Unbalanced Begin/End and popping the last matrix throw ERangeError, so a
 * test sees such drawing code as an exception, and Reset brings everything back to the state of a
 * fresh recorder.
 */
#include "support/glrecorder.h"

#include <algorithm>
#include <cmath>

#include "raster/uerrors.h"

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

// Transforms the point with w = 1 and divides by the resulting w, which stays 1 for the affine
// matrices built here. A w of zero leaves the coordinates undivided. Example: after Translatef(10,
// 0, 0), M[12] is 10, so (1, 2, 3) maps to (11, 2, 3).
TVector3f Apply(const TGLMatrix& M, float X, float Y, float Z) {
  const double W = M[3] * X + M[7] * Y + M[11] * Z + M[15];
  const double IW = W != 0 ? 1.0 / W : 1.0;
  return TVector3f{static_cast<float>((M[0] * X + M[4] * Y + M[8] * Z + M[12]) * IW),
                   static_cast<float>((M[1] * X + M[5] * Y + M[9] * Z + M[13]) * IW),
                   static_cast<float>((M[2] * X + M[6] * Y + M[10] * Z + M[14]) * IW)};
}
}  // namespace

TGLRecorder::TGLRecorder() { Reset(); }

// Each matrix stack restarts with one identity, which is the depth PopMatrix refuses to go below.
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

// Any mode other than GL_PROJECTION or GL_TEXTURE, including an unknown one, selects the modelview
// stack.
std::vector<TGLMatrix>& TGLRecorder::Stack() {
  if (FMatrixMode == GL_PROJECTION) return FProjection;
  if (FMatrixMode == GL_TEXTURE) return FTexture;
  return FModelview;
}

// The primitive is appended at Begin so that Vertex3f can add to Primitives.back(). A primitive
// that gets no vertices is still kept.
void TGLRecorder::Begin(GLenum Mode) {
  if (FInPrimitive) throw ERangeError("glBegin inside glBegin");
  FInPrimitive = true;
  Primitives.push_back(TRecordedPrimitive{Mode, {}});
}

void TGLRecorder::End() {
  if (!FInPrimitive) throw ERangeError("glEnd without glBegin");
  FInPrimitive = false;
}

// Only the modelview matrix is applied, not the projection. The texture recorded is the one bound
// on unit 0, whichever unit is active.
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

// Units other than GL_TEXTURE0 and GL_TEXTURE0 + 1 are ignored.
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
  // FActiveUnit starts as 0 rather than GL_TEXTURE0, and that also maps to unit 0. Units beyond
  // the eight slots of Bound still appear in Calls but are not tracked.
  const size_t Unit = FActiveUnit >= GL_TEXTURE0 ? FActiveUnit - GL_TEXTURE0 : 0;
  if (Unit < Bound.size()) Bound[Unit] = Name;
  Calls.push_back({"BindTexture", {static_cast<double>(Target), static_cast<double>(Name)}});
}

void TGLRecorder::ActiveTexture(GLenum Unit) {
  FActiveUnit = Unit;
  Calls.push_back({"ActiveTexture", {static_cast<double>(Unit)}});
}

// MatrixMode and LoadIdentity change state without appearing in Calls.
void TGLRecorder::MatrixMode(GLenum Mode) { FMatrixMode = Mode; }

void TGLRecorder::PushMatrix() {
  auto& S = Stack();
  // The new top starts as a copy of the old one, so later transforms change only the pushed level.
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
  // The call is recorded before the matrix is built. A rotation that GLRotationMatrix rejects
  // therefore still shows in Calls but leaves the matrix unchanged.
  Calls.push_back({"Rotatef", {Deg, X, Y, Z}});
  std::array<double, 16> D;
  if (!GLRotationMatrix(Deg, X, Y, Z, D)) return;
  TGLMatrix R;
  for (size_t I = 0; I < R.size(); ++I) R[I] = static_cast<float>(D[I]);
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
  // FEnabled holds each cap once, however often it is enabled, so a single Disable removes it.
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
