// The texture picker window laid over the Textures tab.
#include "editor/Unit3.h"

TFormSelTexture::TFormSelTexture(QWidget* Parent) : QWidget(Parent) {
  setObjectName("FormSelTexture");
  setWindowTitle("FormSelTexture");
  // Picture width plus the scroll bar; the grid's height less its hidden rows.
  setFixedSize(Cols * CellSize + ScrollBarWidth, Rows * CellSize - HiddenRows);
  setAutoFillBackground(true);
}

void TFormSelTexture::Refresh() { update(); }
