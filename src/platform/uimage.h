// The picture control: a widget showing a picture, a 32-bit bitmap that can
// be bound as a page of the pixel library (an image target). Its canvas and
// the library's present both write into the picture; painting shows it at
// the widget's top-left corner.
#pragma once

#include <QImage>
#include <QWidget>

#include "platform/ucontrols.h"
#include "raster/uimagetarget.h"
#include "raster/wgr24.h"

// A 32-bit QImage as a page graphic of the pixel library.
class TPictureBitmap : public IGfxGraphic {
public:
  QImage& Image() { return FImage; }
  const QImage& Image() const { return FImage; }
  // Makes the picture W x H, keeping what fits, the rest black.
  void SetSize(int W, int H);

  int Width() const override { return FImage.width(); }
  int Height() const override { return FImage.height(); }
  int DeviceBits() const override { return 32; }
  size_t GetRawBits(void* Dst, size_t Count) const override;
  void SetRawBits(const void* Src, size_t Count) override;
  void StoreRows32(int StartLine, int Lines, int TotalLines, int Width, const uint32_t* Rows) override;
  void SetPixel(int X, int Y, uint8_t R, uint8_t G, uint8_t B) override;
  bool SetPalette(const uint8_t*) override { return false; }

private:
  QImage FImage;
};

// A bound control must be released (ImageTargetEnd) before it is destroyed.
class TImage : public QWidget, public IImageTargetControl, public IImageCanvas, public TMouseEvents {
  Q_OBJECT
public:
  explicit TImage(QWidget* Parent = nullptr);

  // The picture's bitmap; the canvas makes it as large as the control.
  TPictureBitmap& Picture() { return FPicture; }
  const QImage& PictureImage() const { return FPicture.Image(); }

  int ControlWidth() const override { return width(); }
  int ControlHeight() const override { return height(); }
  IImageCanvas& Canvas() override;
  IGfxGraphic& PictureBitmap() override { return FPicture; }
  void Repaint() override { repaint(); }

  void FillRect(int X1, int Y1, int X2, int Y2, uint8_t R, uint8_t G, uint8_t B) override;
  void FillClipRect(uint8_t R, uint8_t G, uint8_t B) override;
  void SetPixel(int X, int Y, uint8_t R, uint8_t G, uint8_t B) override;

protected:
  void paintEvent(QPaintEvent* Event) override;
  void mousePressEvent(QMouseEvent* E) override;
  void mouseReleaseEvent(QMouseEvent* E) override;
  void mouseMoveEvent(QMouseEvent* E) override;

private:
  TPictureBitmap FPicture;
};
