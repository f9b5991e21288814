// The renderer's shadow-volume pass (ushadowvolumes.h), as plan, send and
// leave: each cell of a chunk is captured through a back end that keeps the
// quad strips of its shadow emission as faces placed by its matrix, each
// volume cut to the box and closed where it is cut (ushadowgeometry.h). A
// wall whose opposite lies in the same cell is left out; one whose opposite
// lies in the next cell of its row or column is kept apart, and sent only
// when that cell is outside the window, so that the window's cells of a
// chunk stay ranges of its rows. The chunks whose volumes lie hidden are
// found before anything is sent (ushadowhidden.h). What each cell leaves
// current, its counted pushes and the shadow direction it hands on are kept
// with it, so that a pass leaves what the loop's would.
#include "render/ushadowvolumes.h"

#include <GL/glext.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iterator>
#include <string>
#include <thread>
#include <type_traits>

#include "scene/uiplant.h"
#include "render/uchunkcache.h"
#include "render/uglcalls.h"
#include "render/ushadowgeometry.h"
#include "render/ushadowhidden.h"
#include "render/uworkers.h"
#include "view/uglcounter.h"
#include "view/ugldraw.h"
#include "view/uglview.h"

using namespace shadowvol;

namespace {


bool InBox(const std::array<double, 6>& Box, const std::array<double, 3>& P) {
  for (size_t K = 0; K < 3; ++K)
    if (!(P[K] > Box[K] && P[K] < Box[K + 3])) return false;
  return true;
}

// Sets the modes of a shape context for a while: the shapes read them to
// choose what they emit. They come back afterwards.
class TModes {
public:
  TModes(TShapeContext& Shape, bool Shadow, bool Bump)
      : FShape(Shape), FShadow(Shape.ShadowPass), FBump(Shape.BumpMode) {
    FShape.ShadowPass = Shadow;
    FShape.BumpMode = Bump;
  }
  ~TModes() {
    FShape.ShadowPass = FShadow;
    FShape.BumpMode = FBump;
  }
  TModes(const TModes&) = delete;
  TModes& operator=(const TModes&) = delete;

private:
  TShapeContext& FShape;
  bool FShadow, FBump;
};

// Nanoseconds since it was made, on the monotonic clock.
class TPassClock {
public:
  static int64_t Now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  int64_t Ns() const { return Now() - FStart; }

private:
  int64_t FStart = Now();
};

void DrawTriangles(const std::vector<float>& Triangles) {
  if (Triangles.empty()) return;
  glVertexPointer(3, GL_FLOAT, 0, Triangles.data());
  glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(Triangles.size() / 3));
}

}  // namespace

// ---- chunks ---------------------------------------------------------------------------

// One cell of a chunk: how it is drawn, its counted pushes (its own, below
// the loop's) and their deepest nesting, what it leaves current and the
// shadow direction it hands on to the next cell.
struct TShadowVolumes::TCell {
  enum : uint8_t { ckCaptured, ckDoor, ckEmitted };
  uint8_t Kind = ckCaptured;
  uint16_t Pushes = 0, Depth = 0;
  uint16_t Left = 0;  // in the chunk's distinct left values
  TVector3f Direction{};
  bool Now = false;  // a door captured in this pass
};

// A chunk's volumes and what it keeps to send them as the loop would; what
// holds them and what the passes found hidden of them are its hull record.
struct TShadowVolumes::TChunk : THullRecord {
  // Where its cells reach (min x, y, z, max x, y, z) as drawn in the cell
  // pass, for the revision of its cells; all space when not followed.
  uint64_t ReachRevision = 0;
  bool Reached = false, Followed = true;
  std::array<double, 6> Reach{};
  // Whether a cell of it holds placed objects, for the revision of its objects.
  uint64_t ObjectRevision = 0;
  bool ObjectsRead = false, Objects = false;
  // The volumes, for the revision of its cells and the stamp of the light
  // and the box: three floats a corner, each block cell after cell;
  // Start[b][k] is the first vertex of cell k in block b, Start[b][256] its end.
  uint64_t Revision = 0, Stamp = 0;
  bool Captured = false;
  // Whether volumes wholly outside the view of ForClip were left out.
  bool ForView = false;
  TGLMatrixD ForClip{};
  std::vector<float> Triangles;
  std::array<std::array<uint32_t, KCells + 1>, KBlocks> Start{};
  std::vector<TCell> Cells;  // KCells once captured
  std::vector<TLeftValues> Lefts;
  GLuint Buffer = 0;  // holds the triangles where buffer objects serve
  // Cells that set each of the left values, and the shadow direction: a bit
  // per cell of each row.
  enum { sbColour, sbNormal, sbUV, sbTexture, sbBlend, sbDirection, sbCount };
  std::array<std::array<uint16_t, KSide>, sbCount> Sets{};
  // Doors and emitted cells (their index), in row-major order.
  std::vector<uint16_t> Direct;
  size_t Bytes = 0;
  // Its doors' triangles as this pass captured them.
  std::vector<float> Doors;
};

// ---- the window -----------------------------------------------------------------------

// The window's chunks on its visible layers, where their cells reach, and
// the last cells before a place in the loop's order that set what a pass
// leaves current.
struct TShadowVolumes::TWindow {
  TWindow(const Tblock3d& Map, const Tblock3d::TDrawWindow& W)
      : Map(Map), W(W), QX1(W.X1 / KSide), QX2(W.X2 / KSide), QY1(W.Y1 / KSide), QY2(W.Y2 / KSide),
        NQX(QX2 - QX1 + 1), NQY(QY2 - QY1 + 1),
        In(static_cast<size_t>(W.L2 - W.L1 + 1) * static_cast<size_t>(NQX) * static_cast<size_t>(NQY), nullptr) {}
  const Tblock3d& Map;
  const Tblock3d::TDrawWindow W;
  const int QX1, QX2, QY1, QY2, NQX, NQY;
  std::vector<TChunk*> In;  // each chunk of a visible layer, else null
  int LastL = 0;            // the last visible layer, 0 where none is
  // Where the chunks' cells reach; whether every cell's drawing could be
  // followed; whether a cell holds placed objects.
  std::array<double, 6> Base{1e30, 1e30, 1e30, -1e30, -1e30, -1e30};
  bool Followed = true, Objects = false;

