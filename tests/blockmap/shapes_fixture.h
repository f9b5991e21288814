// Shared pieces of the shape tests: a map in a chosen mode, face texture names
// that tell their face (colour 10 + face, second pass 20 + face), and the
// captured faces of an export mesh read back as corner positions.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "support/glrecorder.h"
#include "blockmap/shape_access.h"
#include "blockmap/ublock3d.h"
#include "export/uvogobj.h"
#include "view/ugldraw.h"

namespace shapes {

inline constexpr uint32_t ColorName(int Face) { return 10u + static_cast<uint32_t>(Face); }
inline constexpr uint32_t BumpName(int Face) { return 20u + static_cast<uint32_t>(Face); }

struct TCapturedFace {
  std::vector<TVector3f> Corners;  // 3 or 4
  std::vector<std::pair<float, float>> UV;
  int32_t TextureId = 0;
};

struct TBounds {
  TVector3f Lo{1e9f, 1e9f, 1e9f}, Hi{-1e9f, -1e9f, -1e9f};
  void Add(const TVector3f& P) {
    Lo = {std::min(Lo.X, P.X), std::min(Lo.Y, P.Y), std::min(Lo.Z, P.Z)};
    Hi = {std::max(Hi.X, P.X), std::max(Hi.Y, P.Y), std::max(Hi.Z, P.Z)};
  }
};

inline std::vector<TCapturedFace> FacesOf(const TVogObj& Obj) {
  std::vector<TCapturedFace> Out;
  for (int32_t I = 1; I <= Obj.Faces.Count; ++I) {
    const TSurfRec& F = Obj.Faces.Faces[static_cast<size_t>(I)];
    if (!F.Used) continue;
    TCapturedFace C;
    const int32_t Vs[4] = {F.V1, F.V2, F.V3, F.V4};
    const int N = F.V3 == F.V4 ? 3 : 4;
    for (int K = 0; K < N; ++K) {
      TVector3f P;
      Obj.Dots.GetDot(Vs[K], P);
      C.Corners.push_back(P);
      C.UV.emplace_back(F.Corners[static_cast<size_t>(K + 1)].U, F.Corners[static_cast<size_t>(K + 1)].V);
    }
    C.TextureId = F.TextureId;
    Out.push_back(C);
  }
  return Out;
}

inline void ExpectNear(const TVector3f& A, const TVector3f& B, float Tol = 1e-4f) {
  EXPECT_NEAR(A.X, B.X, Tol);
  EXPECT_NEAR(A.Y, B.Y, Tol);
  EXPECT_NEAR(A.Z, B.Z, Tol);
}

// The block types of the slope, land, pyramid, ridge, roof and arch shapes,
// with the template and face names prepared the way a cell prepares them.
inline constexpr int ShapeTypes[] = {2, 3, 6, 14, 15, 16, 17, 18, 19, 20, 21, 24, 25, 26, 27, 28, 29, 218, 219};

// Corner heights 1..4 of the cells whose types take them from the cell.
inline constexpr float CellHeights[5] = {0, 1, 0.5f, -1, -0.5f};

inline void PrepareAndDrawShape(const Tblock3d& M, TShapeContext& S, int Code, int D) {
  const TShapeTestAccess R = ShapeRoutines(M);
  S.ResetCubeTemplate();
  auto SetCellHeights = [&] {
    S.TemplateSlot(1).Y = CellHeights[1];
    S.TemplateSlot(5).Y = CellHeights[2];
    S.TemplateSlot(6).Y = CellHeights[3];
    S.TemplateSlot(2).Y = CellHeights[4];
  };
  static constexpr int OneCorner[4] = {5, 6, 2, 1};
  static constexpr int ThreeCorner[4] = {2, 1, 5, 6};
  auto SetOneCorner = [&] {
    for (int K : {1, 2, 5, 6}) S.TemplateSlot(K).Y = -0.75f;
    S.TemplateSlot(OneCorner[D & 3]).Y = 1.25f;
  };
  auto SetThreeCorner = [&] {
    for (int K : {1, 2, 5, 6}) S.TemplateSlot(K).Y = 1.25f;
    S.TemplateSlot(ThreeCorner[D & 3]).Y = -0.75f;
  };
  auto FloorOnTop = [&] { S.FaceColorNames[6] = S.FaceColorNames[5]; };
  auto Pair = [&](bool Surface) {
    if ((D & 1) == 0)
      Surface ? R.DrawSlopeSurface(S, D) : R.DrawSlope(S, D);
    else
      Surface ? R.DrawSlopeCornerSurface(S, D) : R.DrawSlopeCorner(S, D);
  };
  switch (Code) {
    case 2: SetCellHeights(); R.DrawSlope(S, D); break;
    case 3: SetOneCorner(); FloorOnTop(); Pair(false); break;
    case 6: SetThreeCorner(); FloorOnTop(); Pair(false); break;
    case 14: R.DrawHalfWallPiece(S, D, 8); break;
    case 15: R.DrawHalfWallPiece(S, D, 6); break;
    case 16: R.DrawHalfWallPiece(S, D, 2); break;
    case 17: R.DrawHalfWallPiece(S, D, 4); break;
    case 18: R.DrawHalfWallPiece(S, D, 0); break;
    case 19: SetThreeCorner(); FloorOnTop(); Pair(true); break;
    case 20: SetCellHeights(); FloorOnTop(); R.DrawSlopeSurface(S, D); break;
    case 21: SetOneCorner(); FloorOnTop(); Pair(true); break;
    case 24: R.DrawPyramid(S, 0); break;
    case 25: R.DrawPyramid(S, 1); break;
    case 26: R.DrawQuarterRoof(S, D); break;
    case 27: R.DrawArchRoof(S, D); break;
    case 28: R.DrawArch(S, D, 0); break;
    case 29: R.DrawArch(S, D, 1); break;
    case 218: SetCellHeights(); R.DrawLandQuad(S); break;
    case 219: SetCellHeights(); R.DrawSlope(S, D); break;
    default: break;
  }
}

// The same inside the GL cell frame, as a cell's draw does it.
inline void DrawShapeInCellFrame(const Tblock3d& M, TShapeContext& S, int Code, int D) {
  IGLDraw& G = GLDraw();
  G.PushMatrix();
  G.Scalef(1, 1, 1);
  G.Translatef(0.5f, -0.5f, 0.5f);
  G.Scalef(0.5f, 0.5f, 0.5f);
  PrepareAndDrawShape(M, S, Code, D);
  G.PopMatrix();
}

inline void ResetFaceNames(TShapeContext& C) {
  for (int F = 1; F <= 6; ++F) {
    C.FaceColorNames[static_cast<size_t>(F)] = ColorName(F);
    C.FaceBumpNames[static_cast<size_t>(F)] = BumpName(F);
  }
}

class ShapeTest : public ::testing::Test {
protected:
  void SetUp() override {
    Map = TObjRoot::Create<Tblock3d>();
    Ctx.ExportCellMode = 1;
    ResetFaceNames();
    Ctx.ResetCubeTemplate();
  }

  // Runs Shape in export capture into a fresh mesh and returns its faces.
  std::vector<TCapturedFace> Capture(const std::function<void()>& Shape) {
    Target = std::make_unique<TVogObj>();
    Ctx.ExportMode = true;
    Ctx.ShadowPass = false;
    Map->ExportTarget = Target.get();
    Shape();
    Ctx.ExportMode = false;
    Map->ExportTarget = nullptr;
    return FacesOf(*Target);
  }

  // Runs Shape in draw mode (or shadow mode) on a recorder.
  TGLRecorder Record(const std::function<void()>& Shape, bool Shadow = false) {
    TGLRecording Rec;
    Ctx.ExportMode = false;
    Ctx.ShadowPass = Shadow;
    Shape();
    Ctx.ShadowPass = false;
    return Rec.Recorder;
  }

  void ResetFaceNames() { shapes::ResetFaceNames(Ctx); }

  TObjPtr<Tblock3d> Map;
  // The context the shapes of a test emit through, in draw mode without
  // bump textures unless Capture or Record says otherwise.
  TShapeContext Ctx;
  std::unique_ptr<TVogObj> Target;
};

}  // namespace shapes
