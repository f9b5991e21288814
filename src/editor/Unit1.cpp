// The main window: its view and the frame timer.
#include "editor/Unit1.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include "platform/uglpanel.h"

TForm1::TForm1(QWidget* Parent) : QMainWindow(Parent) {
  setWindowTitle(QString(KCaptionPrefix) + KUntitledMap);
  resize(1024, 768);
  PanelScreen = new TGLPanel(this);
  setCentralWidget(PanelScreen);
  Timer1 = new QTimer(this);
  Timer1->setInterval(1);
  connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
  Timer1->start();
}

TForm1::~TForm1() = default;

void TForm1::Timer1Timer() {
  if (!isActiveWindow()) return;
  RenderFrame();
}

void TForm1::RenderFrame() {
  if (!PanelScreen->MakeCurrent()) return;
  ++FFrameCounter;
  const int W = PanelScreen->PixelWidth(), H = PanelScreen->PixelHeight() > 0 ? PanelScreen->PixelHeight() : 1;
  glViewport(0, 0, W, H);
  glClearColor(0.1f, 0.1f, 0.3f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(45.0, static_cast<double>(W) / H, 0.1, 100.0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glTranslatef(0, 0, -4);
  glRotatef(30, 1, 0, 0);
  glRotatef(static_cast<float>(FFrameCounter % 360), 0, 1, 0);
  glEnable(GL_DEPTH_TEST);
  glBegin(GL_QUADS);
  glColor3f(0.2f, 0.7f, 0.3f);
  glVertex3f(-1, 0, -1);
  glVertex3f(-1, 0, 1);
  glVertex3f(1, 0, 1);
  glVertex3f(1, 0, -1);
  glEnd();
  glDisable(GL_DEPTH_TEST);
  PanelScreen->SwapBuffers();
  PanelScreen->DoneCurrent();
}
