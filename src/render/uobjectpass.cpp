// The renderer's pass of placed objects.
//
// Each chunk keeps, for its cells that hold objects (row by row), the steps
// their capture recorded: the state calls of the plant drawers and the runs
// of triangles between them, placed in the world, in one vertex and index
// array of the chunk. A pass goes through the cells of the window in the
// loop's order and plays their steps through a state run that sends a state
// call only where GL does not have that value yet, right before the draw it
// matters to; runs that follow each other in a chunk's arrays with nothing
// sent between them are one draw. A cell outside the view plays its state
// steps without drawing, so every later cell draws in the state the loop
// would give it. The cells drawn by the drawer get the loop's state sent
// first and tell the run what they set.
//
// A pass is in three parts: what to draw (the chunks of the window brought
// up to date from the model's revisions, the cells of each band of rows in
// the loop's order, and where they lie for the view), sending it (the
// captured runs and the drawer's cells), and the state it leaves (what the
// loop leaves after its last cell).
#include "render/uobjectpass.h"

#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <optional>
#include <string>
#include <type_traits>

#include "render/uglcalls.h"
#include "scene/uiplant.h"
#include "view/uglcounter.h"
#include "view/ugldraw.h"
#include "view/uglview.h"

namespace {

// Chunk (L, CX, CY) holds the cells X / ChunkSide == CX, Y / ChunkSide == CY,
// as the model counts its revisions.
int ChunkOf(int V) { return V / TObjectPass::ChunkSide; }
static_assert(TObjectPass::ChunkSide == Tblock3d::ChunkSize);

bool HoldsObjects(const Tblock3d& Map, int L, int X, int Y) {
  return Map.IsInside(L, X, Y) && Map.Map.Obj(L, X, Y).Count > 0;
}

using TPlace = TGLBoxPlace;

}  // namespace

// ---- GL entry points ----------------------------------------------------------------

struct TObjectPass::TCalls : TGLRenderCalls {};

// ---- chunks ---------------------------------------------------------------------------

struct TObjectPass::TChunk {
  // The model's revision of the chunk's objects when captured; 0, never.
  uint64_t Revision = 0;
  bool Built = false;
  // The chunks whose cells the objects stand on, with their revisions.
  struct TDep {
    int L, CX, CY;
    uint64_t Revision;
  };
  std::vector<TDep> Deps;
  // A cell holding objects: its steps, or drawn by the drawer every pass.
  struct TCell {
    int X = 0, Y = 0;
    bool Live = false;
    uint32_t FirstStep = 0, StepCount = 0;
    bool Bounded = false;
    float Lo[3] = {0, 0, 0}, Hi[3] = {0, 0, 0};
    uint32_t Triangles = 0;
    // Counted matrix pushes of its drawing, and their deepest level.
    int32_t Pushes = 0, Depth = 0;
    // What it leaves current, where it sends it.
    bool HasNormal = false, HasUV = false;
    float Normal[3] = {0, 0, 1}, UV[2] = {0, 0};
  };
  std::vector<TCell> Cells;  // row by row (y, then x)
  TObjectBlock Block;        // its arrays kept here without buffer objects
  bool OwnColours = false;
  GLuint Buffer = 0, IndexBuffer = 0;
  size_t ColourOffset = 0;
  // Where the triangles split as GL splits a batch it clips begin in the
  // index block (the block's ClipIndices after its Indices).
  size_t ClipIndices = 0;
  // The corners where they lie (x, y, z each), to find what GL clips.
  std::vector<float> Positions;
  size_t Bytes = 0;
};

