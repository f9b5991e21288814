// The main window's edit commands on a loaded map of no cells: none of them
// changes the map or its history; the map-dimensions command still works.
#include <gtest/gtest.h>

#include <QTimer>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "editor/Unit1.h"
#include "editor/Unit3.h"
#include "editor/unitblockcmd.h"
#include "editor/unitnewmap.h"
#include "platform/ufiledialog.h"
#include "platform/uglpanel.h"
#include "support/tempdir.h"
#include "view_camera.h"

namespace {

// Answers the map-dimensions dialog with Layers editor layers of W x H cells.
void ResizeThroughTheDialog(TForm1& Form, int Layers, int W, int H) {
  // The zero-delay timer runs from the event loop after ChangeMapDimesion1Click has put the dialog
  // up, and fills in and confirms the dialog there.
  TFormNewMap& Dlg = Form.NewMapForm();
  QTimer::singleShot(0, &Dlg, [&Dlg, Layers, W, H] {
    Dlg.EditMapLayer->setText(QString::number(Layers));
    Dlg.EditMapWidth->setText(QString::number(W));
    Dlg.EditMapHeight->setText(QString::number(H));
    Dlg.Button1Click();
  });
  Form.ChangeMapDimesion1Click();
}

// The dimensions of a map file that holds no cells.
struct TNoCellsFile {
  // D0 is the storage layers, D1 the x extent and D2 the z extent; in each case one of them is 0.
  const char* Name;
  int D0, D1, D2;
};
void PrintTo(const TNoCellsFile& F, std::ostream* Out) { *Out << F.Name; }

// The main map as loaded from a file of no cells (0 storage layers and 20 x
// 20 cells, or 7 layers of 20 x 0), with two undone steps after it (a resize
// through the map-dimensions command and a block), a clipboard of cells, and
// a camera looking straight down.
struct TNoCellsFixture : ::testing::TestWithParam<TNoCellsFile> {
  TForm1 Form;
  TFormSelTexture Picker;
  TFormBlockCMD Cmd;
  TTempDir Dir;
  TFileDialogHook OldHook;

  void SetUp() override {
    if (!Form.ClipboardMap) Form.ClipboardMap = TObjRoot::Create<Tblock3d>();
    if (!Form.ComponentMap) Form.ComponentMap = TObjRoot::Create<Tblock3d>();
    Form.FormSelTexture = &Picker;
    Cmd.Main = &Form;
    // A map with the parameter's dimensions is saved; the block ends F before the window loads the
    // file.
    const std::string Path = Dir.File("nocells.vog");
    {
      auto F = TObjRoot::Create<Tblock3d>();
      F->SetSize(GetParam().D0, GetParam().D1, GetParam().D2);
      F->SaveToFile(Path);
    }
    // Every file dialog is answered with that path, so Load1Click reads the map just written.
    OldHook = SetFileDialogHook([Path](TFileDialog& D) {
      D.FileName = Path;
      return true;
    });
    Tblock3d& M = Main();
    M.EnableHistory();
    M.MarkUnmodified();
    Form.Load1Click();
    ASSERT_EQ(Dims(), FileDims());

    // One editor layer of 5 x 5 gives 2 storage layers (1 + 1), with type 1 ground checked at the
    // far corner (5, 5).
    ResizeThroughTheDialog(Form, 1, 5, 5);
    ASSERT_EQ(std::vector<int>({M.Map.D0, M.Map.D1, M.Map.D2}), std::vector<int>({2, 5, 5}));
    EXPECT_EQ(M.Map.Cell(2, 5, 5).BlockType, 1);
    // The resize and this block make the two history entries; undoing both returns to the file's
    // dimensions at position 0, with both steps left to redo.
    M.SetBlock(2, 3, 3, 0, 7);
    ASSERT_EQ(M.History->Count(), 2);
    Form.Undo1Click();
    Form.Undo1Click();
    ASSERT_EQ(Dims(), FileDims());
    ASSERT_EQ(M.History->Position, 0);

    Tblock3d& Clip = *Form.ClipboardMap;
    // The clipboard holds 2 layers of 3 x 2, with types 21, 22 and 23 along z 1 of layer 1, so a
    // paste would have cells to put.
    Clip.SetSize(2, 3, 2);
    for (int X = 1; X <= 3; ++X) Clip.SetBlock(1, X, 1, 0, 20 + X);
    Form.gx = 90;
    Form.gy = 0;
    Form.ViewScale = 0.25f;
    Form.CameraTarget = Vec3Make(6, 0.5f, 5);
    // A 600 x 600 view fixes the projection that CellPoint uses to turn a cell into a screen point
    // for Click.
    SetViewMatrices(Form, 600, 600);
  }
  void TearDown() override { SetFileDialogHook(OldHook); }
  Tblock3d& Main() { return *Form.MainMap; }
  std::vector<int> Dims() { return {Main().Map.D0, Main().Map.D1, Main().Map.D2}; }
  static std::vector<int> FileDims() { return {GetParam().D0, GetParam().D1, GetParam().D2}; }
  void Click(int X, int Z) {
    const QPoint P = CellPoint(Form, X, Z);
    Form.PanelScreenMouseDown(TMouseButton::mbLeft, 0, P.x(), P.y());
    Form.PanelScreenMouseUp(TMouseButton::mbLeft, 0, P.x(), P.y());
  }
};

// What an edit of the main map could change.
struct TMainState {
  int D0, D1, D2;
  std::vector<TBlockCell> Cells;
  std::vector<TBlockObjCell> Objects;
  int StoreCount;
  bool Modified;
  // Entries are compared by address, so a command that rebuilds or swaps an entry fails even when
  // its content matches.
  std::vector<const TblockHistory::THistoryEntry*> Entries;
  int Position;
  uint64_t Revision;

