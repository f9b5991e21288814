// The File commands New, Save, Load and Exit, and the per-map settings file.
#include "editor/Unit1.h"

void TForm1::New1Click() {}
void TForm1::Save1Click() {}
void TForm1::Load1Click() {}
void TForm1::Exit1Click() { close(); }
