// The GL view widget behind every rendering context of the program.
#include "platform/uglpanel.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMouseEvent>
#include <QOpenGLContext>

#include "platform/uglshared.h"

TGLPanel::TGLPanel(QWidget* Parent) : QOpenGLWidget(Parent) {
  // Frames are drawn from the timer; presenting must not discard them.
  setUpdateBehavior(QOpenGLWidget::PartialUpdate);
  setMouseTracking(true);
}

bool TGLPanel::MakeCurrent() {
  if (!FInitialized || !context() || !context()->isValid()) return TSharedGLContext::Instance().MakeCurrent();
  makeCurrent();
  return QOpenGLContext::currentContext() == context();
}

bool TGLPanel::IsCurrent() const {
  return FInitialized && context() && QOpenGLContext::currentContext() == context();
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

void TGLPanel::mousePressEvent(QMouseEvent* E) { MousePressed(E); }
void TGLPanel::mouseReleaseEvent(QMouseEvent* E) { MouseReleased(E, rect()); }
void TGLPanel::mouseMoveEvent(QMouseEvent* E) { MouseMoved(E); }

void TGLPanel::resizeEvent(QResizeEvent* E) {
  QOpenGLWidget::resizeEvent(E);
  if (OnResize) OnResize();
}

void TGLPanel::dragEnterEvent(QDragEnterEvent* E) {
  const QPoint P = E->position().toPoint();
  if (OnDragOver && OnDragOver(E->source(), P.x(), P.y()))
    E->acceptProposedAction();
  else
    E->ignore();
}

void TGLPanel::dragMoveEvent(QDragMoveEvent* E) {
  const QPoint P = E->position().toPoint();
  if (OnDragOver && OnDragOver(E->source(), P.x(), P.y()))
    E->acceptProposedAction();
  else
    E->ignore();
}

void TGLPanel::dropEvent(QDropEvent* E) {
  const QPoint P = E->position().toPoint();
  if (OnDragDrop) OnDragDrop(E->source(), P.x(), P.y());
  E->acceptProposedAction();
}
