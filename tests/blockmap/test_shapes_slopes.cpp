// Slopes, slope corners and land cells: the fold of the upper face, the
// turned texture of the upper and under faces, zero-thickness surfaces and the
// land colours by height.
#include <GL/gl.h>

#include <string>

#include "support/glrecorder.h"
#include "blockmap/shapes_fixture.h"

using namespace shapes;

namespace {

class Slopes : public ShapeTest {};

// Template corner (x, z) of the corners 1, 2, 5, 6 in world plan units.
TVector3f WorldOfSlot(const TShapeContext& C, int Slot) {
  const TVector3f& P = C.TemplateSlot(Slot);
  return {0.5f + 0.5f * P.X, -0.5f + 0.5f * P.Y, 0.5f + 0.5f * P.Z};
}

// The upper face of the one- and three-corner types folds through the corner
// that differs from the three others, in the capture as in the drawing.
TEST_F(Slopes, FoldOfSlopeCornersPassesThroughTheCornerThatDiffers) {
  struct TCase {
    int Code;
    int Differs[4];  // template slot of the differing corner per direction
  };
  const TCase Cases[] = {{3, {5, 6, 2, 1}}, {21, {5, 6, 2, 1}}, {6, {2, 1, 5, 6}}, {19, {2, 1, 5, 6}}};
  for (const TCase& C : Cases)
    for (int D = 0; D < 4; ++D) {
      SCOPED_TRACE("type " + std::to_string(C.Code) + " direction " + std::to_string(D));
      const auto Faces = Capture([&] { PrepareAndDrawShape(*Map, Ctx, C.Code, D); });
      ASSERT_EQ(Faces.size(), 6u);
      const TCapturedFace& Upper = Faces[4];  // capture order 1, 4, 2, 3, 5, 6
      const TVector3f Odd = WorldOfSlot(Ctx, C.Differs[D]);
      auto Same = [&](const TVector3f& P) { return std::fabs(P.X - Odd.X) + std::fabs(P.Y - Odd.Y) + std::fabs(P.Z - Odd.Z) < 1e-4f; };
      // A four-corner face folds from its first corner to its third.
      EXPECT_TRUE(Same(Upper.Corners[0]) || Same(Upper.Corners[2]));
      // The under side of the surfaces lies on the upper face and folds alike.
      if (C.Code == 19 || C.Code == 21) {
        const TCapturedFace& Under = Faces[5];
        EXPECT_TRUE(Same(Under.Corners[0]) || Same(Under.Corners[2]));
      }
    }
}

// The upper face's texture turns a quarter per direction; the under side has
// a table per direction, and the slope corner one of its own.
TEST_F(Slopes, DirectionTurnsTheUpperAndUnderTextures) {
  using TUV = std::pair<float, float>;
  struct TCase {
    bool Corner;
    int D;
    TUV At5;      // upper-face entry of corner 5
    TUV Under3;   // under-side entry of corner 3
  };
  const TCase Cases[] = {
      {false, 0, {0, 0}, {1, 1}}, {false, 1, {0, 1}, {1, 0}}, {false, 2, {1, 1}, {0, 0}},
      {false, 3, {1, 0}, {0, 1}}, {true, 0, {0, 0}, {1, 0}},  {true, 1, {0, 1}, {1, 0}},
      {true, 2, {1, 1}, {1, 0}},  {true, 3, {1, 0}, {1, 0}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(std::to_string(C.Corner) + " " + std::to_string(C.D));
    Ctx.ResetCubeTemplate();
    C.Corner ? ShapeRoutines(*Map).ComputeSlopeCornerUV(Ctx, C.D) : ShapeRoutines(*Map).ComputeSlopeUV(Ctx, C.D);
    EXPECT_EQ(TUV(Ctx.FaceUV[5][5].U, Ctx.FaceUV[5][5].V), C.At5);
    EXPECT_EQ(TUV(Ctx.FaceUV[6][3].U, Ctx.FaceUV[6][3].V), C.Under3);
  }
  // The slope corner of direction 1 turns its under side against the others.
  Ctx.ResetCubeTemplate();
  ShapeRoutines(*Map).ComputeSlopeCornerUV(Ctx, 1);
  EXPECT_EQ(TUV(Ctx.FaceUV[6][4].U, Ctx.FaceUV[6][4].V), TUV(1, 1));
  ShapeRoutines(*Map).ComputeSlopeCornerUV(Ctx, 3);
  EXPECT_EQ(TUV(Ctx.FaceUV[6][4].U, Ctx.FaceUV[6][4].V), TUV(0, 0));
}

TEST_F(Slopes, SurfaceFormsCaptureSixFacesFourOfThemWithoutArea) {
  for (int Code : {19, 20, 21}) {
    SCOPED_TRACE(Code);
    const auto Faces = Capture([&] { PrepareAndDrawShape(*Map, Ctx, Code, 0); });
    ASSERT_EQ(Faces.size(), 6u);
    int Flat = 0;
    for (const auto& F : Faces) {
      TBounds B;
      for (const auto& P : F.Corners) B.Add(P);
      if (B.Hi.X - B.Lo.X < 1e-6f || B.Hi.Z - B.Lo.Z < 1e-6f) ++Flat;
    }
    EXPECT_EQ(Flat, 4);
  }
}

TEST_F(Slopes, LandColoursFollowTheCornerHeights) {
  struct TCase {
    float H;
    std::array<float, 3> Colour;
  };
  const TCase Cases[] = {
      {1.0f, {1, 1, 1}},     {-1.0f, {1, 1, 1}},           {-1.5f, {1.4f, 1.4f, 1.25f}},
      {-2.0f, {1.8f, 1.8f, 1.5f}}, {-2.5f, {0.15f, 0.25f, 0.6f}}, {-3.0f, {0.2f, 0.3f, 0.7f}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.H);
    Ctx.ResetCubeTemplate();
    for (int S : {1, 2, 5, 6}) Ctx.TemplateSlot(S).Y = C.H;
    const TGLRecorder R = Record([&] { ShapeRoutines(*Map).DrawLandQuad(Ctx); });
    ASSERT_EQ(R.Primitives.size(), 1u);
    for (const auto& V : R.Primitives[0].Vertices)
      for (size_t K = 0; K < 3; ++K) EXPECT_NEAR(V.Color[K], C.Colour[K], 1e-5f);
    EXPECT_EQ(R.Primitives[0].Vertices[0].Texture, ColorName(5));
  }
  // Mixed corners each get their own colour, in the order 5, 1, 2, 6.
  Ctx.ResetCubeTemplate();
  Ctx.TemplateSlot(5).Y = -3;
  Ctx.TemplateSlot(1).Y = 0;
  const TGLRecorder R = Record([&] { ShapeRoutines(*Map).DrawLandQuad(Ctx); });
  EXPECT_NEAR(R.Primitives[0].Vertices[0].Color[2], 0.7f, 1e-5f);
  EXPECT_NEAR(R.Primitives[0].Vertices[1].Color[2], 1.0f, 1e-5f);
  EXPECT_EQ(Ctx.CurrentFace, 0) << "the land quad binds without taking the face";
}

TEST_F(Slopes, LandInBumpModeIsNotTinted) {
  Ctx.BumpMode = true;
  Ctx.ResetCubeTemplate();
  for (int S : {1, 2, 5, 6}) Ctx.TemplateSlot(S).Y = -3;
  const TGLRecorder R = Record([&] {
    GLDraw().Color3f(0.5f, 0.5f, 0.5f);
    ShapeRoutines(*Map).DrawLandQuad(Ctx);
  });
  EXPECT_FLOAT_EQ(R.Primitives.at(0).Vertices.at(0).Color[0], 0.5f);
}

}  // namespace
