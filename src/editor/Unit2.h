// The texture atlas tool: cuts one picture into texture tiles with a list file.
#pragma once

#include <QMainWindow>

class TFormTexture : public QMainWindow {
  Q_OBJECT
public:
  explicit TFormTexture(QWidget* Parent = nullptr);
};
