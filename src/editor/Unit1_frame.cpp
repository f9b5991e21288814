// The frame loop: each tick of the frame timer draws one frame of the map
// view while the main window is active, then the side panels follow.
#include <GL/gl.h>

#include "editor/Unit1.h"
#include "platform/uglpanel.h"
#include "view/uglview.h"

void TForm1::Timer1Timer() {
  if (!isActiveWindow()) return;
  RenderFrame(false);
}

void TForm1::RenderNow() { RenderFrame(false); }

void TForm1::RenderFrame(bool, float, float) {
  // Without GL the program goes on, drawing nothing.
  if (!GLReady) return;
  SelectGLContext(0);
  ++FrameCounter;
  SetPerspective(PanelScreen->PixelWidth(), PanelScreen->PixelHeight(), 45.0f);
  SetDefaultGLState();
  glClearColor(0.1f, 0.1f, 0.3f, 1.0f);
  ClearGL();
  glTranslatef(0, 0, -4);
  glRotatef(30, 1, 0, 0);
  glRotatef(static_cast<float>(FrameCounter % 360), 0, 1, 0);
  StoreMatrices();
  glBegin(GL_QUADS);
  glColor3f(0.2f, 0.7f, 0.3f);
  glNormal3f(0, 1, 0);
  glVertex3f(-1, 0, -1);
  glVertex3f(-1, 0, 1);
  glVertex3f(1, 0, 1);
  glVertex3f(1, 0, -1);
  glEnd();
  SwapGL();
}

void TForm1::DrawBackground() {}
void TForm1::DrawGrid() {}
void TForm1::DrawCursor() {}
void TForm1::DrawMarkBox() {}
void TForm1::UpdateSidePanels() {}
void TForm1::UpdateBlockPalette() {}
void TForm1::DrawBlockPalette() {}
void TForm1::UpdateTexturePicker() {}
void TForm1::CaptureCubeMap() {}
void TForm1::BeginCubeReflection() {}
void TForm1::EndCubeReflection() {}
void TForm1::ExportCubeFaces(const std::string&) {}
