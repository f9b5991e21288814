// The texture picker window laid over the Textures tab.
#include "editor/Unit3.h"

TFormSelTexture::TFormSelTexture(QWidget* Parent) : QWidget(Parent) {
  setObjectName("FormSelTexture");
  setWindowTitle("");
}
