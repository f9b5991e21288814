// The map's draw loop: the window of cells around the camera, layer by layer,
// with the ghost, walk-transparent and normal cell states, the placed objects
// of each cell and the bump pass; every cell emits.
#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "blockmap/ublock3d.h"
#include "scene/uiplant.h"
#include "view/ubumpmap.h"
#include "view/uglcounter.h"
#include "view/ugldraw.h"

namespace {

// Camera coordinates beyond this are taken as this: the window then clamps
// to the map's edge all the same, and no truncation can overflow.
constexpr double KFarCamera = 1.0e9;

// Takes a 64-bit value so that a camera cell plus or minus the radius and offset cannot overflow,
// and clamps it to 1..max(Hi,1). A dimension of zero or less still yields 1. For example, V=-5
// with Hi=64 gives 1, and V=70 gives 64.
int ClampBound(long long V, int Hi) { return static_cast<int>(std::clamp<long long>(V, 1, std::max(Hi, 1))); }

// PlacedObjects keeps only records whose kind passes this test: any kind of 1000 or more, plus
// five listed kinds below that.
bool DrawsPlant(int Kind) { return Kind >= 1000 || Kind == 2 || Kind == 4 || Kind == 20 || Kind == 21 || Kind == 22; }

}  // namespace

// Only these five type numbers return true.
bool Tblock3d::IsSwingingDoorType(int Type) {
  return Type == 49 || Type == 50 || Type == 51 || Type == 54 || Type == 55;
}

// ---- the draw loop ----------------------------------------------------------------

void Tblock3d::SetDrawOffset(int Layer, int X, int Y) {
  // The stored offsets pull the window's low X, Y and layer bounds back in DrawWindow, and Draw
  // shifts every cell by the same amounts.
  DrawOffsetLayer = Layer;
  DrawOffsetX = X;
  DrawOffsetY = Y;
}

void Tblock3d::SetCellState(bool WalkTransparent, int L, int X, int Y, int CX, int CL, int CZ) {
  IGLDraw& G = GLDraw();
  // Only layers two or more above the camera's layer fade, with a grey level of half the X
  // distance plus half the Z distance, kept within 0.8..1. For example, dx=1, dz=0 gives 0.5,
  // raised to 0.8, so the cell is blended with depth test off. dx=2, dz=1 gives 1.5, lowered to 1,
  // so the cell is opaque. dx=2, dz=0 gives exactly 1, which is not above 1, so the cell is still
  // blended.
  if (WalkTransparent && L >= CL + 2) {
    float C = static_cast<float>(std::abs(X - CX)) / 2 + static_cast<float>(std::abs(Y - CZ)) / 2;
    if (C < 0.8f) C = 0.8f;
    if (C > 1.0f) {
      C = 1.0f;
      G.Disable(GL_BLEND);
      G.Enable(GL_DEPTH_TEST);
    } else {
      G.Enable(GL_BLEND);
      G.Disable(GL_DEPTH_TEST);
    }
    G.Color3f(C, C, C);
  } else {
    G.Disable(GL_BLEND);
    G.Enable(GL_DEPTH_TEST);
    G.Color3f(1, 1, 1);
  }
}

// The trailing parameters are ignored; only the camera and the two flags reach the drawing.
void Tblock3d::Draw(const TVector3f& Camera, int, float, int, int, int, int, float, bool WalkTransparent,
                    bool Ghost) {
  Draw(Camera, WalkTransparent, Ghost);
}

// Blending itself is not enabled here; each cell's state call decides that. The blend function
// left current is the second one.
void Tblock3d::OpenDrawLoop() {
  IGLDraw& G = GLDraw();
  G.Enable(GL_CULL_FACE);
  G.BlendFunc(GL_ONE, GL_ONE);
  G.Color3f(0.8f, 0.85f, 0.9f);
  G.BlendFunc(GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR);
}

