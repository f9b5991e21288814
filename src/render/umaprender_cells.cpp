// The block pass from meshes of many cells. Each cell of a chunk is captured
// through the capture back end (the shape code's own emission), and its
// triangles are placed by the cell's matrix (the loop's translation, then
// the matrix steps of the shape) on the CPU, into one array per texture and
// colour, the cells of a row after each other and the rows in order, so the
// cells of the draw window inside a chunk are one range per row.
//
// The context a chunk's mesh starts from: the renderer's own shape context,
// as the cell captured before left it (the cube template at first). In draw
// mode no shape reads a value another cell left (each sets its template,
// face names, FaceUV rows and face before using them), so the starting
// context changes nothing drawn; the pixel tests against emitting pin it.
// The cells emitted every pass are drawn through the same context, so the
// pass writes nothing to the map it draws.
#include "render/umaprender_cells.h"

#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>

#include "render/uchunkcache.h"
#include "render/uglcalls.h"
#include "view/uglcounter.h"
#include "view/ugldraw.h"
#include "view/uglview.h"

namespace {

constexpr int KChunk = Tblock3d::ChunkSize;  // cells of a chunk on each side
constexpr int KChunkCells = KChunk * KChunk;

// ---- placing ------------------------------------------------------------------------

// The normal as GL reads signed shorts (c standing for c / 32767), of unit
// length: the views light with normals normalised, and a short keeps the
// direction far finer than a pixel's shade tells.
struct TMeshVertex {
  float Pos[3];
  int16_t Normal[4];  // x, y, z, unused
  float UV[2];
};
static_assert(sizeof(TMeshVertex) == 28);

void PackNormal(const double* N, int16_t* Out) {
  const double Length = std::sqrt(N[0] * N[0] + N[1] * N[1] + N[2] * N[2]);
  for (int K = 0; K < 3; ++K) {
    const double U = Length > 0 && std::isfinite(Length) ? N[K] / Length : 0.0;
    Out[K] = static_cast<int16_t>(std::clamp(std::lround(U * 32767.0), -32767L, 32767L));
  }
  Out[3] = 0;
}

// A stretch of a captured cell's triangles: one step, with the texture and
// colour current for it.
struct TRun {
  GLuint Texture;
  bool Own;
  float Colour[4];
  uint32_t Step;  // into the block's steps
};

// The phases a swinging door is captured in to tell whether the phase only
// turns parts of it: the first is the one kept.
constexpr float KDoorPhases[3] = {0.25f, 0.75f, -0.6f};

}  // namespace

// ---- GL entry points ----------------------------------------------------------------

struct TCellMeshes::TCalls : TGLRenderCalls {};

// ---- chunks ---------------------------------------------------------------------------

struct TCellMeshes::TChunk {
  // One array of the chunk: the triangles of one texture and one colour
  // (or their own colours), cell after cell, as indices into its vertices
  // (each vertex a cell sends twice kept once).
  struct TBatch {
    GLuint Texture = 0;
    bool OwnColours = false;
    // Whether its texture is complete, and the greatest alpha of its texels
    // (of every level it can be sampled from), as found for the texture's
    // revision the chunk was built in.
    bool TextureComplete = false;
    uint8_t TextureAlpha = 255;
    float Colour[4] = {1, 1, 1, 1};
    uint32_t First = 0;  // its first vertex in the chunk
    // Start[k]: its indices before cell k (row-major, y outer); Start[256] all.
    std::array<uint32_t, KChunkCells + 1> Start{};
    // Its indices: at this byte in the chunk's index block, of this type
    // (16 bits where its vertices allow).
    size_t IndexOffset = 0;
    GLenum IndexType = GL_UNSIGNED_INT;
    uint32_t ColourFirst = 0;  // its first colour in the colour block
  };
  uint64_t Revision = 0;
  bool Built = false;
  std::vector<TBatch> Batches;
  std::vector<TMeshVertex> Vertices;  // until uploaded
  std::vector<float> Colours;         // 4 a vertex of the batches with their own
  std::vector<uint8_t> Indices;       // the batches' indices (kept without buffers)
  GLuint Buffer = 0, IndexBuffer = 0;
  size_t ColourOffset = 0;  // of the colours in the buffer
  size_t Bytes = 0;
  bool Bounded = false;
  float Lo[3] = {0, 0, 0}, Hi[3] = {0, 0, 0};
  // The box of each row's vertices (all space for a row without bounds).
  struct TRowBox {
    bool Bounded = false;
    float Lo[3] = {0, 0, 0}, Hi[3] = {0, 0, 0};
  };
  std::array<TRowBox, KChunk> Rows{};
  // Cells that send anything, a bit per cell of each row.
  std::array<uint16_t, KChunk> Sends{};
  // Cells emitted every pass (their index), in row-major order.
  std::vector<uint16_t> Emitted;
  // Swinging doors (their index), captured anew every pass, and for each a
  // box that holds it in every phase.
  std::vector<uint16_t> Doors;
  struct TDoorBox {
    bool Bounded = false;
    float Lo[3] = {0, 0, 0}, Hi[3] = {0, 0, 0};
  };
  std::vector<TDoorBox> DoorBoxes;
  // What each sending cell leaves current: its last texture, its current values.
  struct TLeft {
    GLuint Texture = 0;
    bool Binds = false;
    TGLCapturedCurrent Current;
  };
  std::vector<TLeft> Left;  // KChunkCells entries once built
  // A door whose phase only turns some of its matrix steps: its capture in
  // the first of KDoorPhases, and for each matrix step of the capture the
  // angle one unit of phase turns it by. Null for a door captured anew.
  struct TRigidDoor {
    TGLCapturedBlock Block;
    std::vector<TRun> Runs;
    TLeft Left;
    std::vector<float> Turns;
  };
  std::vector<std::unique_ptr<TRigidDoor>> RigidDoors;  // by door
};

TCellMeshes::TCellMeshes() : FCalls(std::make_unique<TCalls>()) { FShape.ResetCubeTemplate(); }

TCellMeshes::~TCellMeshes() = default;

size_t TCellMeshes::Bytes() const {
  size_t N = 0;
  FChunks.ForEach([&](const TChunk& C) { N += C.Bytes; });
  return N;
}

void TCellMeshes::Drop(TChunk& C) {
  if (C.Buffer && FCalls->Buffers) FCalls->DeleteBuffers(1, &C.Buffer);
  if (C.IndexBuffer && FCalls->Buffers) FCalls->DeleteBuffers(1, &C.IndexBuffer);
  C.Buffer = C.IndexBuffer = 0;
}

void TCellMeshes::Release() {
  FChunks.Clear([&](TChunk& C) { Drop(C); });
  FTextureAlpha.clear();
  FLayout = FTextures = 0;
  FCalls->Loaded = false;
}

TCellMeshes::TChunk& TCellMeshes::Chunk(const Tblock3d& Map, int L, int CX, int CY) {
  TChunk& C = FChunks.Use(L, CX, CY);
  const uint64_t Revision = Map.CellRevision(L, CX, CY);
  if (!C.Built || C.Revision != Revision) {
    Build(Map, C, L, CX, CY);
    C.Revision = Revision;
  }
  return C;
}

