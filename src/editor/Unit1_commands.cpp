// Menu and tool commands: effects, field of view, zoom, tools, the side
// panel, the block palette's mouse, the combos and the windows.
#include <GL/gl.h>

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <algorithm>
#include <charconv>
#include <optional>

#include "editor/Unit1.h"
#include "editor/Unit2.h"
#include "editor/Unit3.h"
#include "editor/UnitOptions.h"
#include "editor/unitabout.h"
#include "editor/unitblockcmd.h"
#include "editor/unitnewmap.h"
#include "editor/utextformat.h"
#include "platform/uapplication.h"
#include "platform/uglpanel.h"
#include "view/ubumpmap.h"
#include "view/uglview.h"

namespace {

// Tabs of the side panel.
enum { TabVogMaker = 0, TabObjects = 1, TabTextures = 2, TabBlock = 3, TabHistory = 4 };

// The zoom text as a whole number; 100 when it is not one.
int ZoomPercent(const std::string& Text) {
  int V = 0;
  const char* B = Text.data();
  const char* E = Text.data() + Text.size();
  while (B < E && *B == ' ') ++B;
  while (E > B && E[-1] == ' ') --E;
  const auto [Ptr, Ec] = std::from_chars(B, E, V);
  if (B == E || Ec != std::errc() || Ptr != E) return 100;
  return V;
}

// Face combo item -> radio group item of the face action.
constexpr int KFaceAction[] = {1, 7, 8, 2, 3, 4, 5, 6};

// Each tool: its edit mode and tool, the view's cursor (none: the cursor
// stays as it is) and the tool button shown down.
struct TToolRow {
  int Mode, Tool;
  std::optional<Qt::CursorShape> Cursor;
  TSpeedButton* TForm1::*Button;
};
const TToolRow KTools[] = {
    {KEditCells, KToolNone, Qt::ArrowCursor, &TForm1::SpeedButton15},
    {KEditObjects, KToolNone, Qt::PointingHandCursor, &TForm1::SpeedButton16},
    {KEditTools, KToolMark, Qt::PointingHandCursor, &TForm1::SpeedButton11},
    {KEditTools, KToolPaste, std::nullopt, &TForm1::SpeedButton10},
    {KEditTools, KToolComponent, std::nullopt, &TForm1::SpeedButton14},
    {KEditTools, KToolMoveScreen, Qt::ArrowCursor, &TForm1::SpeedButton20},
};

}  // namespace

void TForm1::ShowReady() { StatusBar1->SetPanelText(0, KStatusReady); }
void TForm1::ShowWorking(const std::string& Msg) { StatusBar1->SetPanelText(0, "Working.. " + Msg + " .."); }

void TBusyGuard::Working(const std::string& Msg) { FForm.ShowWorking(Msg); }

void TBusyGuard::Working(const std::string& Msg, Qt::CursorShape Cursor) {
  Working(Msg);
  // One cursor per scope, so one restore gives the user's back.
  if (FCursorSet)
    QApplication::changeOverrideCursor(Cursor);
  else
    QApplication::setOverrideCursor(Cursor);
  FCursorSet = true;
}

TBusyGuard::~TBusyGuard() {
  if (FCursorSet) QApplication::restoreOverrideCursor();
  if (FShowCaption) FForm.setWindowTitle(ToQ(KCaptionPrefix + FForm.FileName));
  FForm.ShowReady();
}
void TForm1::FormActivate() { RenderEnabled = true; }
void TForm1::FormDeactivate() { RenderEnabled = false; }

// --- SFX -------------------------------------------------------------------

void TForm1::ShowSwitches() {
  Wave1->SetChecked(WaveOn);
  Bump1->SetChecked(MainMap && MainMap->BumpMode);
  Fog1->SetChecked(FogOn);
  Light1->SetChecked(LightOn);
  Shadow1->SetChecked(ShadowOn);
  MoveShadow1->SetChecked(MoveShadow);
  AnimateShadow1->SetChecked(AnimateShadow);
  rueReflection1->SetChecked(ReflectionOn);
}

void TForm1::Wave1Click() {
  WaveOn = !WaveOn;
  ShowSwitches();
}