// Puts back blend off, depth test on and culling on, whatever state the last cell left.
void Tblock3d::CloseDrawLoop() {
  IGLDraw& G = GLDraw();
  G.Disable(GL_BLEND);
  G.Enable(GL_DEPTH_TEST);
  G.Enable(GL_CULL_FACE);
}

void Tblock3d::Draw(const TVector3f& Camera, const TDrawPass& Pass, bool WalkTransparent, bool Ghost) {
  // The shared shape context gets its modes set before the loop reads them.
  SetShapeModes(Shape);
  Draw(Shape, Camera, Pass, WalkTransparent, Ghost);
}

void Tblock3d::Draw(const TVector3f& Camera, bool WalkTransparent, bool Ghost) {
  // The pass is built from the object's own DrawBlocks, DrawObjects and ShadowPass flags.
  Draw(Camera, TDrawPass{DrawBlocks, DrawObjects, ShadowPass}, WalkTransparent, Ghost);
}

int Tblock3d::CameraCell(float V) {
  // NaN or infinity maps to cell 0. Finite values are clamped to ±1e9 and truncated toward zero,
  // so -0.7 gives 0, not -1.
  if (!std::isfinite(V)) return 0;
  return static_cast<int>(std::trunc(std::clamp(static_cast<double>(V), -KFarCamera, KFarCamera)));
}

Tblock3d::TDrawWindow Tblock3d::DrawWindow(const TVector3f& Camera) const {
  const int CX = CameraCell(Camera.X), CZ = CameraCell(Camera.Z);
  TDrawWindow W;
  // Example: CX=10, DrawRadius=4, DrawOffsetX=2, D1=64 gives X1=4 and X2=14.
  W.X1 = ClampBound(static_cast<long long>(CX) - DrawRadius - DrawOffsetX, Map.D1);
  W.X2 = ClampBound(static_cast<long long>(CX) + DrawRadius, Map.D1);
  W.Y1 = ClampBound(static_cast<long long>(CZ) - DrawRadius - DrawOffsetY, Map.D2);
  W.Y2 = ClampBound(static_cast<long long>(CZ) + DrawRadius, Map.D2);
  W.L1 = ClampBound(1LL - DrawOffsetLayer, Map.D0);
  // The upper layer bound is always the top layer, so every layer from L1 up is visited.
  W.L2 = ClampBound(Map.D0, Map.D0);
  // Without this flag, an empty dimension would still clamp to a 1..1 range and a cell would be
  // visited.
  W.Empty = Map.D0 < 1 || Map.D1 < 1 || Map.D2 < 1;
  return W;
}

