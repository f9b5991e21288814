// What the shape state a cell starts from changes of what the cell draws: a
// cell emitted from a fresh context against one emitted from the context the
// map's own loop hands on from cell to cell and pass to pass, in all three
// modes. A mesh built for a part of the map from a context of its own relies
// on this: only the layer (and, for export, the cell's place) that the loop
// gives each cell shape what it draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/glrecorder.h"
#include "blockmap/shapes2_fixture.h"
#include "blockmap/shapes_fixture.h"
#include "export/uvogobj.h"
#include "view/ugldraw.h"

namespace {

enum TMode { mDraw, mShadow, mExport };
const char* ModeName(int M) { return M == mDraw ? "draw" : (M == mShadow ? "shadow" : "export"); }

// Every block type with a shape, and codes without one.
std::vector<int> BlockTypes() {
  std::vector<int> T;
  for (int K = 0; K <= 75; ++K) T.push_back(K);
  for (int K : {100, 206, 214, 215, 216, 218, 219}) T.push_back(K);
  return T;
}

// Everything a cell sends: GL primitives and calls, and the captured faces.
struct TCellOut {
  std::vector<TRecordedPrimitive> Prims;
  std::vector<TRecordedCall> Calls;
  std::vector<shapes::TCapturedFace> Faces;
};

bool SameVector(const TVector3f& A, const TVector3f& B) { return A.X == B.X && A.Y == B.Y && A.Z == B.Z; }

bool SameContext(const TShapeContext& A, const TShapeContext& B) {
  for (size_t S = 0; S < A.Template.size(); ++S)
    if (!SameVector(A.Template[S], B.Template[S])) return false;
  for (size_t F = 0; F < A.FaceUV.size(); ++F)
    for (size_t S = 0; S < A.FaceUV[F].size(); ++S)
      if (A.FaceUV[F][S].U != B.FaceUV[F][S].U || A.FaceUV[F][S].V != B.FaceUV[F][S].V) return false;
  return A.ExportMode == B.ExportMode && A.ShadowPass == B.ShadowPass && A.BumpMode == B.BumpMode &&
         A.FaceColorNames == B.FaceColorNames && A.FaceBumpNames == B.FaceBumpNames &&
         A.CurrentFace == B.CurrentFace && SameVector(A.ShadowDirection, B.ShadowDirection) &&
         A.ShadowAngle == B.ShadowAngle && A.CurrentLayer == B.CurrentLayer &&
         SameVector(A.ExportCellPos, B.ExportCellPos) && A.ExportCellMode == B.ExportCellMode &&
         SameVector(A.ExportRotation, B.ExportRotation) && A.ExportTransform == B.ExportTransform &&
         A.ShadowDirectionSet == B.ShadowDirectionSet && A.ShadowDirectionInherited == B.ShadowDirectionInherited;
}

// "" when A and B are the same to the bit, else where they part.
std::string Difference(const TCellOut& A, const TCellOut& B) {
  if (A.Prims.size() != B.Prims.size()) return "primitive count";
  for (size_t I = 0; I < A.Prims.size(); ++I) {
    const auto &P = A.Prims[I], &Q = B.Prims[I];
    if (P.Mode != Q.Mode || P.Vertices.size() != Q.Vertices.size()) return "primitive " + std::to_string(I);
    for (size_t K = 0; K < P.Vertices.size(); ++K) {
      const TRecordedVertex &V = P.Vertices[K], &W = Q.Vertices[K];
      if (!SameVector(V.Pos, W.Pos) || !SameVector(V.Local, W.Local) || !SameVector(V.Normal, W.Normal) ||
          V.U0 != W.U0 || V.V0 != W.V0 || V.U1 != W.U1 || V.V1 != W.V1 || V.Color != W.Color ||
          V.Texture != W.Texture)
        return "vertex " + std::to_string(K) + " of primitive " + std::to_string(I);
    }
  }
  if (A.Calls.size() != B.Calls.size()) return "call count";
  for (size_t I = 0; I < A.Calls.size(); ++I)
    if (A.Calls[I].Name != B.Calls[I].Name || A.Calls[I].Args != B.Calls[I].Args) return "call " + A.Calls[I].Name;
  if (A.Faces.size() != B.Faces.size()) return "captured face count";
  for (size_t I = 0; I < A.Faces.size(); ++I) {
    const auto &F = A.Faces[I], &G = B.Faces[I];
    if (F.TextureId != G.TextureId || F.UV != G.UV || F.Corners.size() != G.Corners.size())
      return "captured face " + std::to_string(I);
    for (size_t K = 0; K < F.Corners.size(); ++K)
      if (!SameVector(F.Corners[K], G.Corners[K])) return "corner of captured face " + std::to_string(I);
  }
  return "";
}

// A map holding every block type in every direction (x: type, y: direction)
// on two layers, its doors half open.
class ShapeContext : public ::testing::Test {
protected:
  void SetUp() override {
    Types = BlockTypes();
    Map = F.Map.get();
    Map->SetSize(2, static_cast<int>(Types.size()), 4);
    Map->AnimPhase = 0.3f;
    Map->LightVector = Vec3Make(0.5f, -2, -1.5f);
    for (int L = 1; L <= 2; ++L)
      for (int X = 1; X <= Map->Map.D1; ++X)
        for (int Y = 1; Y <= 4; ++Y) {
          TBlockCell& C = Map->Map.Cell(L, X, Y);
          C.BlockType = Types[static_cast<size_t>(X - 1)];
          C.Heights[0] = static_cast<float>(Y - 1);
          for (int K = 1; K <= 4; ++K) C.Heights[K] = 0.25f * static_cast<float>((K + X + Y) % 5) - 0.5f;
          for (int K = 0; K <= 6; ++K) C.TextureIds[K] = 1 + (K + X + L) % 7;
        }
  }

