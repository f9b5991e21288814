// Start-up and shut-down of the editor.
#include "editor/uprogram.h"

#include "editor/Unit1.h"
#include "platform/uapplication.h"

int RunKavrosmith(int argc, char** argv) {
  TApplication::PrepareApplication();
  TApplication App(argc, argv);
  TApplication::InstallMessageBoxSink();
  return RunForms();
}

int RunForms(const std::function<void(TForm1&)>& Started) {
  TForm1 Form1;
  Form1.show();
  // Without a window manager a shown window is not active until asked.
  Form1.activateWindow();
  Form1.raise();
  if (Started) Started(Form1);
  return TApplication::exec();
}
