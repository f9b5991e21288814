// The texture picker: selection, scrolling, the thumbnails drawn through
// its own page of the pixel library, and the press that starts texture
// editing.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QTest>
#include <functional>
#include <memory>

#include "editor/Unit1.h"
#include "editor/Unit3.h"
#include "platform/uglpanel.h"
#include "platform/uimage.h"
#include "raster/uimagetarget.h"
#include "view/utextures.h"
#include "view_camera.h"
#include "wait_for.h"

namespace {

// A set of Count entries; entry I holds a W x H picture when HasPixels(I),
// whose pixel (row, column) is (column x 4, row x 4, I) (wrapping at 256).
std::unique_ptr<TTextureS> MakeSet(int Count, int W = 64, int H = 64,
                                   const std::function<bool(int)>& HasPixels = [](int) { return true; }) {
  auto Set = std::make_unique<TTextureS>();
  for (int I = 1; I <= Count; ++I) {
    Set->Add("t" + std::to_string(I));
    if (!HasPixels(I)) continue;
    TPixelBuffer Px(static_cast<size_t>(W) * H * 4);
    for (int Row = 0; Row < H; ++Row)
      for (int Col = 0; Col < W; ++Col) {
        uint8_t* P = &Px[(static_cast<size_t>(Row) * W + Col) * 4];
        P[0] = static_cast<uint8_t>(Col * 4);
        P[1] = static_cast<uint8_t>(Row * 4);
        P[2] = static_cast<uint8_t>(I);
        P[3] = 0;
      }
    Set->Pixels[I][0] = std::move(Px);
    Set->Width[I][0] = W;
    Set->Height[I][0] = H;
    Set->Size[I][0] = W * H * 4;
  }
  return Set;
}

// A colour as the 565 round trip of the picker gives it back.
QColor Via565(int R, int G, int B) { return QColor((R >> 3) * 8, (G >> 3) * 8, (B >> 3) * 8); }

const QColor KYellow(248, 248, 0), KWhite(248, 252, 248), KBlack(0, 0, 0);

struct PickerTest : ::testing::Test {
  TFormSelTexture Picker;
  std::unique_ptr<TTextureS> Set;
  void Use(std::unique_ptr<TTextureS> S) {
    Set = std::move(S);
    Picker.TextureSet = Set.get();
    Picker.Redraw();
  }
  QColor At(int X, int Y) const { return QColor(Picker.ImageTexture->PictureImage().pixel(X, Y)); }
};

}  // namespace

TEST_F(PickerTest, TheWindowHoldsTheGridLessItsHiddenRowsAndTheScrollBar) {
  EXPECT_EQ(Picker.windowTitle(), "FormSelTexture");
  EXPECT_EQ(Picker.ImageTexture->geometry(), QRect(0, 0, 256, 256));
  EXPECT_EQ(Picker.size(), QSize(256 + TFormSelTexture::ScrollBarWidth, 228));
  EXPECT_EQ(Picker.ScrollBarTexture->geometry(), QRect(256, 0, TFormSelTexture::ScrollBarWidth, 228));
  EXPECT_EQ(Picker.ScrollBarTexture->orientation(), Qt::Vertical);
  EXPECT_FALSE(Picker.Panel1->isVisibleTo(&Picker));
  EXPECT_EQ(Picker.Selected, 0);
  EXPECT_EQ(Picker.FirstShown, 1);
  EXPECT_EQ(std::vector<int>({Picker.Rows, Picker.Cols, Picker.CellSize}), std::vector<int>({4, 4, 64}));
}

TEST_F(PickerTest, SelectAtPicksTheCellUnderThePointAndNothingPastTheEnd) {
  Use(MakeSet(10));
  struct TCase {
    int X, Y, Selected;
  };
  const TCase Cases[] = {{0, 0, 1}, {63, 63, 1}, {64, 0, 2}, {255, 10, 4}, {0, 64, 5},
                         {130, 70, 7}, {70, 130, 10}, {130, 130, 0}, {255, 255, 0}};
  for (const TCase& C : Cases) {
    Picker.SelectAt(C.X, C.Y);
    EXPECT_EQ(Picker.Selected, C.Selected) << C.X << "," << C.Y;
  }
  // Nothing selected: no cell is framed in yellow.
  ASSERT_EQ(Picker.Selected, 0);
  for (int Cell = 0; Cell < 10; ++Cell) EXPECT_NE(At(64 * (Cell % 4) + 2, 64 * (Cell / 4) + 30), KYellow) << Cell;
  // Scrolled by one row, the first cell shows entry 5.
  Use(MakeSet(20));
  Picker.ScrollBarTexture->SetPosition(1);
  EXPECT_EQ(Picker.FirstShown, 4);
  Picker.SelectAt(0, 0);
  EXPECT_EQ(Picker.Selected, 5);
}