void TForm1::Bump1Click() {
  MainMap->BumpMode = !MainMap->BumpMode;
  ShowSwitches();
}

// The options window's "Use FOG" and "Use Shadow" follow the switches; a
// box that changes runs its handler, which takes the window's fog colour and
// density (and, for the shadow, stops the circling light).
void TForm1::Fog1Click() {
  FogOn = !FogOn;
  ShowSwitches();
  OptionsForm().CheckBoxFogColor->SetChecked(FogOn);
  ApplyFog();
}

void TForm1::Light1Click() {
  LightOn = !LightOn;
  ShowSwitches();
}

void TForm1::Shadow1Click() {
  ShadowOn = !ShadowOn;
  ShowSwitches();
  OptionsForm().CheckBoxShadow->SetChecked(ShadowOn);
}

// The fixed and the circling light exclude each other; both may be off.
void TForm1::MoveShadow1Click() {
  MoveShadow = !MoveShadow;
  if (MoveShadow) AnimateShadow = false;
  ShowSwitches();
}

void TForm1::AnimateShadow1Click() {
  AnimateShadow = !AnimateShadow;
  if (AnimateShadow) MoveShadow = false;
  ShowSwitches();
}

void TForm1::rueReflection1Click() {
  if (ReflectionOn) {
    ReflectionOn = false;
  } else {
    ReflectionOn = true;
    CaptureCubeMap();
    ApplyProjection();
  }
  ShowSwitches();
}

void TForm1::ApplyFog() {
  if (GLReady) {
    SelectGLContext(0);
    if (FogOn) {
      SetFog(FogColor.X, FogColor.Y, FogColor.Z);
      glFogf(GL_FOG_DENSITY, FogDensity);
      glFogi(GL_FOG_MODE, GL_EXP2);
    } else {
      glDisable(GL_FOG);
    }
  }
  RenderNow();
}

// --- Field of view ------------------------------------------------------------

void TForm1::SetFieldOfView(TMenuItem* Item, float Value) {
  Item->SetChecked(true);
  Fov = Value;
  ApplyProjection();
}

void TForm1::Default1Click() { SetFieldOfView(Default1, 45); }
void TForm1::N301Click() { SetFieldOfView(N301, 30); }
void TForm1::N451Click() { SetFieldOfView(N451, 45); }
void TForm1::N601Click() { SetFieldOfView(N601, 60); }
void TForm1::N751Click() { SetFieldOfView(N751, 75); }
void TForm1::N901Click() { SetFieldOfView(N901, 90); }

// --- Zoom ----------------------------------------------------------------------

void TForm1::ComboBoxZoomChange() {
  // A zoom below 1 % would scale the scene to a point, which picking cannot undo.
  const int P = std::max(ZoomPercent(ComboBoxZoom->Text()), 1);
  ViewScale = static_cast<float>(P) / 100.0f;
  LabelScale->SetCaption("x " + FormatFixed(ViewScale, 4, 2));
}

void TForm1::SpeedButton21Click() {
  ComboBoxZoom->SetText(std::to_string(ZoomPercent(ComboBoxZoom->Text()) + 10));
  ComboBoxZoomChange();
}

void TForm1::SpeedButton22Click() {
  // Zoom Out stops at the zoom list's smallest entry.
  const int P = std::max(ZoomPercent(ComboBoxZoom->Text()) - 10, KMinZoomPercent);
  ComboBoxZoom->SetText(std::to_string(P));
  ComboBoxZoomChange();
}

// --- Tools -----------------------------------------------------------------------

void TForm1::SpeedButton5Click() { New1Click(); }
void TForm1::SpeedButton6Click() { Load1Click(); }
void TForm1::SpeedButton7Click() { Save1Click(); }

void TForm1::SetTool(int Mode, int Tool) {
  EditMode = Mode;
  ToolMode = Tool;
  for (const TToolRow& R : KTools) {
    if (R.Mode != Mode || R.Tool != Tool) continue;
    if (R.Cursor) PanelScreen->setCursor(*R.Cursor);
    (this->*R.Button)->SetDown(true);
  }
}

void TForm1::SpeedButton20Click() { SetTool(KEditTools, KToolMoveScreen); }

