// Frames of the map view in a shown window: what reaches the pixels (sea,
// cube map, key colour, shadows, ghost) and the frame loop's pace and its
// stop while another window is active.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QImage>
#include <QTest>
#include <QMenu>
#include <QMenuBar>
#include <QPalette>
#include <QScreen>
#include <QTimer>
#include <QToolTip>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "support/glrecorder.h"
#include "editor/Unit1.h"
#include "editor/UnitOptions.h"
#include "editor/uprogram.h"
#include "scene/useawave.h"
#include "startfolder.h"
#include "platform/uapplication.h"
#include "platform/uglpanel.h"
#include "platform/uquestion.h"
#include "raster/uerrors.h"
#include "raster/umessages.h"
#include "render/ushadowvolumes.h"
#include "view/ugldraw.h"
#include "view/uglview.h"
#include "view/utextures.h"
#include "view_camera.h"
#include "wait_for.h"

namespace {

// A texture of one colour; the current context keeps it.
GLuint SolidTexture(uint8_t R, uint8_t G, uint8_t B) {
  std::vector<uint8_t> P(8 * 8 * 4);
  for (size_t I = 0; I < P.size(); I += 4) {
    P[I] = R;
    P[I + 1] = G;
    P[I + 2] = B;
    P[I + 3] = 0;
  }
  GLuint T = 0;
  glGenTextures(1, &T);
  glBindTexture(GL_TEXTURE_2D, T);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, P.data());
  return T;
}

class FrameView : public ::testing::Test {
protected:
  void SetUp() override {
    Form = std::make_unique<TForm1>();
    Form->Timer1->stop();
    Form->PanelScreen->setFixedSize(ViewW, ViewH);
    Form->show();
    Form->activateWindow();
    ASSERT_TRUE(WaitFor([&] { return Form->PanelScreen->HasContext(); }));
    ASSERT_TRUE(GLReady);
    Form->PanelScreen->MakeCurrent();
    SetPerspective(ViewW, ViewH, 45);
    Form->MainMap->SetSize(4, 12, 12);
    // As start-up leaves it: no register combiners here.
    Form->MainMap->BumpMode = false;
    Form->CameraTarget = TVector3f{6, 1.5f, 6};
    Form->GridOn = false;
    Form->WaveOn = false;
  }
  void TearDown() override { Form.reset(); }

  QImage Frame() {
    Form->RenderFrame(false);
    return Form->PanelScreen->grabFramebuffer();
  }

  // Shows the window active and runs the loop's first tick, which places
  // the window and uncovers the view; returns once the window has its place
  // and the frames it caused are presented, counting presentations in Swaps.
  void StartLoop(int& Swaps) {
    TForm1& F = *Form;
    ASSERT_TRUE(ShowActive(F));
    QObject::connect(F.PanelScreen, &TGLPanel::frameSwapped, &F, [&Swaps] { ++Swaps; });
    const QRect Placed = F.screen()->availableGeometry().adjusted(1, 1, -1, -1);
    F.Timer1Timer();
    ASSERT_TRUE(WaitFor([&] { return F.frameGeometry() == Placed && !F.FramePending; }))
        << F.frameGeometry().x() << "," << F.frameGeometry().y() << " " << F.frameGeometry().width() << "x"
        << F.frameGeometry().height();
    // The window system's expose of the new place comes a little later:
    // once the program has taken in what the X server sent, the repair it
    // asks for is presented within a few turns of the event loop.
    ASSERT_TRUE(X11CatchUp(F.winId()));
    ASSERT_TRUE(WaitFor([&] { return F.isActiveWindow() && !F.FramePending && !F.PanelScreen->PresentPending(); }));
  }

  int ViewW = 320, ViewH = 240;
  std::unique_ptr<TForm1> Form;
};

int DifferingPixels(const QImage& A, const QImage& B) {
  int N = 0;
  for (int Y = 0; Y < A.height(); ++Y)
    for (int X = 0; X < A.width(); ++X) N += A.pixel(X, Y) != B.pixel(X, Y);
  return N;
}

}  // namespace

TEST_F(FrameView, SeaIsDrawnWhenWaveIsChecked) {
  Form->PanelScreen->MakeCurrent();
  Form->EnvironmentTex = SolidTexture(40, 90, 200);
  const QImage Without = Frame();
  Form->WaveOn = true;
  const QImage With = Frame();
  EXPECT_GT(DifferingPixels(Without, With), ViewW * ViewH / 10);
}

