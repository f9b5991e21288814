// A GL view: a QOpenGLWidget in the shared context group that the program
// draws into from its timer, outside paintGL. Its framebuffer keeps what was
// drawn until the next frame; SwapBuffers asks Qt to present it. Until Qt has
// created the widget's own context (it does so when the view is first shown),
// making it current makes the shared offscreen context current instead, so
// start-up GL work lands in the share group.
#pragma once

#include <QOpenGLWidget>
#include <functional>

#include "platform/ucontrols.h"
#include "view/uglcontext.h"

class TGLPanel : public QOpenGLWidget, public IGLContextHost, public TMouseEvents {
  Q_OBJECT
public:
  explicit TGLPanel(QWidget* Parent = nullptr);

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

  // Called once the context exists (and again if Qt recreates it), with the
  // context current.
  std::function<void()> OnInitGL;
  // Called with the context current when the drawable changes size.
  std::function<void(int, int)> OnResizeGL;
  // Called, with the context current, when the view is painted (a resize, an
  // expose) while its framebuffer holds no frame: Qt made a new one and no
  // frame was drawn into it since. A program whose timer is paused draws one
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

protected:
  void initializeGL() override;
  void resizeGL(int W, int H) override;
  void paintGL() override;
  void mousePressEvent(QMouseEvent* E) override;
  void mouseReleaseEvent(QMouseEvent* E) override;
  void mouseMoveEvent(QMouseEvent* E) override;
  void wheelEvent(QWheelEvent* E) override;
  void resizeEvent(QResizeEvent* E) override;
  void dragEnterEvent(QDragEnterEvent* E) override;
  void dragMoveEvent(QDragMoveEvent* E) override;
  void dropEvent(QDropEvent* E) override;

private:
  bool FInitialized = false;
  bool FStale = true;
  int FFrames = 0;
  int FWheelRest = 0;
};