TEST_F(PickerTest, TheScrollRangeCoversTheRowsPastTheFourth) {
  const std::pair<int, int> Cases[] = {{0, 0}, {1, 0}, {16, 0}, {17, 1}, {20, 1}, {21, 2}, {64, 12}};
  for (const auto& [Count, Max] : Cases) {
    Use(MakeSet(Count, 4, 4));
    EXPECT_EQ(Picker.ScrollBarTexture->Max(), Max) << Count;
  }
  // A smaller set pulls a scrolled bar back, and the redraw that follows
  // shows the set from its start.
  Use(MakeSet(30, 4, 4));
  Picker.ScrollBarTexture->SetPosition(3);
  EXPECT_EQ(Picker.FirstShown, 12);
  Use(MakeSet(8, 4, 4));
  EXPECT_EQ(Picker.ScrollBarTexture->Position(), 0);
  EXPECT_EQ(Picker.FirstShown, 0);
  EXPECT_FALSE(Picker.Redrawing);
}

TEST_F(PickerTest, AnEmptySetLeavesWhatTheBindingDrew) {
  Use(MakeSet(0));
  // Black, with the red format probe and the binding's mark.
  EXPECT_EQ(At(0, 0), QColor(Qt::red));
  EXPECT_EQ(At(1, 1), QColor(Qt::red));
  EXPECT_EQ(At(100, 100), KBlack);
  EXPECT_EQ(At(ImageTargetMarkX + 1, ImageTargetMarkY + 1), QColor(255, 0, 0));  // the mark's "1"
  EXPECT_EQ(ImageTargetCount(), 0);
  // The same without any set at all.
  Picker.TextureSet = nullptr;
  Picker.Redraw();
  EXPECT_EQ(At(0, 0), QColor(Qt::red));
}

TEST_F(PickerTest, A64PictureIsCopiedColumnForColumnAndRowsSampledDown) {
  Use(MakeSet(2));
  Picker.Selected = 2;
  Picker.Redraw();
  // Cell 0 (entry 1): picture column k - 1 at x = k, picture row 63 j div 64
  // at y = j + 1, inside the frames.
  for (int J = 3; J <= 59; J += 7)
    for (int K = 3; K <= 60; K += 9) {
      const int Row = 63 * J / 64, Col = K - 1;
      EXPECT_EQ(At(K, J + 1), Via565(Col * 4, Row * 4, 1)) << K << "," << J;
    }
  // The picture's first row is drawn twice (y 1, under the frame, and 2),
  // its last row (63) never: the lowest row drawn inside the frame is 60.
  EXPECT_EQ(At(10, 2), Via565(9 * 4, 0, 1));
  EXPECT_EQ(At(10, 3), Via565(9 * 4, 4, 1));
  EXPECT_EQ(At(10, 62), Via565(9 * 4, 60 * 4, 1));
  // The cell's left column and top row stay black; the frames are white one
  // pixel inside, and yellow one further in for the selected entry only.
  EXPECT_EQ(At(0, 30), KBlack);
  EXPECT_EQ(At(30, 0), KBlack);
  EXPECT_EQ(At(1, 30), KWhite);
  EXPECT_EQ(At(63, 30), KWhite);
  EXPECT_EQ(At(30, 63), KWhite);
  EXPECT_NE(At(2, 30), KYellow);
  EXPECT_EQ(At(64 + 1, 30), KWhite);
  EXPECT_EQ(At(64 + 2, 30), KYellow);
  EXPECT_EQ(At(64 + 62, 30), KYellow);
  EXPECT_EQ(At(64 + 30, 2), KYellow);
  EXPECT_EQ(At(64 + 30, 62), KYellow);
  EXPECT_EQ(At(64 + 30, 30), Via565(29 * 4, 63 * 29 / 64 * 4, 2));
}