  size_t Index(int L, int QX, int QY) const {
    return (static_cast<size_t>(L - W.L1) * static_cast<size_t>(NQY) + static_cast<size_t>(QY - QY1)) *
               static_cast<size_t>(NQX) +
           static_cast<size_t>(QX - QX1);
  }
  TChunk*& Slot(int L, int QX, int QY) { return In[Index(L, QX, QY)]; }
  TChunk* At(int L, int QX, int QY) const {
    if (L < W.L1 || L > W.L2 || QX < QX1 || QX > QX2 || QY < QY1 || QY > QY2) return nullptr;
    return In[Index(L, QX, QY)];
  }
  // The window's cells of chunk (QX, QY) in its own cells: XA..XB, YA..YB.
  struct TSpan {
    int XA, XB, YA, YB;
  };
  TSpan Span(int QX, int QY) const {
    return {std::max(W.X1, QX * KSide) - QX * KSide, std::min(W.X2, QX * KSide + KSide - 1) - QX * KSide,
            std::max(W.Y1, QY * KSide) - QY * KSide, std::min(W.Y2, QY * KSide + KSide - 1) - QY * KSide};
  }
  // The window's doors and emitted cells, in the loop's order.
  struct TDirectAt {
    int L, Y, X;
    TChunk* C;
    uint16_t K;
    bool operator<(const TDirectAt& O) const { return L != O.L ? L < O.L : Y != O.Y ? Y < O.Y : X < O.X; }
  };
  std::vector<TDirectAt> Direct;
  // F(L, QX, QY, chunk) for each chunk, in the loop's order.
  template <class Fn>
  void ForEach(Fn&& F) const {
    for (int L = W.L1; L <= W.L2; ++L)
      for (int QY = QY1; QY <= QY2; ++QY)
        for (int QX = QX1; QX <= QX2; ++QX)
          if (TChunk* C = At(L, QX, QY)) F(L, QX, QY, *C);
  }

  // The last cell before (L, Y, XEnd) in the loop's order, of the visible
  // layers, that sets what bit Which tells; null when none does.
  struct TFound {
    const TChunk* C = nullptr;
    const TCell* Cell = nullptr;
    explicit operator bool() const { return Cell != nullptr; }
    const TLeftValues& Left() const { return C->Lefts[Cell->Left]; }
  };
  TFound Before(int Which, int L, int Y, int XEnd) const {
    for (; L >= W.L1; --L, Y = W.Y2, XEnd = W.X2 + 1) {
      if (!Map.IsLayerVisible(L)) continue;
      for (; Y >= W.Y1; --Y, XEnd = W.X2 + 1)
        for (int QX = (XEnd - 1) / KSide; XEnd - 1 >= W.X1 && QX >= QX1; --QX) {
          const TChunk* C = At(L, QX, Y / KSide);
          if (!C) continue;
          const int XA = std::max(W.X1, QX * KSide) - QX * KSide;
          const int XB = std::min(XEnd - 1, QX * KSide + KSide - 1) - QX * KSide;
          if (XB < XA) continue;
          const unsigned Mask = C->Sets[static_cast<size_t>(Which)][static_cast<size_t>(Y % KSide)] &
                                ((2u << XB) - (1u << XA));
          if (Mask) return {C, &C->Cells[static_cast<size_t>((Y % KSide) * KSide + 31 - __builtin_clz(Mask))]};
        }
    }
    return {};
  }
  // The shadow direction cell (L, Y, X) takes: the one the cell before it
  // left, or Entry, what the pass started from.
  TVector3f DirectionBefore(int L, int Y, int X, const TVector3f& Entry) const {
    const TFound F = Before(TChunk::sbDirection, L, Y, X);
    return F ? F.Cell->Direction : Entry;
  }
};

