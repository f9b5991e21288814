// The caches that stand in for what a cell emits in the normal pass: the
// captured cell geometry sent again from client vertex arrays under the same
// matrices, and the older per-cell display lists. Both are keyed by
// everything the emission reads.
#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <deque>
#include <optional>
#include <unordered_map>

#include "blockmap/ublock3d.h"
#include "view/ubumpmap.h"
#include "view/uglcounter.h"
#include "view/ugldraw.h"

namespace {

// The cell's bytes, the colour names of slots 0..6 and the second-pass names
// of faces 1..6 it resolves to, the door phase and the bump mode.
struct TCellKey {
  std::array<uint64_t, Tblock3d::CellKeyWords> W{};
  bool operator==(const TCellKey& O) const { return W == O.W; }
};

struct TCellKeyHash {
  size_t operator()(const TCellKey& K) const noexcept {
    uint64_t H = 0x9e3779b97f4a7c15ull;
    for (uint64_t V : K.W) {
      H ^= V + 0x9e3779b97f4a7c15ull + (H << 6) + (H >> 2);
      H *= 0xff51afd7ed558ccdull;
    }
    return static_cast<size_t>(H ^ (H >> 33));
  }
};

}  // namespace

bool Tblock3d::IsSwingingDoorType(int Type) {
  return Type == 49 || Type == 50 || Type == 51 || Type == 54 || Type == 55;
}

void Tblock3d::CellKey(const TBlockCell& C, std::array<uint64_t, CellKeyWords>& Key) const {
  uint8_t Bytes[CellKeyWords * 8] = {};
  size_t At = 0;
  auto Put = [&](const void* P, size_t N) {
    std::memcpy(Bytes + At, P, N);
    At += N;
  };
  Put(&C, sizeof C);
  for (int K = 0; K <= 6; ++K) {
    const uint32_t Name = CellTexName(false, C.TextureIds[K]);
    Put(&Name, sizeof Name);
  }
  for (int K = 1; K <= 6; ++K) {
    const uint32_t Name = CellTexName(true, C.TextureIds[K]);
    Put(&Name, sizeof Name);
  }
  const float Phase = Tblock3d::IsSwingingDoorType(C.BlockType) ? AnimPhase : 0.0f;
  Put(&Phase, sizeof Phase);
  Bytes[At] = BumpMode ? 1 : 0;
  std::memcpy(Key.data(), Bytes, sizeof Bytes);
}

// ---- cell geometry from vertex arrays ------------------------------------------

struct Tblock3d::TCellArrayCache {
  struct TEntry {
    uint32_t FirstStep = 0, StepCount = 0;
    uint32_t FirstVertex = 0, VertexCount = 0, FirstPathOp = 0, PathOpCount = 0;
    int Pushes = 0, MaxDepth = 0;  // counted matrix pushes, and their deepest nesting
    bool Replayable = false;
    uint32_t LastPass = 0;  // the pass that drew it last
    TGLCapturedCurrent Current;
    // A box in the cell's frame that holds every vertex it sends.
    bool Bounded = false;
    float Lo[3] = {0, 0, 0}, Hi[3] = {0, 0, 0};
  };
  TGLCapturedBlock Block;
  std::unordered_map<TCellKey, TEntry, TCellKeyHash> Entries;
  const void* ColourGroups = nullptr;
  const void* BumpGroups = nullptr;
  float LastPhase = 0;
  bool HavePhase = false;
  uint32_t Pass = 0;
  // The client arrays of the pass being drawn, and what the last cell sent
  // from them leaves current until something else draws.
  TGLArrayScope* Arrays = nullptr;
  const TGLCapturedCurrent* Pending = nullptr;
  // The pass's view: the matrix from the map to clip space, where cells sit
  // at their place in the map; whether cells are tested against it.
  std::array<double, 16> ToClip{};
  bool Culling = false;
  // The key last looked up, of which cell in which pass.
  TCellKey Looked;
  uint32_t LookedPass = 0;
  std::array<int, 3> LookedAt{};
  size_t CulledTriangles = 0, LastCulledTriangles = 0;

  static void Bound(const TGLCapturedBlock& Block, TEntry& E);
  void StartCulling();
  // True where no vertex of the cell at (X, L, Y) can lie in the view
  // volume: it would give no fragment.
  bool OutOfView(const TEntry& E, int L, int X, int Y) const;
  // What sending the cell changes besides its pixels: binds, texture unit
  // and colour, and the current values.
  void Skip(const TEntry& E) { Skip(Block, E); }
  void Skip(const TGLCapturedBlock& From, const TEntry& E);
  // Swinging doors of the pass, captured where they stand in the loop.
  TGLCapturedBlock Swinging;
  std::deque<TEntry> SwingingEntries;