namespace {

// One array as it fills: the triangles of one texture and one colour (or
// their own colours), with the start of each cell.
struct TFill {
  TCellMeshes::TChunk::TBatch Batch;
  std::vector<TMeshVertex> Vertices;
  std::vector<float> Colours;
  std::vector<uint32_t> Indices;
};

// The vertices one cell has put into its fills so far, to find a vertex it
// sends again (the corners that two triangles of a quad share): a small
// open table of (fill, vertex), cleared for each cell.
class TCellVertices {
public:
  void Clear() {
    for (uint32_t Slot : FUsed) FTable[Slot] = {};
    FUsed.clear();
  }
  // The index of V (with its colour, where the fill has its own) in F, put
  // there when the cell has not sent it before.
  uint32_t Index(std::vector<TFill>& Fills, size_t Fill, const TMeshVertex& V, const float* Colour) {
    TFill& F = Fills[Fill];
    uint64_t H = 1469598103934665603ull ^ Fill;
    auto Mix = [&](const void* P, size_t N) {
      const auto* B = static_cast<const uint8_t*>(P);
      for (size_t I = 0; I < N; ++I) H = (H ^ B[I]) * 1099511628211ull;
    };
    Mix(&V, sizeof V);
    if (Colour) Mix(Colour, 4 * sizeof(float));
    if (FUsed.size() * 2 >= FTable.size()) Grow();
    for (size_t Slot = H & (FTable.size() - 1);; Slot = (Slot + 1) & (FTable.size() - 1)) {
      TEntry& E = FTable[Slot];
      if (E.Fill == 0) {
        E = {static_cast<uint32_t>(Fill + 1), static_cast<uint32_t>(F.Vertices.size()), H};
        FUsed.push_back(static_cast<uint32_t>(Slot));
        F.Vertices.push_back(V);
        if (Colour) F.Colours.insert(F.Colours.end(), Colour, Colour + 4);
        return E.Vertex;
      }
      if (E.Hash == H && E.Fill == Fill + 1 && std::memcmp(&F.Vertices[E.Vertex], &V, sizeof V) == 0 &&
          (!Colour || std::memcmp(&F.Colours[size_t{E.Vertex} * 4], Colour, 4 * sizeof(float)) == 0))
        return E.Vertex;
    }
  }

private:
  struct TEntry {
    uint32_t Fill = 0;  // one more than the fill; 0 for an empty slot
    uint32_t Vertex = 0;
    uint64_t Hash = 0;
  };
  std::vector<TEntry> FTable = std::vector<TEntry>(1024);
  std::vector<uint32_t> FUsed;
  void Grow() {
    std::vector<TEntry> Old;
    Old.swap(FTable);
    FTable.assign(Old.size() * 2, TEntry{});
    FUsed.clear();
    for (const TEntry& E : Old) {
      if (E.Fill == 0) continue;
      size_t Slot = E.Hash & (FTable.size() - 1);
      while (FTable[Slot].Fill != 0) Slot = (Slot + 1) & (FTable.size() - 1);
      FTable[Slot] = E;
      FUsed.push_back(static_cast<uint32_t>(Slot));
    }
  }
};

size_t FillFor(std::vector<TFill>& Fills, GLuint Texture, bool Own, const float* Colour) {
  for (size_t I = 0; I < Fills.size(); ++I) {
    const TFill& F = Fills[I];
    if (F.Batch.Texture == Texture && F.Batch.OwnColours == Own &&
        (Own || std::memcmp(F.Batch.Colour, Colour, sizeof F.Batch.Colour) == 0))
      return I;
  }
  TFill& F = Fills.emplace_back();
  F.Batch.Texture = Texture;
  F.Batch.OwnColours = Own;
  if (!Own) std::copy(Colour, Colour + 4, F.Batch.Colour);
  return Fills.size() - 1;
}

// The least and greatest corner placed so far.
struct TBounds {
  double Lo[3] = {1e300, 1e300, 1e300}, Hi[3] = {-1e300, -1e300, -1e300};
  void Add(int Row, double W) {
    Lo[Row] = std::min(Lo[Row], W);
    Hi[Row] = std::max(Hi[Row], W);
  }
  bool Any() const { return Lo[0] <= Hi[0]; }
  // Widened a little and as floats; false when it reaches beyond any sane map.
  bool Put(float* L, float* H) const {
    bool Sane = Any();
    for (int K = 0; K < 3; ++K) {
      if (!(std::fabs(Lo[K]) < 1e6) || !(std::fabs(Hi[K]) < 1e6)) Sane = false;
      L[K] = static_cast<float>(Lo[K] - 1e-3);
      H[K] = static_cast<float>(Hi[K] + 1e-3);
    }
    return Sane;
  }
};

enum class TCaptured { Nothing, Placed, Unreplayable };

// Cell (L, X, Y) captured through Shape from the shape code's own emission
// into Block, as its runs; Left is what the cell leaves current.
// Unreplayable: the cell must be emitted.
TCaptured CaptureRuns(const Tblock3d& Map, TShapeContext& Shape, TGLCapturedBlock& Block, int L, int X, int Y,
                      std::vector<TRun>& Runs, TCellMeshes::TChunk::TLeft& Left) {
  Block.Clear();
  Runs.clear();
  bool Replayable = false;
  TGLCapturedCurrent Current;
  {
    TGLCapture Capture(Block);
    const TGLDrawScope Scope(&Capture);
    Shape.CurrentLayer = static_cast<float>(L);
    const int32_t Open = PushCount - PopCount;
    try {
      Map.DrawCell(Shape, L, X, Y);
      Replayable = Capture.Replayable() && PushCount - PopCount == Open;
    } catch (...) {
      Replayable = false;
    }
    Current = Capture.Current();
  }
  // Each texture as the cell binds it; triangles before any bind of the
  // cell would take the texture another cell left.
  GLuint Texture = 0;
  bool Bound = false;
  float Colour[4] = {1, 1, 1, 1};  // the loop's colour for the cell
  for (size_t I = 0; I < Block.Steps.size() && Replayable; ++I) {
    const TGLCapturedStep& St = Block.Steps[I];
    switch (St.Kind) {
      case TGLCapturedStep::Bind:
        if (St.A != GL_TEXTURE_2D) Replayable = false;
        Texture = St.B;
        Bound = true;
        break;
      case TGLCapturedStep::ActiveUnit:
        if (St.A != GL_TEXTURE0) Replayable = false;
        break;
      case TGLCapturedStep::Colour: std::copy(St.F, St.F + 4, Colour); break;
      case TGLCapturedStep::Triangles: {
        if (!Bound) Replayable = false;
        TRun R{Texture, St.OwnColours, {}, static_cast<uint32_t>(I)};
        std::copy(Colour, Colour + 4, R.Colour);
        Runs.push_back(R);
        if (St.OwnColours) std::copy(St.F, St.F + 4, Colour);
        break;
      }
      default: break;
    }
  }
  if (!Replayable) return TCaptured::Unreplayable;
  if (Block.Steps.empty()) return TCaptured::Nothing;
  Left.Texture = Texture;
  Left.Binds = Bound;
  Left.Current = Current;
  return TCaptured::Placed;
}

// The runs of a captured cell (L, X, Y) placed by the cell's matrix into
// Fills, their corners added to Box and RowBox. Turns, where given, holds for
// each matrix step of Block an angle added to its rotation. Seen, where
// given, keeps each vertex the cell sends twice once.
void PlaceRuns(const TGLCapturedBlock& Block, const std::vector<TRun>& Runs, int L, int X, int Y,
               std::vector<TFill>& Fills, TBounds& Box, TBounds& RowBox, TCellVertices* Seen,
               const std::vector<float>* Turns = nullptr) {
  if (Seen) Seen->Clear();
  for (const TRun& R : Runs) {
    const TGLCapturedStep& St = Block.Steps[R.Step];
    // The cell's matrix as the loop and the shape made it.
    TGLMatrixTrack Place;
    Place.Translate(static_cast<float>(X), static_cast<float>(L), static_cast<float>(Y));
    for (uint32_t P = St.PathFirst; P < St.PathFirst + St.PathCount; ++P) {
      const TGLCapturedStep& Op = Block.PathOps[P];
      if (Op.Kind == TGLCapturedStep::Translate)
        Place.Translate(Op.F[0], Op.F[1], Op.F[2]);
      else if (Op.Kind == TGLCapturedStep::Scale)
        Place.Scale(Op.F[0], Op.F[1], Op.F[2]);
      else if (Op.Kind == TGLCapturedStep::Rotate)
        Place.Rotate(Turns ? Op.F[0] + (*Turns)[P] : Op.F[0], Op.F[1], Op.F[2], Op.F[3]);
    }
    const TGLMatrixD& M = Place.Top();
    const std::array<double, 9> N = GLNormalMatrix(M);
    const size_t Fill = FillFor(Fills, R.Texture, R.Own, R.Colour);
    TFill& F = Fills[Fill];
    for (uint32_t V = St.A; V < St.A + St.B; ++V) {
      const TGLCapturedVertex& In = Block.Vertices[V];
      TMeshVertex Out;
      double Normal[3];
      for (int Row = 0; Row < 3; ++Row) {
        const double W = M[Row] * In.Pos[0] + M[4 + Row] * In.Pos[1] + M[8 + Row] * In.Pos[2] + M[12 + Row];
        Out.Pos[Row] = static_cast<float>(W);
        Box.Add(Row, W);
        RowBox.Add(Row, W);
        Normal[Row] = N[Row * 3] * In.Normal[0] + N[Row * 3 + 1] * In.Normal[1] + N[Row * 3 + 2] * In.Normal[2];
      }
      PackNormal(Normal, Out.Normal);
      Out.UV[0] = In.UV0[0];
      Out.UV[1] = In.UV0[1];
      const float* Colour = R.Own ? Block.Colours[V].data() : nullptr;
      if (Seen) {
        F.Indices.push_back(Seen->Index(Fills, Fill, Out, Colour));
      } else {
        F.Indices.push_back(static_cast<uint32_t>(F.Vertices.size()));
        F.Vertices.push_back(Out);
        if (Colour) F.Colours.insert(F.Colours.end(), Colour, Colour + 4);
      }
    }
  }
}

TCaptured CaptureCell(const Tblock3d& Map, TShapeContext& Shape, TGLCapturedBlock& Block, TCellVertices& Seen, int L,
                      int X, int Y, std::vector<TFill>& Fills, TBounds& Box, TBounds& RowBox,
                      TCellMeshes::TChunk::TLeft& Left) {
  std::vector<TRun> Runs;
  const TCaptured Got = CaptureRuns(Map, Shape, Block, L, X, Y, Runs, Left);
  if (Got == TCaptured::Placed) PlaceRuns(Block, Runs, L, X, Y, Fills, Box, RowBox, &Seen);
  return Got;
}

bool SameCurrent(const TCellMeshes::TChunk::TLeft& A, const TCellMeshes::TChunk::TLeft& B) {
  const TGLCapturedCurrent &P = A.Current, &Q = B.Current;
  return A.Texture == B.Texture && A.Binds == B.Binds && P.HasColour == Q.HasColour &&
         std::equal(P.Normal, P.Normal + 3, Q.Normal) && std::equal(P.UV0, P.UV0 + 2, Q.UV0) &&
         std::equal(P.UV1, P.UV1 + 2, Q.UV1) && std::equal(P.Color, P.Color + 4, Q.Color);
}

// Swinging door (L, X, Y) captured in each of KDoorPhases: the first capture
// and the turn of each of its matrix steps a unit of phase gives, where the
// three differ only by rotation angles that follow the phase linearly (the
// same vertices, textures, colours and steps); else null. Box: where it
// draws in the first phase.
std::unique_ptr<TCellMeshes::TChunk::TRigidDoor> CaptureDoor(const Tblock3d& Map, TShapeContext& Shape, int L, int X,
                                                             int Y, TBounds& Box) {
  using TRigidDoor = TCellMeshes::TChunk::TRigidDoor;
  auto Door = std::make_unique<TRigidDoor>();
  TGLCapturedBlock Blocks[2];
  std::vector<TRun> Runs[2];
  TCellMeshes::TChunk::TLeft Lefts[2];
  TCaptured Got[3];
  Shape.DoorPhase = KDoorPhases[0];
  Got[0] = CaptureRuns(Map, Shape, Door->Block, L, X, Y, Door->Runs, Door->Left);
  for (int K = 1; K < 3; ++K) {
    Shape.DoorPhase = KDoorPhases[K];
    Got[K] = CaptureRuns(Map, Shape, Blocks[K - 1], L, X, Y, Runs[K - 1], Lefts[K - 1]);
  }
  Shape.DoorPhase.reset();
  if (Got[0] == TCaptured::Placed) {
    std::vector<TFill> Scratch;
    TBounds Unused;
    PlaceRuns(Door->Block, Door->Runs, L, X, Y, Scratch, Box, Unused, nullptr);
  }
  if (Got[0] != TCaptured::Placed || Got[1] != TCaptured::Placed || Got[2] != TCaptured::Placed) return nullptr;
  const TGLCapturedBlock& A = Door->Block;
  Door->Turns.assign(A.PathOps.size(), 0.0f);
  for (int K = 0; K < 2; ++K) {
    const TGLCapturedBlock& B = Blocks[K];
    if (Runs[K].size() != Door->Runs.size() || !SameCurrent(Lefts[K], Door->Left)) return nullptr;
    for (size_t I = 0; I < Door->Runs.size(); ++I) {
      const TRun &RA = Door->Runs[I], &RB = Runs[K][I];
      const TGLCapturedStep &SA = A.Steps[RA.Step], &SB = B.Steps[RB.Step];
      if (RA.Texture != RB.Texture || RA.Own != RB.Own || !std::equal(RA.Colour, RA.Colour + 4, RB.Colour) ||
          SA.B != SB.B || SA.PathCount != SB.PathCount || !std::equal(SA.F, SA.F + 4, SB.F))
        return nullptr;
      for (uint32_t V = 0; V < SA.B; ++V) {
        const TGLCapturedVertex &VA = A.Vertices[SA.A + V], &VB = B.Vertices[SB.A + V];
        if (!std::equal(VA.Pos, VA.Pos + 3, VB.Pos) || !std::equal(VA.Normal, VA.Normal + 3, VB.Normal) ||
            !std::equal(VA.UV0, VA.UV0 + 2, VB.UV0))
          return nullptr;
        if (RA.Own && A.Colours[SA.A + V] != B.Colours[SB.A + V]) return nullptr;
      }
      for (uint32_t P = 0; P < SA.PathCount; ++P) {
        const TGLCapturedStep &OA = A.PathOps[SA.PathFirst + P], &OB = B.PathOps[SB.PathFirst + P];
        if (OA.Kind != OB.Kind) return nullptr;
        const bool Turning = OA.Kind == TGLCapturedStep::Rotate;
        if (!std::equal(OA.F + (Turning ? 1 : 0), OA.F + 4, OB.F + (Turning ? 1 : 0))) return nullptr;
        if (!Turning) continue;
        float& Turn = Door->Turns[SA.PathFirst + P];
        const float Delta = KDoorPhases[K + 1] - KDoorPhases[0];
        if (K == 0) {
          Turn = (OB.F[0] - OA.F[0]) / Delta;
        } else if (std::fabs(OA.F[0] + Turn * Delta - OB.F[0]) > 1e-3f * std::max(1.0f, std::fabs(OB.F[0]))) {
          return nullptr;
        }
      }
    }
  }
  return Door;
}

// Sorts the runs of Door into those the phase turns (kept in Door) and the
// others (Still); the block stays whole until KeepTurning.
std::unique_ptr<TCellMeshes::TChunk::TRigidDoor> SplitDoor(std::unique_ptr<TCellMeshes::TChunk::TRigidDoor> Door,
                                                           std::vector<TRun>& Still) {
  std::vector<TRun> Turning;
  for (const TRun& R : Door->Runs) {
    const TGLCapturedStep& St = Door->Block.Steps[R.Step];
    bool Turns = false;
    for (uint32_t P = St.PathFirst; P < St.PathFirst + St.PathCount; ++P) Turns = Turns || Door->Turns[P] != 0;
    (Turns ? Turning : Still).push_back(R);
  }
  Door->Runs = std::move(Turning);
  return Door;
}

// Door with a block of its own runs' steps, vertices, colours and matrix
// steps alone.
std::unique_ptr<TCellMeshes::TChunk::TRigidDoor> KeepTurning(std::unique_ptr<TCellMeshes::TChunk::TRigidDoor> Door) {
  auto Kept = std::make_unique<TCellMeshes::TChunk::TRigidDoor>();
  Kept->Left = Door->Left;
  const TGLCapturedBlock& From = Door->Block;
  TGLCapturedBlock& To = Kept->Block;
  bool Own = false;
  for (const TRun& R : Door->Runs) Own = Own || R.Own;
  for (TRun R : Door->Runs) {
    TGLCapturedStep St = From.Steps[R.Step];
    const uint32_t First = St.A, PathFirst = St.PathFirst;
    St.A = static_cast<uint32_t>(To.Vertices.size());
    St.PathFirst = static_cast<uint32_t>(To.PathOps.size());
    To.Vertices.insert(To.Vertices.end(), From.Vertices.begin() + First, From.Vertices.begin() + First + St.B);
    if (Own) To.Colours.insert(To.Colours.end(), From.Colours.begin() + First, From.Colours.begin() + First + St.B);
    To.PathOps.insert(To.PathOps.end(), From.PathOps.begin() + PathFirst,
                      From.PathOps.begin() + PathFirst + St.PathCount);
    Kept->Turns.insert(Kept->Turns.end(), Door->Turns.begin() + PathFirst,
                       Door->Turns.begin() + PathFirst + St.PathCount);
    R.Step = static_cast<uint32_t>(To.Steps.size());
    To.Steps.push_back(St);
    Kept->Runs.push_back(R);
  }
  return Kept;
}

}  // namespace

