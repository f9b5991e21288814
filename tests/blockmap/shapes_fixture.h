// Shared pieces of the shape tests: a map in a chosen mode, face texture names
// that tell their face (colour 10 + face, second pass 20 + face), and the
// captured faces of an export mesh read back as corner positions.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <vector>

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

class ShapeTest : public ::testing::Test {
protected:
  void SetUp() override {
    Map = TObjRoot::Create<Tblock3d>();
    Map->ExportCellMode = 1;
    Map->BumpMode = false;  // a map starts in bump mode; these tests bind plainly
    for (int F = 1; F <= 6; ++F) {
      FaceColorNames[static_cast<size_t>(F)] = ColorName(F);
      FaceBumpNames[static_cast<size_t>(F)] = BumpName(F);
    }
    ResetCubeTemplate();
  }

  // Runs Shape in export capture into a fresh mesh and returns its faces.
  std::vector<TCapturedFace> Capture(const std::function<void()>& Shape) {
    Target = std::make_unique<TVogObj>();
    Map->ExportMode = true;
    Map->ShadowPass = false;
    Map->ExportTarget = Target.get();
    Shape();
    Map->ExportMode = false;
    Map->ExportTarget = nullptr;
    return FacesOf(*Target);
  }

  // Runs Shape in draw mode (or shadow mode) on a recorder.
  TGLRecorder Record(const std::function<void()>& Shape, bool Shadow = false) {
    TGLRecording Rec;
    Map->ExportMode = false;
    Map->ShadowPass = Shadow;
    Shape();
    Map->ShadowPass = false;
    return Rec.Recorder;
  }

  TObjPtr<Tblock3d> Map;
  std::unique_ptr<TVogObj> Target;
};

}  // namespace shapes
