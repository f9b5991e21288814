// Bold glyphs from Qt's font system, thresholded to 1-bit bitmaps with the
// rows bottom-first, as glBitmap takes them.
#include "platform/uqtglyphs.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// A negative height asks for the character height, a positive one for the
// whole cell (ascent and descent); both become a pixel size.
QFont BoldFont(const std::string& Face, int Height) {
  QFont F(QString::fromStdString(Face));
  F.setBold(true);
  F.setStyleStrategy(QFont::NoAntialias);
  const long long Asked = Height == 0 ? 16 : std::llabs(static_cast<long long>(Height));
  int Pixels = static_cast<int>(std::clamp<long long>(Asked, 1, TQtGlyphSource::MaxPixelHeight));
  F.setPixelSize(Pixels);
  if (Height > 0) {
    const int Cell = QFontMetrics(F).height();
    if (Cell > 0) {
      Pixels = static_cast<int>(std::lround(static_cast<double>(Pixels) * Pixels / Cell));
      F.setPixelSize(std::clamp(Pixels, 1, TQtGlyphSource::MaxPixelHeight));
    }
  }
  return F;
}

TGlyphBitmap Rasterise(const QFont& F, const QFontMetrics& M, char32_t Code) {
  TGlyphBitmap G;
  const QString Text = QString::fromUcs4(&Code, 1);
  if (Code < 32 || !M.inFontUcs4(Code)) return G;
  G.Advance = static_cast<float>(M.horizontalAdvance(Text));
  const QRect Box = M.boundingRect(Text);
  if (Box.isEmpty()) return G;
  // One pixel of margin on every side: bounding boxes may be a pixel short.
  const int W = Box.width() + 2, H = Box.height() + 2;
  const int OX = -Box.left() + 1, OY = -Box.top() + 1;
  QImage Img(W, H, QImage::Format_ARGB32_Premultiplied);
  Img.fill(Qt::transparent);
  {
    QPainter P(&Img);
    P.setFont(F);
    P.setPen(Qt::white);
    P.drawText(QPoint(OX, OY), Text);
  }
  G.Width = W;
  G.Height = H;
  G.XOrig = static_cast<float>(OX);
  G.YOrig = static_cast<float>(H - OY);
  const int RowBytes = (W + 7) / 8;
  G.Bits.assign(static_cast<size_t>(RowBytes) * static_cast<size_t>(H), 0);
  for (int R = 0; R < H; ++R) {
    const auto* Line = reinterpret_cast<const QRgb*>(Img.constScanLine(H - 1 - R));
    for (int X = 0; X < W; ++X)
      if (qAlpha(Line[X]) > 127) G.Bits[static_cast<size_t>(R * RowBytes + X / 8)] |= static_cast<uint8_t>(0x80 >> (X % 8));
  }
  return G;
}

}  // namespace

std::vector<TGlyphBitmap> TQtGlyphSource::BoldGlyphs(const std::string& Face, int Height, int First, int Count) {
  std::vector<TGlyphBitmap> Out(static_cast<size_t>(std::max(Count, 0)));
  const QFont F = BoldFont(Face, Height);
  const QFontMetrics M(F);
  // Character codes are ANSI; codes 0..255 are taken as Latin-1.
  for (int I = 0; I < Count; ++I) {
    const int Code = First + I;
    if (Code >= 0 && Code <= 255) Out[static_cast<size_t>(I)] = Rasterise(F, M, static_cast<char32_t>(Code));
  }
  return Out;
}

void InstallQtGlyphSource() {
  static TQtGlyphSource Source;
  SetGlyphSource(&Source);
}