namespace {

// The fills of chunk C as its batches in one block of vertices, colours and
// indices: those of one colour first, by texture.
void LayOutBatches(TCellMeshes::TChunk& C, std::vector<TFill>& Fills) {
  std::stable_sort(Fills.begin(), Fills.end(), [](const TFill& A, const TFill& B) {
    if (A.Batch.OwnColours != B.Batch.OwnColours) return !A.Batch.OwnColours;
    return A.Batch.Texture < B.Batch.Texture;
  });
  C.Indices.clear();
  for (TFill& F : Fills) {
    F.Batch.Start[KChunkCells] = static_cast<uint32_t>(F.Indices.size());
    F.Batch.First = static_cast<uint32_t>(C.Vertices.size());
    F.Batch.ColourFirst = static_cast<uint32_t>(C.Colours.size() / 4);
    C.Vertices.insert(C.Vertices.end(), F.Vertices.begin(), F.Vertices.end());
    C.Colours.insert(C.Colours.end(), F.Colours.begin(), F.Colours.end());
    // Two bytes an index where the batch's vertices allow, each type aligned.
    F.Batch.IndexType = F.Vertices.size() <= 65536 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT;
    const size_t Size = F.Batch.IndexType == GL_UNSIGNED_SHORT ? 2 : 4;
    C.Indices.resize((C.Indices.size() + Size - 1) / Size * Size);
    F.Batch.IndexOffset = C.Indices.size();
    C.Indices.resize(C.Indices.size() + F.Indices.size() * Size);
    uint8_t* To = C.Indices.data() + F.Batch.IndexOffset;
    for (uint32_t I : F.Indices) {
      if (Size == 2) {
        const auto Short = static_cast<uint16_t>(I);
        std::memcpy(To, &Short, 2);
      } else {
        std::memcpy(To, &I, 4);
      }
      To += Size;
    }
    C.Batches.push_back(F.Batch);
  }
}

// What texture Name of the current context can give the alpha test: whether
// it is complete (its first level there, without a border, and every level
// its minifying filter reads of the sizes that follow), and the greatest
// alpha of the texels of those levels, and of its border colour where its
// coordinates are clamped to it. Incomplete for no texture. The binding of
// GL_TEXTURE_2D is kept.
TCellMeshes::TTextureAlpha ProbeTexture(GLuint Name) {
  TCellMeshes::TTextureAlpha Out;
  GLint Pack = 0;
  glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &Pack);
  if (Name == 0 || !glIsTexture(Name) || Pack != 0) return Out;
  GLint Before = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &Before);
  glBindTexture(GL_TEXTURE_2D, Name);
  auto Parameter = [](GLenum What) {
    GLint V = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, What, &V);
    return V;
  };
  auto Level = [](int K, GLenum What) {
    GLint V = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, K, What, &V);
    return V;
  };
  const GLint Min = Parameter(GL_TEXTURE_MIN_FILTER), Base = Parameter(GL_TEXTURE_BASE_LEVEL),
              Max = Parameter(GL_TEXTURE_MAX_LEVEL);
  const GLint W = Level(Base, GL_TEXTURE_WIDTH), H = Level(Base, GL_TEXTURE_HEIGHT);
  const GLint Format = Level(Base, GL_TEXTURE_INTERNAL_FORMAT);
  bool Complete = Base >= 0 && Base <= Max && W > 0 && H > 0 && Level(Base, GL_TEXTURE_BORDER) == 0;
  int Last = Base;
  if (Complete && Min != GL_NEAREST && Min != GL_LINEAR) {
    int Steps = 0;
    while ((std::max(W, H) >> Steps) > 1) ++Steps;
    Last = std::min(Max, Base + Steps);
    for (int K = Base + 1; K <= Last && Complete; ++K)
      Complete = Level(K, GL_TEXTURE_WIDTH) == std::max(1, W >> (K - Base)) &&
                 Level(K, GL_TEXTURE_HEIGHT) == std::max(1, H >> (K - Base)) &&
                 Level(K, GL_TEXTURE_INTERNAL_FORMAT) == Format;
  }
  if (Complete) {
    uint8_t Highest = 0;
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_SKIP_ROWS, 0);
    glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
    std::vector<uint8_t> Alpha;
    for (int K = Base; K <= Last; ++K) {
      const auto Texels = static_cast<size_t>(Level(K, GL_TEXTURE_WIDTH)) * static_cast<size_t>(Level(K, GL_TEXTURE_HEIGHT));
      Alpha.assign(Texels, 255);
      glGetTexImage(GL_TEXTURE_2D, K, GL_ALPHA, GL_UNSIGNED_BYTE, Alpha.data());
      for (uint8_t A : Alpha) Highest = std::max(Highest, A);
    }
    glPopClientAttrib();
    auto ToBorder = [](GLint Wrap) { return Wrap == GL_CLAMP || Wrap == GL_CLAMP_TO_BORDER; };
    if (ToBorder(Parameter(GL_TEXTURE_WRAP_S)) || ToBorder(Parameter(GL_TEXTURE_WRAP_T))) {
      GLfloat Border[4] = {1, 1, 1, 1};
      glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, Border);
      Highest = std::max(Highest, static_cast<uint8_t>(std::lround(std::clamp(Border[3], 0.0f, 1.0f) * 255)));
    }
    Out = {true, Highest};
  }
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(Before));
  return Out;
}

}  // namespace

