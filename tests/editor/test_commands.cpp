// Menu and tool commands of the main window, and drops onto the view.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <stdexcept>

#include "editor/Unit1.h"
#include "editor/UnitOptions.h"
#include "editor/unitblockcmd.h"
#include "editor/unitnewmap.h"
#include "platform/uglpanel.h"

namespace {

// Each list is filled only when start-up left it empty, and a component map is made only when none
// exists, so what the form set up itself is kept.
struct TCommandsFixture : ::testing::Test {
  TForm1 Form;
  void SetUp() override {
    if (!Form.ComponentMap) Form.ComponentMap = TObjRoot::Create<Tblock3d>();
    if (Form.ComboBoxSetTexture->Count() == 0)
      Form.ComboBoxSetTexture->SetItems({"Floor", "Wall ALL", "Ladder", "Wall N", "Wall E", "Wall S", "Wall \rW\n", "Top"});
    if (Form.RGAction->Count() == 0)
      Form.RGAction->SetItems({"Set Block", "Set Texture Floor", "Set Texture Wall - N", "Set Texture Wall - E",
                               "Set Texture Wall - S", "Set Texture Wall - W", "Set Texture Top",
                               "Set Texture Wall - ALL", "Set Texture Ladder Floor"});
  }
};

}  // namespace

TEST_F(TCommandsFixture, ZoomReadsTheTextAndStaysAboveZero) {
  struct TCase {
    const char* Text;
    void (TForm1::*Command)();
    const char* Shown;
    float Scale;
    const char* Label;
  };
  // Each case types Text, runs Command and expects the text, scale and label after it. Scale is
  // the percent over 100 (250 gives 2.5); unreadable text gives 1.0 and stays as typed; the up
  // button turns 1000 into 1010; the down button stops at 10, from 15 or from 10; zero and below
  // give the floor 0.01 while the text is left alone.
  const TCase Cases[] = {
      {"abc", &TForm1::ComboBoxZoomChange, "abc", 1.0f, "x 1.00"},
      {"250", &TForm1::ComboBoxZoomChange, "250", 2.5f, "x 2.50"},
      {"1000", &TForm1::SpeedButton21Click, "1010", 10.1f, "x 10.10"},
      {"10", &TForm1::SpeedButton22Click, "10", 0.1f, "x 0.10"},
      {"15", &TForm1::SpeedButton22Click, "10", 0.1f, "x 0.10"},
      {"0", &TForm1::ComboBoxZoomChange, "0", 0.01f, "x 0.01"},
      {"-40", &TForm1::ComboBoxZoomChange, "-40", 0.01f, "x 0.01"},
  };
  for (const TCase& C : Cases) {
    Form.ComboBoxZoom->SetText(C.Text);
    (Form.*C.Command)();
    EXPECT_EQ(Form.ComboBoxZoom->Text(), C.Shown) << C.Text;
    EXPECT_FLOAT_EQ(Form.ViewScale, C.Scale) << C.Text;
    EXPECT_EQ(Form.LabelScale->Caption(), C.Label) << C.Text;
  }
}

TEST_F(TCommandsFixture, FaceComboChoosesTheFaceAction) {
  // The action index for each combo item in its order: Floor 1, Wall ALL 7, Ladder 8, then walls
  // N, E, S, W as 2 to 5 and Top 6.
  const int Expected[] = {1, 7, 8, 2, 3, 4, 5, 6};
  for (int I = 0; I < 8; ++I) {
    Form.ComboBoxSetTexture->SetItemIndex(I);
    Form.ComboBoxSetTextureChange();
    EXPECT_EQ(Form.RGAction->ItemIndex(), Expected[I]) << "item " << I;
  }
  // With no item chosen the action falls to 6, the same as Top.
  Form.ComboBoxSetTexture->SetItemIndex(-1);
  Form.ComboBoxSetTextureChange();
  EXPECT_EQ(Form.RGAction->ItemIndex(), 6);
}