  void Clear() {
    Entries.clear();
    Block.Clear();
  }
  bool Full() const { return Entries.size() >= MaxCachedCells || Block.Vertices.size() >= MaxCachedVertices; }
  void KeepRecent();
  void Flush() {
    if (Pending) GLRestoreCurrent(*Pending);
    Pending = nullptr;
  }
  void Replay(const TEntry& E) { Replay(Block, E); }
  void Replay(const TGLCapturedBlock& From, const TEntry& E);
  // The cell at (X, L, Y) as Replay sends it, or as Skip where it lies
  // outside the pass's view.
  void Send(const TGLCapturedBlock& From, const TEntry& E, int L, int X, int Y) {
    if (Culling && OutOfView(E, L, X, Y))
      Skip(From, E);
    else
      Replay(From, E);
  }
};

// Keeps the entries that the last pass drew, moved together, and drops the
// rest: cells edited, retextured or left behind by the camera.
void Tblock3d::TCellArrayCache::KeepRecent() {
  TGLCapturedBlock Kept;
  for (auto It = Entries.begin(); It != Entries.end();) {
    TEntry& E = It->second;
    if (E.LastPass + 1 != Pass) {
      It = Entries.erase(It);
      continue;
    }
    if (E.Replayable) {
      const auto V = static_cast<uint32_t>(Kept.Vertices.size()), P = static_cast<uint32_t>(Kept.PathOps.size()),
                 S = static_cast<uint32_t>(Kept.Steps.size());
      auto Copy = [](const auto& From, auto& To, uint32_t First, uint32_t Count) {
        To.insert(To.end(), From.begin() + First, From.begin() + First + Count);
      };
      Copy(Block.Vertices, Kept.Vertices, E.FirstVertex, E.VertexCount);
      Copy(Block.Colours, Kept.Colours, E.FirstVertex, E.VertexCount);
      Copy(Block.PathOps, Kept.PathOps, E.FirstPathOp, E.PathOpCount);
      Copy(Block.Steps, Kept.Steps, E.FirstStep, E.StepCount);
      for (size_t I = S; I < Kept.Steps.size(); ++I) {
        TGLCapturedStep& T = Kept.Steps[I];
        if (T.Kind != TGLCapturedStep::Triangles) continue;
        T.A = T.A - E.FirstVertex + V;
        T.PathFirst = T.PathCount == 0 ? P : T.PathFirst - E.FirstPathOp + P;
      }
      E.FirstVertex = V;
      E.FirstPathOp = P;
      E.FirstStep = S;
    }
    ++It;
  }
  Block = std::move(Kept);
}

void Tblock3d::TCellArrayCacheDeleter::operator()(TCellArrayCache* C) const noexcept { delete C; }

void Tblock3d::FreeCellArrays() {
  if (!FCellArrays) return;
  FCellArrays->Flush();
  FCellArrays->Clear();
  FCellArrays->Block = TGLCapturedBlock{};
}

size_t Tblock3d::CachedCellCount() const { return FCellArrays ? FCellArrays->Entries.size() : 0; }

bool Tblock3d::BeginCellArrays(std::optional<TGLArrayScope>& Arrays) {
  // Only where the calls would go straight to GL, outside a display list
  // being compiled, with the texture-coordinate array on unit 0 and while
  // texture unit 1 (which the arrays give no coordinates) is off; the bump
  // pass through the combiners turns it on.
  if (!CacheCellArrays || !DrawBlocks || ExportMode || ShadowPass || !GLDrawIsDirect()) return false;
  if (BumpMode && CombinersAvailable()) return false;
  GLint Compiling = 0, ClientUnit = GL_TEXTURE0;
  glGetIntegerv(GL_LIST_INDEX, &Compiling);
  glGetIntegerv(GL_CLIENT_ACTIVE_TEXTURE, &ClientUnit);
  if (Compiling != 0 || ClientUnit != GL_TEXTURE0 || GLTextureUnitOn(GL_TEXTURE0 + 1)) return false;
  if (!FCellArrays) FCellArrays.reset(new TCellArrayCache);
  TCellArrayCache& Cache = *FCellArrays;
  if (Cache.ColourGroups != ColorTextures.get() || Cache.BumpGroups != BumpTextures.get()) {
    // Another map's textures: what the cache holds will not be drawn again.
    FreeCellArrays();
    Cache.ColourGroups = ColorTextures.get();
    Cache.BumpGroups = BumpTextures.get();
  }
  ++Cache.Pass;
  if (Cache.Full()) Cache.KeepRecent();
  Arrays.emplace();
  Cache.Arrays = &*Arrays;
  Cache.Pending = nullptr;
  Cache.Swinging.Clear();
  Cache.SwingingEntries.clear();
  return true;
}

