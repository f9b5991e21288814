// The options window: save and load options, fog, light and shadow.
#pragma once

#include <QMainWindow>

#include "platform/ucontrols.h"

inline constexpr const char* KIncludeTextureCaption = "Include texture data in map";
inline constexpr const char* KReloadTextureCaption = "Reload textures after load";

class TFormOptions : public QMainWindow {
  Q_OBJECT
public:
  explicit TFormOptions(QWidget* Parent = nullptr);

  TPageControl* PageControl1 = nullptr;
  // Read by Save: the texture blocks of a saved map carry their pixels.
  TCheckBox* CheckBoxIncludeTexture = nullptr;
  // Read by Load: the texture catalogue is rebuilt after a map is loaded.
  TCheckBox* CheckBoxReloadTexture = nullptr;
};