// MoveShadow starts on; turning either shadow mode on turns the other off with its check mark, and
// a second MoveShadow click leaves both off.
TEST_F(TCommandsFixture, ShadowSwitchesAreNeverBothOn) {
  ASSERT_TRUE(Form.MoveShadow);
  Form.AnimateShadow1Click();
  EXPECT_TRUE(Form.AnimateShadow);
  EXPECT_FALSE(Form.MoveShadow);
  EXPECT_FALSE(Form.MoveShadow1->Checked());
  Form.MoveShadow1Click();
  EXPECT_TRUE(Form.MoveShadow);
  EXPECT_FALSE(Form.AnimateShadow);
  EXPECT_FALSE(Form.AnimateShadow1->Checked());
  Form.MoveShadow1Click();
  EXPECT_FALSE(Form.MoveShadow);
  EXPECT_FALSE(Form.AnimateShadow);
  const bool Was = Form.ShadowOn;
  Form.Shadow1Click();
  EXPECT_EQ(Form.ShadowOn, !Was);
  EXPECT_EQ(Form.Shadow1->Checked(), !Was);
  Form.Light1Click();
  EXPECT_TRUE(Form.LightOn);
}

TEST_F(TCommandsFixture, FieldOfViewEntriesAreOneRadioGroup) {
  // A direct handler call, and below a menu trigger, must both leave just one field-of-view entry
  // checked.
  Form.N601Click();
  EXPECT_FLOAT_EQ(Form.Fov, 60);
  EXPECT_TRUE(Form.N601->Checked());
  EXPECT_FALSE(Form.Default1->Checked());
  Form.N901->trigger();  // as from the menu: the handler sets the marks
  EXPECT_FLOAT_EQ(Form.Fov, 90);
  EXPECT_TRUE(Form.N901->Checked());
  EXPECT_FALSE(Form.N601->Checked());
}

// Both lists show editor layers top first: with 4 storage layers item 0 is storage layer 4 and
// item 1 storage layer 3. The ground, storage layer 1, has no entry, so no toggle can hide it.
TEST_F(TCommandsFixture, VisibleLayerToggleFollowsTheCheckListAndSparesTheGround) {
  Tblock3d& M = *Form.MainMap;
  M.SetSize(4, 3, 3);
  Form.CheckListBoxLayer->SetItems({"Layer 3", "Layer 2", "Layer 1"});
  Form.ComboBoxEx1->ClearItems();
  for (int I = 0; I < 3; ++I) {
    Form.CheckListBoxLayer->SetChecked(I, true);
    Form.ComboBoxEx1->AddItemEx("Layer " + std::to_string(3 - I), 3, 3);
  }
  for (int L = 1; L <= 4; ++L) M.SetLayerVisible(L, true);
  Form.ComboBoxEx1->SetItemIndex(1);  // storage layer 3
  Form.ComboBoxEx1Select();
  EXPECT_FALSE(M.IsLayerVisible(3));
  EXPECT_TRUE(M.IsLayerVisible(2));
  EXPECT_TRUE(M.IsLayerVisible(4));
  EXPECT_TRUE(M.IsLayerVisible(1));
  // Image index 0 and a cleared check mark are how both lists show the layer as hidden; a second
  // select shows it again.
  EXPECT_EQ(Form.ComboBoxEx1->ImageIndex(1), 0);
  EXPECT_FALSE(Form.CheckListBoxLayer->Checked(1));
  Form.ComboBoxEx1Select();
  EXPECT_TRUE(M.IsLayerVisible(3));
}

