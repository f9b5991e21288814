// The new-map and resize dialog.
#pragma once

#include <QDialog>

class TFormNewMap : public QDialog {
  Q_OBJECT
public:
  explicit TFormNewMap(QWidget* Parent = nullptr);
};
