// The new-map dialog, the block commands window and the per-map settings file.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTabBar>
#include <QTest>
#include <clocale>
#include <fstream>
#include <sstream>

#include "editor/Unit1.h"
#include "editor/umapsettings.h"
#include "editor/unitblockcmd.h"
#include "editor/unitnewmap.h"
#include "platform/ucontrols.h"
#include "raster/umessages.h"
#include "support/tempdir.h"

TEST(NewMapDialog, OkReadsClampsAndShowsTheValues) {
  struct TCase {
    const char *W, *H, *L;
    int Width, Height, Layers;
  };
  // Width and height are held to 1..200 and layers to at most 12. Unreadable or partly numeric
  // height ("abc", "3x") gives 50, an empty layer count gives 6, and surrounding spaces are
  // accepted (" 7 " gives 7).
  const TCase Cases[] = {
      {"0", "abc", "99", 1, 50, 12},
      {"50", "50", "6", 50, 50, 6},
      {"201", "-5", "", 200, 1, 6},
      {" 7 ", "3x", "12", 7, 50, 12},
  };
  for (const TCase& C : Cases) {
    TFormNewMap Dlg;
    Dlg.EditMapWidth->setText(C.W);
    Dlg.EditMapHeight->setText(C.H);
    Dlg.EditMapLayer->setText(C.L);
    Dlg.Button1Click();
    EXPECT_TRUE(Dlg.Confirmed) << C.W;
    EXPECT_EQ(Dlg.MapWidth, C.Width) << C.W;
    EXPECT_EQ(Dlg.MapHeight, C.Height) << C.H;
    EXPECT_EQ(Dlg.MapLayers, C.Layers) << C.L;
    // The fields are rewritten with the clamped values.
    EXPECT_EQ(Dlg.EditMapWidth->text().toInt(), C.Width);
    EXPECT_EQ(Dlg.EditMapLayer->text().toInt(), C.Layers);
  }
}

TEST(NewMapDialog, CancelAndShowClearConfirmedAndSetValuesClamps) {
  TFormNewMap Dlg;
  Dlg.Button1Click();
  ASSERT_TRUE(Dlg.Confirmed);
  // Showing the dialog clears an earlier confirm, as Cancel does.
  Dlg.FormShow();
  EXPECT_FALSE(Dlg.Confirmed);
  Dlg.Button1Click();
  Dlg.Button2Click();
  EXPECT_FALSE(Dlg.Confirmed);
  // SetValues takes layers, width, height and clamps them the same way: 20 gives 12, 0 gives 1,
  // 500 gives 200, shown in the field.
  Dlg.SetValues(20, 0, 500);
  EXPECT_EQ(Dlg.MapLayers, 12);
  EXPECT_EQ(Dlg.MapWidth, 1);
  EXPECT_EQ(Dlg.MapHeight, 200);
  EXPECT_EQ(Dlg.EditMapHeight->text(), "200");
}

namespace {

// A main window's map of 4 storage layers, 5 x 4 cells, history on.
struct TBlockCmdFixture : ::testing::Test {
  TForm1 Form;
  TFormBlockCMD Cmd;
  void SetUp() override {
    // Cmd works on the main window's map through Main.
    Cmd.Main = &Form;
    Tblock3d& M = *Form.MainMap;
    M.SetSize(4, 5, 4);
    M.EnableHistory();
    M.FillLayer(2, 1);
    // History is cleared after the fill, so Steps counts only what a test does.
    M.History->Clear();
  }
  int Steps() { return Form.MainMap->History->Count(); }
};

}  // namespace

// Shown at its own size, the window shows both tab captions whole.
TEST_F(TBlockCmdFixture, TheWindowShowsBothTabsWhole) {
  Cmd.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Cmd));
  const QTabBar* Bar = Cmd.PageControl1->tabBar();
  ASSERT_EQ(Bar->count(), 2);
  for (int I = 0; I < Bar->count(); ++I) {
    SCOPED_TRACE(Bar->tabText(I).toStdString());
    EXPECT_TRUE(Bar->rect().contains(Bar->tabRect(I)));
    EXPECT_GE(Bar->tabRect(I).width(), Bar->fontMetrics().horizontalAdvance(Bar->tabText(I)));
  }
  Cmd.hide();
}