// The map has 3 storage layers of 4 x 4, layer 2 filled with type 1 and a block 9 at (3, 2, 2);
// asking for 3 editor layers gives 4 storage layers.
TEST_F(TCommandsFixture, ResizeIsOneUndoStep) {
  Tblock3d& M = *Form.MainMap;
  M.EnableHistory();
  M.SetSize(3, 4, 4);
  M.FillLayer(2, 1);
  M.SetBlock(3, 2, 2, 0, 9);
  M.History->Clear();
  TFormNewMap& Dlg = Form.NewMapForm();
  // The dialog runs modally inside ChangeMapDimesion1Click, so its answer is queued beforehand and
  // runs once the dialog's event loop spins.
  QTimer::singleShot(0, &Dlg, [&Dlg] {
    Dlg.EditMapLayer->setText("3");
    Dlg.EditMapWidth->setText("6");
    Dlg.EditMapHeight->setText("5");
    Dlg.Button1Click();
  });
  Form.ChangeMapDimesion1Click();
  EXPECT_EQ(Dlg.windowTitle(), "Resize Map");
  EXPECT_EQ(M.Map.D0, 4);
  EXPECT_EQ(M.Map.D1, 6);
  EXPECT_EQ(M.Map.D2, 5);
  EXPECT_EQ(M.Map.Cell(2, 6, 5).BlockType, 1);  // a new cell of the first editor layer
  EXPECT_EQ(M.Map.Cell(4, 6, 5).BlockType, 0);
  EXPECT_EQ(M.Map.Cell(3, 2, 2).BlockType, 9);
  // The whole resize, new cells and all, is recorded as one history step, so one undo brings back
  // 3 x 4 and keeps the block.
  EXPECT_EQ(M.History->Count(), 1);
  Form.Undo1Click();
  EXPECT_EQ(M.Map.D0, 3);
  EXPECT_EQ(M.Map.D1, 4);
  EXPECT_EQ(M.Map.Cell(3, 2, 2).BlockType, 9);

  // Cancel changes nothing.
  QTimer::singleShot(0, &Dlg, [&Dlg] { Dlg.Button2Click(); });
  // Cancel leaves the width at 4, the size after the undo.
  Form.ChangeMapDimesion1Click();
  EXPECT_EQ(M.Map.D1, 4);
}

TEST_F(TCommandsFixture, SidePanelAndTools) {
  // The button toggles the side panel between width 0 and 276.
  Form.SpeedButton23->Click();  // up: hidden
  EXPECT_FALSE(Form.SidePanelOn);
  EXPECT_EQ(Form.Panel1->width(), 0);
  Form.SpeedButton23->Click();
  EXPECT_TRUE(Form.SidePanelOn);
  EXPECT_EQ(Form.Panel1->width(), 276);

  Form.SpeedButton11Click();  // Mark
  EXPECT_EQ(Form.ToolMode, KToolMark);
  Form.SpeedButton14Click();  // BlockEdit: the block tool, shown down
  EXPECT_EQ(Form.EditMode, KEditCells);
  EXPECT_TRUE(Form.SpeedButton14->Down());
  EXPECT_FALSE(Form.SpeedButton11->Down());
  EXPECT_EQ(Form.RGAction->ItemIndex(), 0);
  // Choosing the block tool also selects the first action and page 3.
  EXPECT_EQ(Form.PageControl1->ActivePageIndex(), 3);
  Form.SpeedButton15Click();  // TextureEdit
  EXPECT_EQ(Form.EditMode, KEditCells);
  EXPECT_TRUE(Form.SpeedButton15->Down());
  EXPECT_FALSE(Form.SpeedButton14->Down());
  const bool Grid = Form.GridOn;
  Form.SpeedButton17->Click();
  EXPECT_EQ(Form.GridOn, !Grid);
  EXPECT_EQ(Form.SpeedButton17->Down(), !Grid);
}

