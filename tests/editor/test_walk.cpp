// Walk mode: the two buttons, the arrow keys (held keys, the window
// system's repeats, keys left down), the walker's steps and turns over a
// flat map, the avatar's picture, and which frames walk.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QTest>
#include <cmath>
#include <functional>
#include <memory>

#include "support/glrecorder.h"
#include "editor/Unit1.h"
#include "platform/uglpanel.h"
#include "scene/uanimator.h"
#include "view/ugldraw.h"
#include "wait_for.h"

namespace {

constexpr float KPi = 3.14159265358979323846f;

// The texture name of frame K of the avatar's direction D in the fixture.
GLuint FixtureTexture(int D, int K) { return static_cast<GLuint>(1000 + D * 10 + K); }

// A main window whose map is flat ground (type 1 on storage layer 2, its
// plate at height 1.125) of Size x Size cells, the target standing on it,
// and an avatar of four frames in each of the directions 1, 3, 5 and 7.
struct WalkTest : ::testing::Test {
  std::unique_ptr<TForm1> Form;
  void SetUp() override { Form = MakeForm(20); }
  void TearDown() override { Form.reset(); }

  static std::unique_ptr<TForm1> MakeForm(int Size) {
    auto F = std::make_unique<TForm1>();
    F->Timer1->stop();
    Tblock3d& M = *F->MainMap;
    M.SetSize(4, Size, Size);
    M.FillLayer(2, 1);
    F->CameraTarget = TVector3f{Size / 2.0f + 0.5f, 1.125f, Size / 2.0f + 0.5f};
    TAnimator& A = *F->Animator;
    A.Clear();
    A.ActionCount = 1;
    A.Actions[1].Key = 1;
    TFrame& Images = *A.Frames;
    Images.Count = 0;
    for (int D : {1, 3, 5, 7}) {
      TAnimation& An = A.Actions[1].Animations[D];
      An.FrameCount = An.Capacity = 4;
      An.Frames.assign(5, TFrameEntry{});
      for (int K = 1; K <= 4; ++K) {
        An.Frames[K].Key = D * 10 + K;
        TItemsKeeperItem& Item = Images.Items[++Images.Count];
        Item.Used = 1;
        Item.Key = D * 10 + K;
        Item.TexName = static_cast<int32_t>(FixtureTexture(D, K));
      }
    }
    return F;
  }

  // A key event on the walk keys' edit, as the window system sends it.
  void Key(QEvent::Type Type, Qt::Key K, bool Repeat = false) {
    QKeyEvent E(Type, K, Qt::NoModifier, QString(), Repeat);
    QApplication::sendEvent(Form->EditKEYDOWN, &E);
  }
  void Press(Qt::Key K, bool Repeat = false) { Key(QEvent::KeyPress, K, Repeat); }
  void Release(Qt::Key K, bool Repeat = false) { Key(QEvent::KeyRelease, K, Repeat); }
  std::array<bool, 4> Flags() const { return {Form->KeyLeft, Form->KeyUp, Form->KeyRight, Form->KeyDown}; }
  // The texture the avatar is drawn with.
  GLuint AvatarTexture() {
    TGLRecording Rec;
    Form->DrawWalkAvatar();
    return Rec.Recorder.Bound[0];
  }
};

}  // namespace

TEST_F(WalkTest, TheTwoButtonsAreOneGroupThatMayBeAllUp) {
  TForm1& F = *Form;
  EXPECT_FALSE(F.SpeedButtonWALKMODE->isVisibleTo(&F));
  EXPECT_FALSE(F.SpeedButtonWALKMODE2->isVisibleTo(&F));
  F.SpeedButtonWALKMODE->Click();
  EXPECT_TRUE(F.WalkOn);
  EXPECT_EQ(F.WalkKind, 0);
  F.SpeedButtonWALKMODE2->Click();
  EXPECT_FALSE(F.SpeedButtonWALKMODE->Down());
  EXPECT_TRUE(F.WalkOn);
  EXPECT_EQ(F.WalkKind, 1);
  F.SpeedButtonWALKMODE2->Click();
  EXPECT_FALSE(F.WalkOn);
  EXPECT_FALSE(F.SpeedButtonWALKMODE->Down());
  EXPECT_FALSE(F.SpeedButtonWALKMODE2->Down());
  // The tool group is not touched.
  EXPECT_TRUE(F.SpeedButton14->Down() || F.SpeedButton20->Down() || F.SpeedButton15->Down());
}