namespace {

// Whether a cell of chunk (L, CX, CY) holds placed objects.
bool HoldsObjects(const Tblock3d& Map, int L, int CX, int CY) {
  for (int K = 0; K < KCells; ++K) {
    const int X = CX * KSide + K % KSide, Y = CY * KSide + K / KSide;
    if (Map.IsInside(L, X, Y) && Map.Map.Obj(L, X, Y).Count > 0) return true;
  }
  return false;
}

// The vertex ranges of chunk C that send its cells XA..XB x YA..YB: its own
// faces row by row, and the walls kept apart for the cells beside them
// where those are outside the span; rows whose bit in LeftOut is set are
// left out. Ranges that meet are joined.
void RowRanges(const TShadowVolumes::TChunk& C, const TShadowVolumes::TWindow::TSpan& S, uint32_t LeftOut,
               std::vector<GLint>& Firsts, std::vector<GLsizei>& Counts) {
  Firsts.clear();
  Counts.clear();
  auto Range = [&](int Block, int From, int To) {
    const uint32_t A = C.Start[static_cast<size_t>(Block)][static_cast<size_t>(From)];
    const uint32_t B = C.Start[static_cast<size_t>(Block)][static_cast<size_t>(To)];
    if (B <= A) return;
    if (!Counts.empty() && static_cast<uint32_t>(Firsts.back() + Counts.back()) == A) {
      Counts.back() += static_cast<GLsizei>(B - A);
      return;
    }
    Firsts.push_back(static_cast<GLint>(A));
    Counts.push_back(static_cast<GLsizei>(B - A));
  };
  for (int Y = S.YA; Y <= S.YB; ++Y) {
    if (LeftOut >> Y & 1) continue;
    const int Row = Y * KSide;
    Range(fbOwn, Row + S.XA, Row + S.XB + 1);
    Range(fbBesideXm, Row + S.XA, Row + S.XA + 1);
    Range(fbBesideXp, Row + S.XB, Row + S.XB + 1);
    if (Y == S.YA) Range(fbBesideYm, Row + S.XA, Row + S.XB + 1);
    if (Y == S.YB) Range(fbBesideYp, Row + S.XA, Row + S.XB + 1);
  }
}

// Chunk C's triangles from Faces: the blocks, each cell after cell (the
// faces came cell after cell), and the bytes it holds.
void StoreBlocks(TShadowVolumes::TChunk& C, const TShadowFaces& Faces) {
  uint32_t Vertices = 0;
  for (int B = 0; B < KBlocks; ++B) {
    size_t F = 0;
    for (int K = 0; K <= KCells; ++K) {
      C.Start[static_cast<size_t>(B)][static_cast<size_t>(K)] = Vertices;
      if (K == KCells) break;
      for (; F < Faces.Faces.size() && Faces.Faces[F].Cell == K; ++F) {
        const TShadowFaces::TFace& Face = Faces.Faces[F];
        if (Face.Block != B) continue;
        for (uint32_t I = 1; I + 1 < Face.Count; ++I)
          for (uint32_t V : {0u, I, I + 1}) {
            const TPoint& P = Faces.Points[Face.First + V];
            C.Triangles.insert(C.Triangles.end(), P.begin(), P.end());
          }
        Vertices += 3 * (Face.Count - 2);
      }
    }
  }
  C.Triangles.shrink_to_fit();
  C.Bounds = KNoBounds;
  Widen(C.Bounds, C.Triangles);
  // Which rows' triangles lie in their hull.
  C.RowsHulled = 0;
  for (int R = 0; R < KSide; ++R) {
    bool Held = true;
    for (size_t B = 0; B < KBlocks && Held; ++B)
      Held = SweepHolds(C.RowCasters[static_cast<size_t>(R)], C.Sweep, C.Triangles, 3 * size_t{C.Start[B][static_cast<size_t>(R * KSide)]},
                        3 * size_t{C.Start[B][static_cast<size_t>(R * KSide + KSide)]});
    if (Held) C.RowsHulled |= static_cast<uint16_t>(1u << R);
  }
  C.Bytes = sizeof(TShadowVolumes::TChunk) + C.Triangles.size() * sizeof(float) + C.Cells.capacity() * sizeof(TShadowVolumes::TCell) +
            C.Lefts.capacity() * sizeof(TLeftValues) + C.Direct.capacity() * sizeof(uint16_t);
}

// Captures door (L, X, Y) into Faces as it stands now, cut to Box, as
// Capture captures a cell: false where it cannot be captured (then nothing
// of it is kept), else what its drawing pushed and how deep kept in Cell.
bool CaptureDoor(const Tblock3d& Map, TShapeContext& Shape, TShadowFaces& Faces, const std::array<double, 6>& Box,
                 int L, int X, int Y, TShadowVolumes::TCell& Cell, std::array<double, 6>& Casters) {
  const TKeptCounters Counters;
  const int32_t Open = PushCount - PopCount;
  MaxPushDepth = Open;
  Shape.CurrentLayer = static_cast<float>(L);
  Shape.ShadowDirectionSet = false;
  Shape.ShadowDirectionInherited = false;
  TShadowCapture Capture(Faces, Box, static_cast<float>(X), static_cast<float>(L), static_cast<float>(Y), 0, &Casters);
  bool Captured = false;
  try {
    const TGLDrawScope Scope(&Capture);
    Map.DrawCell(Shape, L, X, Y);
    Captured = Capture.Replayable() && !Shape.ShadowDirectionInherited && PushCount - PopCount == Open;
  } catch (...) {
    Captured = false;
  }
  Shape.ShadowDirectionSet = true;
  if (!Captured) {
    Capture.Discard();
    return false;
  }
  Cell.Pushes = static_cast<uint16_t>(std::clamp(PushCount - Counters.Pushes, 0, 65535));
  Cell.Depth = static_cast<uint16_t>(std::clamp(MaxPushDepth - Open, 0, 65535));
  return true;
}

}  // namespace

TShadowVolumes::TShadowVolumes()
    : FCalls(std::make_unique<TGLRenderCalls>()), FHidden(std::make_unique<THiddenVolumes>()) {
  FShape.ResetCubeTemplate();
}
TShadowVolumes::~TShadowVolumes() = default;

size_t TShadowVolumes::Bytes() const {
  size_t N = 0;
  FChunks.ForEach([&](const TChunk& C) { N += C.Bytes; });
  return N;
}

std::vector<uint8_t> TShadowVolumes::CapturedBytes(int L, int CX, int CY) const {
  std::vector<uint8_t> Out;
  const TChunk* C = FChunks.Find(L, CX, CY);
  if (!C || !C->Captured) return Out;
  auto Put = [&](const auto& V) {
    static_assert(std::has_unique_object_representations_v<std::decay_t<decltype(V)>> ||
                  std::is_floating_point_v<std::decay_t<decltype(V)>>);
    const auto* P = reinterpret_cast<const uint8_t*>(&V);
    Out.insert(Out.end(), P, P + sizeof(V));
  };
  auto PutAll = [&](const auto& Range) {
    Put(static_cast<uint64_t>(std::size(Range)));
    for (const auto& V : Range) Put(V);
  };
  auto PutBox = [&](const std::array<double, 6>& B) { PutAll(B); };
  Put(C->ForView);
  PutAll(C->Triangles);
  for (const auto& B : C->Start) PutAll(B);
  Put(static_cast<uint64_t>(C->Cells.size()));
  for (const TCell& Cell : C->Cells) {
    Put(Cell.Kind);
    Put(Cell.Pushes);
    Put(Cell.Depth);
    Put(Cell.Left);
    Put(Cell.Direction.X);
    Put(Cell.Direction.Y);
    Put(Cell.Direction.Z);
  }
  Put(static_cast<uint64_t>(C->Lefts.size()));
  for (const TLeftValues& V : C->Lefts) {
    Put(V.Set);
    PutAll(V.Colour);
    PutAll(V.Normal);
    PutAll(V.UV);
    Put(V.Texture);
    Put(V.BlendSrc);
    Put(V.BlendDst);
  }
  for (const auto& S : C->Sets) PutAll(S);
  PutAll(C->Direct);
  PutBox(C->Bounds);
  for (const auto& B : C->RowCasters) PutBox(B);
  PutAll(C->Sweep);
  Put(C->RowsHulled);
  return Out;
}

void TShadowVolumes::Release() {
  FChunks.Clear([&](TChunk& C) { Drop(C); });
  FHidden->Release(*FCalls);
  FAny = false;
  *FCalls = TGLRenderCalls{};
}

