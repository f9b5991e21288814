// Door leaves swinging with the animation phase, shadow volumes of the shapes
// of this family, the round shapes' rings and normals, and the cells that
// draw nothing or carry odd directions.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "support/glrecorder.h"
#include "blockmap/shape_access.h"
#include "shapes2_fixture.h"
#include "view/ugldraw.h"

namespace {

// Vertices of the last six recorded polygons: the door leaf, drawn last.
std::vector<TVector3f> LeafVertices(const TGLRecorder& R) {
  std::vector<TVector3f> V;
  const size_t N = R.Primitives.size();
  for (size_t I = N - 6; I < N; ++I)
    for (const TRecordedVertex& P : R.Primitives[I].Vertices) V.push_back(P.Pos);
  return V;
}

std::vector<TVector3f> DrawnLeaf(TShapeCellFixture& F, float Phase) {
  F.Map->AnimPhase = Phase;
  TGLRecording Rec;
  F.Map->DrawCell(1, 1, 1);
  return LeafVertices(Rec.Recorder);
}

void ExpectNear(const TVector3f& A, const TVector3f& B, float Tol = 1e-4f) {
  EXPECT_NEAR(A.X, B.X, Tol);
  EXPECT_NEAR(A.Y, B.Y, Tol);
  EXPECT_NEAR(A.Z, B.Z, Tol);
}

}  // namespace

// The leaf turns about its hinge by 90 degrees per unit of phase: every
// vertex of the swung leaf is the closed leaf's vertex turned about the
// hinge's vertical line, for both wall types that use it and every direction.
TEST(Shapes2Doors, LeafSwingsAboutItsHingeWithThePhase) {
  struct TCase {
    int Type;
    float HingeX, HingeZ;  // template units before the wall's turn
  };
  const TCase Cases[] = {{49, 0.5f, -0.875f}, {206, 0.5f, -0.5f}, {54, 0.9f, -0.875f}, {55, 0.9f, -0.875f}};
  TShapeCellFixture F;
  for (const TCase& C : Cases) {
    for (int D = 0; D < 4; ++D) {
      SCOPED_TRACE("type " + std::to_string(C.Type) + " direction " + std::to_string(D));
      F.SetCell(C.Type, D);
      // Type 206 always stands open by a quarter turn; the others follow the phase.
      const bool Fixed = C.Type == 206;
      const auto Closed = DrawnLeaf(F, 0);
      for (float Phase : {0.5f, 1.0f, -1.0f}) {
        const auto Swung = DrawnLeaf(F, Phase);
        ASSERT_EQ(Closed.size(), Swung.size());
        TVector3f H;
        Vec3RotateY(Vec3Make(C.HingeX, 0, C.HingeZ), H, 360.0f - 90.0f * D);
        H = Vec3Make(0.5f + 0.5f * H.X, 0, 0.5f + 0.5f * H.Z);
        for (size_t I = 0; I < Closed.size(); ++I) {
          if (Fixed) {
            ExpectNear(Swung[I], Closed[I]);
            continue;
          }
          TVector3f Arm = Vec3Make(Closed[I].X - H.X, 0, Closed[I].Z - H.Z), Turned;
          Vec3RotateY(Arm, Turned, Phase * 90.0f);
          ExpectNear(Swung[I], Vec3Make(H.X + Turned.X, Closed[I].Y, H.Z + Turned.Z));
        }
      }
    }
  }
}

