// The program block of the editor.
#include "editor/uprogram.h"

#include <QCoreApplication>

#include "editor/Unit1.h"
#include "editor/Unit2.h"
#include "editor/Unit3.h"
#include "editor/UnitOptions.h"
#include "editor/unitabout.h"
#include "editor/unitblockcmd.h"
#include "editor/unitnewmap.h"
#include "editor/usplash.h"
#include "platform/uapplication.h"

TFormTexture* FormTexture = nullptr;
TFormSelTexture* FormSelTexture = nullptr;
TAboutBox* AboutBox = nullptr;
TFormNewMap* FormNewMap = nullptr;
TFormBlockCMD* FormBlockCMD = nullptr;
TFormOptions* FormOptions = nullptr;

void InitializeUnits() {}

int RunKavrosmith(int argc, char** argv) {
  InitializeUnits();
  TApplication::PrepareApplication();
  TApplication App(argc, argv);
  QCoreApplication::setApplicationName(KApplicationTitle);
  TApplication::InstallMessageBoxSink();
  return RunForms();
}

namespace {
template <class T>
void Destroy(T*& Form) {
  T* F = Form;
  Form = nullptr;
  delete F;
}
}  // namespace

int RunForms(const std::function<void(TForm1&)>& Started) {
  FormSplash = new TFormSplash();
  FormSplash->show();
  FormSplash->repaint();

  // The main window's start-up runs in its constructor and closes the splash.
  Form1 = new TForm1();
  FormTexture = new TFormTexture();
  FormSelTexture = new TFormSelTexture();
  AboutBox = new TAboutBox();
  FormNewMap = new TFormNewMap();
  FormBlockCMD = new TFormBlockCMD();
  FormOptions = new TFormOptions();
  // A start-up that stopped early leaves the splash behind.
  Destroy(FormSplash);

  TForm1* Main = Form1;
  Main->show();
  // Without a window manager a shown window is not active until asked.
  Main->activateWindow();
  Main->raise();
  if (Started) Started(*Main);
  const int Status = TApplication::exec();

  Destroy(FormOptions);
  Destroy(FormBlockCMD);
  Destroy(FormNewMap);
  Destroy(AboutBox);
  Destroy(FormSelTexture);
  Destroy(FormTexture);
  // The main window goes last: its FormDestroy releases the GL contexts.
  delete Main;
  Form1 = nullptr;
  return Status;
}
