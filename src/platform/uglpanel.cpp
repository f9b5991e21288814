// The GL view widget behind every rendering context of the program.
#include "platform/uglpanel.h"

#include <GL/gl.h>

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>

#include "platform/uglshared.h"

// The native window that shows the view's picture. It takes no input and
// no focus, so that the pointer and the keys reach the widget below it.
class TGLPanelWindow : public QWindow {
public:
  explicit TGLPanelWindow(TGLPanel& Owner) : FOwner(Owner) {
    setSurfaceType(QSurface::OpenGLSurface);
    setFormat(QSurfaceFormat::defaultFormat());
    setFlags(flags() | Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus);
  }

protected:
  void exposeEvent(QExposeEvent*) override { FOwner.WindowExposed(); }
  // Drags over the view reach this window (the container hands them on):
  // the widget's own handlers answer them, in the same coordinates.
  bool event(QEvent* E) override {
    switch (E->type()) {
      case QEvent::DragEnter: FOwner.dragEnterEvent(static_cast<QDragEnterEvent*>(E)); return true;
      case QEvent::DragMove: FOwner.dragMoveEvent(static_cast<QDragMoveEvent*>(E)); return true;
      case QEvent::Drop: FOwner.dropEvent(static_cast<QDropEvent*>(E)); return true;
      default: return QWindow::event(E);
    }
  }
  void resizeEvent(QResizeEvent*) override { FOwner.WindowResized(); }

private:
  TGLPanel& FOwner;
};

namespace {

// How often a held frame asks again whether it may be presented.
constexpr int KHoldRetryMs = 15;

// Makes Context current on Surface for a while and puts back whatever was
// current before.
class TCurrentFor {
public:
  TCurrentFor(QOpenGLContext& Context, QSurface& Surface)
      : FPrevious(QOpenGLContext::currentContext()), FPreviousSurface(FPrevious ? FPrevious->surface() : nullptr) {
    Context.makeCurrent(&Surface);
  }
  ~TCurrentFor() {
    if (FPrevious && FPreviousSurface) FPrevious->makeCurrent(FPreviousSurface);
  }
  TCurrentFor(const TCurrentFor&) = delete;
  TCurrentFor& operator=(const TCurrentFor&) = delete;

private:
  QOpenGLContext* FPrevious;
  QSurface* FPreviousSurface;
};

}  // namespace

TGLPanel::TGLPanel(QWidget* Parent) : QWidget(Parent) {
  setMouseTracking(true);
  // A click gives the view the keyboard: keys pressed over it then leave the
  // menu bar alone, which may hold the focus after a menu closed with Escape.
  setFocusPolicy(Qt::ClickFocus);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
  FWindow = new TGLPanelWindow(*this);
  FContainer = QWidget::createWindowContainer(FWindow, this);
  // Only the container is a native window; the widgets around it stay as
  // they are.
  FContainer->setAttribute(Qt::WA_DontCreateNativeAncestors);
  FContainer->setMouseTracking(true);
  FContainer->setFocusPolicy(Qt::NoFocus);
  FContainer->setGeometry(rect());
  // The presentation runs as a timer, which the event loop runs only after
  // the input that waits: a click that came while a frame was drawn is
  // answered before that frame's swap, which waits for the rasteriser.
  FPresentTimer = new QTimer(this);
  FPresentTimer->setSingleShot(true);
  FPresentTimer->setTimerType(Qt::PreciseTimer);
  connect(FPresentTimer, &QTimer::timeout, this, [this] { Present(); });
}

TGLPanel::~TGLPanel() {
  if (FContext && QOpenGLContext::currentContext() == FContext) FContext->doneCurrent();
  delete FContext;
}

bool TGLPanel::MakeCurrent() {
  if (!FInitialized || !FContext || !FContext->isValid()) return TSharedGLContext::Instance().MakeCurrent();
  if (!FContext->makeCurrent(FWindow)) return false;
  if (FResized && FWindow->isExposed()) {
    // A swap makes the driver look at the window's size again, so that the
    // frame about to be drawn goes into a buffer of the new size.
    FResized = false;
    FContext->swapBuffers(FWindow);
    FContext->makeCurrent(FWindow);
  }
  return true;
}

bool TGLPanel::IsCurrent() const {
  return FInitialized && FContext && QOpenGLContext::currentContext() == FContext;
}