// The palette's panel keeps its picture; a tick draws it again only when
// that picture would change, and what it keeps is what drawing gives.
TEST_F(FrameView, ThePaletteIsDrawnAgainOnlyWhenItsPictureWouldChange) {
  Form->PageControl1->setCurrentWidget(Form->TabSheet4);
  ASSERT_TRUE(WaitFor([&] { return Form->PanelBlock->HasContext(); }));
  TGLPanel& Panel = *Form->PanelBlock;
  auto Tick = [&] {
    Form->RenderFrame(false);
    Form->UpdateSidePanels();
    return Panel.FramesPresented();
  };
  int Drawn = Tick();
  const QImage First = Panel.grabFramebuffer();
  // The animated scene moves on; the palette shows no door.
  for (int I = 0; I < 5; ++I) EXPECT_EQ(Tick(), Drawn);
  // What it kept is what drawing it now gives.
  Form->MarkBlockPaletteDirty();
  EXPECT_EQ(Tick(), ++Drawn);
  EXPECT_EQ(DifferingPixels(First, Panel.grabFramebuffer()), 0);
  // Each of these changes the picture once.
  const std::vector<std::pair<const char*, std::function<void()>>> Changes = {
      {"turned", [&] { Form->gy += 15; }},
      {"hovered", [&] { Form->PanelBlockMouseMove(TShiftState{}, 100, 130); }},
      {"selected", [&] { Form->PaletteSelected = 4; }},
      {"direction", [&] { Form->BlockDirection = 2; }},
      {"scrolled", [&] { Form->PaletteFirst = 3; }},
  };
  for (const auto& [Name, Change] : Changes) {
    Change();
    EXPECT_EQ(Tick(), ++Drawn) << Name;
    EXPECT_EQ(Tick(), Drawn) << Name;
  }
  EXPECT_GT(DifferingPixels(First, Panel.grabFramebuffer()), 100);
  // Doors swing with the frame counter: shown, they are drawn every tick.
  Form->PaletteFirst = 48;
  Drawn = Tick();
  for (int I = 0; I < 3; ++I) EXPECT_EQ(Tick(), ++Drawn);
  // Frozen, they stand still.
  Form->FrameFrozen = true;
  Drawn = Tick();
  EXPECT_EQ(Tick(), Drawn);
}

class CubeCapture : public FrameView {
protected:
  void SetUp() override {
    ViewW = 300;
    ViewH = 200;
    FrameView::SetUp();
  }
};

TEST_F(CubeCapture, FillsAllSixFacesFromASmallView) {
  Form->PanelScreen->MakeCurrent();
  Form->BackgroundTex = SolidTexture(30, 200, 90);
  glClearColor(1, 0, 1, 1);
  Form->CaptureCubeMap();
  ASSERT_NE(Form->CubeTex, 0u);
  EXPECT_TRUE(Form->ReflectionOn);
  glBindTexture(GL_TEXTURE_CUBE_MAP, Form->CubeTex);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  std::vector<uint8_t> Face(TForm1::KCubeFaceSize * TForm1::KCubeFaceSize * 3);
  for (int I = 0; I < 6; ++I) {
    GLint W = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_CUBE_MAP_POSITIVE_X + I, 0, GL_TEXTURE_WIDTH, &W);
    ASSERT_EQ(W, TForm1::KCubeFaceSize);
    glGetTexImage(GL_TEXTURE_CUBE_MAP_POSITIVE_X + I, 0, GL_RGB, GL_UNSIGNED_BYTE, Face.data());
    int Sky = 0, Cleared = 0;
    for (size_t P = 0; P < Face.size(); P += 3) {
      Sky += Face[P] == 30 && Face[P + 1] == 200 && Face[P + 2] == 90;
      Cleared += Face[P] == 255 && Face[P + 1] == 0 && Face[P + 2] == 255;
    }
    EXPECT_EQ(Cleared, 0) << "face " << I << " is drawn all over";
    // Looking up from the target there is nothing but sky.
    if (I == 2) EXPECT_EQ(Sky, TForm1::KCubeFaceSize * TForm1::KCubeFaceSize);
    else EXPECT_GT(Sky, 0) << "face " << I;
  }
  // The view's own framebuffer is bound again afterwards.
  GLint Bound = -1;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &Bound);
  EXPECT_EQ(static_cast<GLuint>(Bound), Form->PanelScreen->defaultFramebufferObject());
  glClearColor(0, 0, 0, 1);
}

namespace {

// A texture of 8 x 8 texels whose left half is the key colour (alpha 255,
// as the default alpha mode makes it) and right half Other (alpha 0).
GLuint KeyedTexture(uint8_t R, uint8_t G, uint8_t B) {
  std::vector<uint8_t> P(8 * 8 * 4);
  for (int I = 0; I < 64; ++I) {
    const bool Key = I % 8 < 4;
    P[I * 4] = Key ? 255 : R;
    P[I * 4 + 1] = Key ? 0 : G;
    P[I * 4 + 2] = Key ? 255 : B;
    P[I * 4 + 3] = Key ? 255 : 0;
  }
  GLuint T = 0;
  glGenTextures(1, &T);
  glBindTexture(GL_TEXTURE_2D, T);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, P.data());
  return T;
}