const TCellMeshes::TTextureAlpha& TCellMeshes::TextureAlpha(GLuint Texture) {
  const auto It = FTextureAlpha.find(Texture);
  if (It != FTextureAlpha.end()) return It->second;
  return FTextureAlpha.emplace(Texture, ProbeTexture(Texture)).first->second;
}

void TCellMeshes::Build(const Tblock3d& Map, TChunk& C, int L, int CX, int CY) {
  Drop(C);
  C.Batches.clear();
  C.Vertices.clear();
  C.Colours.clear();
  C.Emitted.clear();
  C.Doors.clear();
  C.DoorBoxes.clear();
  C.RigidDoors.clear();
  C.Sends.fill(0);
  C.Left.assign(KChunkCells, TChunk::TLeft{});
  C.Bounded = false;
  C.Built = true;
  ++FStats.ChunksBuilt;

  std::vector<TFill> Fills;
  TBounds Box;
  std::array<TBounds, KChunk> RowBoxes;

  // Building counts no matrix pushes of the frame.
  const TKeptCounters Counters;
  TGLCapturedBlock Block;
  TCellVertices Seen;
  for (int K = 0; K < KChunkCells; ++K) {
    const int X = CX * KChunk + K % KChunk, Y = CY * KChunk + K / KChunk;
    for (TFill& F : Fills) F.Batch.Start[static_cast<size_t>(K)] = static_cast<uint32_t>(F.Indices.size());
    if (!Map.IsInside(L, X, Y)) continue;
    const TBlockCell& Cell = Map.Map.Cell(L, X, Y);
    if (Cell.BlockType == 0) continue;
    const auto Bit = static_cast<uint16_t>(1u << (K % KChunk));
    if (Tblock3d::IsSwingingDoorType(Cell.BlockType)) {
      // Its shape follows the door's phase, which moves every frame. A leaf
      // turns about a vertical hinge that lies within it, so in any phase
      // each point of the door lies within the horizontal diagonal of its
      // box in one phase of that box, at the same height.
      C.Doors.push_back(static_cast<uint16_t>(K));
      C.Sends[static_cast<size_t>(K / KChunk)] |= Bit;
      TBounds DoorBox;
      TChunk::TDoorBox& B = C.DoorBoxes.emplace_back();
      std::unique_ptr<TChunk::TRigidDoor> Door = CaptureDoor(Map, FShape, L, X, Y, DoorBox);
      if (Door) {
        // What the phase does not turn (the wall around the leaf) is kept
        // with the chunk's cells; only what it turns is placed each pass.
        std::vector<TRun> Still;
        Door = SplitDoor(std::move(Door), Still);
        PlaceRuns(Door->Block, Still, L, X, Y, Fills, Box, RowBoxes[static_cast<size_t>(K / KChunk)], &Seen);
        Door = KeepTurning(std::move(Door));
      }
      C.RigidDoors.push_back(std::move(Door));
      if (DoorBox.Any()) {
        const double Reach = std::hypot(DoorBox.Hi[0] - DoorBox.Lo[0], DoorBox.Hi[2] - DoorBox.Lo[2]);
        for (int Row : {0, 2}) DoorBox.Lo[Row] -= Reach, DoorBox.Hi[Row] += Reach;
        B.Bounded = DoorBox.Put(B.Lo, B.Hi);
      }
      continue;
    }
    ++FStats.CellsCaptured;
    const TCaptured Got = CaptureCell(Map, FShape, Block, Seen, L, X, Y, Fills, Box,
                                      RowBoxes[static_cast<size_t>(K / KChunk)], C.Left[static_cast<size_t>(K)]);
    if (Got == TCaptured::Unreplayable) C.Emitted.push_back(static_cast<uint16_t>(K));
    if (Got != TCaptured::Nothing) C.Sends[static_cast<size_t>(K / KChunk)] |= Bit;
  }

  LayOutBatches(C, Fills);
  for (TChunk::TBatch& B : C.Batches) {
    const TTextureAlpha& A = TextureAlpha(B.Texture);
    B.TextureComplete = A.Complete;
    B.TextureAlpha = A.Highest;
  }
  if (!C.Vertices.empty()) C.Bounded = Box.Put(C.Lo, C.Hi);
  for (int R = 0; R < KChunk; ++R) {
    TChunk::TRowBox& B = C.Rows[static_cast<size_t>(R)];
    B.Bounded = RowBoxes[static_cast<size_t>(R)].Put(B.Lo, B.Hi);
  }
  Upload(C);
}

