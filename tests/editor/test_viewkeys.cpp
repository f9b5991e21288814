// The main window as a user drives it with mouse and keys: the visible-layer
// combo's pictures and picks, the walk mode entries, and keys over the view
// that must not reach the menu bar.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QMenuBar>
#include <QProcess>
#include <QTest>

#include "editor/Unit1.h"
#include "platform/uglpanel.h"
#include "wait_for.h"

namespace {

bool HaveXdotool() { return QProcess::execute("xdotool", {"version"}) == 0; }

// The pointer moves to P and clicks there, through the window system.
void ClickAt(QPoint P, bool Move = true) {
  if (Move) QProcess::execute("xdotool", {"mousemove", QString::number(P.x()), QString::number(P.y())});
  QTest::qWait(150);
  QProcess::execute("xdotool", {"click", "1"});
  QTest::qWait(150);
}

std::string Images(const TComboBoxEx& C) {
  std::string S;
  for (int I = 0; I < C.Count(); ++I) S += std::to_string(C.ImageIndex(I));
  return S;
}

}  // namespace

// Each pick with the mouse toggles the picked layer, also a click on the item
// the list opened under the pointer; a shown and a hidden layer look unlike;
// a press in the view, which rebuilds the lists, toggles nothing.
TEST(VisibleLayerCombo, EveryMousePickTogglesAndShowsTheState) {
  if (!HaveXdotool()) GTEST_SKIP() << "xdotool is not installed";
  TForm1 F;
  ASSERT_TRUE(ShowActive(F));
  TComboBoxEx& C = *F.ComboBoxEx1;
  ASSERT_GE(C.Count(), 3);
  EXPECT_GT(C.iconSize().width(), 0);
  const QImage Shown = C.itemIcon(0).pixmap(16, 16).toImage();
  EXPECT_FALSE(Shown.isNull());
  const std::string AllShown(C.Count(), '3');
  EXPECT_EQ(Images(C), AllShown);

  const QPoint Combo = C.mapToGlobal(C.rect().center());
  int Picked = -1;
  for (int Round = 0; Round < 2; ++Round) {
    SCOPED_TRACE(Round);
    // Open the list, then click where the pointer stands.
    ClickAt(Combo);
    QAbstractItemView* V = C.view();
    int Under = -1;
    ASSERT_TRUE(WaitFor([&] {
      Under = V->isVisible() ? V->indexAt(V->viewport()->mapFromGlobal(Combo)).row() : -1;
      return Under >= 0;
    }));
    if (Round == 1) {
      EXPECT_EQ(Under, Picked) << "the list opens with the picked item under the pointer";
    }
    Picked = Under;
    ClickAt(Combo, false);
    ASSERT_TRUE(WaitFor([&] { return !C.view()->isVisible(); }));
    const int Layer = F.MainMap->Map.D0 - Under;
    EXPECT_EQ(F.MainMap->IsLayerVisible(Layer), Round == 1);
    EXPECT_EQ(C.ImageIndex(Under), Round == 1 ? 3 : 0);
    EXPECT_EQ(F.CheckListBoxLayer->Checked(Under), Round == 1);
    if (Round == 0) {
      const QImage Hidden = C.itemIcon(Under).pixmap(16, 16).toImage();
      EXPECT_FALSE(Hidden.isNull());
      EXPECT_NE(Hidden, Shown);
      // A press in the view sets the combo's item from the program.
      const std::string Before = Images(C);
      const QPoint Mid = F.PanelScreen->rect().center();
      F.PanelScreenMouseDown(TMouseButton::mbRight, 0, Mid.x(), Mid.y());
      F.PanelScreenMouseUp(TMouseButton::mbRight, 0, Mid.x(), Mid.y());
      EXPECT_EQ(Images(C), Before);
      EXPECT_FALSE(F.MainMap->IsLayerVisible(Layer));
      // The user's next pick goes to the same item.
      C.SetItemIndex(Under);
    }
  }
  EXPECT_EQ(Images(C), AllShown);
  F.hide();
}

