/*
 * Checks that a block map publishes each change through revision counters: one each for layout,
 * content and textures, plus one per chunk for cells and one per chunk for objects, where a chunk
 * is addressed by layer and by x and y divided by ChunkSize. Take snapshots every chunk revision.
 * ExpectMoved then demands that exactly the chunks of the given boxes moved and the layout stayed
 * put. ExpectAllMoved demands a new layout that every chunk revision sits at or above.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "blockmap/ublock3d.h"
#include "raster/ubinstream.h"
#include "raster/uerrors.h"

namespace {
using TMapPtr = TObjPtr<Tblock3d>;
constexpr int Layers = 3, Side = 40;  // chunks 0..2 in x and y
// Take walks chunk indices 0 through Side / ChunkSize inclusive, so this is their count;
// ExpectMoved walks Layers + 1 layers from 0 and this many chunks each way, matching the order
// Take filled the snapshot.
constexpr int Chunks = Side / Tblock3d::ChunkSize + 1;

TMapPtr NewMap() {
  auto M = TObjRoot::Create<Tblock3d>();
  M->SetSize(Layers, Side, Side);
  M->Clear();
  return M;
}

struct TRevisions {
  uint64_t Layout = 0, Content = 0, Texture = 0;
  // Flattened in Take's loop order: layer outermost, then chunk x, then chunk y, starting at layer
  // 0 and chunk 0.
  std::vector<uint64_t> Cells, Objects;  // [L][CX][CY]
};

TRevisions Take(const Tblock3d& M) {
  TRevisions R{M.LayoutRevision(), M.ContentRevision(), M.TextureRevision(), {}, {}};
  // Bounds start at 0 and are inclusive, so layer 0 and the chunk holding index 0 are covered,
  // which lets a box that reaches index 0 be checked.
  for (int L = 0; L <= M.Map.D0; ++L)
    for (int CX = 0; CX <= M.Map.D1 / Tblock3d::ChunkSize; ++CX)
      for (int CY = 0; CY <= M.Map.D2 / Tblock3d::ChunkSize; ++CY) {
        R.Cells.push_back(M.CellRevision(L, CX, CY));
        R.Objects.push_back(M.ObjectRevision(L, CX, CY));
      }
  return R;
}

// A box of cells, or none.
struct TBox {
  bool Any = false;
  int L1 = 0, X1 = 0, Y1 = 0, L2 = 0, X2 = 0, Y2 = 0;
  // Layers compare directly, but x and y become chunk indices by integer division, so cells 14 to
  // 18 hold every chunk from 14 / ChunkSize to 18 / ChunkSize; corners must be given low first.
  bool HoldsChunk(int L, int CX, int CY) const {
    return Any && L >= L1 && L <= L2 && CX >= X1 / Tblock3d::ChunkSize && CX <= X2 / Tblock3d::ChunkSize &&
           CY >= Y1 / Tblock3d::ChunkSize && CY <= Y2 / Tblock3d::ChunkSize;
  }
};
TBox Box(int L1, int X1, int Y1, int L2, int X2, int Y2) { return {true, L1, X1, Y1, L2, X2, Y2}; }
TBox Cell(int L, int X, int Y) { return Box(L, X, Y, L, X, Y); }
const TBox None{};

// Exactly the chunks of the boxes moved on, and the map's revisions with them.
void ExpectMoved(const TRevisions& Before, const Tblock3d& M, const TBox& Cells, const TBox& Objects) {
  const TRevisions After = Take(M);
  ASSERT_EQ(After.Cells.size(), Before.Cells.size());
  EXPECT_EQ(After.Layout, Before.Layout);
  // Content moves exactly when some box is expected, so writing a value already present must leave
  // even the map-wide content revision alone.
  EXPECT_EQ(After.Content != Before.Content, Cells.Any || Objects.Any);
  size_t I = 0;
  for (int L = 0; L < Layers + 1; ++L)
    for (int CX = 0; CX < Chunks; ++CX)
      for (int CY = 0; CY < Chunks; ++CY, ++I) {
        SCOPED_TRACE(testing::Message() << "chunk " << L << ", " << CX << ", " << CY);
        EXPECT_EQ(After.Cells[I] != Before.Cells[I], Cells.HoldsChunk(L, CX, CY));
        EXPECT_EQ(After.Objects[I] != Before.Objects[I], Objects.HoldsChunk(L, CX, CY));
        if (After.Cells[I] != Before.Cells[I]) {
          // A moved cell chunk must be newer than the whole map's content revision before the
          // edit, not merely different from its own old value.
          EXPECT_GT(After.Cells[I], Before.Content);
        }
      }
}

// Every chunk counts as changed: a new layout no chunk is below.
void ExpectAllMoved(const TRevisions& Before, const Tblock3d& M) {
  const TRevisions After = Take(M);
  // The new layout exceeds the old content revision and every chunk is at least the new layout, so
  // each chunk reads as changed against any earlier snapshot.
  EXPECT_GT(After.Layout, Before.Content);
  EXPECT_GT(After.Content, Before.Content);
  for (size_t I = 0; I < After.Cells.size(); ++I) {
    EXPECT_GE(After.Cells[I], After.Layout);
    EXPECT_GE(After.Objects[I], After.Layout);
  }
}

// Header then data, the bytes LoadFromMemory reads back; used below both whole and cut short.
std::vector<uint8_t> SaveBytes(Tblock3d& M) {
  TBinaryWriter W;
  M.WriteHeader(W);
  M.WriteData(W);
  return W.Data();
}
}  // namespace

TEST(MapRevisions, EachOperationPublishesExactlyTheChunksItChanged) {
  auto Clip = TObjRoot::Create<Tblock3d>();
  Clip->SetSize(1, 4, 4);
  Clip->FillLayer(1, 9);
  struct TCase {
    const char* Name;
    std::function<void(Tblock3d&)> Setup, Op;
    TBox Cells, Objects;
  };
  const auto Nothing = [](Tblock3d&) {};
  const auto Blocks = [](Tblock3d& M) {
    for (int X = 14; X <= 18; ++X) M.SetBlock(2, X, 20, 0, 7);
    // PlaceObject takes x, layer, y: this object sits on layer 2 at x 17, y 20, matching the
    // object box Cell(2, 17, 20) below.
    M.PlaceObject(17, 2, 20, 0.5f, 0.5f, 0.5f, 1);
  };
  // Worked cases: x 41 lies beyond Side, so nothing moves; a paste shifted to x 16 only changes 18
  // and 19, as 16 and 17 already hold the clip; a four-wide stamp at x 38 is cut to 38 to 40; land
  // at 16, 16 reaches its neighbours 15 to 17.
  const TCase Cases[] = {
      {"block", Nothing, [](Tblock3d& M) { M.SetBlock(2, 17, 3, 0, 1); }, Cell(2, 17, 3), None},
      {"the same block again", [](Tblock3d& M) { M.SetBlock(2, 17, 3, 0, 1); },
       [](Tblock3d& M) { M.SetBlock(2, 17, 3, 0, 1); }, None, None},
      {"block outside", Nothing, [](Tblock3d& M) { M.SetBlock(2, 41, 3, 0, 1); }, None, None},
      {"texture", Nothing, [](Tblock3d& M) { M.SetTexture(1, 5, 33, 2, 9); }, Cell(1, 5, 33), None},
      {"wall textures", Nothing, [](Tblock3d& M) { M.SetWallTextures(3, 32, 32, 1, 2, 3, 4, 8); },
       Cell(3, 32, 32), None},
      {"paste", Nothing, [&](Tblock3d& M) { M.CopyBox(*Clip, 1, 1, 1, 1, 4, 4, 2, 14, 30); },
       Box(2, 14, 30, 2, 17, 33), None},
      {"paste over what is there", [&](Tblock3d& M) { M.CopyBox(*Clip, 1, 1, 1, 1, 4, 4, 2, 14, 30); },
       [&](Tblock3d& M) { M.CopyBox(*Clip, 1, 1, 1, 1, 4, 4, 2, 14, 30); }, None, None},
      {"paste partly over what is there", [&](Tblock3d& M) { M.CopyBox(*Clip, 1, 1, 1, 1, 4, 4, 2, 14, 30); },
       [&](Tblock3d& M) { M.CopyBox(*Clip, 1, 1, 1, 1, 4, 4, 2, 16, 30); }, Box(2, 18, 30, 2, 19, 33), None},
      {"stamp keeping textures", Nothing,
       [&](Tblock3d& M) { M.CopyBoxKeepTextures(*Clip, 1, 1, 1, 1, 4, 4, 1, 38, 1); }, Box(1, 38, 1, 1, 40, 4),
       None},
      {"clear box", Blocks, [](Tblock3d& M) { M.ClearBox(2, 10, 10, 2, 15, 25); }, Box(2, 14, 20, 2, 15, 20),
       None},
      {"clear box with objects", Blocks, [](Tblock3d& M) { M.ClearBox(2, 16, 20, 2, 30, 20); },
       Box(2, 16, 20, 2, 18, 20), Cell(2, 17, 20)},
      {"clear cell", Blocks, [](Tblock3d& M) { M.ClearCell(2, 14, 20); }, Cell(2, 14, 20), None},
      {"clear an empty cell", Nothing, [](Tblock3d& M) { M.ClearCell(2, 14, 20); }, None, None},
      {"fill layer", Nothing, [](Tblock3d& M) { M.FillLayer(2, 1); }, Box(2, 1, 1, 2, 40, 40), None},
      {"fill empty cells", Blocks, [](Tblock3d& M) { M.FillEmptyCells(2, 0); }, None, None},
      {"fill empty cells with a block", Nothing, [](Tblock3d& M) { M.FillEmptyCells(3, 1); },
       Box(3, 1, 1, 3, 40, 40), None},
      {"land", Nothing, [](Tblock3d& M) { M.ModifyLand(1, 16, 16, 0.5f, 0.5f, 0.25f); },
       Box(1, 15, 15, 1, 17, 17), None},
      {"place object", Nothing, [](Tblock3d& M) { M.PlaceObject(33, 1, 2, 0.5f, 0.5f, 0.5f, 1); }, None,
       Cell(1, 33, 2)},
      {"clear objects", Blocks, [](Tblock3d& M) { M.ClearObjects(17, 2, 20, 0, 0, 0, 0); }, None, Cell(2, 17, 20)},
      {"clear no objects", Nothing, [](Tblock3d& M) { M.ClearObjects(17, 2, 20, 0, 0, 0, 0); }, None, None},
      {"copy layer", Blocks, [](Tblock3d& M) { M.CopyLayer(2, 3); }, Box(3, 14, 20, 3, 18, 20), Cell(3, 17, 20)},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    // Each case runs on a fresh map without and with history, since a recorded edit must publish
    // the same chunks; the snapshot follows Setup, so only Op counts.
    for (bool Recorded : {false, true}) {
      SCOPED_TRACE(Recorded ? "recorded" : "not recorded");
      auto M = NewMap();
      if (Recorded) M->EnableHistory();
      C.Setup(*M);
      const TRevisions Before = Take(*M);
      C.Op(*M);
      ExpectMoved(Before, *M, C.Cells, C.Objects);
    }
  }

  // Objects placed at a world position publish the cell they land in.
  auto M = NewMap();
  const TVector3f P = Vec3Make(20.5f, 2.5f, 5.5f);
  int X, L, Y;
  float FX, FL, FY;
  // PointToCell fills x, then layer, then y; asserting the cell is inside keeps the expected
  // object box within the chunks Take covers.
  Tblock3d::PointToCell(P, X, L, Y, FX, FL, FY);
  ASSERT_TRUE(M->IsInside(L, X, Y));
  TRevisions Before = Take(*M);
  M->AddObjectAt(P, 1);
  ExpectMoved(Before, *M, None, Cell(L, X, Y));
  Before = Take(*M);
  M->RemoveObjectsAt(P, 0);
  ExpectMoved(Before, *M, None, Cell(L, X, Y));
}

TEST(MapRevisions, ReplacingOrResizingTheGridsChangesEveryChunk) {
  auto Source = NewMap();
  Source->SetBlock(1, 1, 1, 0, 5);
  const auto Bytes = SaveBytes(*Source);
  struct TCase {
    const char* Name;
    std::function<void(Tblock3d&)> Op;
  };
  // Each of these replaces or resizes the grids or declares everything changed, so each must
  // produce a new layout.
  const TCase Cases[] = {
      {"new", [](Tblock3d& M) { M.Clear(); }},
      {"resize", [](Tblock3d& M) { M.SetSize(Layers, Side + 1, Side); }},
      {"crop", [](Tblock3d& M) { M.CropToBox(1, 1, 1, 3, 30, 40); }},
      {"rotate", [](Tblock3d& M) { M.RotateCW(); }},
      {"rotate back", [](Tblock3d& M) { M.RotateCCW(); }},
      {"assign", [&](Tblock3d& M) { M.Assign(*Source); }},
      {"load", [&](Tblock3d& M) { M.LoadFromMemory(Bytes.data(), Bytes.size(), "a.vog"); }},
      {"note all", [](Tblock3d& M) { M.NoteAllChanged(); }},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    auto M = NewMap();
    const TRevisions Before = Take(*M);
    C.Op(*M);
    ExpectAllMoved(Before, *M);
  }

  // The same size again is no change; revisions never repeat across maps.
  auto M = NewMap();
  TRevisions Before = Take(*M);
  M->SetSize(Layers, Side, Side);
  ExpectMoved(Before, *M, None, None);
  auto Other = NewMap();
  // A newly made map's layout is above this map's content revision, so revisions are not reused
  // between maps.
  EXPECT_GT(Other->LayoutRevision(), M->ContentRevision());

  // A grid resized behind the model's back is a new layout too.
  Before = Take(*M);
  // Writing D2 straight onto the grid still yields a new layout, and chunk y index 2 is then
  // refused while y index 1 stays readable.
  M->Map.D2 = 20;
  EXPECT_GT(M->LayoutRevision(), Before.Content);
  EXPECT_THROW(M->CellRevision(0, 0, 2), ERangeError);
  EXPECT_NO_THROW(M->CellRevision(Layers, Chunks - 1, 1));
  M->Map.D2 = Side;
}

TEST(MapRevisions, UndoAndRedoPublishTheirBox) {
  auto Clip = TObjRoot::Create<Tblock3d>();
  Clip->SetSize(1, 3, 3);
  Clip->FillLayer(1, 9);
  auto M = NewMap();
  M->EnableHistory();
  M->SetBlock(2, 33, 1, 0, 1);                                   // a cell entry
  M->CopyBox(*Clip, 1, 1, 1, 1, 3, 3, 3, 15, 15);               // a box entry over four chunks
  M->RecordMapEdit([&] { M->SetSize(Layers, Side, Side + 5); });  // a whole-map entry
  ASSERT_EQ(M->History->Count(), 3);

  // Entries are a cell, a box and a resize; undoing the newest, the resize, is a new layout.
  TRevisions Before = Take(*M);
  ASSERT_NE(M->History->Undo(M->Map), -1);
  ExpectAllMoved(Before, *M);
  for (int Round = 0; Round < 2; ++Round) {
    SCOPED_TRACE(Round == 0 ? "undo" : "redo");
    // Step returns -1 when nothing is left. Undo takes the box and then the cell; redo takes them
    // in reverse, hence the flipped Boxes index in round 1.
    auto Step = [&] { return Round == 0 ? M->History->Undo(M->Map) : M->History->Redo(M->Map); };
    const TBox Boxes[2] = {Box(3, 15, 15, 3, 17, 17), Cell(2, 33, 1)};
    for (int I = 0; I < 2; ++I) {
      const TBox& B = Boxes[Round == 0 ? I : 1 - I];
      Before = Take(*M);
      ASSERT_NE(Step(), -1);
      ExpectMoved(Before, *M, B, None);
    }
    Before = Take(*M);
    // Undo has nothing left, so it returns -1 and publishes nothing; the third redo brings back
    // the resize and returns 3.
    EXPECT_EQ(Step(), Round == 0 ? -1 : 3);
    if (Round == 0) ExpectMoved(Before, *M, None, None);
    if (Round == 0) continue;
    // Redo of the resize last.
    ExpectAllMoved(Before, *M);
  }

  // Going to a row and undoing all step through the same entries.
  M->History->UndoAll(M->Map);
  Before = Take(*M);
  ASSERT_TRUE(M->History->GoTo(M->Map, M->History->Count()));  // one step redone: the cell
  ExpectMoved(Before, *M, Cell(2, 33, 1), None);
}

TEST(MapRevisions, AFailedLoadPublishesNothing) {
  auto M = NewMap();
  M->SetBlock(1, 3, 3, 0, 4);
  auto Bytes = SaveBytes(*M);
  // Dropping the last three bytes makes the load throw, and no revision, texture included, may
  // move.
  Bytes.resize(Bytes.size() - 3);
  const TRevisions Before = Take(*M);
  EXPECT_THROW(M->LoadFromMemory(Bytes.data(), Bytes.size(), "cut.vog"), EInOutError);
  ExpectMoved(Before, *M, None, None);
  EXPECT_EQ(M->TextureRevision(), Before.Texture);
}

TEST(MapRevisions, DirectWritesAreNotedInAnyCornerOrderClampedToTheGrid) {
  auto M = NewMap();
  TRevisions Before = Take(*M);
  M->Map.Cell(1, 40, 40).BlockType = 3;
  // Corners come in either order and are clamped: 99, 99 to 33, 31 on layer 1 becomes x 33 to 40,
  // y 31 to 40.
  M->NoteCellsChanged(1, 99, 99, 1, 33, 31);
  ExpectMoved(Before, *M, Box(1, 33, 31, 1, 40, 40), None);
  Before = Take(*M);
  // Layers 5 down to 0 clamp to 0 to 3, and y -4 to 0 clamps to 0.
  M->NoteObjectsChanged(5, 0, -4, 0, 0, 0);  // index 0 counts as a cell
  ExpectMoved(Before, *M, None, Box(0, 0, 0, 3, 0, 0));
  Before = Take(*M);
  M->NoteCellsChanged(1, 41, 1, 1, 50, 5);  // wholly outside
  ExpectMoved(Before, *M, None, None);
}

TEST(MapRevisions, TextureListsCarryRevisionsOfTheirOwn) {
  TTextureS A, B;
  EXPECT_NE(A.Revision(), B.Revision());
  struct TCase {
    const char* Name;
    std::function<void(TTextureS&)> Op;
  };
  const TCase Cases[] = {
      {"add", [](TTextureS& S) { S.Add("brick"); }},
      {"names copied", [&](TTextureS& S) { S.AssignNames(B); }},
      {"an entry set", [](TTextureS& S) { S.Slot(1, 0).Name = "stone"; }},
      {"images freed", [](TTextureS& S) { S.FreeImages(); }},
      {"cleared", [](TTextureS& S) { S.Clear(); }},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    const uint64_t R = A.Revision();
    C.Op(A);
    EXPECT_GT(A.Revision(), R);
  }
  const uint64_t R = A.Revision();
  // Reads through the const Slot and GetTexName must leave the revision alone, unlike the
  // non-const Slot write above.
  const TTextureS& ConstA = A;
  (void)ConstA.Slot(1, 0);
  (void)ConstA.GetTexName(1, 0);
  EXPECT_EQ(A.Revision(), R);

  // A list moves on with its own changes and with those of its sets.
  TTextureWrapper W;
  uint64_t WR = W.Revision();
  const int G = W.AddGroup("g", "dir", 1, 100, 0);
  EXPECT_GT(W.Revision(), WR);
  WR = W.Revision();
  // A change inside a group's set also raises the wrapper's revision.
  W.Set(G)->Add("grass");
  EXPECT_GT(W.Revision(), WR);

  // The map's texture revision follows every list and set it draws through,
  // and none of that moves a chunk.
  auto M = NewMap();
  struct TMapCase {
    const char* Name;
    std::function<void(Tblock3d&)> Op;
  };
  const TMapCase MapCases[] = {
      {"set entry", [](Tblock3d& X) { X.Textures3->Add("sky"); }},
      {"group added", [](Tblock3d& X) { X.BumpTextures->AddGroup("b", "d", 0, 9, 0); }},
      {"list replaced", [](Tblock3d& X) { X.ColorTextures = std::make_unique<TTextureWrapper>(); }},
      {"copied", [](Tblock3d& X) {
         auto O = TObjRoot::Create<Tblock3d>();
         X.CopyTexturesFrom(*O);
       }},
  };
  for (const TMapCase& C : MapCases) {
    SCOPED_TRACE(C.Name);
    const TRevisions Before = Take(*M);
    C.Op(*M);
    EXPECT_GT(M->TextureRevision(), Before.Texture);
    EXPECT_GT(M->ContentRevision(), Before.Content);
    // Each case raises the texture and content revisions, yet no cell chunk moves.
    EXPECT_EQ(Take(*M).Cells, Before.Cells);
  }
}