// A floor on storage layer 2 whose every face shows texture id 1, seen from
// straight above.
class FloorView : public FrameView {
protected:
  void SetUp() override {
    FrameView::SetUp();
    Form->PanelScreen->MakeCurrent();
    Form->BackgroundTex = SolidTexture(0, 0, 250);
    TTextureWrapper& W = *Form->MainMap->ColorTextures;
    W.Clear();
    W.AddGroup("map00", "", 0, 999, 0);
    W.Set(1)->Add("floor");
    Form->MainMap->FillLayer(2, 1);
    for (int X = 1; X <= 12; ++X)
      for (int Y = 1; Y <= 12; ++Y)
        for (int Slot = 0; Slot <= 6; ++Slot) Form->MainMap->SetTexture(2, X, Y, Slot, 1);
    Form->gx = 90;
    Form->gy = 0;
    Form->ShadowOn = false;
  }
  void SetFloorTexture(GLuint T) { Form->MainMap->ColorTextures->Set(1)->Slot(1, 0).TexName = T; }
  // Walls, slopes, round shapes, land and several layers, four textures,
  // seen from the side with the sea on and the frame counter held.
  void MixedScene() {
    Form->PanelScreen->MakeCurrent();
    Form->EnvironmentTex = SolidTexture(30, 40, 60);
    TTextureWrapper& W = *Form->MainMap->ColorTextures;
    for (int Id = 2; Id <= 4; ++Id) W.Set(1)->Add("t" + std::to_string(Id));
    for (int Id = 1; Id <= 4; ++Id)
      W.Set(1)->Slot(Id, 0).TexName = SolidTexture(static_cast<uint8_t>(60 * Id), static_cast<uint8_t>(250 - 50 * Id), 120);
    Tblock3d& Map = *Form->MainMap;
    const int Types[] = {7, 2, 3, 24, 27, 28, 40, 41, 45, 60, 66, 70, 14, 8};
    int N = 0;
    for (int L = 2; L <= 4; ++L)
      for (int X = 1; X <= 12; ++X)
        for (int Y = 1; Y <= 12; ++Y, ++N) {
          if (L > 2 && (X * 7 + Y * 3 + L) % 3 != 0) continue;
          Map.SetBlock(L, X, Y, N % 4, L == 2 && X > 8 ? btLand : Types[static_cast<size_t>(N) % std::size(Types)]);
          TBlockCell& C = Map.Map.Cell(L, X, Y);
          for (int K = 1; K <= 4; ++K) C.Heights[K] = 1 - 0.3f * static_cast<float>((X * K + Y) % 5);
          for (int Slot = 0; Slot <= 6; ++Slot) C.TextureIds[Slot] = 1 + (N + Slot) % 4;
        }
    Map.NoteAllChanged();
    Form->gx = 35;
    Form->gy = 20;
    Form->ViewScale = 0.3f;
    Form->FrameFrozen = true;
    Form->WaveOn = true;
    Map.LightVector = TVector3f{1, -2, -3};
  }
};

int Count(const QImage& Img, const std::function<bool(int, int, int)>& Test) {
  int N = 0;
  for (int Y = 0; Y < Img.height(); ++Y)
    for (int X = 0; X < Img.width(); ++X) {
      const QRgb C = Img.pixel(X, Y);
      N += Test(qRed(C), qGreen(C), qBlue(C));
    }
  return N;
}

}  // namespace

TEST_F(FloorView, KeyColouredTexelsAreDropped) {
  SetFloorTexture(KeyedTexture(250, 40, 0));
  const QImage Img = Frame();
  const int Area = ViewW * ViewH;
  // The orange half of every cell shows; the magenta half lets the sky through.
  EXPECT_GT(Count(Img, [](int R, int G, int B) { return R > 60 && G > 5 && B < 30; }), Area / 5);
  EXPECT_GT(Count(Img, [](int R, int, int B) { return R < 30 && B > 100; }), Area / 5);
  EXPECT_EQ(Count(Img, [](int R, int G, int B) { return R > 60 && B > 60 && G < R / 2; }), 0);
}

TEST_F(FloorView, AWallsShadowDarkensTheFloor) {
  SetFloorTexture(SolidTexture(200, 200, 200));
  Form->MainMap->SetBlock(3, 6, 6, 0, 7);
  Form->MainMap->LightVector = TVector3f{2, -4, 1};
  const QImage Lit = Frame();
  Form->ShadowOn = true;
  const QImage Shadowed = Frame();
  int Darker = 0, Brighter = 0;
  for (int Y = 0; Y < ViewH; ++Y)
    for (int X = 0; X < ViewW; ++X) {
      const int A = qGray(Lit.pixel(X, Y)), B = qGray(Shadowed.pixel(X, Y));
      // Density 0.4 of a white shadow colour leaves 0.6 of the picture.
      Darker += A > 50 && B < A * 0.7 && B > A * 0.5;
      Brighter += B > A + 2;
    }
  EXPECT_GT(Darker, 200);
  EXPECT_EQ(Brighter, 0);
}

TEST_F(FloorView, TheGhostBrightensWhatIsBelowIt) {
  SetFloorTexture(SolidTexture(60, 60, 60));
  Form->ClipboardMap = TObjRoot::Create<Tblock3d>();
  Form->ClipboardMap->SetSize(1, 1, 1);
  Form->ClipboardMap->BumpMode = false;
  Form->ClipboardMap->SetBlock(1, 1, 1, 0, 7);
  Form->SetTool(KEditTools, KToolMoveScreen);
  Form->PasteCell = TPasteCell{6, 2, 6};
  const QImage Plain = Frame();
  Form->SetTool(KEditTools, KToolPaste);
  const QImage Ghost = Frame();
  int Brighter = 0, Darker = 0;
  for (int Y = 0; Y < ViewH; ++Y)
    for (int X = 0; X < ViewW; ++X) {
      const int A = qGray(Plain.pixel(X, Y)), B = qGray(Ghost.pixel(X, Y));
      Brighter += B > A + 10;
      Darker += B < A - 2;
    }
  EXPECT_GT(Brighter, 300);
  EXPECT_EQ(Darker, 0);
}