bool TShadowVolumes::LeftOut(int L, int CX, int CY) const {
  const TChunk* C = FChunks.Find(L, CX, CY);
  return C && C->LeftOutPass == FChunks.Pass() && FChunks.Pass() != 0;
}

bool TShadowVolumes::LeftOut(int L, int CX, int CY, int Row) const {
  const TChunk* C = FChunks.Find(L, CX, CY);
  const uint64_t Pass = FChunks.Pass();
  return C && Pass != 0 && Row >= 0 && Row < KSide &&
         (C->LeftOutPass == Pass || (C->PartsPass == Pass && (C->PartsLeftOut >> Row & 1)));
}

void TShadowVolumes::Drop(TChunk& C) {
  if (C.Buffer && FCalls->Buffers) FCalls->DeleteBuffers(1, &C.Buffer);
  C.Buffer = 0;
}

// ---- what to draw ---------------------------------------------------------------------

void TShadowVolumes::FollowRevisions(const Tblock3d& Map) {
  // Other grids (or another map: revisions are unique to the process),
  // other textures or the other bump mode: every chunk anew.
  const uint64_t Layout = Map.LayoutRevision(), Textures = Map.TextureRevision();
  if (Layout != FLayout || Textures != FTextures || Map.BumpMode != FBump) {
    FChunks.Clear([&](TChunk& C) { Drop(C); });
    FLayout = Layout;
    FTextures = Textures;
    FBump = Map.BumpMode;
  }
  const TVector3f& Light = Map.LightVector;
  if (!FAny || Light.X != FLight.X || Light.Y != FLight.Y || Light.Z != FLight.Z) {
    FLight = Light;
    ++FStamp;
  }
}

void TShadowVolumes::Gather(const Tblock3d& Map, TWindow& Win) {
  const Tblock3d::TDrawWindow& W = Win.W;
  std::vector<TCaptureJob> Reaches;
  for (int L = W.L1; L <= W.L2; ++L) {
    if (!Map.IsLayerVisible(L)) continue;
    Win.LastL = L;
    for (int QY = Win.QY1; QY <= Win.QY2; ++QY)
      for (int QX = Win.QX1; QX <= Win.QX2; ++QX) {
        TChunk& C = FChunks.Use(L, QX, QY);
        Win.Slot(L, QX, QY) = &C;
        const uint64_t Cells = Map.CellRevision(L, QX, QY), Objs = Map.ObjectRevision(L, QX, QY);
        if (!C.Reached || C.ReachRevision != Cells) {
          Reaches.push_back({&C, L, QX, QY, nullptr, false});
          C.ReachRevision = Cells;
        }
        if (!C.ObjectsRead || C.ObjectRevision != Objs) {
          C.Objects = HoldsObjects(Map, L, QX, QY);
          C.ObjectsRead = true;
          C.ObjectRevision = Objs;
        }
      }
  }
  ReachAll(Map, Reaches);
  Win.ForEach([&](int, int, int, const TChunk& C) {
    Win.Followed = Win.Followed && C.Followed;
    Win.Objects = Win.Objects || C.Objects;
    for (size_t A = 0; A < 3; ++A) {
      Win.Base[A] = std::min(Win.Base[A], C.Reach[A]);
      Win.Base[A + 3] = std::max(Win.Base[A + 3], C.Reach[A + 3]);
    }
  });
}

void TShadowVolumes::ReachAll(const Tblock3d& Map, const std::vector<TCaptureJob>& Jobs) {
  if (Jobs.empty()) return;
  // Each chunk followed from the shape state the pass holds now, which
  // stays as it was, on a lane of its own state.
  const size_t Lanes = StartWorkers(Jobs.size());
  TShapeContext Start = FShape;
  Start.ShadowPass = false;
  Start.BumpMode = false;
  std::vector<TShapeContext> Shapes(Lanes, Start);
  auto Job = [&](size_t J, size_t Lane) {
    TShapeContext& Shape = Shapes[Lane];
    Shape = Start;
    const TCaptureJob& B = Jobs[J];
    Reach(Map, Shape, *B.C, B.L, B.CX, B.CY);
  };
  if (Lanes > 1)
    FWorkers->Run(Jobs.size(), Job);
  else
    for (size_t J = 0; J < Jobs.size(); ++J) Job(J, 0);
}

size_t TShadowVolumes::StartWorkers(size_t Jobs) {
  const size_t Lanes = std::min(this->Lanes(), Jobs);
  if (Lanes <= 1) return 1;
  if (!FWorkers || FWorkers->Lanes() < Lanes) {
    FWorkers.reset();
    FWorkers = std::make_unique<TWorkers>(this->Lanes());
  }
  return FWorkers->Lanes();
}

