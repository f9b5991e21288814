// One working session in a real window: blocks are clicked into the drawn
// view and a face is painted, the camera is turned and zoomed, F2 saves
// (the file dialog answered with a path), and a restarted window loads the
// map with F3 and gets its camera back.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <memory>

#include "editor/Unit1.h"
#include "editor/Unit3.h"
#include "editor/umapsettings.h"
#include "platform/ufiledialog.h"
#include "platform/uglpanel.h"
#include "raster/ufileutil.h"
#include "support/tempdir.h"
#include "view_camera.h"

namespace {

// Runs the event loop until Done holds or 20 s have passed.
bool WaitFor(const std::function<bool()>& Done) {
  QElapsedTimer Clock;
  Clock.start();
  while (!Done() && Clock.elapsed() < 20000) QTest::qWait(10);
  return Done();
}

// Shows the main window, makes it active and waits until it has drawn.
std::unique_ptr<TForm1> StartWindow() {
  auto Form = std::make_unique<TForm1>();
  Form->show();
  Form->activateWindow();
  Form->raise();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
  const int Start = Form->FrameCounter;
  EXPECT_TRUE(WaitFor([&] { return Form->FrameCounter >= Start + 3; }));
  return Form;
}

// Answers every file dialog with Path, remembering the folder it opened in.
struct TDialogAnswer {
  std::string Path, OpenedIn;
  bool Answered = false;
  TFileDialogHook Old;
  explicit TDialogAnswer(std::string P) : Path(std::move(P)) {
    Old = SetFileDialogHook([this](TFileDialog& D) {
      OpenedIn = D.InitialDir;
      D.FileName = Path;
      Answered = true;
      return true;
    });
  }
  ~TDialogAnswer() { SetFileDialogHook(Old); }
};

// A left click on the middle of cell (X, Z) of the edit layer, from the
// matrices of the last drawn frame.
void ClickCell(TForm1& Form, int X, int Z) {
  const QPoint P = CellPoint(Form, X, Z);
  ASSERT_TRUE(Form.PanelScreen->rect().contains(P)) << X << "," << Z;
  QTest::mouseClick(Form.PanelScreen, Qt::LeftButton, Qt::NoModifier, P);
}

}  // namespace

