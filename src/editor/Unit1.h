// The main window.
#pragma once

#include <QMainWindow>
#include <QTimer>

class TGLPanel;

inline constexpr const char* KCaptionPrefix = "Kavrosmith - ";
inline constexpr const char* KUntitledMap = "untitled.vog";

class TForm1 : public QMainWindow {
  Q_OBJECT
public:
  explicit TForm1(QWidget* Parent = nullptr);
  ~TForm1() override;

  TGLPanel* PanelScreen = nullptr;
  QTimer* Timer1 = nullptr;

  // One tick of the frame timer.
  void Timer1Timer();
  // Draws one frame into the main view and presents it.
  void RenderFrame();

  int FrameCounter() const { return FFrameCounter; }

private:
  int FFrameCounter = 0;
};
