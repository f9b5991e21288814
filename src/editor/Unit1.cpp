// The main window's life: the controls are built, then FormCreate builds the
// run-time world; the destructor runs FormDestroy.
#include "editor/Unit1.h"

#include <QResizeEvent>

#include "platform/uapplication.h"

TForm1::TForm1(QWidget* Parent) : QMainWindow(Parent) {
  setObjectName("Form1");
  resize(1024, 768);
  BuildControls();
  FormCreate();
}

TForm1::~TForm1() { FormDestroy(); }

void TForm1::resizeEvent(QResizeEvent* E) {
  QMainWindow::resizeEvent(E);
  RunGuarded([&] { FormResize(); });
}
