// Menu and tool commands: effects, field of view, zoom, tools, the side
// panel, the block palette's mouse, the combos and the windows.
#include "editor/Unit1.h"

void TForm1::ShowReady() {}
void TForm1::ShowWorking(const std::string&) {}
void TForm1::FormActivate() { RenderEnabled = true; }
void TForm1::FormDeactivate() { RenderEnabled = false; }
void TForm1::Wave1Click() {}
void TForm1::Bump1Click() {}
void TForm1::Fog1Click() {}
void TForm1::Light1Click() {}
void TForm1::Shadow1Click() {}
void TForm1::MoveShadow1Click() {}
void TForm1::AnimateShadow1Click() {}
void TForm1::rueReflection1Click() {}
void TForm1::ApplyFog() {}
void TForm1::Default1Click() {}
void TForm1::N301Click() {}
void TForm1::N451Click() {}
void TForm1::N601Click() {}
void TForm1::N751Click() {}
void TForm1::N901Click() {}
void TForm1::ComboBoxZoomChange() {}
void TForm1::SpeedButton21Click() {}
void TForm1::SpeedButton22Click() {}
void TForm1::SpeedButton5Click() {}
void TForm1::SpeedButton6Click() {}
void TForm1::SpeedButton7Click() {}
void TForm1::SpeedButton14Click() {}
void TForm1::SpeedButton15Click() {}
void TForm1::SpeedButton16Click() {}
void TForm1::SpeedButton17Click() {}
void TForm1::SpeedButton20Click() {}
void TForm1::SpeedButton23Click() {}
void TForm1::PageControl1Change() {}
void TForm1::ListBoxObjsClick() {}
void TForm1::ListBox2DobjsClick() {}
void TForm1::PanelBlockMouseMove(TShiftState, int, int) {}
void TForm1::PanelBlockMouseDown(TMouseButton, TShiftState, int, int) {}
void TForm1::ScrollBarBlockChange() {}
void TForm1::SpeedButton24Click() {}
void TForm1::SpeedButton25Click() {}
void TForm1::SpeedButton26Click() {}
void TForm1::SpeedButton27Click() {}
void TForm1::PanelTextureMouseMove(TShiftState, int, int) {}
void TForm1::ComboBoxMapSelTextureChange() { UpdateTexturePicker(); }
void TForm1::ComboBoxSetTextureChange() {}
void TForm1::ComboBoxEx1Select() {}
void TForm1::Options1Click() {}
void TForm1::Commands1Click() {}
void TForm1::ChangeMapDimesion1Click() {}
void TForm1::Textures1Click() {}
void TForm1::About1Click() {}
void TForm1::ButtonVisualSelectClick() {}
void TForm1::ReloadTextures1Click() {}
void TForm1::ReCreateBumpMap1Click() {}
