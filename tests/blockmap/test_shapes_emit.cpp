// The emission layer: the template, box capture and its cell frame, the three
// modes of one quad, box shadows, texture binding and the checked indices.
#include <GL/gl.h>
#include <GL/glext.h>

#include "support/glrecorder.h"
#include "blockmap/shapes_fixture.h"
#include "raster/uerrors.h"
#include "view/uglcounter.h"

using namespace shapes;

namespace {

class EmitTest : public ShapeTest {};

TEST_F(EmitTest, ResetCubeTemplateSetsTheCornersAndKeepsTheFreeSlot) {
  Ctx.Template[0] = {7, 8, 9};
  Ctx.Template[3] = {0, 0, 0};
  Ctx.ResetCubeTemplate();
  ExpectNear(Ctx.Template[0], {7, 8, 9});
  ExpectNear(Ctx.Template[1], {-1, 1, 1});
  ExpectNear(Ctx.Template[3], {1, -1, 1});
  ExpectNear(Ctx.Template[6], {1, 1, -1});
  ExpectNear(Ctx.Template[8], {-1, -1, -1});
}

// Every box face lands on its side of the cell, with its own colour texture,
// its outward winding and upright side textures.
TEST_F(EmitTest, CapturedBoxFillsTheCellFaceByFace) {
  Ctx.ExportCellPos = {3, 2, 5};  // cell (L 2, x 3, y 5)
  const auto Faces = Capture([&] { ShapeRoutines(*Map).DrawBox(Ctx); });
  ASSERT_EQ(Faces.size(), 6u);
  EXPECT_EQ(Target->Dots.Count, 8) << "corners are welded";
  struct TWant {
    int Face;
    TVector3f Normal;
  };
  // Capture order: faces 1, 4, 2, 3, 5, 6.
  const TWant Want[] = {{1, {0, 0, 1}}, {4, {1, 0, 0}}, {2, {0, 0, -1}},
                        {3, {-1, 0, 0}}, {5, {0, 1, 0}}, {6, {0, -1, 0}}};
  for (size_t I = 0; I < 6; ++I) {
    SCOPED_TRACE(Want[I].Face);
    const auto& F = Faces[I];
    EXPECT_EQ(F.TextureId, static_cast<int32_t>(ColorName(Want[I].Face)));
    ASSERT_EQ(F.Corners.size(), 4u);
    TBounds B;
    for (const auto& P : F.Corners) B.Add(P);
    ExpectNear(B.Lo, {3 + (Want[I].Normal.X > 0 ? 1.f : 0.f), 1 + (Want[I].Normal.Y > 0 ? 1.f : 0.f),
                      5 + (Want[I].Normal.Z > 0 ? 1.f : 0.f)});
    ExpectNear(B.Hi, {4 - (Want[I].Normal.X < 0 ? 1.f : 0.f), 2 - (Want[I].Normal.Y < 0 ? 1.f : 0.f),
                      6 - (Want[I].Normal.Z < 0 ? 1.f : 0.f)});
    float NX, NY, NZ;
    const auto &A = F.Corners[0], &Bc = F.Corners[1], &C = F.Corners[2];
    TriangleNormal(NX, NY, NZ, A.X, A.Y, A.Z, Bc.X, Bc.Y, Bc.Z, C.X, C.Y, C.Z);
    ExpectNear({NX, NY, NZ}, Want[I].Normal);
  }
  // Face 1 (corners 2, 1, 4, 3): top right, top left, bottom left, bottom right.
  EXPECT_EQ(Faces[0].UV[0], std::make_pair(1.f, 0.f));
  EXPECT_EQ(Faces[0].UV[2], std::make_pair(0.f, 1.f));
  // The under side ignores the template: corner 8 is (0, 1), corner 3 (1, 0).
  EXPECT_EQ(Faces[5].UV[0], std::make_pair(0.f, 1.f));
  EXPECT_EQ(Faces[5].UV[2], std::make_pair(1.f, 0.f));
}

TEST_F(EmitTest, BeforeTheFirstCellCapturedCornersAreRawTemplatePoints) {
  Ctx.ExportCellMode = 0;
  Ctx.ExportCellPos = {10, 0, 0};
  const auto Faces = Capture([&] { ShapeRoutines(*Map).DrawBox(Ctx); });
  TBounds B;
  for (const auto& F : Faces)
    for (const auto& P : F.Corners) B.Add(P);
  ExpectNear(B.Lo, {9, -1, -1});
  ExpectNear(B.Hi, {11, 1, 1});
}

TEST_F(EmitTest, ExportAngleTurnsCapturedCornersAboutTheCellCentre) {
  Ctx.ExportAngle() = 90;
  Ctx.Template[0] = {0, 0, 1};
  ShapeRoutines(*Map).BindFaceTexture(Ctx, 5);
  const auto Faces = Capture([&] { ShapeRoutines(*Map).EmitQuadXZ(Ctx, 0, 0, 0, 0); });
  ASSERT_EQ(Faces.size(), 1u);
  ExpectNear(Faces[0].Corners[0], {1, -0.5f, 0.5f});  // +z turned by 90 degrees is +x
}

// A lift of the view (translate by -0.2 world units inside the cell frame)
// reaches the capture through the export transform, outside the turn.
TEST_F(EmitTest, ExportTransformPlacesCornersLikeTheViewsInnerTransforms) {
  Ctx.ExportAngle() = 90;
  Ctx.ExportTransform[13] = -0.4f;  // template units: half the cell's scale
  Ctx.Template[0] = {0, 0, 1};
  ShapeRoutines(*Map).BindFaceTexture(Ctx, 5);
  const auto Faces = Capture([&] { ShapeRoutines(*Map).EmitQuadXZ(Ctx, 0, 0, 0, 0); });
  const TGLRecorder R = Record([&] {
    GLDraw().Translatef(0.5f, -0.7f, 0.5f);
    GLDraw().Scalef(0.5f, 0.5f, 0.5f);
    GLDraw().Rotatef(90, 0, 1, 0);
    ShapeRoutines(*Map).EmitQuadXZ(Ctx, 0, 0, 0, 0);
  });
  Ctx.ResetExportTransform();
  Ctx.ExportAngle() = 0;
  ExpectNear(Faces.at(0).Corners[0], {1, -0.7f, 0.5f});
  ExpectNear(R.Primitives.at(0).Vertices.at(0).Pos, Faces[0].Corners[0]);
}

TEST_F(EmitTest, ExportBoxVariantsChooseTheUpperFace) {
  struct TCase {
    int Variant;
    size_t Faces;
    TVector3f FirstUpperCorner;
  };
  for (const TCase C : {TCase{0, 6, {0, 0, 0}}, TCase{1, 6, {0, 0, 1}}, TCase{7, 5, {}}}) {
    SCOPED_TRACE(C.Variant);
    const auto Faces = Capture([&] {
      ShapeRoutines(*Map).ComputeBoxUV(Ctx);
      ShapeRoutines(*Map).EmitExportBox(Ctx, C.Variant);
    });
    ASSERT_EQ(Faces.size(), C.Faces);
    if (C.Faces == 6) ExpectNear(Faces[4].Corners[0], C.FirstUpperCorner);
    EXPECT_EQ(Faces.back().TextureId, static_cast<int32_t>(ColorName(6)));
  }
  // No target: the box capture does nothing.
  Ctx.ExportMode = true;
  EXPECT_NO_THROW(ShapeRoutines(*Map).DrawBox(Ctx));
  Ctx.ExportMode = false;
}

// One triangle (V3 = V4) in each mode.
TEST_F(EmitTest, TriangleInEveryMode) {
  auto Tri = [&] {
    Ctx.Template[0] = {0, 1, 0};
    ShapeRoutines(*Map).BindFaceTexture(Ctx, 5);
    ShapeRoutines(*Map).EmitQuadXZ(Ctx, 8, 4, 0, 0);  // (-1,-1,-1), (-1,-1,1), apex: faces -x
  };
  const auto Faces = Capture(Tri);
  ASSERT_EQ(Faces.size(), 1u);
  EXPECT_EQ(Faces[0].Corners.size(), 3u);
  EXPECT_EQ(Faces[0].TextureId, static_cast<int32_t>(ColorName(5)));
  EXPECT_EQ(Faces[0].UV[1], std::make_pair(0.f, 1.f)) << "planar in x and z";

  const TGLRecorder Drawn = Record(Tri);
  ASSERT_EQ(Drawn.Primitives.size(), 1u);
  const auto& P = Drawn.Primitives[0];
  ASSERT_EQ(P.Vertices.size(), 4u) << "the last corner repeated";
  ExpectNear(P.Vertices[3].Local, P.Vertices[2].Local);
  EXPECT_EQ(P.Vertices[0].Texture, ColorName(5));
  EXPECT_FLOAT_EQ(P.Vertices[1].V1, 1.f) << "unit 1 gets the same coordinates";
  EXPECT_LT(P.Vertices[0].Normal.X, 0.f);

  Map->LightVector = {-1, 0, 0};
  Ctx.CurrentLayer = 1;
  ShapeRoutines(*Map).ComputeShadowDirection(Ctx);
  const TGLRecorder Shadow = Record(Tri, true);
  ASSERT_EQ(Shadow.Primitives.size(), 1u);
  EXPECT_EQ(Shadow.Primitives[0].Mode, static_cast<GLenum>(GL_QUAD_STRIP));
  ASSERT_EQ(Shadow.Primitives[0].Vertices.size(), 8u);
  ExpectNear(Shadow.Primitives[0].Vertices[0].Local, {-11, -1, -1});
  ExpectNear(Shadow.Primitives[0].Vertices[7].Local, {-1, -1, -1});
}

// Box shadows: only faces turned away from the light cast (edge-on ones
// too), in the order 1, 4, 2, 3, 5, 6; the volume grows with the layer.
TEST_F(EmitTest, BoxShadowCastsFromTheFacesAwayFromTheLight) {
  struct TCase {
    TVector3f Light;
    float Layer;
    float Angle;
    size_t Strips;
    TVector3f FirstFar;  // first extruded corner of the first strip
  };
  const TCase Cases[] = {
      // Light down -y: face 6 casts, the four sides are edge-on and cast too.
      {{0, -1, 0}, 1, 0, 5, {1, -9, 1}},
      {{0, -1, 0}, 3, 0, 5, {1, -29, 1}},
      {{0, -1, 0}, -2, 0, 5, {1, -19, 1}},
      // Slanted light: faces 1 (+z), 4 (+x) and 6 (-y).
      {{1, -1, 0.5f}, 1, 0, 3, {11, -9, 6}},
      // The shape is turned by 90 degrees: the light is turned back by -90,
      // (1, -1, 0.5) to (-0.5, -1, 1): faces 1 (+z), 3 (-x) and 6 cast.
      {{1, -1, 0.5f}, 1, 90, 3, {-4, -9, 11}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Layer);
    Map->LightVector = C.Light;
    Ctx.CurrentLayer = C.Layer;
    Ctx.ShadowAngle = C.Angle;
    Ctx.ShadowDirection = {0, 100, 0};  // whatever an earlier cell left
    const TGLRecorder R = Record([&] { ShapeRoutines(*Map).DrawBox(Ctx); }, true);
    ASSERT_EQ(R.Primitives.size(), C.Strips);
    for (const auto& P : R.Primitives) EXPECT_EQ(P.Vertices.size(), 10u);
    ExpectNear(R.Primitives[0].Vertices[0].Local, C.FirstFar);
    EXPECT_TRUE(R.IsEnabled(GL_BLEND));
    EXPECT_FLOAT_EQ(R.Primitives[0].Vertices[0].Color[0], 0.95f);
  }
  Ctx.ShadowAngle = 0;
}

TEST_F(EmitTest, DrawnBoxBindsEachFaceAndSendsFixedNormals) {
  Ctx.Template[1].Y = 0;  // a deformed box keeps the axis normals
  Ctx.CurrentFace = 3;
  const TGLRecorder R = Record([&] { ShapeRoutines(*Map).DrawBox(Ctx); });
  ASSERT_EQ(R.Primitives.size(), 6u);
  for (int F = 1; F <= 6; ++F) {
    SCOPED_TRACE(F);
    const auto& P = R.Primitives[static_cast<size_t>(F - 1)];
    ASSERT_EQ(P.Vertices.size(), 4u);
    EXPECT_EQ(P.Vertices[0].Texture, ColorName(F));
    ExpectNear(P.Vertices[0].Normal, BoxFaces[static_cast<size_t>(F)].Normal);
    for (size_t K = 0; K < 4; ++K)
      ExpectNear(P.Vertices[K].Local, Ctx.Template[static_cast<size_t>(BoxFaces[static_cast<size_t>(F)].Corners[K])]);
  }
  EXPECT_EQ(Ctx.CurrentFace, 3) << "DrawBoxFaces leaves CurrentFace";
  // Face 1 at corner 1 (raised to y 0): u 0, v half way.
  EXPECT_FLOAT_EQ(R.Primitives[0].Vertices[1].V0, 0.5f);
}

TEST_F(EmitTest, BumpModeWithoutCombinersBindsNothing) {
  Ctx.BumpMode = true;
  const TGLRecorder R = Record([&] {
    ShapeRoutines(*Map).BindFaceTexture(Ctx, 4);
    ShapeRoutines(*Map).EmitQuadZY(Ctx, 2, 3, 7, 6);
  });
  Ctx.BumpMode = false;
  EXPECT_EQ(Ctx.CurrentFace, 4);
  for (const auto& C : R.Calls) EXPECT_NE(C.Name, "BindTexture");
  EXPECT_EQ(R.Primitives.at(0).Vertices.at(0).Texture, 0u);
}

TEST_F(EmitTest, IndicesOutsideTheTablesAreRangeErrors) {
  EXPECT_THROW(Ctx.TemplateSlot(9), ERangeError);
  EXPECT_THROW(Ctx.FaceColorName(0), ERangeError);
  EXPECT_THROW(ShapeRoutines(*Map).BindFaceTexture(Ctx, 7), ERangeError);
  EXPECT_THROW(ShapeRoutines(*Map).SetFaceUV(Ctx, 1, -1, 0, 0), ERangeError);
  EXPECT_THROW(Capture([&] { ShapeRoutines(*Map).EmitExportQuad(Ctx, 6, 1, 2, 3, 9); }), ERangeError);
  EXPECT_EQ(Target->Faces.Count, 0);
  EXPECT_THROW(Record([&] { ShapeRoutines(*Map).EmitShadowQuad(Ctx, -1, 1, 2, 3); }, true), ERangeError);
  for (int D : {-5, -1, 4, 7, 1000003}) EXPECT_EQ(WrapDirection(D), ((D % 4) + 4) % 4);
}

}  // namespace
