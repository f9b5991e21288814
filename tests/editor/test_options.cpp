// The options window's visual tab (fog, shadow, the light dials) and the
// about box.
#include <gtest/gtest.h>

#include <QColorDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <memory>

#include "editor/Unit1.h"
#include "editor/UnitOptions.h"
#include "editor/unitabout.h"
#include "editor/utextformat.h"
#include "platform/uimage.h"
#include "platform/ushell.h"
#include "raster/umessages.h"
#include "view/uvector.h"
#include "wait_for.h"

namespace {

// A main window and its options window, the main map lit from (1, -2, -3).
struct OptionsTest : ::testing::Test {
  std::unique_ptr<TForm1> Form;
  TFormOptions* Options = nullptr;
  void SetUp() override {
    Form = std::make_unique<TForm1>();
    Form->Timer1->stop();
    Options = &Form->OptionsForm();
  }
  void TearDown() override { Form.reset(); }

  // The main map's light direction as (azimuth, elevation).
  std::pair<float, float> LightAngles() const {
    const TVector3f L = Form->MainMap->LightVector;
    float Az = 0, El = 0;
    DirectionToAngles(Az, El, L.X, L.Y, L.Z);
    return {Az, El};
  }
  // A press at (X, Y) of the dial picture after the pointer came there, a
  // move on to (X2, Y2) and the release, as the picture reports them.
  void DragDial(int X, int Y, int X2, int Y2) {
    Options->ImageLightShadowMouseMove(0, X, Y);
    Options->ImageLightShadowMouseDown(TMouseButton::mbLeft, ssLeft, X, Y);
    Options->ImageLightShadowMouseMove(ssLeft, X2, Y2);
    Options->ImageLightShadowMouseUp(TMouseButton::mbLeft, 0, X2, Y2);
  }
};

}  // namespace

TEST(OptionsWindow, Wrap360BringsAnglesIntoZeroTo360) {
  const std::pair<float, float> Cases[] = {{-10, 350}, {370, 10}, {720, 360}, {360, 360},
                                           {0, 0},     {-720, 0}, {359.5f, 359.5f}, {-370, 350}};
  for (const auto& [In, Out] : Cases) EXPECT_FLOAT_EQ(TFormOptions::Wrap360(In), Out) << In;
}

TEST_F(OptionsTest, TheVisualTabComesFirstWithTheFormsValues) {
  ASSERT_EQ(Options->PageControl1->count(), 3);
  EXPECT_EQ(Options->PageControl1->tabText(0), "Save Options");
  EXPECT_EQ(Options->PageControl1->tabText(1), "Load Options");
  EXPECT_EQ(Options->PageControl1->tabText(2), "Visual Options");
  EXPECT_EQ(Options->PageControl1->ActivePageIndex(), 2);
  EXPECT_EQ(Options->windowTitle(), "Options");
  EXPECT_EQ(Options->PanelFogColor->Color(), QColor(192, 220, 192));
  EXPECT_EQ(Options->PanelFogColor->Caption(), "Pick");
  EXPECT_EQ(Options->TrackBarFOGdens->Position(), 500);
  EXPECT_EQ(Options->TrackBarShadowDensity->Position(), 400);
  EXPECT_FALSE(Options->CheckBoxFogColor->Checked());
  EXPECT_TRUE(Options->CheckBoxShadow->Checked());
  EXPECT_FALSE(Options->Updating);
  EXPECT_EQ(Options->DialDragging, 0);
  // Building the window ran no handler: the main window's fog is its own.
  EXPECT_FLOAT_EQ(Form->FogDensity, 0.04375f);
  // The dials show the map's light (1, -2, -3).
  const auto [Az, El] = LightAngles();
  EXPECT_EQ(Options->EditAZ->Text(), FormatFixed(TFormOptions::Wrap360(360 - Az + 90), 4, 2));
  EXPECT_EQ(Options->EditAT->Text(), FormatFixed(El, 4, 2));
  EXPECT_LT(El, 0);
}

