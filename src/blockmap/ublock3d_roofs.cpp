// Roof-like shapes built straight from quads of the template: pyramids, the
// low ridge pieces that join into roofs, the quarter vault, the corner where
// two vaults meet, and arches.
#include <GL/gl.h>

#include <cmath>
#include <utility>

#include "blockmap/ublock3d.h"
#include "view/uglcounter.h"
#include "view/ugldraw.h"

namespace {
constexpr double DegToRad = 3.14159265358979323846 / 180.0;

// Profile angle of point i of the five-segment curves: 18 i degrees.
double Cos18(int I) { return std::cos(18.0 * I * DegToRad); }
double Sin18(int I) { return std::sin(18.0 * I * DegToRad); }

// Direction d of the explicitly turned shapes: d steps of (x, y, z) -> (z, y, -x).
TVector3f Turn(TVector3f P, int D) {
  for (int K = 0; K < D; ++K) P = TVector3f{P.Z, P.Y, -P.X};
  return P;
}


// Exact plane values after turning: the profile ends are -1 and 1 exactly.
float Snap(double V) {
  const float F = static_cast<float>(V);
  return std::fabs(F - 1.0f) < 1e-6f ? 1.0f : (std::fabs(F + 1.0f) < 1e-6f ? -1.0f : F);
}

using TQuad = std::array<TVector3f, 4>;

// Which box face a side quad shows, from the plane x = +-1 or z = +-1 it lies in.
int SideFace(const TQuad& Q) {
  const bool InX = Q[0].X == Q[1].X && Q[1].X == Q[2].X && Q[2].X == Q[3].X;
  if (InX) return Q[0].X < 0 ? 3 : 4;
  return Q[0].Z > 0 ? 1 : 2;
}

// The corners of a quad go to template slots 1..4 (a triangle repeats its last).
void PlaceQuad(TShapeContext& C, const TQuad& Q) {
  for (int K = 0; K < 4; ++K) C.TemplateSlot(K + 1) = Q[static_cast<size_t>(K)];
}
}  // namespace

// ---- pyramids ----------------------------------------------------------------

void Tblock3d::DrawPyramid(TShapeContext& C, int Kind) const {
  if (C.ShadowPass && !C.ExportMode) ComputeShadowDirection(C);
  C.ResetCubeTemplate();
  float Base = -1;
  if (Kind == 0) {
    for (int S : {1, 2, 5, 6}) C.TemplateSlot(S).Y = -0.75f;
    DrawBox(C);
    C.TemplateSlot(0) = TVector3f{0, 0.25f, 0};
    Base = -0.75f;
  } else if (Kind == 1) {
    C.TemplateSlot(0) = TVector3f{0, 1, 0};
  }
  BindFaceTexture(C, 5);
  for (int S : {3, 4, 7, 8}) C.TemplateSlot(S).Y = Base;
  EmitQuadXZ(C, 8, 4, 0, 0);
  EmitQuadXZ(C, 4, 3, 0, 0);
  EmitQuadXZ(C, 3, 7, 0, 0);
  EmitQuadXZ(C, 7, 8, 0, 0);
}

// ---- ridge pieces ------------------------------------------------------------

void Tblock3d::DrawHalfWallPiece(TShapeContext& C, int Direction, int Mode) const {
  const int D = WrapDirection(Direction);
  C.ResetCubeTemplate();
  if (Mode == 0) {
    for (int S : {1, 2, 5, 6}) C.TemplateSlot(S).Y = -0.75f;
    DrawBox(C);
  }
  const float W = static_cast<float>((4 - D) * 360 / 4);
  // Capture makes no GL call; it turns its corners by ExportAngle instead.
  if (!C.ExportMode) {
    CountedPushMatrix();
    GLDraw().Rotatef(W, 0, 1, 0);
  }
  C.SetShapeAngles(W);
  ComputeShadowDirection(C);
  BindFaceTexture(C, 5);

  constexpr float E = -0.75f, R = 0.25f;
  auto Quad = [&](TVector3f A, TVector3f B, TVector3f Cc, TVector3f Dd) {
    PlaceQuad(C, {A, B, Cc, Dd});
    EmitQuadXZ(C, 1, 2, 3, 4);
  };
  auto Tri = [&](TVector3f A, TVector3f B, TVector3f Cc) {
    PlaceQuad(C, {A, B, Cc, Cc});
    EmitQuadXZ(C, 1, 2, 3, 3);
  };
  auto Ridge = [&] {
    Quad({-1, E, -1}, {-1, E, 1}, {0, R, 1}, {0, R, -1});
    Quad({1, E, 1}, {1, E, -1}, {0, R, -1}, {0, R, 1});
  };
  switch (Mode) {
    case 0:  // hip end
      Tri({-1, E, 0}, {-1, E, 1}, {0, R, 0});
      Tri({-1, E, 1}, {1, E, 1}, {0, R, 0});
      Tri({1, E, 1}, {1, E, 0}, {0, R, 0});
      Quad({-1, E, -1}, {-1, E, 0}, {0, R, 0}, {0, R, -1});
      Quad({1, E, 0}, {1, E, -1}, {0, R, -1}, {0, R, 0});
      break;
    case 2:  // straight ridge
      Ridge();
      break;
    case 4:  // crossing
      Ridge();
      Quad({-1, E, 1}, {1, E, 1}, {1, R, 0}, {-1, R, 0});
      Quad({1, E, -1}, {-1, E, -1}, {-1, R, 0}, {1, R, 0});
      break;
    case 6:  // T junction
      Ridge();
      Quad({-1, E, 1}, {1, E, 1}, {0, R, 0}, {-1, R, 0});
      Quad({1, E, -1}, {-1, E, -1}, {-1, R, 0}, {0, R, 0});
      break;
    case 8:  // L junction
      Tri({1, E, 1}, {1, E, -1}, {0, R, 0});
      Tri({1, E, -1}, {-1, E, -1}, {0, R, 0});
      Quad({-1, E, 0}, {-1, E, 1}, {0, R, 1}, {0, R, 0});
      Quad({1, E, 1}, {1, E, 0}, {0, R, 0}, {0, R, 1});
      Quad({-1, E, 1}, {0, E, 1}, {0, R, 0}, {-1, R, 0});
      Quad({0, E, -1}, {-1, E, -1}, {-1, R, 0}, {0, R, 0});
      break;
    default:
      break;
  }
  if (!C.ExportMode) CountedPopMatrix();
  C.SetShapeAngles(0);
}

