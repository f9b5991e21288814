// Walk mode: the avatar walks over the map with the arrow keys and the
// camera target follows it; the avatar is drawn at the target every frame.
#include <GL/gl.h>

#include <QApplication>
#include <QMenuBar>

#include <cmath>

#include "editor/Unit1.h"
#include "scene/uanimator.h"
#include "view/ugldraw.h"
#include "view/uglview.h"

namespace {

constexpr float KPi = 3.14159265358979323846f;
// One move of the walker, in map units, and one turn, in degrees.
constexpr float KWalkStep = 0.1f;
constexpr float KTurnStep = 10;
// The avatar is the animator's action with key 1, at most its first 40 frames.
constexpr int KAvatarAction = 1;
constexpr int KAvatarMaxFrames = 40;
// Directions of the animator's actions: facing the camera, and the four
// headings of the four-direction walk.
constexpr int KFacingCamera = 3;

// The avatar's direction for a heading of the four-direction walk.
int AvatarDirection(int WalkKind, float Heading) {
  if (WalkKind != 1) return KFacingCamera;
  switch (std::lround(Heading)) {
    case 90: return 1;
    case 180: return 7;
    case 270: return 5;
    default: return KFacingCamera;
  }
}

}  // namespace

void TForm1::ClearWalkKeys() { KeyUp = KeyDown = KeyLeft = KeyRight = false; }

// The two buttons are one group whose buttons may all be up: pressing one
// raises the other, pressing the lowered one again ends walk mode.
void TForm1::SpeedButtonWALKMODEClick() {
  WalkOn = SpeedButtonWALKMODE->Down();
  ClearWalkKeys();
  EditKEYDOWN->setFocus();
  WalkKind = 0;
  ShowWalkState();
}

void TForm1::SpeedButtonWALKMODE2Click() {
  WalkOn = SpeedButtonWALKMODE2->Down();
  ClearWalkKeys();
  EditKEYDOWN->setFocus();
  WalkKind = 1;
  ShowWalkState();
}

void TForm1::WalkTurning1Click() { SpeedButtonWALKMODE->Click(); }
void TForm1::WalkFourWays1Click() { SpeedButtonWALKMODE2->Click(); }

void TForm1::ShowWalkState() {
  WalkTurning1->SetChecked(SpeedButtonWALKMODE->Down());
  WalkFourWays1->SetChecked(SpeedButtonWALKMODE2->Down());
  // The hint takes the cursor's place, which walk mode does not show, so
  // the other commands' status texts leave it standing.
  std::string Hint;
  if (SpeedButtonWALKMODE->Down())
    Hint = "Walk mode: Up and Down walk, Left and Right turn. Esc or " +
           FromQ(WalkTurning1->shortcut().toString(QKeySequence::NativeText)) + " leaves it.";
  else if (SpeedButtonWALKMODE2->Down())
    Hint = "Walk mode: the arrow keys walk up, down, left and right on the map. Esc or " +
           FromQ(WalkFourWays1->shortcut().toString(QKeySequence::NativeText)) + " leaves it.";
  StatusBar1->SetPanelText(KCursorPanel, Hint);
}

namespace {
// The walk flag of a virtual key; null for any other key.
bool* WalkKeyFlag(TForm1& F, int Key) {
  switch (Key) {
    case VK_LEFT: return &F.KeyLeft;
    case VK_UP: return &F.KeyUp;
    case VK_RIGHT: return &F.KeyRight;
    case VK_DOWN: return &F.KeyDown;
    default: return nullptr;
  }
}
}  // namespace

void TForm1::EditKEYDOWNKeyDown(int& Key, TShiftState) {
  if (!WalkOn) return;
  if (Key == VK_ESCAPE) {
    // Escape leaves walk mode as a press of the lowered button does.
    Key = 0;
    if (SpeedButtonWALKMODE->Down())
      SpeedButtonWALKMODE->Click();
    else if (SpeedButtonWALKMODE2->Down())
      SpeedButtonWALKMODE2->Click();
    return;
  }
  if (bool* Flag = WalkKeyFlag(*this, Key)) *Flag = true;
}