namespace {

using TCell = TObjectPass::TChunk::TCell;

// Captures the objects of Cell (layer L) into Block, placed in the world:
// true where the steps reproduce their drawing. Capturing counts no matrix
// pushes of the frame.
bool CaptureCell(const Tblock3d& Map, TObjectBlock& Block, int L, TCell& Cell) {
  TGLMatrixTrack Place;
  Place.Translate(static_cast<float>(Cell.X), static_cast<float>(L), static_cast<float>(Cell.Y));
  const TKeptCounters Kept;
  const int32_t Open = PushCount - PopCount;
  MaxPushDepth = Open;
  bool Replayable = false;
  TObjectCapture Capture(Block, Place.Top());
  const TGLDrawScope Scope(&Capture);
  try {
    Map.DrawCellObjects(L, Cell.X, Cell.Y);
    Replayable = Capture.Replayable() && PushCount - PopCount == Open;
  } catch (...) {
    Replayable = false;
  }
  Cell.Pushes = PushCount - Kept.Pushes;
  Cell.Depth = MaxPushDepth - Open;
  Cell.Bounded = Capture.Bounds(Cell.Lo, Cell.Hi);
  Cell.Triangles = static_cast<uint32_t>(Capture.Triangles());
  Cell.HasNormal = Capture.HasNormal();
  Cell.HasUV = Capture.HasUV();
  std::copy(Capture.Normal(), Capture.Normal() + 3, Cell.Normal);
  std::copy(Capture.UV(), Capture.UV() + 2, Cell.UV);
  return Replayable;
}

}  // namespace

// Whether GL clips something of batch B of chunk C: a corner of it lies
// beyond a plane of the view volume of ToClip.
bool TObjectPass::Clips(const TGLMatrixD& ToClip, const TChunk& C, const TObjectBatch& B) {
  const float* P = C.Positions.data() + size_t{B.FirstVertex} * 3;
  for (uint32_t V = 0; V < B.Vertices; ++V, P += 3) {
    double Clip[4];
    for (int K = 0; K < 4; ++K)
      Clip[K] = ToClip[K] * P[0] + ToClip[4 + K] * P[1] + ToClip[8 + K] * P[2] + ToClip[12 + K];
    const double W = Clip[3];
    if (!(std::fabs(Clip[0]) <= W && std::fabs(Clip[1]) <= W && std::fabs(Clip[2]) <= W)) return true;
  }
  return false;
}

TObjectPass::TObjectPass() : FCalls(std::make_unique<TCalls>()) {}
TObjectPass::~TObjectPass() = default;

bool TObjectPass::Applies(const Tblock3d& Map, bool Ghost) {
  return !Ghost && !Map.ExportMode && !Map.HasDrawOffset() && GLDrawIsDirect();
}

size_t TObjectPass::Bytes() const {
  size_t N = 0;
  FChunks.ForEach([&](const TChunk& C) { N += C.Bytes; });
  return N;
}

void TObjectPass::Drop(TChunk& C) {
  if (FPointed == &C) FPointed = nullptr;
  if (C.Buffer && FCalls->Buffers) FCalls->DeleteBuffers(1, &C.Buffer);
  if (C.IndexBuffer && FCalls->Buffers) FCalls->DeleteBuffers(1, &C.IndexBuffer);
  C.Buffer = C.IndexBuffer = 0;
  C = TChunk{};
}

void TObjectPass::Release() {
  FChunks.Clear([this](TChunk& C) { Drop(C); });
  FMap = nullptr;
  FCalls->Loaded = false;
}

void TObjectPass::Sync(const Tblock3d& Map) {
  // The sway moving in this pass and the last: the trees go to the drawer
  // until it rests again.
  const TiPlant* Plants = Map.Plants;
  const bool Moved = Plants && (Plants->SwayX != FSwayX || Plants->SwayZ != FSwayZ);
  if (Plants) {
    FSwayX = Plants->SwayX;
    FSwayZ = Plants->SwayZ;
  }
  const bool Swaying = Moved && (FSwayMoved || FSwaying);
  FSwayMoved = Moved;
  std::array<GLuint, 8> Textures{};
  if (Plants)
    Textures = {Plants->TexCoconutTree, Plants->TexCoconutLeaf, Plants->TexUnused,   Plants->TexGrass,
                Plants->TexPalmTree,    Plants->TexPalmLeaf,    Plants->TexPineTree, Plants->TexPineLeaf};
  // Other grids (or another map: revisions are unique to the process), other
  // plants or store, or trees captured in another sway: every chunk anew.
  const uint64_t Layout = Map.LayoutRevision();
  if (FMap == &Map && FLayout == Layout && FPlants == Plants && FStore == Map.ObjectStore.get() &&
      FPlantTextures == Textures && Swaying == FSwaying && !(Moved && !Swaying))
    return;
  FChunks.Clear([this](TChunk& C) { Drop(C); });
  FMap = &Map;
  FLayout = Layout;
  FPlants = Plants;
  FStore = Map.ObjectStore.get();
  FPlantTextures = Textures;
  FSwaying = Swaying;
  FD0 = Map.Map.D0;
  FD1 = Map.Map.D1;
  FD2 = Map.Map.D2;
}

