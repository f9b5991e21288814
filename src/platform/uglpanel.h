// A GL view: a widget whose picture is a native GL window of its own inside
// it, with a context in the shared context group, that the program draws
// into from its timer. The window's back buffer keeps what was drawn until
// the next frame; SwapBuffers presents it from the event loop, straight to
// the window by the context's swap, so that no composition of the whole main
// window with the view's picture follows every frame (on llvmpipe that
// composition costs more than many a frame). The GL window takes no input:
// the pointer, the keys and drops reach this widget as they reach any other.
// Until the window is first shown the view has no context, and making it
// current makes the shared offscreen context current instead, so start-up GL
// work lands in the share group.
#pragma once

#include <QImage>
#include <QWidget>
#include <functional>

#include "platform/ucontrols.h"
#include "view/uglcontext.h"

class QOpenGLContext;
class QWindow;
class TGLPanelWindow;

class TGLPanel : public QWidget, public IGLContextHost, public TMouseEvents {
  Q_OBJECT
public:
  explicit TGLPanel(QWidget* Parent = nullptr);
  ~TGLPanel() override;

  bool MakeCurrent() override;
  void DoneCurrent() override;
  bool IsCurrent() const override;
  void SwapBuffers() override;
  int PixelWidth() const override;
  int PixelHeight() const override;
  void* GetProcAddress(const char* Name) override;

  // True once the widget's context exists.
  bool HasContext() const { return FInitialized; }
  // Frames presented so far.
  int FramesPresented() const { return FFrames; }
  // Whether a frame drawn waits for the event loop to be presented.
  bool PresentPending() const { return FSwapPending; }
  // The view's own context, null until the view is first shown.
  QOpenGLContext* context() const { return FContext; }
  // The framebuffer that draws into the view: the window's own.
  unsigned defaultFramebufferObject() const { return 0; }
  // The picture the view shows (what was drawn last, presented or about to
  // be), read from the window's back buffer; a null image without a context.
  QImage grabFramebuffer();

  // Called once the context exists (and again if Qt recreates it), with the
  // context current.
  std::function<void()> OnInitGL;
  // Called with the context current when the drawable changes size.
  std::function<void(int, int)> OnResizeGL;
  // Asked before a newly drawn frame is presented: while it answers true the
  // frame waits in the back buffer and the view keeps its picture (a window
  // that was uncovered gets the frame at once).
  std::function<bool()> HoldPresent;
  // Called, with the context current, when the view's window is shown,
  // uncovered or resized while its buffer holds no frame: a new buffer into
  // which nothing was drawn since. A program whose timer is paused draws one
  // here, so that the view is not left black.
  std::function<void()> OnStaleFrame;

  // The wheel turned over the view by Steps whole notches (positive: away
  // from the user); parts of a notch add up until they make one.
  std::function<void(int Steps)> OnMouseWheel;
  TNotifyEvent OnResize;
  // Drags over the view and drops on it, from a control of this program
  // (Source) or from outside (Source null); OnDragOver says whether to accept.
  std::function<bool(QObject* Source, int, int)> OnDragOver;
  std::function<void(QObject* Source, int, int)> OnDragDrop;

signals:
  // A presented frame reached the window.
  void frameSwapped();

protected:
  void mousePressEvent(QMouseEvent* E) override;
  void mouseReleaseEvent(QMouseEvent* E) override;
  void mouseMoveEvent(QMouseEvent* E) override;
  void wheelEvent(QWheelEvent* E) override;
  void resizeEvent(QResizeEvent* E) override;
  void dragEnterEvent(QDragEnterEvent* E) override;
  void dragMoveEvent(QDragMoveEvent* E) override;
  void dropEvent(QDropEvent* E) override;

private:
  friend class TGLPanelWindow;
  void WindowExposed();
  void WindowResized();
  void Present();
  // Asks for a frame from the event loop while the buffer holds none.
  void CheckStale();

  TGLPanelWindow* FWindow = nullptr;
  QWidget* FContainer = nullptr;
  QOpenGLContext* FContext = nullptr;
  // Presents from the event loop, once however many swaps came before it.
  void QueuePresent();

  bool FInitialized = false;
  bool FSwapPending = false;   // a swap waits for the event loop
  bool FStale = true;          // the buffer holds no frame drawn into it
  bool FResized = false;       // the driver has not seen the window's new size
  bool FStaleCheckPending = false;
  bool FNewFrame = false;       // the back buffer holds a frame not presented yet
  bool FRepair = false;         // the window lost its picture
  class QTimer* FPresentTimer = nullptr;
  int FFrames = 0;
  int FWheelRest = 0;
};
