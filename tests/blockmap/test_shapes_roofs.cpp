// Pyramids, ridge pieces, curved roofs and arches: the orientation of each
// family, the heights they reach and the modes and kinds that draw nothing.
#include <GL/gl.h>

#include <algorithm>

#include "support/glrecorder.h"
#include "blockmap/shapes_fixture.h"

using namespace shapes;

namespace {

class Roofs : public ShapeTest {};

TBounds BoundsOf(const std::vector<TCapturedFace>& Faces) {
  TBounds B;
  for (const auto& F : Faces)
    for (const auto& P : F.Corners) B.Add(P);
  return B;
}

// The highest captured corner of the shape, in the plan.
TVector3f Peak(const std::vector<TCapturedFace>& Faces) {
  TVector3f Best{0, -1e9f, 0};
  for (const auto& F : Faces)
    for (const auto& P : F.Corners)
      if (P.Y > Best.Y + 1e-5f) Best = P;
  return Best;
}

TEST_F(Roofs, PyramidIsTheSameForEveryDirectionAndSitsOnItsPlate) {
  const auto Faces = Capture([&] { PrepareAndDrawShape(*Map, Ctx, 24, 0); });
  for (int D = 1; D < 4; ++D) {
    const auto Other = Capture([&] { PrepareAndDrawShape(*Map, Ctx, 24, D); });
    ASSERT_EQ(Other.size(), Faces.size());
    for (size_t I = 0; I < Faces.size(); ++I)
      for (size_t K = 0; K < Faces[I].Corners.size(); ++K) ExpectNear(Other[I].Corners[K], Faces[I].Corners[K]);
  }
  // Apex over the centre at template 0.25; the four sides start on the plate.
  ExpectNear(Peak(Faces), {0.5f, 0.125f * 5 - 1, 0.5f});
  for (size_t I = 6; I < 10; ++I) {
    EXPECT_EQ(Faces[I].Corners.size(), 3u);
    EXPECT_NEAR(Faces[I].Corners[0].Y, -0.875f, 1e-5f);
  }
  // Pyramid2: no plate, from the floor to the top of the cell.
  const auto Tall = Capture([&] { PrepareAndDrawShape(*Map, Ctx, 25, 0); });
  ExpectNear(Peak(Tall), {0.5f, 0, 0.5f});
  EXPECT_NEAR(BoundsOf(Tall).Lo.Y, -1, 1e-5f);
}

TEST_F(Roofs, PyramidOfAnotherKindKeepsTheApexLeftInTheFreeSlot) {
  Ctx.TemplateSlot(0) = {0.5f, 0.5f, -0.5f};
  const auto Faces = Capture([&] { ShapeRoutines(*Map).DrawPyramid(Ctx, 7); });
  ASSERT_EQ(Faces.size(), 4u);
  ExpectNear(Peak(Faces), {0.75f, -0.25f, 0.25f});
}

// Ridge pieces turn with the GL matrix and capture with the same turn.
TEST_F(Roofs, RidgePiecesPointWhereTheirDirectionSays) {
  struct TCase {
    int D;
    TVector3f HipApex;  // the ridge end of the hip piece, in the plan
    TVector3f RidgeEnd;  // where the ridge leaves the cell
  };
  // Direction 0: the ridge runs from the centre to -z, hipped toward +z;
  // each further direction turns it a quarter against +z -> +x.
  const TCase Cases[] = {{0, {0.5f, 0, 0.5f}, {0.5f, 0, 0}},
                         {1, {0.5f, 0, 0.5f}, {1, 0, 0.5f}},
                         {2, {0.5f, 0, 0.5f}, {0.5f, 0, 1}},
                         {3, {0.5f, 0, 0.5f}, {0, 0, 0.5f}}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.D);
    const auto Faces = Capture([&] { ShapeRoutines(*Map).DrawHalfWallPiece(Ctx, C.D, 0); });
    ASSERT_EQ(Faces.size(), 11u);
    // The three hip triangles meet the ridge at the cell centre.
    for (size_t I = 6; I < 9; ++I) {
      ASSERT_EQ(Faces[I].Corners.size(), 3u);
      EXPECT_NEAR(Faces[I].Corners[2].X, 0.5f, 1e-5f);
      EXPECT_NEAR(Faces[I].Corners[2].Z, 0.5f, 1e-5f);
      EXPECT_NEAR(Faces[I].Corners[2].Y, -0.375f, 1e-5f);
    }
    // The last quad ends on the ridge at the cell's edge.
    const TVector3f End = Faces[10].Corners[2];
    EXPECT_NEAR(End.X, C.RidgeEnd.X, 1e-5f);
    EXPECT_NEAR(End.Z, C.RidgeEnd.Z, 1e-5f);
  }
  // Only the hip end has a plate; the others float their eaves.
  for (int Mode : {2, 4, 6, 8}) {
    const auto Faces = Capture([&] { ShapeRoutines(*Map).DrawHalfWallPiece(Ctx, 0, Mode); });
    EXPECT_NEAR(BoundsOf(Faces).Lo.Y, -0.875f, 1e-5f);
  }
  EXPECT_TRUE(Capture([&] { ShapeRoutines(*Map).DrawHalfWallPiece(Ctx, 0, 5); }).empty());
}

