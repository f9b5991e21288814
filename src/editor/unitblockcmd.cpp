// The block commands window: copy a layer, shrink the map to the mark.
#include "editor/unitblockcmd.h"

TFormBlockCMD::TFormBlockCMD(QWidget* Parent) : QMainWindow(Parent) {
  setObjectName("FormBlockCMD");
  setWindowTitle("Block Commands");
}