// The whole frame, colour after the darkening and the sea over it, with the
// shadow volumes emitted and with them captured: walls, slopes, round
// shapes, land and several layers, the bump mode's second draw on and off.
// The captured volumes end at the box around the window's surfaces and
// never darken the background, which the emitted ones darkened where they
// reach far below the map: there the frame is the one without shadows. On
// surfaces a pixel may change only where a volume's wall lies at the depth
// of the face it darkens, or on a seam between neighbouring cells' walls:
// a few pixels in a thousand.
TEST_F(FloorView, CapturedShadowVolumesGiveTheFrameOfEmittedOnes) {
  MixedScene();
  Tblock3d& Map = *Form->MainMap;
  // The sea's own step held, as the frame counter is.
  auto Still = [&] {
    Form->Sea->Counter = 100;
    return Frame();
  };
  for (bool Bump : {false, true}) {
    Map.BumpMode = Bump;
    Form->ShadowOn = false;
    const QImage Lit = Still();
    Form->ShadowOn = true;
    Form->MapRenderer.CacheShadowVolumes = false;
    const QImage Emitted = Still();
    Form->MapRenderer.CacheShadowVolumes = true;
    size_t Captures = Form->MapRenderer.ShadowVolumes().Stats().ChunksCaptured;
    for (int Pass = 0; Pass < 2; ++Pass) {
      const QImage Captured = Still();
      const size_t Now = Form->MapRenderer.ShadowVolumes().Stats().ChunksCaptured;
      if (Pass == 0) {
        EXPECT_GT(Now, Captures) << "bump " << Bump << ": captured in the first frame";
      } else {
        EXPECT_EQ(Now, Captures) << "bump " << Bump << ": then kept";
      }
      Captures = Now;
      int Undarkened = 0, Other = 0;
      for (int Y = 0; Y < ViewH; ++Y)
        for (int X = 0; X < ViewW; ++X) {
          if (Captured.pixel(X, Y) == Emitted.pixel(X, Y)) continue;
          (Captured.pixel(X, Y) == Lit.pixel(X, Y) ? Undarkened : Other) += 1;
        }
      EXPECT_GT(DifferingPixels(Lit, Emitted), ViewW * ViewH / 50) << "bump " << Bump << ": shadows fall in view";
      EXPECT_LE(Other, ViewW * ViewH * 3 / 1000) << "bump " << Bump << ", pass " << Pass << "; " << Undarkened
                                                 << " pixels no longer darkened";
    }
  }
}

// The mark being made shows on the pixels from the first click on: the box
// from the first corner to the cell under the pointer, whichever way the
// pointer went from that corner, and the finished mark after the second click.
TEST_F(FloorView, TheMarkShowsFromTheFirstClickToThePointer) {
  SetFloorTexture(SolidTexture(60, 60, 60));
  Form->GridOn = true;
  Form->SetTool(KEditTools, KToolMark);
  Form->ComboBoxEditLayer->SetItemIndex(Form->MainMap->Map.D0 - 3);
  Form->ComboBoxEditLayerChange();
  Form->CameraTarget = TVector3f{6, 2, 6};
  Form->ViewScale = 0.3f;
  // A frame stores the matrices that the clicks are picked with.
  Frame();
  const auto At = [&](double X, double Z) { return WindowPointOf(X, Form->EditLayer - 1, Z); };
  // Yellow added onto the grey floor.
  const auto Marked = [](const QImage& Img, QPoint P) {
    const QRgb C = Img.pixel(P.x(), P.y());
    return qRed(C) > qBlue(C) + 25 && qGreen(C) > qBlue(C) + 25;
  };
  struct TCase {
    int FromX, FromZ, ToX, ToZ;
  };
  for (const TCase C : {TCase{3, 3, 8, 9}, TCase{8, 9, 3, 3}, TCase{9, 2, 4, 7}}) {
    SCOPED_TRACE(std::to_string(C.FromX) + "," + std::to_string(C.FromZ) + " to " + std::to_string(C.ToX) + "," +
                 std::to_string(C.ToZ));
    Form->SpeedButton12Click();  // UnMark
    const QPoint From = At(C.FromX + 0.5, C.FromZ + 0.5), To = At(C.ToX + 0.5, C.ToZ + 0.5);
    const QPoint Middle = At((C.FromX + C.ToX) / 2 + 0.5, (C.FromZ + C.ToZ) / 2 + 0.5);
    const QPoint Outside = At(std::max(C.FromX, C.ToX) + 2.5, std::max(C.FromZ, C.ToZ) + 1.5);
    Form->PanelScreenMouseDown(TMouseButton::mbLeft, 0, From.x(), From.y());
    Form->PanelScreenMouseUp(TMouseButton::mbLeft, 0, From.x(), From.y());
    ASSERT_EQ(Form->MarkState, 1);
    Form->PanelScreenMouseMove(0, To.x(), To.y());
    const QImage Making = Frame();
    EXPECT_TRUE(Marked(Making, Middle));
    EXPECT_TRUE(Marked(Making, From));
    EXPECT_FALSE(Marked(Making, Outside));
    Form->PanelScreenMouseDown(TMouseButton::mbLeft, 0, To.x(), To.y());
    Form->PanelScreenMouseUp(TMouseButton::mbLeft, 0, To.x(), To.y());
    ASSERT_EQ(Form->MarkState, 2);
    const QImage Made = Frame();
    EXPECT_TRUE(Marked(Made, Middle));
    EXPECT_FALSE(Marked(Made, Outside));
  }
}

