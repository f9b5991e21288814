// The texture picker: selection, scrolling, the thumbnails drawn through
// its own page of the pixel library, and the press that starts texture
// editing.
#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <memory>

#include "editor/Unit1.h"
#include "editor/Unit3.h"
#include "platform/uimage.h"
#include "raster/uimagetarget.h"
#include "view/utextures.h"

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