// The cursor is set to a cross before each case, so a case expecting the cross proves the tool
// kept it. Of the six grouped buttons exactly the case's button must be down.
TEST_F(TCommandsFixture, SetToolSetsTheModeTheToolTheCursorAndTheOneButtonDown) {
  // The paste and component tools keep the cursor they find (here a cross).
  struct TCase {
    int Mode, Tool;
    Qt::CursorShape Cursor;
    TSpeedButton* TForm1::*Button;
  };
  const TCase Cases[] = {
      {KEditCells, KToolNone, Qt::ArrowCursor, &TForm1::SpeedButton15},
      {KEditObjects, KToolNone, Qt::PointingHandCursor, &TForm1::SpeedButton16},
      {KEditTools, KToolMark, Qt::PointingHandCursor, &TForm1::SpeedButton11},
      {KEditTools, KToolPaste, Qt::CrossCursor, &TForm1::SpeedButton10},
      {KEditTools, KToolComponent, Qt::CrossCursor, &TForm1::SpeedButton14},
      {KEditTools, KToolMoveScreen, Qt::ArrowCursor, &TForm1::SpeedButton20},
  };
  TSpeedButton* TForm1::*const Group[] = {&TForm1::SpeedButton20, &TForm1::SpeedButton14, &TForm1::SpeedButton15,
                                          &TForm1::SpeedButton16, &TForm1::SpeedButton11, &TForm1::SpeedButton10};
  for (const TCase& C : Cases) {
    SCOPED_TRACE((Form.*C.Button)->objectName().toStdString());
    Form.PanelScreen->setCursor(Qt::CrossCursor);
    Form.SetTool(C.Mode, C.Tool);
    EXPECT_EQ(Form.EditMode, C.Mode);
    EXPECT_EQ(Form.ToolMode, C.Tool);
    EXPECT_EQ(Form.PanelScreen->cursor().shape(), C.Cursor);
    for (TSpeedButton* TForm1::*B : Group)
      EXPECT_EQ((Form.*B)->Down(), B == C.Button) << (Form.*B)->objectName().toStdString();
  }
}

TEST_F(TCommandsFixture, TheBusyGuardEndsWithReadyAndTheCursorBackAlsoWhenTheCommandFails) {
  // The status text is read from the status bar's first panel.
  auto Status = [&] { return Form.StatusBar1->PanelText(0); };
  for (const bool Fails : {false, true}) {
    SCOPED_TRACE(Fails);
    Form.FileName = "keep.vog";
    try {
      // With true the guard also sets the title from FileName, as "Kavrosmith - keep.vog" below
      // shows.
      TBusyGuard Busy{Form, true};
      Busy.Working("Loading x", Qt::WaitCursor);
      EXPECT_EQ(Status(), "Working.. Loading x ..");
      ASSERT_NE(QApplication::overrideCursor(), nullptr);
      EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
      // A second Working changes the cursor shape in place; after the scope no override cursor is
      // left, so it was restored once, not stacked.
      Busy.Working("Loading y", Qt::BusyCursor);
      EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::BusyCursor);
      // Throwing leaves the scope by unwinding, so the guard's destructor must reset the status
      // and cursor on that path too.
      if (Fails) throw std::runtime_error("broken");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(Status(), "Ready.");
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "one restore per scope";
    EXPECT_EQ(Form.windowTitle().toStdString(), "Kavrosmith - keep.vog");
  }
  // Without a cursor the user's stays; without the caption the title stays.
  Form.setWindowTitle("title");
  {
    // No cursor and no title flag: the guard leaves both as it finds them.
    TBusyGuard Busy{Form};
    Busy.Working("Copy Mark");
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  }
  EXPECT_EQ(Status(), "Ready.");
  EXPECT_EQ(Form.windowTitle().toStdString(), "title");
}

// The middle of the palette's cell in Column (0..2) and Row, in the
// palette's own pixels.
QPoint PaletteCell(const TForm1& F, int Column, int Row) {
  // Three columns: centres at 1/6, 1/2 and 5/6 of the width. Rows are 100 pixels high below an
  // 18-pixel offset, and 50 reaches the middle of a row; column 1, row 2 gives (width / 2, 268).
  return QPoint((2 * Column + 1) * F.PanelBlock->PixelWidth() / 6, (Row * 100) + 18 + 50);
}

