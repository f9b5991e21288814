// The start-up splash window: a borderless white window on top of the others,
// centred on the screen, with a picture, a line of text and a progress bar
// that the main window's start-up advances step by step.
#pragma once

#include <QTimer>
#include <QWidget>
#include <string>

#include "platform/ucontrols.h"

inline constexpr const char* KSplashStartText = "...";

class TFormSplash : public QWidget {
  Q_OBJECT
public:
  explicit TFormSplash(QWidget* Parent = nullptr);

  QLabel* Image1 = nullptr;  // the splash picture
  TLabel* LabelStart = nullptr;
  TProgressBar* ProgressBar1 = nullptr;
  QTimer* Timer1 = nullptr;  // 1 ms, off in the form; FormCreate starts it

  void FormCreate();
  // Adds 1 to the bar.
  void Timer1Timer();

  // One step of the start-up: the bar advances by Amount, the label shows
  // Text and the window is repainted at once. Virtual so that tests can
  // follow the sequence.
  virtual void Step(const std::string& Text, int Amount);
  // The last step: the bar advances by Amount and the window is repainted.
  virtual void Advance(int Amount);
};

// The splash of the running start-up; null before it and once the main
// window has finished its start-up.
extern TFormSplash* FormSplash;
