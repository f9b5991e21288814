// A real drag with the pointer, from the block palette onto the 3D view: the
// block under the pointer in the palette is placed in the cell of the drop.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QTest>
#include <memory>

#include "editor/Unit1.h"
#include "platform/uglpanel.h"
#include "view_camera.h"
#include "wait_for.h"

namespace {

QString Num(int V) { return QString::number(V); }

}  // namespace

TEST(DragAndDrop, ABlockDraggedFromThePaletteIsPlacedWhereItIsDropped) {
  if (QProcess::execute("xdotool", {"version"}) != 0) GTEST_SKIP() << "xdotool is not installed";
  auto Form = std::make_unique<TForm1>();
  TForm1& F = *Form;
  ASSERT_TRUE(ShowActive(F));
  // Edit the empty layer above the ground, and show the palette from type 6.
  F.ComboBoxEditLayer->SetItemIndex(F.ComboBoxEditLayer->Count() - 2);
  F.ComboBoxEditLayerChange();
  F.ScrollBarBlock->SetPosition(2);
  const int Start = F.FrameCounter;
  ASSERT_TRUE(WaitFor([&] { return F.FrameCounter >= Start + 5; }));

  const int CellX = 6, CellZ = 6;
  const QPoint Drop = F.PanelScreen->mapToGlobal(CellPoint(F, CellX, CellZ));
  ASSERT_TRUE(F.PanelScreen->rect().contains(CellPoint(F, CellX, CellZ)));
  const QPoint From = F.PanelBlock->mapToGlobal(QPoint(F.PanelBlock->width() / 6, F.PanelBlock->height() / 10));
  const QPoint Mid((From.x() + Drop.x()) / 2, (From.y() + Drop.y()) / 2);
  // The pointer goes down on the palette, moves past the drag distance, then
  // on to the view, where it is released.
  QProcess Pointer;
  Pointer.start("xdotool", {"mousemove", Num(From.x()), Num(From.y()), "sleep", "0.5", "mousedown", "1", "sleep",
                            "0.3", "mousemove", Num(From.x() + 12), Num(From.y() + 12), "sleep", "0.3", "mousemove",
                            Num(Mid.x()), Num(Mid.y()), "sleep", "0.3", "mousemove", Num(Drop.x()), Num(Drop.y()),
                            "sleep", "0.3", "mousemove", Num(Drop.x() + 1), Num(Drop.y()), "sleep", "0.5", "mouseup",
                            "1"});
  ASSERT_TRUE(Pointer.waitForStarted(10000));
  const int Layer = F.EditLayer;
  ASSERT_TRUE(WaitFor([&] { return Pointer.state() == QProcess::NotRunning; }, 30000));
  ASSERT_EQ(Pointer.exitCode(), 0) << Pointer.readAllStandardError().toStdString();
  WaitFor([&] { return F.MainMap->GetBlockType(Layer, CellX, CellZ) != 0; });

  EXPECT_GE(F.PaletteSelected, 6);
  EXPECT_EQ(F.ToolMode, KToolComponent);
  EXPECT_EQ(F.MainMap->GetBlockType(Layer, CellX, CellZ), F.PaletteSelected);
  F.hide();
}