// The two walk variants are checkable ViewPort entries with keys of their
// own; they run the hidden buttons, so one ends the other, a second press
// ends walk mode and Escape does too; the status bar tells how to walk
// through other commands; the keyboard stays on the walk keys' edit.
TEST(WalkEntries, RunTheButtonsTellHowToWalkAndEscapeLeaves) {
  TForm1 F;
  ASSERT_TRUE(ShowActive(F));
  QMenu* ViewPort = nullptr;
  for (QAction* A : F.menuBar()->actions())
    if (A->text() == "ViewPort") ViewPort = A->menu();
  ASSERT_NE(ViewPort, nullptr);
  for (TMenuItem* Item : {F.WalkTurning1, F.WalkFourWays1}) {
    ASSERT_NE(Item, nullptr);
    EXPECT_TRUE(ViewPort->actions().contains(Item));
    EXPECT_TRUE(Item->isCheckable());
    EXPECT_TRUE(Item->isVisible());
    EXPECT_FALSE(Item->shortcut().isEmpty());
  }
  // No key runs two commands.
  std::map<std::string, std::string> Owner;
  for (QAction* A : F.findChildren<QAction*>())
    for (const QKeySequence& K : A->shortcuts()) {
      const std::string Key = K.toString().toStdString();
      EXPECT_TRUE(Owner.emplace(Key, A->objectName().toStdString()).second)
          << Key << " runs " << Owner[Key] << " and " << A->objectName().toStdString();
    }

  auto Hint = [&] { return F.StatusBar1->PanelText(KCursorPanel); };
  QTest::keySequence(F.windowHandle(), F.WalkTurning1->shortcut());
  EXPECT_TRUE(F.WalkOn);
  EXPECT_EQ(F.WalkKind, 0);
  EXPECT_TRUE(F.SpeedButtonWALKMODE->Down());
  EXPECT_TRUE(F.WalkTurning1->isChecked());
  EXPECT_FALSE(F.WalkFourWays1->isChecked());
  EXPECT_NE(Hint().find("Left and Right turn"), std::string::npos) << Hint();
  EXPECT_NE(Hint().find("Esc"), std::string::npos) << Hint();
  EXPECT_TRUE(WaitFor([&] { return F.EditKEYDOWN->hasFocus(); }));

  F.WalkFourWays1->trigger();
  EXPECT_TRUE(F.WalkOn);
  EXPECT_EQ(F.WalkKind, 1);
  EXPECT_FALSE(F.SpeedButtonWALKMODE->Down());
  EXPECT_TRUE(F.SpeedButtonWALKMODE2->Down());
  EXPECT_FALSE(F.WalkTurning1->isChecked());
  EXPECT_TRUE(F.WalkFourWays1->isChecked());
  EXPECT_NE(Hint().find("arrow keys walk"), std::string::npos) << Hint();
  // Other commands' status texts and frames leave the hint.
  F.ReloadTextures1Click();
  F.Timer1Timer();
  EXPECT_NE(Hint().find("arrow keys walk"), std::string::npos) << Hint();
  // A click in the view keeps the keyboard on the walk keys.
  const QPoint Mid = F.PanelScreen->rect().center();
  QTest::mouseClick(F.PanelScreen, Qt::RightButton, {}, Mid);
  EXPECT_TRUE(F.EditKEYDOWN->hasFocus());
  QTest::keyClick(F.windowHandle(), Qt::Key_Escape);
  EXPECT_FALSE(F.WalkOn);
  EXPECT_FALSE(F.SpeedButtonWALKMODE2->Down());
  EXPECT_FALSE(F.WalkFourWays1->isChecked());
  EXPECT_EQ(Hint().find("Walk mode"), std::string::npos) << Hint();

  // The lowered one pressed again ends walk mode.
  F.WalkTurning1->trigger();
  EXPECT_TRUE(F.WalkOn);
  F.WalkTurning1->trigger();
  EXPECT_FALSE(F.WalkOn);
  EXPECT_FALSE(F.WalkTurning1->isChecked());
  EXPECT_FALSE(F.SpeedButtonWALKMODE->Down());
  F.hide();
}

// After a menu closed with Escape, a click in the view takes the keyboard:
// Down and a letter open, move through and trigger nothing of the menu bar,
// while the shortcuts still run their commands.
TEST(ViewKeys, AfterAMenuClosedWithEscapeKeysOverTheViewLeaveTheMenus) {
  TForm1 F;
  ASSERT_TRUE(ShowActive(F));
  QMenuBar* Bar = F.menuBar();
  QAction* File = Bar->actions().at(0);
  QTest::mouseClick(Bar, Qt::LeftButton, {}, Bar->actionGeometry(File).center());
  ASSERT_TRUE(WaitFor([] { return QApplication::activePopupWidget() != nullptr; }));
  QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
  ASSERT_TRUE(WaitFor([] { return QApplication::activePopupWidget() == nullptr; }));

  const QPoint Mid = F.PanelScreen->rect().center();
  QTest::mouseClick(F.PanelScreen, Qt::RightButton, {}, Mid);
  EXPECT_TRUE(F.PanelScreen->hasFocus());
  ASSERT_TRUE(F.Wave1->Checked());
  for (Qt::Key K : {Qt::Key_Down, Qt::Key_W, Qt::Key_Right, Qt::Key_Return, Qt::Key_S}) {
    QTest::keyClick(F.windowHandle(), K);
    QTest::qWait(20);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << K;
    EXPECT_EQ(Bar->activeAction(), nullptr) << K;
  }
  EXPECT_TRUE(F.Wave1->Checked());
  EXPECT_TRUE(F.Shadow1->Checked());

  // The shortcuts still reach their commands: Undo takes back a block.
  Tblock3d& M = *F.MainMap;
  M.SetBlock(3, 2, 2, 0, 7);
  QTest::keyClick(F.windowHandle(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(M.Map.Cell(3, 2, 2).BlockType, 0);
  // And from the walk keys' edit as well.
  QTest::keyClick(F.windowHandle(), Qt::Key_F7);
  ASSERT_TRUE(F.WalkOn);
  ASSERT_TRUE(WaitFor([&] { return F.EditKEYDOWN->hasFocus(); }));
  M.SetBlock(3, 2, 2, 0, 7);
  QTest::keyClick(F.windowHandle(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(M.Map.Cell(3, 2, 2).BlockType, 0);
  QTest::keyClick(F.windowHandle(), Qt::Key_Escape);
  EXPECT_FALSE(F.WalkOn);
  F.hide();
}

// Every tool button the user sees tells what it does, the side-panel button
// without a caption included.
TEST(ToolButtons, EveryShownButtonHasATooltip) {
  TForm1 F;
  ASSERT_TRUE(ShowActive(F));
  int Shown = 0;
  for (TSpeedButton* B : F.findChildren<TSpeedButton*>()) {
    if (!B->isVisible()) continue;
    ++Shown;
    EXPECT_FALSE(B->toolTip().isEmpty()) << B->objectName().toStdString();
  }
  EXPECT_GE(Shown, 20);
  EXPECT_FALSE(F.SpeedButton23->toolTip().isEmpty());
  F.hide();
}
