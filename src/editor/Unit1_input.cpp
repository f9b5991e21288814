// Mouse input over the 3D view: camera moves and the edit tools (blocks, face
// textures, objects, the mark, the paste and component stamps), and the
// handlers of the layer lists, scroll bars, direction buttons and hidden lists.
#include <QString>
#include <algorithm>
#include <cmath>

#include "editor/Unit1.h"
#include "editor/Unit3.h"
#include "platform/uglpanel.h"
#include "view/uglview.h"

namespace {

// Face slots of the RGAction items 1..8 (item 7 paints the four walls).
constexpr int KActionSlot[9] = {-1, 5, 2, 4, 1, 3, 6, -1, 0};
constexpr int KAllWallsAction = 7;

// Kinds of the 3D objects listed in ListBoxObjs: "Coconut", "Grass", "Pine",
// "Maple", "Palm".
constexpr int KObjectKinds[5] = {4, 2, 21, 22, 20};
constexpr int KBillboardBase = 1001;
constexpr int KAllObjects = 255;

// Land cells that the land tools raise and lower.
constexpr int KRaiseLand = 218, KLowerLand = 219;
constexpr float KLandStep = 0.2f;

// An angle brought back into 0..360.
float WrapAngle(float A) {
  if (A < 0 || A > 360) {
    A = std::fmod(A, 360.0f);
    if (A < 0) A += 360;
  }
  return A;
}

int ButtonCode(TMouseButton B) {
  switch (B) {
    case TMouseButton::mbLeft: return KMouseLeft;
    case TMouseButton::mbRight: return KMouseRight;
    case TMouseButton::mbMiddle: return KMouseMiddle;
  }
  return KMouseNone;
}

}  // namespace

// --- Mouse ---------------------------------------------------------------------

void TForm1::PanelScreenMouseDown(TMouseButton Button, TShiftState, int X, int Y) {
  // The click gave the view the keyboard; walk mode keeps it on its keys' edit.
  if (WalkOn) EditKEYDOWN->setFocus();
  MouseButtons = ButtonCode(Button);
  LastX = X;
  LastY = Y;
  if (MouseButtons == KMouseLeft) ApplyEditAt(X, Y);
  TrackCursor(LastX, LastY);
  RefreshHistoryList();
}

void TForm1::PanelScreenMouseUp(TMouseButton, TShiftState, int X, int Y) {
  MouseButtons = KMouseNone;
  LastX = X;
  LastY = Y;
}

void TForm1::PanStep(int X, int Y) {
  TVector3f A, B;
  // Without both points there is no drag to follow.
  if (!TryUnProjectPoint(static_cast<float>(X), static_cast<float>(Y), 0, A) ||
      !TryUnProjectPoint(static_cast<float>(LastX), static_cast<float>(LastY), 0, B))
    return;
  CameraTarget.X += (B.X - A.X) * 10000 * ViewScale / 10;
  CameraTarget.Z += (B.Z - A.Z) * 10000 * ViewScale / 10;
}

void TForm1::PanelScreenMouseMove(TShiftState Shift, int X, int Y) {
  if (MouseButtons == KMouseLeft && EditMode == KEditTools && ToolMode == KToolMoveScreen) {
    // The move-screen tool: pan, then put the bars under the new target;
    // each bar that moves puts its coordinate back on its step.
    PanStep(X, Y);
    BarFromCamera(TBarAxis::Z);
    BarFromCamera(TBarAxis::X);
  } else {
    if (MouseButtons == KMouseMiddle) PanStep(X, Y);
    if (MouseButtons == KMouseRight) {
      if (SBRotate->Down() && !(Shift & ssShift)) {
        gx -= static_cast<float>(LastY - Y);
        gy -= static_cast<float>(LastX - X);
        gy = WrapAngle(gy);
        gx = WrapAngle(gx);
      } else {
        PanStep(X, Y);
      }
    }
    // A drag edits and tracks the cell under the pointer now, so the cell
    // under it at the release is edited too.
    if (MouseButtons == KMouseLeft) ApplyEditAt(X, Y);
    TrackCursor(X, Y);
  }
  // Every move over the view gives the walk keys their edit back.
  if (WalkOn) EditKEYDOWN->setFocus();
  LastX = X;
  LastY = Y;
}

