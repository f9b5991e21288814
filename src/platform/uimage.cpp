// The picture control and its 32-bit page graphic.
#include "platform/uimage.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cstring>

void TPictureBitmap::SetSize(int W, int H) {
  // An unchanged size returns early, so the picture keeps its pixels without a copy.
  if (W == FImage.width() && H == FImage.height()) return;
  // Negative sizes are clamped to 0.
  QImage Next(std::max(W, 0), std::max(H, 0), QImage::Format_RGB32);
  Next.fill(Qt::black);
  if (!FImage.isNull()) {
    QPainter P(&Next);
    // The old picture is drawn at the top-left: what lies beyond the new size is clipped, and any
    // new area stays black.
    P.drawImage(0, 0, FImage);
  }
  FImage = Next;
}

size_t TPictureBitmap::GetRawBits(void* Dst, size_t Count) const {
  // At most the image's byte count is copied, and the count is returned: 0 for a null image.
  const size_t N = std::min(Count, static_cast<size_t>(FImage.sizeInBytes()));
  if (N) std::memcpy(Dst, FImage.constBits(), N);
  return N;
}

void TPictureBitmap::SetRawBits(const void* Src, size_t Count) {
  const size_t N = std::min(Count, static_cast<size_t>(FImage.sizeInBytes()));
  if (N) std::memcpy(FImage.bits(), Src, N);
}

void TPictureBitmap::StoreRows32(int StartLine, int Lines, int TotalLines, int Width, const uint32_t* Rows) {
  const int W = std::min(Width, FImage.width());
  if (W <= 0) return;
  for (int K = 0; K < Lines; ++K) {
    const int Y = TotalLines - StartLine - Lines + K;
    if (Y < 0 || Y >= FImage.height()) continue;
    // Format_RGB32 rows hold 0xFFRRGGBB words.
    auto* Dst = reinterpret_cast<uint32_t*>(FImage.scanLine(Y));
    // The source stride is Width even when W is clipped narrower than it.
    const uint32_t* Src = Rows + static_cast<size_t>(K) * Width;
    // The top byte is forced to FF so every stored pixel is opaque.
    for (int X = 0; X < W; ++X) Dst[X] = 0xFF000000u | Src[X];
  }
}

void TPictureBitmap::SetPixel(int X, int Y, uint8_t R, uint8_t G, uint8_t B) {
  if (X < 0 || Y < 0 || X >= FImage.width() || Y >= FImage.height()) return;
  reinterpret_cast<uint32_t*>(FImage.scanLine(Y))[X] = qRgb(R, G, B);
}

TImage::TImage(QWidget* Parent) : QWidget(Parent) {}

IImageCanvas& TImage::Canvas() {
  // The picture follows the control's current size each time the canvas is asked for, keeping what
  // fits.
  FPicture.SetSize(width(), height());
  return *this;
}

void TImage::FillRect(int X1, int Y1, int X2, int Y2, uint8_t R, uint8_t G, uint8_t B) {
  QImage& Img = FPicture.Image();
  // Clipped to the picture with X2 and Y2 exclusive: FillRect(-5, 0, 10, 4) on an 8-wide picture
  // fills columns 0 to 7 of rows 0 to 3.
  X1 = std::max(X1, 0);
  Y1 = std::max(Y1, 0);
  X2 = std::min(X2, Img.width());
  Y2 = std::min(Y2, Img.height());
  const uint32_t C = qRgb(R, G, B);
  // The count is clamped to 0 so a rectangle lying entirely outside fills nothing.
  for (int Y = Y1; Y < Y2; ++Y) std::fill_n(reinterpret_cast<uint32_t*>(Img.scanLine(Y)) + X1, std::max(X2 - X1, 0), C);
}

void TImage::FillClipRect(uint8_t R, uint8_t G, uint8_t B) {
  FillRect(0, 0, FPicture.Width(), FPicture.Height(), R, G, B);
}

void TImage::SetPixel(int X, int Y, uint8_t R, uint8_t G, uint8_t B) { FPicture.SetPixel(X, Y, R, G, B); }

void TImage::paintEvent(QPaintEvent*) {
  QPainter P(this);
  // The picture is drawn unscaled at the widget's origin.
  if (!FPicture.Image().isNull()) P.drawImage(0, 0, FPicture.Image());
}

void TImage::mousePressEvent(QMouseEvent* E) {
  // When MousePressed returns false, the event goes on to QWidget's default handling.
  if (!MousePressed(E)) QWidget::mousePressEvent(E);
}

void TImage::mouseReleaseEvent(QMouseEvent* E) {
  if (!MouseReleased(E, rect())) QWidget::mouseReleaseEvent(E);
}

void TImage::mouseMoveEvent(QMouseEvent* E) {
  if (!MouseMoved(E)) QWidget::mouseMoveEvent(E);
}
