// The drawers of the plants and billboards: grass quads, the three trees
// (trunk tubes along Bezier curves, leaf rings or a foliage cone) and the
// billboard quad that turns towards the viewer.
#include <algorithm>
#include <cmath>
#include <memory>

#include "scene/uiplant.h"
#include "scene/uspline.h"
#include "view/ugldraw.h"

namespace {
// The values index the three-entry Height table in DrawTree; in both of its switches, any value
// other than Coconut or Palm takes the pine branch.
enum TTree { Coconut = 0, Palm = 1, Pine = 2 };

constexpr float TrunkR = 0.6f, TrunkG = 0.5f, TrunkB = 0.3f;
constexpr float LeafR = 0.5f, LeafG = 0.6f, LeafB = 0.5f;
// With 6 segments a tube is drawn as 6 rows of 6 quads each, from t = 0 to t = 1 along its curve.
constexpr int TubeSides = 6, TubeSegments = 6;
constexpr float TrunkRadiusTop = 0.08f;

// Texels with alpha of 0.3 or less are dropped and culling is off, so both faces of a leaf quad
// show; DrawTree turns culling back on and alpha test and blending off afterwards.
void BlendedLeafState(IGLDraw& G) {
  G.Enable(GL_BLEND);
  G.DepthFunc(GL_LEQUAL);
  G.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  G.Enable(GL_ALPHA_TEST);
  G.AlphaFunc(GL_GREATER, 0.3f);
  G.Disable(GL_CULL_FACE);
}

// The texture coordinate is set before the vertex because the vertex call takes the texture
// coordinate that is current at that moment.
void Vertex(IGLDraw& G, float U, float V, float X, float Y, float Z) {
  G.TexCoord2f(U, V);
  G.Vertex3f(X, Y, Z);
}

struct TPoint {
  float X = 0, Y = 0, Z = 0;
};

TPoint CurveAt(Tspline3d& Spline, float T) {
  TPoint P;
  Spline.GetPoint(T, P.X, P.Y, P.Z);
  return P;
}

// One ring of five leaves, each of five segments along the ring's curve. The
// droop of a segment's outer and inner edges comes from Droop (m, dA, dB).
template <typename TDroop>
void DrawLeafRing(IGLDraw& G, Tspline3d& Spline, float TurnOffset, TDroop Droop) {
  // The five leaves are 72 degrees apart (5 × 72 = 360), turned together by TurnOffset; leaf
  // segment M spans t from (M - 1)/5 to M/5 of the curve.
  for (int J = 1; J <= 5; ++J)
    for (int M = 1; M <= 5; ++M) {
      // Each segment pushes its own matrix, so the rotations of earlier segments do not add up.
      G.PushMatrix();
      G.Rotatef(72.0f * J + TurnOffset, 0, 1, 0);
      const TPoint A = CurveAt(Spline, (M - 1) / 5.0f);
      const TPoint B = CurveAt(Spline, M / 5.0f);
      float DA = 0, DB = 0;
      Droop(M, DA, DB);
      G.Begin(GL_QUADS);
      G.Color3f(LeafR, LeafG, LeafB);
      // Each segment draws two quads sharing the curve edge, one hanging to +0.2 and one to -0.2
      // in Z, lowered by DA at the inner end and by DB at the outer end.
      for (const float Side : {0.2f, -0.2f}) {
        G.Normal3f(0, 0.9f, Side > 0 ? 0.1f : -0.1f);
        Vertex(G, 0, 0, A.X, A.Y, A.Z);
        Vertex(G, 1, 0, B.X, B.Y, B.Z);
        Vertex(G, 1, 1, B.X, B.Y - DB, B.Z + Side);
        Vertex(G, 0, 1, A.X, A.Y - DA, A.Z + Side);
      }
      G.End();
      G.PopMatrix();
    }
}

// Corner of a tube ring: the offset from the ring's centre.
TVector3f RingOffset(int Step, int Sides, float Radius, float Azimuth, float Elevation) {
  float X, Y, Z;
  // The first rotation places corner Step around the ring; with Sides 6 and Step 2 the angle is
  // 120 degrees plus Azimuth. The rotations about Z and Y then tilt the ring to the curve's
  // direction.
  RotateX(X, Y, Z, 0, 0, Radius, 360.0f * Step / Sides + Azimuth);
  RotateZ(X, Y, Z, X, Y, Z, Elevation);
  RotateY(X, Y, Z, X, Y, Z, Azimuth);
  return TVector3f{X, Y, Z};
}
}  // namespace

