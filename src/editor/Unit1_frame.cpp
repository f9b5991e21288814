// The frame loop and the composition of one frame of the map view: sky, the
// map's block and object passes, stencil shadows, grid, the ghost of the
// clipboard or component, sea, cursor and mark box. After each frame the block
// palette (second context) and the texture picker's place follow. Also the
// cube map of the sea's reflection, rendered into an offscreen square.
#include <GL/gl.h>
#include <GL/glext.h>

#include <QEvent>
#include <QScreen>
#include <algorithm>
#include <cmath>

#include "editor/Unit1.h"
#include "editor/Unit3.h"
#include "editor/utextformat.h"
#include "platform/uapplication.h"
#include "scene/uiplant.h"
#include "scene/useawave.h"
#include "platform/uglpanel.h"
#include "view/ugldigest.h"
#include "view/ugldraw.h"
#include "view/uglview.h"
#include "view/utextures.h"

namespace {

constexpr float KPi = 3.14159265358979323846f;

// Cube faces in the order of the cube-map targets +X, -X, +Y, -Y, +Z, -Z:
// the turn about X, then about Y, and the name of the face's picture.
struct TCubeFace {
  float A, B;
  const char* Name;
};
constexpr TCubeFace KCubeFaces[6] = {{180, 270, "RT"}, {180, 90, "LT"}, {-90, 0, "UP"},
                                     {90, 0, "DN"},    {180, 360, "FR"}, {180, 180, "BK"}};

constexpr GLfloat KPaletteLight[4] = {-1, 2, -1, 1};

// Caption of Panel7 for the hovered palette type.
std::string PaletteCaption(int Type) { return "[" + std::to_string(Type) + "]"; }

// The centre of the cell under a point, at the cell's floor.
TVector3f CellCentre(const TVector3f& P) {
  return TVector3f{std::trunc(P.X) + 0.5f, std::trunc(P.Y), std::trunc(P.Z) + 0.5f};
}

// Frac that keeps the sign, as the grid wants it.
float FracOf(float V) { return V - std::trunc(V); }

// Four corners around (X, Z) at height Y, half a cell out, in the cursor's order.
void CursorSquare(GLenum Mode, float X, float Y, float Z, bool Close) {
  constexpr float H = 0.5f;
  IGLDraw& G = GLDraw();
  G.Begin(Mode);
  G.Vertex3f(X - H, Y, Z - H);
  G.Vertex3f(X - H, Y, Z + H);
  G.Vertex3f(X + H, Y, Z + H);
  G.Vertex3f(X + H, Y, Z - H);
  if (Close) G.Vertex3f(X - H, Y, Z - H);
  G.End();
}

// One face of a cube map, as the capture and the export render it: cleared,
// white, unlit, seen from the camera target.
void RenderCubeFace(TForm1& Form, int Face) {
  IGLDraw& G = GLDraw();
  G.PushMatrix();
  G.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  G.Color3f(1, 1, 1);
  G.Disable(GL_LIGHTING);
  Form.RenderFrame(true, KCubeFaces[Face].A, KCubeFaces[Face].B);
  G.PopMatrix();
}

}  // namespace

// --- The loop ---------------------------------------------------------------

// The window's own activation switches rendering on and off.
void TForm1::changeEvent(QEvent* E) {
  QMainWindow::changeEvent(E);
  if (E->type() != QEvent::ActivationChange || Destroying) return;
  RunGuarded([&] {
    if (isActiveWindow())
      FormActivate();
    else
      FormDeactivate();
  });
}