TObjectPass::TChunk& TObjectPass::ChunkAt(const Tblock3d& Map, int L, int CX, int CY) {
  TChunk& C = FChunks.Use(L, CX, CY);
  // The chunk is captured again only when the model says its objects, or
  // the cells they stand on, changed.
  bool Changed = !C.Built || C.Revision != Map.ObjectRevision(L, CX, CY);
  for (size_t I = 0; !Changed && I < C.Deps.size(); ++I) {
    const TChunk::TDep& D = C.Deps[I];
    Changed = Map.CellRevision(D.L, D.CX, D.CY) != D.Revision;
  }
  if (Changed) Build(Map, C, L, CX, CY);
  return C;
}

void TObjectPass::Build(const Tblock3d& Map, TChunk& C, int L, int CX, int CY) {
  Drop(C);
  ++FRebuilt;
  C.Built = true;
  C.Revision = Map.ObjectRevision(L, CX, CY);
  const int X1 = std::max(1, CX * ChunkSide), X2 = std::min(FD1, CX * ChunkSide + ChunkSide - 1);
  const int Y1 = std::max(1, CY * ChunkSide), Y2 = std::min(FD2, CY * ChunkSide + ChunkSide - 1);
  std::vector<Tblock3d::TPlacedObject> Placed;
  auto Depend = [&](int DL, int GX, int GY) {
    if (DL < 1 || DL > FD0 || GX < 0 || GX > FD1 || GY < 0 || GY > FD2) return;
    const int DX = ChunkOf(GX), DY = ChunkOf(GY);
    for (const TChunk::TDep& D : C.Deps)
      if (D.L == DL && D.CX == DX && D.CY == DY) return;
    C.Deps.push_back({DL, DX, DY, Map.CellRevision(DL, DX, DY)});
  };
  for (int Y = Y1; Y <= Y2; ++Y)
    for (int X = X1; X <= X2; ++X) {
      if (Map.Map.Obj(L, X, Y).Count <= 0) continue;
      TCell Cell;
      Cell.X = X;
      Cell.Y = Y;
      Map.PlacedObjects(L, X, Y, Placed);
      for (const Tblock3d::TPlacedObject& P : Placed) {
        // Its height reads its cell, the cell below and layer 1 of its column.
        for (int DL : {P.GroundLayer, P.GroundLayer - 1, 1}) Depend(DL, P.GroundX, P.GroundY);
        if (TiPlant::TurnsWithView(P.Kind) || (FSwaying && TiPlant::Sways(P.Kind))) Cell.Live = true;
      }
      if (!Cell.Live) {
        const TObjectBlock::TMark Mark = C.Block.Mark();
        if (CaptureCell(Map, C.Block, L, Cell)) {
          ++FCaptured;
          Cell.FirstStep = static_cast<uint32_t>(Mark.Steps);
          Cell.StepCount = static_cast<uint32_t>(C.Block.Steps.size() - Mark.Steps);
        } else {
          C.Block.CutBack(Mark);
          Cell.Live = true;
        }
      }
      C.Cells.push_back(Cell);
    }
  for (const TObjectStep& S : C.Block.Steps)
    if (S.Kind == TObjectStep::Draw && S.OwnColours) C.OwnColours = true;
  Upload(C);
}