TEST(Shapes2Doors, ClosedLeafFillsTheOpeningAndTurnsTheShadowWithIt) {
  TShapeCellFixture F;
  F.SetCell(49, 1);
  F.Map->AnimPhase = 0;
  auto O = F.Capture();
  // Plate, four slabs and the leaf; the leaf lies in the wall, not in the
  // cell's middle: template z -0.975..-0.775 turned by 270 degrees is world
  // x 0.8875..0.9875.
  ASSERT_EQ(O->Faces.Count, 36);
  for (int I = 31; I <= 36; ++I) {
    const TSurfRec& Face = O->Faces.Faces[I];
    for (int V : {Face.V1, Face.V2, Face.V3, Face.V4}) {
      TVector3f P;
      O->Dots.GetDot(V, P);
      EXPECT_GE(P.X, 0.8875f - 1e-4f);
      EXPECT_LE(P.X, 0.9875f + 1e-4f);
    }
  }
  // In the shadow pass the leaf, emitted last, turns the light by wall and swing.
  F.Map->ShadowPass = true;
  F.Map->Shape.CurrentLayer = 2;
  F.Map->AnimPhase = 0.5f;
  {
    TGLRecording Rec;
    F.Map->DrawCell(1, 1, 1);
  }
  F.Map->ShadowPass = false;
  TVector3f Want;
  Vec3RotateY(Vec3Make(2, -4, -6), Want, -(270.0f + 45.0f));
  ExpectNear(F.Map->Shape.ShadowDirection, Want);
  EXPECT_EQ(F.Map->Shape.ShadowAngle, 0.0f);
  EXPECT_EQ(F.Map->ExportAngle(), 0.0f);
}

// Shadow mode draws only volume sides, never a face, for every type; the
// shapes that turn leave both angles at 0.
TEST(Shapes2Shadows, EveryTypeDrawsOnlyVolumeSides) {
  TShapeCellFixture F;
  F.Map->ShadowPass = true;
  for (int Type = 0; Type <= 220; ++Type) {
    for (int D = 0; D < 4; ++D) {
      F.SetCell(Type, D);
      TGLRecording Rec;
      F.Map->DrawCell(1, 1, 1);
      for (const TRecordedPrimitive& P : Rec.Recorder.Primitives) {
        ASSERT_EQ(P.Mode, static_cast<GLenum>(GL_QUAD_STRIP)) << "type " << Type;
        ASSERT_TRUE(P.Vertices.size() == 8 || P.Vertices.size() == 10) << "type " << Type;
      }
      EXPECT_EQ(Rec.Recorder.ModelviewDepth(), 1u);
      EXPECT_EQ(F.Map->Shape.ShadowAngle, 0.0f);
      EXPECT_EQ(F.Map->ExportAngle(), 0.0f);
    }
  }
}

// A column with no plate or slab before its rings still throws its volumes
// along the light of its own layer, not along what an earlier cell left.
TEST(Shapes2Shadows, RoundShapesComputeTheirOwnDirection) {
  TShapeCellFixture F;
  F.Map->ShadowPass = true;
  F.Map->Shape.CurrentLayer = -3;
  F.Map->Shape.ShadowDirection = Vec3Make(0, 50, 0);
  F.SetCell(62, 2);
  TGLRecording Rec;
  F.Map->DrawCell(1, 1, 1);
  ExpectNear(F.Map->Shape.ShadowDirection, Vec3Make(3, -6, -9));
  // Sides facing away from the light cast: fewer than all twelve, but some.
  const size_t N = Rec.Recorder.Primitives.size();
  EXPECT_GT(N, 0u);
  EXPECT_LT(N, 12u);
  for (const TRecordedPrimitive& P : Rec.Recorder.Primitives) {
    ASSERT_EQ(P.Vertices.size(), 10u);
    for (size_t K = 0; K < 10; K += 2) {
      const TVector3f& E = P.Vertices[K].Local;
      const TVector3f& C = P.Vertices[K + 1].Local;
      ExpectNear(Vec3Make(E.X - C.X, E.Y - C.Y, E.Z - C.Z), Vec3Make(30, -60, -90), 1e-3f);
    }
  }
}

namespace {

struct Shapes2Round : ::testing::Test {
  TShapeCellFixture F;
  TShapeContext Ctx;  // draw mode
  TGLRecording Rec;
  const std::vector<TRecordedPrimitive>& Draw(int Type) {
    Rec.Recorder.Reset();
    ShapeRoutines(*F.Map).DrawRoundShape(Ctx, Type, 0);
    return Rec.Recorder.Primitives;
  }
};

}  // namespace