  // One cell in Mode through Draw, as the loop places it (its layer, and
  // for export its place) in the context Draw uses.
  TCellOut Emit(int Mode, const std::function<void()>& Draw) {
    TCellOut Out;
    std::unique_ptr<TVogObj> Target;
    Map->ExportMode = Mode == mExport;
    Map->ShadowPass = Mode == mShadow;
    if (Mode == mExport) {
      Target = std::make_unique<TVogObj>();
      Map->ExportTarget = Target.get();
    }
    {
      TGLRecording Rec;
      Draw();
      Out.Prims = Rec.Recorder.Primitives;
      Out.Calls = Rec.Recorder.Calls;
    }
    Map->ExportMode = Map->ShadowPass = false;
    Map->ExportTarget = nullptr;
    if (Target) Out.Faces = shapes::FacesOf(*Target);
    return Out;
  }

  // The cell from a fresh context, with Spoil's changes.
  TCellOut EmitFresh(int Mode, int L, int X, int Y, const std::function<void(TShapeContext&)>& Spoil = {}) {
    TShapeContext C;
    C.CurrentLayer = static_cast<float>(L);
    C.ExportCellPos = Vec3Make(static_cast<float>(X), static_cast<float>(L), static_cast<float>(Y));
    if (Spoil) Spoil(C);
    const Tblock3d& Model = *Map;
    return Emit(Mode, [&] {
      Model.SetShapeModes(C);
      Model.DrawCell(C, L, X, Y);
    });
  }

  std::string Where(int Mode, int L, int X, int Y) const {
    std::ostringstream S;
    S << "type " << Types[static_cast<size_t>(X - 1)] << " direction " << Y - 1 << " layer " << L << ", "
      << ModeName(Mode);
    return S.str();
  }

