// The renderer's pass of placed objects.
#include "render/uobjectpass.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "view/uglcounter.h"
#include "view/ugldraw.h"

namespace {

// Chunk (L, CX, CY) holds the cells X / ChunkSide == CX, Y / ChunkSide == CY,
// as the model counts its revisions.
int ChunkOf(int V) { return V / TObjectPass::ChunkSide; }
static_assert(TObjectPass::ChunkSide == Tblock3d::ChunkSize);

bool HoldsObjects(const Tblock3d& Map, int L, int X, int Y) {
  return Map.IsInside(L, X, Y) && Map.Map.Obj(L, X, Y).Count > 0;
}

}  // namespace

bool TObjectPass::Applies(const Tblock3d& Map, bool Ghost) {
  return !Ghost && !Map.ExportMode && !Map.HasDrawOffset() && GLDrawIsDirect();
}

void TObjectPass::Release() {
  FMap = nullptr;
  FChunks.clear();
  FChunks.shrink_to_fit();
}

void TObjectPass::Sync(const Tblock3d& Map) {
  // Other grids (or another map: revisions are unique to the process): every
  // chunk anew.
  const uint64_t Layout = Map.LayoutRevision();
  if (FMap == &Map && FLayout == Layout) return;
  FMap = &Map;
  FLayout = Layout;
  FD0 = Map.Map.D0;
  FD1 = Map.Map.D1;
  FD2 = Map.Map.D2;
  FChunksX = ChunkOf(FD1) + 1;
  FChunksY = ChunkOf(FD2) + 1;
  FChunks.assign(static_cast<size_t>(std::max(FD0, 0)) * FChunksX * FChunksY, TChunk{});
}

const TObjectPass::TChunk& TObjectPass::ChunkAt(const Tblock3d& Map, int L, int CX, int CY) {
  TChunk& C = FChunks[(static_cast<size_t>(L - 1) * FChunksY + CY) * FChunksX + CX];
  // The chunk's cells are looked at only when the model says its objects changed.
  const uint64_t Revision = Map.ObjectRevision(L, CX, CY);
  if (Revision == C.Revision) return C;
  ++FRebuilt;
  C.Revision = Revision;
  C.Cells.clear();
  const int X1 = std::max(1, CX * ChunkSide), X2 = std::min(FD1, CX * ChunkSide + ChunkSide - 1);
  const int Y1 = std::max(1, CY * ChunkSide), Y2 = std::min(FD2, CY * ChunkSide + ChunkSide - 1);
  for (int Y = Y1; Y <= Y2; ++Y)
    for (int X = X1; X <= X2; ++X)
      if (Map.Map.Obj(L, X, Y).Count > 0) C.Cells.emplace_back(Y, X);
  return C;
}

void TObjectPass::Draw(const Tblock3d& ConstMap, const TVector3f& Camera, bool WalkTransparent, bool Cull) {
  // The plant drawer and the loop's fields (the layer being drawn) are the
  // map's own: drawing writes them as the model's loop does.
  Tblock3d& Map = const_cast<Tblock3d&>(ConstMap);
  IGLDraw& G = GLDraw();
  FCulled = 0;
  FRebuilt = 0;
  G.Enable(GL_CULL_FACE);
  G.BlendFunc(GL_ONE, GL_ONE);
  G.Color3f(0.8f, 0.85f, 0.9f);
  const Tblock3d::TDrawWindow W = Map.DrawWindow(Camera);
  Sync(Map);
  const int CX = Tblock3d::CameraCell(Camera.X), CL = Tblock3d::CameraCell(Camera.Y),
            CZ = Tblock3d::CameraCell(Camera.Z);
  G.BlendFunc(GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR);

  auto CellState = [&](int L, int X, int Y) { Tblock3d::SetCellState(WalkTransparent, L, X, Y, CX, CL, CZ); };

  std::optional<TGLViewCulling> Culling;
  if (Cull) Culling.emplace();
  int LastLayer = 0;
  long long Visited = 0, Drawn = 0;
  const long long RowCells = static_cast<long long>(W.X2 - W.X1 + 1) * (W.Y2 - W.Y1 + 1);
  for (int L = W.L1; !W.Empty && L <= W.L2; ++L) {
    if (!Map.IsLayerVisible(L)) continue;
    LastLayer = L;
    Visited += RowCells;
    for (int CY = ChunkOf(W.Y1); CY <= ChunkOf(W.Y2); ++CY) {
      // The cells of this band of rows in the loop's order: y, then x.
      FRow.clear();
      for (int CXk = ChunkOf(W.X1); CXk <= ChunkOf(W.X2); ++CXk)
        for (const auto& [Y, X] : ChunkAt(Map, L, CXk, CY).Cells)
          if (Y >= W.Y1 && Y <= W.Y2 && X >= W.X1 && X <= W.X2) FRow.emplace_back(Y, X);
      std::sort(FRow.begin(), FRow.end());
      for (const auto& [Y, X] : FRow) {
        ++Drawn;
        CellState(L, X, Y);
        CountedPushMatrix();
        G.Translatef(static_cast<float>(X), static_cast<float>(L), static_cast<float>(Y));
        Map.Shape.CurrentLayer = static_cast<float>(L);
        if (Culling) {
          TGLMatrixTrack Place(Culling->Origin(), true);
          Place.Translate(static_cast<float>(X), static_cast<float>(L), static_cast<float>(Y));
          Culling->Start(Place.Top());
          const TGLDrawScope Scope(&*Culling);
          Map.DrawCellObjects(L, X, Y);
        } else {
          Map.DrawCellObjects(L, X, Y);
        }
        CountedPopMatrix();
      }
    }
  }
  // The loop's push and pop around each cell without objects, counted as
  // they were; what it left current after the last cell of the window.
  if (LastLayer != 0) {
    const long long Skipped = Visited - Drawn;
    if (Skipped > 0) {
      MaxPushDepth = std::max(MaxPushDepth, PushCount - PopCount + 1);
      PushCount += static_cast<int32_t>(Skipped);
      PopCount += static_cast<int32_t>(Skipped);
    }
    Map.Shape.CurrentLayer = static_cast<float>(LastLayer);
    if (!HoldsObjects(Map, LastLayer, W.X2, W.Y2)) {
      if (WalkTransparent)
        CellState(LastLayer, W.X2, W.Y2);
      else
        G.Color3f(1, 1, 1);
    }
  }
  if (Culling) FCulled = Culling->LeftOut();
  G.Disable(GL_BLEND);
  G.Enable(GL_DEPTH_TEST);
  G.Enable(GL_CULL_FACE);
}