// A resize while the frame loop draws nothing (another window is active)
// still leaves a drawn view, not a black one.
TEST_F(FrameView, AResizeWhileRenderingIsPausedDrawsTheView) {
  const auto Black = [](const QImage& Img) {
    int N = 0;
    for (int Y = 0; Y < Img.height(); ++Y)
      for (int X = 0; X < Img.width(); ++X) N += (Img.pixel(X, Y) & 0xffffff) == 0;
    return N;
  };
  ASSERT_LT(Black(Frame()), ViewW * ViewH / 2);
  QWidget Other;
  Other.show();
  Other.activateWindow();
  ASSERT_TRUE(WaitFor([&] { return !Form->RenderEnabled; }));
  const int Frames = Form->PanelScreen->FramesPresented();
  Form->PanelScreen->setFixedSize(ViewW + 80, ViewH + 60);
  EXPECT_TRUE(WaitFor([&] { return Form->PanelScreen->FramesPresented() > Frames; }));
  const QImage After = Form->PanelScreen->grabFramebuffer();
  EXPECT_EQ(After.width(), ViewW + 80);
  EXPECT_LT(Black(After), After.width() * After.height() / 2);
}

// --- The loop ------------------------------------------------------------------

// A frame of the timer that a menu overtook (the menu opened before the frame
// was presented) waits in the back buffer while the menu is open, so the view
// keeps its picture; it is presented once the menu has closed. A frame that
// a handler asks for meanwhile is presented at once.
TEST_F(FrameView, ATimerFrameThatAMenuOvertookWaitsUntilTheMenuHasClosed) {
  TForm1& F = *Form;
  int Swaps = 0;
  StartLoop(Swaps);
  if (HasFatalFailure()) return;
  QMenu Context;
  Context.addAction("Entry");
  for (bool AskedFor : {false, true}) {
    SCOPED_TRACE(AskedFor ? "a frame asked for" : "the timer's frame");
    ASSERT_TRUE(WaitFor([&] { return F.isActiveWindow() && !F.FramePending; }));
    F.Timer1Timer();
    ASSERT_TRUE(F.FramePending);
    // The menu opens before the event loop presents the frame.
    Context.popup(F.PanelScreen->mapToGlobal(QPoint(20, 20)));
    ASSERT_EQ(QApplication::activePopupWidget(), &Context);
    const int Before = Swaps;
    if (AskedFor) {
      F.RenderNow();
      EXPECT_TRUE(WaitFor([&] { return Swaps > Before; }));
    } else {
      QTest::qWait(150);
      EXPECT_EQ(Swaps, Before);
      EXPECT_TRUE(F.FramePending);
    }
    Context.hide();
    EXPECT_TRUE(WaitFor([&] { return Swaps > Before && !F.FramePending; }));
  }
  F.hide();
}