TEST_F(WalkTest, OnlyTheArrowsAndOnlyInWalkModeSetTheKeys) {
  struct TCase {
    Qt::Key K;
    std::array<bool, 4> Held;  // left, up, right, down
  };
  const TCase Cases[] = {{Qt::Key_Left, {true, false, false, false}},
                         {Qt::Key_Up, {false, true, false, false}},
                         {Qt::Key_Right, {false, false, true, false}},
                         {Qt::Key_Down, {false, false, false, true}},
                         {Qt::Key_A, {false, false, false, false}},
                         {Qt::Key_Space, {false, false, false, false}}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.K);
    Press(C.K);
    EXPECT_EQ(Flags(), (std::array<bool, 4>{})) << "walk mode is off";
    Form->SpeedButtonWALKMODE->Click();
    Press(C.K);
    EXPECT_EQ(Flags(), C.Held);
    Release(C.K);
    EXPECT_EQ(Flags(), (std::array<bool, 4>{}));
    Form->SpeedButtonWALKMODE->Click();
  }
}

TEST_F(WalkTest, TheWindowSystemsRepeatsOfAHeldKeyKeepItHeld) {
  Form->SpeedButtonWALKMODE->Click();
  Press(Qt::Key_Up);
  for (int I = 0; I < 5; ++I) {
    Release(Qt::Key_Up, true);
    EXPECT_TRUE(Form->KeyUp) << I;
    Press(Qt::Key_Up, true);
    EXPECT_TRUE(Form->KeyUp) << I;
  }
  Release(Qt::Key_Up);
  EXPECT_FALSE(Form->KeyUp);
}

TEST_F(WalkTest, KeysAreLetGoWhenWalkModeStartsOrEndsOrTheFocusGoes) {
  TForm1& F = *Form;
  F.SpeedButtonWALKMODE->Click();
  Press(Qt::Key_Up);
  Press(Qt::Key_Left);
  // Walk mode ends with the keys down; they are released while it is off.
  F.SpeedButtonWALKMODE->Click();
  EXPECT_EQ(Flags(), (std::array<bool, 4>{}));
  Release(Qt::Key_Up);
  Release(Qt::Key_Left);
  // Started again, the walker stands still.
  F.SpeedButtonWALKMODE2->Click();
  const TVector3f Before = F.CameraTarget;
  F.WalkStep();
  EXPECT_FLOAT_EQ(F.CameraTarget.X, Before.X);
  EXPECT_FLOAT_EQ(F.CameraTarget.Z, Before.Z);
  // A key held while the edit loses the focus is let go.
  Press(Qt::Key_Right);
  ASSERT_TRUE(F.KeyRight);
  F.EditKEYDOWNExit();
  EXPECT_FALSE(F.KeyRight);
  // Switching between the two walks lets go too.
  Press(Qt::Key_Down);
  F.SpeedButtonWALKMODE->Click();
  EXPECT_FALSE(F.KeyDown);
}

