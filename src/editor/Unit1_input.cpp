// Mouse input over the 3D view: camera moves and the edit tools.
#include "editor/Unit1.h"

#include <QString>

void TForm1::PanelScreenMouseDown(TMouseButton, TShiftState, int, int) {}
void TForm1::PanelScreenMouseUp(TMouseButton, TShiftState, int, int) {}
void TForm1::PanelScreenMouseMove(TShiftState, int, int) {}
void TForm1::PanelScreenResize() {}
void TForm1::ApplyEditAt(int, int) {}
void TForm1::TrackCursor(int, int) {}
void TForm1::TrackBarScaleChange() {
  ViewScale = static_cast<float>(TrackBarScale->Position()) / 40.0f;
  // Formatted in the C locale, whatever the user's.
  LabelScale->setText(QString::asprintf("x %4.2f", static_cast<double>(ViewScale)));
}
void TForm1::SpeedButton1Click() {}
void TForm1::SpeedButton2Click() {}
void TForm1::SpeedButton3Click() {}
void TForm1::SpeedButton4Click() {}
void TForm1::ListBoxBlockTypeClick() {}
void TForm1::ListBoxTextureClick() {}
void TForm1::CheckListBoxLayerClick() {}
void TForm1::ComboBoxEditLayerChange() {
  if (!MainMap) return;
  const int D0 = MainMap->Map.D0;
  if (D0 < 2) {
    // A map of the ground layer alone lists no layer: that layer is edited.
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
void TForm1::ScrollBar1Change() {
  if (!MainMap) return;
  CameraTarget.X = static_cast<float>((MainMap->Map.D1 + 10) / static_cast<double>(ScrollBar1->Max()) *
                                      ScrollBar1->Position());
}
void TForm1::ScrollBar2Change() {
  if (!MainMap) return;
  CameraTarget.Z = static_cast<float>((MainMap->Map.D2 + 10) / static_cast<double>(ScrollBar2->Max()) *
                                      ScrollBar2->Position());
}