TEST_F(TBlockCmdFixture, CopyLayerIsOneStepAndUndoes) {
  // Items run top first: item i reads 7 - i and stands for storage layer 8 - i.
  Cmd.ComboBoxLayer1->SetItemIndex(6);  // "1": storage layer 2
  Cmd.ComboBoxLayer2->SetItemIndex(4);  // "3": storage layer 4
  Cmd.ButtonCopyLayerClick();
  Tblock3d& M = *Form.MainMap;
  EXPECT_EQ(M.Map.Cell(4, 3, 2).BlockType, 1);
  EXPECT_EQ(Steps(), 1);
  M.History->Undo(M.Map);
  EXPECT_EQ(M.Map.Cell(4, 3, 2).BlockType, 0);
}

TEST_F(TBlockCmdFixture, CopyLayerBeyondTheMapChangesNoCell) {
  // Storage layer 8 is past the 4 layers, so the fill of layer 2 stays untouched.
  Cmd.ComboBoxLayer1->SetItemIndex(0);  // "7": storage layer 8 of 4
  Cmd.ComboBoxLayer2->SetItemIndex(6);
  Cmd.ButtonCopyLayerClick();
  EXPECT_EQ(Form.MainMap->Map.Cell(2, 1, 1).BlockType, 1);
}

TEST_F(TBlockCmdFixture, CopyLayerWithoutBothChoicesBeginsNoStep) {
  // With only the first layer chosen, one message is shown and no history step is left open, so
  // later edits still undo.
  TMessageRecorder Rec;
  Cmd.ComboBoxLayer1->SetItemIndex(6);
  Cmd.ButtonCopyLayerClick();
  ASSERT_EQ(Rec.Messages().size(), 1u);
  EXPECT_EQ(Rec.Messages()[0].Text, KCopyLayerNeedsBoth);
  EXPECT_EQ(Rec.Messages()[0].Caption, "Kavrosmith");
  Tblock3d& M = *Form.MainMap;
  EXPECT_FALSE(M.History->IsPending());
  // Undo still works afterwards.
  M.SetBlock(3, 1, 1, 0, 5);
  M.History->Undo(M.Map);
  EXPECT_EQ(M.Map.Cell(3, 1, 1).BlockType, 0);
}

TEST_F(TBlockCmdFixture, ShrinkToMarkKeepsTheMarkedColumnsAndUndoes) {
  Tblock3d& M = *Form.MainMap;
  M.SetBlock(3, 3, 2, 0, 7);
  M.History->Clear();
  // Without a mark the map keeps its size.
  Cmd.Button1Click();  // no mark: nothing
  EXPECT_EQ(M.Map.D1, 5);
  Form.MarkState = 2;
  Form.MarkBox = {2, 2, 2, 4, 2, 3};
  // The mark keeps 3 cells on D1 and 2 on D2, all 4 layers; cell (3, 3, 2) moves to (3, 2, 1) as
  // the box starts one cell in on both.
  Cmd.Button1Click();
  EXPECT_EQ(M.Map.D0, 4);
  EXPECT_EQ(M.Map.D1, 3);
  EXPECT_EQ(M.Map.D2, 2);
  EXPECT_EQ(M.Map.Cell(3, 2, 1).BlockType, 7);
  EXPECT_EQ(Steps(), 1);
  M.History->Undo(M.Map);
  EXPECT_EQ(M.Map.D1, 5);
  EXPECT_EQ(M.Map.D2, 4);
  EXPECT_EQ(M.Map.Cell(3, 3, 2).BlockType, 7);
}