void TForm1::PanelScreenResize() { ApplyProjection(); }

void TForm1::PanelScreenMouseWheel(int Steps) {
  for (; Steps > 0; --Steps) SpeedButton21Click();
  for (; Steps < 0; ++Steps) SpeedButton22Click();
}

// --- Cells ------------------------------------------------------------------------

std::optional<TVector3f> TForm1::PickOnEditLayer(int X, int Y) const {
  return PickOnPlane(static_cast<float>(X), static_cast<float>(Y), static_cast<float>(EditLayer - 1));
}

void TForm1::ToCell(const TVector3f& P, int& X, int& Layer, int& Z) const {
  X = TruncClamped(P.X);
  Layer = TruncClamped(P.Y);
  Z = TruncClamped(P.Z);
}

void TForm1::ClampCell(int& X, int& Layer, int& Z) const {
  if (X < 1) X = 1;
  if (Z < 1) Z = 1;
  if (Layer < 1) Layer = 1;
  if (X > MainMap->Map.D1) X = MainMap->Map.D1;
  if (Z > MainMap->Map.D2) Z = MainMap->Map.D2;
  if (Layer > MainMap->Map.D0) Layer = MainMap->Map.D0;
}

int TForm1::BlockTypeValue() const {
  const int Item = ListBoxBlockType->ItemIndex();
  return Item >= 0 ? Item : SelectedBlockType;
}

void TForm1::SelectBlockType(int Type) {
  SelectedBlockType = std::clamp(Type, 0, KMaxBlockType);
  ListBoxBlockType->SetItemIndex(SelectedBlockType < ListBoxBlockType->Count() ? SelectedBlockType : -1);
}

int TForm1::PaintTextureId() const {
  // Group N + 1 of the catalogue holds the ids from N x 1000; the first,
  // "[System]", from 0.
  const int Group = std::max(ComboBoxMapSelTexture->ItemIndex(), 0);
  const int Entry = FormSelTexture ? FormSelTexture->Selected : 0;
  return Group * 1000 + Entry;
}

// --- Edits --------------------------------------------------------------------------

void TForm1::ApplyEditAt(int X, int Y) {
  if (EditMode != KEditCells && EditMode != KEditObjects) return;
  const std::optional<TVector3f> Pick = PickOnEditLayer(X, Y);
  // No point under the cursor: nothing to edit.
  if (!Pick) return;
  const TVector3f P = *Pick;
  int CX = 0, CL = 0, CZ = 0;
  ToCell(P, CX, CL, CZ);
  Tblock3d& M = *MainMap;

  if (EditMode == KEditCells) {
    const int Action = RGAction->ItemIndex();
    if (Action == 0) {
      const int Type = BlockTypeValue();
      const int Cell = M.GetBlockType(EditLayer, CX, CZ);
      if ((Type == KRaiseLand || Type == KLowerLand) && (Cell == KRaiseLand || Cell == KLowerLand))
        M.ModifyLand(EditLayer, CX, CZ, P.X - CX, P.Z - CZ, Type == KRaiseLand ? KLandStep : -KLandStep);
      else
        M.SetBlock(EditLayer, CX, CZ, BlockDirection, Type);
    } else if (Action == KAllWallsAction) {
      M.SetWallTextures(EditLayer, CX, CZ, 1, 2, 3, 4, PaintTextureId());
    } else if (Action >= 1 && Action <= 8) {
      M.SetTexture(EditLayer, CX, CZ, KActionSlot[Action], PaintTextureId());
    }
    return;
  }

  switch (RadioGroupOBJMaction->ItemIndex()) {
    case 0: {
      // One object per click: a drag does not plant a row.
      ClickUsedUp();
      const int Item = ListBoxObjs->ItemIndex();
      if (CheckBox3DObjs->Checked() && Item >= 0 && Item < 5) M.AddObjectAt(P, KObjectKinds[Item]);
      // Without a chosen billboard there is nothing to place.
      if (CheckBox2DObjs->Checked() && ListBox2Dobjs->ItemIndex() >= 0)
        M.AddObjectAt(P, ListBox2Dobjs->ItemIndex() + KBillboardBase);
      break;
    }
    case 1:
    case 2: ClickUsedUp(); break;
    case 3: M.RemoveObjectsAt(P, KAllObjects); break;
    default: break;
  }
}

