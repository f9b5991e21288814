// Marks and the clipboard, and the undo commands, on the real main window.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "editor/Unit1.h"
#include "platform/ufiledialog.h"
#include "raster/uerrors.h"
#include "raster/ufileutil.h"
#include "raster/umessages.h"
#include "support/tempdir.h"

namespace {

// A main window whose map has 4 storage layers of 6 x 5 cells, flat ground on
// storage layer 2 and a few blocks above it, with an empty history.
struct TMarksFixture : ::testing::Test {
  TForm1 Form;
  TFileDialogHook OldHook;
  std::string Chosen;  // the path the dialogs answer; empty: cancel

  void SetUp() override {
    if (!Form.ClipboardMap) Form.ClipboardMap = TObjRoot::Create<Tblock3d>();
    Tblock3d& M = *Form.MainMap;
    M.EnableHistory();
    M.SetSize(4, 6, 5);
    // Storage layer 2 becomes type 1 ground, and the three blocks sit above it on layers 3 and 4;
    // SetBlock's first argument and Cell's first index are the storage layer.
    M.FillLayer(2, 1);
    M.SetBlock(3, 2, 2, 1, 7);
    M.SetBlock(3, 4, 3, 2, 9);
    M.SetBlock(4, 3, 3, 0, 12);
    // The setup edits are dropped from the history, so each test counts and undoes its own steps
    // from zero entries.
    M.History->Clear();
    // An empty Chosen makes the dialog report a cancel; otherwise the dialog is answered with that
    // path.
    OldHook = SetFileDialogHook([this](TFileDialog& D) {
      if (Chosen.empty()) return false;
      D.FileName = Chosen;
      return true;
    });
  }
  void TearDown() override { SetFileDialogHook(OldHook); }
  Tblock3d& Main() { return *Form.MainMap; }
  Tblock3d& Clip() { return *Form.ClipboardMap; }
  // A complete mark of x 2..4, z 2..3 on the first editor layer.
  void MarkColumns() {
    Form.MarkState = 2;
    // Traced through the copy test below: the box gives a clipboard of 3 columns (x 2..4), 2 rows
    // (z 2..3) and storage layers 2 to 4.
    Form.MarkBox = {2, 1, 2, 4, 1, 3};
  }
};

}  // namespace

TEST_F(TMarksFixture, CopyTakesTheMarkedColumnsFromTheEditLayerUpAndPastes) {
  MarkColumns();
  Form.Copy1Click();
  // D0 counts storage layers, D1 x and D2 z, each from 1 in Cell: clip (2, 1, 1) is main (3, 2,
  // 2).
  EXPECT_EQ(Clip().Map.D0, 3);
  EXPECT_EQ(Clip().Map.D1, 3);
  EXPECT_EQ(Clip().Map.D2, 2);
  EXPECT_EQ(Clip().Map.Cell(1, 1, 1).BlockType, 1);   // storage layer 2 at (2, 2)
  EXPECT_EQ(Clip().Map.Cell(2, 1, 1).BlockType, 7);   // (3, 2, 2)
  EXPECT_EQ(Clip().Map.Cell(2, 3, 2).BlockType, 9);   // (3, 4, 3)
  EXPECT_EQ(Clip().Map.Cell(3, 2, 2).BlockType, 12);  // (4, 3, 3)
  EXPECT_EQ(Form.EditMode, KEditTools);
  EXPECT_EQ(Form.ToolMode, KToolPaste);
  EXPECT_TRUE(Form.SpeedButton10->Down());
  EXPECT_EQ(Main().Map.Cell(3, 2, 2).BlockType, 7);  // the map keeps its cells
}

TEST_F(TMarksFixture, AMarkOnTheTopLayerTakesTheTopLayerOnly) {
  // Only the box is set; the copy takes a single layer, and clip (1, 2, 2) is main layer 4 at x 3,
  // z 3, where the 12 stands.
  Form.MarkBox = {2, 4, 2, 4, 4, 3};
  Form.Copy1Click();
  EXPECT_EQ(Clip().Map.D0, 1);
  EXPECT_EQ(Clip().Map.Cell(1, 2, 2).BlockType, 12);
}

