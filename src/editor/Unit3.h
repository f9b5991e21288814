// The texture picker window laid over the Textures tab.
#pragma once

#include <QWidget>

class TTextureS;

class TFormSelTexture : public QWidget {
  Q_OBJECT
public:
  static constexpr int Rows = 4;
  static constexpr int Cols = 4;
  static constexpr int CellSize = 64;
  // The bottom 28 rows of the grid lie outside the window.
  static constexpr int HiddenRows = 28;
  static constexpr int ScrollBarWidth = 16;

  explicit TFormSelTexture(QWidget* Parent = nullptr);

  // The shown set (not owned) and its selected entry, 1..Count, 0 for none.
  TTextureS* TextureSet = nullptr;
  int Selected = 0;

  // Redraws the thumbnails of the set.
  void Refresh();
};