void DrawSplineTube(Tspline3d& Spline, int Sides, int Segments, float RadiusBase, float RadiusTop, float From,
                    float To) {
  IGLDraw& G = GLDraw();
  // Clamped before the conversion so that no value can overflow an int.
  const double Rings = static_cast<double>(Segments) + 1;
  // The ring index is the truncated fraction of Rings; with 6 segments (7 rings) and From 0.5,
  // trunc(3.5) gives 3.
  const int Lo = static_cast<int>(std::clamp(std::trunc(Rings * From), -1.0, Rings + 1));
  const int Hi = static_cast<int>(std::clamp(std::trunc(Rings * To), -1.0, Rings + 1));
  const int First = std::max(Lo, 0);
  const int Last = std::min(Hi, Segments + 1);
  // A range with To below From draws nothing; a range of one or two rings also draws no quads.
  if (Last < First) return;

  TPoint Prev;
  float PrevAz = 0, PrevEl = 0;
  for (int I = First; I <= Last; ++I) {
    TPoint A, B;
    // Each ring takes its direction from its point and a point 0.001 further on; the end rings use
    // 0 and 0.999, so the second point never passes t = 1.
    if (I == First) {
      A = CurveAt(Spline, 0);
      B = CurveAt(Spline, 0.001f);
    } else if (I == Last) {
      A = CurveAt(Spline, 0.999f);
      B = CurveAt(Spline, 1);
    } else {
      A = CurveAt(Spline, static_cast<float>(I - 1) / Segments);
      B = CurveAt(Spline, (static_cast<float>(I - 1) + 0.001f) / Segments);
    }
    float Az, El;
    DirectionToAngles(Az, El, B.X - A.X, B.Y - A.Y, B.Z - A.Z);
    // The first ring has no predecessor, so it takes its own angles.
    if (I == First) {
      PrevAz = Az;
      PrevEl = El;
    }
    // The first two rings only prime the previous ring; from the third on,
    // Last - First - 1 is at least 1.
    if (I >= First + 2) {
      // In the full range, Rows is 6; at I = 2 the row runs from F0 = 0 to F1 = 1/6, with the
      // radius going from RadiusBase to 5/6 RadiusBase + 1/6 RadiusTop.
      const float Rows = static_cast<float>(Last - First - 1);
      const float F0 = static_cast<float>(I - First - 2) / Rows;
      const float F1 = static_cast<float>(I - First - 1) / Rows;
      const float R0 = (1 - F0) * RadiusBase + F0 * RadiusTop;
      const float R1 = (1 - F1) * RadiusBase + F1 * RadiusTop;
      for (int K = 0; K < Sides; ++K) {
        // U wraps the texture once around the ring and V (F0..F1) once along the whole tube.
        const float U0 = static_cast<float>(K) / Sides, U1 = static_cast<float>(K + 1) / Sides;
        const TVector3f P0 = RingOffset(K, Sides, R0, PrevAz, PrevEl);
        const TVector3f A0 = RingOffset(K, Sides, R1, Az, El);
        const TVector3f A1 = RingOffset(K + 1, Sides, R1, Az, El);
        const TVector3f P1 = RingOffset(K + 1, Sides, R0, PrevAz, PrevEl);
        G.Begin(GL_QUADS);
        // The normal of each corner is its offset from the ring's centre, so it points outward
        // with a length equal to that ring's radius.
        G.Normal3f(P0.X, P0.Y, P0.Z);
        Vertex(G, U0, F0, Prev.X + P0.X, Prev.Y + P0.Y, Prev.Z + P0.Z);
        G.Normal3f(A0.X, A0.Y, A0.Z);
        Vertex(G, U0, F1, A.X + A0.X, A.Y + A0.Y, A.Z + A0.Z);
        G.Normal3f(A1.X, A1.Y, A1.Z);
        Vertex(G, U1, F1, A.X + A1.X, A.Y + A1.Y, A.Z + A1.Z);
        G.Normal3f(P1.X, P1.Y, P1.Z);
        Vertex(G, U1, F0, Prev.X + P1.X, Prev.Y + P1.Y, Prev.Z + P1.Z);
        G.End();
      }
    }
    // The next row starts from this ring's centre and angles.
    Prev = A;
    PrevAz = Az;
    PrevEl = El;
  }
}

void TiPlant::DrawGrass(const TVector3f& Pos, float Angle) {
  IGLDraw& G = GLDraw();
  G.Enable(GL_BLEND);
  G.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  G.DepthFunc(GL_LEQUAL);
  G.Enable(GL_ALPHA_TEST);
  G.AlphaFunc(GL_GREATER, 0.3f);
  G.Translatef(Pos.X, Pos.Y, Pos.Z);
  G.Disable(GL_CULL_FACE);
  G.PushMatrix();
  G.Scalef(0.1f, 0.1f, 0.1f);
  G.Scalef(5, 5, 5);
  G.Rotatef(-Angle, 0, 1, 0);
  G.BindTexture(GL_TEXTURE_2D, TexGrass);
  G.Begin(GL_QUADS);
  G.Color3f(1, 1, 1);
  G.Normal3f(0, 1, 0);
  Vertex(G, 0, 0, -1, 1.2f, 0);
  Vertex(G, 1, 0, 1, 1.2f, 0);
  Vertex(G, 1, 1, 1, 0.2f, 0);
  Vertex(G, 0, 1, -1, 0.2f, 0);
  G.End();
  G.PopMatrix();
  G.Disable(GL_ALPHA_TEST);
  G.Disable(GL_BLEND);
}