TEST_F(OptionsTest, TheTimerRunsOnlyWhileTheWindowIsShown) {
  EXPECT_FALSE(Options->Timer1->isActive());
  Options->show();
  EXPECT_TRUE(Options->Timer1->isActive());
  EXPECT_EQ(Options->Timer1->interval(), 10);
  // The dials follow a light changed elsewhere.
  Form->MainMap->LightVector = Vec3Make(0, -1, -1);
  EXPECT_TRUE(WaitFor([&] { return Options->EditAT->Text() == "-45.00"; })) << Options->EditAT->Text();
  Options->Button1Click();
  EXPECT_FALSE(Options->isVisible());
  EXPECT_FALSE(Options->Timer1->isActive());
}

TEST_F(OptionsTest, FogDensityIsThePositionToTheFourthAndTurnsFogOn) {
  EXPECT_FLOAT_EQ(TFormOptions::FogDensityOf(500), 0.0625f);
  EXPECT_FLOAT_EQ(TFormOptions::FogDensityOf(1000), 1.0f);
  EXPECT_FLOAT_EQ(TFormOptions::FogDensityOf(0), 0.0f);
  Options->TrackBarFOGdens->SetPosition(600);
  EXPECT_TRUE(Options->CheckBoxFogColor->Checked());
  EXPECT_TRUE(Form->Fog1->Checked());
  Options->TrackBarFOGdens->SetPosition(500);
  EXPECT_FLOAT_EQ(Form->FogDensity, 0.0625f);
  EXPECT_FLOAT_EQ(Form->FogColor.X, 192 / 255.0f);
  EXPECT_FLOAT_EQ(Form->FogColor.Y, 220 / 255.0f);
  EXPECT_FLOAT_EQ(Form->FogColor.Z, 192 / 255.0f);
}

TEST_F(OptionsTest, TheColourDialogSetsThePanelAndTheFogOnlyWhenConfirmed) {
  // Answers the dialog once it is up: with Colour, accepted or cancelled.
  auto Answer = [this](QColor Colour, bool Accept) {
    QTimer::singleShot(0, Options, [this, Colour, Accept] {
      QColorDialog* D = Options->ColorDialog1;
      ASSERT_TRUE(D->isVisible());
      EXPECT_TRUE(D->testOption(QColorDialog::DontUseNativeDialog));
      D->setCurrentColor(Colour);
      if (Accept)
        D->accept();
      else
        D->reject();
    });
  };
  Answer(QColor(10, 20, 30), false);
  Options->PanelFogColorClick();
  EXPECT_EQ(Options->PanelFogColor->Color(), QColor(192, 220, 192));
  EXPECT_FALSE(Options->CheckBoxFogColor->Checked());
  EXPECT_FLOAT_EQ(Form->FogDensity, 0.04375f);

  Answer(QColor(51, 102, 153), true);
  Options->PanelFogColorClick();
  EXPECT_EQ(Options->PanelFogColor->Color(), QColor(51, 102, 153));
  EXPECT_TRUE(Options->CheckBoxFogColor->Checked());
  EXPECT_TRUE(Form->Fog1->Checked());
  EXPECT_FLOAT_EQ(Form->FogColor.X, 0.2f);
  EXPECT_FLOAT_EQ(Form->FogColor.Y, 0.4f);
  EXPECT_FLOAT_EQ(Form->FogColor.Z, 0.6f);
  EXPECT_FLOAT_EQ(Form->FogDensity, 0.0625f);
}