namespace {

// What the chunk keeps of its doors.
size_t DoorBytes(const TCellMeshes::TChunk& C) {
  size_t N = C.DoorBoxes.size() * sizeof(TCellMeshes::TChunk::TDoorBox);
  for (const auto& R : C.RigidDoors)
    if (R)
      N += sizeof *R + R->Block.Vertices.size() * sizeof(TGLCapturedVertex) +
           R->Block.Colours.size() * sizeof(TGLCapturedColour) +
           (R->Block.Steps.size() + R->Block.PathOps.size()) * sizeof(TGLCapturedStep) +
           R->Runs.size() * sizeof(TRun) + R->Turns.size() * sizeof(float);
  return N;
}

}  // namespace

void TCellMeshes::Upload(TChunk& C) {
  const size_t VertexBytes = C.Vertices.size() * sizeof(TMeshVertex), ColourBytes = C.Colours.size() * sizeof(float);
  C.Bytes = VertexBytes + ColourBytes + C.Indices.size() + C.Batches.size() * sizeof(TChunk::TBatch) +
            (C.Emitted.size() + C.Doors.size()) * sizeof(uint16_t) + DoorBytes(C) + C.Left.size() * sizeof(TChunk::TLeft);
  if (VertexBytes == 0 || !FCalls->Buffers) return;  // without buffer objects the arrays stay here
  std::vector<uint8_t> Data(VertexBytes + ColourBytes);
  std::memcpy(Data.data(), C.Vertices.data(), VertexBytes);
  if (ColourBytes) std::memcpy(Data.data() + VertexBytes, C.Colours.data(), ColourBytes);
  C.Buffer = FCalls->Upload(GL_ARRAY_BUFFER, Data.data(), Data.size());
  C.IndexBuffer = FCalls->Upload(GL_ELEMENT_ARRAY_BUFFER, C.Indices.data(), C.Indices.size());
  C.Indices.resize(0);
  C.Indices.shrink_to_fit();
  // What the buffer holds is not kept twice; the colours are found by offset.
  C.Colours.resize(0);
  C.Colours.shrink_to_fit();
  C.Vertices.resize(0);
  C.Vertices.shrink_to_fit();
  C.ColourOffset = VertexBytes;
}

