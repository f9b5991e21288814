// Image targets: a stack of up to three picture controls bound to the pixel
// library as its drawing pages, so a window draws into the library's 16-bit
// back buffer and shows the result in its control. The control is an
// interface here; the platform's picture widget implements it.
#pragma once

#include <cstdint>

class IGfxGraphic;

// The canvas of a picture control: what a binding paints before the library
// takes over. Coordinates in pixels of the picture; right and bottom edges
// exclusive.
class IImageCanvas {
public:
  virtual ~IImageCanvas() = default;
  virtual void FillRect(int X1, int Y1, int X2, int Y2, uint8_t R, uint8_t G, uint8_t B) = 0;
  // Fills the canvas's clip rectangle (all of the picture unless clipped).
  virtual void FillClipRect(uint8_t R, uint8_t G, uint8_t B) = 0;
  virtual void SetPixel(int X, int Y, uint8_t R, uint8_t G, uint8_t B) = 0;
};

class IImageTargetControl {
public:
  virtual ~IImageTargetControl() = default;
  virtual int ControlWidth() const = 0;
  virtual int ControlHeight() const = 0;
  // The canvas of the control's picture, which is then as large as the control.
  virtual IImageCanvas& Canvas() = 0;
  // The picture's bitmap, bound as the library's page.
  virtual IGfxGraphic& PictureBitmap() = 0;
  // Invalidates the control and repaints it at once.
  virtual void Repaint() = 0;
};

constexpr int ImageTargetDepth = 3;
// Where the binding mark goes, and its table: "1" red, "2" dark green, "3"
// blue, anything else grey; one pixel per character.
constexpr int ImageTargetMarkX = 10, ImageTargetMarkY = 10;
constexpr int ImageTargetMarkRows = 5, ImageTargetMarkColumns = 14;
extern const char* const ImageTargetMark[ImageTargetMarkRows];

// Pushes Image, paints its canvas black with the red 2 x 2 format probe at
// (0, 0) and the mark, binds its picture as the library's page and sets the
// surface and the clip to the control's size. A fourth nested binding raises
// ERangeError and binds nothing.
void ImageTargetBegin(IImageTargetControl& Image);
// Drops the current page of the library and pops the target; nothing when the
// stack is empty.
void ImageTargetEnd();
// Presents the back buffer into the current target's picture and repaints it.
void ImageTargetRefresh();
// Draws the mark table with its top-left character at (X + 1, Y + 1).
void ImageTargetDrawMark(IImageCanvas& Canvas, int X, int Y);

int ImageTargetCount();
// The current target, or null when the stack is empty.
IImageTargetControl* ImageTargetCurrent();