void TForm1::Timer1Timer() {
  const qint64 FrameNs = 1000000000LL / KFrameRate;
  if (FirstTick) {
    FirstTick = false;
    // The whole window, its frame and title bar included, one pixel inside
    // the room the desktop leaves for windows.
    if (const QScreen* S = screen()) PlaceWindowFrame(this, S->availableGeometry().adjusted(1, 1, -1, -1));
    // The picker is a frameless child laid over the side panel.
    TFormSelTexture& Picker = SelTextureForm();
    if (Panel1->width() != 0 && Panel1->width() < Picker.width() + 20) Panel1->setFixedWidth(Picker.width() + 20);
    // One frame per tick, 60 ticks a second: a precise timer whose interval
    // follows the frame deadlines, so that the rate holds on average.
    Timer1->setTimerType(Qt::PreciseTimer);
    // A frame of the timer that a click overtook, when the click opened a
    // menu, waits until the menu has closed: the view keeps its picture.
    PanelScreen->HoldPresent = [this] { return LastFrameOfTick && ProgramPopupOrModalOpen(); };
    connect(PanelScreen, &TGLPanel::frameSwapped, this, [this] {
      FramePending = false;
      // A tick that came while the last frame was being presented comes
      // again now, not a whole tick later: a frame that takes nearly a tick
      // then still keeps the beat, and there is never more than one frame a
      // tick. It comes as a timer: the event loop runs a timer only after
      // the input that waits, so a click that came during a slow frame opens
      // its menu before the next frame starts.
      if (TickWaiting) {
        TickWaiting = false;
        QTimer::singleShot(1, Qt::PreciseTimer, this, [this] { RunGuarded([&] { DrawHeldTick(); }); });
      }
      if (RenderAfterPresent) {
        RenderAfterPresent = false;
        RunGuarded([&] { RenderNow(); });
      }
    });
    FrameClock.start();
    NextFrameNs = 0;
  }
  // The next deadline; after a stall the beat starts again from now, so
  // that no burst of frames follows.
  const qint64 Now = FrameClock.nsecsElapsed();
  NextFrameNs += FrameNs;
  if (NextFrameNs <= Now) NextFrameNs = Now + FrameNs;
  Timer1->setInterval(static_cast<int>(std::max<qint64>(1, (NextFrameNs - Now + 999999) / 1000000)));

  // While a menu, a list or a modal question of the program is open the view
  // keeps its picture: the beat goes on, and the first tick after it draws.
  if (!RenderEnabled || ProgramPopupOrModalOpen()) return;
  // A frame still waiting to be presented holds the next one back until it
  // is presented; a view that presents nothing (hidden) is waited for a
  // quarter second at most.
  if (FramePending && Now - FramePendingSinceNs < 250000000LL) {
    TickWaiting = true;
    return;
  }
  TickWaiting = false;
  DrawTickFrame();
}

void TForm1::DrawHeldTick() {
  if (RenderEnabled && !FramePending && !ProgramPopupOrModalOpen()) DrawTickFrame();
}

void TForm1::DrawTickFrame() {
  {
    // Both flags describe this frame only: a frame that throws (its error
    // goes to the error box) must not leave later frames counted as the
    // timer's, held while the box is open, or walking.
    struct TTickFlags {
      bool &Walk, &Tick;
      TTickFlags(bool& W, bool& T) : Walk(W), Tick(T) { Walk = Tick = true; }
      ~TTickFlags() { Walk = Tick = false; }
      TTickFlags(const TTickFlags&) = delete;
      TTickFlags& operator=(const TTickFlags&) = delete;
    } Flags(WalkStepDue, DrawingTickFrame);
    RenderFrame(false);
  }
  FramePending = true;
  FramePendingSinceNs = FrameClock.nsecsElapsed();
  UpdateSidePanels();
}

void TForm1::RenderNow() { RenderFrame(false); }

void TForm1::RenderWhenPresented() {
  // Frames drawn over one another before the event loop presents one would
  // leave the view without a new picture while the asks go on.
  if (PanelScreen && PanelScreen->PresentPending()) {
    RenderAfterPresent = true;
    return;
  }
  RenderNow();
}

void TForm1::PanelScreenStaleFrame() {
  if (!Destroying) RenderFrame(false);
}

// --- One frame ------------------------------------------------------------

TVector3f TForm1::CirclingShadowVector(int FrameCounter) {
  const float C = static_cast<float>(FrameCounter) / 10.0f;
  return TVector3f{6 * std::sin(C), -4, 6 * std::cos(C)};
}

TVector3f TForm1::FrameLightPosition(bool AnimateShadow, bool MoveShadow, int FrameCounter, float gy) {
  TVector3f L{1, -2, -3};
  if (AnimateShadow) {
    L = CirclingShadowVector(FrameCounter);
  } else if (MoveShadow) {
    const float A = -gy * KPi / 180.0f + 2 * KPi / 3;
    L = TVector3f{6 * std::sin(A), -4, 6 * std::cos(A)};
  }
  return TVector3f{L.X * 5, -(L.Y * 5), L.Z * 5};
}

