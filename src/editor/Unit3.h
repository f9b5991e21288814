// The texture picker window laid over the Textures tab.
#pragma once

#include <QWidget>

class TFormSelTexture : public QWidget {
  Q_OBJECT
public:
  explicit TFormSelTexture(QWidget* Parent = nullptr);

  // The selected entry 1..Count of the shown set, 0 for none; painting in
  // the main window applies it.
  int Selected = 0;
};