TEST_F(PickerTest, ThumbnailsOfOtherSizesAndEntriesWithoutPixels) {
  // Entry 2 has no picture: black and without frame. Entry 1 is 256 wide and
  // 16 high; entry 3 is 16 x 16, narrower than its cell.
  auto S = MakeSet(3, 16, 16, [](int I) { return I == 3; });
  {
    auto Wide = MakeSet(1, 256, 16);
    S->Pixels[1][0] = std::move(Wide->Pixels[1][0]);
    S->Width[1][0] = 256;
    S->Height[1][0] = 16;
  }
  Use(std::move(S));
  EXPECT_EQ(At(64 + 1, 30), KBlack);
  EXPECT_EQ(At(64 + 30, 30), KBlack);
  // 256 wide: column 4 k - 1; 16 high: row 15 j div 64.
  EXPECT_EQ(At(20, 41), Via565((4 * 20 - 1) * 4 % 256, (15 * 40 / 64) * 4, 1));
  // 16 wide: column k div 4 - 1, the first columns held at column 0.
  EXPECT_EQ(At(128 + 2, 30), Via565(0, (15 * 29 / 64) * 4, 3));
  EXPECT_EQ(At(128 + 3, 30), Via565(0, (15 * 29 / 64) * 4, 3));
  EXPECT_EQ(At(128 + 40, 30), Via565((40 / 4 - 1) * 4, (15 * 29 / 64) * 4, 3));
}

// The press selects and switches the main window to texture editing with the
// face action of the face combo.
TEST(PickerWindow, APressSelectsAndStartsTextureEditing) {
  TForm1 Form;
  Form.Timer1->stop();
  auto Set = MakeSet(6);
  TFormSelTexture& Picker = Form.SelTextureForm();
  Picker.TextureSet = Set.get();
  Picker.Redraw();
  Form.ComboBoxSetTexture->SetItemIndex(3);  // "Wall N"
  Form.EditMode = 99;
  QTest::mousePress(Picker.ImageTexture, Qt::LeftButton, Qt::NoModifier, QPoint(70, 10));
  QTest::mouseRelease(Picker.ImageTexture, Qt::LeftButton, Qt::NoModifier, QPoint(70, 10));
  EXPECT_EQ(Picker.Selected, 2);
  EXPECT_EQ(Form.EditMode, 1);
  EXPECT_TRUE(Form.SpeedButton15->Down());
  EXPECT_EQ(Form.RGAction->ItemIndex(), 2);
  EXPECT_EQ(Form.PaintTextureId(), Form.ComboBoxMapSelTexture->ItemIndex() * 1000 + 2);
  // A press past the last entry selects nothing.
  QTest::mousePress(Picker.ImageTexture, Qt::LeftButton, Qt::NoModifier, QPoint(200, 70));
  QTest::mouseRelease(Picker.ImageTexture, Qt::LeftButton, Qt::NoModifier, QPoint(200, 70));
  EXPECT_EQ(Picker.Selected, 0);
  Picker.TextureSet = nullptr;
}

TEST_F(PickerTest, ANewSetOrSelectionIsDrawnAndTheSameOneNotAgain) {
  auto A = MakeSet(3), B = MakeSet(5, 8, 8);
  Picker.ShowSet(A.get());
  EXPECT_EQ(Picker.Selected, 1) << "none becomes the first";
  EXPECT_EQ(At(2, 30), KYellow);
  // Nothing changed: the picture is left as it is.
  Picker.ImageTexture->Picture().Image().setPixel(30, 30, qRgb(1, 2, 3));
  Picker.ShowSet(A.get());
  EXPECT_EQ(At(30, 30), QColor(1, 2, 3));
  Picker.Selected = 9;
  Picker.ShowSet(B.get());
  EXPECT_EQ(Picker.Selected, 5) << "past the end becomes the last";
  // An 8 x 8 picture: column 30 x 8 div 64 - 1, row 7 x 29 div 64.
  EXPECT_EQ(At(30, 30), Via565((30 * 8 / 64 - 1) * 4, (7 * 29 / 64) * 4, 1));
  EXPECT_EQ(At(2, 64 + 30), KYellow);  // entry 5: second row, first cell
  Picker.ShowSet(nullptr);
  EXPECT_EQ(Picker.Selected, 0);
}