void TShadowVolumes::FitBox(const Tblock3d& Map, const TWindow& Win, const std::array<double, 3>& Eye) {
  // The box the volumes are cut to: where the chunks' cells reach (drawing
  // that cannot be followed: no cut); placed objects stand on the cells and
  // reach further, trees and billboards as large as their scale makes them;
  // and the eye, with room to turn about the camera target without leaving
  // the box at once. Kept while the chunks' reach and the eye allow.
  std::array<double, 6> Base = Win.Base;
  if (!Win.Followed) Base = {-1e30, -1e30, -1e30, 1e30, 1e30, 1e30};
  if (Win.Objects) {
    constexpr double ObjectMargin = 8, ObjectBelow = 0.5;
    double Margin = ObjectMargin;
    if (Map.Plants)
      for (int K = 1; K <= std::min(Map.Plants->Obj2DCount, MaxObjects2D); ++K) {
        const double S = std::fabs(Map.Plants->Obj2DScale[static_cast<size_t>(K)]) *
                         std::max(std::fabs(Map.Plants->Obj2DScaleX[static_cast<size_t>(K)]),
                                  std::fabs(Map.Plants->Obj2DScaleY[static_cast<size_t>(K)]));
        // A billboard's quad spans 2.05 of its scales up and one to each side.
        Margin = std::max(Margin, std::isfinite(S) ? 2.1 * S + 1 : 1e30);
      }
    const Tblock3d::TDrawWindow& W = Win.W;
    const std::array<double, 6> Around{Win.QX1 * KSide - Margin,       W.L1 - 1 - ObjectBelow, Win.QY1 * KSide - Margin,
                                       (Win.QX2 + 1) * KSide + Margin, W.L2 + Margin,          (Win.QY2 + 1) * KSide + Margin};
    for (size_t A = 0; A < 3; ++A) {
      Base[A] = std::min(Base[A], Around[A]);
      Base[A + 3] = std::max(Base[A + 3], Around[A + 3]);
    }
  }
  // The volumes wholly in the gap below the lowest surfaces are left out,
  // which holds while the eye is above the gap: from within it, sight
  // lines to the undersides cross them.
  auto AboveGap = [&] { return Eye[1] > FBox[1] + KFloorGap; };
  if (!FAny || Base != FBaseBox || !InBox(FBox, Eye) || !AboveGap()) {
    constexpr double EyeRoom = 8;
    FBaseBox = Base;
    FBox = Base;
    // The floor a gap below the lowest surfaces: a face closing a volume
    // in their plane would tie in depth with them.
    FBox[1] -= KFloorGap;
    for (size_t A = 0; A < 3; ++A) {
      if (!(Eye[A] > FBox[A])) FBox[A] = Eye[A] - EyeRoom;
      if (!(Eye[A] < FBox[A + 3])) FBox[A + 3] = Eye[A] + EyeRoom;
    }
    if (!AboveGap()) FBox[1] = Eye[1] - EyeRoom;
    ++FStamp;
  }
  FAny = true;
}

void TShadowVolumes::CaptureChanged(const Tblock3d& Map, const TWindow& Win, const TGLMatrixD& ToClip,
                                    TLeaveOut LeaveOut) {
  // A view that GL could not give (a zero matrix) leaves nothing out.
  const bool View = ToClip != TGLMatrixD{};
  bool ForView = false;
  std::vector<TCaptureJob> Jobs;
  Win.ForEach([&](int L, int QX, int QY, TChunk& C) {
    const uint64_t Cells = Map.CellRevision(L, QX, QY);
    const bool Current = C.Captured && C.Revision == Cells && C.Stamp == FStamp;
    if (Current && !(C.ForView && C.ForClip != ToClip)) return;
    // Changed: for this view; kept for another view: whole, so that views
    // taking turns (the faces of a reflection) do not capture it each time.
    if (Current) ++FStats.ChunksMadeWhole;
    Jobs.push_back({&C, L, QX, QY, !Current && View ? &ToClip : nullptr, !Current});
    C.Revision = Cells;
    C.Stamp = FStamp;
  });
  CaptureAll(Map, Jobs);
  for (const TCaptureJob& J : Jobs) ForView = ForView || J.C->ForView;  // captured for this view in this pass
  // The chunks kept for this view are made whole in the passes after the
  // next (not in the other volume pass of the frame that captured them),
  // but for a pass that takes what the pass before found hidden (its
  // findings are for the volumes as they were), while the time a pass has
  // for it lasts: a quarter of a frame (two passes), 5 to 250 ms. They are
  // captured a batch of one chunk a lane at a time.
  if (!ForView && !FForViewLastPass && LeaveOut != TLeaveOut::AsTested) {
    const int64_t Budget = std::clamp<int64_t>(FPassPeriodNs / 4, 5000000, 250000000);
    const TPassClock Spent;
    std::vector<TCaptureJob> Whole;
    Win.ForEach([&](int L, int QX, int QY, TChunk& C) {
      if (C.ForView) Whole.push_back({&C, L, QX, QY, nullptr, false});
    });
    const size_t Batch = Lanes();
    for (size_t First = 0; First < Whole.size() && Spent.Ns() < Budget; First += Batch) {
      Jobs.assign(Whole.begin() + static_cast<std::ptrdiff_t>(First),
                  Whole.begin() + static_cast<std::ptrdiff_t>(std::min(Whole.size(), First + Batch)));
      FStats.ChunksMadeWhole += Jobs.size();
      CaptureAll(Map, Jobs);
    }
  }
  FForViewLastPass = ForView;
  FStats.ChunksForView = 0;
  Win.ForEach([&](int, int, int, const TChunk& C) { FStats.ChunksForView += C.ForView; });
}

size_t TShadowVolumes::Lanes() const {
  if (CaptureThreads > 0) return CaptureThreads;
  return std::max(1u, std::thread::hardware_concurrency());
}

void TShadowVolumes::CaptureAll(const Tblock3d& Map, const std::vector<TCaptureJob>& Jobs) {
  if (Jobs.empty()) return;
  // Each chunk is captured from the shape state the pass holds now, on a
  // lane of its own state, and stored in the loop's order on this thread
  // (GL): the state the pass goes on with is what the last chunk left.
  const size_t Lanes = StartWorkers(Jobs.size());
  const TShapeContext Start = FShape;
  std::vector<TShapeContext> Shapes(Lanes, Start);
  std::vector<size_t> Cells(Jobs.size(), 0);
  TShapeContext Last = Start;
  auto Job = [&](size_t J, size_t Lane) {
    TShapeContext& Shape = Shapes[Lane];
    Shape = Start;
    const TCaptureJob& B = Jobs[J];
    Capture(Map, Shape, *B.C, B.L, B.CX, B.CY, B.ToClip, B.Changed, Cells[J]);
    if (J + 1 == Jobs.size()) Last = Shape;
  };
  if (Lanes > 1)
    FWorkers->Run(Jobs.size(), Job);
  else
    for (size_t J = 0; J < Jobs.size(); ++J) Job(J, 0);
  FShape = Last;
  for (size_t J = 0; J < Jobs.size(); ++J) {
    if (Jobs[J].Changed) ++FStats.ChunksCaptured;
    FStats.CellsCaptured += Cells[J];
    Store(*Jobs[J].C);
  }
}

