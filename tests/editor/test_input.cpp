// Mouse input over the 3D view and the edit tools, on the real main window
// with the picking matrices of a known camera looking straight down.
#include <gtest/gtest.h>

#include <vector>

#include "editor/Unit1.h"
#include "editor/Unit3.h"
#include "platform/uglpanel.h"
#include "view_camera.h"

namespace {

// A map of 4 storage layers, 12 x 10 cells, flat ground on storage layer 2,
// edited on storage layer 3; the camera looks straight down at its middle.
struct TInputFixture : ::testing::Test {
  TForm1 Form;
  TFormSelTexture Picker;

  void SetUp() override {
    if (!Form.ClipboardMap) Form.ClipboardMap = TObjRoot::Create<Tblock3d>();
    if (!Form.ComponentMap) Form.ComponentMap = TObjRoot::Create<Tblock3d>();
    Tblock3d& M = *Form.MainMap;
    M.EnableHistory();
    M.SetSize(4, 12, 10);
    M.Clear();
    M.FillLayer(2, 1);
    M.History->Clear();
    Form.RebuildLayerLists();
    SetEditLayer(3);
    Form.FormSelTexture = &Picker;
    Form.gx = 90;
    Form.gy = 0;
    Form.ViewScale = 0.25f;
    Form.CameraTarget = Vec3Make(6, 2, 5);
    Look();
  }
  // Chooses the edit layer as the user does, through the edit combo.
  void SetEditLayer(int Layer) {
    Form.ComboBoxEditLayer->SetItemIndex(Form.MainMap->Map.D0 - Layer);
    Form.ComboBoxEditLayerChange();
  }
  // Stores the matrices of the form's present camera.
  void Look() { SetViewMatrices(Form, 600, 600); }
  Tblock3d& Main() { return *Form.MainMap; }
  const TBlockCell& Cell(int L, int X, int Z) { return Main().Map.Cell(L, X, Z); }

  void Press(int X, int Z, TMouseButton B = TMouseButton::mbLeft, TShiftState S = 0) {
    const QPoint P = CellPoint(Form, X, Z);
    Form.PanelScreenMouseDown(B, S, P.x(), P.y());
  }
  void MoveTo(int X, int Z, TShiftState S = 0) {
    const QPoint P = CellPoint(Form, X, Z);
    Form.PanelScreenMouseMove(S, P.x(), P.y());
  }
  void Release(TMouseButton B = TMouseButton::mbLeft) {
    Form.PanelScreenMouseUp(B, 0, Form.LastX, Form.LastY);
  }
  void Click(int X, int Z) {
    Press(X, Z);
    Release();
  }
};

}  // namespace

TEST_F(TInputFixture, ActionsPaintTheirFaceSlotsWithThePickersTexture) {
  // Texture group "Map01" (ids from 1000) with entry 5 picked; the picker
  // window is never shown, and painting uses its choice all the same.
  Form.ComboBoxMapSelTexture->SetItemIndex(1);
  Picker.Selected = 5;
  struct TCase {
    int Action;
    std::vector<int> Slots;
  };
  const TCase Cases[] = {{1, {5}}, {2, {2}}, {3, {4}}, {4, {1}}, {5, {3}}, {6, {6}}, {7, {1, 2, 3, 4}}, {8, {0}}};
  int X = 1;
  for (const TCase& C : Cases) {
    Form.SetTool(KEditCells);
    Form.RGAction->SetItemIndex(C.Action);
    const TBlockCell Before = Cell(3, X, 4);
    Click(X, 4);
    for (int Slot = 0; Slot <= 6; ++Slot) {
      const bool Painted = std::find(C.Slots.begin(), C.Slots.end(), Slot) != C.Slots.end();
      EXPECT_EQ(Cell(3, X, 4).TextureId(Slot), Painted ? 1005 : Before.TextureId(Slot))
          << "action " << C.Action << " slot " << Slot;
    }
    ++X;
  }
  // Each click is one step of the history, and the press shows it in the
  // history list (the present, 8 steps, the past).
  EXPECT_EQ(Main().History->Count(), 8);
  EXPECT_EQ(Form.ListBoxUNDOREDO->Count(), 10);
}