  TShapeCellFixture F;
  Tblock3d* Map = nullptr;
  std::vector<int> Types;
};

// The map's own context carries the state of every cell and pass before
// (passes alternate over it in the program); the cells draw the same from a
// fresh one. What the loop hands on of the turn and placement of captured
// corners is always the identity, as each shape puts them back.
TEST_F(ShapeContext, ACellDrawsTheSameFromAFreshContextAsFromTheOneTheLoopHandsOn) {
  struct TCellRef {
    int L, X, Y;
  };
  std::vector<TCellRef> Cells;
  for (int L = 1; L <= 2; ++L)
    for (int X = 1; X <= Map->Map.D1; ++X)
      for (int Y = 1; Y <= 4; ++Y) Cells.push_back({L, X, Y});
  std::mt19937 Random(38);
  int Differing = 0;
  for (int Round = 0; Round < 3; ++Round) {
    std::shuffle(Cells.begin(), Cells.end(), Random);
    for (size_t I = 0; I < Cells.size(); ++I) {
      const TCellRef& R = Cells[I];
      // Each cell meets each mode once over the rounds, after cells of any
      // type in any mode.
      const int Mode = static_cast<int>((I + static_cast<size_t>(Round)) % 3);
      const TCellOut Carried = Emit(Mode, [&] {
        Map->Shape.CurrentLayer = static_cast<float>(R.L);
        if (Mode == mExport)
          Map->Shape.ExportCellPos =
              Vec3Make(static_cast<float>(R.X), static_cast<float>(R.L), static_cast<float>(R.Y));
        Map->DrawCell(R.L, R.X, R.Y);
      });
      ASSERT_EQ(Map->Shape.ExportAngle(), 0.0f);
      ASSERT_EQ(Map->Shape.ShadowAngle, 0.0f);
      ASSERT_TRUE(Map->Shape.ExportTransform == TShapeContext::Identity);
      const std::string D = Difference(Carried, EmitFresh(Mode, R.L, R.X, R.Y));
      if (!D.empty() && ++Differing <= 5) ADD_FAILURE() << Where(Mode, R.L, R.X, R.Y) << ": " << D;
    }
  }
  EXPECT_EQ(Differing, 0);
}

// Which values of the context a cell's drawing depends on: those the loop
// gives each cell (its layer, its place for export) and the export turn and
// placement, which the loop always hands on as the identity. Everything else
// is set by the cell before it is read, so any value there changes nothing.
TEST_F(ShapeContext, OnlyTheLayerThePlaceAndTheExportPlacementChangeWhatACellDraws) {
  struct TCase {
    const char* Field;
    std::function<void(TShapeContext&)> Spoil;
    bool Matters;
  };
  const TCase Cases[] = {
      {"Template",
       [](TShapeContext& C) {
         for (size_t S = 0; S < C.Template.size(); ++S)
           C.Template[S] = Vec3Make(0.3f * static_cast<float>(S), -2, 5);
       },
       false},
      {"FaceColorNames, FaceBumpNames",
       [](TShapeContext& C) {
         C.FaceColorNames.fill(77);
         C.FaceBumpNames.fill(88);
       },
       false},
      {"FaceUV",
       [](TShapeContext& C) {
         for (auto& Row : C.FaceUV)
           for (TFaceUV& E : Row) E = TFaceUV{1, 2, 3, 0.7f, -4};
       },
       false},
      {"CurrentFace", [](TShapeContext& C) { C.CurrentFace = 3; }, false},
      {"ShadowDirection", [](TShapeContext& C) { C.ShadowDirection = Vec3Make(7, 9, -4); }, false},
      {"ShadowAngle", [](TShapeContext& C) { C.ShadowAngle = 33; }, false},
      {"ExportCellMode", [](TShapeContext& C) { C.ExportCellMode = 7; }, false},
      {"ShadowDirectionSet, ShadowDirectionInherited",
       [](TShapeContext& C) {
         C.ShadowDirectionSet = false;
         C.ShadowDirectionInherited = true;
       },
       false},
      {"CurrentLayer", [](TShapeContext& C) { C.CurrentLayer += 1; }, true},
      {"ExportCellPos", [](TShapeContext& C) { C.ExportCellPos.X += 1; }, true},
      {"ExportRotation", [](TShapeContext& C) { C.ExportRotation.Y = 90; }, true},
      {"ExportTransform", [](TShapeContext& C) { C.ExportTransform[13] = 0.5f; }, true},
  };
  for (const TCase& Case : Cases) {
    int Differing = 0;
    for (int Mode : {mDraw, mShadow, mExport})
      for (int L = 1; L <= 2; ++L)
        for (int X = 1; X <= Map->Map.D1; ++X)
          for (int Y = 1; Y <= 4; ++Y) {
            const std::string D = Difference(EmitFresh(Mode, L, X, Y), EmitFresh(Mode, L, X, Y, Case.Spoil));
            if (D.empty()) continue;
            ++Differing;
            if (!Case.Matters && Differing <= 3) ADD_FAILURE() << Case.Field << ", " << Where(Mode, L, X, Y) << ": " << D;
          }
    if (Case.Matters)
      EXPECT_GT(Differing, 0) << Case.Field;
    else
      EXPECT_EQ(Differing, 0) << Case.Field;
  }
}

// The map's own emitters and those given a context are one code: a cell
// drawn through either leaves the same state in its context.
TEST_F(ShapeContext, TheMapsOwnContextAndAGivenOneAreHandedOnAlike) {
  for (int Mode : {mDraw, mShadow, mExport}) {
    TShapeContext Given;
    Map->Shape = TShapeContext{};
    const Tblock3d& Model = *Map;
    for (int X = 1; X <= Map->Map.D1; ++X) {
      Given.CurrentLayer = Map->Shape.CurrentLayer = 2;
      const TCellOut Own = Emit(Mode, [&] { Map->DrawCell(2, X, 3); });
      const TCellOut Other = Emit(Mode, [&] {
        Model.SetShapeModes(Given);
        Model.DrawCell(Given, 2, X, 3);
      });
      ASSERT_EQ(Difference(Own, Other), "") << Where(Mode, 2, X, 3);
    }
    EXPECT_TRUE(SameContext(Given, Map->Shape)) << ModeName(Mode);
  }
}

}  // namespace