void TShadowVolumes::Reach(const Tblock3d& Map, TShapeContext& Shape, TChunk& C, int L, int CX, int CY) const {
  // Each cell drawn as the cell pass draws it, but into nothing. A swinging
  // door reaches as far as it swings: its cell and one around it.
  const TKeptCounters Counters;
  std::array<double, 6> Box{1e30, 1e30, 1e30, -1e30, -1e30, -1e30};
  bool Followed = true;
  for (int K = 0; K < KCells && Followed; ++K) {
    const int X = CX * KSide + K % KSide, Y = CY * KSide + K / KSide;
    if (!Map.IsInside(L, X, Y)) continue;
    const int Type = Map.Map.Cell(L, X, Y).BlockType;
    if (Type == 0) continue;
    TReach R(static_cast<float>(X), static_cast<float>(L), static_cast<float>(Y));
    Shape.CurrentLayer = static_cast<float>(L);
    try {
      const TGLDrawScope Scope(&R);
      Map.DrawCell(Shape, L, X, Y);
    } catch (...) {
      Followed = false;
    }
    Followed = Followed && R.Followed();
    if (Tblock3d::IsSwingingDoorType(Type)) {
      const std::array<double, 6> Around{X - 1.0, L - 1.0, Y - 1.0, X + 2.0, L + 0.0, Y + 2.0};
      for (size_t A = 0; A < 3; ++A) {
        R.Box[A] = std::min(R.Box[A], Around[A]);
        R.Box[A + 3] = std::max(R.Box[A + 3], Around[A + 3]);
      }
    }
    for (size_t A = 0; A < 3; ++A) {
      Box[A] = std::min(Box[A], R.Box[A]);
      Box[A + 3] = std::max(Box[A + 3], R.Box[A + 3]);
    }
  }
  C.Reach = Box;
  C.Followed = Followed;
  C.Reached = true;
}

void TShadowVolumes::Capture(const Tblock3d& Map, TShapeContext& Shape, TChunk& C, int L, int CX, int CY,
                             const TGLMatrixD* ToClip, bool Changed, size_t& CellsCaptured) const {
  C.Captured = true;
  C.ForView = false;
  if (ToClip) C.ForClip = *ToClip;
  C.Triangles.clear();
  C.Lefts.clear();
  C.Cells.assign(KCells, TCell{});
  C.Sets = {};
  C.Direct.clear();
  C.RowCasters.fill(KNoBounds);
  // The shapes throw each volume along the light scaled by ten times the layer.
  const double Scale = 10.0 * std::fabs(static_cast<double>(L));
  C.Sweep = {Scale * FLight.X, Scale * FLight.Y, Scale * FLight.Z};
  TShadowFaces Faces;
  for (int K = 0; K < KCells; ++K) {
    const int X = CX * KSide + K % KSide, Y = CY * KSide + K / KSide;
    if (!Map.IsInside(L, X, Y)) continue;
    TCell& Cell = C.Cells[static_cast<size_t>(K)];
    const int Type = Map.Map.Cell(L, X, Y).BlockType;
    if (Type != 0 && Changed) ++CellsCaptured;
    const bool Door = Tblock3d::IsSwingingDoorType(Type);
    Shape.CurrentLayer = static_cast<float>(L);
    // Whether a quad of the cell takes the direction the cell before it
    // left: then the cell emits, after that cell.
    Shape.ShadowDirectionSet = false;
    Shape.ShadowDirectionInherited = false;
    // What the cell pushes is kept with it, not counted in this frame.
    const TKeptCounters Counters;
    const int32_t Open = PushCount - PopCount;
    MaxPushDepth = Open;
    TShadowCapture Capture(Faces, FBox, static_cast<float>(X), static_cast<float>(L), static_cast<float>(Y),
                           static_cast<uint16_t>(K), &C.RowCasters[static_cast<size_t>(K / KSide)], ToClip);
    bool Ok = true;
    try {
      const TGLDrawScope Scope(&Capture);
      Map.DrawCell(Shape, L, X, Y);
    } catch (...) {
      Ok = false;
    }
    Ok = Ok && Capture.Replayable() && !Shape.ShadowDirectionInherited && PushCount - PopCount == Open;
    const auto Row = static_cast<size_t>(K / KSide);
    const auto Bit = static_cast<uint16_t>(1u << (K % KSide));
    const TLeftValues& Left = Capture.Left();
    const auto Same = std::find(C.Lefts.begin(), C.Lefts.end(), Left);
    Cell.Left = static_cast<uint16_t>(Same - C.Lefts.begin());
    if (Same == C.Lefts.end()) C.Lefts.push_back(Left);
    if (Left.Set & TLeftValues::lvColour) C.Sets[TChunk::sbColour][Row] |= Bit;
    if (Left.Set & TLeftValues::lvNormal) C.Sets[TChunk::sbNormal][Row] |= Bit;
    if (Left.Set & TLeftValues::lvUV) C.Sets[TChunk::sbUV][Row] |= Bit;
    if (Left.Set & TLeftValues::lvTexture) C.Sets[TChunk::sbTexture][Row] |= Bit;
    if (Left.Set & TLeftValues::lvBlend) C.Sets[TChunk::sbBlend][Row] |= Bit;
    if (Shape.ShadowDirectionSet) {
      C.Sets[TChunk::sbDirection][Row] |= Bit;
      Cell.Direction = Shape.ShadowDirection;
    }
    if (Door || !Ok) {
      // A door's shape follows its phase: captured anew every pass, as the
      // cells the capture cannot reproduce emit. Either hands on what it
      // leaves in that pass.
      Capture.Discard();
      Cell.Kind = Door && Ok ? TCell::ckDoor : TCell::ckEmitted;
      C.Sets[TChunk::sbDirection][Row] |= Bit;
      C.Direct.push_back(static_cast<uint16_t>(K));
    } else {
      Cell.Pushes = static_cast<uint16_t>(std::clamp(PushCount - Counters.Pushes, 0, 65535));
      Cell.Depth = static_cast<uint16_t>(std::clamp(MaxPushDepth - Open, 0, 65535));
      C.ForView = C.ForView || Capture.LeftOutOfView > 0;
    }
  }
  Shape.ShadowDirectionSet = true;  // outside a capture every quad counts as taking a computed direction
  DropOpposedWalls(Faces);
  StoreBlocks(C, Faces);
}

void TShadowVolumes::Store(TChunk& C) {
  Drop(C);
  if (C.Triangles.empty() || !FCalls->Buffers) return;  // without buffer objects the array stays here
  C.Buffer = FCalls->Upload(GL_ARRAY_BUFFER, C.Triangles.data(), C.Triangles.size() * sizeof(float));
  // What the buffer holds is not kept twice.
  ReleaseVector(C.Triangles);
}

