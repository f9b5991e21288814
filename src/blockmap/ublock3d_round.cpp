// Round shapes: towers, columns, tapered, capped and flared columns and
// square stacks (block types 58 to 74), built from rings of quads between two
// circles, each quad drawn, captured or shadowed by its own emitter.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <numbers>

#include "blockmap/ublock3d.h"
#include "export/uvogobj.h"
#include "view/ugldraw.h"
#include "view/uglcounter.h"

enum TRoundRingKind { rkPlanar, rkPlanarWavy, rkWrapped, rkWrappedWavy };

// One ring: N quads between circle 1 (radius R1 at height Y1) and circle 2.
struct Tblock3d::TRoundRing {
  TRoundRingKind Kind;
  int N;
  float S;  // start angle, degrees
  float R1, Y1, R2, Y2;
  float U;  // texture repeat of the wrapped rings
};

namespace {

using TRing = Tblock3d::TRoundRing;

enum TRoundExtra { reNone, reBase, reTop };

struct TRoundShape {
  int Count;
  TRing Rings[5];
  TRoundExtra Extra;
};

constexpr TRing Wrapped(int N, float R1, float Y1, float R2, float Y2, float U) {
  return {rkWrapped, N, 0, R1, Y1, R2, Y2, U};
}
constexpr TRing Planar(float R1, float Y1, float R2, float Y2) { return {rkPlanar, 4, 45, R1, Y1, R2, Y2, 4}; }

// Types 58 to 74 in order.
const TRoundShape RoundShapes[17] = {
    {1, {Wrapped(16, 1.0f, -1, 1.0f, 1, 4)}, reNone},                        // 58
    {1, {Wrapped(16, 1.0f, -1, 1.0f, 1, 4)}, reNone},                        // 59
    {1, {Wrapped(12, 0.4f, -1, 0.4f, 1, 2)}, reNone},                        // 60
    {1, {Wrapped(12, 0.4f, -1, 0.4f, 1, 2)}, reBase},                        // 61
    {1, {Wrapped(12, 0.4f, -1, 0.4f, 1, 2)}, reNone},                        // 62
    {1, {Wrapped(12, 0.5f, -0.8f, 0.45f, 1, 2)}, reBase},                    // 63
    {1, {Wrapped(12, 0.45f, -1, 0.4f, 1, 2)}, reNone},                       // 64
    {1, {Wrapped(12, 0.4f, -1, 0.35f, 1, 2)}, reNone},                       // 65
    {1, {{rkWrappedWavy, 12, 0, 0.45f, -1, 0.425f, 0, 2}}, reNone},          // 66
    {1, {{rkWrappedWavy, 12, 0, 0.35f, -1, 0.375f, 0, 2}}, reNone},          // 67
    {3,
     {Wrapped(12, 0.35f, -1, 0.32f, 0.7f, 2), Wrapped(12, 0.32f, 0.7f, 0.75f, 0.9f, 2),
      Wrapped(12, 0.75f, 0.9f, 0.75f, 1.0f, 2)},
     reNone},  // 68
    {5,
     {Planar(0.9f, 0.5f, 1.33f, 0.8f), Planar(1.33f, 0.5f, 0.9f, 0.5f), Planar(1.33f, -0.4f, 1.33f, 0.5f),
      Planar(0.5f, -0.99f, 0.8f, -0.4f), Planar(0.1f, -1, 0.5f, -0.99f)},
     reTop},  // 69
    {4,
     {Planar(0.9f, 0.5f, 1.33f, 0.8f), Planar(0.8f, 0.2f, 0.9f, 0.5f), Planar(0.5f, -1, 0.8f, 0.2f),
      Planar(0.01f, -1, 0.5f, -1)},
     reTop},  // 70
    {5,
     {Planar(0.85f, 0.5f, 1.33f, 0.8f), Planar(0.85f, -0.6f, 0.85f, 0.5f), Planar(0.95f, -0.6f, 0.85f, -0.6f),
      Planar(0.85f, -0.85f, 0.95f, -0.6f), Planar(0.85f, -1, 0.85f, -0.85f)},
     reTop},  // 71
    {1, {Planar(0.5f, -0.5f, 0.5f, 1)}, reBase},                       // 72
    {1, {Planar(0.5f, -1, 0.5f, 1)}, reNone},                          // 73
    {1, {{rkPlanarWavy, 4, 45, 0.5f, -1, 0.5f, 0.25f, 4}}, reNone},    // 74
};

float HeightV(float Y) { return (1 - Y) / 2; }

}  // namespace