// A real drag with the pointer from the picker onto the view: the pressed
// entry is painted on the face chosen in the face combo of the cell of the
// drop.
TEST(PickerWindow, ATextureDraggedOntoTheViewPaintsTheCellOfTheDrop) {
  if (QProcess::execute("xdotool", {"version"}) != 0) GTEST_SKIP() << "xdotool is not installed";
  auto Form = std::make_unique<TForm1>();
  TForm1& F = *Form;
  ASSERT_TRUE(ShowActive(F));
  F.SpeedButton15->Click();  // "TextureEdit": the Textures tab
  F.ComboBoxMapSelTexture->SetItemIndex(1);
  F.ComboBoxMapSelTextureChange();
  F.ComboBoxSetTexture->SetItemIndex(0);  // "Floor"
  TFormSelTexture& P = F.SelTextureForm();
  ASSERT_TRUE(WaitFor([&] { return P.isVisible() && P.TextureSet && P.TextureSet->Count >= 2; }));
  const int Start = F.FrameCounter;
  ASSERT_TRUE(WaitFor([&] { return F.FrameCounter >= Start + 3; }));

  const int CellX = 6, CellZ = 6, Layer = F.EditLayer;
  ASSERT_NE(F.MainMap->Map.Cell(Layer, CellX, CellZ).TextureId(5), 1002);
  const QPoint Drop = F.PanelScreen->mapToGlobal(CellPoint(F, CellX, CellZ));
  ASSERT_TRUE(F.PanelScreen->rect().contains(CellPoint(F, CellX, CellZ)));
  const QPoint From = P.ImageTexture->mapToGlobal(QPoint(64 + 32, 32));  // entry 2
  const QPoint Mid((From.x() + Drop.x()) / 2, (From.y() + Drop.y()) / 2);
  auto N = [](int V) { return QString::number(V); };
  QProcess Pointer;
  Pointer.start("xdotool", {"mousemove", N(From.x()), N(From.y()), "sleep", "0.5", "mousedown", "1", "sleep", "0.3",
                            "mousemove", N(From.x() - 12), N(From.y() + 12), "sleep", "0.3", "mousemove", N(Mid.x()),
                            N(Mid.y()), "sleep", "0.3", "mousemove", N(Drop.x()), N(Drop.y()), "sleep", "0.3",
                            "mousemove", N(Drop.x() + 1), N(Drop.y()), "sleep", "0.5", "mouseup", "1"});
  ASSERT_TRUE(Pointer.waitForStarted(10000));
  ASSERT_TRUE(WaitFor([&] { return Pointer.state() == QProcess::NotRunning; }, 30000));
  ASSERT_EQ(Pointer.exitCode(), 0) << Pointer.readAllStandardError().toStdString();
  WaitFor([&] { return F.MainMap->Map.Cell(Layer, CellX, CellZ).TextureId(5) == 1002; });

  EXPECT_EQ(P.Selected, 2);
  EXPECT_EQ(F.EditMode, KEditCells);
  EXPECT_EQ(F.MainMap->Map.Cell(Layer, CellX, CellZ).TextureId(5), 1002);
  // Only the cell of the drop.
  EXPECT_NE(F.MainMap->Map.Cell(Layer, CellX + 1, CellZ).TextureId(5), 1002);
  EXPECT_NE(F.MainMap->Map.Cell(Layer, CellX, CellZ + 1).TextureId(5), 1002);
  F.hide();
}

TEST(PickerWindow, ADropOnThePaletteChangesNothing) {
  TForm1 Form;
  Form.Timer1->stop();
  Tblock3d& M = *Form.MainMap;
  const std::vector<int> Before = {M.Map.D0, M.Map.D1, M.Map.D2, M.GetBlockType(2, 3, 3)};
  bool Accept = true;
  Form.PanelBlockDragOver(Form.PanelBlock, 10, 10, Accept);
  EXPECT_FALSE(Accept);
  Form.PanelBlockDragDrop(Form.PanelBlock, 10, 10);
  Form.PanelBlockDragDrop(Form.SelTextureForm().ImageTexture, 10, 10);
  EXPECT_EQ((std::vector<int>{M.Map.D0, M.Map.D1, M.Map.D2, M.GetBlockType(2, 3, 3)}), Before);
  EXPECT_EQ(M.History->Count(), 0);
}