void TObjectPass::Upload(TChunk& C) {
  TObjectBlock& B = C.Block;
  const size_t VertexBytes = B.Vertices.size() * sizeof(TPlacedVertex);
  const size_t ColourBytes = C.OwnColours ? B.Colours.size() * sizeof(float) : 0;
  C.Positions.reserve(B.Vertices.size() * 3);
  for (const TPlacedVertex& V : B.Vertices) C.Positions.insert(C.Positions.end(), V.Pos, V.Pos + 3);
  C.ClipIndices = B.Indices.size();
  B.Indices.insert(B.Indices.end(), B.ClipIndices.begin(), B.ClipIndices.end());
  B.ClipIndices = {};
  const size_t IndexBytes = B.Indices.size() * sizeof(uint32_t);
  C.Bytes = VertexBytes + ColourBytes + IndexBytes + B.Steps.size() * sizeof(TObjectStep) +
            B.Batches.size() * sizeof(TObjectBatch) + C.Cells.size() * sizeof(TCell) +
            C.Positions.size() * sizeof(float);
  if (!C.OwnColours) {
    B.Colours.clear();
    B.Colours.shrink_to_fit();
  }
  if (VertexBytes == 0 || !FCalls->Buffers) return;  // without buffer objects the arrays stay here
  // The bindings change: the arrays are pointed again before the next draw.
  FPointed = nullptr;
  std::vector<uint8_t> Data(VertexBytes + ColourBytes);
  std::memcpy(Data.data(), B.Vertices.data(), VertexBytes);
  if (ColourBytes) std::memcpy(Data.data() + VertexBytes, B.Colours.data(), ColourBytes);
  C.Buffer = FCalls->Upload(GL_ARRAY_BUFFER, Data.data(), Data.size());
  C.IndexBuffer = FCalls->Upload(GL_ELEMENT_ARRAY_BUFFER, B.Indices.data(), IndexBytes);
  C.ColourOffset = VertexBytes;
  // What the buffers hold is not kept twice.
  B.Vertices = {};
  B.Colours = {};
  B.Indices = {};
}

// ---- one pass -------------------------------------------------------------------------

// The drawer's cells go through a back end that tells the run what they set.
using TCulledFollower = TGLStateFollower<TGLViewCulling>;
using TDirectFollower = TGLStateFollower<TGLDirect>;

// A cell of a band of rows, in the loop's order: y, then x.
struct TObjectPass::TAt {
  int Y, X;
  const TChunk* C;
  const TCell* Cell;
  bool operator<(const TAt& O) const { return Y != O.Y ? Y < O.Y : X < O.X; }
};

// What one pass draws with.
struct TObjectPass::TFrame {
  explicit TFrame(const Tblock3d& M, TGLStateRun& Run, bool Walk, bool CullOn)
      : Map(M), WalkTransparent(Walk), Cull(CullOn), Wish(Run) {}
  const Tblock3d& Map;
  const bool WalkTransparent, Cull;
  // What to draw: the loop's window, the camera's cell, and the view.
  Tblock3d::TDrawWindow W;
  int CX = 0, CL = 0, CZ = 0;
  // Whether the captured cells are sent from their arrays (else every cell
  // goes to the drawer); the view to clip space, whether it is known, and
  // whether what lies outside it is left out.
  bool Arrays = false, ViewKnown = false, BoxCull = false;
  TGLMatrixD ToClip{};
  // The cells of the band of rows being drawn.
  std::vector<TAt> Row;
  // Sending it: the loop's own state calls, wished in the run.
  TGLStateWish Wish;
  std::optional<TGLArrayScope> ArrayScope;
  // The run of triangles not drawn yet: it grows while runs follow it in
  // the same arrays with nothing to send between them.
  struct TPending {
    const TChunk* C = nullptr;
    uint32_t First = 0, Count = 0;
    bool Own = false, Clipped = false;
  } Pending;
  std::optional<TCulledFollower> Culling;
  std::optional<TDirectFollower> Direct;
  // The state it leaves: what the last cell that sent them left current,
  // the last visible layer, and the cells looked at and drawn.
  bool HasNormal = false, HasUV = false;
  float Normal[3] = {0, 0, 1}, UV[2] = {0, 0};
  int LastLayer = 0;
  long long Visited = 0, Drawn = 0;