void TForm1::TrackCursor(int X, int Y) {
  if (EditMode != KEditTools) return;
  const std::optional<TVector3f> Pick = PickOnEditLayer(X, Y);
  if (!Pick) return;
  const TVector3f P = *Pick;
  const bool Click = MouseButtons == KMouseLeft;
  Tblock3dmap& Map = MainMap->Map;

  if (ToolMode == KToolMark) {
    if (MarkState == 0) {
      if (Click) {
        ClickUsedUp();
        MarkState = 1;
        MarkCorner1 = P;
        MarkCorner2 = P;
      } else {
        MarkCorner1 = P;
      }
    } else if (MarkState == 1) {
      if (Click) {
        ClickUsedUp();
        MarkState = 2;
      }
      MarkCorner2 = P;
    } else if (MarkState == 2 && Click) {
      ClickUsedUp();
      MarkState = 1;
      MarkCorner1 = P;
      MarkCorner2 = P;
    }
    TMarkBox B;
    ToCell(MarkCorner1, B.X1, B.L1, B.Z1);
    ToCell(MarkCorner2, B.X2, B.L2, B.Z2);
    for (int* V : {&B.X1, &B.L1, &B.Z1, &B.X2, &B.L2, &B.Z2})
      if (*V < 1) *V = 1;
    B.X1 = std::min(B.X1, Map.D1);
    B.X2 = std::min(B.X2, Map.D1);
    B.Z1 = std::min(B.Z1, Map.D2);
    B.Z2 = std::min(B.Z2, Map.D2);
    B.L1 = std::min(B.L1, Map.D0);
    B.L2 = std::min(B.L2, Map.D0);
    if (MarkState == 2) {
      if (B.X1 > B.X2) std::swap(B.X1, B.X2);
      if (B.L1 > B.L2) std::swap(B.L1, B.L2);
      if (B.Z1 > B.Z2) std::swap(B.Z1, B.Z2);
    }
    MarkBox = B;
    return;
  }

  if (ToolMode == KToolPaste || ToolMode == KToolComponent) {
    TPasteCell& C = PasteCell;
    ToCell(P, C.PasteX, C.PasteL, C.PasteZ);
    ClampCell(C.PasteX, C.PasteL, C.PasteZ);
    if (!Click) return;
    // One stamp per click, not one per move while the button stays down.
    ClickUsedUp();
    const Tblock3d& Source = ToolMode == KToolPaste ? *ClipboardMap : *ComponentMap;
    const Tblock3dmap& S = Source.Map;
    if (ToolMode == KToolPaste)
      MainMap->CopyBox(Source, 1, 1, 1, S.D0, S.D1, S.D2, C.PasteL + 1, C.PasteX, C.PasteZ);
    else
      MainMap->CopyBoxKeepTextures(Source, 1, 1, 1, S.D0, S.D1, S.D2, C.PasteL + 1, C.PasteX, C.PasteZ);
  }
}

// --- Handlers of the view panel and the hidden lists ---------------------------------

void TForm1::TrackBarScaleChange() {
  ViewScale = static_cast<float>(TrackBarScale->Position()) / 40.0f;
  // Formatted in the C locale, whatever the user's.
  LabelScale->setText(QString::asprintf("x %4.2f", static_cast<double>(ViewScale)));
}

void TForm1::SpeedButton1Click() {
  BlockDirection = 0;
  ListBoxBlockTypeClick();
}

void TForm1::SpeedButton3Click() {
  BlockDirection = 1;
  ListBoxBlockTypeClick();
}

void TForm1::SpeedButton4Click() {
  BlockDirection = 2;
  ListBoxBlockTypeClick();
}

