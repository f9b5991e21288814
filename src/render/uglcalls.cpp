/*
 * Looks up the GL entry points the renderer's passes need on the current context and provides the
 * matrix and box tests they share. Load must run with the context current before Upload or any
 * pointer it fills is used, and Upload calls the buffer entry points without checking them, so it
 * needs Buffers true. GLViewToClip reads the modelview and projection GL holds, and GLPlaceBox
 * tests boxes against its result. GLEyeOf and GLNormalMatrix work on a modelview passed in, and
 * GLViewEye passes them the current one.
 */
#include "render/uglcalls.h"

#include <cmath>
#include <string>
#include <type_traits>

#include "view/uglview.h"

void TGLRenderCalls::Load() {
  Loaded = true;
  int Major = 0, Minor = 0;
  const auto* Version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  if (Version) ParseGLVersion(Version, Major, Minor);
  auto Find = [](auto& Fn, const char* Name) {
    // The cast takes the type of the member passed in, so one lambda serves every pointer.
    Fn = reinterpret_cast<std::remove_reference_t<decltype(Fn)>>(GLBinding.GetProcAddress(Name));
  };
  // An entry point is looked up only when the reported version makes it core. Without a version
  // string, Major and Minor stay 0 and nothing is looked up.
  if (Major > 1 || (Major == 1 && Minor >= 5)) {
    Find(GenBuffers, "glGenBuffers");
    Find(BindBuffer, "glBindBuffer");
    Find(BufferData, "glBufferData");
    Find(DeleteBuffers, "glDeleteBuffers");
  }
  Buffers = GenBuffers && BindBuffer && BufferData && DeleteBuffers;
  if (Major > 1 || (Major == 1 && Minor >= 4)) {
    Find(MultiDrawArrays, "glMultiDrawArrays");
    Find(MultiDrawElements, "glMultiDrawElements");
  }
  if (Major > 1 || (Major == 1 && Minor >= 5)) {
    Find(GenQueries, "glGenQueries");
    Find(DeleteQueries, "glDeleteQueries");
    Find(BeginQuery, "glBeginQuery");
    Find(EndQuery, "glEndQuery");
    Find(GetQueryObjectuiv, "glGetQueryObjectuiv");
  }
  Queries = GenQueries && DeleteQueries && BeginQuery && EndQuery && GetQueryObjectuiv;
  BackStencil = Major >= 2;
  DepthClamp = Major > 3 || (Major == 3 && Minor >= 2) || HasGLExtension("GL_ARB_depth_clamp");
}

GLuint TGLRenderCalls::Upload(GLenum Target, const void* Data, size_t Bytes) const {
  GLuint Name = 0;
  GenBuffers(1, &Name);
  BindBuffer(Target, Name);
  BufferData(Target, static_cast<GLsizeiptr>(Bytes), Data, GL_STATIC_DRAW);
  // Unbinding lets later vertex-array calls on Target read client memory again.
  BindBuffer(Target, 0);
  return Name;
}

std::array<double, 9> GLNormalMatrix(const TGLMatrixD& M) {
  // M is column-major, so a, b and c are its first row.
  const double a = M[0], b = M[4], c = M[8], d = M[1], e = M[5], f = M[9], g = M[2], h = M[6], i = M[10];
  const double A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
  const double D = -(b * i - c * h), E = a * i - c * g, F = -(a * h - b * g);
  const double G = b * f - c * e, H = -(a * f - c * d), I = a * e - b * d;
  const double Det = a * A + b * B + c * C;
  // A singular matrix gives all zeros instead of a division by zero.
  const double R = Det != 0 ? 1.0 / Det : 0.0;
  // Row-major rows of the inverse transpose: the cofactors over the determinant.
  return {A * R, B * R, C * R, D * R, E * R, F * R, G * R, H * R, I * R};
}

bool GLEyeOf(const TGLMatrixD& M, std::array<double, 3>& Eye) {
  // Only an affine modelview, with last row 0, 0, 0, 1, has a single eye point.
  if (M[3] != 0 || M[7] != 0 || M[11] != 0 || M[15] != 1) return false;
  // The upper 3 x 3 (row-major here) and its inverse from its cofactors.
  const double A = M[0], B = M[4], C = M[8], D = M[1], E = M[5], F = M[9], G = M[2], H = M[6], I = M[10];
  const double Det = A * (E * I - F * H) - B * (D * I - F * G) + C * (D * H - E * G);
  if (!std::isfinite(Det) || std::fabs(Det) < 1e-30) return false;
  const double Inv[9] = {(E * I - F * H) / Det, (C * H - B * I) / Det, (B * F - C * E) / Det,
                         (F * G - D * I) / Det, (A * I - C * G) / Det, (C * D - A * F) / Det,
                         (D * H - E * G) / Det, (B * G - A * H) / Det, (A * E - B * D) / Det};
  for (size_t R = 0; R < 3; ++R) {
    // The eye is minus the inverse of the upper 3 x 3 times the translation. A pure translation by
    // (0, 0, -5) puts the eye at (0, 0, 5).
    Eye[R] = -(Inv[R * 3] * M[12] + Inv[R * 3 + 1] * M[13] + Inv[R * 3 + 2] * M[14]);
    if (!std::isfinite(Eye[R]) || std::fabs(Eye[R]) > 1e9) return false;
  }
  return true;
}

bool GLViewEye(std::array<double, 3>& Eye) {
  TGLMatrixD M{};
  glGetDoublev(GL_MODELVIEW_MATRIX, M.data());
  return GLEyeOf(M, Eye);
}

TGLMatrixD GLViewToClip() {
  float Model[16], Projection[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, Model);
  glGetFloatv(GL_PROJECTION_MATRIX, Projection);
  TGLMatrixD V{}, ToClip{};
  bool Finite = true;
  for (size_t I = 0; I < 16; ++I) {
    V[I] = Model[I];
    ToClip[I] = Projection[I];
    Finite = Finite && std::isfinite(V[I]) && std::isfinite(ToClip[I]);
  }
  GLMultiplyRight(ToClip, V);
  return Finite ? ToClip : TGLMatrixD{};
}

TGLBoxPlace GLPlaceBox(const TGLMatrixD& ToClip, const float* Lo, const float* Hi) {
  int Beyond[6] = {0, 0, 0, 0, 0, 0};
  bool Within = true;
  for (int Corner = 0; Corner < 8; ++Corner) {
    // Bits 0, 1 and 2 of Corner pick Hi over Lo on x, y and z, so the eight values visit every
    // corner.
    const double P[3] = {(Corner & 1) ? Hi[0] : Lo[0], (Corner & 2) ? Hi[1] : Lo[1], (Corner & 4) ? Hi[2] : Lo[2]};
    double Clip[4];
    for (int K = 0; K < 4; ++K)
      Clip[K] = ToClip[K] * P[0] + ToClip[4 + K] * P[1] + ToClip[8 + K] * P[2] + ToClip[12 + K];
    GLCountBeyondPlanes(Clip, Beyond);
    const double W = Clip[3], Margin = 1e-3 * std::fabs(W);
    // Inside needs W > 0 and each coordinate below W less 0.1%. With W = 2, every |x|, |y| and |z|
    // must stay below 1.998.
    for (int K = 0; K < 3; ++K) Within = Within && W > 0 && std::fabs(Clip[K]) < W - Margin;
  }
  for (int N : Beyond)
    if (N == 8) return TGLBoxPlace::Outside;
  return Within ? TGLBoxPlace::Inside : TGLBoxPlace::Across;
}