void TForm1::EditKEYDOWNKeyUp(int& Key, TShiftState) {
  if (!WalkOn) return;
  if (bool* Flag = WalkKeyFlag(*this, Key)) *Flag = false;
}

void TForm1::EditKEYDOWNExit() { ClearWalkKeys(); }

void TForm1::WalkMenuClosed() {
  if (!WalkOn || Destroying || QApplication::activePopupWidget() || !isActiveWindow()) return;
  if (menuBar()->hasFocus()) EditKEYDOWN->setFocus(Qt::OtherFocusReason);
}

void TForm1::WalkStep() {
  if (!WalkOn || !MainMap) return;
  TVector3f M{0, 0, 0};
  auto Step = [&] {
    TVector3f Next;
    MainMap->WalkStep(CameraTarget, M, Next);
    CameraTarget = Next;
  };
  if (WalkKind == 0) {
    // Up and down walk along the view; left and right turn it.
    WalkHeading = gy;
    const float H = WalkHeading * KPi / 180;
    if (KeyUp) {
      M = TVector3f{KWalkStep * std::sin(H), 0, -KWalkStep * std::cos(H)};
      Step();
    }
    if (KeyDown) {
      M = TVector3f{-KWalkStep * std::sin(H), 0, KWalkStep * std::cos(H)};
      Step();
    }
    if (KeyLeft) WalkHeading -= KTurnStep;
    if (KeyRight) WalkHeading += KTurnStep;
    gy = WalkHeading;
  } else if (WalkKind == 1) {
    // Each key walks along one map axis; the view does not turn.
    if (KeyUp) {
      WalkHeading = 0;
      M = TVector3f{0, 0, -KWalkStep};
      Step();
    }
    if (KeyDown) {
      WalkHeading = 180;
      M = TVector3f{0, 0, KWalkStep};
      Step();
    }
    if (KeyLeft) {
      WalkHeading = 90;
      M = TVector3f{-KWalkStep, 0, 0};
      Step();
    }
    if (KeyRight) {
      WalkHeading = 270;
      M = TVector3f{KWalkStep, 0, 0};
      Step();
    }
  }
  // The last move once more: a held key walks 0.2 a frame.
  Step();
}

void TForm1::DrawWalkAvatar() {
  IGLDraw& G = GLDraw();
  G.Enable(GL_BLEND);
  G.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  const int Direction = AvatarDirection(WalkKind, WalkHeading);
  const int N = Animator ? std::min(Animator->FrameCount(KAvatarAction, Direction), KAvatarMaxFrames) : 0;
  // Each picture stays for two frames.
  GLuint Tex = 0;
  if (N > 0 && Animator->Frames)
    Tex = Animator->Frames->TextureOf(Animator->FrameKey(KAvatarAction, Direction, (FrameCounter / 2) % N + 1));
  G.BindTexture(GL_TEXTURE_2D, Tex);
  if (!FrameFrozen) ++FrameCounter;
  G.Disable(GL_CULL_FACE);
  G.PushMatrix();
  G.Translatef(CameraTarget.X, CameraTarget.Y, CameraTarget.Z);
  G.Scalef(0.3f, 0.3f, 0.3f);
  G.Translatef(0, 0.8f, 0);
  // Turned against the view, so the figure faces the camera.
  G.Rotatef(-gy, 0, 1, 0);
  G.Translatef(0, 0, -1);
  G.Scalef(1, -1, 1);
  G.Enable(GL_ALPHA_TEST);
  G.AlphaFunc(GL_GREATER, 0.3f);
  DrawUnitQuad();
  G.Disable(GL_ALPHA_TEST);
  G.PopMatrix();
  G.Disable(GL_BLEND);
  G.Color3f(1, 1, 1);
}