TEST_F(WalkTest, TheTurningWalkTurnsTenDegreesAFrameAndWalksTwoStepsAlongTheView) {
  TForm1& F = *Form;
  F.SpeedButtonWALKMODE->Click();
  F.gy = 30;
  F.KeyRight = true;
  for (int I = 0; I < 9; ++I) F.WalkStep();
  EXPECT_FLOAT_EQ(F.gy, 120);
  F.KeyRight = false;
  F.KeyLeft = true;
  F.WalkStep();
  EXPECT_FLOAT_EQ(F.gy, 110);
  F.KeyLeft = false;

  // Up for one frame on open flat ground: 0.2 along the view.
  F.gy = 30;
  const TVector3f A = F.CameraTarget;
  F.KeyUp = true;
  F.WalkStep();
  EXPECT_NEAR(F.CameraTarget.X - A.X, 0.2f * std::sin(30 * KPi / 180), 1e-5f);
  EXPECT_NEAR(F.CameraTarget.Z - A.Z, -0.2f * std::cos(30 * KPi / 180), 1e-5f);
  EXPECT_FLOAT_EQ(F.CameraTarget.Y, 1.125f);
  F.KeyUp = false;
  F.KeyDown = true;
  F.WalkStep();
  EXPECT_NEAR(F.CameraTarget.X, A.X, 1e-5f);
  EXPECT_NEAR(F.CameraTarget.Z, A.Z, 1e-5f);
  // Every avatar picture of the turning walk faces the camera.
  EXPECT_EQ(AvatarTexture() / 10 % 10, 3u);
}

TEST_F(WalkTest, TheFourDirectionWalkFollowsTheAxesAndShowsTheirDirections) {
  TForm1& F = *Form;
  F.SpeedButtonWALKMODE2->Click();
  F.gy = 30;
  struct TCase {
    bool TForm1::*Key;
    float Heading, Dx, Dz;
    int Direction;
  };
  const TCase Cases[] = {{&TForm1::KeyUp, 0, 0, -0.2f, 3},
                         {&TForm1::KeyDown, 180, 0, 0.2f, 7},
                         {&TForm1::KeyLeft, 90, -0.2f, 0, 1},
                         {&TForm1::KeyRight, 270, 0.2f, 0, 5}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Heading);
    const TVector3f A = F.CameraTarget;
    F.*C.Key = true;
    F.WalkStep();
    F.*C.Key = false;
    EXPECT_FLOAT_EQ(F.WalkHeading, C.Heading);
    EXPECT_NEAR(F.CameraTarget.X - A.X, C.Dx, 1e-5f);
    EXPECT_NEAR(F.CameraTarget.Z - A.Z, C.Dz, 1e-5f);
    F.FrameCounter = 0;
    EXPECT_EQ(AvatarTexture(), FixtureTexture(C.Direction, 1));
  }
  EXPECT_FLOAT_EQ(F.gy, 30) << "the view does not turn";
  // With two keys held, the last one's move is made once more.
  const TVector3f A = F.CameraTarget;
  F.KeyUp = F.KeyLeft = true;
  F.WalkStep();
  EXPECT_NEAR(F.CameraTarget.X - A.X, -0.2f, 1e-5f);
  EXPECT_NEAR(F.CameraTarget.Z - A.Z, -0.1f, 1e-5f);
}

TEST_F(WalkTest, TheAvatarShowsEachPictureForTwoFramesAndAdvancesTheCounter) {
  TForm1& F = *Form;
  F.SpeedButtonWALKMODE->Click();
  const std::pair<int, int> Cases[] = {{0, 1}, {1, 1}, {2, 2}, {10, 2}, {7, 4}, {8, 1}};
  for (const auto& [Counter, Picture] : Cases) {
    F.FrameCounter = Counter;
    EXPECT_EQ(AvatarTexture(), FixtureTexture(3, Picture)) << Counter;
    EXPECT_EQ(F.FrameCounter, Counter + 1);
  }
  F.FrameFrozen = true;
  F.FrameCounter = 10;
  AvatarTexture();
  EXPECT_EQ(F.FrameCounter, 10);
  // Without the action the quad is drawn untextured.
  F.Animator->Actions[1].Key = 2;
  EXPECT_EQ(AvatarTexture(), 0u);
}