namespace {

// Whether no point of the box (Lo, Hi) can lie in the view volume of ToClip.
bool OutOfView(const TGLMatrixD& ToClip, const float* Lo, const float* Hi) {
  return GLPlaceBox(ToClip, Lo, Hi) == TGLBoxPlace::Outside;
}

struct TCellAt {
  int L, Y, X;
  bool operator<(const TCellAt& O) const {
    return L != O.L ? L < O.L : Y != O.Y ? Y < O.Y : X < O.X;
  }
  bool operator==(const TCellAt& O) const = default;
};

// Whether the pass applies: the shapes emit in draw mode only while the
// map's own flags say so, and the arrays give texture unit 0 its
// coordinates only (not while unit 1 is on, nor inside a display list being
// compiled).
bool Applies(const Tblock3d& Map) {
  if (!GLDrawIsDirect() || Map.ExportMode || Map.ShadowPass || Map.BumpMode || Map.HasDrawOffset()) return false;
  GLint Compiling = 0, ClientUnit = GL_TEXTURE0;
  glGetIntegerv(GL_LIST_INDEX, &Compiling);
  glGetIntegerv(GL_CLIENT_ACTIVE_TEXTURE, &ClientUnit);
  return Compiling == 0 && ClientUnit == GL_TEXTURE0 && !GLTextureUnitOn(GL_TEXTURE0 + 1);
}

}  // namespace

struct TCellMeshes::TPlan {
  Tblock3d::TDrawWindow W;
  // Zero where GL's matrices are not finite: nothing is left out.
  TGLMatrixD ToClip = GLViewToClip();
  bool Cull = ToClip != TGLMatrixD{};
  // A chunk to send: the window's cells of it (in its own cells) and its
  // rows in view, nearest the eye first.
  struct TPart {
    const TChunk* Chunk;
    int XA, XB, YA, YB;
    std::array<uint8_t, KChunk> Rows;
    int RowCount;
  };
  std::vector<TPart> Parts;
  // Swinging doors to place, with the capture each is turned from (or null);
  // cells to emit.
  std::vector<TCellAt> Doors, Emit;
  std::vector<const TChunk::TRigidDoor*> Rigid;
  // What the doors placed this pass leave current.
  std::vector<std::pair<TCellAt, TChunk::TLeft>> DoorLefts;
  // The texture bound before the pass.
  GLint TextureBefore = 0;
};

// What GL holds as the pass sends: the texture bound and the current colour
// (negative while GL leaves it open), and the ranges of one draw.
struct TCellMeshes::TSend {
  GLuint Bound = 0;
  bool AnyBound = false;
  float Colour[4] = {-1, -1, -1, -1};
  std::vector<GLint> Firsts;
  std::vector<GLsizei> Counts;
  std::vector<const void*> Offsets;
  // Whether the frame's alpha test is on, and turned off for a batch.
  bool AlphaTest = false, AlphaOff = false;

  void Bind(GLuint Texture) {
    if (AnyBound && Bound == Texture) return;
    glBindTexture(GL_TEXTURE_2D, Texture);
    Bound = Texture;
    AnyBound = true;
  }
  void SetColour(const float* C) {
    if (std::memcmp(Colour, C, sizeof Colour) == 0) return;
    std::copy(C, C + 4, Colour);
    glColor4f(Colour[0], Colour[1], Colour[2], Colour[3]);
  }
  // A colour array: GL leaves the current colour open after it.
  void OwnColours(const void* At) {
    glEnableClientState(GL_COLOR_ARRAY);
    glColorPointer(4, GL_FLOAT, 0, At);
  }
  void EndOwnColours() {
    glDisableClientState(GL_COLOR_ARRAY);
    Colour[0] = -1;
  }
  void AlphaTestOff(bool Off) {
    if (!AlphaTest || Off == AlphaOff) return;
    if (Off)
      GLDraw().Disable(GL_ALPHA_TEST);
    else
      GLDraw().Enable(GL_ALPHA_TEST);
    AlphaOff = Off;
  }
  // The ranges [From, To) of one batch, joined where they meet.
  void Range(uint32_t From, uint32_t To) {
    if (To <= From) return;
    if (!Counts.empty() && static_cast<uint32_t>(Firsts.back() + Counts.back()) == From) {
      Counts.back() += static_cast<GLsizei>(To - From);
      return;
    }
    Firsts.push_back(static_cast<GLint>(From));
    Counts.push_back(static_cast<GLsizei>(To - From));
  }
};

namespace {

void PointVertices(const uint8_t* At) {
  constexpr GLsizei Stride = sizeof(TMeshVertex);
  glVertexPointer(3, GL_FLOAT, Stride, At + offsetof(TMeshVertex, Pos));
  glNormalPointer(GL_SHORT, Stride, At + offsetof(TMeshVertex, Normal));
  glTexCoordPointer(2, GL_FLOAT, Stride, At + offsetof(TMeshVertex, UV));
}

}  // namespace

bool TCellMeshes::Draw(const Tblock3d& Map, const TVector3f& Camera) {
  if (!Applies(Map)) return false;
  if (!FCalls->Loaded) FCalls->Load();
  // Other grids (or another map: revisions are unique to the process) or
  // other textures: every chunk anew.
  const uint64_t Layout = Map.LayoutRevision(), Textures = Map.TextureRevision();
  if (Layout != FLayout || Textures != FTextures) {
    FChunks.Clear([&](TChunk& C) { Drop(C); });
    FTextureAlpha.clear();
    FLayout = Layout;
    FTextures = Textures;
  }
  FChunks.BeginPass();
  FStats.ChunksDrawn = FStats.Draws = FStats.CellsEmitted = FStats.Triangles = FStats.DoorsCaptured = FStats.DoorsTurned = 0;

  Tblock3d::OpenDrawLoop();
  TPlan P;
  P.W = Map.DrawWindow(Camera);
  bool AnyLayer = false;
  for (int L = P.W.L1; !P.W.Empty && L <= P.W.L2; ++L) AnyLayer = AnyLayer || Map.IsLayerVisible(L);
  if (AnyLayer) {
    // The loop's state for its opaque cells; the batches bring their colours.
    IGLDraw& G = GLDraw();
    G.Disable(GL_BLEND);
    G.Enable(GL_DEPTH_TEST);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &P.TextureBefore);
    Plan(Map, Camera, P);
    TSend S;
    {
      const TGLArrayScope Arrays;
      SendChunks(P, S);
      SendDoors(Map, P, S);
    }
    SendEmitted(Map, P);
    Leave(Map, P);
  }
  Tblock3d::CloseDrawLoop();
  FChunks.EndPass([&](TChunk& C) { Drop(C); });
  return true;
}

namespace {

// Where the eye lies in the map (GLViewEye), else Fallback.
TVector3f EyeOfView(const TVector3f& Fallback) {
  std::array<double, 3> Eye{};
  if (!GLViewEye(Eye)) return Fallback;
  return Vec3Make(static_cast<float>(Eye[0]), static_cast<float>(Eye[1]), static_cast<float>(Eye[2]));
}

// How far V lies outside [Lo, Hi].
float Gap(float V, float Lo, float Hi) { return V < Lo ? Lo - V : V > Hi ? V - Hi : 0.0f; }

}  // namespace