TEST_F(TInputFixture, SetBlockPlacesTheListTypeAndAPaletteTypePastTheList) {
  Form.SetTool(KEditCells);
  Form.RGAction->SetItemIndex(0);
  Form.BlockDirection = 2;
  Form.ListBoxBlockType->SetItemIndex(7);
  Click(3, 3);
  EXPECT_EQ(Cell(3, 3, 3).BlockType, 7);
  EXPECT_EQ(Cell(3, 3, 3).Direction(), 2);
  // Type 60 has no list item: the list shows none and the type is kept.
  Form.SelectBlockType(60);
  EXPECT_EQ(Form.ListBoxBlockType->ItemIndex(), -1);
  Click(4, 3);
  EXPECT_EQ(Cell(3, 4, 3).BlockType, 60);
  Form.SelectBlockType(12);
  EXPECT_EQ(Form.ListBoxBlockType->ItemIndex(), 12);
  Click(5, 3);
  EXPECT_EQ(Cell(3, 5, 3).BlockType, 12);
  // Nothing lands on other layers.
  EXPECT_EQ(Cell(2, 3, 3).BlockType, 1);
  EXPECT_EQ(Cell(4, 3, 3).BlockType, 0);
}

TEST_F(TInputFixture, ALeftDragEditsEveryCellItPassesUpToTheReleaseCell) {
  Form.SetTool(KEditCells);
  Form.RGAction->SetItemIndex(0);
  Form.SelectBlockType(9);
  Press(2, 2);
  MoveTo(3, 2);
  MoveTo(4, 2);
  Release();
  for (int X : {2, 3, 4}) EXPECT_EQ(Cell(3, X, 2).BlockType, 9) << X;
  EXPECT_EQ(Cell(3, 5, 2).BlockType, 0);
  // Moves without a button edit nothing.
  MoveTo(6, 2);
  EXPECT_EQ(Cell(3, 6, 2).BlockType, 0);
}

TEST_F(TInputFixture, APointThatCannotBePickedEditsNothing) {
  Form.SetTool(KEditCells);
  Form.RGAction->SetItemIndex(0);
  Form.SelectBlockType(9);
  // A collapsed view: every unprojection fails.
  for (double& V : PickModelview) V = 0;
  for (int X = 0; X < 600; X += 150) {
    Form.PanelScreenMouseDown(TMouseButton::mbLeft, 0, X, X);
    Form.PanelScreenMouseMove(0, X + 5, X + 5);
    Form.PanelScreenMouseUp(TMouseButton::mbLeft, 0, X + 5, X + 5);
  }
  EXPECT_EQ(Main().History->Count(), 0);
  Form.SetTool(KEditTools, KToolMark);
  Form.PanelScreenMouseDown(TMouseButton::mbLeft, 0, 300, 300);
  EXPECT_EQ(Form.MarkState, 0);
}

TEST_F(TInputFixture, MarkClicksFixTheCornersCompleteTheBoxAndStartANewMark) {
  Form.SetTool(KEditTools, KToolMark);
  // Before a click the first corner follows the cursor.
  MoveTo(5, 5);
  EXPECT_EQ(Form.MarkState, 0);
  EXPECT_EQ(Form.MarkBox.X1, 5);
  Press(9, 3);
  EXPECT_EQ(Form.MarkState, 1);
  EXPECT_EQ(Form.MouseButtons, 0);
  // Held or not, the second corner follows until the next click.
  MoveTo(6, 6);
  EXPECT_EQ(Form.MarkBox.X2, 6);
  Release();
  Press(2, 7);
  Release();
  EXPECT_EQ(Form.MarkState, 2);
  const TMarkBox B = Form.MarkBox;
  EXPECT_EQ(std::vector<int>({B.X1, B.X2, B.L1, B.L2, B.Z1, B.Z2}), std::vector<int>({2, 9, 2, 2, 3, 7}));
  // A complete mark stays while the cursor moves.
  MoveTo(11, 9);
  EXPECT_EQ(Form.MarkBox.X2, 9);
  // The third click starts a new mark there.
  Press(4, 8);
  EXPECT_EQ(Form.MarkState, 1);
  EXPECT_EQ(Form.MarkBox.X1, 4);
  EXPECT_EQ(Form.MarkBox.X2, 4);
  EXPECT_EQ(Form.MarkBox.Z1, 8);
}

TEST_F(TInputFixture, AMarkCornerOutsideTheMapIsHeldAtItsEdge) {
  Form.SetTool(KEditTools, KToolMark);
  SetEditLayer(2);
  Look();
  Press(-2, 4);
  Release();
  Press(14, 12);
  Release();
  const TMarkBox B = Form.MarkBox;
  EXPECT_EQ(std::vector<int>({B.X1, B.X2, B.L1, B.L2, B.Z1, B.Z2}), std::vector<int>({1, 12, 1, 1, 4, 10}));
}