TEST_F(OptionsTest, UseShadowSetsTheMenuAndStopsTheCirclingLight) {
  Form->AnimateShadow1Click();
  ASSERT_TRUE(Form->AnimateShadow);
  Options->CheckBoxShadow->SetChecked(false);
  EXPECT_FALSE(Form->Shadow1->Checked());
  EXPECT_FALSE(Form->ShadowOn);
  EXPECT_FALSE(Form->AnimateShadow);
  // The menu shows the circling light off.
  EXPECT_FALSE(Form->AnimateShadow1->Checked());
  Options->CheckBoxShadow->SetChecked(true);
  EXPECT_TRUE(Form->Shadow1->Checked());
  EXPECT_TRUE(Form->ShadowOn);
  EXPECT_FALSE(Options->Updating);

  Options->TrackBarShadowDensity->SetPosition(750);
  EXPECT_FLOAT_EQ(Form->ShadowDensity, 0.75f);
}

TEST_F(OptionsTest, TheSfxSwitchesAndTheCheckBoxesFollowEachOtherOnce) {
  // From the menu: the box follows, and fog takes the window's colour and
  // density.
  Form->Fog1Click();
  EXPECT_TRUE(Form->FogOn);
  EXPECT_TRUE(Form->Fog1->Checked());
  EXPECT_TRUE(Options->CheckBoxFogColor->Checked());
  EXPECT_FLOAT_EQ(Form->FogDensity, 0.0625f);
  EXPECT_FLOAT_EQ(Form->FogColor.Y, 220 / 255.0f);
  Form->Fog1Click();
  EXPECT_FALSE(Options->CheckBoxFogColor->Checked());
  EXPECT_FALSE(Form->Fog1->Checked());
  // From the box: the menu follows.
  Options->CheckBoxFogColor->SetChecked(true);
  EXPECT_TRUE(Form->FogOn);
  EXPECT_TRUE(Form->Fog1->Checked());
  Options->CheckBoxFogColor->SetChecked(false);
  EXPECT_FALSE(Form->FogOn);
  EXPECT_FALSE(Form->Fog1->Checked());
  // The same for the shadow, whose box also stops the circling light.
  Form->AnimateShadow1Click();
  Form->Shadow1Click();
  EXPECT_FALSE(Form->ShadowOn);
  EXPECT_FALSE(Options->CheckBoxShadow->Checked());
  EXPECT_FALSE(Form->AnimateShadow);
  Form->Shadow1Click();
  EXPECT_TRUE(Options->CheckBoxShadow->Checked());
  EXPECT_TRUE(Form->Shadow1->Checked());
  Options->CheckBoxShadow->SetChecked(false);
  EXPECT_FALSE(Form->Shadow1->Checked());
  EXPECT_FALSE(Options->Updating);
  // A real click on the menu entry and on the box.
  Form->Fog1->trigger();
  EXPECT_TRUE(Options->CheckBoxFogColor->Checked());
  Options->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Options));
  QTest::mouseClick(Options->CheckBoxFogColor, Qt::LeftButton, Qt::NoModifier,
                    QPoint(6, Options->CheckBoxFogColor->height() / 2));
  EXPECT_FALSE(Form->Fog1->Checked());
  Options->close();
}

