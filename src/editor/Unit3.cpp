// The texture picker window laid over the Textures tab.
#include "editor/Unit3.h"

#include <QApplication>
#include <algorithm>
#include <cstdlib>

#include "editor/Unit1.h"
#include "platform/uapplication.h"
#include "platform/uimage.h"
#include "raster/uimagetarget.h"
#include "raster/wgr24.h"
#include "view/utextures.h"

namespace {

// Clears a flag when it goes, also when the code inside throws.
class TClearOnExit {
public:
  // The flag is held by reference, so it must outlive this object; copying is deleted so that only
  // one object clears it.
  explicit TClearOnExit(bool& Flag) : FFlag(Flag) {}
  ~TClearOnExit() { FFlag = false; }
  TClearOnExit(const TClearOnExit&) = delete;
  TClearOnExit& operator=(const TClearOnExit&) = delete;

private:
  bool& FFlag;
};

// Releases the bound image target when it goes.
struct TTargetScope {
  // This ends whichever target is current, so it is placed right after ImageTargetBegin and
  // releases the binding on every exit, a throw included.
  ~TTargetScope() { ImageTargetEnd(); }
};

// Draws the thumbnail of slot 0 of entry I into cell (E, F) of CW x CH
// pixels, sampled from the full picture by nearest rows and columns.
void DrawThumbnail(const TTextureS& Set, int I, int E, int F, int CW, int CH) {
  const int W = Set.Width[I][0], H = Set.Height[I][0];
  const TPixelBuffer& Px = Set.Pixels[I][0];
  // Nothing is drawn unless both sizes are positive and the buffer holds at least four bytes for
  // each of the W x H pixels.
  if (W <= 0 || H <= 0 || Px.size() < static_cast<size_t>(W) * static_cast<size_t>(H) * 4) return;
  for (int J = 0; J < CH; ++J) {
    // The source row scales the cell row onto 0 .. H - 1; with H = 128 and CH = 64, cell row 63
    // reads row 127 * 63 / 64 = 125.
    const int Row = (H - 1) * J / CH;
    for (int K = 1; K <= CW; ++K) {
      // A picture narrower than the cell would ask for column -1 at its left.
      const int Col = std::max(K * W / CW - 1, 0);
      const uint8_t* P = &Px[(static_cast<size_t>(Row) * W + Col) * 4];
      // The cell's pixels are written at columns 1 .. CW and rows 1 .. CH, one pixel in from its
      // corner, and each channel is cut to 5 bits by the shift of 3.
      GfxPutPixel(CW * E + K, CH * F + J + 1, GfxPackColor(P[0] >> 3, P[1] >> 3, P[2] >> 3));
    }
  }
}

}  // namespace

TFormSelTexture::TFormSelTexture(QWidget* Parent) : QWidget(Parent) {
  setObjectName("FormSelTexture");
  setWindowTitle("FormSelTexture");
  setAutoFillBackground(true);
  ImageTexture = new TImage(this);
  ImageTexture->setObjectName("ImageTexture");
  ScrollBarTexture = new TScrollBar(Qt::Vertical, this);
  ScrollBarTexture->setObjectName("ScrollBarTexture");
  ScrollBarTexture->SetMax(0);
  Panel1 = new TPanel(this);
  Panel1->setObjectName("Panel1");
  Panel1->setVisible(false);
  // FormCreate sizes the widgets, so it runs only after all of them exist.
  FormCreate();
  // The main window shows it while the tab "Textures" is active.
  hide();
  // Each handler runs through RunGuarded.
  ScrollBarTexture->OnChange = [this] { RunGuarded([&] { ScrollBarTextureChange(); }); };
  ImageTexture->OnMouseDown = [this](TMouseButton B, TShiftState S, int X, int Y) {
    RunGuarded([&] { ImageTextureMouseDown(B, S, X, Y); });
  };
  ImageTexture->OnMouseMove = [this](TShiftState S, int X, int Y) {
    RunGuarded([&] { ImageTextureMouseMove(S, X, Y); });
  };
}

TFormSelTexture::~TFormSelTexture() { FormDestroy(); }

void TFormSelTexture::FormCreate() {
  Rows = 4;
  Cols = 4;
  // Four rows and four columns of 64-pixel cells make a 256 x 256 picture.
  CellSize = 64;
  ImageTexture->setGeometry(0, 0, CellSize * Cols, CellSize * Rows);
  ImageTexture->Canvas().FillClipRect(255, 255, 255);
  // The picture and the scroll bar side by side; the grid's bottom rows are
  // outside the window.
  const int ClientH = ImageTexture->height() - HiddenRows;
  setFixedSize(ImageTexture->width() + ScrollBarWidth, ClientH);
  ScrollBarTexture->setGeometry(ImageTexture->width(), 0, ScrollBarWidth, ClientH);
  Panel1->setGeometry(0, ClientH - 20, width(), 20);
  Selected = 0;
  FirstShown = 1;
  Redrawing = false;
}

void TFormSelTexture::FormDestroy() {}

void TFormSelTexture::Refresh() { Redraw(); }

void TFormSelTexture::ScrollBarTextureChange() { Redraw(); }

void TFormSelTexture::ShowSet(TTextureS* Set) {
  TextureSet = Set;
  const int Count = Set ? Set->Count : 0;
  // Selected 0 means no selection: a set with entries gets entry 1 when nothing was selected, and
  // the clamp to Count gives 0 for an empty set.
  if (Selected == 0 && Count > 0) Selected = 1;
  if (Selected > Count) Selected = Count;
  // A redraw happens only when the set, the count, the selection or the revision differs from what
  // was last drawn.
  if (Set != FDrawnSet || Count != FDrawnCount || Selected != FDrawnSelected ||
      (Set ? Set->Revision() : 0) != FDrawnRevision)
    Redraw();
}

