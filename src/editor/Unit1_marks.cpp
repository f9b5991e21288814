// Marks and the clipboard: mark, cut, copy, paste, mark files and the
// clipboard's rotations.
#include "editor/Unit1.h"

void TForm1::SpeedButton11Click() {}
void TForm1::SpeedButton12Click() {}
void TForm1::Copy1Click() {}
void TForm1::SpeedButton9Click() {}
void TForm1::Cut1Click() {}
void TForm1::SpeedButton8Click() {}
void TForm1::Paste1Click() {}
void TForm1::SpeedButton10Click() {}
void TForm1::SaveMarkAs1Click() {}
void TForm1::LoadMarkfrom1Click() {}
void TForm1::SpeedButton13Click() {}
void TForm1::SpeedButton18Click() {}
void TForm1::SpeedButton19Click() {}