  void Left(bool CellNormal, const float* N, bool CellUV, const float* T) {
    if (CellNormal) {
      HasNormal = true;
      std::copy(N, N + 3, Normal);
    }
    if (CellUV) {
      HasUV = true;
      std::copy(T, T + 2, UV);
    }
  }
  // The loop's state of cell (L, X, Y), wished.
  void CellState(int L, int X, int Y) {
    const TGLDrawScope Scope(&Wish);
    Tblock3d::SetCellState(WalkTransparent, L, X, Y, CX, CL, CZ);
  }
};

void TObjectPass::Draw(const Tblock3d& Map, const TVector3f& Camera, bool WalkTransparent, bool Cull) {
  TFrame F(Map, FRun, WalkTransparent, Cull);
  Open(F);
  Look(F, Camera);
  if (F.Arrays) F.ArrayScope.emplace();
  FPointed = nullptr;
  const Tblock3d::TDrawWindow& W = F.W;
  const long long RowCells = static_cast<long long>(W.X2 - W.X1 + 1) * (W.Y2 - W.Y1 + 1);
  for (int L = W.L1; !W.Empty && L <= W.L2; ++L) {
    if (!Map.IsLayerVisible(L)) continue;
    F.LastLayer = L;
    F.Visited += RowCells;
    for (int QY = ChunkOf(W.Y1); QY <= ChunkOf(W.Y2); ++QY) {
      Band(F, L, QY);
      for (const TAt& At : F.Row) Send(F, L, At);
    }
  }
  Close(F);
  // Chunks not drawn for a while give their arrays back.
  FChunks.EndPass([this](TChunk& C) { Drop(C); });
}

// The pass's counts and the state run begin anew, from the state the loop
// opens with, wished.
void TObjectPass::Open(TFrame& F) {
  FCulled = FRebuilt = FCaptured = FDrawnLive = FDraws = 0;
  FChunks.BeginPass();
  if (!FCalls->Loaded) FCalls->Load();
  FRun.Reset();
  {
    const TGLDrawScope Scope(&F.Wish);
    Tblock3d::OpenDrawLoop();
  }
}

// ---- what to draw ---------------------------------------------------------------------

void TObjectPass::Look(TFrame& F, const TVector3f& Camera) {
  F.W = F.Map.DrawWindow(Camera);
  Sync(F.Map);
  F.CX = Tblock3d::CameraCell(Camera.X);
  F.CL = Tblock3d::CameraCell(Camera.Y);
  F.CZ = Tblock3d::CameraCell(Camera.Z);
  // The arrays give texture unit 0 its coordinates: only while it is the
  // client's unit, and not inside a display list being compiled; else
  // every cell goes to the drawer.
  GLint Compiling = 0, ClientUnit = GL_TEXTURE0;
  glGetIntegerv(GL_LIST_INDEX, &Compiling);
  glGetIntegerv(GL_CLIENT_ACTIVE_TEXTURE, &ClientUnit);
  F.Arrays = Compiling == 0 && ClientUnit == GL_TEXTURE0;
  F.ToClip = GLViewToClip();
  F.ViewKnown = F.ToClip != TGLMatrixD{};
  F.BoxCull = F.Cull && F.ViewKnown;
}

