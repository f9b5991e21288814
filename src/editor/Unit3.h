// The texture picker window: the entries of one texture set as a grid of
// 4 x 4 thumbnails of 64 pixels, with a scroll bar for larger sets. A click
// selects an entry and switches the main window to texture editing; a drag
// from the grid onto the 3D view paints the face where it is dropped.
#pragma once

#include <QWidget>

#include "platform/ucontrols.h"

class TImage;
class TTextureS;

class TFormSelTexture : public QWidget {
  Q_OBJECT
public:
  // The bottom 28 rows of the grid lie outside the window.
  static constexpr int HiddenRows = 28;
  static constexpr int ScrollBarWidth = 16;
  // Pixels between the Textures tab's combo boxes and the picker below them.
  static constexpr int KGapBelowCombos = 6;

  explicit TFormSelTexture(QWidget* Parent = nullptr);
  ~TFormSelTexture() override;

  // The picture (the drag source), the scroll bar at the right edge and the
  // hidden bottom panel.
  TImage* ImageTexture = nullptr;
  TScrollBar* ScrollBarTexture = nullptr;
  TPanel* Panel1 = nullptr;

  // The shown set (set by the main window, not owned) and its selected
  // entry, 1..Count, 0 for none.
  TTextureS* TextureSet = nullptr;
  int Selected = 0;
  // Entries scrolled past: the scroll position x Cols.
  int FirstShown = 1;
  // Set while Redraw runs.
  bool Redrawing = false;
  int Rows = 4;
  int Cols = 4;
  int CellSize = 64;

  void FormCreate();
  void FormDestroy();
  void Refresh();
  // Shows Set (the main window's choice): a selection of none becomes the
  // first entry, one past the end the last; redrawn when the set, its size
  // or the selection changed.
  void ShowSet(TTextureS* Set);
  void ScrollBarTextureChange();
  // Selects the entry under picture point (X, Y); past the last entry, none.
  void SelectAt(int X, int Y);
  // Draws the shown entries into the picture through its own page of the
  // pixel library.
  void Redraw();
  void ImageTextureMouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
  void ImageTextureMouseMove(TShiftState Shift, int X, int Y);
  void ImageTextureStartDrag();
  void ImageTextureEndDrag();
  void ImageTextureDragDrop();
  void ImageTextureDragOver();

private:
  // A left press waits for the pointer to move past the drag distance.
  bool FDragArmed = false;
  int FDragX = 0, FDragY = 0;
  // What the last redraw showed.
  const TTextureS* FDrawnSet = nullptr;
  int FDrawnCount = -1, FDrawnSelected = -1;
  uint64_t FDrawnRevision = 0;  // of the set drawn: new pictures are drawn again
};