void TForm1::SpeedButton14Click() {
  // "BlockEdit" down is the block tool: cell edits with the Set Block
  // action, as "TextureEdit" is with its face action. The Block tab's page
  // change below shows this button down.
  SetTool(KEditCells);
  PanelScreen->setCursor(Qt::ArrowCursor);
  RGAction->SetItemIndex(0);
  PageControl1->SetActivePageIndex(TabBlock);
  PageControl1Change();
}

void TForm1::SpeedButton15Click() {
  PanelScreen->setCursor(Qt::ArrowCursor);
  PageControl1->SetActivePageIndex(TabTextures);
  PageControl1Change();
  ComboBoxSetTextureChange();
  SetTool(KEditCells);
}

void TForm1::SpeedButton16Click() {
  PanelScreen->setCursor(Qt::ArrowCursor);
  PageControl1->SetActivePageIndex(TabObjects);
  PageControl1Change();
}

void TForm1::SpeedButton17Click() {
  GridOn = !GridOn;
  SpeedButton17->SetDown(GridOn);
}

void TForm1::SpeedButton23Click() {
  SidePanelOn = SpeedButton23->Down();
  if (SidePanelOn) {
    int W = 276;
    const int PickerW = FormSelTexture ? FormSelTexture->width() : 0;
    if (W != 0 && W < PickerW + 20) W = PickerW + 20;
    Panel1->setFixedWidth(W);
    Panel1->setVisible(true);
    if (PageControl1->ActivePageIndex() == TabTextures) {
      MarkTexturePanelDirty();
      activateWindow();
      PanelScreen->setFocus();
    }
  } else {
    Panel1->setFixedWidth(0);
    Panel1->setVisible(false);
    if (PageControl1->ActivePageIndex() == TabTextures && FormSelTexture) FormSelTexture->hide();
  }
}

void TForm1::PageControl1Change() {
  const int Tab = PageControl1->ActivePageIndex();
  if (Tab == TabVogMaker)
    SetTool(KEditCells);
  else if (Tab == TabObjects)
    SetTool(KEditObjects);
  if (Tab == TabTextures) {
    SpeedButton15->SetDown(true);
    MarkTexturePanelDirty();
  }
  if (Tab == TabBlock) {
    SpeedButton14->SetDown(true);
    MarkBlockPaletteDirty();
  }
  if (Tab == TabHistory) RefreshHistoryList();
  if (Tab != TabTextures && FormSelTexture) FormSelTexture->hide();
}

void TForm1::ListBoxObjsClick() {
  CheckBox3DObjs->SetChecked(true);
  CheckBox2DObjs->SetChecked(false);
}

void TForm1::ListBox2DobjsClick() {
  CheckBox2DObjs->SetChecked(true);
  CheckBox3DObjs->SetChecked(false);
}

// --- Block palette ------------------------------------------------------------------

void TForm1::RebuildComponent(int BlockType) {
  Tblock3d& C = *ComponentMap;
  C.Clear();
  C.SetSize(2, 1, 1);
  C.CopyTexturesFrom(*MainMap);
  C.SetBlock(2, 1, 1, BlockDirection, BlockType);
  for (int Slot = 0; Slot <= 6; ++Slot) C.SetTexture(2, 1, 1, Slot, 0);
  C.CropToBox(2, 1, 1, 2, 1, 1);
}

void TForm1::PanelBlockMouseMove(TShiftState Shift, int X, int Y) {
  MarkBlockPaletteDirty();
  PaletteMouseX = X;
  PaletteMouseY = Y;
  // A drag starts once the pointer has moved past the platform's threshold.
  if (PaletteDragArmed && (Shift & ssLeft) &&
      (std::abs(X - PaletteDragX) + std::abs(Y - PaletteDragY)) >= QApplication::startDragDistance()) {
    PaletteDragArmed = false;
    StartDrag(PanelBlock, KDragSourcePalette);
  }
}

