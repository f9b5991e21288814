// The program block of the editor.
#include "editor/uprogram.h"

#include <QCoreApplication>
#include <cfenv>
#include <string>
#include <vector>

#include "editor/Unit1.h"
#include "editor/Unit2.h"
#include "editor/Unit3.h"
#include "editor/UnitOptions.h"
#include "editor/unitabout.h"
#include "editor/unitblockcmd.h"
#include "editor/unitnewmap.h"
#include "editor/usplash.h"
#include "platform/uapplication.h"
#include "platform/uglshared.h"
#include "raster/Z3D.h"
#include "raster/Z3DGEN.h"
#include "raster/Z3DQVM.h"
#include "raster/bmp24.h"
#include "raster/font5x5.h"
#include "raster/usmallunits.h"
#include "raster/wgr24.h"

void InitializeUnits() {
  // Floating-point faults never trap, for the whole run (GL drivers rely on it).
  fedisableexcept(FE_ALL_EXCEPT);
  // The raster library's units in the order they build on each other: the
  // rasteriser copies the pixel library's surface settings.
  InitWgr24Unit();
  InitBmp24Unit();
  InitFont5x5Unit();
  InitSpareBufferUnit();
  InitFlagsUnit();
  InitZ3DQVMUnit();
  InitZ3DUnit();
  InitZ3DGENUnit();
}

void FinalizeUnits() {
  FinalizeZ3DGENUnit();
  FinalizeZ3DUnit();
  FinalizeZ3DQVMUnit();
  FinalizeFlagsUnit();
  FinalizeSpareBufferUnit();
  FinalizeFont5x5Unit();
}

int RunKavrosmith(int argc, char** argv) {
  InitializeUnits();
  TApplication::PrepareApplication();
  TApplication App(argc, argv);
  QCoreApplication::setApplicationName(KApplicationTitle);
  TApplication::InstallMessageBoxSink();
  const int Status = RunForms();
  KeepGLDriversLoaded();
  FinalizeUnits();
  return Status;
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

  // The main window's start-up runs in its constructor and closes the splash;
  // the other forms follow in order, without owner.
  TForm1* Main = new TForm1();
  Main->FormTexture = new TFormTexture();
  // The picker is laid over the main window's side panel.
  Main->FormSelTexture = new TFormSelTexture(Main);
  Main->AboutBox = new TAboutBox();
  Main->FormNewMap = new TFormNewMap();
  Main->FormBlockCMD = new TFormBlockCMD();
  Main->FormBlockCMD->Main = Main;
  Main->FormOptions = new TFormOptions();
  // A start-up that stopped early leaves the splash behind.
  Destroy(FormSplash);

  Main->show();
  // Without a window manager a shown window is not active until asked.
  Main->activateWindow();
  Main->raise();
  if (Started) Started(*Main);
  const int Status = TApplication::exec();

  Destroy(Main->FormOptions);
  Destroy(Main->FormBlockCMD);
  Destroy(Main->FormNewMap);
  Destroy(Main->AboutBox);
  Destroy(Main->FormSelTexture);
  Destroy(Main->FormTexture);
  // The main window goes last: its FormDestroy releases the GL contexts.
  delete Main;
  return Status;
}