bool Tblock3d::CellArraysPhaseSteady() {
  TCellArrayCache& Cache = *FCellArrays;
  const bool Steady = Cache.HavePhase && Cache.LastPhase == AnimPhase;
  Cache.LastPhase = AnimPhase;
  Cache.HavePhase = true;
  return Steady;
}

void Tblock3d::FlushCellArrays() {
  if (FCellArrays) FCellArrays->Flush();
}

void Tblock3d::EndCellArrays() {
  if (!FCellArrays) return;
  FCellArrays->Flush();
  FCellArrays->LastCulledTriangles = FCellArrays->Culling ? FCellArrays->CulledTriangles : 0;
  FCellArrays->Culling = false;
  FCellArrays->Arrays = nullptr;
}

void Tblock3d::StartCellCulling() {
  if (FCellArrays && FCellArrays->Arrays) FCellArrays->StartCulling();
}

size_t Tblock3d::CulledCellTriangles() const { return FCellArrays ? FCellArrays->LastCulledTriangles : 0; }

bool Tblock3d::CaptureCellInto(TGLCapturedBlock& Block, int Layer, int X, int Y, TGLCapturedCurrent& Current) {
  const TGLCapturedBlock::TMark Start = Block.Mark();
  const int32_t Open = PushCount - PopCount;
  TGLCapture Capture(Block);
  try {
    const TGLDrawScope Scope(&Capture);
    DrawCell(Layer, X, Y);
  } catch (...) {
    Block.CutBack(Start);
    throw;
  }
  Current = Capture.Current();
  return Capture.Replayable() && PushCount - PopCount == Open;
}

// A swinging door, captured for this pass only: left out where it lies
// outside the view, else sent from the capture. False, with nothing drawn
// or counted, where the capture cannot reproduce it.
bool Tblock3d::DrawSwingingDoor(int Layer, int X, int Y) {
  TCellArrayCache& Cache = *FCellArrays;
  TGLCapturedBlock& Block = Cache.Swinging;
  const TGLCapturedBlock::TMark Start = Block.Mark();
  const int32_t Pushes = PushCount, Pops = PopCount, Deepest = MaxPushDepth;
  auto Undo = [&] {
    Block.CutBack(Start);
    PushCount = Pushes;
    PopCount = Pops;
    MaxPushDepth = Deepest;
  };
  bool Replayable = false;
  TGLCapturedCurrent Current;
  try {
    Replayable = CaptureCellInto(Block, Layer, X, Y, Current);
  } catch (...) {
    Undo();
    throw;
  }
  if (!Replayable) {
    Undo();
    return false;
  }
  // The counted pushes stand as emitting counted them.
  TCellArrayCache::TEntry& E = Cache.SwingingEntries.emplace_back();
  E.FirstStep = static_cast<uint32_t>(Start.Steps);
  E.StepCount = static_cast<uint32_t>(Block.Steps.size() - Start.Steps);
  E.Replayable = true;
  E.Current = Current;
  TCellArrayCache::Bound(Block, E);
  Cache.Send(Block, E, Layer, X, Y);
  return true;
}

bool Tblock3d::SkipCellFromArrays(int Layer, int X, int Y, bool PhaseSteady) {
  TCellArrayCache& Cache = *FCellArrays;
  const TBlockCell& C = Map.Cell(Layer, X, Y);
  IGLDraw& G = GLDraw();
  if (C.BlockType == 0) {
    // As the loop and DrawCellFromArrays send it: it emits nothing.
    G.Color3f(1, 1, 1);
    Cache.Flush();
    DrawCell(Layer, X, Y);
    return true;
  }
  if (!Cache.Culling || (Tblock3d::IsSwingingDoorType(C.BlockType) && !PhaseSteady)) return false;
  CellKey(C, Cache.Looked.W);
  Cache.LookedPass = Cache.Pass;
  Cache.LookedAt = {Layer, X, Y};
  const auto Found = Cache.Entries.find(Cache.Looked);
  if (Found == Cache.Entries.end() || !Found->second.Replayable || !Cache.OutOfView(Found->second, Layer, X, Y))
    return false;
  TCellArrayCache::TEntry& E = Found->second;
  E.LastPass = Cache.Pass;
  // Counted as the loop's push and the replay count them.
  MaxPushDepth = std::max(MaxPushDepth, PushCount + 1 - PopCount + E.MaxDepth);
  PushCount += E.Pushes;
  PopCount += E.Pushes;
  G.Color3f(1, 1, 1);
  Cache.Skip(E);
  return true;
}

