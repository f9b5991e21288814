#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "blockmap/ublock3d.h"
#include "raster/uerrors.h"

namespace {
using TMapPtr = TObjPtr<Tblock3d>;

TMapPtr NewMap() {
  auto M = TObjRoot::Create<Tblock3d>();
  M->EnableHistory();
  return M;
}

// One recorded cell edit: sets the block type.
void SetType(Tblock3d& M, int L, int X, int Y, int Type) {
  M.RecordCellEdit(L, X, Y, [&] { M.Map.Cell(L, X, Y).BlockType = Type; });
}

std::vector<TBlockCell> Snapshot(const Tblock3d& M) { return M.Map.Cells; }

bool SameGrid(const Tblock3d& M, const std::vector<TBlockCell>& Cells) {
  if (M.Map.Cells.size() != Cells.size()) return false;
  for (size_t I = 0; I < Cells.size(); ++I)
    if (!SameCellBytes(M.Map.Cells[I], Cells[I])) return false;
  return true;
}
}  // namespace

TEST(History, CellEntriesUndoRedoAndTheRedoTail) {
  auto M = NewMap();
  TblockHistory& H = *M->History;
  EXPECT_EQ(H.Undo(M->Map), -1);
  EXPECT_EQ(H.Redo(M->Map), -1);

  SetType(*M, 2, 5, 7, 1);
  M->RecordCellEdit(2, 5, 8, [&] { M->Map.Cell(2, 5, 8).Heights[0] = 1; });     // direction only
  M->RecordCellEdit(2, 5, 9, [&] { M->Map.Cell(2, 5, 9).TextureIds[0] = 7; });  // slot 0 only
  EXPECT_EQ(H.Count(), 3);
  EXPECT_EQ(H.Position, 3);

  EXPECT_EQ(H.Undo(M->Map), 2);
  EXPECT_EQ(M->Map.Cell(2, 5, 9).TextureIds[0], 1);
  EXPECT_EQ(H.Undo(M->Map), 1);
  EXPECT_EQ(M->Map.Cell(2, 5, 8).Heights[0], 0.0f);
  EXPECT_EQ(H.Redo(M->Map), 2);
  EXPECT_EQ(M->Map.Cell(2, 5, 8).Heights[0], 1.0f);

  // An edit that changes nothing adds no entry but drops the redo tail.
  SetType(*M, 2, 5, 7, 1);
  EXPECT_EQ(H.Count(), 2);
  EXPECT_EQ(H.Position, 2);
  EXPECT_EQ(H.Redo(M->Map), -1);

  // Undo, then a new edit: the undone entry is gone.
  H.Undo(M->Map);
  SetType(*M, 3, 1, 1, 4);
  EXPECT_EQ(H.Count(), 2);
  EXPECT_EQ(M->Map.Cell(2, 5, 8).Heights[0], 0.0f);
  H.UndoAll(M->Map);
  EXPECT_EQ(H.Position, 0);
  EXPECT_EQ(M->Map.Cell(2, 5, 7).BlockType, 0);
  EXPECT_EQ(M->Map.Cell(3, 1, 1).BlockType, 0);
  H.RedoAll(M->Map);
  EXPECT_EQ(H.Position, 2);
  EXPECT_EQ(M->Map.Cell(3, 1, 1).BlockType, 4);

  // With recording off nothing is recorded; the edit still runs.
  M->DisableHistory();
  SetType(*M, 4, 1, 1, 4);
  EXPECT_EQ(H.Count(), 2);
  EXPECT_EQ(M->Map.Cell(4, 1, 1).BlockType, 4);
}