void TGLPanel::DoneCurrent() {
  if (FInitialized && FContext && QOpenGLContext::currentContext() == FContext)
    FContext->doneCurrent();
  else
    TSharedGLContext::Instance().DoneCurrent();
}

void* TGLPanel::GetProcAddress(const char* Name) { return CurrentGLProcAddress(Name); }

// The swap waits for the event loop, as a repaint would: the frame's caller
// finishes its own work first (the frame loop notes the frame as pending
// after drawing it), and several swaps before it present once.
void TGLPanel::SwapBuffers() {
  FStale = false;
  FNewFrame = true;
  ++FFrames;
  QueuePresent();
}

void TGLPanel::QueuePresent() {
  if (FSwapPending) return;
  FSwapPending = true;
  FPresentTimer->start(0);
}

void TGLPanel::Present() {
  FSwapPending = false;
  if (!FInitialized || !FWindow->isExposed()) return;
  if (FNewFrame && !FRepair && HoldPresent && HoldPresent()) {
    // Asked again a little later, until the hold ends.
    FSwapPending = true;
    FPresentTimer->start(KHoldRetryMs);
    return;
  }
  FNewFrame = false;
  FRepair = false;
  {
    TCurrentFor Current(*FContext, *FWindow);
    FContext->swapBuffers(FWindow);
  }
  emit frameSwapped();
}

void TGLPanel::WindowExposed() {
  if (!FWindow->isExposed()) return;
  if (!FInitialized) {
    if (!FContext) {
      FContext = new QOpenGLContext();
      FContext->setFormat(QSurfaceFormat::defaultFormat());
      FContext->setShareContext(QOpenGLContext::globalShareContext());
      if (!FContext->create()) return;
    }
    if (!FContext->makeCurrent(FWindow)) return;
    FInitialized = true;
    if (OnInitGL) OnInitGL();
    WindowResized();
    return;
  }
  if (FStale) return CheckStale();
  // The window lost its picture (newly shown or uncovered); the back buffer
  // keeps the last frame drawn.
  FRepair = true;
  QueuePresent();
}

void TGLPanel::WindowResized() {
  if (!FInitialized) return;
  // The window's buffer gets the new size: it holds no frame yet.
  FStale = true;
  FResized = true;
  if (OnResizeGL) {
    MakeCurrent();
    OnResizeGL(PixelWidth(), PixelHeight());
  }
  CheckStale();
}

void TGLPanel::CheckStale() {
  if (FStaleCheckPending) return;
  FStaleCheckPending = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        FStaleCheckPending = false;
        if (!FStale || !FInitialized || !FWindow->isExposed() || !OnStaleFrame) return;
        MakeCurrent();
        OnStaleFrame();
      },
      Qt::QueuedConnection);
}

QImage TGLPanel::grabFramebuffer() {
  if (!FInitialized) return QImage();
  const int W = PixelWidth(), H = PixelHeight();
  QImage Image(W, H, QImage::Format_RGBA8888);
  {
    // The program's own pixel reads keep their state.
    TCurrentFor Current(*FContext, *FWindow);
    GLint Alignment = 4, ReadBuffer = GL_BACK;
    glGetIntegerv(GL_PACK_ALIGNMENT, &Alignment);
    glGetIntegerv(GL_READ_BUFFER, &ReadBuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, Image.bits());
    glReadBuffer(static_cast<GLenum>(ReadBuffer));
    glPixelStorei(GL_PACK_ALIGNMENT, Alignment);
  }
  // GL's rows run from the bottom; the picture is opaque.
  return Image.mirrored().convertToFormat(QImage::Format_RGB32);
}

int TGLPanel::PixelWidth() const { return static_cast<int>(width() * devicePixelRatioF()); }
int TGLPanel::PixelHeight() const { return static_cast<int>(height() * devicePixelRatioF()); }

void TGLPanel::mousePressEvent(QMouseEvent* E) { MousePressed(E); }
void TGLPanel::mouseReleaseEvent(QMouseEvent* E) { MouseReleased(E, rect()); }
void TGLPanel::mouseMoveEvent(QMouseEvent* E) { MouseMoved(E); }

void TGLPanel::wheelEvent(QWheelEvent* E) {
  // One notch of a wheel is 120 eighths of a degree.
  constexpr int KNotch = QWheelEvent::DefaultDeltasPerStep;
  if (!OnMouseWheel) return QWidget::wheelEvent(E);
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
  QWidget::resizeEvent(E);
  FContainer->setGeometry(rect());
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