void Tblock3d::DrawCellFromArrays(int Layer, int X, int Y, bool PhaseSteady) {
  TCellArrayCache& Cache = *FCellArrays;
  const TBlockCell& C = Map.Cell(Layer, X, Y);
  // Empty cells emit nothing; a swinging door changes with every frame.
  if (Tblock3d::IsSwingingDoorType(C.BlockType) && !PhaseSteady && Cache.Culling && DrawSwingingDoor(Layer, X, Y))
    return;
  if (C.BlockType == 0 || (Tblock3d::IsSwingingDoorType(C.BlockType) && !PhaseSteady)) {
    Cache.Flush();
    DrawCell(Layer, X, Y);
    return;
  }
  TCellKey Key;
  if (Cache.LookedPass == Cache.Pass && Cache.LookedAt == std::array<int, 3>{Layer, X, Y})
    Key = Cache.Looked;
  else
    CellKey(C, Key.W);
  auto Found = Cache.Entries.find(Key);
  if (Found == Cache.Entries.end()) {
    if (Cache.Full()) {
      // What this pass still meets is emitted; the next pass makes room.
      Cache.Flush();
      DrawCell(Layer, X, Y);
      return;
    }
    TCellArrayCache::TEntry E;
    E.LastPass = Cache.Pass;
    const TGLCapturedBlock::TMark Start = Cache.Block.Mark();
    E.FirstStep = static_cast<uint32_t>(Start.Steps);
    E.FirstVertex = static_cast<uint32_t>(Start.Vertices);
    E.FirstPathOp = static_cast<uint32_t>(Start.PathOps);
    // The counted pushes of the cell, as a replay counts them again.
    const int Depth = PushCount - PopCount, Pushes = PushCount, Deepest = MaxPushDepth;
    MaxPushDepth = Depth;
    try {
      E.Replayable = CaptureCellInto(Cache.Block, Layer, X, Y, E.Current);
    } catch (...) {
      MaxPushDepth = std::max(MaxPushDepth, Deepest);
      throw;
    }
    E.Pushes = PushCount - Pushes;
    E.MaxDepth = MaxPushDepth - Depth;
    if (!E.Replayable) {
      // Drawn as it emits below, which counts the pushes itself.
      PushCount = Pushes;
      PopCount = Pushes - Depth;
      MaxPushDepth = Deepest;
    }
    MaxPushDepth = std::max(MaxPushDepth, Deepest);
    if (E.Replayable) {
      E.StepCount = static_cast<uint32_t>(Cache.Block.Steps.size() - Start.Steps);
      E.VertexCount = static_cast<uint32_t>(Cache.Block.Vertices.size() - Start.Vertices);
      E.PathOpCount = static_cast<uint32_t>(Cache.Block.PathOps.size() - Start.PathOps);
      TCellArrayCache::Bound(Cache.Block, E);
    } else {
      // Drawn as it emits, every time.
      Cache.Block.CutBack(Start);
      E.FirstStep = E.FirstVertex = E.FirstPathOp = 0;
    }
    Found = Cache.Entries.emplace(Key, E).first;
    if (E.Replayable) {
      // Counted already while captured.
      Cache.Send(Cache.Block, Found->second, Layer, X, Y);
      return;
    }
  }
  TCellArrayCache::TEntry& E = Found->second;
  E.LastPass = Cache.Pass;
  if (!E.Replayable) {
    Cache.Flush();
    DrawCell(Layer, X, Y);
    return;
  }
  MaxPushDepth = std::max(MaxPushDepth, PushCount - PopCount + E.MaxDepth);
  PushCount += E.Pushes;
  PopCount += E.Pushes;
  Cache.Send(Cache.Block, E, Layer, X, Y);
}