TEST_F(TInputFixture, StampsHappenOncePerClickAndAreClampedAtTheEdge) {
  // A clipboard of 2 layers, 3 x 2 cells, and the one-cell component.
  Tblock3d& Clip = *Form.ClipboardMap;
  Clip.SetSize(2, 3, 2);
  Clip.Clear();
  for (int X = 1; X <= 3; ++X) Clip.SetBlock(1, X, 1, 0, 20 + X);
  Clip.SetBlock(2, 1, 2, 0, 30);
  Form.SelectBlockType(14);
  Form.ListBoxBlockTypeClick();
  for (const int Tool : {KToolPaste, KToolComponent}) {
    SCOPED_TRACE(Tool);
    SetUp();
    Main().SetTexture(3, 5, 5, 1, 777);
    Main().History->Clear();
    Form.SetTool(KEditTools, Tool);
    // Past the right edge: the corner is held in the last column, and the
    // clipboard's cells beyond the map are skipped.
    Press(13, 5);
    EXPECT_EQ(Form.PasteCell.PasteX, 12);
    EXPECT_EQ(Form.PasteCell.PasteL, 2);
    EXPECT_EQ(Form.PasteCell.PasteZ, 5);
    EXPECT_EQ(Form.MouseButtons, 0);
    if (Tool == KToolPaste) {
      EXPECT_EQ(Cell(3, 12, 5).BlockType, 21);
      EXPECT_EQ(Cell(4, 12, 6).BlockType, 30);
    } else {
      EXPECT_EQ(Cell(3, 12, 5).BlockType, 14);
    }
    // Moving with the button still down stamps nothing more.
    MoveTo(5, 5);
    MoveTo(6, 2);
    Release();
    EXPECT_EQ(Main().History->Count(), 1);
    EXPECT_EQ(Cell(3, 6, 2).BlockType, 0);
    EXPECT_EQ(Form.PasteCell.PasteX, 6);
    // The next click stamps again; the component keeps the cell's textures.
    Click(5, 5);
    EXPECT_EQ(Main().History->Count(), 2);
    EXPECT_EQ(Cell(3, 5, 5).BlockType, Tool == KToolPaste ? 21 : 14);
    EXPECT_EQ(Cell(3, 5, 5).TextureId(1), Tool == KToolPaste ? Clip.Map.Cell(1, 1, 1).TextureId(1) : 777);
  }
}

TEST_F(TInputFixture, TheBlockListRebuildsTheOneCellComponent) {
  Form.ListBoxBlockType->SetItemIndex(23);
  Form.SpeedButton2Click();  // "W"
  EXPECT_EQ(Form.BlockDirection, 3);
  EXPECT_EQ(Form.EditMode, KEditTools);
  EXPECT_EQ(Form.ToolMode, KToolComponent);
  EXPECT_EQ(Form.RGAction->ItemIndex(), 0);
  const Tblock3d& C = *Form.ComponentMap;
  ASSERT_EQ(std::vector<int>({C.Map.D0, C.Map.D1, C.Map.D2}), std::vector<int>({1, 1, 1}));
  EXPECT_EQ(C.Map.Cell(1, 1, 1).BlockType, 23);
  EXPECT_EQ(C.Map.Cell(1, 1, 1).Direction(), 3);
  for (int Slot = 0; Slot <= 6; ++Slot) EXPECT_EQ(C.Map.Cell(1, 1, 1).TextureId(Slot), 0);
  // The direction buttons keep a palette type past the list.
  Form.SelectBlockType(70);
  Form.SpeedButton3Click();  // "E"
  EXPECT_EQ(C.Map.Cell(1, 1, 1).BlockType, 70);
  EXPECT_EQ(C.Map.Cell(1, 1, 1).Direction(), 1);
  struct TCase {
    void (TForm1::*Button)();
    int Direction;
  };
  const TCase Cases[] = {{&TForm1::SpeedButton1Click, 0}, {&TForm1::SpeedButton3Click, 1},
                         {&TForm1::SpeedButton4Click, 2}, {&TForm1::SpeedButton2Click, 3}};
  for (const TCase& K : Cases) {
    (Form.*K.Button)();
    EXPECT_EQ(Form.ComponentMap->Map.Cell(1, 1, 1).Direction(), K.Direction);
  }
}