void TShadowVolumes::ListDirect(TWindow& Win) const {
  Win.ForEach([&](int L, int QX, int QY, TChunk& C) {
    const TWindow::TSpan S = Win.Span(QX, QY);
    for (uint16_t K : C.Direct) {
      const int X = K % KSide, Y = K / KSide;
      if (X >= S.XA && X <= S.XB && Y >= S.YA && Y <= S.YB)
        Win.Direct.push_back({L, QY * KSide + Y, QX * KSide + X, &C, K});
    }
  });
  std::sort(Win.Direct.begin(), Win.Direct.end());
}

void TShadowVolumes::CaptureDoors(const Tblock3d& Map, const TWindow& Win, const TVector3f& Entry) {
  // Each door as it stands now, before anything is sent, in the loop's
  // order: a door takes no shadow direction from the cell before it, and
  // hands on its own. One that cannot be captured emits in its turn.
  Win.ForEach([&](int, int, int, TChunk& C) {
    C.Doors.clear();
    C.DoorBounds = C.DoorCasters = KNoBounds;
    C.DoorsHulled = true;
  });
  TShadowFaces Faces;
  for (const TWindow::TDirectAt& D : Win.Direct) {
    TCell& Cell = D.C->Cells[D.K];
    Cell.Now = false;
    if (Cell.Kind != TCell::ckDoor) continue;
    Faces.Points.clear();
    Faces.Faces.clear();
    FShape.ShadowDirection = Win.DirectionBefore(D.L, D.Y, D.X, Entry);
    if (!CaptureDoor(Map, FShape, Faces, FBox, D.L, D.X, D.Y, Cell, D.C->DoorCasters)) continue;
    Cell.Now = true;
    Cell.Direction = FShape.ShadowDirection;
    ++FStats.DoorsCaptured;
    const size_t From = D.C->Doors.size();
    AppendTriangles(Faces, D.C->Doors);
    Widen(D.C->DoorBounds, D.C->Doors, From);
  }
  Win.ForEach([&](int, int, int, TChunk& C) {
    if (!C.Doors.empty()) C.DoorsHulled = SweepHolds(C.DoorCasters, C.Sweep, C.Doors, 0, C.Doors.size());
  });
}

// ---- what can be left out ---------------------------------------------------------------

void TShadowVolumes::FindHidden(const TWindow& Win, TLeaveOut LeaveOut, const std::array<double, 3>& Eye) {
  // Each chunk with the parts of it the pass sends: the window's rows, and
  // its doors where it has any.
  std::vector<THullRecord*> Chunks;
  Win.ForEach([&](int, int QX, int QY, TChunk& C) {
    const TWindow::TSpan S = Win.Span(QX, QY);
    C.PartsInWindow = ((2u << S.YB) - (1u << S.YA)) | (C.Doors.empty() ? 0u : 1u << KDoorsPart);
    for (int Y = 0; Y < KSide; ++Y) {
      uint32_t Vertices = 0;
      for (const auto& Block : C.Start)
        Vertices += Block[static_cast<size_t>(Y * KSide + KSide)] - Block[static_cast<size_t>(Y * KSide)];
      C.PartTriangles[static_cast<size_t>(Y)] = Vertices / 3;
    }
    C.PartTriangles[KDoorsPart] = static_cast<uint32_t>(C.Doors.size() / 9);
    Chunks.push_back(&C);
  });
  const THiddenVolumes::TCounts Found = FHidden->Find(Chunks, LeaveOut, Eye, FChunks.Pass(), *FCalls, QueryMinTriangles);
  FStats.ChunksLeftOut = Found.LeftOut;
  FStats.ChunksUnhulled = Found.Unhulled;
  FStats.RowsLeftOut = Found.PartsLeftOut;
  if (LeaveOut != TLeaveOut::AsTested) {
    FStats.ChunksQueried = Found.Queried;
    FStats.ChunksAtEye = Found.AtEye;
    FStats.RowsQueried = Found.PartsQueried;
    FStats.RowsAtEye = Found.PartsAtEye;
    FStats.AskableTriangles = Found.AskableTriangles;
  }
}

// ---- sending it -----------------------------------------------------------------------

void TShadowVolumes::SendArrays(const TWindow& Win) {
  // The loop's state of a plain cell; the counted pushes of the loop around
  // each cell, and of the captured cells and doors within.
  Tblock3d::SetCellState(false, 0, 0, 0, 0, 0, 0);
  const TGLVertexArrays Arrays;
  const int32_t Open = PushCount - PopCount;
  int32_t Pushes = 0, Deepest = MaxPushDepth;
  std::vector<GLint> Firsts;
  std::vector<GLsizei> Counts;
  const uint64_t Pass = FChunks.Pass();
  Win.ForEach([&](int, int QX, int QY, TChunk& C) {
    const TWindow::TSpan S = Win.Span(QX, QY);
    for (int Y = S.YA; Y <= S.YB; ++Y)
      for (int X = S.XA; X <= S.XB; ++X) {
        const TCell& Cell = C.Cells[static_cast<size_t>(Y * KSide + X)];
        if (Cell.Kind != TCell::ckCaptured && !(Cell.Kind == TCell::ckDoor && Cell.Now)) continue;
        Deepest = std::max(Deepest, Open + 1 + Cell.Depth);
        Pushes += 1 + Cell.Pushes;
      }
    if (C.LeftOutPass == Pass) return;
    const uint32_t Out = C.PartsPass == Pass ? C.PartsLeftOut : 0;
    RowRanges(C, S, Out, Firsts, Counts);
    if (!Counts.empty()) {
      if (C.Buffer) {
        FCalls->BindBuffer(GL_ARRAY_BUFFER, C.Buffer);
        glVertexPointer(3, GL_FLOAT, 0, nullptr);
      } else {
        if (FCalls->Buffers) FCalls->BindBuffer(GL_ARRAY_BUFFER, 0);
        glVertexPointer(3, GL_FLOAT, 0, C.Triangles.data());
      }
      if (FCalls->MultiDrawArrays && Counts.size() > 1) {
        FCalls->MultiDrawArrays(GL_TRIANGLES, Firsts.data(), Counts.data(), static_cast<GLsizei>(Counts.size()));
      } else {
        for (size_t I = 0; I < Counts.size(); ++I) glDrawArrays(GL_TRIANGLES, Firsts[I], Counts[I]);
      }
      for (GLsizei N : Counts) FStats.Triangles += static_cast<size_t>(N) / 3;
    }
    if (!C.Doors.empty() && !(Out >> KDoorsPart & 1)) {
      if (FCalls->Buffers) FCalls->BindBuffer(GL_ARRAY_BUFFER, 0);
      DrawTriangles(C.Doors);
      FStats.Triangles += C.Doors.size() / 9;
    }
  });
  if (FCalls->Buffers) FCalls->BindBuffer(GL_ARRAY_BUFFER, 0);
  PushCount += Pushes;
  PopCount += Pushes;
  MaxPushDepth = Deepest;
}