TEST_F(OptionsTest, DialDragsSetAzimuthAndElevation) {
  const int R = Options->DialRadius();
  const QPoint L = Options->AzimuthCentre(), E = Options->ElevationCentre();
  ASSERT_EQ(R, TFormOptions::KDialHeight / 3);
  ASSERT_EQ(L, QPoint(TFormOptions::KDialWidth / 4, TFormOptions::KDialHeight / 2));
  ASSERT_EQ(E, QPoint(3 * TFormOptions::KDialWidth / 4, TFormOptions::KDialHeight / 2));
  struct TCase {
    const char* What;
    QPoint Centre;
    int Dx, Dy;
    float Az, El;  // expected; NAN: as before
    const char* EditAZ;
    const char* EditAT;
  };
  const float Keep = NAN;
  const TCase Cases[] = {
      // Elevation: straight right is the highest, straight up the lowest;
      // below the centre or left of it counts as straight down.
      {"right", E, R / 2, 0, Keep, -0.1f, nullptr, "-0.10"},
      {"up", E, 0, -R / 2, Keep, -89.9f, nullptr, "-89.90"},
      {"up-right", E, R / 2, -R / 2, Keep, -45, nullptr, "-45.00"},
      {"down-right", E, R / 2, R / 2, Keep, -89.9f, nullptr, "-89.90"},
      // Azimuth: the ray points at the mouse, the edit shows it turned by 90.
      {"left", L, -R / 2, 0, 180, Keep, "270.00", nullptr},
      // Straight down: x of the direction is 0, read back as -0.0001.
      {"down", L, 0, R / 2, 270, Keep, "180.01", nullptr},
      {"at the rim", L, R, 0, 360, Keep, "90.00", nullptr},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    Form->MainMap->LightVector = Vec3Make(1, -2, -3);
    const auto [Az0, El0] = LightAngles();
    const QPoint P = C.Centre + QPoint(C.Dx, C.Dy);
    DragDial(P.x(), P.y(), P.x(), P.y());
    const auto [Az, El] = LightAngles();
    // Azimuths 0 and 360 are the same direction.
    EXPECT_NEAR(std::remainder(Az - (std::isnan(C.Az) ? Az0 : C.Az), 360.0f), 0, 0.05f);
    EXPECT_NEAR(El, std::isnan(C.El) ? El0 : C.El, 0.05f);
    if (C.EditAZ) {
      EXPECT_EQ(Options->EditAZ->Text(), C.EditAZ);
    }
    if (C.EditAT) {
      EXPECT_EQ(Options->EditAT->Text(), C.EditAT);
    }
    EXPECT_EQ(Options->DialDragging, 0);
  }
}

TEST_F(OptionsTest, DragsOutsideTheDialsOrWithoutTheButtonChangeNothing) {
  const TVector3f Before = Form->MainMap->LightVector;
  const int R = Options->DialRadius();
  const QPoint L = Options->AzimuthCentre(), E = Options->ElevationCentre();
  // Between the dials, below them, and one pixel past the rim.
  DragDial((L.x() + E.x()) / 2, L.y(), (L.x() + E.x()) / 2, 2);
  DragDial(E.x() + R + 1, E.y(), E.x() + R + 2, E.y());
  // Moves over a dial with no button held.
  Options->ImageLightShadowMouseMove(0, E.x() + R / 2, E.y());
  Options->ImageLightShadowMouseMove(0, L.x() - R / 2, L.y());
  const TVector3f After = Form->MainMap->LightVector;
  EXPECT_FLOAT_EQ(After.X, Before.X);
  EXPECT_FLOAT_EQ(After.Y, Before.Y);
  EXPECT_FLOAT_EQ(After.Z, Before.Z);
}

TEST_F(OptionsTest, TheDialPictureDrawsItsRaysAndAPointerDragReachesIt) {
  Options->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Options));
  TImage* Img = Options->ImageLightShadow;
  const QPoint E = Options->ElevationCentre();
  const int R = Options->DialRadius();
  // A real press and drag to the right of the elevation dial.
  QTest::mousePress(Img, Qt::LeftButton, Qt::NoModifier, E + QPoint(R / 2, -R / 2));
  QTest::mouseMove(Img, E + QPoint(R / 2, 0));
  QTest::mouseRelease(Img, Qt::LeftButton, Qt::NoModifier, E + QPoint(R / 2, 0));
  EXPECT_EQ(Options->EditAT->Text(), "-0.10");
  EXPECT_EQ(Options->DialDragging, 0);
  const QImage& Pic = Img->PictureImage();
  // The elevation ray runs right along the diameter, in red; the closed
  // quarters are white, the azimuth ray red from its centre.
  EXPECT_EQ(QColor(Pic.pixel(E.x() + R / 2, E.y())), QColor(Qt::red));
  EXPECT_EQ(QColor(Pic.pixel(E.x() - R / 2, E.y() + R / 2)), QColor(Qt::white));
  EXPECT_EQ(QColor(Pic.pixel(E.x() - R / 2, E.y())), QColor(Qt::white));
  EXPECT_EQ(QColor(Pic.pixel(E.x(), E.y() - R / 2)), QColor(Qt::black));
  Options->close();
}

