// The direct back end that leaves out filled primitives wholly outside the
// view volume.
#include <GL/gl.h>

#include <cmath>

#include "view/ugldraw.h"

namespace {

// Only the modes that fill area count here; points and lines return false, so Begin passes them
// straight to GL and no vertex of theirs is ever held back.
bool Filled(GLenum Mode) {
  switch (Mode) {
    case GL_TRIANGLES:
    case GL_TRIANGLE_STRIP:
    case GL_TRIANGLE_FAN:
    case GL_QUADS:
    case GL_QUAD_STRIP:
    case GL_POLYGON: return true;
    default: return false;
  }
}

}  // namespace

TGLViewCulling::TGLViewCulling() {
  GLint Compiling = 0, Mode = 0;
  // A nonzero GL_LIST_INDEX means a display list is being compiled; a primitive left out then
  // would be missing from the list itself, so FUsable stays false.
  glGetIntegerv(GL_LIST_INDEX, &Compiling);
  glGetIntegerv(GL_MATRIX_MODE, &Mode);
  float Model[16], Projection[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, Model);
  glGetFloatv(GL_PROJECTION_MATRIX, Projection);
  TGLMatrixD M{};
  bool Finite = true;
  for (size_t I = 0; I < 16; ++I) {
    M[I] = Model[I];
    FProjection[I] = Projection[I];
    Finite = Finite && std::isfinite(Model[I]) && std::isfinite(Projection[I]);
  }
  FOrigin = M;
  // Restart comes before MatrixMode because it puts the track back on the modelview; GL's actual
  // mode is then applied, so if the projection is current, later matrix calls on it lose the
  // track.
  FTrack.Restart(M);
  FTrack.MatrixMode(static_cast<GLenum>(Mode));
  FUsable = Compiling == 0 && Finite;
}

// Each matrix call updates the track before GL gets it, so Top() always matches the modelview that
// the next vertex is drawn under.
void TGLViewCulling::MatrixMode(GLenum Mode) {
  FTrack.MatrixMode(Mode);
  TGLDirect::MatrixMode(Mode);
}

void TGLViewCulling::PushMatrix() {
  FTrack.Push();
  TGLDirect::PushMatrix();
}

void TGLViewCulling::PopMatrix() {
  FTrack.Pop();
  TGLDirect::PopMatrix();
}

void TGLViewCulling::LoadIdentity() {
  FTrack.LoadIdentity();
  TGLDirect::LoadIdentity();
}

void TGLViewCulling::Translatef(float X, float Y, float Z) {
  FTrack.Translate(X, Y, Z);
  TGLDirect::Translatef(X, Y, Z);
}

void TGLViewCulling::Rotatef(float Deg, float X, float Y, float Z) {
  FTrack.Rotate(Deg, X, Y, Z);
  TGLDirect::Rotatef(Deg, X, Y, Z);
}

void TGLViewCulling::Scalef(float X, float Y, float Z) {
  FTrack.Scale(X, Y, Z);
  TGLDirect::Scalef(X, Y, Z);
}

void TGLViewCulling::Begin(GLenum Mode) {
  if (!FUsable || FTrack.Lost() || FInPrimitive || !Filled(Mode)) {
    TGLDirect::Begin(Mode);
    return;
  }
  // From here until End nothing reaches GL; every call is queued in FCalls so that End can drop
  // the whole primitive.
  FInPrimitive = true;
  FMode = Mode;
  FCalls.clear();
  FVertices = 0;
  for (int& N : FBeyond) N = 0;
}

