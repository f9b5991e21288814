// One shape code, three outputs: for every type and direction the drawn
// polygons are the captured faces (same corners in the same order, so the same
// fold, texture and coordinates), and the shadow volumes come from exactly the
// faces turned away from the light, each as long as its cell's layer asks.
#include <GL/gl.h>

#include <string>

#include "support/glrecorder.h"
#include "blockmap/shapes_fixture.h"

using namespace shapes;

namespace {

class ShapeModes : public ShapeTest {};

const TVector3f CellPos{3, 2, 5};

bool SamePoint(const TVector3f& A, const TVector3f& B) {
  return std::fabs(A.X - B.X) < 1e-4f && std::fabs(A.Y - B.Y) < 1e-4f && std::fabs(A.Z - B.Z) < 1e-4f;
}

// The drawn corners of a fan; a repeated last corner is a triangle.
std::vector<TRecordedVertex> Corners(const TRecordedPrimitive& P) {
  std::vector<TRecordedVertex> C = P.Vertices;
  if (C.size() == 4 && SamePoint(C[2].Local, C[3].Local)) C.pop_back();
  return C;
}

bool Matches(const std::vector<TRecordedVertex>& Drawn, const TCapturedFace& F) {
  if (Drawn.size() != F.Corners.size()) return false;
  for (size_t K = 0; K < Drawn.size(); ++K)
    if (!SamePoint(Drawn[K].Pos, F.Corners[K])) return false;
  return true;
}

TEST_F(ShapeModes, DrawnPolygonsAreTheCapturedFaces) {
  for (int Code : ShapeTypes)
    for (int D = 0; D < 4; ++D) {
      SCOPED_TRACE("type " + std::to_string(Code) + " direction " + std::to_string(D));
      ResetFaceNames();
      Ctx.ExportCellPos = CellPos;
      const auto Faces = Capture([&] { PrepareAndDrawShape(*Map, Ctx, Code, D); });
      ResetFaceNames();
      const TGLRecorder R = Record([&] {
        GLDraw().Translatef(CellPos.X, CellPos.Y, CellPos.Z);
        DrawShapeInCellFrame(*Map, Ctx, Code, D);
      });
      EXPECT_EQ(R.ModelviewDepth(), 1u) << "every push has its pop";
      ASSERT_EQ(R.Primitives.size(), Faces.size());
      std::vector<bool> Used(Faces.size(), false);
      for (const auto& P : R.Primitives) {
        EXPECT_EQ(P.Mode, static_cast<GLenum>(GL_TRIANGLE_FAN));
        const auto Drawn = Corners(P);
        size_t Hit = Faces.size();
        for (size_t I = 0; I < Faces.size() && Hit == Faces.size(); ++I)
          if (!Used[I] && Matches(Drawn, Faces[I])) Hit = I;
        ASSERT_LT(Hit, Faces.size()) << "a drawn polygon that was not captured, from "
                                     << Drawn[0].Pos.X << " " << Drawn[0].Pos.Y << " " << Drawn[0].Pos.Z;
        Used[Hit] = true;
        const TCapturedFace& F = Faces[Hit];
        EXPECT_EQ(static_cast<int32_t>(Drawn[0].Texture), F.TextureId);
        for (size_t K = 0; K < Drawn.size(); ++K) {
          EXPECT_NEAR(Drawn[K].U0, F.UV[K].first, 1e-5f);
          EXPECT_NEAR(Drawn[K].V0, F.UV[K].second, 1e-5f);
          EXPECT_EQ(Drawn[K].U1, Drawn[K].U0);
        }
      }
    }
}

// Light slanted so that no face of these shapes is edge-on to it.
TEST_F(ShapeModes, ShadowVolumesComeFromTheFacesAwayFromTheLightAndRunAlongIt) {
  const TVector3f Light{0.3f, -1, 0.2f};
  Map->LightVector = Light;
  Ctx.CurrentLayer = 2;
  for (int Code : ShapeTypes)
    for (int D = 0; D < 4; ++D) {
      SCOPED_TRACE("type " + std::to_string(Code) + " direction " + std::to_string(D));
      ResetFaceNames();
      Ctx.ExportCellPos = CellPos;
      const auto Faces = Capture([&] { PrepareAndDrawShape(*Map, Ctx, Code, D); });
      size_t Away = 0;
      for (const auto& F : Faces) {
        const auto &A = F.Corners[0], &B = F.Corners[1], &C = F.Corners[2];
        TVector3f N;
        TriangleNormal(N.X, N.Y, N.Z, A.X, A.Y, A.Z, B.X, B.Y, B.Z, C.X, C.Y, C.Z);
        if (Vec3Dot(N, Light) >= 0) ++Away;
      }
      Ctx.ShadowDirection = {0, 50, 0};  // what another cell left
      Ctx.ShadowAngle = 0;
      const TGLRecorder R = Record(
          [&] {
            GLDraw().Translatef(CellPos.X, CellPos.Y, CellPos.Z);
            DrawShapeInCellFrame(*Map, Ctx, Code, D);
          },
          true);
      ASSERT_EQ(R.Primitives.size(), Away);
      for (const auto& P : R.Primitives) {
        EXPECT_EQ(P.Mode, static_cast<GLenum>(GL_QUAD_STRIP));
        ASSERT_TRUE(P.Vertices.size() == 8 || P.Vertices.size() == 10);
        for (size_t K = 0; K + 1 < P.Vertices.size(); K += 2) {
          TVector3f Run;
          Vec3Sub(P.Vertices[K].Pos, P.Vertices[K + 1].Pos, Run);
          // 10 template units along the light x |layer|, halved by the cell frame.
          ExpectNear(Run, {Light.X * 10, Light.Y * 10, Light.Z * 10}, 1e-3f);
        }
      }
    }
}

TEST_F(ShapeModes, CaptureNeedsNoGLAndLeavesNoTurnBehind) {
  // The direct back end is installed: any GL call here would reach no context.
  for (int Code : ShapeTypes) {
    const auto Faces = Capture([&] { PrepareAndDrawShape(*Map, Ctx, Code, 1); });
    EXPECT_FALSE(Faces.empty());
  }
  EXPECT_EQ(Ctx.ExportAngle(), 0.f);
}

// Files may hold any direction: it is taken modulo four, never used as an index.
TEST_F(ShapeModes, DirectionsOutsideTheRangeActAsTheirQuarterTurn) {
  for (int Code : ShapeTypes)
    for (int D : {-3, 5, 1002}) {
      SCOPED_TRACE("type " + std::to_string(Code) + " direction " + std::to_string(D));
      ResetFaceNames();
      const auto Odd = Capture([&] { PrepareAndDrawShape(*Map, Ctx, Code, D); });
      ResetFaceNames();
      const auto Plain = Capture([&] { PrepareAndDrawShape(*Map, Ctx, Code, WrapDirection(D)); });
      ASSERT_EQ(Odd.size(), Plain.size());
      for (size_t I = 0; I < Odd.size(); ++I) {
        ASSERT_EQ(Odd[I].Corners.size(), Plain[I].Corners.size());
        for (size_t K = 0; K < Odd[I].Corners.size(); ++K) ExpectNear(Odd[I].Corners[K], Plain[I].Corners[K]);
        EXPECT_EQ(Odd[I].UV, Plain[I].UV);
      }
    }
}

}  // namespace