TEST_F(TInputFixture, ARightDragRotatesAndWithShiftPans) {
  Form.gx = 30;
  Form.gy = 5;
  Look();
  Form.PanelScreenMouseDown(TMouseButton::mbRight, 0, 300, 300);
  Form.PanelScreenMouseMove(0, 290, 300);
  EXPECT_FLOAT_EQ(Form.gy, 355);
  EXPECT_FLOAT_EQ(Form.gx, 30);
  Form.PanelScreenMouseMove(0, 290, 340);
  EXPECT_FLOAT_EQ(Form.gx, 70);
  // Shift held: the target moves, the angles stay.
  const TVector3f Target = Form.CameraTarget;
  Form.PanelScreenMouseMove(ssShift, 250, 340);
  EXPECT_FLOAT_EQ(Form.gy, 355);
  EXPECT_NE(Form.CameraTarget.X, Target.X);
  EXPECT_FLOAT_EQ(Form.CameraTarget.Y, Target.Y);
  Form.PanelScreenMouseUp(TMouseButton::mbRight, 0, 250, 340);
  EXPECT_EQ(Form.MouseButtons, 0);
  EXPECT_EQ(Main().History->Count(), 0);
}

TEST_F(TInputFixture, TheMoveScreenDragPansAndPutsTheBarsUnderTheTarget) {
  Form.SetTool(KEditTools, KToolMoveScreen);
  // Looking straight down with gy 0, a drag to the left shows what lies to
  // the right: the target's x grows.
  Form.PanelScreenMouseDown(TMouseButton::mbLeft, 0, 300, 300);
  Form.PanelScreenMouseMove(0, 200, 300);
  const double Step1 = (12 + 10) / static_cast<double>(Form.ScrollBar1->Max());
  EXPECT_GT(Form.CameraTarget.X, 6);
  EXPECT_EQ(Form.ScrollBar1->Position(), static_cast<int>(Form.CameraTarget.X / Step1));
  // The bar that moved puts its coordinate back on its step.
  EXPECT_NEAR(Form.CameraTarget.X, Step1 * Form.ScrollBar1->Position(), 1e-4);
  EXPECT_EQ(Main().History->Count(), 0);
  // The middle button pans in every tool.
  Form.SetTool(KEditCells);
  const float Z = Form.CameraTarget.Z;
  Form.PanelScreenMouseDown(TMouseButton::mbMiddle, 0, 300, 300);
  Form.PanelScreenMouseMove(0, 300, 250);
  EXPECT_NE(Form.CameraTarget.Z, Z);
  EXPECT_EQ(Main().History->Count(), 0);
}

TEST_F(TInputFixture, ObjectToolsAddOnePerClickAndDelete) {
  auto Objects = [&] {
    int N = 0;
    const Tblock3dmap& M = Main().Map;
    for (int L = 1; L <= M.D0; ++L)
      for (int X = 1; X <= M.D1; ++X)
        for (int Z = 1; Z <= M.D2; ++Z) N += M.Obj(L, X, Z).Count;
    return N;
  };
  Form.SetTool(KEditObjects);
  Form.RadioGroupOBJMaction->SetItemIndex(0);
  Form.CheckBox3DObjs->SetChecked(true);
  Form.ListBoxObjs->SetItemIndex(2);  // "Pine"
  Press(4, 4);
  EXPECT_EQ(Form.MouseButtons, 0);
  MoveTo(5, 4);
  Release();
  EXPECT_EQ(Objects(), 1);
  Form.RadioGroupOBJMaction->SetItemIndex(3);
  Click(4, 4);
  EXPECT_EQ(Objects(), 0);
}

TEST_F(TInputFixture, LayerListsPickTheEditLayerAndVisibility) {
  // Storage layers 4, 3, 2 are items 0, 1, 2.
  ASSERT_EQ(Form.CheckListBoxLayer->Count(), 3);
  Form.CheckListBoxLayer->SetChecked(0, false);
  Form.CheckListBoxLayer->SetItemIndex(1);
  Form.CheckListBoxLayerClick();
  EXPECT_FALSE(Main().IsLayerVisible(4));
  EXPECT_TRUE(Main().IsLayerVisible(3));
  EXPECT_EQ(Form.EditLayer, 3);
  EXPECT_FLOAT_EQ(Form.CameraTarget.Y, 2.5f);
  // An edit combo without a selection gives the top layer and its item.
  Form.ComboBoxEditLayer->SetItemIndex(-1);
  Form.ComboBoxEditLayerChange();
  EXPECT_EQ(Form.EditLayer, 4);
  EXPECT_EQ(Form.ComboBoxEditLayer->ItemIndex(), 0);
  EXPECT_FLOAT_EQ(Form.CameraTarget.Y, 3.5f);
}