void TForm1::RenderFrame(bool CubeFace, float A, float B) {
  // Without GL the program goes on, drawing nothing.
  if (!GLReady) return;
  // Qt may have left another context current since the last frame; a cube
  // face draws into the target its caller bound.
  if (!CubeFace && MainWindow) MainWindow->MakeCurrent();
  IGLDraw& G = GLDraw();
  ClearGL();
  G.MatrixMode(GL_MODELVIEW);
  G.LoadIdentity();
  if (CubeFace) {
    G.Rotatef(A, 1, 0, 0);
    G.Rotatef(B, 0, 1, 0);
  } else {
    G.Translatef(0, 0, -8);
    G.Rotatef(gx, 1, 0, 0);
    G.Rotatef(gy, 0, 1, 0);
  }
  FrameStep("sky");
  G.Color3f(1, 1, 1);
  DrawBackground();
  G.Scalef(2, 2, 2);
  G.Scalef(ViewScale, ViewScale, ViewScale);
  G.Translatef(-CameraTarget.X, -CameraTarget.Y, -CameraTarget.Z);
  if (CubeFace) G.Translatef(0, 0.5f, 0);
  FramePlants();

  G.PushMatrix();
  G.Color3f(0, 1, 0);
  if (!FrameFrozen) ++FrameCounter;
  if (MainMap) MainMap->AnimPhase = std::sin(static_cast<float>(FrameCounter) / 20.0f);
  if (LightOn) {
    const TVector3f L = FrameLightPosition(AnimateShadow, MoveShadow, FrameCounter, gy);
    SetupLight(1, L, TVector3f{1, 1, 1});
    SetupLight(0, L, TVector3f{1, 1, 1});
  } else {
    G.Disable(GL_LIGHT1);
    SetDefaultGLState();
  }

  const bool WalkTransparent = WalkOn && CheckBoxWalkModeTransparent->Checked();
  if (MainMap) {
    FrameStep("cells");
    // Face textures carry alpha 255 on the magenta key colour and 0 elsewhere.
    G.Enable(GL_ALPHA_TEST);
    G.AlphaFunc(GL_LESS, 0.5f);
    DrawMapPass({.Blocks = true, .Objects = false, .Shadow = false}, WalkTransparent);
    G.Disable(GL_ALPHA_TEST);
    FrameStep("objects");
    DrawMapPass({.Blocks = false, .Objects = true, .Shadow = false}, WalkTransparent);
  }
  if (WalkOn) {
    if (WalkStepDue) WalkStep();
    G.Color3f(1, 1, 1);
    DrawWalkAvatar();
  }
  if (ShadowOn && MainMap) {
    FrameStep("shadow");
    if (AnimateShadow) MainMap->LightVector = CirclingShadowVector(FrameCounter);
    const float D = ShadowDensity;
    MapRenderer.DrawShadows(*MainMap, CameraTarget, WalkTransparent,
                          TVector3f{ShadowColor.R * D, ShadowColor.G * D, ShadowColor.B * D});
  }
  if (!WalkOn && !CubeFace) {
    FrameStep("grid");
    DrawGrid();
  }
  if (EditMode == KEditTools && (ToolMode == KToolPaste || ToolMode == KToolComponent)) {
    Tblock3d* Ghost = ToolMode == KToolPaste ? ClipboardMap.get() : ComponentMap.get();
    if (Ghost) {
      FrameStep("ghost");
      MapRenderer.DrawGhost(*Ghost, CameraTarget, PasteCell.PasteL, PasteCell.PasteX - 1, PasteCell.PasteZ - 1);
    }
  }
  G.PopMatrix();

  if (WaveOn) {
    FrameStep("sea");
    BeginSeaState(EnvironmentTex, FogOn);
    if (!CubeFace) FrameSea();
    EndSeaState();
  }
  FrameStep("matrices");
  StoreMatrices();
  // A cube face is a reflection: the cursor has no place in it.
  if (!WalkOn && !CubeFace) {
    FrameStep("cursor");
    DrawCursor();
  }
  if (!CubeFace) {
    FrameStep("swap");
    LastFrameOfTick = DrawingTickFrame;
    SwapGL();
  }
}

void TForm1::DrawBackground() {
  GLDraw().BindTexture(GL_TEXTURE_2D, BackgroundTex);
  DrawSkyDome(BackgroundTex);
}

void TForm1::FramePlants() {
  if (!Plants) return;
  Plants->SetViewAngles(gx, gy);
  Plants->SetWind(0, 0, 0);
  Plants->Animate();
}