TEST(EndToEnd, ClickedBlocksAndTheCameraSurviveSaveAndLoadInANewWindow) {
  TTempDir Dir;
  const std::string MapPath = Dir.File("session.vog");
  struct TCamera {
    float gx, gy, ViewScale, X, Z;
  } Saved{};

  {
    std::unique_ptr<TForm1> Form = StartWindow();
    TForm1& F = *Form;
    // Block type 7 from the hidden block list: the component tool stamps it.
    F.ListBoxBlockType->SetItemIndex(7);
    F.ListBoxBlockTypeClick();
    ASSERT_EQ(F.ToolMode, KToolComponent);
    const int Cells[3][2] = {{6, 6}, {7, 6}, {7, 7}};
    for (const auto& C : Cells) ClickCell(F, C[0], C[1]);
    // Paint the north wall of one of them with entry 3 of texture set 1.
    F.SpeedButton15->Click();  // "TextureEdit"
    F.ComboBoxSetTexture->SetItemIndex(3);  // "Wall N"
    F.ComboBoxSetTextureChange();
    F.ComboBoxMapSelTexture->SetItemIndex(1);
    F.SelTextureForm().Selected = 3;
    ClickCell(F, 7, 6);

    // Turn the view with a right drag and zoom in once.
    QTest::mousePress(F.PanelScreen, Qt::RightButton, Qt::NoModifier, QPoint(200, 200));
    QTest::mouseMove(F.PanelScreen, QPoint(180, 190));
    QTest::mouseRelease(F.PanelScreen, Qt::RightButton, Qt::NoModifier, QPoint(180, 190));
    F.SpeedButton21->Click();  // "Zoom In"
    Saved = {F.gx, F.gy, F.ViewScale, F.CameraTarget.X, F.CameraTarget.Z};
    EXPECT_FLOAT_EQ(Saved.gy, 10);
    EXPECT_FLOAT_EQ(Saved.gx, 20);
    EXPECT_FLOAT_EQ(Saved.ViewScale, 1.1f);

    TDialogAnswer Answer(MapPath);
    const std::string SaveDir = F.SaveDir;
    F.activateWindow();
    QTest::keyClick(&F, Qt::Key_F2);
    ASSERT_TRUE(WaitFor([&] { return Answer.Answered && F.FileName == "session.vog"; }));
    EXPECT_EQ(Answer.OpenedIn, SaveDir);
    EXPECT_EQ(F.windowTitle(), "Kavrosmith - session.vog");
    EXPECT_EQ(F.StatusBar1->PanelText(0), "Ready.");
  }

  // The map file holds the stamped cells and the painted face.
  auto Back = TObjRoot::Create<Tblock3d>();
  Back->LoadFromFile(MapPath);
  const Tblock3dmap& M = Back->Map;
  ASSERT_EQ(std::vector<int>({M.D0, M.D1, M.D2}), std::vector<int>({7, 20, 20}));
  for (int X = 1; X <= M.D1; ++X)
    for (int Z = 1; Z <= M.D2; ++Z) {
      const bool Stamped = (X == 6 && Z == 6) || (X == 7 && (Z == 6 || Z == 7));
      EXPECT_EQ(M.Cell(2, X, Z).BlockType, Stamped ? 7 : 1) << X << "," << Z;
      EXPECT_EQ(M.Cell(2, X, Z).TextureId(2), X == 7 && Z == 6 ? 1003 : 2) << X << "," << Z;
      EXPECT_EQ(M.Cell(3, X, Z).BlockType, 0);
    }
  // The settings file beside it holds the camera, key by key in order.
  const std::vector<uint8_t> Bytes = ReadWholeFile(Dir.File("session.ini"));
  const std::string Ini(Bytes.begin(), Bytes.end());
  size_t At = 0;
  for (const char* Key : {"[Camera]\n", "\nx=", "\ny=1.5\n", "\nz=", "\nViewScale=", "\ngx=20\n", "\ngy=10\n",
                          "\nfov=45\n", "\nLayer=2\n"}) {
    const size_t Found = Ini.find(Key, At);
    EXPECT_NE(Found, std::string::npos) << Key << " in " << Ini;
    if (Found != std::string::npos) At = Found;
  }
  const TMapSettings S = ParseMapSettings(Ini);
  EXPECT_FLOAT_EQ(S.X, Saved.X);
  EXPECT_FLOAT_EQ(S.Z, Saved.Z);
  EXPECT_FLOAT_EQ(S.ViewScale, Saved.ViewScale);

  // A new window starts with the default camera and loads the map with F3.
  std::unique_ptr<TForm1> Form = StartWindow();
  TForm1& F = *Form;
  EXPECT_FLOAT_EQ(F.gx, 30);
  TDialogAnswer Answer(MapPath);
  QTest::keyClick(&F, Qt::Key_F3);
  ASSERT_TRUE(WaitFor([&] { return Answer.Answered && F.FileName == "session.vog"; }));
  EXPECT_EQ(F.LoadDir, Dir.Path());
  EXPECT_FLOAT_EQ(F.gx, Saved.gx);
  EXPECT_FLOAT_EQ(F.gy, Saved.gy);
  EXPECT_FLOAT_EQ(F.ViewScale, Saved.ViewScale);
  EXPECT_EQ(F.ComboBoxZoom->Text(), "110");
  EXPECT_FLOAT_EQ(F.CameraTarget.X, Saved.X);
  EXPECT_FLOAT_EQ(F.CameraTarget.Z, Saved.Z);
  EXPECT_EQ(F.EditLayer, 2);
  EXPECT_EQ(F.MainMap->Map.Cell(2, 7, 6).TextureId(2), 1003);
  EXPECT_EQ(F.windowTitle(), "Kavrosmith - session.vog");
}