void TForm1::SpeedButton2Click() {
  BlockDirection = 3;
  ListBoxBlockTypeClick();
}

void TForm1::ListBoxBlockTypeClick() {
  // A chosen list item is the current type; without one the type past the
  // list's items stays.
  if (ListBoxBlockType->ItemIndex() >= 0) SelectedBlockType = ListBoxBlockType->ItemIndex();
  RGAction->SetItemIndex(0);
  SpeedButton14->Click();
  SetTool(KEditTools, KToolComponent);
  RebuildComponent(BlockTypeValue());
}

void TForm1::ListBoxTextureClick() {
  SpeedButton15->Click();
  ComboBoxSetTextureChange();
}

void TForm1::ApplyLayerChecks() {
  const int D0 = MainMap->Map.D0;
  // List item k is storage layer D0 - k; the ground layer is not listed.
  for (int S = 2; S <= D0; ++S) MainMap->SetLayerVisible(S, CheckListBoxLayer->Checked(D0 - S));
}

void TForm1::CheckListBoxLayerClick() {
  ApplyLayerChecks();
  ComboBoxEditLayer->SetItemIndex(CheckListBoxLayer->ItemIndex());
  ComboBoxEditLayerChange();
}

void TForm1::ComboBoxEditLayerChange() {
  if (!MainMap) return;
  const int D0 = MainMap->Map.D0;
  if (D0 < 2) {
    // A map of the ground layer alone lists no layer: that layer is edited,
    // and the empty lists need no rebuilding.
    EditLayer = 1;
  } else {
    EditLayer = D0 - ComboBoxEditLayer->ItemIndex();
    if (EditLayer < 1) {
      EditLayer = 1;
      ComboBoxEditLayer->SetItemIndex(D0 - 1);
      RebuildLayerLists();
    } else if (EditLayer > D0) {
      EditLayer = D0;
      ComboBoxEditLayer->SetItemIndex(0);
      RebuildLayerLists();
    }
  }
  CameraTarget.Y = static_cast<float>(EditLayer) - 1.0f + 0.5f;
}

// --- The camera target and the scroll bars ------------------------------------------

namespace {
// The cells one step of a bar stands for: its range spans Cells cells and ten more.
double BarStep(int Cells, const TScrollBar& Bar) { return (Cells + 10) / static_cast<double>(Bar.Max()); }
}  // namespace

void TForm1::CameraFromBar(TBarAxis Axis, int Cells) {
  const TScrollBar& Bar = Axis == TBarAxis::X ? *ScrollBar1 : *ScrollBar2;
  float& Coordinate = Axis == TBarAxis::X ? CameraTarget.X : CameraTarget.Z;
  Coordinate = static_cast<float>(BarStep(Cells, Bar) * Bar.Position());
}

void TForm1::BarFromCamera(TBarAxis Axis) {
  TScrollBar& Bar = Axis == TBarAxis::X ? *ScrollBar1 : *ScrollBar2;
  const int Cells = Axis == TBarAxis::X ? MainMap->Map.D1 : MainMap->Map.D2;
  const float Coordinate = Axis == TBarAxis::X ? CameraTarget.X : CameraTarget.Z;
  Bar.SetPosition(TruncClamped(Coordinate / BarStep(Cells, Bar)));
}

void TForm1::CentreView() {
  // Each position change runs its bar's handler on the whole map's scale;
  // the target then takes half of it.
  ScrollBar1->SetPosition((ScrollBar1->Max() - ScrollBar1->PageSize()) / 2);
  ScrollBar2->SetPosition((ScrollBar2->Max() - ScrollBar2->PageSize()) / 2);
  CameraFromBar(TBarAxis::Z, MainMap->Map.D2 / 2);
  CameraFromBar(TBarAxis::X, MainMap->Map.D1 / 2);
}

void TForm1::ScrollBar1Change() {
  if (!MainMap) return;
  CameraFromBar(TBarAxis::X, MainMap->Map.D1);
}

void TForm1::ScrollBar2Change() {
  if (!MainMap) return;
  CameraFromBar(TBarAxis::Z, MainMap->Map.D2);
}
