// Mouse input over the 3D view: camera moves and the edit tools.
#include "editor/Unit1.h"

void TForm1::PanelScreenMouseDown(TMouseButton, TShiftState, int, int) {}
void TForm1::PanelScreenMouseUp(TMouseButton, TShiftState, int, int) {}
void TForm1::PanelScreenMouseMove(TShiftState, int, int) {}
void TForm1::PanelScreenResize() {}
void TForm1::ApplyEditAt(int, int) {}
void TForm1::TrackCursor(int, int) {}
void TForm1::TrackBarScaleChange() {}
void TForm1::SpeedButton1Click() {}
void TForm1::SpeedButton2Click() {}
void TForm1::SpeedButton3Click() {}
void TForm1::SpeedButton4Click() {}
void TForm1::ListBoxBlockTypeClick() {}
void TForm1::ListBoxTextureClick() {}
void TForm1::CheckListBoxLayerClick() {}
void TForm1::ComboBoxEditLayerChange() {}
void TForm1::ScrollBar1Change() {}
void TForm1::ScrollBar2Change() {}
