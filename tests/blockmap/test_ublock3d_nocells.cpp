// Maps of no cells (a dimension of 0): every edit leaves the map and its
// history as they are, and steps that no longer fit are refused.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "blockmap/ublock3d.h"
#include "raster/uerrors.h"
#include "support/tempdir.h"

namespace {
using TMapPtr = TObjPtr<Tblock3d>;

struct TShape {
  const char* Name;
  int D0, D1, D2;
  bool Loaded;  // read from a map file of these dimensions
};
const TShape Shapes[] = {
    {"0x0x0", 0, 0, 0, false},
    {"0x20x20", 0, 20, 20, false},
    {"7x0x20", 7, 0, 20, false},
    {"7x20x0", 7, 20, 0, false},
    {"file with D0 = 0", 0, 20, 20, true},
    {"file with D2 = 0", 7, 20, 0, true},
};

// The map-dimensions command: one whole-map step around the resize.
void Resize(Tblock3d& M, int L, int X, int Y) {
  M.RecordMapEdit([&] {
    M.SetSize(L, X, Y);
    M.FillEmptyCells(2, 1);
  });
}

// A source of pastes and stamps: 3 layers of 4 x 4 cells, all set.
TMapPtr Stamp() {
  auto S = TObjRoot::Create<Tblock3d>();
  S->SetSize(3, 4, 4);
  for (int L = 1; L <= 3; ++L)
    for (int X = 1; X <= 4; ++X)
      for (int Y = 1; Y <= 4; ++Y) S->SetBlock(L, X, Y, 1, 2);
  return S;
}

// A map of the shape, history on, whose history holds steps on both sides of
// the position: it reached the shape through the map-dimensions command (or
// a load), then was resized to 7 x 20 x 20 and edited, and those steps were
// undone.
TMapPtr EmptyMapWithRedoSteps(const TShape& S, const TTempDir& Dir) {
  auto M = TObjRoot::Create<Tblock3d>();
  M->EnableHistory();
  if (S.Loaded) {
    auto F = TObjRoot::Create<Tblock3d>();
    F->SetSize(S.D0, S.D1, S.D2);
    const std::string Path = Dir.File("nocells.vog");
    F->SaveToFile(Path);
    M->SetBlock(2, 2, 2, 0, 7);  // a step the load drops
    M->LoadFromFile(Path);
  } else {
    M->FillLayer(2, 1);
    M->SetBlock(3, 2, 2, 1, 2);
    Resize(*M, S.D0, S.D1, S.D2);
  }
  const int Steps = M->History->Count();
  Resize(*M, 7, 20, 20);
  M->SetBlock(3, 5, 5, 0, 7);
  auto Source = Stamp();
  M->CopyBox(*Source, 1, 1, 1, 3, 4, 4, 2, 6, 6);
  EXPECT_EQ(M->History->Count(), Steps + 3);
  for (int I = 0; I < 3; ++I) M->History->Undo(M->Map);
  EXPECT_EQ(std::vector<int>({M->Map.D0, M->Map.D1, M->Map.D2}), std::vector<int>({S.D0, S.D1, S.D2}));
  EXPECT_EQ(M->History->Position, Steps);
  M->Untouched = true;  // as Clear leaves it, so that an edit's mark on it shows
  return M;
}

// Everything an edit could change: dimensions, both grids, the store, the
// flags, what drawers see, the history's entries, position and list.
struct TState {
  int D0, D1, D2;
  std::vector<TBlockCell> Cells;
  std::vector<TBlockObjCell> Objects;
  int StoreCount;
  bool Untouched, Modified;
  uint64_t Layout, Content;
  std::vector<const TblockHistory::THistoryEntry*> Entries;
  int Position;
  uint64_t Revision;
  bool Pending;
  THistoryList List;