void TForm1::DrawMapPass(const Tblock3d::TDrawPass& Pass, bool WalkTransparent) {
  MapRenderer.Draw(*MainMap, CameraTarget, Pass, WalkTransparent, false);
}

void TForm1::FrameSea() {
  if (!Sea) return;
  const TVector3f Origin{0, 0, 0};
  IGLDraw& G = GLDraw();
  if (ReflectionOn) {
    BeginCubeReflection();
    G.Disable(GL_BLEND);
    G.Translatef(0, 0.85f, 0);
    G.Scalef(1, 0.15f, 1);
    Sea->DrawNoTexGen(Origin, ViewScale / 10);
    EndCubeReflection();
  } else {
    Sea->Draw(Origin, ViewScale / 10);
  }
}

// --- Grid, cursor and mark ---------------------------------------------------

TVector3f TForm1::GridOrigin(const TVector3f& T) {
  return TVector3f{T.X - FracOf(T.X - 32 * std::trunc(T.X / 32)), T.Y - 0.5f,
                   T.Z - FracOf(T.Z - 32 * std::trunc(T.Z / 32))};
}

void TForm1::DrawGrid() {
  if (GridOn) DrawGroundGrid(GridOrigin(CameraTarget));
}

void TForm1::DrawCursor() {
  if (!GridOn) return;
  IGLDraw& G = GLDraw();
  G.Disable(GL_DEPTH_TEST);
  G.PushMatrix();
  const float Y = static_cast<float>(EditLayer - 1);
  const std::optional<TVector3f> Picked = PickOnEditLayer(LastX, LastY);
  if (Picked) {
    TVector3f P = *Picked;
    if (EditMode == KEditCells || EditMode == KEditObjects || EditMode == KEditTools) {
      G.Enable(GL_BLEND);
      G.BlendFunc(GL_ONE, GL_ONE);
      G.Color3f(0.7f, 0.7f, 0.1f);
      CursorSquare(GL_LINE_STRIP, P.X, Y, P.Z, true);
    }
    if (EditMode == KEditCells) {
      G.Color3f(0.3f, 0.5f, 0.1f);
      P = CellCentre(P);
      CursorSquare(GL_QUADS, P.X, Y, P.Z, false);
    } else if (EditMode == KEditObjects || EditMode == KEditTools) {
      constexpr float H = 0.5f;
      G.Begin(GL_LINES);
      G.Vertex3f(P.X - H, Y, P.Z);
      G.Vertex3f(P.X + H, Y, P.Z);
      G.Vertex3f(P.X, Y, P.Z + H);
      G.Vertex3f(P.X, Y, P.Z - H);
      G.End();
      if (EditMode == KEditTools) DrawMarkBox();
    }
  }
  G.PopMatrix();
  G.Disable(GL_BLEND);
  G.Enable(GL_DEPTH_TEST);
}

void TForm1::DrawMarkBox() {
  if (!GridOn || MarkState == 0) return;
  IGLDraw& G = GLDraw();
  G.Enable(GL_BLEND);
  G.BlendFunc(GL_ONE, GL_ONE);
  G.Disable(GL_DEPTH_TEST);
  G.Color3f(1, 1, 0);
  // While the mark is being made (MarkState 1) its second corner follows the
  // pointer to either side of the first: the box covers both corner cells.
  const TMarkBox& M = MarkBox;
  const float L = static_cast<float>(M.L1);
  const float X1 = static_cast<float>(std::min(M.X1, M.X2)), X2 = static_cast<float>(std::max(M.X1, M.X2) + 1);
  const float Z1 = static_cast<float>(std::min(M.Z1, M.Z2)), Z2 = static_cast<float>(std::max(M.Z1, M.Z2) + 1);
  G.Begin(GL_QUADS);
  G.Vertex3f(X1, L, Z1);
  G.Vertex3f(X1, L, Z2);
  G.Vertex3f(X2, L, Z2);
  G.Vertex3f(X2, L, Z1);
  G.End();
  G.Enable(GL_DEPTH_TEST);
  G.Disable(GL_BLEND);
  G.LineWidth(1);
}

// --- Side panels --------------------------------------------------------------

void TForm1::UpdateSidePanels() {
  FrameStep("palette");
  ShowCursorPlace();
  UpdateBlockPalette();
  UpdateTexturePicker();
}