  explicit TMainState(const Tblock3d& M)
      : D0(M.Map.D0), D1(M.Map.D1), D2(M.Map.D2), Cells(M.Map.Cells), Objects(M.Map.Objects),
        StoreCount(M.ObjectStore->Count), Modified(M.IsModified()), Position(M.History->Position),
        Revision(M.History->Revision) {
    for (const auto& E : M.History->Entries) Entries.push_back(E.get());
  }
  bool operator==(const TMainState& B) const {
    // Cells and objects are compared byte for byte, so a change to any field of any cell counts.
    return D0 == B.D0 && D1 == B.D1 && D2 == B.D2 && Cells.size() == B.Cells.size() &&
           std::memcmp(Cells.data(), B.Cells.data(), Cells.size() * sizeof(TBlockCell)) == 0 &&
           Objects.size() == B.Objects.size() &&
           std::memcmp(Objects.data(), B.Objects.data(), Objects.size() * sizeof(TBlockObjCell)) == 0 &&
           StoreCount == B.StoreCount && Modified == B.Modified && Entries == B.Entries &&
           Position == B.Position && Revision == B.Revision;
  }
};

}  // namespace

// The two files are no storage layers of 20 x 20 and 7 layers of 20 x 0; each instance is named D0
// or D2 after its Name.
INSTANTIATE_TEST_SUITE_P(Files, TNoCellsFixture,
                         ::testing::Values(TNoCellsFile{"D0", 0, 20, 20}, TNoCellsFile{"D2", 7, 20, 0}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST_P(TNoCellsFixture, NoEditCommandChangesTheMapOrItsHistory) {
  struct TCommand {
    const char* Name;
    std::function<void(TNoCellsFixture& F)> Run;
  };
  // Builds a command that picks the cells tool, sets RGAction to the given action and clicks cell
  // (3, 3).
  auto CellAction = [](int Action) {
    return [Action](TNoCellsFixture& F) {
      F.Form.SetTool(KEditCells);
      F.Form.RGAction->SetItemIndex(Action);
      F.Click(3, 3);
    };
  };
  const TCommand Commands[] = {
      {"set block", CellAction(0)},
      {"paint floor", CellAction(1)},
      {"paint all walls", CellAction(7)},
      {"paint ladder floor", CellAction(8)},
      {"add object",
       [](TNoCellsFixture& F) {
         F.Form.SetTool(KEditObjects);
         F.Form.RadioGroupOBJMaction->SetItemIndex(0);
         F.Form.CheckBox3DObjs->SetChecked(true);
         F.Form.ListBoxObjs->SetItemIndex(2);
         F.Click(3, 3);
       }},
      {"delete objects",
       [](TNoCellsFixture& F) {
         F.Form.SetTool(KEditObjects);
         F.Form.RadioGroupOBJMaction->SetItemIndex(3);
         F.Click(3, 3);
       }},
      {"paste",
       [](TNoCellsFixture& F) {
         F.Form.SetTool(KEditTools, KToolPaste);
         F.Click(3, 3);
       }},
      {"place component",
       [](TNoCellsFixture& F) {
         F.Form.SelectBlockType(14);
         F.Form.ListBoxBlockTypeClick();
         F.Click(3, 3);
       }},
      {"drop a block",
       [](TNoCellsFixture& F) {
         F.Form.SetTool(KEditCells);
         F.Form.RGAction->SetItemIndex(0);
         const QPoint P = CellPoint(F.Form, 4, 4);
         // The block panel is dropped on the screen point of cell (4, 4), as a drag from the panel
         // would end.
         F.Form.PanelScreenDragDrop(F.Form.PanelBlock, P.x(), P.y());
       }},
      {"mark",
       [](TNoCellsFixture& F) {
         // After SpeedButton11, the clicks at (2, 2) and (4, 4) give the two corners of a mark.
         F.Form.SpeedButton11Click();
         F.Click(2, 2);
         F.Click(4, 4);
       }},
      {"cut", [](TNoCellsFixture& F) { F.Form.Cut1Click(); }},
      {"copy", [](TNoCellsFixture& F) { F.Form.Copy1Click(); }},
      {"copy layer",
       [](TNoCellsFixture& F) {
         // Copies layer index 6 onto index 5 through the block-command window, which reaches the
         // main window through Cmd.Main.
         F.Cmd.ComboBoxLayer1->SetItemIndex(6);
         F.Cmd.ComboBoxLayer2->SetItemIndex(5);
         F.Cmd.ButtonCopyLayerClick();
       }},
      {"shrink to mark",
       [](TNoCellsFixture& F) {
         // MarkState 2 is the complete-mark value the marks tests use, so the shrink finds a mark
         // to act on.
         F.Form.MarkState = 2;
         F.Cmd.Button1Click();
       }},
  };
  // One snapshot serves every command: all of them run in turn on the same window, so a change by
  // any one fails its own check and every later one.
  const TMainState Before(Main());
  for (const TCommand& C : Commands) {
    SCOPED_TRACE(C.Name);
    C.Run(*this);
    EXPECT_TRUE(TMainState(Main()) == Before);
    EXPECT_FALSE(Main().History->IsPending());
  }
  // Both undone steps are still there to redo.
  Form.Redo1Click();
  Form.Redo1Click();
  EXPECT_EQ(Main().History->Position, 2);
  EXPECT_EQ(Main().Map.D1, 5);
  EXPECT_EQ(Main().Map.Cell(2, 3, 3).BlockType, 7);
}

TEST_P(TNoCellsFixture, NewAndTheMapDimensionsCommandWorkAsUsual) {
  // Two editor layers of 4 x 3 give D0 3, one more than the layers asked for.
  ResizeThroughTheDialog(Form, 2, 4, 3);
  Tblock3d& M = Main();
  EXPECT_EQ(std::vector<int>({M.Map.D0, M.Map.D1, M.Map.D2}), std::vector<int>({3, 4, 3}));
  EXPECT_EQ(M.Map.Cell(2, 4, 3).BlockType, 1);
  // The resize replaced the redo steps with itself.
  EXPECT_EQ(M.History->Count(), 1);
  Form.Undo1Click();
  EXPECT_EQ(Dims(), FileDims());

  M.MarkUnmodified();
  TFormNewMap& Dlg = Form.NewMapForm();
  QTimer::singleShot(0, &Dlg, [&Dlg] { Dlg.Button1Click(); });
  Form.New1Click();
  // The new map has at least 2 storage layers, ground at (2, 1, 1) and an empty history.
  EXPECT_GE(M.Map.D0, 2);
  EXPECT_EQ(M.Map.Cell(2, 1, 1).BlockType, 1);
  EXPECT_EQ(M.History->Count(), 0);
}