  explicit TState(const Tblock3d& M)
      : D0(M.Map.D0), D1(M.Map.D1), D2(M.Map.D2), Cells(M.Map.Cells), Objects(M.Map.Objects),
        StoreCount(M.ObjectStore->Count), Untouched(M.Untouched), Modified(M.IsModified()),
        Layout(M.LayoutRevision()), Content(M.ContentRevision()), Position(M.History->Position),
        Revision(M.History->Revision), Pending(M.History->IsPending()) {
    for (const auto& E : M.History->Entries) Entries.push_back(E.get());
    M.History->FillList(List);
  }
};

void ExpectSame(const TState& A, const TState& B) {
  EXPECT_EQ(std::vector<int>({A.D0, A.D1, A.D2}), std::vector<int>({B.D0, B.D1, B.D2}));
  ASSERT_EQ(A.Cells.size(), B.Cells.size());
  EXPECT_TRUE(A.Cells.empty() || std::memcmp(A.Cells.data(), B.Cells.data(), A.Cells.size() * sizeof(TBlockCell)) == 0);
  ASSERT_EQ(A.Objects.size(), B.Objects.size());
  EXPECT_TRUE(A.Objects.empty() ||
              std::memcmp(A.Objects.data(), B.Objects.data(), A.Objects.size() * sizeof(TBlockObjCell)) == 0);
  EXPECT_EQ(A.StoreCount, B.StoreCount);
  EXPECT_EQ(A.Untouched, B.Untouched);
  EXPECT_EQ(A.Modified, B.Modified);
  EXPECT_EQ(A.Layout, B.Layout);
  EXPECT_EQ(A.Content, B.Content);
  EXPECT_EQ(A.Entries, B.Entries);
  EXPECT_EQ(A.Position, B.Position);
  EXPECT_EQ(A.Revision, B.Revision);
  EXPECT_FALSE(B.Pending);
  EXPECT_EQ(A.List.Items, B.List.Items);
  EXPECT_EQ(A.List.ItemIndex, B.List.ItemIndex);
}

struct TOp {
  const char* Name;
  std::function<void(Tblock3d& M, const Tblock3d& Source)> Run;
  bool MayRaise = false;  // range-tested: may raise ERangeError instead
};

const TVector3f Inside = Vec3Make(1.5f, 1.5f, 1.5f);

const TOp Ops[] = {
    {"SetBlock", [](Tblock3d& M, const Tblock3d&) { M.SetBlock(2, 1, 1, 0, 7); }},
    {"SetBlock at 1,1,1", [](Tblock3d& M, const Tblock3d&) { M.SetBlock(1, 1, 1, 3, 2); }},
    {"SetTexture", [](Tblock3d& M, const Tblock3d&) { M.SetTexture(2, 1, 1, 1, 5); }},
    {"SetWallTextures", [](Tblock3d& M, const Tblock3d&) { M.SetWallTextures(2, 1, 1, 1, 2, 3, 4, 9); }},
    {"CopyBox (paste)", [](Tblock3d& M, const Tblock3d& S) { M.CopyBox(S, 1, 1, 1, 3, 4, 4, 2, 1, 1); }},
    {"CopyBox below the map", [](Tblock3d& M, const Tblock3d& S) { M.CopyBox(S, 1, 1, 1, 3, 4, 4, -2, -3, -3); }},
    {"CopyBox far out", [](Tblock3d& M, const Tblock3d& S) { M.CopyBox(S, 1, 1, 1, 3, 4, 4, 50, 50, 50); }},
    {"CopyBox from itself", [](Tblock3d& M, const Tblock3d&) { M.CopyBox(M, 1, 1, 1, 3, 4, 4, 2, 2, 2); }},
    {"CopyBoxKeepTextures (stamp)",
     [](Tblock3d& M, const Tblock3d& S) { M.CopyBoxKeepTextures(S, 1, 1, 1, 1, 1, 1, 2, 1, 1); }},
    {"CropToBox", [](Tblock3d& M, const Tblock3d&) { M.CropToBox(1, 1, 1, 3, 5, 5); }},
    {"ClearBox", [](Tblock3d& M, const Tblock3d&) { M.ClearBox(1, 1, 1, 7, 20, 20); }},
    {"ClearCell", [](Tblock3d& M, const Tblock3d&) { M.ClearCell(0, 0, 0); }, true},
    {"RotateCW", [](Tblock3d& M, const Tblock3d&) { M.RotateCW(); }},
    {"RotateCCW", [](Tblock3d& M, const Tblock3d&) { M.RotateCCW(); }},
    {"CopyLayer", [](Tblock3d& M, const Tblock3d&) { M.CopyLayer(1, 2); }},
    {"FillLayer", [](Tblock3d& M, const Tblock3d&) { M.FillLayer(1, 1); }},
    {"FillEmptyCells", [](Tblock3d& M, const Tblock3d&) { M.FillEmptyCells(2, 1); }},
    {"ModifyLand", [](Tblock3d& M, const Tblock3d&) { M.ModifyLand(1, 1, 1, 0.5f, 0.5f, 0.2f); }},
    {"AddObjectAt", [](Tblock3d& M, const Tblock3d&) { M.AddObjectAt(Inside, 4); }},
    {"PlaceObject", [](Tblock3d& M, const Tblock3d&) { M.PlaceObject(1, 1, 1, 0.5f, 0.5f, 0.5f, 4); }},
    {"RemoveObjectsAt", [](Tblock3d& M, const Tblock3d&) { M.RemoveObjectsAt(Inside, 255); }},
    {"ClearObjects", [](Tblock3d& M, const Tblock3d&) { M.ClearObjects(1, 1, 1, 0.5f, 0.5f, 0.5f, 255); }},
    // The editor's whole-map steps: cut, layer copy, shrink to the mark.
    {"cut step", [](Tblock3d& M, const Tblock3d&) { M.RecordMapEdit([&] { M.ClearBox(2, 1, 1, 7, 4, 4); }); }},
    {"layer copy step", [](Tblock3d& M, const Tblock3d&) { M.RecordMapEdit([&] { M.CopyLayer(1, 3); }); }},
    {"shrink step", [](Tblock3d& M, const Tblock3d&) { M.RecordMapEdit([&] { M.CropToBox(1, 1, 1, 7, 3, 3); }); }},
    {"paste inside a whole-map step",
     [](Tblock3d& M, const Tblock3d& S) { M.RecordMapEdit([&] { M.CopyBox(S, 1, 1, 1, 3, 4, 4, 1, 1, 1); }); }},
    // The brackets themselves, as an edit would call them.
    {"box bracket",
     [](Tblock3d& M, const Tblock3d&) {
       M.History->BeginBox(M.Map, 1, 1, 1, 3, 4, 4);
       M.History->EndBox(M.Map, 1, 1, 1, 3, 4, 4);
     }},
    {"box bracket at 0,0,0",
     [](Tblock3d& M, const Tblock3d&) {
       M.History->BeginBox(M.Map, 0, 0, 0, 0, 0, 0);
       M.History->EndBox(M.Map, 0, 0, 0, 0, 0, 0);
     }},
    {"cell bracket at 0,0,0",
     [](Tblock3d& M, const Tblock3d&) {
       M.History->BeginCell(M.Map, 0, 0, 0);
       M.History->EndCell(M.Map, 0, 0, 0);
     }},
};
}  // namespace