void Tblock3d::TCellArrayCache::Bound(const TGLCapturedBlock& Block, TEntry& E) {
  E.Bounded = false;
  double Lo[3] = {1e300, 1e300, 1e300}, Hi[3] = {-1e300, -1e300, -1e300};
  for (uint32_t I = E.FirstStep; I < E.FirstStep + E.StepCount; ++I) {
    const TGLCapturedStep& S = Block.Steps[I];
    if (S.Kind != TGLCapturedStep::Triangles) continue;
    // The run's matrix within the cell.
    TGLMatrixTrack Path;
    for (uint32_t P = S.PathFirst; P < S.PathFirst + S.PathCount; ++P) {
      const TGLCapturedStep& Op = Block.PathOps[P];
      if (Op.Kind == TGLCapturedStep::Translate)
        Path.Translate(Op.F[0], Op.F[1], Op.F[2]);
      else if (Op.Kind == TGLCapturedStep::Scale)
        Path.Scale(Op.F[0], Op.F[1], Op.F[2]);
      else if (Op.Kind == TGLCapturedStep::Rotate)
        Path.Rotate(Op.F[0], Op.F[1], Op.F[2], Op.F[3]);
    }
    const TGLMatrixD& M = Path.Top();
    for (uint32_t V = S.A; V < S.A + S.B; ++V) {
      const float* P = Block.Vertices[V].Pos;
      for (int K = 0; K < 3; ++K) {
        const double W = M[K] * P[0] + M[4 + K] * P[1] + M[8 + K] * P[2] + M[12 + K];
        Lo[K] = std::min(Lo[K], W);
        Hi[K] = std::max(Hi[K], W);
      }
    }
  }
  for (int K = 0; K < 3; ++K)
    if (!(std::fabs(Lo[K]) < 1e6) || !(std::fabs(Hi[K]) < 1e6)) return;  // none, or out of reach
  for (int K = 0; K < 3; ++K) {
    // A little wider than the vertices: the box only needs to hold them.
    E.Lo[K] = static_cast<float>(Lo[K] - 1e-3);
    E.Hi[K] = static_cast<float>(Hi[K] + 1e-3);
  }
  E.Bounded = true;
}

void Tblock3d::TCellArrayCache::StartCulling() {
  CulledTriangles = 0;
  float Model[16], Projection[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, Model);
  glGetFloatv(GL_PROJECTION_MATRIX, Projection);
  TGLMatrixD V{};
  bool Finite = true;
  for (size_t I = 0; I < 16; ++I) {
    V[I] = Model[I];
    ToClip[I] = Projection[I];
    Finite = Finite && std::isfinite(V[I]) && std::isfinite(ToClip[I]);
  }
  GLMultiplyRight(ToClip, V);
  Culling = Finite;
}

bool Tblock3d::TCellArrayCache::OutOfView(const TEntry& E, int L, int X, int Y) const {
  if (!E.Bounded) return false;
  const double Base[3] = {static_cast<double>(X), static_cast<double>(L), static_cast<double>(Y)};
  // Corners beyond each plane of the view volume (x, y, z against w), with
  // room for GL's rounding; all eight beyond one plane leave it empty.
  int Beyond[6] = {0, 0, 0, 0, 0, 0};
  for (int Corner = 0; Corner < 8; ++Corner) {
    const double P[3] = {Base[0] + ((Corner & 1) ? E.Hi[0] : E.Lo[0]), Base[1] + ((Corner & 2) ? E.Hi[1] : E.Lo[1]),
                         Base[2] + ((Corner & 4) ? E.Hi[2] : E.Lo[2])};
    double Clip[4];
    for (int K = 0; K < 4; ++K)
      Clip[K] = ToClip[K] * P[0] + ToClip[4 + K] * P[1] + ToClip[8 + K] * P[2] + ToClip[12 + K];
    GLCountBeyondPlanes(Clip, Beyond);
  }
  for (int N : Beyond)
    if (N == 8) return true;
  return false;
}

void Tblock3d::TCellArrayCache::Skip(const TGLCapturedBlock& From, const TEntry& E) {
  for (uint32_t I = E.FirstStep; I < E.FirstStep + E.StepCount; ++I) {
    const TGLCapturedStep& S = From.Steps[I];
    switch (S.Kind) {
      case TGLCapturedStep::Bind: glBindTexture(S.A, S.B); break;
      case TGLCapturedStep::ActiveUnit: GLDraw().ActiveTexture(S.A); break;
      case TGLCapturedStep::Colour: glColor4f(S.F[0], S.F[1], S.F[2], S.F[3]); break;
      case TGLCapturedStep::Triangles:
        CulledTriangles += S.B / 3;
        if (S.OwnColours) glColor4f(S.F[0], S.F[1], S.F[2], S.F[3]);
        break;
      default: break;
    }
  }
  Pending = &E.Current;
  if (E.Current.HasColour) {
    const float* K = E.Current.Color;
    glColor4f(K[0], K[1], K[2], K[3]);
  }
}