TEST_F(TMarksFixture, CutClearsTheBoxAsOneUndoableStep) {
  MarkColumns();
  Form.Cut1Click();
  // The cut clears every storage layer of the box, the ground on layer 2 included, as (2, 3, 3)
  // shows.
  EXPECT_EQ(Main().Map.Cell(3, 2, 2).BlockType, 0);
  EXPECT_EQ(Main().Map.Cell(2, 3, 3).BlockType, 0);
  EXPECT_EQ(Main().Map.Cell(2, 1, 1).BlockType, 1);  // outside the box
  EXPECT_EQ(Clip().Map.Cell(2, 1, 1).BlockType, 7);
  // All the cleared cells form one history entry, so a single undo restores both the block and the
  // ground.
  EXPECT_EQ(Main().History->Count(), 1);
  Form.Undo1Click();
  EXPECT_EQ(Main().Map.Cell(3, 2, 2).BlockType, 7);
  EXPECT_EQ(Main().Map.Cell(2, 3, 3).BlockType, 1);
  Form.Redo1Click();
  EXPECT_EQ(Main().Map.Cell(3, 2, 2).BlockType, 0);
}

TEST_F(TMarksFixture, RotationsTurnTheClipboardAndBack) {
  Clip().SetSize(2, 3, 5);
  Clip().SetBlock(1, 1, 1, 0, 4);
  // SpeedButton19 swaps width and height, so D1 becomes 5 and D2 3, and (1, 1) lands at x 5, z 1;
  // SpeedButton18 turns it back.
  Form.SpeedButton19Click();
  EXPECT_EQ(Clip().Map.D1, 5);
  EXPECT_EQ(Clip().Map.D2, 3);
  EXPECT_EQ(Clip().Map.Cell(1, 5, 1).BlockType, 4);  // (1, 1) -> (Height + 1 - 1, 1)
  Form.SpeedButton18Click();
  EXPECT_EQ(Clip().Map.D1, 3);
  EXPECT_EQ(Clip().Map.Cell(1, 1, 1).BlockType, 4);
  EXPECT_EQ(Clip().Map.Cell(1, 1, 1).Direction(), 0);
}

TEST_F(TMarksFixture, MarkFilesRoundTripAndAnIncompleteMarkIsRefused) {
  TTempDir Dir;
  TMessageRecorder Rec;
  Chosen = Dir.File("piece.kez");
  Form.SpeedButton12Click();  // UnMark
  // With no mark, the save is refused with one KInvalidMark message and writes no file, even
  // though the hook would answer with a path.
  Form.SaveMarkAs1Click();
  ASSERT_EQ(Rec.Messages().size(), 1u);
  EXPECT_EQ(Rec.Messages()[0].Text, KInvalidMark);
  EXPECT_FALSE(FileExists(Chosen));

  MarkColumns();
  Form.SaveMarkAs1Click();
  ASSERT_TRUE(FileExists(Chosen));
  // The clipboard is shrunk and the tool moved off paste, so the 3-layer piece and the paste tool
  // can only come from the loaded file.
  Clip().SetSize(1, 1, 1);
  Form.SetTool(KEditTools, KToolMoveScreen);
  Form.LoadMarkfrom1Click();
  EXPECT_EQ(Clip().Map.D0, 3);
  EXPECT_EQ(Clip().Map.D1, 3);
  EXPECT_EQ(Clip().Map.Cell(2, 1, 1).BlockType, 7);
  EXPECT_EQ(Form.ToolMode, KToolPaste);
}

