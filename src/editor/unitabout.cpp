// The about box.
#include "editor/unitabout.h"

TAboutBox::TAboutBox(QWidget* Parent) : QDialog(Parent) {
  setObjectName("AboutBox");
  setWindowTitle("About");
}
