// The block commands window: copy a layer, shrink the map to the mark.
#pragma once

#include <QMainWindow>

class TFormBlockCMD : public QMainWindow {
  Q_OBJECT
public:
  explicit TFormBlockCMD(QWidget* Parent = nullptr);
};