void Tblock3d::Draw(TShapeContext& C, const TVector3f& Camera, const TDrawPass& Pass, bool WalkTransparent,
                    bool Ghost) const {
  IGLDraw& G = GLDraw();
  // The pass's shadow mode for this call; the context's own comes back
  // however the loop ends.
  struct TShadowScope {
    TShapeContext& C;
    bool Kept;
    ~TShadowScope() { C.ShadowPass = Kept; }
  } Scope{C, C.ShadowPass};
  C.ShadowPass = Pass.Shadow;
  const bool ExportMode = C.ExportMode, BumpMode = C.BumpMode;
  const bool DrawBlocks = Pass.Blocks, DrawObjects = Pass.Objects, ShadowPass = Pass.Shadow;
  OpenDrawLoop();

  const int CX = CameraCell(Camera.X), CL = CameraCell(Camera.Y), CZ = CameraCell(Camera.Z);
  const TDrawWindow Window = DrawWindow(Camera);
  const int X1 = Window.X1, X2 = Window.X2, Y1 = Window.Y1, Y2 = Window.Y2, L1 = Window.L1, L2 = Window.L2;
  const bool Empty = Window.Empty;

  const bool Offset = HasDrawOffset();
  const TVector3f OffsetMove{static_cast<float>(DrawOffsetX), static_cast<float>(DrawOffsetLayer) + 0.0001f,
                             static_cast<float>(DrawOffsetY)};

  // Cells that draw nothing in this pass (blocks off and no objects) go
  // without the state and matrix calls the loop makes around a cell: they would change nothing that shows, and what they
  // leave current is left so. Only on GL itself, in the plain pass.
  const bool Direct = GLDrawIsDirect();
  // Skipping is allowed only when nothing in the cell's state depends on the cell: no ghost, no
  // fading, no export position and no bump redraw.
  const bool Lean = Direct && !Ghost && !WalkTransparent && !ExportMode && !(BumpMode && DrawBlocks);
  bool Trailing = false;  // cells without the loop's colour at the end

  for (int L = L1; !Empty && L <= L2; ++L) {
    if (!IsLayerVisible(L)) continue;
    for (int Y = Y1; Y <= Y2; ++Y)
      for (int X = X1; X <= X2; ++X) {
        if (Lean) {
          // A cell has nothing to draw when objects are off, this is the shadow pass, the cell is
          // outside the map, or its object count is zero or less.
          const bool NoObjects = !DrawObjects || ShadowPass || !IsInside(L, X, Y) || Map.Obj(L, X, Y).Count <= 0;
          if (NoObjects && !DrawBlocks) {
            C.CurrentLayer = static_cast<float>(L);
            // The counters advance by one push and one pop, and the depth peak takes this cell's
            // pushed depth, though no matrix call is made.
            ++PushCount;
            MaxPushDepth = std::max(MaxPushDepth, PushCount - PopCount);
            ++PopCount;
            // A skipped cell leaves whatever colour came before it. When the run of cells ends on
            // skips, the colour is set to white afterwards, as a drawn plain cell would have left
            // it.
            Trailing = true;
            continue;
          }
          Trailing = false;
        }
        // The ghost state is set again for every cell, before its matrix is pushed.
        if (Ghost) {
          G.Enable(GL_CULL_FACE);
          G.Enable(GL_BLEND);
          G.Enable(GL_DEPTH_TEST);
          G.BlendFunc(GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR);
          G.DepthFunc(GL_LEQUAL);
          G.Color3f(0.75f, 0.75f, 0.75f);
        } else {
          SetCellState(WalkTransparent, L, X, Y, CX, CL, CZ);
        }

        CountedPushMatrix();
        // Map X becomes world x, the layer becomes world y, and map Y becomes world z.
        G.Translatef(static_cast<float>(X), static_cast<float>(L), static_cast<float>(Y));
        if (Offset) G.Translatef(OffsetMove.X, OffsetMove.Y, OffsetMove.Z);
        if (ExportMode) {
          // The export position repeats the same translation, including the offset, for the cell
          // drawers to read.
          C.ExportCellPos = Vec3Make(static_cast<float>(X), static_cast<float>(L), static_cast<float>(Y));
          if (Offset) Vec3Add(C.ExportCellPos, OffsetMove, C.ExportCellPos);
        }
        C.CurrentLayer = static_cast<float>(L);
        if (DrawBlocks) DrawCell(C, L, X, Y);
        if (DrawObjects && !ShadowPass) DrawCellObjects(L, X, Y);
        // The bump pass draws the cell a second time, added on top through the combiners.
        // Afterward it leaves blend off, white colour and texturing on.
        if (BumpMode && DrawBlocks && !ShadowPass) {
          G.DepthFunc(GL_LEQUAL);
          G.BlendFunc(GL_ONE, GL_ONE);
          G.Enable(GL_BLEND);
          EnableBumpCombiners();
          SetCombinerMode(0);
          SetupCombiners();
          SetBumpLightColor(0.4f, 0.1f, 0.3f);
          DrawCell(C, L, X, Y);
          DisableBumpCombiners();
          G.Disable(GL_BLEND);
          G.Color3f(1, 1, 1);
          G.Enable(GL_TEXTURE_2D);
        }
        CountedPopMatrix();
      }
  }

  if (Trailing) G.Color3f(1, 1, 1);
  CloseDrawLoop();
}

