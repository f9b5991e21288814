// The export command: the map around the camera as a 3DS file.
#include "editor/Unit1.h"

void TForm1::Export1Click() {}
void TForm1::ButtonExport3dsClick() {}
