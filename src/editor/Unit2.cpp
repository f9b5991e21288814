// The texture atlas tool: cuts one picture into texture tiles with a list file.
#include "editor/Unit2.h"

TFormTexture::TFormTexture(QWidget* Parent) : QMainWindow(Parent) {
  setObjectName("FormTexture");
  setWindowTitle("FormTexture");
}