// ---- curved roofs and arches -------------------------------------------------

// Emits direction-0 quads turned to direction D: the upper surface with face 5,
// side walls with the face of the plane they land in, lower face number first.
struct Tblock3d::TTurnedEmitter {
  const Tblock3d& Map;
  TShapeContext& C;
  int D;

  void Upper(const TQuad& Q, bool Bind = true) {
    PlaceTurned(Q);
    if (Bind) Map.BindFaceTexture(C, 5);
    Map.EmitQuadXZ(C, 1, 2, 3, 4);
  }
  void Walls(const TQuad& A, const TQuad& B) {
    TQuad TA = TurnAll(A), TB = TurnAll(B);
    int FA = SideFace(TA), FB = SideFace(TB);
    if (FB < FA) {
      std::swap(TA, TB);
      std::swap(FA, FB);
    }
    Wall(TA, FA);
    Wall(TB, FB);
  }

private:
  TQuad TurnAll(const TQuad& Q) const {
    TQuad T;
    for (size_t K = 0; K < 4; ++K) T[K] = Turn(Q[K], D);
    return T;
  }
  void PlaceTurned(const TQuad& Q) { PlaceQuad(C, TurnAll(Q)); }
  void Wall(const TQuad& T, int Face) {
    PlaceQuad(C, T);
    Map.BindFaceTexture(C, Face);
    if (Face >= 3)
      Map.EmitQuadZY(C, 1, 2, 3, 4);
    else
      Map.EmitQuadXY(C, 1, 2, 3, 4);
  }
};

void Tblock3d::DrawQuarterRoof(TShapeContext& C, int Direction) const {
  if (C.ShadowPass && !C.ExportMode) ComputeShadowDirection(C);
  TTurnedEmitter Out{*this, C, WrapDirection(Direction)};
  for (int I = 0; I < 5; ++I) {
    const float S0 = Snap(2 * Cos18(I) - 1), S1 = Snap(2 * Cos18(I + 1) - 1);
    const float H0 = Snap(2.25 * Sin18(I) - 1), H1 = Snap(2.25 * Sin18(I + 1) - 1);
    Out.Upper({{{-1, H0, S0}, {1, H0, S0}, {1, H1, S1}, {-1, H1, S1}}});
    Out.Walls({{{-1, H1, S1}, {-1, -1, S1}, {-1, -1, S0}, {-1, H0, S0}}},
              {{{1, H0, S0}, {1, -1, S0}, {1, -1, S1}, {1, H1, S1}}});
  }
}

void Tblock3d::DrawArchRoof(TShapeContext& C, int Direction) const {
  if (C.ShadowPass && !C.ExportMode) ComputeShadowDirection(C);
  TTurnedEmitter Out{*this, C, WrapDirection(Direction)};
  auto X = [](int I) { return Snap(2 * Cos18(I) - 1); };
  auto Y = [](int I, int J) { return Snap(2.25 * Sin18(I) * Sin18(J) - 1); };
  for (int I = 0; I < 5; ++I)
    for (int J = 0; J < 5; ++J)
      Out.Upper({{{X(I), Y(I, J), X(J)},
                  {X(I), Y(I, J + 1), X(J + 1)},
                  {X(I + 1), Y(I + 1, J + 1), X(J + 1)},
                  {X(I + 1), Y(I + 1, J), X(J)}}});
}

void Tblock3d::DrawArch(TShapeContext& C, int Direction, int Side) const {
  if (Side != 0 && Side != 1) return;
  if (C.ShadowPass && !C.ExportMode) ComputeShadowDirection(C);
  TTurnedEmitter Out{*this, C, WrapDirection(Direction)};
  struct TZY {
    float Z, Y;
  };
  auto Outer = [&](int I) -> TZY {
    return {Snap(2 * Cos18(I) - 1), Side == 0 ? Snap(2 * Sin18(I) - 1) : 1.0f};
  };
  auto Inner = [&](int I) -> TZY {
    if (Side == 0) return {Snap(2 * Cos18(I) - 1.25), Snap(2 * Sin18(I) - 1.15)};
    return {Snap(2 * Cos18(I) - 1), Snap(2 * Sin18(I) - 1.1)};
  };
  auto P = [](float X, TZY A) { return TVector3f{X, A.Y, A.Z}; };
  for (int I = 0; I < 5; ++I) {
    const TZY O0 = Outer(I), O1 = Outer(I + 1), I0 = Inner(I), I1 = Inner(I + 1);
    Out.Upper({{P(-1, O0), P(1, O0), P(1, O1), P(-1, O1)}});
    Out.Walls({{P(-1, O1), P(-1, I1), P(-1, I0), P(-1, O0)}}, {{P(1, O0), P(1, I0), P(1, I1), P(1, O1)}});
    // The underside shows the side texture bound last.
    Out.Upper({{P(-1, I0), P(-1, I1), P(1, I1), P(1, I0)}}, false);
  }
}