// A part of the view uncovered while a menu holds the timer's frame is
// repaired at once: the screen shows the view's picture there, not what
// covered it, while the menu stays open.
TEST_F(FrameView, AViewUncoveredWhileAMenuHoldsATimerFrameIsRepaired) {
  TForm1& F = *Form;
  int Swaps = 0;
  StartLoop(Swaps);
  if (HasFatalFailure()) return;
  QMenu Context;
  Context.addAction("Entry");
  F.Timer1Timer();
  ASSERT_TRUE(F.FramePending);
  const QImage Drawn = F.PanelScreen->grabFramebuffer();
  Context.popup(F.PanelScreen->mapToGlobal(QPoint(20, 20)));
  ASSERT_EQ(QApplication::activePopupWidget(), &Context);
  // A window without focus over the view's lower right quarter, away from
  // the menu.
  const QRect Area(ViewW / 2, ViewH / 2, ViewW / 2 - 10, ViewH / 2 - 10);
  QWidget Cover(nullptr, Qt::ToolTip | Qt::FramelessWindowHint);
  Cover.setAttribute(Qt::WA_ShowWithoutActivating);
  Cover.setAutoFillBackground(true);
  QPalette Magenta = Cover.palette();
  Magenta.setColor(QPalette::Window, QColor(255, 0, 255));
  Cover.setPalette(Magenta);
  Cover.setGeometry(QRect(F.PanelScreen->mapToGlobal(Area.topLeft()), Area.size()));
  // How many pixels of the area on the screen differ from Picture's.
  auto OnScreenDiffers = [&](const QImage& Picture) {
    const QPoint At = F.PanelScreen->mapToGlobal(Area.topLeft());
    const QImage Screen =
        QGuiApplication::primaryScreen()->grabWindow(0, At.x(), At.y(), Area.width(), Area.height()).toImage();
    if (Screen.size() != Area.size()) return Area.width() * Area.height();
    int N = 0;
    for (int Y = 0; Y < Area.height(); ++Y)
      for (int X = 0; X < Area.width(); ++X)
        N += (Screen.pixel(X, Y) & 0xffffff) != (Picture.pixel(Area.x() + X, Area.y() + Y) & 0xffffff);
    return N;
  };
  QImage Covered(Drawn.size(), QImage::Format_RGB32);
  Covered.fill(QColor(255, 0, 255));
  Cover.show();
  ASSERT_TRUE(WaitFor([&] { return OnScreenDiffers(Covered) == 0; })) << "the cover is not on the screen";
  ASSERT_GT(OnScreenDiffers(Drawn), Area.width() * Area.height() / 2) << "the cover looks like the view";
  const int Before = Swaps;
  Cover.hide();
  EXPECT_TRUE(WaitFor([&] { return OnScreenDiffers(Drawn) == 0; }))
      << OnScreenDiffers(Drawn) << " pixels of the uncovered area are not the view's";
  EXPECT_GT(Swaps, Before);
  EXPECT_EQ(QApplication::activePopupWidget(), &Context);
  Context.hide();
  EXPECT_TRUE(WaitFor([&] { return !F.FramePending; }));
  F.hide();
}

// A timer frame that throws (its error goes to the error box) leaves the
// frames after it as their own: one asked for while the box is open is
// presented, not held as the timer's, and does not walk.
TEST_F(FrameView, AFrameAskedForWhileTheErrorBoxOfAThrowingTimerFrameIsOpenIsPresented) {
  TForm1& F = *Form;
  int Swaps = 0;
  StartLoop(Swaps);
  if (HasFatalFailure()) return;
  bool Throw = true, Reported = false, Presented = false;
  F.OnFrameStep = [&](const char* Step) {
    if (Throw && std::string(Step) == "cells") {
      Throw = false;
      throw ERangeError("a broken frame");
    }
  };
  const TMessageSink Old = SetMessageSink([&](const TMessageBox& Box) {
    Reported = Box.Text == "a broken frame";
    const TModalScope Open;  // the error box
    const int Before = Swaps;
    F.RenderNow();
    Presented = WaitFor([&] { return Swaps > Before; });
  });
  // As the timer's connection runs it.
  RunGuarded([&] { F.Timer1Timer(); });
  SetMessageSink(Old);
  F.OnFrameStep = nullptr;
  EXPECT_TRUE(Reported);
  EXPECT_TRUE(Presented) << "the frame asked for was held as the timer's";
  EXPECT_FALSE(F.DrawingTickFrame);
  EXPECT_FALSE(F.WalkStepDue);
  F.hide();
}

