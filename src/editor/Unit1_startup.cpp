// Start-up and shut-down of the main window: FormCreate builds the run-time
// world, FormDestroy takes it down; the texture catalogue and the layer lists.
#include "editor/Unit1.h"

#include "platform/uglpanel.h"
#include "view/uglview.h"

void TForm1::FormCreate() {
  setWindowTitle(QString(KCaptionPrefix) + QString::fromStdString(FileName));
  // The view has no context of its own before it is shown; start-up GL work
  // runs on the shared offscreen context meanwhile.
  InitGL(PanelScreen, PanelScreen->PixelWidth(), PanelScreen->PixelHeight());
  if (GLReady) SetDefaultGLState();
  MainMap = TObjRoot::Create<Tblock3d>();
  Timer1->setInterval(1);
  Timer1->start();
}

void TForm1::FormDestroy() {
  Timer1->stop();
  MainMap.reset();
  CloseGL();
}

void TForm1::FormResize() {}
void TForm1::LoadTextureCatalogue(bool) {}
void TForm1::RebuildLayerLists() {}
void TForm1::SplashStep(const std::string&, int) {}
void TForm1::ApplyProjection() {}
void TForm1::MarkTexturePanelDirty() { TexturePanelDirty = true; }
void TForm1::MarkBlockPaletteDirty() { PaletteDirty = true; }