TEST_F(TInputFixture, AMapOfTheGroundLayerAloneEditsThatLayer) {
  Main().SetSize(1, 12, 10);
  Form.RebuildLayerLists();
  EXPECT_EQ(Form.ComboBoxEditLayer->Count(), 0);
  EXPECT_EQ(Form.CheckListBoxLayer->Count(), 0);
  Form.ComboBoxEditLayerChange();
  EXPECT_EQ(Form.EditLayer, 1);
  Look();
  Form.SetTool(KEditCells);
  Form.RGAction->SetItemIndex(0);
  Form.SelectBlockType(5);
  Click(2, 2);
  EXPECT_EQ(Cell(1, 2, 2).BlockType, 5);
}

TEST_F(TInputFixture, TheScaleBarSetsTheViewScaleAndItsLabel) {
  Form.TrackBarScale->SetPosition(100);
  EXPECT_FLOAT_EQ(Form.ViewScale, 2.5f);
  EXPECT_EQ(Form.LabelScale->text(), "x 2.50");
  Form.TrackBarScale->SetPosition(40);
  EXPECT_FLOAT_EQ(Form.ViewScale, 1.0f);
  EXPECT_EQ(Form.LabelScale->text(), "x 1.00");
}

// Before any pick, "BlockEdit" places the shape the palette shows selected at
// start-up, not "0-None", which would clear the cell clicked.
TEST_F(TInputFixture, BlockEditBeforeAnyPickPlacesThePalettesSelectedShape) {
  ASSERT_GT(Form.PaletteSelected, 0);
  EXPECT_EQ(Form.ListBoxBlockType->ItemIndex(), Form.PaletteSelected);
  Form.SpeedButton14->Click();  // BlockEdit
  Click(5, 5);
  EXPECT_EQ(Cell(3, 5, 5).BlockType, Form.PaletteSelected);
}

// "BlockEdit" pressed after another tool is the block tool: the next click in
// the view places the palette's shape, without picking it again.
TEST_F(TInputFixture, BlockEditAfterAnotherToolPlacesABlockWithOneClick) {
  // The user picks the shape in the middle column of the third row (type 7).
  Form.PanelBlockMouseDown(TMouseButton::mbLeft, 0, Form.PanelBlock->PixelWidth() / 2, 268);
  ASSERT_EQ(Form.PaletteSelected, 7);
  struct TCase {
    const char* Tool;
    void (TForm1::*Button)();
    int X;
  };
  const TCase Cases[] = {
      {"MoveScreen", &TForm1::SpeedButton20Click, 2},
      {"Mark", &TForm1::SpeedButton11Click, 4},
      {"Paste", &TForm1::SpeedButton10Click, 6},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Tool);
    (Form.*C.Button)();
    Form.SpeedButton14->Click();  // BlockEdit
    EXPECT_EQ(Form.EditMode, KEditCells);
    EXPECT_EQ(Form.RGAction->ItemIndex(), 0);
    EXPECT_EQ(Form.PageControl1->ActivePageCaption(), "Block");
    EXPECT_TRUE(Form.SpeedButton14->Down());
    Click(C.X, 3);
    EXPECT_EQ(Cell(3, C.X, 3).BlockType, 7);
  }
}

// Stamps over cells that already hold the stamped block change nothing and
// leave no undo step: after a long run of clicks over the same few cells,
// every undo undoes one of the cells the user changed, and the history holds
// those edits rather than clicks that changed nothing.
TEST_F(TInputFixture, StampsThatChangeNothingLeaveNoUndoStep) {
  Form.PanelBlockMouseDown(TMouseButton::mbLeft, 0, Form.PanelBlock->PixelWidth() / 2, 268);
  ASSERT_EQ(Form.ToolMode, KToolComponent);
  const int Type = Form.PaletteSelected;
  const int Xs[] = {4, 5, 6};
  for (int I = 0; I < 60; ++I) Click(Xs[I % 3], 3);
  for (int X : Xs) ASSERT_EQ(Cell(3, X, 3).BlockType, Type);
  EXPECT_EQ(Main().History->Count(), 3);

  int Changed = 0;
  for (int I = 0; I < 60; ++I) {
    const std::vector<TBlockCell> Before = Main().Map.Cells;
    Form.Undo1Click();  // Ctrl+Z
    bool Same = true;
    for (size_t K = 0; K < Before.size(); ++K) Same = Same && SameCellBytes(Before[K], Main().Map.Cells[K]);
    if (!Same) ++Changed;
    if (I < 3) {
      EXPECT_FALSE(Same) << "undo " << I + 1 << " undid nothing";
    }
  }
  EXPECT_EQ(Changed, 3);
  for (int X : Xs) EXPECT_EQ(Cell(3, X, 3).BlockType, 0);
}