// The ring state of one call and its emitters; corners are free points.
struct Tblock3d::TRoundQuad {
  TVector3f C[4];
  float U[4] = {0, 0, 0, 0}, V[4] = {0, 0, 0, 0};
};

void Tblock3d::RoundEmitQuad(TShapeContext& C, const TRoundQuad& Q, int Face) const {
  CheckRange(Face, 1, 6, "face");
  if (C.ExportMode) {
    RoundExportQuad(C, Q, Face);
    return;
  }
  TVector3f N;
  RoundQuadNormal(Q, N);
  IGLDraw& G = GLDraw();
  if (C.ShadowPass) {
    RoundShadowQuad(C, Q, N);
    return;
  }
  BindFaceNames(C, Face);
  // A fan from the first corner folds a bent quad where its captured face does.
  G.Begin(GL_TRIANGLE_FAN);
  G.Normal3f(N.X, N.Y, N.Z);
  for (int K = 0; K < 4; ++K) {
    MultiTexCoord2f(GL_TEXTURE0_ARB, Q.U[K], Q.V[K]);
    MultiTexCoord2f(GL_TEXTURE1_ARB, Q.U[K], Q.V[K]);
    G.Vertex3f(Q.C[K].X, Q.C[K].Y, Q.C[K].Z);
  }
  G.End();
}

void Tblock3d::RoundQuadNormal(const TRoundQuad& Q, TVector3f& N) const {
  // A ring quad can shrink to a triangle at either end (a cap's centre, a
  // ring of radius 0): take the first corner triple that spans a plane.
  TriangleNormal(N.X, N.Y, N.Z, Q.C[0].X, Q.C[0].Y, Q.C[0].Z, Q.C[1].X, Q.C[1].Y, Q.C[1].Z, Q.C[2].X, Q.C[2].Y,
                 Q.C[2].Z);
  if (N.X == 0 && N.Y == 0 && N.Z == 0)
    TriangleNormal(N.X, N.Y, N.Z, Q.C[0].X, Q.C[0].Y, Q.C[0].Z, Q.C[2].X, Q.C[2].Y, Q.C[2].Z, Q.C[3].X,
                   Q.C[3].Y, Q.C[3].Z);
}

void Tblock3d::RoundExportQuad(const TShapeContext& C, const TRoundQuad& Q, int Face) const {
  if (!C.ExportMode || ExportTarget == nullptr) return;
  int32_t Index[4];
  for (int K = 0; K < 4; ++K) {
    Index[K] = CaptureCorner(C, Q.C[K]);
  }
  RoundAddExportFace(C, Q, Face, Index);
}

void Tblock3d::RoundAddExportFace(const TShapeContext& C, const TRoundQuad& Q, int Face,
                                  const int32_t (&Index)[4]) const {
  const int32_t F = ExportTarget->Faces.AddFace(Index[0], Index[1], Index[2], Index[3]);
  if (F < 0) return;
  TSurfRec& R = ExportTarget->Faces.Faces[F];
  R.TextureId = static_cast<int32_t>(C.FaceColorNames[static_cast<size_t>(Face)]);
  for (int K = 0; K < 4; ++K) {
    R.Corners[K + 1].U = Q.U[K];
    R.Corners[K + 1].V = Q.V[K];
  }
}

void Tblock3d::RoundShadowQuad(TShapeContext& C, const TRoundQuad& Q, const TVector3f& N) const {
  if (!C.ShadowDirectionSet) C.ShadowDirectionInherited = true;
  if (Vec3Dot(C.ShadowDirection, N) < 0) return;
  CountedPushMatrix();
  IGLDraw& G = GLDraw();
  G.Begin(GL_QUAD_STRIP);
  for (int K = 0; K <= 4; ++K) {
    const TVector3f& P = Q.C[K % 4];
    TVector3f E;
    ShadowPoint(C, P, E);
    G.Vertex3f(E.X, E.Y, E.Z);
    G.Vertex3f(P.X, P.Y, P.Z);
  }
  G.End();
  CountedPopMatrix();
}