void TShadowVolumes::SendDirect(const Tblock3d& Map, const TWindow& Win, const TVector3f& Entry) {
  // The cells that emit and the doors not captured, each with the loop's
  // state, taking the shadow direction the cell before it left.
  IGLDraw& G = GLDraw();
  for (const TWindow::TDirectAt& D : Win.Direct) {
    TCell& Cell = D.C->Cells[D.K];
    if (Cell.Now) continue;
    Tblock3d::SetCellState(false, D.L, D.X, D.Y, 0, 0, 0);
    CountedPushMatrix();
    G.Translatef(static_cast<float>(D.X), static_cast<float>(D.L), static_cast<float>(D.Y));
    FShape.CurrentLayer = static_cast<float>(D.L);
    FShape.ShadowDirection = Win.DirectionBefore(D.L, D.Y, D.X, Entry);
    Map.DrawCell(FShape, D.L, D.X, D.Y);
    ++FStats.CellsEmitted;
    CountedPopMatrix();
    Cell.Direction = FShape.ShadowDirection;
  }
}

// ---- the state it leaves --------------------------------------------------------------

void TShadowVolumes::Leave(const TWindow& Win, const TVector3f& Entry) {
  // The shadow direction and the values of the last cells that set them,
  // the colour of the last cell (the loop's white before each); the blend
  // function as the loop opened where no cell set it.
  IGLDraw& G = GLDraw();
  const Tblock3d::TDrawWindow& W = Win.W;
  const int LastL = Win.LastL;
  const TWindow::TFound Last = Win.Before(TChunk::sbColour, LastL, W.Y2, W.X2 + 1);
  const TChunk* LastChunk = Win.At(LastL, W.X2 / KSide, W.Y2 / KSide);
  const TCell* LastCell =
      LastChunk ? &LastChunk->Cells[static_cast<size_t>((W.Y2 % KSide) * KSide + W.X2 % KSide)] : nullptr;
  if (Last && Last.Cell == LastCell)
    glColor4fv(Last.Left().Colour);
  else
    G.Color3f(1, 1, 1);
  if (const auto F = Win.Before(TChunk::sbNormal, LastL, W.Y2, W.X2 + 1)) glNormal3fv(F.Left().Normal);
  if (const auto F = Win.Before(TChunk::sbUV, LastL, W.Y2, W.X2 + 1)) glTexCoord2f(F.Left().UV[0], F.Left().UV[1]);
  if (const auto F = Win.Before(TChunk::sbTexture, LastL, W.Y2, W.X2 + 1))
    glBindTexture(GL_TEXTURE_2D, F.Left().Texture);
  if (const auto F = Win.Before(TChunk::sbBlend, LastL, W.Y2, W.X2 + 1)) G.BlendFunc(F.Left().BlendSrc, F.Left().BlendDst);
  FShape.ShadowDirection = Win.DirectionBefore(LastL, W.Y2, W.X2 + 1, Entry);
}

// ---- the pass -------------------------------------------------------------------------

bool TShadowVolumes::Draw(const Tblock3d& Map, const TVector3f& Camera, bool WalkTransparent, TLeaveOut LeaveOut) {
  if (WalkTransparent || Map.ExportMode || Map.HasDrawOffset() || !GLDrawIsDirect()) return false;
  const Tblock3d::TDrawWindow W = Map.DrawWindow(Camera);
  if (W.Empty) return false;
  GLint Compiling = 0;
  glGetIntegerv(GL_LIST_INDEX, &Compiling);
  if (Compiling != 0) return false;
  std::array<double, 3> Eye{};
  if (!GLViewEye(Eye)) return false;
  if (!FCalls->Loaded) FCalls->Load();

  const int64_t Now = TPassClock::Now();
  FPassPeriodNs = FPassStarts[0] ? Now - FPassStarts[0] : 0;
  FPassStarts = {FPassStarts[1], Now};
  FollowRevisions(Map);
  FChunks.BeginPass();
  FStats.Triangles = FStats.DoorsCaptured = FStats.CellsEmitted = 0;
  FStats.ChunksLeftOut = FStats.ChunksUnhulled = FStats.RowsLeftOut = 0;
  if (LeaveOut != TLeaveOut::AsTested) FStats.ChunksQueried = FStats.ChunksAtEye = FStats.RowsQueried = FStats.RowsAtEye =
        FStats.AskableTriangles = 0;
  TWindow Win(Map, W);
  Gather(Map, Win);
  FitBox(Map, Win, Eye);
  // The shadow direction the pass starts from: what the last pass left.
  const TVector3f Entry = FShape.ShadowDirection;
  const TModes Modes(FShape, true, Map.BumpMode);
  CaptureChanged(Map, Win, GLViewToClip(), LeaveOut);
  ListDirect(Win);
  CaptureDoors(Map, Win, Entry);
  FindHidden(Win, LeaveOut, Eye);

  Tblock3d::OpenDrawLoop();
  if (Win.LastL != 0) {
    SendArrays(Win);
    SendDirect(Map, Win, Entry);
    Leave(Win, Entry);
  }
  Tblock3d::CloseDrawLoop();
  FChunks.EndPass([&](TChunk& C) { Drop(C); });
  return true;
}