// Frames and menus: while a menu of the menu bar, a context menu, a combo
// box's list, a modal dialog or the save question is open, a tick of the
// frame timer draws nothing, and the first tick after it has closed draws;
// a frame that a handler asks for draws all the same. A tooltip and the
// Options window leave the frames running.
TEST_F(FrameView, NoTimerFrameWhileAMenuOrAModalQuestionIsOpen) {
  TForm1& F = *Form;
  ASSERT_TRUE(ShowActive(F));
  // One tick, recorded; whether it drew a frame.
  auto TickDraws = [&] {
    F.FramePending = false;
    const int Before = F.FrameCounter;
    TGLRecording Rec;
    F.Timer1Timer();
    return F.FrameCounter != Before;
  };
  auto RenderNowDraws = [&] {
    const int Before = F.FrameCounter;
    TGLRecording Rec;
    F.RenderNow();
    return F.FrameCounter != Before;
  };
  auto* File = qobject_cast<QMenu*>(F.New1->parent());
  ASSERT_NE(File, nullptr);
  QMenu Context;
  Context.addAction("Entry");
  struct TCase {
    const char* Name;
    std::function<void()> Open, Close;
    bool Frames;  // whether the timer draws while it is open
  };
  const TCase Cases[] = {
      {"menu of the menu bar",
       [&] {
         QTest::mouseClick(F.menuBar(), Qt::LeftButton, {}, F.menuBar()->actionGeometry(File->menuAction()).center());
         ASSERT_TRUE(WaitFor([&] { return QApplication::activePopupWidget() == File; }));
       },
       [&] { QTest::keyClick(File, Qt::Key_Escape); }, false},
      {"context menu",
       [&] {
         Context.popup(F.PanelScreen->mapToGlobal(QPoint(20, 20)));
         ASSERT_TRUE(WaitFor([&] { return QApplication::activePopupWidget() == &Context; }));
       },
       [&] { Context.hide(); }, false},
      {"combo box list",
       [&] {
         F.ComboBoxZoom->showPopup();
         ASSERT_TRUE(WaitFor([&] { return QApplication::activePopupWidget() != nullptr; }));
       },
       [&] { F.ComboBoxZoom->hidePopup(); }, false},
      {"tooltip",
       [&] {
         QToolTip::showText(F.PanelScreen->mapToGlobal(QPoint(20, 20)), "tip", F.PanelScreen);
         ASSERT_TRUE(WaitFor([&] { return QToolTip::isVisible(); }));
       },
       [&] { QToolTip::hideText(); }, true},
      {"Options",
       [&] {
         F.Options1Click();
         ASSERT_TRUE(QTest::qWaitForWindowActive(&F.OptionsForm()));
       },
       [&] { F.OptionsForm().close(); }, true},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    ASSERT_TRUE(WaitFor([&] { return F.isActiveWindow(); }));
    EXPECT_TRUE(TickDraws()) << "before";
    C.Open();
    EXPECT_EQ(TickDraws(), C.Frames) << "while open";
    EXPECT_EQ(TickDraws(), C.Frames) << "while open, the next tick";
    EXPECT_TRUE(RenderNowDraws());
    C.Close();
    ASSERT_TRUE(WaitFor([&] { return !QApplication::activePopupWidget() && !QToolTip::isVisible(); }));
    if (!F.isActiveWindow()) F.activateWindow();
    ASSERT_TRUE(WaitFor([&] { return F.isActiveWindow(); }));
    EXPECT_TRUE(TickDraws()) << "after";
  }

  // The save question, answered without a window, and a modal dialog.
  struct TModal {
    bool Ticked = false, Rendered = false;
  } Asked, Dialog;
  const TSaveQuestionHook Old = SetSaveQuestionHook([&](const TSaveQuestion&) {
    Asked.Ticked = TickDraws();
    Asked.Rendered = RenderNowDraws();
    return TSaveAnswer::Cancel;
  });
  EXPECT_EQ(AskSaveChanges(&F, {"", "Save changes to untitled.vog?"}), TSaveAnswer::Cancel);
  SetSaveQuestionHook(Old);
  EXPECT_FALSE(Asked.Ticked) << "save question";
  EXPECT_TRUE(Asked.Rendered) << "save question";
  EXPECT_TRUE(TickDraws()) << "after the save question";
  QDialog Box(&F);
  QTimer::singleShot(0, &Box, [&] {
    Dialog.Ticked = TickDraws();
    Dialog.Rendered = RenderNowDraws();
    Box.reject();
  });
  ExecDialog(Box);
  EXPECT_FALSE(Dialog.Ticked) << "modal dialog";
  EXPECT_TRUE(Dialog.Rendered) << "modal dialog";
  ASSERT_TRUE(WaitFor([&] { return F.isActiveWindow(); }));
  EXPECT_TRUE(TickDraws()) << "after the modal dialog";
  F.hide();
}

