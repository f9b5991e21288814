// The image-target stack on in-memory picture controls.
#include <gtest/gtest.h>

#include "raster/uerrors.h"
#include "raster/uimagetarget.h"
#include "raster/wgr24.h"

namespace {

// A picture control whose picture is a memory bitmap of the control's size.
class TFakeImage : public IImageTargetControl, public IImageCanvas {
public:
  // The bitmap is the control's picture, so the control's size is the bitmap's size; Format sets
  // the 16-bit layout and is 565 unless given.
  TFakeImage(int W, int H, int Bits, int16_t Format = GfxFormat565) : Bitmap(W, H, Bits, Format) {}
  int ControlWidth() const override { return Bitmap.Width(); }
  int ControlHeight() const override { return Bitmap.Height(); }
  IImageCanvas& Canvas() override { return *this; }
  IGfxGraphic& PictureBitmap() override { return Bitmap; }
  // Counts calls so a test can check how often the stack repainted the control.
  void Repaint() override { ++Repaints; }
  // Half-open on both axes: X2 and Y2 are not filled. FillRect(0, 0, 40, 30, ...) covers exactly a
  // 40 x 30 picture.
  void FillRect(int X1, int Y1, int X2, int Y2, uint8_t R, uint8_t G, uint8_t B) override {
    for (int Y = Y1; Y < Y2; ++Y)
      for (int X = X1; X < X2; ++X) Bitmap.SetPixel(X, Y, R, G, B);
  }
  void FillClipRect(uint8_t R, uint8_t G, uint8_t B) override { FillRect(0, 0, Bitmap.Width(), Bitmap.Height(), R, G, B); }
  void SetPixel(int X, int Y, uint8_t R, uint8_t G, uint8_t B) override { Bitmap.SetPixel(X, Y, R, G, B); }
  TGfxMemoryBitmap Bitmap;
  int Repaints = 0;
};

class ImageTarget : public ::testing::Test {
protected:
  void SetUp() override { InitWgr24Unit(); }
  // Ends every target a test left bound, so no page stays bound into the next test, then resets
  // the library's globals.
  void TearDown() override {
    while (ImageTargetCount() > 0) ImageTargetEnd();
    InitWgr24Unit();
  }
};

TEST_F(ImageTarget, BeginPaintsTheProbeAndTheMarkAndBindsThePicture) {
  TFakeImage Img(40, 30, 32);
  // A non-black fill, so the black pixels expected below show that Begin clears the whole picture,
  // not just the probe and the mark.
  Img.FillRect(0, 0, 40, 30, 9, 9, 9);
  // Cleared beforehand, so the check that it is 1 shows Begin sets it.
  GfxProbeFormat = 0;
  ImageTargetBegin(Img);
  EXPECT_EQ(ImageTargetCount(), 1);
  EXPECT_EQ(ImageTargetCurrent(), &Img);
  EXPECT_EQ(GfxProbeFormat, 1);
  EXPECT_EQ(GfxPage(0).Graphic, &Img.Bitmap);
  EXPECT_EQ(GfxSurfaceWidth, 40);
  EXPECT_EQ(GfxSurfaceHeight, 30);
  EXPECT_EQ(GfxClipX2, 40);
  EXPECT_EQ(GfxClipY2, 30);
  const TGfxMemoryBitmap& B = Img.Bitmap;
  // The probe is a red 2 x 2 block in the top-left corner: (0,0) and (1,1) are red, (2,0) is
  // already black.
  EXPECT_EQ(B.Pixel32(0, 0), 0xFF0000u);
  EXPECT_EQ(B.Pixel32(1, 1), 0xFF0000u);
  EXPECT_EQ(B.Pixel32(2, 0), 0u);
  EXPECT_EQ(B.Pixel32(39, 29), 0u);
  // The mark: its table from (11, 11), one pixel per character.
  for (int Row = 0; Row < ImageTargetMarkRows; ++Row)
    for (int Col = 0; Col < ImageTargetMarkColumns; ++Col) {
      const char Ch = ImageTargetMark[Row][Col];
      const uint32_t Want = Ch == '1' ? 0xFF0000u : Ch == '2' ? 0x008000u : Ch == '3' ? 0x0000FFu : 0x808080u;
      EXPECT_EQ(B.Pixel32(11 + Col, 11 + Row), Want) << Col << "," << Row;
    }
  // The pixel just above and left of the mark is black, so the mark starts exactly at (11, 11).
  EXPECT_EQ(B.Pixel32(10, 10), 0u);
  // The probe only reads a 16-bit picture: here the library stays 565.
  EXPECT_EQ(GfxPixelFormat, GfxFormat565);
}

TEST_F(ImageTarget, TheProbeReadsTheLayoutOfASixteenBitPicture) {
  for (int16_t Format : {GfxFormat555, GfxFormat565}) {
    SCOPED_TRACE(Format);
    // Each pass starts again from the 565 default, so the 555 pass can only succeed if the probe
    // read the picture's layout.
    InitWgr24Unit();
    TFakeImage Img(16, 16, 16, Format);
    ImageTargetBegin(Img);
    EXPECT_EQ(GfxPixelFormat, Format);
    ImageTargetEnd();
  }
}

TEST_F(ImageTarget, StackBindsAndReleasesInOrder) {
  TFakeImage A(32, 32, 32), B(16, 8, 32);
  ImageTargetBegin(A);
  // A first Begin/End pair, so the checks below show a released target binds again onto a single
  // page.
  ImageTargetEnd();
  ImageTargetBegin(A);
  EXPECT_EQ(ImageTargetCount(), 1);
  EXPECT_EQ(GfxPageCount, 1);
  EXPECT_EQ(GfxPage(GfxCurrentPage).Graphic, &A.Bitmap);
  ImageTargetBegin(B);
  EXPECT_EQ(ImageTargetCurrent(), &B);
  EXPECT_EQ(GfxSurfaceWidth, 16);
  ImageTargetEnd();
  EXPECT_EQ(ImageTargetCurrent(), &A);
  EXPECT_EQ(GfxSurfaceWidth, 32);
  ImageTargetEnd();
  EXPECT_EQ(ImageTargetCurrent(), nullptr);
  // Ending the last target leaves the library uninitialised again.
  EXPECT_EQ(GfxInitialised, 0);
  ImageTargetEnd();  // nothing left to release
  EXPECT_EQ(ImageTargetCount(), 0);
}

TEST_F(ImageTarget, AFourthTargetIsRefusedAndBindsNothing) {
  TFakeImage A(8, 8, 32), B(8, 8, 32), C(8, 8, 32), D(8, 8, 32);
  ImageTargetBegin(A);
  ImageTargetBegin(B);
  ImageTargetBegin(C);
  // D gets a known colour, so its unchanged pixel shows the refused Begin painted no probe on it.
  D.FillRect(0, 0, 8, 8, 1, 2, 3);
  EXPECT_THROW(ImageTargetBegin(D), ERangeError);
  EXPECT_EQ(ImageTargetCount(), 3);
  EXPECT_EQ(ImageTargetCurrent(), &C);
  EXPECT_EQ(GfxPageCount, 3);
  EXPECT_EQ(D.Bitmap.Pixel32(0, 0), 0x010203u);
}

TEST_F(ImageTarget, RefreshPresentsAndRepaints) {
  TFakeImage Img(8, 4, 32);
  ImageTargetRefresh();  // no target: nothing
  ImageTargetBegin(Img);
  // Full green in 565 goes to the page, not the picture. The picture keeps its red probe until the
  // refresh copies the page over.
  GfxPutPixel(0, 0, GfxPack565(0, 31, 0));
  EXPECT_EQ(Img.Bitmap.Pixel32(0, 0), 0xFF0000u);  // the probe stays until a present
  ImageTargetRefresh();
  // Green 31 of 6 bits widens to 0xF8 in the green byte. The whole page is copied, so the probe's
  // (1,1) turns black too.
  EXPECT_EQ(Img.Bitmap.Pixel32(0, 0), 0x00F800u);
  EXPECT_EQ(Img.Bitmap.Pixel32(1, 1), 0u);
  EXPECT_EQ(Img.Repaints, 1);
}

}  // namespace