void TFormSelTexture::SelectAt(int X, int Y) {
  // The cell height is used on both axes; with FirstShown 4 and C 64, a click at (70, 10) gives 4
  // * 0 + 1 + 1 + 4 = entry 6, which Redraw puts in column 1 of row 0.
  const int C = ImageTexture->height() / Rows;
  Selected = Cols * (Y / C) + X / C + 1 + FirstShown;
  const int Count = TextureSet ? TextureSet->Count : 0;
  if (Selected > Count) Selected = 0;
  Redraw();
}

void TFormSelTexture::Redraw() {
  // A change of the scroll bar's range below calls back here.
  if (Redrawing) return;
  Redrawing = true;
  TClearOnExit Done(Redrawing);
  ImageTargetBegin(*ImageTexture);
  TTargetScope Bound;
  const int W = ImageTexture->width(), H = ImageTexture->height();
  GfxSurfaceWidth = GfxClipX2 = W;
  GfxSurfaceHeight = GfxClipY2 = H;
  GfxClipX1 = GfxClipY1 = 0;
  GfxClear();
  const int CW = W / Cols, CH = H / Rows;
  const int N = TextureSet ? TextureSet->Count : 0;
  FDrawnSet = TextureSet;
  FDrawnCount = N;
  FDrawnSelected = Selected;
  FDrawnRevision = TextureSet ? TextureSet->Revision() : 0;
  // The maximum is the number of entry rows minus the visible rows: 20 entries in 4 columns make 5
  // rows, so with 4 rows shown the bar can move one step.
  ScrollBarTexture->SetMax(std::max(0, (N - 1) / Cols - Rows + 1));
  // FirstShown counts the entries above the view, so cell K shows entry FirstShown + K + 1.
  FirstShown = ScrollBarTexture->Position() * Cols;
  const int Last = std::min(N, FirstShown + Rows * Cols);
  for (int I = FirstShown + 1; I <= Last; ++I) {
    const int K = I - FirstShown - 1;
    const int E = K % Cols, F = K / Cols;
    const int X1 = CW * E, Y1 = CH * F;
    const int X2 = std::min(CW * (E + 1), GfxSurfaceWidth), Y2 = std::min(CH * (F + 1), GfxSurfaceHeight);
    GfxClipX1 = X1;
    GfxClipY1 = Y1;
    GfxClipX2 = X2;
    GfxClipY2 = Y2;
    // The clip is set for the cell before this check; an entry without pixels in slot 0 leaves its
    // cell blank and unframed.
    if (!TextureSet->HasPixels(I, 0)) continue;
    DrawThumbnail(*TextureSet, I, E, F, CW, CH);
    // The selected entry gets an inner yellow frame; every drawn entry gets an outer white frame,
    // as 0xFFFF is white in 565.
    if (I == Selected) GfxRectangle(X1 + 2, Y1 + 2, X2 - 2, Y2 - 2, GfxPackColor(31, 31, 0));
    GfxRectangle(X1 + 1, Y1 + 1, X2 - 1, Y2 - 1, 0xFFFF);
  }
  if (N >= 1 && GfxBackBuffer) {
    // The back buffer goes into the picture as 565 colours, in one write.
    QImage& Img = ImageTexture->Picture().Image();
    const int CopyW = std::min(GfxSurfaceWidth, Img.width()), CopyH = std::min(GfxSurfaceHeight, Img.height());
    for (int Y = 0; Y < CopyH; ++Y) {
      const uint16_t* Src = GfxBackBuffer + static_cast<size_t>(Y) * GfxSurfaceWidth;
      auto* Dst = reinterpret_cast<QRgb*>(Img.scanLine(Y));
      for (int X = 0; X < CopyW; ++X) {
        const uint16_t C = Src[X];
        // Each field is widened back to 8 bits, so 0xFFFF becomes (248, 252, 248).
        Dst[X] = qRgb((C >> 11) * 8, ((C >> 5) & 63) * 4, (C & 31) * 8);
      }
    }
  }
  ImageTexture->update();
}

void TFormSelTexture::ImageTextureMouseDown(TMouseButton Button, TShiftState, int X, int Y) {
  if (Button == TMouseButton::mbLeft) {
    // Only a left press arms a drag, but any press selects and tells the main window.
    FDragArmed = true;
    FDragX = X;
    FDragY = Y;
  }
  SelectAt(X, Y);
  if (Form1) Form1->ListBoxTextureClick();
}

void TFormSelTexture::ImageTextureMouseMove(TShiftState Shift, int X, int Y) {
  if (!FDragArmed) return;
  if (!(Shift & ssLeft)) {
    FDragArmed = false;
    return;
  }
  // The drag starts only once the distance across plus down reaches the platform's drag distance,
  // and it starts once for each press.
  if (std::abs(X - FDragX) + std::abs(Y - FDragY) < QApplication::startDragDistance()) return;
  FDragArmed = false;
  if (!Form1) return;
  ImageTextureStartDrag();
  Form1->StartDrag(ImageTexture, KDragSourcePicker);
  ImageTextureEndDrag();
}

void TFormSelTexture::ImageTextureStartDrag() {}
void TFormSelTexture::ImageTextureEndDrag() {}
void TFormSelTexture::ImageTextureDragDrop() {}
void TFormSelTexture::ImageTextureDragOver() {}