TEST_F(WalkTest, OnlyTheTimersFrameWalksThoughEveryFrameDrawsTheAvatar) {
  TForm1& F = *Form;
  F.SpeedButtonWALKMODE->Click();
  F.gy = 0;
  F.KeyUp = true;
  const TVector3f A = F.CameraTarget;
  const int Counter = F.FrameCounter;
  {
    TGLRecording Rec;
    F.RenderNow();
    F.RenderFrame(true, 180, 90);  // a cube face
  }
  EXPECT_FLOAT_EQ(F.CameraTarget.Z, A.Z);
  // Each frame counts once for itself and once for the avatar.
  EXPECT_EQ(F.FrameCounter, Counter + 4);
  F.RenderEnabled = true;
  F.FramePending = false;
  {
    TGLRecording Rec;
    F.Timer1Timer();
  }
  EXPECT_NEAR(F.CameraTarget.Z - A.Z, -0.2f, 1e-5f);
  EXPECT_FALSE(F.WalkStepDue);
}

// A held Up key under the real window system, whose auto-repeat sends
// release and press pairs: the walker goes along the view at two steps a
// frame for as long as the key is held, and stops when it is released.
TEST(WalkWindow, HoldingUpWalksAlongTheViewAndReleasingStops) {
  if (QProcess::execute("xdotool", {"version"}) != 0) GTEST_SKIP() << "xdotool is not installed";
  std::unique_ptr<TForm1> Form = WalkTest::MakeForm(60);
  TForm1& F = *Form;
  F.CameraTarget = TVector3f{20.5f, 1.125f, 55.5f};
  ASSERT_TRUE(ShowActive(F));
  F.Timer1->start();
  F.SpeedButtonWALKMODE->Click();
  F.gy = 20;
  int Repeats = 0;
  struct TCountRepeats : QObject {
    int& N;
    explicit TCountRepeats(int& Count) : N(Count) {}
    bool eventFilter(QObject*, QEvent* E) override {
      if ((E->type() == QEvent::KeyPress || E->type() == QEvent::KeyRelease) &&
          static_cast<QKeyEvent*>(E)->isAutoRepeat())
        ++N;
      return false;
    }
  } Counter(Repeats);
  F.EditKEYDOWN->installEventFilter(&Counter);

  // The pointer over the view gives the walk keys their edit (keys go to
  // the window under the pointer).
  const QPoint Mid = F.PanelScreen->mapToGlobal(F.PanelScreen->rect().center());
  QProcess::execute("xdotool", {"mousemove", QString::number(Mid.x()), QString::number(Mid.y())});
  ASSERT_TRUE(WaitFor([&] { return F.EditKEYDOWN->hasFocus(); }));

  const TVector3f Start = F.CameraTarget;
  // The key goes down, stays down for at least a second and a half (the
  // window system's auto-repeat starts within that) and until the walker has
  // had some frames, however slowly a loaded machine draws them; then it is
  // let go.
  auto XDoTool = [](const QStringList& Args) {
    QProcess P;
    P.start("xdotool", Args);
    return P.waitForFinished(20000) && P.exitStatus() == QProcess::NormalExit && P.exitCode() == 0;
  };
  // Watch the flag: held once, let go once, and the frames in between.
  int Changes = 0, HeldFrom = 0, HeldTo = 0;
  bool Was = false;
  auto Watch = [&] {
    if (F.KeyUp != Was) {
      ++Changes;
      Was = F.KeyUp;
      (Was ? HeldFrom : HeldTo) = F.FrameCounter;
    }
  };
  ASSERT_TRUE(XDoTool({"keydown", "Up"}));
  QElapsedTimer Clock;
  Clock.start();
  const bool HeldForFrames = WaitFor(
      [&] {
        Watch();
        return Clock.elapsed() >= 1500 && F.KeyUp && F.FrameCounter >= HeldFrom + 2 * 8;
      },
      60000);
  const bool Released = XDoTool({"keyup", "Up"});
  EXPECT_TRUE(HeldForFrames) << Changes << " changes, frames " << HeldFrom << " to " << F.FrameCounter;
  ASSERT_TRUE(Released);
  EXPECT_TRUE(WaitFor([&] {
    Watch();
    return !F.KeyUp;
  }));
  // A release that the repeats would take back comes with the next press.
  QTest::qWait(50);
  Watch();
  EXPECT_EQ(Changes, 2) << "a held key must not be let go by the repeats (" << Repeats << " repeat events)";
  EXPECT_FALSE(F.KeyUp);
  const TVector3f End = F.CameraTarget;
  const float Dx = End.X - Start.X, Dz = End.Z - Start.Z;
  const float Walked = std::hypot(Dx, Dz);
  const float Frames = (HeldTo - HeldFrom) / 2.0f;
  // However slowly a loaded machine draws, the key was held for frames.
  ASSERT_GE(Frames, 2) << Repeats << " repeat events";
  EXPECT_GT(Walked, 0.3f);
  // Along the view: (sin gy, -cos gy).
  EXPECT_NEAR(Dx / Walked, std::sin(20 * KPi / 180), 0.01f);
  EXPECT_NEAR(Dz / Walked, -std::cos(20 * KPi / 180), 0.01f);
  // Two steps of 0.1 in every frame the key was held (the counter goes up
  // twice a frame in walk mode), within a frame at each end.
  EXPECT_NEAR(Walked, 0.2f * Frames, 0.65f);
  // Released, the walker stands, frame after frame.
  const int LetGoAt = F.FrameCounter;
  EXPECT_TRUE(WaitFor([&] { return F.FrameCounter >= LetGoAt + 2 * 5; }));
  EXPECT_FLOAT_EQ(F.CameraTarget.X, End.X);
  EXPECT_FLOAT_EQ(F.CameraTarget.Z, End.Z);
  F.EditKEYDOWN->removeEventFilter(&Counter);
  F.hide();
}

