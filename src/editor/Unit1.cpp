// The main window: its view and the frame timer.
#include "editor/Unit1.h"

#include <GL/gl.h>

#include "platform/uglpanel.h"
#include "view/uglview.h"

TForm1::TForm1(QWidget* Parent) : QMainWindow(Parent) {
  setWindowTitle(QString(KCaptionPrefix) + KUntitledMap);
  resize(1024, 768);
  PanelScreen = new TGLPanel(this);
  setCentralWidget(PanelScreen);
  // The view has no context of its own before it is shown; start-up GL work
  // runs on the shared offscreen context meanwhile.
  InitGL(PanelScreen, PanelScreen->PixelWidth(), PanelScreen->PixelHeight());
  if (GLReady) SetDefaultGLState();
  Timer1 = new QTimer(this);
  Timer1->setInterval(1);
  connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
  Timer1->start();
}

TForm1::~TForm1() { CloseGL(); }

void TForm1::Timer1Timer() {
  if (!isActiveWindow()) return;
  RenderFrame();
}

void TForm1::RenderFrame() {
  // Without GL the program goes on, drawing nothing.
  if (!GLReady) return;
  SelectGLContext(0);
  ++FFrameCounter;
  SetPerspective(PanelScreen->PixelWidth(), PanelScreen->PixelHeight(), 45.0f);
  SetDefaultGLState();
  glClearColor(0.1f, 0.1f, 0.3f, 1.0f);
  ClearGL();
  glTranslatef(0, 0, -4);
  glRotatef(30, 1, 0, 0);
  glRotatef(static_cast<float>(FFrameCounter % 360), 0, 1, 0);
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