TEST(NoCells, EveryEditChangesNothingAndKeepsTheHistory) {
  TTempDir Dir;
  auto Source = Stamp();
  for (const TShape& S : Shapes) {
    SCOPED_TRACE(S.Name);
    auto M = EmptyMapWithRedoSteps(S, Dir);
    const TState Before(*M);
    ASSERT_LT(Before.Position, static_cast<int>(Before.Entries.size()));  // redo steps to keep
    for (const TOp& Op : Ops) {
      SCOPED_TRACE(Op.Name);
      if (Op.MayRaise)
        try {
          Op.Run(*M, *Source);
        } catch (const ERangeError&) {
        }
      else
        Op.Run(*M, *Source);
      ExpectSame(Before, TState(*M));
    }
    // The redo steps are still there and still work: the map comes back.
    M->History->RedoAll(M->Map);
    EXPECT_EQ(M->History->Position, M->History->Count());
    EXPECT_EQ(M->Map.D1, 20);
    EXPECT_EQ(M->Map.Cell(3, 5, 5).BlockType, 7);
    EXPECT_EQ(M->Map.Cell(2, 6, 6).BlockType, 2);
  }
}

// Steps taken on a map that was then resized without the history (a path
// the editor never takes, but the model allows) no longer fit.
TEST(NoCells, StepsThatNoLongerFitRaiseARangeErrorAndChangeNothing) {
  struct TKind {
    const char* Name;
    std::function<void(Tblock3d& M, const Tblock3d& Source, int K)> Step;
  };
  const TKind Kinds[] = {
      {"cell", [](Tblock3d& M, const Tblock3d&, int K) { M.SetBlock(2, K, 3, 0, 7); }},
      {"box", [](Tblock3d& M, const Tblock3d& S, int K) { M.CopyBox(S, 1, 1, 1, 3, 4, 4, 2, K, 3); }},
      {"whole map", [](Tblock3d& M, const Tblock3d&, int K) { Resize(M, 7, 10 + K, 10); }},
  };
  auto Source = Stamp();
  for (const TShape& S : Shapes) {
    if (S.Loaded) continue;  // a load empties the history
    for (const TKind& K : Kinds) {
      SCOPED_TRACE(std::string(S.Name) + ", " + K.Name);
      auto M = TObjRoot::Create<Tblock3d>();
      M->EnableHistory();
      M->FillLayer(2, 1);
      K.Step(*M, *Source, 1);
      K.Step(*M, *Source, 2);
      ASSERT_EQ(M->History->Count(), 2);
      M->History->Undo(M->Map);
      M->SetSize(S.D0, S.D1, S.D2);
      const TState Before(*M);
      EXPECT_THROW(M->History->Undo(M->Map), ERangeError);
      ExpectSame(Before, TState(*M));
      EXPECT_THROW(M->History->Redo(M->Map), ERangeError);
      ExpectSame(Before, TState(*M));
      EXPECT_THROW(M->History->GoTo(M->Map, 1), ERangeError);
      ExpectSame(Before, TState(*M));
    }
  }
}

// Reads of a cell of a map that holds none are refused: a map of 0 x 0 x 0
// has released its grids, the border cell (0, 0, 0) included.
TEST(NoCells, ReadsOfACellAreRangeErrors) {
  for (const TShape& S : Shapes) {
    if (S.Loaded) continue;
    SCOPED_TRACE(S.Name);
    auto M = TObjRoot::Create<Tblock3d>();
    M->SetSize(S.D0, S.D1, S.D2);
    const Tblock3d& C = *M;
    EXPECT_THROW(C.Map.Cell(1, 1, 1), ERangeError);
    EXPECT_THROW(C.Map.Obj(1, 1, 1), ERangeError);
    if (S.D1 == 0 && S.D2 == 0) {
      EXPECT_THROW(C.Map.Cell(0, 0, 0), ERangeError);
      EXPECT_THROW(C.Map.Obj(0, 0, 0), ERangeError);
    }
  }
}
