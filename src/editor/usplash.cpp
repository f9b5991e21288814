// The start-up splash window.
#include "editor/usplash.h"

TFormSplash::TFormSplash(QWidget* Parent) : QWidget(Parent) {
  setObjectName("FormSplash");
  setWindowTitle("");
}
