// The options window: save and load options, fog, light and shadow.
#pragma once

#include <QMainWindow>

class TFormOptions : public QMainWindow {
  Q_OBJECT
public:
  explicit TFormOptions(QWidget* Parent = nullptr);
};