TEST(History, ThirtyStepLimit) {
  auto M = NewMap();
  TblockHistory& H = *M->History;
  for (int I = 1; I <= 31; ++I) SetType(*M, 2, I % 20 + 1, I / 20 + 1, I);
  EXPECT_EQ(H.Count(), 30);
  EXPECT_EQ(H.Position, 30);
  for (int I = 0; I < 30; ++I) EXPECT_NE(H.Undo(M->Map), -1);
  EXPECT_EQ(H.Undo(M->Map), -1);
  // The state after the first edit: its cell kept, every later one undone.
  EXPECT_EQ(M->Map.Cell(2, 2, 1).BlockType, 1);
  for (int I = 2; I <= 31; ++I) EXPECT_EQ(M->Map.Cell(2, I % 20 + 1, I / 20 + 1).BlockType, 0) << I;
}

TEST(History, BoxEntriesAndClampedCorners) {
  auto M = NewMap();
  TblockHistory& H = *M->History;
  const auto Before = Snapshot(*M);
  // The box is given beyond the map; it is clamped to 5..7 x 18..20 x 19..20.
  M->RecordBoxEdit(5, 18, 19, 9, 25, 30, [&] {
    for (int L = 5; L <= 7; ++L)
      for (int X = 18; X <= 20; ++X)
        for (int Y = 19; Y <= 20; ++Y) M->Map.Cell(L, X, Y).BlockType = L * 100 + X + Y;
  });
  const auto After = Snapshot(*M);
  ASSERT_EQ(H.Count(), 1);
  EXPECT_EQ(H.Entries[0]->LayerCount, 3);
  EXPECT_EQ(H.Entries[0]->XCount, 3);
  EXPECT_EQ(H.Entries[0]->YCount, 2);
  H.Undo(M->Map);
  EXPECT_TRUE(SameGrid(*M, Before));
  H.Redo(M->Map);
  EXPECT_TRUE(SameGrid(*M, After));
}

TEST(History, WholeMapStepsGiveBackExactlyTheSameCells) {
  auto M = NewMap();
  TblockHistory& H = *M->History;
  for (int L = 1; L <= 7; ++L)
    for (int X = 1; X <= 20; ++X)
      for (int Y = 1; Y <= 20; ++Y) {
        TBlockCell& C = M->Map.Cell(L, X, Y);
        C.BlockType = (L * 7 + X * 3 + Y) % 5;
        C.Reserved[2] = X;
        C.Heights[3] = -0.0f;  // a negative zero must come back as such
      }
  const auto S0 = Snapshot(*M);

  // Shrink, then grow with new content, then a step that changes one cell.
  M->RecordMapEdit([&] { M->SetSize(7, 10, 20); });
  const auto S1 = Snapshot(*M);
  M->RecordMapEdit([&] {
    M->SetSize(9, 12, 22);
    M->FillEmptyCells(9, 2);
  });
  const auto S2 = Snapshot(*M);
  M->RecordMapEdit([&] { M->Map.Cell(3, 4, 5).TextureIds[2] = 99; });
  const auto S3 = Snapshot(*M);
  EXPECT_LT(H.Entries[2]->HeldBytes(), 1024u);  // one changed cell, not two grids
  EXPECT_LT(H.HeldBytes(), 2 * S0.size() * sizeof(TBlockCell));  // three steps, less than two grids

  const std::vector<TBlockCell>* States[] = {&S0, &S1, &S2, &S3};
  H.UndoAll(M->Map);
  EXPECT_TRUE(SameGrid(*M, S0));
  EXPECT_EQ(M->Map.D1, 20);
  for (int Row : {3, 2, 1, 4, 2}) {
    ASSERT_TRUE(H.GoTo(M->Map, Row));
    EXPECT_EQ(H.Position, 4 - Row);
    EXPECT_TRUE(SameGrid(*M, *States[4 - Row])) << Row;
  }
}