TEST_F(Roofs, RidgePieceDrawsTurnedAndLeavesTheAnglesAtZero) {
  Map->LightVector = {1, 0, 0};
  Ctx.CurrentLayer = 1;
  const TGLRecorder R = Record([&] { ShapeRoutines(*Map).DrawHalfWallPiece(Ctx, 1, 2); });
  bool Turned = false;
  for (const auto& C : R.Calls)
    if (C.Name == "Rotatef" && C.Args[0] == 270 && C.Args[2] == 1) Turned = true;
  EXPECT_TRUE(Turned);
  EXPECT_EQ(R.ModelviewDepth(), 1u);
  EXPECT_EQ(Ctx.ExportAngle(), 0.f);
  EXPECT_EQ(Ctx.ShadowAngle, 0.f);
  // The shadow direction was computed for the turn: (1, 0, 0) back by -270.
  ExpectNear(Ctx.ShadowDirection, {0, 0, -1});
}

TEST_F(Roofs, QuarterRoofRisesFromItsLowEdgeAboveTheCube) {
  struct TCase {
    int D;
    TVector3f LowEdgeMid;  // a point of the low edge
  };
  const TCase Cases[] = {{0, {0.5f, -1, 1}}, {1, {1, -1, 0.5f}}, {2, {0.5f, -1, 0}}, {3, {0, -1, 0.5f}}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.D);
    const auto Faces = Capture([&] { ShapeRoutines(*Map).DrawQuarterRoof(Ctx, C.D); });
    ASSERT_EQ(Faces.size(), 15u);
    // The first upper quad starts on the low edge.
    const auto& F = Faces[0];
    const TVector3f Mid{(F.Corners[0].X + F.Corners[1].X) / 2, F.Corners[0].Y,
                        (F.Corners[0].Z + F.Corners[1].Z) / 2};
    ExpectNear(Mid, C.LowEdgeMid);
    EXPECT_NEAR(BoundsOf(Faces).Hi.Y, 0.125f, 1e-5f) << "a quarter unit above the cube";
  }
}

TEST_F(Roofs, ArchedRoofCornerIsHighWhereTheDirectionPutsIt) {
  const TVector3f High[4] = {{0, 0.125f, 0}, {0, 0.125f, 1}, {1, 0.125f, 1}, {1, 0.125f, 0}};
  for (int D = 0; D < 4; ++D) {
    SCOPED_TRACE(D);
    const auto Faces = Capture([&] { ShapeRoutines(*Map).DrawArchRoof(Ctx, D); });
    ASSERT_EQ(Faces.size(), 25u);
    ExpectNear(Peak(Faces), High[D]);
  }
}

TEST_F(Roofs, ArchesReachBeyondTheCellAtTheTopAndShowTheLastSideUnderneath) {
  // Direction 0 of the arch: floor at z 1, top at z -1, band out to -1.25.
  const auto Faces = Capture([&] { ShapeRoutines(*Map).DrawArch(Ctx, 0, 0); });
  ASSERT_EQ(Faces.size(), 20u);
  EXPECT_NEAR(BoundsOf(Faces).Lo.Z, -0.125f, 1e-5f);
  EXPECT_EQ(Faces[3].TextureId, static_cast<int32_t>(ColorName(4))) << "the underside";
  const auto Turned = Capture([&] { ShapeRoutines(*Map).DrawArch(Ctx, 1, 0); });
  EXPECT_EQ(Turned[3].TextureId, static_cast<int32_t>(ColorName(2)));
  EXPECT_NEAR(BoundsOf(Turned).Lo.X, -0.125f, 1e-5f);
  // The filling over an arch has a flat top at the cell's top.
  const auto Fill = Capture([&] { ShapeRoutines(*Map).DrawArch(Ctx, 0, 1); });
  EXPECT_NEAR(BoundsOf(Fill).Hi.Y, 0, 1e-5f);
  EXPECT_TRUE(Capture([&] { ShapeRoutines(*Map).DrawArch(Ctx, 0, 2); }).empty());
}

// Shapes without a box of their own compute the light's direction themselves.
TEST_F(Roofs, ShadowsOfTheCurvedShapesUseTheirOwnLight) {
  Map->LightVector = {1, -1, 0};
  Ctx.CurrentLayer = 3;
  size_t Strips = 0;
  for (int Code : {25, 26, 27, 28, 29, 218}) {
    SCOPED_TRACE(Code);
    Ctx.ShadowDirection = {5, 5, 5};
    const TGLRecorder R = Record([&] { PrepareAndDrawShape(*Map, Ctx, Code, 0); }, true);
    ExpectNear(Ctx.ShadowDirection, {3, -3, 0});
    Strips += R.Primitives.size();
    for (const auto& P : R.Primitives)
      for (size_t K = 0; K + 1 < P.Vertices.size(); K += 2) {
        TVector3f Run;
        Vec3Sub(P.Vertices[K].Local, P.Vertices[K + 1].Local, Run);
        ExpectNear(Run, {30, -30, 0});
      }
  }
  EXPECT_GT(Strips, 0u);
}

}  // namespace