TEST_F(TCommandsFixture, PalettePickBuildsTheComponent) {
  Form.BlockDirection = 2;
  Form.ScrollBarBlock->SetMax(23);
  Form.ScrollBarBlock->SetPageSize(4);
  Form.ScrollBarBlock->SetPosition(20);
  // Three types per row, so scroll position 20 makes 60 the first type shown.
  EXPECT_EQ(Form.PaletteFirst, 60);
  const QPoint First = PaletteCell(Form, 0, 0);
  // A right press on the first cell selects type 60 and builds a 1 x 1 component of it that
  // carries direction 2.
  Form.PanelBlockMouseDown(TMouseButton::mbRight, 0, First.x(), First.y());
  EXPECT_EQ(Form.PaletteSelected, 60);
  EXPECT_EQ(Form.ToolMode, KToolComponent);
  const Tblock3d& C = *Form.ComponentMap;
  EXPECT_EQ(C.Map.D0, 1);
  EXPECT_EQ(C.Map.D1, 1);
  EXPECT_EQ(C.Map.Cell(1, 1, 1).BlockType, 60);
  EXPECT_EQ(C.Map.Cell(1, 1, 1).Direction(), 2);
  // Where no type is shown (past type 74), nothing is picked.
  Form.SetTool(KEditTools, KToolMoveScreen);
  // Row 5, column 0 would be type 75, past the last type, so the press changes neither the
  // selection nor the tool.
  const QPoint Past = PaletteCell(Form, 0, 5);  // 60 + 15
  Form.PanelBlockMouseDown(TMouseButton::mbRight, 0, Past.x(), Past.y());
  EXPECT_EQ(Form.PaletteSelected, 60);
  EXPECT_EQ(Form.ToolMode, KToolMoveScreen);
}

// A quick move onto a shape and a press, with no frame drawn in between:
// the press picks the shape under itself, not what the last frame had under
// the pointer, whether the move reached the palette before it or not.
TEST_F(TCommandsFixture, APalettePressPicksTheShapeUnderItWithoutAFrameBetween) {
  struct TCase {
    QPoint MovedTo, Pressed;
    int Type;
  };
  // Here the first type shown is 0, so a cell's type is 3 x row + column: (2, 3) gives 11, (1, 2)
  // gives 7 and (0, 0) gives 0.
  const TCase Cases[] = {
      {PaletteCell(Form, 0, 0), PaletteCell(Form, 2, 3), 11},  // the move stopped short of the shape
      {PaletteCell(Form, 1, 2), PaletteCell(Form, 1, 2), 7},   // on it
      {PaletteCell(Form, 2, 5), PaletteCell(Form, 0, 0), 0},   // back to "None", on purpose
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Type);
    // The tool is reset each time, so reaching KToolComponent shows that this press picked.
    Form.SetTool(KEditTools, KToolMoveScreen);
    Form.PanelBlockMouseMove(0, C.MovedTo.x(), C.MovedTo.y());
    Form.PanelBlockMouseDown(TMouseButton::mbLeft, 0, C.Pressed.x(), C.Pressed.y());
    EXPECT_EQ(Form.PaletteSelected, C.Type);
    EXPECT_EQ(Form.BlockTypeValue(), C.Type);
    EXPECT_EQ(Form.ComponentMap->Map.Cell(1, 1, 1).BlockType, C.Type);
    EXPECT_EQ(Form.ToolMode, KToolComponent);
  }
}