TEST(History, FillListTextsAndGoToRows) {
  auto M = NewMap();
  TblockHistory& H = *M->History;
  SetType(*M, 2, 5, 7, 3);
  M->RecordMapEdit([&] { M->SetSize(7, 10, 20); });
  THistoryList List;
  H.FillList(List);
  EXPECT_EQ(List.Items, (std::vector<std::string>{"= PRESENT =", " 1: Map  [7,20,20] [7,10,20]",
                                                  " 0: Texture  [2,5,7]", "= PAST ="}));
  EXPECT_EQ(List.ItemIndex, 1);

  struct TCase {
    int Row;
    bool Taken;
    int Position;
  };
  const TCase Cases[] = {{3, true, 0}, {1, true, 2}, {2, true, 1}, {0, false, 1},
                         {4, false, 1}, {-7, false, 1}, {1000000, false, 1}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Row);
    EXPECT_EQ(H.GoTo(M->Map, C.Row), C.Taken);
    EXPECT_EQ(H.Position, C.Position);
  }
  EXPECT_EQ(M->Map.D1, 20);  // at row 2: the map step undone
  H.FillList(List);
  EXPECT_EQ(List.ItemIndex, 2);

  // The editor's commit button drops what could be redone.
  H.DiscardRedo();
  EXPECT_EQ(H.Count(), 1);
  H.FillList(List);
  EXPECT_EQ(List.Items.size(), 3u);
  EXPECT_EQ(List.Items[1], " 0: Texture  [2,5,7]");
  H.Clear();
  EXPECT_EQ(H.Count(), 0);
  EXPECT_EQ(H.Position, 0);
}

TEST(History, BracketsNeverStayPending) {
  auto M = NewMap();
  TblockHistory& H = *M->History;
  // An edit that fails half-way is still recorded and leaves nothing pending.
  EXPECT_THROW(M->RecordCellEdit(2, 2, 2,
                                 [&] {
                                   M->Map.Cell(2, 2, 2).BlockType = 7;
                                   throw std::runtime_error("edit failed");
                                 }),
               std::runtime_error);
  EXPECT_FALSE(H.IsPending());
  EXPECT_EQ(H.Count(), 1);
  SetType(*M, 2, 2, 3, 1);
  EXPECT_EQ(H.Count(), 2);

  // A Begin outside the map raises and leaves nothing pending.
  EXPECT_THROW(M->RecordCellEdit(9, 1, 1, [] {}), ERangeError);
  EXPECT_FALSE(H.IsPending());

  // Brackets nested in a whole-map step add nothing; the map step commits,
  // also when the nested one fails.
  EXPECT_THROW(M->RecordMapEdit([&] {
    M->RecordBoxEdit(1, 1, 1, 2, 2, 2, [&] { M->Map.Cell(1, 1, 1).BlockType = 5; });
    SetType(*M, 1, 1, 2, 5);
    EXPECT_TRUE(H.IsPending());
    M->RecordCellEdit(1, 1, 3, [] { throw std::runtime_error("inner"); });
  }),
               std::runtime_error);
  EXPECT_FALSE(H.IsPending());
  ASSERT_EQ(H.Count(), 3);
  EXPECT_EQ(H.Entries[2]->Kind, TblockHistory::hkMap);
  H.Undo(M->Map);
  EXPECT_EQ(M->Map.Cell(1, 1, 1).BlockType, 0);
  EXPECT_EQ(M->Map.Cell(1, 1, 2).BlockType, 0);

  // The raw calls: a BeginBox while a map entry is pending is ignored.
  H.BeginMap(M->Map);
  H.BeginBox(M->Map, 1, 1, 1, 1, 1, 1);
  H.EndBox(M->Map, 1, 1, 1, 1, 1, 1);
  EXPECT_EQ(H.Pending.Kind, TblockHistory::hkMap);
  H.EndMap(M->Map);
  EXPECT_FALSE(H.IsPending());
}

