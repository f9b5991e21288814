// The new-map and resize dialog.
#include "editor/unitnewmap.h"

TFormNewMap::TFormNewMap(QWidget* Parent) : QDialog(Parent) {
  setObjectName("FormNewMap");
  setWindowTitle("New Map");
}
