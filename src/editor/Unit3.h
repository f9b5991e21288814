// The texture picker window laid over the Textures tab.
#pragma once

#include <QWidget>

class TFormSelTexture : public QWidget {
  Q_OBJECT
public:
  explicit TFormSelTexture(QWidget* Parent = nullptr);
};