TEST(MapSettings, WritesTheKeysInOrderInTheCLocale) {
  TMapSettings S;
  S.X = 7.25f;
  S.ViewScale = 1.237f;
  S.Layer = 3;
  // ViewScale is written with 15 significant digits, so 1.237f shows the float's exact value.
  const std::string Expected =
      "[Camera]\nx=7.25\ny=0.5\nz=5\nViewScale=1.23699998855591\ngx=30\ngy=30\nfov=45\nLayer=3\n";
  EXPECT_EQ(FormatMapSettings(S), Expected);
  // A comma locale changes nothing, written or read.
  const char* Old = std::setlocale(LC_NUMERIC, nullptr);
  // The locale name is copied, since a later setlocale call may overwrite the string it returned.
  const std::string Saved = Old ? Old : "C";
  // When neither comma locale is installed the comma checks are skipped.
  if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") || std::setlocale(LC_NUMERIC, "fr_FR.UTF-8")) {
    EXPECT_EQ(FormatMapSettings(S), Expected);
    EXPECT_FLOAT_EQ(ParseMapSettings(Expected).ViewScale, 1.237f);
  }
  std::setlocale(LC_NUMERIC, Saved.c_str());
}

TEST(MapSettings, ReadsValuesAndFallsBackToDefaults) {
  struct TCase {
    const char* Text;
    float X, ViewScale, Fov;
    int Layer;
  };
  // Defaults are X 5, ViewScale 1, Fov 45 and Layer 2. Section and key names match in any case,
  // spaces around = and CRLF are read; zero, negative, nan, infinite or out-of-range values fall
  // back, keys of other sections are ignored, and a decimal comma is refused.
  const TCase Cases[] = {
      {"", 5, 1, 45, 2},
      {"[Camera]\nx=12.5\nViewScale=1.237\nfov=50\nLayer=1\n", 12.5f, 1.237f, 50, 1},
      {"[camera]\r\nX = 3\r\nfov=0\r\n", 3, 1, 45, 2},
      {"[Camera]\nx=nan\nViewScale=0\nfov=180\nLayer=abc\n", 5, 1, 45, 2},
      {"[Camera]\nx=inf\nViewScale=-2\nfov=1e40\n", 5, 1, 45, 2},
      {"[Other]\nx=9\n[Camera]\ny=2\n", 5, 1, 45, 2},
      {"[Camera]\nx=1,5\n", 5, 1, 45, 2},
  };
  for (const TCase& C : Cases) {
    const TMapSettings S = ParseMapSettings(C.Text);
    EXPECT_FLOAT_EQ(S.X, C.X) << C.Text;
    EXPECT_FLOAT_EQ(S.ViewScale, C.ViewScale) << C.Text;
    EXPECT_FLOAT_EQ(S.Fov, C.Fov) << C.Text;
    EXPECT_EQ(S.Layer, C.Layer) << C.Text;
  }
}

TEST(MapSettings, RoundTripsThroughTheFileBesideTheMap) {
  TTempDir Dir;
  // The settings file sits beside the map with the extension changed to .ini; a missing file gives
  // the defaults.
  const std::string Ini = MapSettingsPath(Dir.File("castle.vog"));
  EXPECT_EQ(Ini, Dir.File("castle.ini"));
  EXPECT_FLOAT_EQ(LoadMapSettings(Ini).Fov, 45);  // missing: defaults
  TMapSettings S;
  S.X = 1.5f;
  S.Y = 2.5f;
  S.Z = -3.25f;
  S.Gx = 355;
  S.Gy = 5;
  S.Fov = 60;
  S.Layer = 4;
  SaveMapSettings(Ini, S);
  const TMapSettings R = LoadMapSettings(Ini);
  EXPECT_FLOAT_EQ(R.X, 1.5f);
  EXPECT_FLOAT_EQ(R.Z, -3.25f);
  EXPECT_FLOAT_EQ(R.Gx, 355);
  EXPECT_FLOAT_EQ(R.Fov, 60);
  EXPECT_EQ(R.Layer, 4);
}