TEST_F(Shapes2Round, RingsQuadCountsAndNothingOutsideTheRange) {
  const std::pair<int, size_t> Counts[] = {{57, 0},  {58, 16}, {59, 16}, {60, 12}, {62, 12}, {64, 12},
                                           {65, 12}, {66, 24}, {67, 24}, {68, 36}, {69, 26}, {70, 22},
                                           {71, 26}, {72, 10}, {73, 4},  {74, 8},  {75, 0},  {-5, 0}};
  for (auto [Type, N] : Counts) EXPECT_EQ(Draw(Type).size(), N) << "type " << Type;
}

TEST_F(Shapes2Round, ColumnQuadCornersCoordinatesAndNormal) {
  const auto& P = Draw(60);
  ASSERT_EQ(P.size(), 12u);
  const auto& V = P[0].Vertices;
  ASSERT_EQ(V.size(), 4u);
  const TVector3f C[4] = {{0.4f, -1, 0}, {0.4f, 1, 0}, {0.3464f, 1, 0.2f}, {0.3464f, -1, 0.2f}};
  const float U[4] = {2, 2, 1.8333f, 1.8333f}, W[4] = {1, 0, 0, 1};
  for (int K = 0; K < 4; ++K) {
    ExpectNear(V[K].Local, C[K]);
    EXPECT_NEAR(V[K].U0, U[K], 1e-4f);
    EXPECT_NEAR(V[K].V0, W[K], 1e-4f);
    EXPECT_NEAR(V[K].U1, U[K], 1e-4f);
  }
  // Each quad gets its own outward normal, halfway between its two edges.
  const double A = 15 * std::numbers::pi / 180;
  ExpectNear(V[0].Normal, Vec3Make(static_cast<float>(std::cos(A)), 0, static_cast<float>(std::sin(A))));
  ExpectNear(P[3].Vertices[0].Normal, Vec3Make(static_cast<float>(-std::sin(A)), 0, static_cast<float>(std::cos(A))));
}

TEST_F(Shapes2Round, WavyRingsAndTheirCaps) {
  // Planar wavy ring: the ripple follows sin a.
  const auto& P74 = Draw(74);
  ASSERT_EQ(P74.size(), 8u);
  EXPECT_NEAR(P74[0].Vertices[1].Local.Y, 0.3914f, 1e-4f);
  EXPECT_NEAR(P74[4].Vertices[1].Local.Y, 0.1086f, 1e-4f);
  // Wrapped wavy ring: sin 2a; each side quad is followed by its cap.
  const auto& P66 = Draw(66);
  ASSERT_EQ(P66.size(), 24u);
  EXPECT_NEAR(P66[0].Vertices[2].Local.Y, 0.1732f, 1e-4f);
  const auto& Cap = P66[1].Vertices;
  EXPECT_NEAR(Cap[0].U0, 0.3681f, 1e-4f);
  EXPECT_NEAR(Cap[0].V0, 0.2125f, 1e-4f);
  ExpectNear(Cap[2].Local, Vec3Make(0, 0, 0));
  EXPECT_GT(Cap[0].Normal.Y, 0.5f);  // caps face up
}

TEST(Shapes2Cells, OutsideTheMapNothingIsDrawnOrChanged) {
  TShapeCellFixture F;
  F.SetCell(7, 0);
  auto O = std::make_unique<TVogObj>();
  F.Map->ExportMode = true;
  F.Map->ExportTarget = O.get();
  for (auto [L, X, Y] : {std::tuple{0, 1, 1}, {3, 1, 1}, {1, 0, 1}, {1, 3, 1}, {1, 1, -1}, {1, 1, 3}})
    F.Map->DrawCell(L, X, Y);
  EXPECT_EQ(O->Faces.Count, 0);
  EXPECT_EQ(F.Map->Shape.ExportCellMode, 0);
  F.Map->ExportMode = false;
  F.Map->ExportTarget = nullptr;
}

