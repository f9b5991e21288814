// Walk mode: the avatar walks over the map and the camera follows it.
#include "editor/Unit1.h"

void TForm1::SpeedButtonWALKMODEClick() {}
void TForm1::SpeedButtonWALKMODE2Click() {}
void TForm1::EditKEYDOWNKeyDown(int&, TShiftState) {}
void TForm1::EditKEYDOWNKeyUp(int&, TShiftState) {}
void TForm1::WalkStep() {}
void TForm1::DrawWalkAvatar() {}