// The opaque cells go nearest the eye first, chunk by chunk and row by row
// inside a chunk (each row one range of a batch): what they hide is then
// left out by the depth test before it is shaded. Cell (L, X, Y) spans x
// from X to X + 1, y from L - 1 to L and z from Y to Y + 1. The window stays
// around the camera's target.
void TCellMeshes::Plan(const Tblock3d& Map, const TVector3f& Camera, TPlan& P) {
  const Tblock3d::TDrawWindow& W = P.W;
  const TVector3f Eye = EyeOfView(Camera);
  struct TOrder {
    float Distance;
    int L, QX, QY;
  };
  std::vector<TOrder> Order;
  for (int L = W.L1; L <= W.L2; ++L) {
    if (!Map.IsLayerVisible(L)) continue;
    for (int QY = W.Y1 / KChunk; QY <= W.Y2 / KChunk; ++QY)
      for (int QX = W.X1 / KChunk; QX <= W.X2 / KChunk; ++QX) {
        const float DX = Gap(Eye.X, static_cast<float>(std::max(W.X1, QX * KChunk)),
                             static_cast<float>(std::min(W.X2, QX * KChunk + KChunk - 1) + 1));
        const float DY = Gap(Eye.Y, static_cast<float>(L - 1), static_cast<float>(L));
        const float DZ = Gap(Eye.Z, static_cast<float>(std::max(W.Y1, QY * KChunk)),
                             static_cast<float>(std::min(W.Y2, QY * KChunk + KChunk - 1) + 1));
        Order.push_back({DX * DX + DY * DY + DZ * DZ, L, QX, QY});
      }
  }
  std::stable_sort(Order.begin(), Order.end(), [](const TOrder& A, const TOrder& B) { return A.Distance < B.Distance; });
  for (const TOrder& O : Order) {
    const int L = O.L, QX = O.QX, QY = O.QY;
    const TChunk& C = Chunk(Map, L, QX, QY);
    TPlan::TPart Part{&C, std::max(W.X1, QX * KChunk) - QX * KChunk, std::min(W.X2, QX * KChunk + KChunk - 1) - QX * KChunk,
                      std::max(W.Y1, QY * KChunk) - QY * KChunk, std::min(W.Y2, QY * KChunk + KChunk - 1) - QY * KChunk, {}, 0};
    auto InWindow = [&](int K) {
      const int X = K % KChunk, Y = K / KChunk;
      return X >= Part.XA && X <= Part.XB && Y >= Part.YA && Y <= Part.YB;
    };
    for (uint16_t K : C.Emitted)
      if (InWindow(K)) P.Emit.push_back({L, QY * KChunk + K / KChunk, QX * KChunk + K % KChunk});
    for (size_t I = 0; I < C.Doors.size(); ++I) {
      const int K = C.Doors[I];
      const TChunk::TDoorBox& B = C.DoorBoxes[I];
      if (InWindow(K) && !(P.Cull && B.Bounded && OutOfView(P.ToClip, B.Lo, B.Hi))) {
        P.Doors.push_back({L, QY * KChunk + K / KChunk, QX * KChunk + K % KChunk});
        P.Rigid.push_back(C.RigidDoors[I].get());
      }
    }
    if (C.Batches.empty() || (P.Cull && C.Bounded && OutOfView(P.ToClip, C.Lo, C.Hi))) continue;
    // The rows of the chunk in view (a row with no vertices draws nothing),
    // nearest first where a draw sends several ranges (the rows share their
    // extent in x and y); else in their order, as one range where they meet.
    for (int Y = Part.YA; Y <= Part.YB; ++Y) {
      const TChunk::TRowBox& R = C.Rows[static_cast<size_t>(Y)];
      if (!P.Cull || !R.Bounded || !OutOfView(P.ToClip, R.Lo, R.Hi))
        Part.Rows[static_cast<size_t>(Part.RowCount++)] = static_cast<uint8_t>(Y);
    }
    const float Z0 = static_cast<float>(QY * KChunk);
    if (FCalls->MultiDrawElements)
      std::stable_sort(Part.Rows.begin(), Part.Rows.begin() + Part.RowCount, [&](uint8_t A, uint8_t B) {
        return Gap(Eye.Z, Z0 + A, Z0 + A + 1) < Gap(Eye.Z, Z0 + B, Z0 + B + 1);
      });
    P.Parts.push_back(Part);
  }
}

namespace {

// The frame's alpha test, and whether it can drop no fragment of a batch:
// then it is left off for the batch, so that the depth test can reject its
// hidden fragments before they are shaded. A fragment takes its texel's
// alpha (replace) or the texel's times its own, which is at most 1
// (modulate); a test that passes every alpha below a bound (less, less or
// equal) passes such fragments where it passes every texel. Without a
// complete texture on unit 0's 2D target a fragment keeps its own alpha,
// which the frame's test is there to drop.
struct TFrameAlpha {
  bool On = false, Textured = false;
  GLint Func = GL_ALWAYS;
  GLfloat Ref = 0;
  TFrameAlpha() {
    On = glIsEnabled(GL_ALPHA_TEST);
    if (!On) return;
    glGetIntegerv(GL_ALPHA_TEST_FUNC, &Func);
    glGetFloatv(GL_ALPHA_TEST_REF, &Ref);
    GLint Env = 0;
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &Env);
    Textured = glIsEnabled(GL_TEXTURE_2D) && !glIsEnabled(GL_TEXTURE_3D) && !glIsEnabled(GL_TEXTURE_CUBE_MAP) &&
               (Env == GL_MODULATE || Env == GL_REPLACE);
  }
  bool DropsNone(const TCellMeshes::TChunk::TBatch& B) const {
    if (!On || !Textured || !B.TextureComplete) return false;
    const float A = static_cast<float>(B.TextureAlpha) / 255.0f;
    return Func == GL_ALWAYS || (Func == GL_LESS && A < Ref) || (Func == GL_LEQUAL && A <= Ref);
  }
};

}  // namespace

void TCellMeshes::SendChunks(const TPlan& P, TSend& S) {
  const TFrameAlpha Alpha;
  S.AlphaTest = Alpha.On;
  for (const TPlan::TPart& Part : P.Parts) {
    const TChunk& C = *Part.Chunk;
    ++FStats.ChunksDrawn;
    const uint8_t* Base = nullptr;
    const uint8_t* IndexBase = nullptr;
    if (C.Buffer) {
      FCalls->BindBuffer(GL_ARRAY_BUFFER, C.Buffer);
      FCalls->BindBuffer(GL_ELEMENT_ARRAY_BUFFER, C.IndexBuffer);
    } else {
      if (FCalls->Buffers) FCalls->BindBuffer(GL_ARRAY_BUFFER, 0);
      Base = reinterpret_cast<const uint8_t*>(C.Vertices.data());
      IndexBase = C.Indices.data();
    }
    const uint8_t* Pointed = nullptr;
    bool AnyPointed = false;
    for (const TChunk::TBatch& B : C.Batches) {
      S.Firsts.clear();
      S.Counts.clear();
      for (int R = 0; R < Part.RowCount; ++R) {
        const int Y = Part.Rows[static_cast<size_t>(R)];
        S.Range(B.Start[static_cast<size_t>(Y * KChunk + Part.XA)], B.Start[static_cast<size_t>(Y * KChunk + Part.XB + 1)]);
      }
      if (S.Counts.empty()) continue;
      for (GLsizei N : S.Counts) FStats.Triangles += static_cast<size_t>(N) / 3;
      S.AlphaTestOff(Alpha.DropsNone(B));
      S.Bind(B.Texture);
      if (B.OwnColours) {
        const uint8_t* Colours =
            C.Buffer ? reinterpret_cast<const uint8_t*>(C.ColourOffset) : reinterpret_cast<const uint8_t*>(C.Colours.data());
        S.OwnColours(Colours + size_t{B.ColourFirst} * 4 * sizeof(float));
      } else {
        S.SetColour(B.Colour);
      }
      const uint8_t* At = Base + size_t{B.First} * sizeof(TMeshVertex);
      if (!AnyPointed || At != Pointed) PointVertices(At);
      Pointed = At;
      AnyPointed = true;
      // The ranges as places in the index block (offsets into its buffer).
      const size_t Size = B.IndexType == GL_UNSIGNED_SHORT ? 2 : 4;
      S.Offsets.clear();
      for (GLint First : S.Firsts) S.Offsets.push_back(IndexBase + B.IndexOffset + size_t(First) * Size);
      if (S.Counts.size() > 1 && FCalls->MultiDrawElements) {
        FCalls->MultiDrawElements(GL_TRIANGLES, S.Counts.data(), B.IndexType, S.Offsets.data(),
                                  static_cast<GLsizei>(S.Counts.size()));
        ++FStats.Draws;
      } else {
        for (size_t I = 0; I < S.Counts.size(); ++I) glDrawElements(GL_TRIANGLES, S.Counts[I], B.IndexType, S.Offsets[I]);
        FStats.Draws += S.Counts.size();
      }
      if (B.OwnColours) S.EndOwnColours();
    }
  }
  S.AlphaTestOff(false);
  if (FCalls->Buffers) {
    FCalls->BindBuffer(GL_ARRAY_BUFFER, 0);
    FCalls->BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  }
}