void Tblock3d::TCellArrayCache::Replay(const TGLCapturedBlock& From, const TEntry& E) {
  Arrays->Point(From);
  GLReplaySteps(From, E.FirstStep, E.StepCount);
  // A colour the cell set is current at once (the loop sets its own before
  // the next cell); normal and texture coordinates when something else draws.
  Pending = &E.Current;
  if (E.Current.HasColour) {
    const float* K = E.Current.Color;
    glColor4f(K[0], K[1], K[2], K[3]);
  }
}

// ---- cell lists -------------------------------------------------------------------

struct Tblock3d::TCellListCache {
  std::unordered_map<TCellKey, GLuint, TCellKeyHash> Lists;
  // One list of ours: when the context no longer knows it, none of them is left.
  GLuint Sentinel = 0;
  const void* ColourGroups = nullptr;
  const void* BumpGroups = nullptr;
  float LastPhase = 0;
  bool HavePhase = false;

  void DeleteAll() {
    for (const auto& E : Lists) glDeleteLists(E.second, 1);
    Forget();
  }
  void Forget() {
    Lists.clear();
    Sentinel = 0;
  }
};

void Tblock3d::TCellListCacheDeleter::operator()(TCellListCache* C) const noexcept {
  // Lists are only deleted where they still exist: the context may be gone.
  if (C->Sentinel != 0 && glIsList(C->Sentinel)) C->DeleteAll();
  delete C;
}

void Tblock3d::FreeCellLists() {
  if (FCellLists) FCellLists->DeleteAll();
}

size_t Tblock3d::CellListCount() const { return FCellLists ? FCellLists->Lists.size() : 0; }

bool Tblock3d::BeginCellLists() {
  // Lists only where the calls would go straight to GL, outside another list.
  if (!CacheCellLists || !DrawBlocks || ExportMode || ShadowPass || !GLDrawIsDirect()) return false;
  GLint Compiling = 0;
  glGetIntegerv(GL_LIST_INDEX, &Compiling);
  if (Compiling != 0) return false;
  if (!FCellLists) FCellLists.reset(new TCellListCache);
  TCellListCache& Cache = *FCellLists;
  if (Cache.Sentinel != 0 && !glIsList(Cache.Sentinel)) Cache.Forget();  // a new context
  if (Cache.ColourGroups != ColorTextures.get() || Cache.BumpGroups != BumpTextures.get()) {
    Cache.DeleteAll();
    Cache.ColourGroups = ColorTextures.get();
    Cache.BumpGroups = BumpTextures.get();
  }
  return true;
}

bool Tblock3d::CellListsPhaseSteady() {
  TCellListCache& Cache = *FCellLists;
  const bool Steady = Cache.HavePhase && Cache.LastPhase == AnimPhase;
  Cache.LastPhase = AnimPhase;
  Cache.HavePhase = true;
  return Steady;
}

void Tblock3d::DrawCellCached(int Layer, int X, int Y, bool PhaseSteady) {
  const TBlockCell& C = Map.Cell(Layer, X, Y);
  if (C.BlockType == 0 || (Tblock3d::IsSwingingDoorType(C.BlockType) && !PhaseSteady)) {
    DrawCell(Layer, X, Y);
    return;
  }
  TCellListCache& Cache = *FCellLists;
  TCellKey Key;
  CellKey(C, Key.W);
  const auto Found = Cache.Lists.find(Key);
  if (Found != Cache.Lists.end()) {
    glCallList(Found->second);
    return;
  }
  if (Cache.Lists.size() >= MaxCellLists) Cache.DeleteAll();
  const GLuint List = glGenLists(1);
  if (List == 0) {
    DrawCell(Layer, X, Y);
    return;
  }
  glNewList(List, GL_COMPILE_AND_EXECUTE);
  try {
    DrawCell(Layer, X, Y);
  } catch (...) {
    glEndList();
    glDeleteLists(List, 1);
    throw;
  }
  glEndList();
  Cache.Lists.emplace(Key, List);
  if (Cache.Sentinel == 0) Cache.Sentinel = List;
}
