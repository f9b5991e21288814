// The image-target stack over the pixel library's pages.
#include "raster/uimagetarget.h"

#include "raster/uerrors.h"
#include "raster/wgr24.h"

// Each string is one row of the mark and each character one pixel; ImageTargetDrawMark maps the
// characters to colours.
const char* const ImageTargetMark[ImageTargetMarkRows] = {
    "11100222003330",
    "10010200203003",
    "11100222003330",
    "10010200203000",
    "11100222003000",
};

namespace {
// Stack holds the bound targets bottom to top, with Count entries in use and the current one at
// Stack[Count - 1]; the controls are only pointed to, not owned.
IImageTargetControl* Stack[ImageTargetDepth] = {};
int Count = 0;
}  // namespace

int ImageTargetCount() { return Count; }

IImageTargetControl* ImageTargetCurrent() { return Count > 0 ? Stack[Count - 1] : nullptr; }

void ImageTargetDrawMark(IImageCanvas& Canvas, int X, int Y) {
  // Row and Col count from 1, so with the mark at (10, 10) its first character lands at (11, 11)
  // and its last at (24, 15).
  for (int Row = 1; Row <= ImageTargetMarkRows; ++Row)
    for (int Col = 1; Col <= ImageTargetMarkColumns; ++Col) {
      switch (ImageTargetMark[Row - 1][Col - 1]) {
        case '1':
          Canvas.SetPixel(X + Col, Y + Row, 255, 0, 0);
          break;
        case '2':
          Canvas.SetPixel(X + Col, Y + Row, 0, 128, 0);
          break;
        case '3':
          Canvas.SetPixel(X + Col, Y + Row, 0, 0, 255);
          break;
        default:
          Canvas.SetPixel(X + Col, Y + Row, 128, 128, 128);
      }
    }
}

void ImageTargetBegin(IImageTargetControl& Image) {
  if (Count >= ImageTargetDepth)
    throw ERangeError("Cannot bind a fourth image target: at most three are bound at a time");
  const int W = Image.ControlWidth(), H = Image.ControlHeight();
  IImageCanvas& Canvas = Image.Canvas();
  // The clip rectangle is filled first, then the whole W x H picture, so everything outside the
  // probe and the mark is black.
  Canvas.FillClipRect(0, 0, 0);
  Canvas.FillRect(0, 0, W, H, 0, 0, 0);
  // Pixel (0, 0) tells the library the 555 from the 565 layout on its first binding.
  Canvas.FillRect(0, 0, 2, 2, 255, 0, 0);
  ImageTargetDrawMark(Canvas, ImageTargetMarkX, ImageTargetMarkY);
  GfxProbeFormat = 1;
  GfxInit(Image.PictureBitmap());  // may raise: then nothing is pushed
  // The push comes after GfxInit, so a raise there leaves Count and the stack unchanged.
  Stack[Count++] = &Image;
  GfxSurfaceWidth = GfxClipX2 = W;
  GfxSurfaceHeight = GfxClipY2 = H;
  GfxClipX1 = GfxClipY1 = 0;
}

void ImageTargetEnd() {
  if (Count == 0) return;
  // The library's page is dropped before the target leaves the stack.
  GfxDone();
  Stack[--Count] = nullptr;
}

void ImageTargetRefresh() {
  IImageTargetControl* Cur = ImageTargetCurrent();
  if (!Cur) return;
  // GfxPresent comes first, so the repaint shows the newly presented picture.
  GfxPresent();
  Cur->Repaint();
}