void TiPlant::DrawTree(const TVector3f& Pos, float S, int Tree) {
  IGLDraw& G = GLDraw();
  // The vertical scale is 5 × S × Height; for a palm at S = 1 that is 2.75, against 0.7 across.
  static constexpr float Height[3] = {1.0f, 0.55f, 1.4f};
  // The sway moves only the tip, so the trunk bends towards it, and it grows with S.
  const float Sx = SwayX * S, Sz = SwayZ * S;
  G.PushMatrix();
  G.Translatef(Pos.X, Pos.Y, Pos.Z);
  // This scale stays in force while the leaves are drawn, so the crowns are stretched with the
  // trunk.
  G.Scalef(0.5f * S + 0.2f, 5 * S * Height[Tree], 0.5f * S + 0.2f);

  auto Spline = std::make_unique<Tspline3d>();
  // The tip of the trunk, where the crown sits.
  TPoint Tip;
  GLuint Trunk = 0, Leaf = 0;
  float RadiusBase = 0.2f;
  switch (Tree) {
    case Coconut:
      Tip = {0.3f + Sx, 0.99f, Sz};
      Spline->SetPoints(0, 0, 0, 0.1, 0.33, 0, 0.2, 0.66, 0, Tip.X, Tip.Y, Tip.Z);
      Trunk = TexCoconutTree;
      Leaf = TexCoconutLeaf;
      break;
    case Palm:
      Tip = {0.1f + Sx, 0.99f, Sz};
      Spline->SetPoints(0, 0, 0, 0.05, 0.33, 0, 0.1, 0.66, 0, Tip.X, Tip.Y, Tip.Z);
      Trunk = TexPalmTree;
      Leaf = TexPalmLeaf;
      break;
    default:
      Tip = {Sx, 0.99f, Sz};
      Spline->SetPoints(0, 0, 0, 0, 0.33, 0, 0, 0.66, 0, Tip.X, Tip.Y, Tip.Z);
      Trunk = TexPineTree;
      Leaf = TexPineLeaf;
      // The pine trunk starts thicker, at 0.3 against 0.2.
      RadiusBase = 0.3f;
      break;
  }
  G.Color3f(TrunkR, TrunkG, TrunkB);
  G.BindTexture(GL_TEXTURE_2D, Trunk);
  DrawSplineTube(*Spline, TubeSides, TubeSegments, RadiusBase, TrunkRadiusTop, 0, 1);

  G.BindTexture(GL_TEXTURE_2D, Leaf);
  BlendedLeafState(G);
  switch (Tree) {
    case Coconut: DrawCoconutLeaves(Tip.X, Tip.Y, Tip.Z); break;
    case Palm: DrawPalmLeaves(Tip.X, Tip.Y, Tip.Z); break;
    default:
      // The foliage: a cone along a second curve over the upper trunk.
      Spline->SetPoints(0, 0.4, 0, 0, 0.73, 0, 0, 1.06, 0, Sx, 1.39, Sz);
      // The cone runs from radius 1.4 at its base down to the trunk's top radius, with the leaf
      // texture still bound.
      G.Color3f(TrunkR, TrunkG, TrunkB);
      DrawSplineTube(*Spline, TubeSides, TubeSegments, 1.4f, TrunkRadiusTop, 0, 1);
      break;
  }
  // This undoes the state that BlendedLeafState set for the leaves.
  G.Enable(GL_CULL_FACE);
  G.Disable(GL_ALPHA_TEST);
  G.Disable(GL_BLEND);
  Spline.reset();
  G.PopMatrix();
}

void TiPlant::DrawCoconut(const TVector3f& Pos, float S) { DrawTree(Pos, S, Coconut); }
void TiPlant::DrawPalm(const TVector3f& Pos, float S) { DrawTree(Pos, S, Palm); }
void TiPlant::DrawPine(const TVector3f& Pos, float S) { DrawTree(Pos, S, Pine); }
// The maple has no model yet: its items draw nothing.
void TiPlant::DrawMaple(const TVector3f&, float) {}

