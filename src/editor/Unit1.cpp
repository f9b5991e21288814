// The main window's life: the controls are built, then FormCreate builds the
// run-time world; the destructor runs FormDestroy. Window activation reaches
// FormActivate and FormDeactivate.
#include "editor/Unit1.h"

#include <QCloseEvent>
#include <QEvent>
#include <QResizeEvent>

#include "editor/Unit2.h"
#include "editor/Unit3.h"
#include "editor/UnitOptions.h"
#include "editor/unitabout.h"
#include "editor/unitblockcmd.h"
#include "editor/unitnewmap.h"
#include "platform/uapplication.h"
#include "raster/umessages.h"

TForm1* Form1 = nullptr;

TForm1::TForm1(QWidget* Parent) : QMainWindow(Parent) {
  setObjectName("Form1");
  Form1 = this;
  resize(1024, 768);
  BuildControls();
  // A start-up step that fails is reported like a failed handler; the window
  // still comes up with what was built.
  {
    // However many data files fail, start-up shows only a few boxes.
    const TMessageBudget StartupBoxes(StartupMessageBoxes);
    RunGuarded([&] { FormCreate(); });
  }
}

TForm1::~TForm1() {
  RunGuarded([&] { FormDestroy(); });
  if (Form1 == this) Form1 = nullptr;
}

void TForm1::resizeEvent(QResizeEvent* E) {
  QMainWindow::resizeEvent(E);
  RunGuarded([&] { FormResize(); });
}

void TForm1::closeEvent(QCloseEvent* E) {
  bool CanClose = true;
  RunGuarded([&] { CanClose = QuerySaveChanges(); });
  if (!CanClose) {
    E->ignore();
    return;
  }
  QMainWindow::closeEvent(E);
  if (E->isAccepted()) CloseOtherWindows(this);
}

// The other forms, made on first use when the program block has not made them.
namespace {
template <class T>
T& FormOf(TForm1* Owner, T*& Slot) {
  if (!Slot) Slot = new T(Owner);
  return *Slot;
}
}  // namespace

TFormTexture& TForm1::TextureForm() { return FormOf(this, FormTexture); }
TFormSelTexture& TForm1::SelTextureForm() { return FormOf(this, FormSelTexture); }
TAboutBox& TForm1::AboutForm() { return FormOf(this, AboutBox); }
TFormNewMap& TForm1::NewMapForm() { return FormOf(this, FormNewMap); }
TFormBlockCMD& TForm1::BlockCMDForm() {
  TFormBlockCMD& F = FormOf(this, FormBlockCMD);
  F.Main = this;
  return F;
}
TFormOptions& TForm1::OptionsForm() { return FormOf(this, FormOptions); }