void Tblock3d::RoundRing(TShapeContext& C, const TRoundRing& Ring) const {
  const double Pi = std::numbers::pi;
  const bool Wavy = Ring.Kind == rkPlanarWavy || Ring.Kind == rkWrappedWavy;
  const bool Planar = Ring.Kind == rkPlanar || Ring.Kind == rkPlanarWavy;
  TRoundQuad Q;
  for (int I = 0; I < Ring.N; ++I) {
    const float A0 = static_cast<float>(2 * Pi * I / Ring.N + Ring.S * Pi / 180);
    const float A1 = static_cast<float>(2 * Pi * (I + 1) / Ring.N + Ring.S * Pi / 180);
    // The ripple of the planar ring follows sin a, the wrapped one sin 2a.
    const float W0 = !Wavy ? 0 : 0.2f * std::sin(Planar ? A0 : 2 * A0);
    const float W1 = !Wavy ? 0 : 0.2f * std::sin(Planar ? A1 : 2 * A1);
    Q.C[0] = Vec3Make(Ring.R1 * std::cos(A0), Ring.Y1, Ring.R1 * std::sin(A0));
    Q.C[1] = Vec3Make(Ring.R2 * std::cos(A0), Ring.Y2 + W0, Ring.R2 * std::sin(A0));
    Q.C[2] = Vec3Make(Ring.R2 * std::cos(A1), Ring.Y2 + W1, Ring.R2 * std::sin(A1));
    Q.C[3] = Vec3Make(Ring.R1 * std::cos(A1), Ring.Y1, Ring.R1 * std::sin(A1));
    if (Planar) {
      // Planar rings serve squares (N = 4); later segments keep the previous u.
      if (I < 4)
        for (int K = 0; K < 4; ++K) Q.U[K] = (I % 2 == 0 ? Q.C[K].X : Q.C[K].Z) / 2 + 0.5f;
    } else {
      const float U0 = Ring.U * (1 - static_cast<float>(I) / Ring.N);
      const float U1 = Ring.U * (1 - static_cast<float>(I + 1) / Ring.N);
      Q.U[0] = Q.U[1] = U0;
      Q.U[2] = Q.U[3] = U1;
    }
    for (int K = 0; K < 4; ++K) Q.V[K] = HeightV(Q.C[K].Y);
    RoundEmitQuad(C, Q, 1);
    if (Wavy) {
      TRoundQuad Cap;
      Cap.C[0] = Q.C[2];
      Cap.C[1] = Q.C[1];
      Cap.C[2] = Cap.C[3] = Vec3Make(0, Ring.Y2, 0);
      for (int K = 0; K < 4; ++K) {
        Cap.U[K] = Cap.C[K].X;
        Cap.V[K] = Cap.C[K].Z;
      }
      RoundEmitQuad(C, Cap, 5);
    }
  }
}

void Tblock3d::DrawRoundShape(TShapeContext& C, int BlockType, int /*Direction*/) const {
  CountedPushMatrix();
  if (BlockType >= 58 && BlockType <= 74) {
    // Round shapes are never turned: their shadows run along the light as it
    // is, never along a direction left by an earlier cell.
    Vec3Scale(LightVector, C.ShadowDirection, std::fabs(C.CurrentLayer));
    C.ShadowDirectionSet = true;
    const TRoundShape& Round = RoundShapes[BlockType - 58];
    if (Round.Extra == reBase) {
      C.ResetCubeTemplate();
      for (int K : {1, 2, 5, 6}) C.Template[K].Y = -0.5f;
      for (int K : {3, 4, 7, 8}) C.Template[K].Y = -0.8f;
      for (int K = 1; K <= 4; ++K) C.FaceColorNames[K] = C.FaceColorNames[5];
      DrawBox(C);
    } else if (Round.Extra == reTop) {
      C.ResetCubeTemplate();
      for (int K : {1, 2, 5, 6}) C.Template[K].Y = 1;
      for (int K : {3, 4, 7, 8}) C.Template[K].Y = 0.8f;
      DrawBox(C);
    }
    for (int R = 0; R < Round.Count; ++R) RoundRing(C, Round.Rings[R]);
  }
  CountedPopMatrix();
}