void TiPlant::DrawCoconutLeaves(float X, float Y, float Z) {
  IGLDraw& G = GLDraw();
  G.PushMatrix();
  // The crown is drawn in the tree's scaled space, since DrawTree's matrix is still pushed.
  G.Translatef(X, Y, Z);
  auto Spline = std::make_unique<Tspline3d>();
  // Ring A: long leaves whose edges step down from segment to segment.
  Spline->SetPoints(0, 0, 0, 1, 0.1, 0, 1.5, 0.12, 0, 2, -0.11, 0);
  DrawLeafRing(G, *Spline, 0, [](int M, float& DA, float& DB) {
    DB = 0.25f * M / 5;
    // At M = 5, DB = 0.25 and DA = 0.245, while segment 4 ends with DB = 0.2, so the edge steps at
    // every joint.
    DA = 0.25f * (M - 0.1f) / 5;
  });
  // Ring B: shorter leaves, rising.
  Spline->SetPoints(0, 0, 0, 0.5, 0.2, 0, 1, 0.3, 0, 1.5, 0.4, 0);
  // Ring B is turned 16 degrees from ring A.
  DrawLeafRing(G, *Spline, 16, [](int M, float& DA, float& DB) { DB = DA = 0.15f * M / 5; });
  G.PopMatrix();
}

void TiPlant::DrawPalmLeaves(float X, float Y, float Z) {
  IGLDraw& G = GLDraw();
  G.PushMatrix();
  G.Translatef(X, Y, Z);
  auto Spline = std::make_unique<Tspline3d>();
  // Both rings: continuous strips whose edges hang lower towards the tip.
  Spline->SetPoints(0, 0, 0, 1, 0.3, 0, 1.5, 0.6, 0, 2.3, 0.5, 0);
  DrawLeafRing(G, *Spline, 0, [](int M, float& DA, float& DB) {
    DB = 0.25f * M / 5;
    // DA of segment M equals DB of segment M - 1, e.g. 0.2 for both at the joint between segments
    // 4 and 5.
    DA = 0.25f * (M - 1) / 5;
  });
  Spline->SetPoints(0, 0, 0, 0.6, 0.4, 0, 0.9, 0.8, 0, 1.2, 0.7, 0);
  DrawLeafRing(G, *Spline, 16, [](int M, float& DA, float& DB) {
    DB = 0.15f * M / 5;
    DA = 0.15f * (M - 1) / 5;
  });
  G.PopMatrix();
}

void TiPlant::DrawObject2D(int Kind, const TVector3f& Pos) {
  const int K = Kind - Object2DKindBase;
  // Only numbers from 1 to the lower of Obj2DCount and MaxObjects2D are drawn, and an entry with a
  // zero scale is skipped.
  if (K < 1 || K > Obj2DCount || K > MaxObjects2D || Obj2DScale[K] == 0) return;
  IGLDraw& G = GLDraw();
  G.DepthFunc(GL_LEQUAL);
  G.Enable(GL_ALPHA_TEST);
  G.AlphaFunc(GL_GREATER, 0.14f);
  G.Translatef(Pos.X, Pos.Y, Pos.Z);
  G.Disable(GL_CULL_FACE);
  // Only the blended kind is blended; the other kinds rely on the alpha test at 0.14 alone.
  if (Obj2DKind[K] == Object2DBlended) {
    G.Enable(GL_BLEND);
    G.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  } else {
    G.Disable(GL_BLEND);
  }
  G.PushMatrix();
  G.Scalef(0.1f, 0.1f, 0.1f);
  G.Rotatef(-Yaw, 0, 1, 0);
  // The quad leans back by half the camera's downward angle, at most 45
  // degrees; a camera looking up leaves it upright.
  if (Pitch < 0) Pitch = 0;
  // The clamp is written back to the member Pitch. For example, 300 becomes 0 (no lean), 120
  // becomes 90 (a 45-degree lean) and 60 gives a 30-degree lean.
  if (Pitch > 270) Pitch = 0;
  if (Pitch > 90) Pitch = 90;
  G.Rotatef(-Pitch / 2, 1, 0, 0);
  // The scales 0.1 × 20 make 2, so at unit scales the quad is 4 wide and rises from 0.1 to 4.1
  // above Pos.
  G.Scalef(20, 20, 20);
  G.Scalef(Obj2DScale[K], Obj2DScale[K], Obj2DScale[K]);
  G.Scalef(Obj2DScaleX[K], Obj2DScaleY[K], 1);
  G.BindTexture(GL_TEXTURE_2D, Obj2DTexture[K]);
  G.Begin(GL_QUADS);
  G.Color3f(1, 1, 1);
  G.Normal3f(0, 0, 1);
  Vertex(G, 0, 0.01f, -1, 2.05f, 0);
  Vertex(G, 1, 0.01f, 1, 2.05f, 0);
  Vertex(G, 1, 1, 1, 0.05f, 0);
  Vertex(G, 0, 1, -1, 0.05f, 0);
  G.End();
  G.PopMatrix();
  G.Disable(GL_ALPHA_TEST);
  G.Disable(GL_BLEND);
}
