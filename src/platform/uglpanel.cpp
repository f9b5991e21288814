// The GL view widget behind every rendering context of the program.
#include "platform/uglpanel.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QWheelEvent>

#include "platform/uglshared.h"

TGLPanel::TGLPanel(QWidget* Parent) : QOpenGLWidget(Parent) {
  // Frames are drawn from the timer; presenting must not discard them.
  setUpdateBehavior(QOpenGLWidget::PartialUpdate);
  setMouseTracking(true);
  // A click gives the view the keyboard: keys pressed over it then leave the
  // menu bar alone, which may hold the focus after a menu closed with Escape.
  setFocusPolicy(Qt::ClickFocus);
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
  FStale = false;
  ++FFrames;
  update();
}

int TGLPanel::PixelWidth() const { return static_cast<int>(width() * devicePixelRatioF()); }
int TGLPanel::PixelHeight() const { return static_cast<int>(height() * devicePixelRatioF()); }

void TGLPanel::initializeGL() {
  FInitialized = true;
  FStale = true;
  if (OnInitGL) OnInitGL();
}

void TGLPanel::resizeGL(int W, int H) {
  // Qt has made a new framebuffer for the new size: it holds no frame yet.
  FStale = true;
  if (OnResizeGL) OnResizeGL(W, H);
}

// A drawn frame is already in the framebuffer; presenting needs no drawing
// here. A framebuffer without one gets one from the program.
void TGLPanel::paintGL() {
  if (FStale && OnStaleFrame) OnStaleFrame();
}

void TGLPanel::mousePressEvent(QMouseEvent* E) { MousePressed(E); }
void TGLPanel::mouseReleaseEvent(QMouseEvent* E) { MouseReleased(E, rect()); }
void TGLPanel::mouseMoveEvent(QMouseEvent* E) { MouseMoved(E); }

void TGLPanel::wheelEvent(QWheelEvent* E) {
  // One notch of a wheel is 120 eighths of a degree.
  constexpr int KNotch = QWheelEvent::DefaultDeltasPerStep;
  if (!OnMouseWheel) return QOpenGLWidget::wheelEvent(E);
  E->accept();
  const int Delta = E->angleDelta().y();
  // A turn the other way starts afresh.
  if ((FWheelRest > 0 && Delta < 0) || (FWheelRest < 0 && Delta > 0)) FWheelRest = 0;
  FWheelRest += Delta;
  const int Steps = FWheelRest / KNotch;
  FWheelRest -= Steps * KNotch;
  if (Steps != 0) OnMouseWheel(Steps);
}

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