// The swinging doors of the window, placed in their phase of this pass and
// drawn as one array per texture; what they leave current is kept for the
// end of the pass, and those that cannot be captured are emitted.
void TCellMeshes::SendDoors(const Tblock3d& Map, TPlan& P, TSend& S) {
  std::vector<TFill> Fills;
  {
    TBounds Box, RowBox;
    TGLCapturedBlock Block;
    TCellVertices Seen;
    const TKeptCounters Counters;
    std::vector<float> Turns;
    for (size_t I = 0; I < P.Doors.size(); ++I) {
      const TCellAt& D = P.Doors[I];
      if (const TChunk::TRigidDoor* R = P.Rigid[I]) {
        // Only turned by the phase: placed from its capture.
        Turns.resize(R->Turns.size());
        for (size_t K = 0; K < Turns.size(); ++K) Turns[K] = R->Turns[K] * (Map.AnimPhase - KDoorPhases[0]);
        PlaceRuns(R->Block, R->Runs, D.L, D.X, D.Y, Fills, Box, RowBox, nullptr, &Turns);
        P.DoorLefts.emplace_back(D, R->Left);
        ++FStats.DoorsTurned;
        continue;
      }
      TChunk::TLeft Left;
      ++FStats.DoorsCaptured;
      const TCaptured Got = CaptureCell(Map, FShape, Block, Seen, D.L, D.X, D.Y, Fills, Box, RowBox, Left);
      if (Got == TCaptured::Unreplayable)
        P.Emit.push_back(D);
      else if (Got == TCaptured::Placed)
        P.DoorLefts.emplace_back(D, Left);
    }
  }
  for (const TFill& F : Fills) {
    if (F.Indices.empty()) continue;
    S.Bind(F.Batch.Texture);
    if (F.Batch.OwnColours)
      S.OwnColours(F.Colours.data());
    else
      S.SetColour(F.Batch.Colour);
    PointVertices(reinterpret_cast<const uint8_t*>(F.Vertices.data()));
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(F.Indices.size()), GL_UNSIGNED_INT, F.Indices.data());
    ++FStats.Draws;
    FStats.Triangles += F.Indices.size() / 3;
    if (F.Batch.OwnColours) S.EndOwnColours();
  }
}

// Cells emitted every pass, in the loop's order and with its state.
void TCellMeshes::SendEmitted(const Tblock3d& Map, TPlan& P) {
  std::sort(P.Emit.begin(), P.Emit.end());
  IGLDraw& G = GLDraw();
  for (const TCellAt& E : P.Emit) {
    Tblock3d::SetCellState(false, E.L, E.X, E.Y, 0, 0, 0);
    CountedPushMatrix();
    G.Translatef(static_cast<float>(E.X), static_cast<float>(E.L), static_cast<float>(E.Y));
    FShape.CurrentLayer = static_cast<float>(E.L);
    Map.DrawCell(FShape, E.L, E.X, E.Y);
    CountedPopMatrix();
    ++FStats.CellsEmitted;
  }
}

// What the loop leaves current: the last cell that sends anything leaves
// its texture, normal and coordinates; the colour is its own when it is
// the last cell of the window, else the loop's white.
void TCellMeshes::Leave(const Tblock3d& Map, const TPlan& P) {
  const Tblock3d::TDrawWindow& W = P.W;
  int LastL = W.L2;
  while (!Map.IsLayerVisible(LastL)) --LastL;
  FShape.CurrentLayer = static_cast<float>(LastL);
  bool Found = false, FoundEmitted = false, FoundLast = false;
  const TChunk::TLeft* Left = nullptr;
  TChunk::TLeft LastDoor;
  for (int L = LastL; L >= W.L1 && !Found; --L) {
    if (!Map.IsLayerVisible(L)) continue;
    for (int Y = W.Y2; Y >= W.Y1 && !Found; --Y)
      for (int QX = W.X2 / KChunk; QX >= W.X1 / KChunk && !Found; --QX) {
        const TChunk* C = FChunks.Find(L, QX, Y / KChunk);
        if (!C) continue;
        const int XA = std::max(W.X1, QX * KChunk) - QX * KChunk, XB = std::min(W.X2, QX * KChunk + KChunk - 1) - QX * KChunk;
        const unsigned Mask = C->Sends[static_cast<size_t>(Y % KChunk)] & ((2u << XB) - (1u << XA));
        if (!Mask) continue;
        const int X = 31 - __builtin_clz(Mask);
        const int K = (Y % KChunk) * KChunk + X;
        Found = true;
        FoundLast = L == LastL && Y == W.Y2 && QX * KChunk + X == W.X2;
        FoundEmitted = std::find(C->Emitted.begin(), C->Emitted.end(), K) != C->Emitted.end();
        Left = &C->Left[static_cast<size_t>(K)];
        if (std::find(C->Doors.begin(), C->Doors.end(), K) == C->Doors.end()) continue;
        // A door: as this pass captured it, or emitted.
        const TCellAt At{L, Y, QX * KChunk + X};
        const auto Door =
            std::find_if(P.DoorLefts.begin(), P.DoorLefts.end(), [&](const auto& D) { return D.first == At; });
        if (Door != P.DoorLefts.end()) {
          FoundEmitted = false;
          Left = &Door->second;
        } else {
          // Left out of view this pass, or emitted: what it would leave.
          std::vector<TFill> Scratch;
          TBounds Box, RowBox;
          TGLCapturedBlock Block;
          TCellVertices Seen;
          const TKeptCounters Counters;
          const TCaptured Got = CaptureCell(Map, FShape, Block, Seen, At.L, At.X, At.Y, Scratch, Box, RowBox, LastDoor);
          FoundEmitted = Got != TCaptured::Placed;
          Left = &LastDoor;
        }
      }
  }
  IGLDraw& G = GLDraw();
  if (Found && !FoundEmitted) {
    glBindTexture(GL_TEXTURE_2D, Left->Binds ? Left->Texture : static_cast<GLuint>(P.TextureBefore));
    GLRestoreCurrent(Left->Current);
    if (!Left->Current.HasColour || !FoundLast) G.Color3f(1, 1, 1);
  } else if (!Found) {
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(P.TextureBefore));
    G.Color3f(1, 1, 1);
  } else if (!FoundLast) {
    G.Color3f(1, 1, 1);
  }
}