TEST(FrameLoop, RunsAtSixtyFramesASecondWhileActiveAndStopsForAnotherWindow) {
  double Rate = 0;
  int Measured = 0;  // frames counted in the measured intervals
  bool StoppedWhileInactive = false, RanAgain = false;
  const int Status = RunForms([&](TForm1& Form) {
    // Frames are counted only over intervals in which the window stayed
    // active: windows of other tests on the same display may take the focus.
    struct TSample {
      qint64 Ms;
      int Frames;
      bool Active;
    };
    // The pace of the loop is measured, not the speed of a software
    // renderer: on llvmpipe the start-up scene's shadow volumes and sea
    // alone take longer than a sixtieth of a second.
    Form.Shadow1Click();
    Form.Wave1Click();
    EXPECT_FALSE(Form.ShadowOn);
    EXPECT_FALSE(Form.Wave1->Checked());
    auto Samples = std::make_shared<std::vector<TSample>>();
    auto Clock = std::make_shared<QElapsedTimer>();
    Clock->start();
    auto* Poll = new QTimer(&Form);
    auto Other = std::make_shared<std::unique_ptr<QWidget>>();
    auto Phase = std::make_shared<int>(0);
    auto PhaseStart = std::make_shared<qint64>(0);
    auto Held = std::make_shared<int>(0);
    // Windows of other tests on the same display take the focus too; it is
    // asked back only after two seconds without it, so that they keep it
    // long enough for their own checks.
    auto LastAsk = std::make_shared<qint64>(0);
    auto Reactivate = [Clock, LastAsk](QWidget& W) {
      if (Clock->elapsed() - *LastAsk < 2000) return;
      *LastAsk = Clock->elapsed();
      W.activateWindow();
    };
    auto Quiet = std::make_shared<int>(0);
    auto Resized = std::make_shared<bool>(false);
    auto Advanced = std::make_shared<int>(0);
    // Every name by value except the results and the window, which outlive
    // the timer.
    QObject::connect(Poll, &QTimer::timeout, &Form, [&Form, &Rate, &Measured, &StoppedWhileInactive, &RanAgain, Poll, Samples,
                                                     Clock, Other, Phase, PhaseStart, Held, Quiet, Advanced,
                                                     Reactivate, Resized, LastAsk] {
      const qint64 Now = Clock->elapsed();
      const bool Active = Form.isActiveWindow();
      if (Now > 150000) {  // whatever happened, the test ends
        Poll->stop();
        Form.close();
        return;
      }
      if (*Phase == 0) {  // measuring
        // The first tick spreads the window over the screen; a smaller one
        // keeps each frame well inside its sixtieth of a second.
        if (!*Resized) {
          if (Form.FirstTick) return;
          Form.resize(640, 480);
          *Resized = true;
          Samples->clear();
          return;
        }
        if (Active)
          *LastAsk = Now;
        else
          Reactivate(Form);
        Samples->push_back({Now, Form.FrameCounter, Active});
        qint64 Ms = 0;
        int Frames = 0;
        for (size_t I = 1; I < Samples->size(); ++I)
          if ((*Samples)[I - 1].Active && (*Samples)[I].Active) {
            Ms += (*Samples)[I].Ms - (*Samples)[I - 1].Ms;
            Frames += (*Samples)[I].Frames - (*Samples)[I - 1].Frames;
          }
        // Two seconds and twenty frames while active, or what a minute
        // gave: a loaded machine draws slowly, and other tests' windows
        // take the focus now and then.
        if ((Ms < 2000 || Frames < 20) && Now < 60000) return;
        Rate = Ms > 0 ? Frames * 1000.0 / Ms : 0;
        Measured = Frames;
        *Other = std::make_unique<QWidget>();
        (*Other)->resize(200, 100);
        (*Other)->show();
        (*Other)->activateWindow();
        *Phase = 1;
        *PhaseStart = Now;
        *Held = -1;
      } else if (*Phase == 1) {  // another window is active
        // Intervals in which the main window stayed inactive must add no
        // frame. Focus that wanders to other tests' windows is left out: it
        // may come back to the other window through the application's
        // activation, which switches rendering on again; then the main
        // window is activated and the other one once more.
        const bool Inactive = !Active && !Form.RenderEnabled;
        if (Inactive) *LastAsk = Now;
        if (Now - *PhaseStart >= 200) {
          if (*Held >= 0 && Inactive) {
            ++*Quiet;
            if (Form.FrameCounter != *Held) ++*Advanced;
          }
          *Held = Inactive ? Form.FrameCounter : -1;
        }
        if (!Inactive) {
          if (Active)
            Reactivate(**Other);
          else
            Reactivate(Form);
        }
        if (*Quiet < 10 && Now - *PhaseStart < 40000) return;
        StoppedWhileInactive = *Quiet >= 10 && *Advanced == 0;
        Other->reset();
        Form.activateWindow();
        *Held = Form.FrameCounter;
        *Phase = 2;
        *PhaseStart = Now;
      } else {  // active again
        if (Active)
          *LastAsk = Now;
        else
          Reactivate(Form);
        if (Form.FrameCounter > *Held + 5) RanAgain = true;
        if (RanAgain || Now - *PhaseStart > 40000) {
          Poll->stop();
          Form.close();
        }
      }
    });
    Poll->start(50);
  });
  EXPECT_EQ(Status, 0);
  // One frame per tick at 60 ticks a second: never ahead of the display's pace.
  ::testing::Test::RecordProperty("FramesPerSecond", std::to_string(Rate));
  // How far a loaded machine (or a sanitizer build) falls behind is for the
  // frame benchmark; here the frames must advance and never outrun the pace.
  EXPECT_LE(Rate, 64.0) << "frames a second";
  EXPECT_GE(Measured, 20) << "frames while active";
  EXPECT_GE(Rate, 2.0) << "frames a second";
  EXPECT_TRUE(StoppedWhileInactive);
  EXPECT_TRUE(RanAgain);
}

// The frame with the cells drawn from the renderer's meshes, against the
// same frame with every cell emitted (the cell pass drawn through a back end
// of its own, which the meshes do not stand in for): at most 0.5% of the
// pixels differ, where placing the corners on the CPU moves an edge or a
// depth tie.
TEST_F(FloorView, TheCellMeshesGiveTheFrameOfEmittedCells) {
  MixedScene();
  Form->MapRenderer.CacheShadowVolumes = false;
  Frame();  // the first frame of the view sets it up
  for (bool Shadows : {false, true}) {
    Form->ShadowOn = Shadows;
    Form->Sea->Counter = 100;
    TGLDirect Plain;
    Form->OnFrameStep = [&](const char* Step) { SetGLDraw(std::string(Step) == "cells" ? &Plain : nullptr); };
    const QImage Emitted = Frame();
    Form->OnFrameStep = nullptr;
    for (int Pass = 0; Pass < 2; ++Pass) {
      Form->Sea->Counter = 100;
      const QImage Meshes = Frame();
      EXPECT_LE(DifferingPixels(Meshes, Emitted), ViewW * ViewH / 200) << "shadows " << Shadows << ", pass " << Pass;
    }
    EXPECT_GT(Form->MapRenderer.MeshBytes(), 0u);
  }
}