void TForm1::ShowCursorPlace() {
  // Only where the frame draws the cursor.
  if (!GridOn || WalkOn) return;
  std::optional<TVector3f> P = PickOnEditLayer(LastX, LastY);
  if (!P) return;
  if (EditMode == KEditCells) P = CellCentre(*P);
  StatusBar1->SetPanelText(KCursorPanel, FormatFixed(P->X, 4, 2) + " " + FormatFixed(P->Y, 4, 2) + " " + FormatFixed(P->Z, 4, 2) + " ");
}

int TForm1::PaletteTypeAt(int X, int Y, int Width, int First) {
  const int Column = Width > 0 ? TruncClamped(static_cast<double>(X) * 3 / Width) : 0;
  const int Row = TruncClamped(Y * 0.01 - 0.18);
  return TruncClamped(static_cast<double>(Row) * 3 + Column) + First;
}

void TForm1::UpdateBlockPalette() {
  if (!PaletteDirty) return;
  // Off its tab the palette is drawn once more; on it, on every tick.
  if (PageControl1->currentWidget() != TabSheet4) PaletteDirty = false;
  if (!GLReady || !SecondWindow) return;
  // Its panel keeps the last picture: it is drawn again only when that
  // would send other calls (hover, selection, scroll, turn, a door's swing,
  // the panel's size).
  uint64_t Digest = 0;
  {
    TGLDigest D;
    {
      const TGLDrawScope Scope(&D);
      DrawBlockPalette();
    }
    // Drawn before the panel had its own context, the picture went nowhere.
    D.Add(static_cast<uint64_t>(PanelBlock->PixelWidth()) << 32 | static_cast<uint32_t>(PanelBlock->PixelHeight()));
    D.Add(PanelBlock->HasContext() ? 1 : 0);
    Digest = D.Value() | 1;
  }
  if (Digest == PaletteDrawn) return;
  PaletteDrawn = Digest;
  SelectGLContext(2);
  ResizeSecondGL(PanelBlock->PixelWidth(), PanelBlock->PixelHeight());
  SelectGLContext(2);
  ClearGL();
  GLDraw().MatrixMode(GL_MODELVIEW);
  GLDraw().LoadIdentity();
  SetDefaultGLState();
  DrawBlockPalette();
  SwapSecondGL();
  SelectGLContext(0);
  ApplyProjection();
}

void TForm1::DrawBlockPalette() {
  if (!ComponentMap || !ComponentMap->IsInside(1, 1, 1)) return;
  IGLDraw& G = GLDraw();
  const int W = PanelBlock->PixelWidth(), H = PanelBlock->PixelHeight();
  const int Kept = ComponentMap->GetBlockType(1, 1, 1);
  PaletteHover = PaletteTypeAt(PaletteMouseX, PaletteMouseY, W, PaletteFirst);
  G.Color3f(1, 1, 1);
  Panel7->SetCaption(PaletteCaption(PaletteHover));

  G.MatrixMode(GL_PROJECTION);
  G.LoadIdentity();
  G.Scalef(100.0f / std::max(W, 1), 100.0f / std::max(H, 1), -0.01f);
  G.MatrixMode(GL_MODELVIEW);
  G.LoadIdentity();
  G.Rotatef(90, 1, 0, 0);
  G.PushMatrix();
  G.Translatef(-2.25f, 0, -static_cast<float>(H) / 100);
  G.Disable(GL_TEXTURE_2D);
  const int Last = std::min(PaletteFirst + KPaletteShown - 1, KMaxBlockType);
  for (int I = PaletteFirst; I <= Last; ++I) {
    const int J = I - PaletteFirst;
    G.PushMatrix();
    G.Translatef(1.5f * static_cast<float>(J % 3), 0, 2.0f * static_cast<float>(J / 3) + 0.8f);
    G.Translatef(0.75f, -0.5f, 0.5f);
    // GL itself only while drawing, not while a digest is taken.
    const bool Direct = GLDrawIsDirect();
    if (Direct) glLightfv(GL_LIGHT0, GL_POSITION, KPaletteLight);
    G.Rotatef(-45, 1, 0, 0);
    G.Rotatef(gy, 0, 1, 0);
    G.Color3f(1, 1, 1);
    if (I == PaletteHover) {
      G.Disable(GL_CULL_FACE);
      G.Disable(GL_LIGHTING);
      G.PushMatrix();
      G.Scalef(0.5f, 0.5f, 0.5f);
      G.Color3f(1, 1, 1);
      if (Direct) DrawWireCube();
      G.PopMatrix();
      G.Enable(GL_CULL_FACE);
      G.Enable(GL_LIGHTING);
    }
    G.Translatef(-0.5f, 0.5f, -0.5f);
    ComponentMap->SetBlock(1, 1, 1, BlockDirection, I);
    if (I == PaletteSelected)
      G.Color3f(0.9f, 0.7f, 0.2f);
    else
      G.Color3f(0, 0.4f, 1);
    ComponentMap->AnimPhase = std::sin(static_cast<float>(FrameCounter) / 20.0f);
    ComponentMap->DrawCell(1, 1, 1);
    G.PopMatrix();
  }
  G.PopMatrix();
  // The component gets its own type back, in the palette's direction.
  ComponentMap->SetBlock(1, 1, 1, BlockDirection, Kept);
}

