// The new-map and resize dialog: width, height and layer count of a map.
#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

class TFormNewMap : public QDialog {
  Q_OBJECT
public:
  explicit TFormNewMap(QWidget* Parent = nullptr);

  static constexpr int DefaultWidth = 50, DefaultHeight = 50, DefaultLayers = 6;
  static constexpr int MaxSide = 200, MaxLayers = 12;

  QLineEdit* EditMapWidth = nullptr;
  QLineEdit* EditMapHeight = nullptr;
  QLineEdit* EditMapLayer = nullptr;
  QPushButton* Button1 = nullptr;  // "OK"
  QPushButton* Button2 = nullptr;  // "CANCEL"

  // The last values accepted or preset.
  int MapHeight = DefaultHeight;
  int MapWidth = DefaultWidth;
  int MapLayers = DefaultLayers;
  // The dialog was closed with OK.
  bool Confirmed = false;

  void FormShow();
  void Button1Click();
  void Button2Click();
  // Presets the three values (clamped as OK clamps them) and shows them.
  void SetValues(int Layers, int Width, int Height);

  // Shows the dialog modally with the given caption; true when confirmed.
  bool Execute(const QString& Caption);

protected:
  void showEvent(QShowEvent* E) override;

private:
  void ShowValues();
};