// ---- placed objects -------------------------------------------------------------

void Tblock3d::PlacedObjects(int Layer, int X, int Y, std::vector<TPlacedObject>& Out) const {
  Out.clear();
  if (!IsInside(Layer, X, Y) || !Plants || !ObjectStore) return;
  const TBlockObjCell& O = Map.Obj(Layer, X, Y);
  // At most MaxDrawnObjects entries are read. Entries outside 1..ObjectStore->Count are skipped.
  const int Count = std::min(O.Count, MaxDrawnObjects);
  const TVector3f Base = Vec3Make(static_cast<float>(X), static_cast<float>(Layer), static_cast<float>(Y));
  for (int I = 0; I < Count; ++I) {
    const int N = O.Items[I];
    if (N < 1 || N > ObjectStore->Count) continue;
    const TMapItem& R = ObjectStore->Record(N);
    if (!DrawsPlant(R.Kind)) continue;
    // The store keeps x and z in the cell frame around the object's cell and
    // y as the world height plus 1: the object's own point in the world.
    const double WX = static_cast<double>(X) + (static_cast<double>(R.X) - X) / 2 + 0.5;
    const double WY = static_cast<double>(R.Y) - 1;
    const double WZ = static_cast<double>(Y) + (static_cast<double>(R.Z) - Y) / 2 + 0.5;
    // Points that are non-finite or beyond ±1e9 are dropped before the cell lookup.
    if (!std::isfinite(WX) || !std::isfinite(WY) || !std::isfinite(WZ) || std::fabs(WX) > KFarCamera ||
        std::fabs(WY) > KFarCamera || std::fabs(WZ) > KFarCamera)
      continue;
    TPlacedObject P;
    float FX, FL, FY;
    PointToCell(Vec3Make(static_cast<float>(WX), static_cast<float>(WY), static_cast<float>(WZ)), P.GroundX,
                P.GroundLayer, P.GroundY, FX, FL, FY);
    if (!IsInsideXLY(P.GroundX, P.GroundLayer, P.GroundY)) continue;
    bool Passable = true;
    P.Pos = Vec3Make(R.X, R.Y, R.Z);
    // The height is replaced by the ground height at the point within its ground cell. Subtracting
    // Base then makes the position relative to the drawn cell.
    P.Pos.Y = GroundHeight(P.GroundX, P.GroundLayer, P.GroundY,
                           Map.Cell(P.GroundLayer, P.GroundX, P.GroundY).BlockType, FX, FL, FY, R.Y - 1, Passable);
    Vec3Sub(P.Pos, Base, P.Pos);
    P.Kind = R.Kind;
    P.Size = R.Size;
    Out.push_back(P);
  }
}

void Tblock3d::DrawCellObjects(int Layer, int X, int Y) const {
  if (!IsInside(Layer, X, Y)) return;
  // Returns before the shared buffer is touched when the cell has no objects to read.
  if (std::min(Map.Obj(Layer, X, Y).Count, MaxDrawnObjects) <= 0) return;
  // The buffer is reused across calls on this thread; PlacedObjects clears it first.
  thread_local std::vector<TPlacedObject> Placed;
  PlacedObjects(Layer, X, Y, Placed);
  IGLDraw& G = GLDraw();
  CountedPushMatrix();
  G.Scalef(1, 1, 1);
  // Together with the half scale, a stored offset maps back to the world point. For example,
  // R.X-X=4 becomes 4×0.5+0.5=2.5, matching 12.5-10.
  G.Translatef(0.5f, -0.5f, 0.5f);
  G.Scalef(0.5f, 0.5f, 0.5f);
  for (const TPlacedObject& P : Placed) Plants->Draw(P.Pos, P.Kind, P.Size);
  CountedPopMatrix();
}