void TForm1::PanelBlockMouseDown(TMouseButton Button, TShiftState, int X, int Y) {
  if (Button == TMouseButton::mbLeft) {
    PaletteDragArmed = true;
    PaletteDragX = X;
    PaletteDragY = Y;
  }
  SpeedButton14->SetDown(true);
  // The press picks the cell under its own point, whatever the last frame
  // had under the pointer (it may not have been drawn since the last move).
  PaletteMouseX = X;
  PaletteMouseY = Y;
  PaletteHover = PaletteTypeAt(X, Y, PanelBlock->PixelWidth(), PaletteFirst);
  MarkBlockPaletteDirty();
  // Where the palette shows no block type, the press picks nothing.
  if (PaletteHover < 0 || PaletteHover > KMaxBlockType) return;
  PaletteSelected = PaletteHover;
  SelectBlockType(PaletteSelected);
  SetTool(KEditTools, KToolComponent);
  RebuildComponent(PaletteSelected);
}

void TForm1::ScrollBarBlockChange() { PaletteFirst = ScrollBarBlock->Position() * 3; }
void TForm1::SpeedButton25Click() { BlockDirection = 0; }
void TForm1::SpeedButton27Click() { BlockDirection = 1; }
void TForm1::SpeedButton26Click() { BlockDirection = 2; }
void TForm1::SpeedButton24Click() { BlockDirection = 3; }

// --- Texture tab combos and the visible layers -----------------------------------------

void TForm1::PanelTextureMouseMove(TShiftState, int, int) { MarkTexturePanelDirty(); }

void TForm1::ComboBoxMapSelTextureChange() { UpdateTexturePicker(); }

void TForm1::ComboBoxSetTextureChange() {
  const int I = ComboBoxSetTexture->ItemIndex();
  if (I < 0 || I >= static_cast<int>(std::size(KFaceAction))) return;
  RGAction->SetItemIndex(KFaceAction[I]);
}

void TForm1::ComboBoxEx1Select() {
  const int K = ComboBoxEx1->ItemIndex();
  if (K < 0) return;
  const int Image = ComboBoxEx1->ImageIndex(K) == 3 ? 0 : 3;
  ComboBoxEx1->SetImageIndex(K, Image);
  CheckListBoxLayer->SetChecked(K, Image == 3);
  ApplyLayerChecks();
}

// --- Windows ---------------------------------------------------------------------------------

void TForm1::Options1Click() { ShowToolWindow(&OptionsForm(), this); }
void TForm1::Commands1Click() { ShowToolWindow(&BlockCMDForm(), this); }

void TForm1::ChangeMapDimesion1Click() {
  TFormNewMap& Dlg = NewMapForm();
  Tblock3d& M = *MainMap;
  Dlg.SetValues(M.Map.D0 - 1, M.Map.D1, M.Map.D2);
  if (!Dlg.Execute("Resize Map")) return;
  M.RecordMapEdit([&] {
    M.SetSize(Dlg.MapLayers + 1, Dlg.MapWidth, Dlg.MapHeight);
    M.FillEmptyCells(2, 1);
    for (int N = 1; N <= M.Map.D0; ++N)
      if (N != 2) M.FillEmptyCells(N, 0);
  });
  RebuildLayerLists();
}

void TForm1::Textures1Click() { TextureForm().show(); }
void TForm1::About1Click() { AboutForm().exec(); }

void TForm1::ButtonVisualSelectClick() { SelTextureForm().show(); }

void TForm1::ReloadTextures1Click() {
  TBusyGuard Busy{*this};
  Busy.Working("Reloading textures ..", Qt::BusyCursor);
  LoadTextureCatalogue(false);
}

void TForm1::ReCreateBumpMap1Click() {
  TBusyGuard Busy{*this};
  Busy.Working("Creating BUMPMAP ..", Qt::BusyCursor);
  LoadTextureCatalogue(true);
}

// --- Drag sources ------------------------------------------------------------------------------

void TForm1::StartDrag(QWidget* Source, const char* SourceName) {
  auto* Drag = new QDrag(Source);
  auto* Data = new QMimeData;
  Data->setData(KDragMimeType, QByteArray(SourceName));
  Drag->setMimeData(Data);
  if (Source == PanelBlock) PanelBlockStartDrag();
  Drag->exec(Qt::CopyAction);
  if (Source == PanelBlock) PanelBlockEndDrag();
}