TEST(History, StepsOutsideTheCurrentGridAreRefusedUnwritten) {
  auto M = NewMap();
  TblockHistory& H = *M->History;
  SetType(*M, 7, 20, 20, 3);
  M->RecordMapEdit([&] { M->Map.Cell(1, 1, 1).BlockType = 2; });
  H.Undo(M->Map);
  // A resize without a history entry (as the editor's New never does).
  M->SetSize(5, 5, 5);
  const auto Small = Snapshot(*M);
  EXPECT_THROW(H.Redo(M->Map), ERangeError);  // map step of another size
  EXPECT_EQ(H.Position, 1);
  EXPECT_THROW(H.Undo(M->Map), ERangeError);  // cell (7, 20, 20) is gone
  EXPECT_EQ(H.Position, 1);
  EXPECT_TRUE(SameGrid(*M, Small));

  // Without the resize callback a whole-map image of another size is refused.
  auto N = NewMap();
  N->RecordMapEdit([&] { N->SetSize(3, 3, 3); });
  N->History->OnResize = nullptr;
  EXPECT_THROW(N->History->Undo(N->Map), ERangeError);
  EXPECT_EQ(N->Map.D0, 3);
  EXPECT_EQ(N->History->Position, 1);
}

// The map's changed state: every kind of change sets it, a change that
// changes nothing does not, and making, loading and saving clear it; a failed
// save or load keeps it.
TEST(History, TheMapKnowsWhetherItChangedSinceItWasMadeLoadedOrSaved) {
  const std::string Dir = ::testing::TempDir();
  const std::string File = Dir + "/modified_state.vog";
  auto M = NewMap();
  EXPECT_FALSE(M->IsModified());
  M->SetSize(3, 4, 4);

  // Each case: what comes before the save, then the change after it.
  struct TCase {
    const char* Name;
    std::function<void(Tblock3d&)> Before, Change;
  };
  const auto Nothing = [](Tblock3d&) {};
  const auto OneStep = [](Tblock3d& X) { SetType(X, 3, 4, 4, X.Map.Cell(3, 4, 4).BlockType + 1); };
  const TCase Cases[] = {
      {"block", Nothing, [](Tblock3d& X) { X.SetBlock(2, 1, 1, 0, 5); }},
      {"texture", Nothing, [](Tblock3d& X) { X.SetTexture(2, 1, 1, 3, 1007); }},
      {"paste", Nothing,
       [](Tblock3d& X) {
         auto Clip = TObjRoot::Create<Tblock3d>();
         Clip->SetSize(1, 2, 2);
         Clip->FillLayer(1, 9);
         X.CopyBox(*Clip, 1, 1, 1, 1, 2, 2, 2, 2, 2);
       }},
      {"resize", Nothing, [](Tblock3d& X) { X.RecordMapEdit([&] { X.SetSize(3, 6, 5); }); }},
      {"layer copy", Nothing, [](Tblock3d& X) { X.RecordMapEdit([&] { X.CopyLayer(2, 3); }); }},
      {"land", Nothing, [](Tblock3d& X) { X.ModifyLand(2, 2, 2, 0.5f, 0.5f, 0.2f); }},
      {"object", Nothing, [](Tblock3d& X) { X.AddObjectAt(Vec3Make(1.5f, 1.5f, 1.5f), 4); }},
      {"undo", OneStep, [](Tblock3d& X) { ASSERT_NE(X.History->Undo(X.Map), -1); }},
      {"redo",
       [OneStep](Tblock3d& X) {
         OneStep(X);
         X.History->Undo(X.Map);
       },
       [](Tblock3d& X) { ASSERT_NE(X.History->Redo(X.Map), -1); }},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    M->SaveToFile(File);
    EXPECT_FALSE(M->IsModified());
    // The undo and redo cases make their step after the save, which clears
    // the history, and take that moment as the unchanged one.
    C.Before(*M);
    M->MarkUnmodified();
    C.Change(*M);
    EXPECT_TRUE(M->IsModified());
  }

  // Setting what a cell already holds, undoing with nothing to undo and
  // clearing the history are no change.
  M->SetBlock(2, 1, 1, 0, 5);
  M->SaveToFile(File);
  M->SetBlock(2, 1, 1, 0, 5);
  M->History->Clear();
  EXPECT_EQ(M->History->Undo(M->Map), -1);
  EXPECT_FALSE(M->IsModified());

  // A failed save or load keeps the change; a load clears it.
  M->SetBlock(2, 1, 1, 0, 3);
  EXPECT_THROW(M->SaveToFile(Dir + "/no such folder/x.vog"), EInOutError);
  EXPECT_THROW(M->LoadFromFile(Dir + "/no such file.vog"), EInOutError);
  EXPECT_TRUE(M->IsModified());
  M->LoadFromFile(File);
  EXPECT_FALSE(M->IsModified());

  // Edits of a map without history count too.
  auto Plain = TObjRoot::Create<Tblock3d>();
  Plain->SetSize(2, 2, 2);
  EXPECT_FALSE(Plain->IsModified());
  Plain->SetBlock(2, 1, 1, 0, 4);
  EXPECT_TRUE(Plain->IsModified());
  std::remove(File.c_str());
}