void TObjectPass::Band(TFrame& F, int L, int QY) {
  const Tblock3d::TDrawWindow& W = F.W;
  F.Row.clear();
  for (int QX = ChunkOf(W.X1); QX <= ChunkOf(W.X2); ++QX) {
    const TChunk& C = ChunkAt(F.Map, L, QX, QY);
    for (const TCell& Cell : C.Cells)
      if (Cell.Y >= W.Y1 && Cell.Y <= W.Y2 && Cell.X >= W.X1 && Cell.X <= W.X2)
        F.Row.push_back({Cell.Y, Cell.X, &C, &Cell});
  }
  std::stable_sort(F.Row.begin(), F.Row.end());
}

// ---- sending it -----------------------------------------------------------------------

void TObjectPass::Send(TFrame& F, int L, const TAt& At) {
  ++F.Drawn;
  F.CellState(L, At.X, At.Y);
  if (At.Cell->Live || !F.Arrays) {
    DrawLive(F, L, At.X, At.Y);
    return;
  }
  Play(F, At);
}

void TObjectPass::Play(TFrame& F, const TAt& At) {
  const TChunk& C = *At.C;
  const TCell& Cell = *At.Cell;
  // Unknown, the view is taken to cut every batch.
  const TPlace Place =
      !Cell.Bounded ? TPlace::Inside : F.ViewKnown ? GLPlaceBox(F.ToClip, Cell.Lo, Cell.Hi) : TPlace::Across;
  // The loop's push around the cell and the drawing's own.
  MaxPushDepth = std::max(MaxPushDepth, PushCount - PopCount + 1 + Cell.Depth);
  PushCount += 1 + Cell.Pushes;
  PopCount += 1 + Cell.Pushes;
  F.Left(Cell.HasNormal, Cell.Normal, Cell.HasUV, Cell.UV);
  const TObjectStep* Steps = C.Block.Steps.data() + Cell.FirstStep;
  const bool Out = F.BoxCull && Place == TPlace::Outside;
  if (Out) FCulled += Cell.Triangles;
  for (const TObjectStep* S = Steps; S != Steps + Cell.StepCount; ++S) {
    if (S->Kind == TObjectStep::Set) {
      FRun.Want(S->Item, S->Value);
      continue;
    }
    if (Out) continue;
    // A batch across the view's boundary is one GL clips: its quads
    // split the other way, unless the batch is wholly outside.
    bool Clipped = false;
    if (Place == TPlace::Across) {
      const TObjectBatch& B = C.Block.Batches[S->Batch];
      const TPlace Batch = !B.Bounded || !F.ViewKnown ? TPlace::Across : GLPlaceBox(F.ToClip, B.Lo, B.Hi);
      if (Batch == TPlace::Outside && F.BoxCull) {
        FCulled += S->Count / 3;
        continue;
      }
      Clipped = Batch != TPlace::Inside && (!F.ViewKnown || Clips(F.ToClip, C, B));
    }
    TFrame::TPending& P = F.Pending;
    if (FRun.InSync() && P.Count > 0 && P.C == &C && !P.Own && !S->OwnColours && P.Clipped == Clipped &&
        P.First + P.Count == S->First) {
      P.Count += S->Count;
      continue;
    }
    Flush(F);
    FRun.Sync();
    P = {&C, S->First, S->Count, S->OwnColours, Clipped};
  }
}