// Files may hold any direction: it counts by its truncation modulo 4, and a
// value that is no number counts as 0.
TEST(Shapes2Cells, OddDirectionsActAsTheirQuarterTurn) {
  TShapeCellFixture F;
  auto Corners = [&](int Type, float Direction) {
    F.SetCell(Type, 0);
    F.Cell().Heights[0] = Direction;
    auto O = F.Capture();
    std::vector<float> V;
    for (int I = 1; I <= O->Dots.Count; ++I)
      for (float C : {O->Dots.Dots[I].X, O->Dots.Dots[I].Y, O->Dots.Dots[I].Z}) V.push_back(C);
    return V;
  };
  for (int Type : {4, 8, 35, 49, 214}) {
    SCOPED_TRACE(Type);
    EXPECT_EQ(Corners(Type, 7), Corners(Type, 3));
    EXPECT_EQ(Corners(Type, 1.9f), Corners(Type, 1));
    EXPECT_EQ(Corners(Type, -1), Corners(Type, 3));
    EXPECT_EQ(Corners(Type, NAN), Corners(Type, 0));
    EXPECT_EQ(Corners(Type, 1e30f), Corners(Type, 0));
  }
}

// The corner that differs follows the direction, and the routine chosen for
// it starts the upper face so that its fold passes through that corner.
TEST(Shapes2Cells, CornerTypesRaiseOrLowerTheCornerOfTheirDirection) {
  struct TCase {
    int Type;
    bool Raised;  // one corner up (else one corner down)
  };
  // Corners of the directions 0..3 (x, z in template units): NW, NE, SE, SW.
  const float Cx[4] = {-1, 1, 1, -1}, Cz[4] = {-1, -1, 1, 1};
  TShapeCellFixture F;
  for (TCase C : {TCase{3, true}, TCase{21, true}, TCase{6, false}, TCase{19, false}}) {
    for (int D = 0; D < 4; ++D) {
      SCOPED_TRACE("type " + std::to_string(C.Type) + " direction " + std::to_string(D));
      F.SetCell(C.Type, D);
      auto O = F.Capture();
      ASSERT_EQ(O->Faces.Count, 6);
      const TSurfRec& Top = O->Faces.Faces[5];  // faces go 1, 4, 2, 3, then the upper face
      TVector3f P[4];
      const int Vs[4] = {Top.V1, Top.V2, Top.V3, Top.V4};
      for (int K = 0; K < 4; ++K) O->Dots.GetDot(Vs[K], P[K]);
      // The odd corner: raised one lies at the cell's top + a quarter unit,
      // lowered one an eighth above the floor; the opposite corner for lowering.
      const int Odd = C.Raised ? D : (D + 2) % 4;
      const float OddY = C.Raised ? 1.25f : -0.75f;
      int Found = 0;
      for (const TVector3f& Q : P) {
        const float Tx = 2 * (Q.X - 0.5f), Ty = 2 * (Q.Y + 0.5f), Tz = 2 * (Q.Z - 0.5f);
        if (std::fabs(Ty - OddY) < 1e-4f) {
          ++Found;
          EXPECT_NEAR(Tx, Cx[Odd], 1e-4f);
          EXPECT_NEAR(Tz, Cz[Odd], 1e-4f);
        }
      }
      EXPECT_EQ(Found, 1);
      // The slope starts at corner 5 (x -1, z -1), the slope corner at corner 1 (x -1, z 1).
      EXPECT_NEAR(2 * (P[0].X - 0.5f), -1, 1e-4f);
      EXPECT_NEAR(2 * (P[0].Z - 0.5f), D % 2 == 0 ? -1 : 1, 1e-4f);
    }
  }
}