// A mark saves to a name as long as the folder takes and loads back; a file
// that is no mark is told to be no mark file, and the clipboard stays.
TEST_F(TMarksFixture, ALongMarkNameRoundTripsAndAFileThatIsNoMarkIsToldSo) {
  TTempDir Dir;
  TMessageRecorder Rec;
  // 251 letters plus the four of ".kez" make a 255-character file name.
  const std::string Name = std::string(251, 'p') + ".kez";
  Chosen = Dir.File(Name);
  MarkColumns();
  Form.SaveMarkAs1Click();
  // The streamed text is only built when the check fails, which is when a first message exists.
  EXPECT_TRUE(Rec.Messages().empty()) << Rec.Messages()[0].Text;
  // The folder must hold exactly one file under the full name, not one cut short or written beside
  // it.
  EXPECT_EQ(std::vector<std::string>{Name}, [&] {
    std::vector<std::string> Names;
    for (const auto& E : std::filesystem::directory_iterator(Dir.Path())) Names.push_back(E.path().filename());
    return Names;
  }());
  Clip().SetSize(1, 1, 1);
  Form.LoadMarkfrom1Click();
  EXPECT_TRUE(Rec.Messages().empty());
  EXPECT_EQ(Clip().Map.D0, 3);
  EXPECT_EQ(Clip().Map.Cell(2, 1, 1).BlockType, 7);

  Chosen = Dir.File("notes.txt");
  std::ofstream(Chosen) << std::string(200, 'x');
  Form.LoadMarkfrom1->Click();
  ASSERT_EQ(Rec.Messages().size(), 1u);
  EXPECT_EQ(Rec.Messages()[0].Text, "\"notes.txt\" is not a mark file, so it was not loaded.");
  EXPECT_EQ(Clip().Map.D0, 3);
  EXPECT_EQ(Clip().Map.Cell(2, 1, 1).BlockType, 7);
}

TEST_F(TMarksFixture, ABrokenMarkFileKeepsTheClipboard) {
  TTempDir Dir;
  Chosen = Dir.File("broken.kez");
  MarkColumns();
  Form.Copy1Click();
  {
    std::ofstream Out(Chosen, std::ios::binary);
    Out << "BLOCK3D  truncated";
  }
  Form.SetTool(KEditTools, KToolMoveScreen);
  // The truncated file makes the load throw EInOutError; the copied piece stays in the clipboard
  // and the tool stays off paste.
  EXPECT_THROW(Form.LoadMarkfrom1Click(), EInOutError);
  EXPECT_EQ(Clip().Map.D1, 3);
  EXPECT_EQ(Clip().Map.Cell(2, 1, 1).BlockType, 7);
  EXPECT_EQ(Form.ToolMode, KToolMoveScreen);
  Chosen.clear();  // cancel changes nothing
  Form.LoadMarkfrom1Click();
  EXPECT_EQ(Form.ToolMode, KToolMoveScreen);
}

TEST_F(TMarksFixture, HistoryRowsGoToTheirStates) {
  Main().SetBlock(3, 1, 1, 0, 2);
  Main().SetBlock(3, 1, 2, 0, 3);
  Main().SetBlock(3, 1, 3, 0, 4);
  // Rows: 0 present, 1..3 newest first, 4 the oldest state.
  struct TCase {
    int Row;
    int Cells;  // how many of the three edits remain
  };
  // Each case gives a row to click and how many edits should then remain; the rows run oldest
  // first and then forward again; -1 (no selection) and 9 (past the list) are expected to keep all
  // three.
  const TCase Cases[] = {{4, 0}, {0, 3}, {2, 2}, {3, 1}, {1, 3}, {-1, 3}, {9, 3}};
  for (const TCase& C : Cases) {
    Form.ListBoxUNDOREDO->SetItems({"= PRESENT =", "a", "b", "c", "= PAST ="});
    Form.ListBoxUNDOREDO->SetItemIndex(C.Row);
    Form.ListBoxUNDOREDOClick();
    const int Remaining = (Main().Map.Cell(3, 1, 1).BlockType == 2) + (Main().Map.Cell(3, 1, 2).BlockType == 3) +
                          (Main().Map.Cell(3, 1, 3).BlockType == 4);
    EXPECT_EQ(Remaining, C.Cells) << "row " << C.Row;
  }
}

TEST_F(TMarksFixture, PermDropsEveryEntry) {
  Main().SetBlock(3, 1, 1, 0, 2);
  Main().SetBlock(3, 1, 2, 0, 3);
  // The second edit is undone first, so it sits as a redo entry when PERM drops every entry.
  Form.Undo1Click();
  Form.SpeedButtonUNDOREDOPERMClick();
  EXPECT_EQ(Main().History->Count(), 0);
  // With no entries left, undo changes nothing: the first edit stays and the second stays undone.
  Form.Undo1Click();
  EXPECT_EQ(Main().Map.Cell(3, 1, 1).BlockType, 2);
  EXPECT_EQ(Main().Map.Cell(3, 1, 2).BlockType, 0);
}