TEST_F(TCommandsFixture, DropsFromOtherSourcesAreRefused) {
  QObject Foreign;
  // Accept starts true so a refusal must clear it. Only the block palette and a source named
  // KDragSourcePicker are taken; a foreign object and null are refused.
  bool Accept = true;
  Form.PanelScreenDragOver(&Foreign, 10, 10, Accept);
  EXPECT_FALSE(Accept);
  Form.PanelScreenDragOver(nullptr, 10, 10, Accept);
  EXPECT_FALSE(Accept);
  Form.PanelScreenDragOver(Form.PanelBlock, 10, 10, Accept);
  EXPECT_TRUE(Accept);
  QObject Picture;
  Picture.setObjectName(KDragSourcePicker);
  Form.PanelScreenDragOver(&Picture, 10, 10, Accept);
  EXPECT_TRUE(Accept);
}

// The form as start-up leaves it (storage layers from the map's default size).
TEST(CommandsAfterStartUp, ToggleRebuildToggleKeepsTheFirstLayerHidden) {
  TForm1 Form;
  Tblock3d& M = *Form.MainMap;
  // D0 is the top storage layer, shown first in the lists.
  const int D0 = M.Map.D0;
  ASSERT_GE(D0, 3);
  Form.ComboBoxEx1->SetItemIndex(0);  // the top layer
  Form.ComboBoxEx1Select();
  EXPECT_FALSE(M.IsLayerVisible(D0));
  // Rebuilding the lists must keep the hidden state of the top layer, not show it again.
  Form.RefreshHistoryList();  // what every press in the view does
  EXPECT_FALSE(M.IsLayerVisible(D0));
  EXPECT_EQ(Form.ComboBoxEx1->ImageIndex(0), 0);
  EXPECT_FALSE(Form.CheckListBoxLayer->Checked(0));
  Form.ComboBoxEx1->SetItemIndex(1);
  // Hiding the next layer down leaves the top one hidden; toggling the top again shows only it.
  Form.ComboBoxEx1Select();
  EXPECT_FALSE(M.IsLayerVisible(D0));
  EXPECT_FALSE(M.IsLayerVisible(D0 - 1));
  Form.ComboBoxEx1->SetItemIndex(0);
  Form.ComboBoxEx1Select();
  EXPECT_TRUE(M.IsLayerVisible(D0));
  EXPECT_FALSE(M.IsLayerVisible(D0 - 1));
}

TEST(CommandsAfterStartUp, UndoOfALayerCountChangeRebuildsTheLayerLists) {
  TForm1 Form;
  Tblock3d& M = *Form.MainMap;
  const int D0 = M.Map.D0;
  TFormNewMap& Dlg = Form.NewMapForm();
  // Asking for D0 + 2 editor layers gives D0 + 3 storage layers, and the lists hold one entry per
  // editor layer.
  QTimer::singleShot(0, &Dlg, [&Dlg, D0] {
    Dlg.EditMapLayer->setText(QString::number(D0 + 2));
    Dlg.Button1Click();
  });
  Form.ChangeMapDimesion1Click();
  ASSERT_EQ(M.Map.D0, D0 + 3);
  EXPECT_EQ(Form.CheckListBoxLayer->Count(), D0 + 2);
  // Edit the top layer, then undo the resize: the lists shrink and the edit
  // layer is clamped to them.
  Form.ComboBoxEditLayer->SetItemIndex(0);
  Form.ComboBoxEditLayerChange();
  // The top list entry is storage layer D0 + 3.
  EXPECT_EQ(Form.EditLayer, D0 + 3);
  Form.Undo1Click();
  EXPECT_EQ(M.Map.D0, D0);
  // Undo rebuilds the lists for D0 storage layers, D0 - 1 entries, and brings the edit layer back
  // between 2 and D0.
  EXPECT_EQ(Form.CheckListBoxLayer->Count(), D0 - 1);
  EXPECT_EQ(Form.ComboBoxEditLayer->Count(), D0 - 1);
  EXPECT_LE(Form.EditLayer, D0);
  EXPECT_GE(Form.EditLayer, 2);
}

