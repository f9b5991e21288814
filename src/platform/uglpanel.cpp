// The GL view widget behind every rendering context of the program.
#include "platform/uglpanel.h"

#include <QOpenGLContext>

#include "platform/uglshared.h"

TGLPanel::TGLPanel(QWidget* Parent) : QOpenGLWidget(Parent) {
  // Frames are drawn from the timer; presenting must not discard them.
  setUpdateBehavior(QOpenGLWidget::PartialUpdate);
}

bool TGLPanel::MakeCurrent() {
  if (!FInitialized || !context() || !context()->isValid()) return TSharedGLContext::Instance().MakeCurrent();
  makeCurrent();
  return QOpenGLContext::currentContext() == context();
}

void TGLPanel::DoneCurrent() {
  if (FInitialized && context() && QOpenGLContext::currentContext() == context())
    doneCurrent();
  else
    TSharedGLContext::Instance().DoneCurrent();
}

void* TGLPanel::GetProcAddress(const char* Name) { return CurrentGLProcAddress(Name); }

void TGLPanel::SwapBuffers() {
  ++FFrames;
  update();
}

int TGLPanel::PixelWidth() const { return static_cast<int>(width() * devicePixelRatioF()); }
int TGLPanel::PixelHeight() const { return static_cast<int>(height() * devicePixelRatioF()); }

void TGLPanel::initializeGL() {
  FInitialized = true;
  if (OnInitGL) OnInitGL();
}

void TGLPanel::resizeGL(int W, int H) {
  if (OnResizeGL) OnResizeGL(W, H);
}

// The frame is already in the framebuffer; presenting needs no drawing here.
void TGLPanel::paintGL() {}