void TGLViewCulling::Vertex3f(float X, float Y, float Z) {
  if (!FInPrimitive) {
    TGLDirect::Vertex3f(X, Y, Z);
    return;
  }
  FCalls.push_back({TCall::Vertex, 0, {X, Y, Z, 1}});
  // Where GL puts it.
  const TGLMatrixD& M = FTrack.Top();
  double Eye[4], Clip[4];
  // Eye = M * (X, Y, Z, 1) with M column-major: row K of column c is M[4c + K]. For example, a
  // translation of (0, 0, -5) puts the origin at eye z = -5 through M[14].
  for (int K = 0; K < 4; ++K) Eye[K] = M[K] * X + M[4 + K] * Y + M[8 + K] * Z + M[12 + K];
  for (int K = 0; K < 4; ++K)
    Clip[K] = FProjection[K] * Eye[0] + FProjection[4 + K] * Eye[1] + FProjection[8 + K] * Eye[2] +
              FProjection[12 + K] * Eye[3];
  GLCountBeyondPlanes(Clip, FBeyond);
  ++FVertices;
}

void TGLViewCulling::End() {
  if (!FInPrimitive) {
    TGLDirect::End();
    return;
  }
  FInPrimitive = false;
  bool Out = false;
  // The primitive is out only when a single plane has all the vertices beyond it. With FVertices
  // at 0, every count of 0 would equal it, hence the guard: an empty primitive is still sent.
  for (int N : FBeyond) Out = Out || (FVertices > 0 && static_cast<size_t>(N) == FVertices);
  if (!Out) TGLDirect::Begin(FMode);
  // Attribute calls are sent even for a primitive left out, so the normal, texture coordinates and
  // colour left current match what GL would hold.
  for (const TCall& C : FCalls) {
    switch (C.Kind) {
      case TCall::Vertex:
        if (!Out) TGLDirect::Vertex3f(C.F[0], C.F[1], C.F[2]);
        break;
      case TCall::Normal: TGLDirect::Normal3f(C.F[0], C.F[1], C.F[2]); break;
      case TCall::TexCoord: TGLDirect::TexCoord2f(C.F[0], C.F[1]); break;
      case TCall::MultiTexCoord: TGLDirect::MultiTexCoord2f(C.Unit, C.F[0], C.F[1]); break;
      case TCall::Colour3: TGLDirect::Color3f(C.F[0], C.F[1], C.F[2]); break;
      case TCall::Colour4: TGLDirect::Color4f(C.F[0], C.F[1], C.F[2], C.F[3]); break;
    }
  }
  if (!Out) {
    TGLDirect::End();
  } else {
    const size_t N = FVertices;
    // Example: 6 quad-strip vertices count as 4 triangles, and 8 quad vertices as 2 quads of 2
    // triangles each.
    FLeftOut += FMode == GL_TRIANGLES ? N / 3 : FMode == GL_QUADS ? N / 4 * 2 : N >= 3 ? N - 2 : 0;
  }
  FCalls.clear();
}

// Inside a held primitive, attributes queue in order with the vertices; outside one, they go
// straight to GL.
void TGLViewCulling::Normal3f(float X, float Y, float Z) {
  if (FInPrimitive)
    FCalls.push_back({TCall::Normal, 0, {X, Y, Z, 0}});
  else
    TGLDirect::Normal3f(X, Y, Z);
}

void TGLViewCulling::TexCoord2f(float U, float V) {
  if (FInPrimitive)
    FCalls.push_back({TCall::TexCoord, 0, {U, V, 0, 0}});
  else
    TGLDirect::TexCoord2f(U, V);
}

void TGLViewCulling::MultiTexCoord2f(GLenum Unit, float U, float V) {
  if (FInPrimitive)
    FCalls.push_back({TCall::MultiTexCoord, Unit, {U, V, 0, 0}});
  else
    TGLDirect::MultiTexCoord2f(Unit, U, V);
}

void TGLViewCulling::Color3f(float R, float G, float B) {
  if (FInPrimitive)
    FCalls.push_back({TCall::Colour3, 0, {R, G, B, 1}});
  else
    TGLDirect::Color3f(R, G, B);
}

void TGLViewCulling::Color4f(float R, float G, float B, float A) {
  if (FInPrimitive)
    FCalls.push_back({TCall::Colour4, 0, {R, G, B, A}});
  else
    TGLDirect::Color4f(R, G, B, A);
}
