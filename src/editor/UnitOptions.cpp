// The options window: save and load options, fog, light and shadow.
#include "editor/UnitOptions.h"

TFormOptions::TFormOptions(QWidget* Parent) : QMainWindow(Parent) {
  setObjectName("FormOptions");
  setWindowTitle("Options");
}
