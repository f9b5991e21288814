// Window tests wait for what the event loop brings about.
#pragma once

#include <QElapsedTimer>
#include <QTest>
#include <QWidget>
#include <functional>

// Runs the event loop until Done holds or Ms milliseconds have passed;
// returns whether it holds.
inline bool WaitFor(const std::function<bool()>& Done, int Ms = 20000) {
  QElapsedTimer Clock;
  Clock.start();
  while (!Done() && Clock.elapsed() < Ms) QTest::qWait(10);
  return Done();
}

// Shows W and makes it the active window, as the program does without a
// window manager; returns whether it became active.
inline bool ShowActive(QWidget& W) {
  W.show();
  W.activateWindow();
  W.raise();
  return QTest::qWaitForWindowActive(&W);
}