void TObjectPass::Flush(TFrame& F) {
  TFrame::TPending& P = F.Pending;
  if (P.Count == 0) return;
  const TChunk& C = *P.C;
  // Places in the chunk's buffers, or in its own arrays without them.
  auto At = [](const void* Base, size_t Offset) {
    return reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(Base) + Offset);
  };
  const void* Base = nullptr;
  if (FPointed != &C) {
    if (C.Buffer) {
      FCalls->BindBuffer(GL_ARRAY_BUFFER, C.Buffer);
      FCalls->BindBuffer(GL_ELEMENT_ARRAY_BUFFER, C.IndexBuffer);
    } else {
      if (FCalls->Buffers) {
        FCalls->BindBuffer(GL_ARRAY_BUFFER, 0);
        FCalls->BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
      }
      Base = C.Block.Vertices.data();
    }
    constexpr GLsizei Stride = sizeof(TPlacedVertex);
    glVertexPointer(3, GL_FLOAT, Stride, At(Base, offsetof(TPlacedVertex, Pos)));
    glNormalPointer(GL_FLOAT, Stride, At(Base, offsetof(TPlacedVertex, Normal)));
    glTexCoordPointer(2, GL_FLOAT, Stride, At(Base, offsetof(TPlacedVertex, UV)));
    FPointed = &C;
  }
  const void* Indices = C.Buffer ? nullptr : C.Block.Indices.data();
  if (P.Own) {
    glEnableClientState(GL_COLOR_ARRAY);
    glColorPointer(4, GL_FLOAT, 0, C.Buffer ? At(nullptr, C.ColourOffset) : C.Block.Colours.data());
  }
  glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(P.Count), GL_UNSIGNED_INT,
                 At(Indices, (size_t{P.First} + (P.Clipped ? C.ClipIndices : 0)) * sizeof(uint32_t)));
  ++FDraws;
  if (P.Own) {
    glDisableClientState(GL_COLOR_ARRAY);
    // GL leaves the current colour open after a colour array.
    FRun.Forget(TGLItem::Colour);
  }
  P.Count = 0;
}

void TObjectPass::DrawLive(TFrame& F, int L, int X, int Y) {
  Flush(F);
  FRun.Sync();
  ++FDrawnLive;
  // The culling follows the modelview from the pass's own.
  if (F.Cull && !F.Culling) F.Culling.emplace(FRun);
  if (!F.Cull && !F.Direct) F.Direct.emplace(FRun);
  CountedPushMatrix();
  GLDraw().Translatef(static_cast<float>(X), static_cast<float>(L), static_cast<float>(Y));
  auto Run = [&](auto& Follower) {
    Follower.HasNormal = Follower.HasUV = false;
    {
      const TGLDrawScope Scope(&Follower);
      F.Map.DrawCellObjects(L, X, Y);
    }
    F.Left(Follower.HasNormal, Follower.Normal.data(), Follower.HasUV, Follower.UV.data());
  };
  if (F.Cull) {
    TGLMatrixTrack Place(F.Culling->Origin(), true);
    Place.Translate(static_cast<float>(X), static_cast<float>(L), static_cast<float>(Y));
    F.Culling->Start(Place.Top());
    Run(*F.Culling);
  } else {
    Run(*F.Direct);
  }
  CountedPopMatrix();
}

// ---- the state it leaves --------------------------------------------------------------

void TObjectPass::Close(TFrame& F) {
  const Tblock3d::TDrawWindow& W = F.W;
  // The loop's push and pop around each cell without objects, counted as
  // they were; what it left current after the last cell of the window.
  if (F.LastLayer != 0) {
    const long long Skipped = F.Visited - F.Drawn;
    if (Skipped > 0) {
      MaxPushDepth = std::max(MaxPushDepth, PushCount - PopCount + 1);
      PushCount += static_cast<int32_t>(Skipped);
      PopCount += static_cast<int32_t>(Skipped);
    }
    if (!HoldsObjects(F.Map, F.LastLayer, W.X2, W.Y2)) {
      if (F.WalkTransparent)
        F.CellState(F.LastLayer, W.X2, W.Y2);
      else
        F.Wish.Color3f(1, 1, 1);
    }
  }
  if (F.Culling) FCulled += F.Culling->LeftOut();
  {
    const TGLDrawScope Scope(&F.Wish);
    Tblock3d::CloseDrawLoop();
  }
  Flush(F);
  if (FCalls->Buffers && FPointed) {
    FCalls->BindBuffer(GL_ARRAY_BUFFER, 0);
    FCalls->BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  }
  F.ArrayScope.reset();
  FRun.Sync();
  IGLDraw& G = GLDraw();
  if (F.HasNormal) G.Normal3f(F.Normal[0], F.Normal[1], F.Normal[2]);
  if (F.HasUV) G.TexCoord2f(F.UV[0], F.UV[1]);
}