void TForm1::UpdateTexturePicker() {
  if (!TexturePanelDirty || Destroying) return;
  if (PageControl1->currentWidget() != TabSheet3) {
    if (FormSelTexture) FormSelTexture->hide();
    TexturePanelDirty = false;
    return;
  }
  if (!FormSelTexture || !MainMap) return;
  if (Panel1->width() != 0 && !FormSelTexture->isVisible()) {
    PlaceTexturePicker();
    FormSelTexture->show();
    FormSelTexture->Refresh();
  }
  if (!FormSelTexture->isVisible()) return;
  PlaceTexturePicker();
  if (Panel1->width() != 0 && Panel1->width() < FormSelTexture->width() + 20)
    Panel1->setFixedWidth(FormSelTexture->width() + 20);
  if (!isActiveWindow()) activateWindow();
}

TTextureS* TForm1::PickerSet() const {
  const int Group = ComboBoxMapSelTexture->ItemIndex() + 1;
  if (!MainMap || !MainMap->ColorTextures || Group < 1 || Group > MaxTextureGroups) return nullptr;
  return MainMap->ColorTextures->Set(Group);
}

// The main map's sets were replaced or given new pictures: the picker lets go
// of the set it showed and draws the one it shows now.
void TForm1::ShowTexturesAnew() {
  MarkTexturePanelDirty();
  if (FormSelTexture && ComboBoxMapSelTexture) FormSelTexture->ShowSet(PickerSet());
}

void TForm1::PlaceTexturePicker() {
  TFormSelTexture& P = *FormSelTexture;
  P.ShowSet(PickerSet());
  // In the window's own coordinates (the picker is a child of the main
  // window), below the tab's two combo boxes wherever their sizes put them.
  const int Below = std::max(ComboBoxMapSelTexture->mapTo(this, QPoint(0, ComboBoxMapSelTexture->height())).y(),
                             ComboBoxSetTexture->mapTo(this, QPoint(0, ComboBoxSetTexture->height())).y());
  P.move(width() - 280, Below + TFormSelTexture::KGapBelowCombos);
  P.raise();
}

// --- Cube map ------------------------------------------------------------------

void TForm1::CaptureCubeMap() {
  if (!GLReady) return;
  if (MainWindow) MainWindow->MakeCurrent();
  SetCubeFacePerspective(KCubeFaceSize);
  PrepareCubeMapTexture(CubeTex);
  {
    // Every face is a full square whatever the size of the view.
    TOffscreenSquare Target(KCubeFaceSize);
    for (int I = 0; I < 6; ++I) {
      RenderCubeFace(*this, I);
      CopyViewToCubeFace(CubeTex, I, KCubeFaceSize);
    }
  }
  ReflectionOn = true;
  // The projection stays the face's; the caller puts the view's back.
}

void TForm1::ExportCubeFaces(const std::string& Prefix, bool AsBmp) {
  if (!GLReady) return;
  if (MainWindow) MainWindow->MakeCurrent();
  SetCubeFacePerspective(KCubeFaceSize);
  const std::string Ext = AsBmp ? ".bmp" : ".jpg";
  {
    TOffscreenSquare Target(KCubeFaceSize);
    for (int I = 0; I < 6; ++I) {
      RenderCubeFace(*this, I);
      if (SaveCubeFace) SaveCubeFace(Prefix + std::to_string(I) + KCubeFaces[I].Name + Ext, AsBmp);
    }
  }
  ReflectionOn = true;
}

void TForm1::BeginCubeReflection() { ::BeginCubeReflection(CubeTex, gx, gy); }

void TForm1::EndCubeReflection() { ::EndCubeReflection(); }