// A menu opened during walk mode, closed with Escape, by a click outside it
// or by choosing an entry: the first Escape after that, at the keyboard's
// focus as the window system sends it, leaves walk mode; the Escape that
// closed the menu does not.
TEST(WalkWindow, TheFirstEscapeAfterAMenuClosedLeavesWalkMode) {
  std::unique_ptr<TForm1> Form = WalkTest::MakeForm(20);
  TForm1& F = *Form;
  // Wide enough for the tool bar that holds the walk keys' edit.
  F.resize(1200, 900);
  ASSERT_TRUE(ShowActive(F));
  // The entry chosen only checks itself: the SFX menu's "Wave".
  auto* Sfx = qobject_cast<QMenu*>(F.Wave1->parent());
  ASSERT_NE(Sfx, nullptr);
  auto KeyAtFocus = [](Qt::Key K) {
    QWidget* At = QApplication::focusWidget();
    ASSERT_NE(At, nullptr);
    QTest::keyClick(At, K);
  };
  struct TCase {
    const char* Name;
    std::function<void()> Close;
  };
  const TCase Cases[] = {
      {"Escape", [&] { QTest::keyClick(Sfx, Qt::Key_Escape); }},
      {"click outside", [&] { QTest::mouseClick(Sfx, Qt::LeftButton, {}, QPoint(-20, -20)); }},
      {"entry chosen",
       [&] { QTest::mouseClick(Sfx, Qt::LeftButton, {}, Sfx->actionGeometry(F.Wave1).center()); }},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    ASSERT_TRUE(WaitFor([&] { return F.isActiveWindow(); }));
    F.SpeedButtonWALKMODE->Click();
    ASSERT_TRUE(F.WalkOn);
    ASSERT_TRUE(WaitFor([&] { return F.EditKEYDOWN->hasFocus(); }));
    QTest::mouseClick(F.menuBar(), Qt::LeftButton, {}, F.menuBar()->actionGeometry(Sfx->menuAction()).center());
    ASSERT_TRUE(WaitFor([&] { return QApplication::activePopupWidget() == Sfx; }));
    C.Close();
    ASSERT_TRUE(WaitFor([&] { return !QApplication::activePopupWidget(); }));
    QTest::qWait(20);
    EXPECT_TRUE(F.WalkOn) << "closing the menu does not leave walk mode";
    ASSERT_TRUE(F.isActiveWindow());
    KeyAtFocus(Qt::Key_Escape);
    EXPECT_FALSE(F.WalkOn) << "the focus is on " << QApplication::focusWidget()->objectName().toStdString();
    if (F.WalkOn) F.SpeedButtonWALKMODE->Click();
  }
  F.hide();
}