// --- About box ----------------------------------------------------------------------

TEST(AboutBox, VisitorIdsAre32LettersOrDigitsInAboutEqualShares) {
  const QRegularExpression Shape("^[A-Z0-9]{32}$");
  int Letters = 0, Total = 0;
  for (int I = 0; I < 40; ++I) {
    const std::string Id = RandomVisitorId();
    ASSERT_TRUE(Shape.match(QString::fromStdString(Id)).hasMatch()) << Id;
    for (char C : Id) Letters += C >= 'A' && C <= 'Z';
    Total += static_cast<int>(Id.size());
  }
  // Half of the characters are letters: 1280 draws stay well inside 40..60 %.
  EXPECT_GT(Letters, Total * 40 / 100);
  EXPECT_LT(Letters, Total * 60 / 100);
}

TEST(AboutBox, TheLinkOpensTheVisitorPageThroughTheShell) {
  TAboutBox Box;
  EXPECT_EQ(Box.windowTitle(), "About");
  EXPECT_EQ(Box.ProductName->Caption(), "Kavrosmith");
  EXPECT_EQ(Box.Version->Caption(), "Version 1.0a/XP");
  EXPECT_EQ(Box.Label1->Caption(), KProductWebAddress);
  std::vector<std::string> Opened;
  const TShellOpenHook Old = SetShellOpenHook([&](const std::string& Url) {
    Opened.push_back(Url);
    return true;
  });
  Box.Label1Click();
  Box.Label1Click();
  SetShellOpenHook(Old);
  ASSERT_EQ(Opened.size(), 2u);
  const QRegularExpression Shape(QRegularExpression::escape(QString(KProductWebAddress) + "index.php?UID=") +
                                 "[A-Z0-9]{32}$");
  for (const std::string& U : Opened) EXPECT_TRUE(Shape.match(QString::fromStdString(U)).hasMatch()) << U;
  EXPECT_NE(Opened[0], Opened[1]);

  // Navy under the pointer, black once it leaves.
  Box.Label1MouseMove();
  EXPECT_EQ(Box.Label1->FontColor(), QColor(0, 0, 128));
  Box.Label1MouseLeave();
  EXPECT_EQ(Box.Label1->FontColor(), QColor(Qt::black));
}

TEST(AboutBox, ALinkNoBrowserTakesIsReportedAndOnlyWebAddressesOpen) {
  TAboutBox Box;
  TMessageRecorder Rec;
  const TShellOpenHook Old = SetShellOpenHook([](const std::string&) { return false; });
  Box.Label1Click();
  SetShellOpenHook(Old);
  ASSERT_EQ(Rec.Messages().size(), 1u);
  EXPECT_NE(Rec.Messages()[0].Text.find(KProductWebAddress), std::string::npos);
  EXPECT_EQ(Rec.Messages()[0].Caption, "Kavrosmith");  // a box of its own, not the dialog's
  // Without the hook, an address that is not a web page is refused before
  // anything is started.
  EXPECT_FALSE(ShellOpenUrl("file:///etc/passwd"));
  EXPECT_FALSE(ShellOpenUrl("not a url"));
}

TEST(AboutBox, OkClosesTheBoxAndTheLinkClicksWithThePointer) {
  TAboutBox Box;
  int Opened = 0;
  const TShellOpenHook Old = SetShellOpenHook([&](const std::string&) { return ++Opened, true; });
  QTimer::singleShot(0, &Box, [&] {
    QTest::mouseClick(Box.Label1, Qt::LeftButton);
    QTest::mouseClick(Box.OKButton, Qt::LeftButton);
  });
  EXPECT_EQ(Box.exec(), QDialog::Accepted);
  SetShellOpenHook(Old);
  EXPECT_EQ(Opened, 1);
}
