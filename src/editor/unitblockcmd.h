// The block commands window: copy a layer, shrink the map to the mark. Each
// command is one undo step of the main map.
#pragma once

#include <QMainWindow>

class QPushButton;
class QTabWidget;
class TComboBox;
class TForm1;

inline constexpr const char* KCopyLayerNeedsBoth = "Choose the layer to copy from and the layer to copy to.";

class TFormBlockCMD : public QMainWindow {
  Q_OBJECT
public:
  explicit TFormBlockCMD(QWidget* Parent = nullptr);

  // The main window whose map the commands change.
  TForm1* Main = nullptr;

  QTabWidget* PageControl1 = nullptr;
  TComboBox* ComboBoxLayer1 = nullptr;  // "From Layer"
  TComboBox* ComboBoxLayer2 = nullptr;  // "To Layer"
  QPushButton* ButtonCopyLayer = nullptr;
  QPushButton* Button1 = nullptr;  // "Shrink to Mark"

  void ButtonCopyLayerClick();
  void Button1Click();
};