TEST(Menus, CaptionsShortcutsAndHiddenEntries) {
  TForm1 Form;
  struct TCase {
    TMenuItem* Item;
    const char* Caption;
    const char* Shortcut;
    bool Visible;
  };
  // Captions keep their & marks; shortcuts compare as QKeySequence text, empty when none.
  const TCase Cases[] = {
      {Form.New1, "&New ..", "Ctrl+N", true},     {Form.Save1, "&Save ..", "F2", true},
      {Form.Load1, "&Load ..", "F3", true},       {Form.Exit1, "E&xit", "Alt+F4", true},
      {Form.Copy1, "&Copy", "Ctrl+C", true},      {Form.Cut1, "C&ut", "Ctrl+X", true},
      {Form.Paste1, "&Paste", "Ctrl+V", true},    {Form.Bump1, "&Bump", "", false},
      {Form.Light1, "&Light", "", false},         {Form.MoveShadow1, "&MoveShadow", "", false},
      {Form.rueReflection1, "Reflection[1.0]", "", false}, {Form.Textures1, "&Textures..", "", false},
      {Form.ReCreateBumpMap1, "ReCreate Bump Map", "", false}, {Form.Wave1, "&Wave", "", true},
  };
  for (const TCase& C : Cases) {
    ASSERT_NE(C.Item, nullptr) << C.Caption;
    EXPECT_EQ(C.Item->text().toStdString(), C.Caption);
    EXPECT_EQ(C.Item->shortcut().toString().toStdString(), C.Shortcut) << C.Caption;
    EXPECT_EQ(C.Item->isVisible(), C.Visible) << C.Caption;
  }
  // Start-up state of the check marks, and a menu click that leaves the mark
  // to its handler.
  EXPECT_TRUE(Form.Wave1->Checked());
  EXPECT_TRUE(Form.Shadow1->Checked());
  // A menu trigger flips both the form's mark and the action's own checked state.
  Form.Wave1->trigger();
  EXPECT_FALSE(Form.Wave1->Checked());
  EXPECT_FALSE(Form.Wave1->isChecked());
  Form.Wave1->trigger();
  EXPECT_TRUE(Form.Wave1->isChecked());
}

// Options and Block Commands open centred over the main window, in front and
// active, wherever the main window stands; Escape closes them, and the next
// open centres them again.
TEST(ToolWindows, OpenCentredOverTheMainWindowAndEscapeClosesThem) {
  TForm1 Form;
  Form.show();
  struct TCase {
    void (TForm1::*Command)();
    QWidget* (*Window)(TForm1&);
  };
  const TCase Cases[] = {
      {&TForm1::Options1Click, [](TForm1& F) -> QWidget* { return &F.OptionsForm(); }},
      {&TForm1::Commands1Click, [](TForm1& F) -> QWidget* { return &F.BlockCMDForm(); }},
  };
  // Two main-window positions show each opening centres anew instead of reusing the last place.
  for (const QPoint At : {QPoint(240, 160), QPoint(20, 40)}) {
    Form.move(At);
    for (const TCase& C : Cases) {
      Form.activateWindow();
      // Each command is run from an active main window, as from its menu.
      ASSERT_TRUE(QTest::qWaitForWindowActive(&Form));
      (Form.*C.Command)();
      QWidget* W = C.Window(Form);
      SCOPED_TRACE(W->objectName().toStdString());
      // A window with a transient parent counts as active with it: wait for
      // the window itself.
      ASSERT_TRUE(QTest::qWaitFor([W] { return QApplication::activeWindow() == W; }, 20000));
      // Frame geometry includes the window decoration; centres may differ by up to 2 pixels in
      // all.
      const QPoint Off = W->frameGeometry().center() - Form.frameGeometry().center();
      EXPECT_LE(Off.manhattanLength(), 2) << Off.x() << ", " << Off.y();
      // Escape must hide the window, so the next open shows it again.
      QTest::keyClick(W, Qt::Key_Escape);
      EXPECT_FALSE(W->isVisible());
    }
  }
  Form.hide();
}