// A recorded edit that changes no cell leaves no step, so that stamps over
// cells that already hold the stamp do not push real edits out of the 30.
TEST(History, EditsThatChangeNoCellLeaveNoStep) {
  auto Stamp = TObjRoot::Create<Tblock3d>();
  Stamp->SetSize(2, 1, 1);
  Stamp->SetBlock(1, 1, 1, 0, 7);
  struct TCase {
    const char* Name;
    std::function<void(Tblock3d&)> Edit;
  };
  const TCase Cases[] = {
      {"cell", [](Tblock3d& M) { M.SetBlock(2, 3, 3, 0, 7); }},
      {"paste", [&](Tblock3d& M) { M.CopyBox(*Stamp, 1, 1, 1, 2, 1, 1, 2, 3, 3); }},
      {"stamp keeping textures", [&](Tblock3d& M) { M.CopyBoxKeepTextures(*Stamp, 1, 1, 1, 2, 1, 1, 2, 3, 3); }},
      {"box edit", [](Tblock3d& M) { M.RecordBoxEdit(1, 1, 1, 3, 4, 4, [] {}); }},
      {"map edit", [](Tblock3d& M) { M.RecordMapEdit([&] { M.SetSize(M.Map.D0, M.Map.D1, M.Map.D2); }); }},
      {"cut of empty cells", [](Tblock3d& M) { M.RecordMapEdit([&] { M.ClearBox(4, 1, 1, 4, 2, 2); }); }},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    auto M = NewMap();
    M->SetSize(4, 5, 5);
    M->CopyBox(*Stamp, 1, 1, 1, 2, 1, 1, 2, 3, 3);  // the stamp is there already
    M->History->Clear();
    M->MarkUnmodified();
    const auto Before = Snapshot(*M);
    C.Edit(*M);
    EXPECT_TRUE(SameGrid(*M, Before));
    EXPECT_EQ(M->History->Count(), 0);
    EXPECT_FALSE(M->IsModified());
  }

  // Three real stamps among a hundred repeated ones: three steps, each undo
  // undoes one of them.
  auto M = NewMap();
  M->SetSize(4, 5, 5);
  const auto Start = Snapshot(*M);
  for (int I = 0; I < 100; ++I) M->CopyBoxKeepTextures(*Stamp, 1, 1, 1, 2, 1, 1, 2, 1 + I % 3, 2);
  EXPECT_EQ(M->History->Count(), 3);
  for (int I = 0; I < 3; ++I) {
    const auto Before = Snapshot(*M);
    ASSERT_NE(M->History->Undo(M->Map), -1);
    EXPECT_FALSE(SameGrid(*M, Before)) << "undo " << I + 1;
  }
  EXPECT_EQ(M->History->Undo(M->Map), -1);
  EXPECT_TRUE(SameGrid(*M, Start));
}
