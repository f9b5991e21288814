// The picture control as an image target, and the BMP writers' files read
// by Qt's own image reader.
#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <functional>

#include "platform/uimage.h"
#include "raster/bmp24.h"
#include "raster/uimagetarget.h"
#include "raster/wgr24.h"
#include "support/tempdir.h"

namespace {

// Both SetUp and TearDown reset the Wgr24 unit, and TearDown ends every image target still bound,
// so a test that stops at a failed ASSERT does not leave a target for the next test.
class PictureControl : public ::testing::Test {
protected:
  void SetUp() override { InitWgr24Unit(); }
  void TearDown() override {
    while (ImageTargetCount() > 0) ImageTargetEnd();
    InitWgr24Unit();
  }
};

// The control must be shown and exposed before ImageTargetBegin; after binding, the library draws
// on a 565 surface sized to the control, and ImageTargetRefresh copies that surface into the
// control's 32-bit picture.
TEST_F(PictureControl, BindsPresentsAndRepaints) {
  TImage Img;
  Img.resize(64, 48);
  Img.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Img));
  ImageTargetBegin(Img);
  const QImage& Pic = Img.PictureImage();
  ASSERT_EQ(Pic.size(), QSize(64, 48));
  EXPECT_EQ(Pic.pixel(0, 0), qRgb(255, 0, 0));
  EXPECT_EQ(Pic.pixel(1, 1), qRgb(255, 0, 0));
  EXPECT_EQ(Pic.pixel(2, 2), qRgb(0, 0, 0));
  EXPECT_EQ(Pic.pixel(63, 47), qRgb(0, 0, 0));
  EXPECT_NE(Pic.pixel(11, 11), qRgb(0, 0, 0));  // the mark
  // A 32-bit picture: the library stays 565 and draws at the control's size.
  EXPECT_EQ(GfxPixelFormat, GfxFormat565);
  EXPECT_EQ(GfxSurfaceWidth, 64);
  EXPECT_EQ(GfxClipY2, 48);
  // (11,11) lies inside the rectangle but reads black after the refresh, so the rectangle is only
  // an outline and the refresh replaces the earlier mark.
  GfxRectangle(10, 10, 63, 47, GfxPackColor(31, 31, 0));
  GfxPutPixel(0, 0, GfxPackColor(0, 0, 31));
  // Each 5-bit channel is shifted up 3 bits, so 31 becomes 248: GfxPackColor(0, 0, 31) reads as
  // qRgb(0, 0, 248).
  ImageTargetRefresh();
  EXPECT_EQ(Pic.pixel(0, 0), qRgb(0, 0, 248));
  EXPECT_EQ(Pic.pixel(63, 47), qRgb(248, 248, 0));
  EXPECT_EQ(Pic.pixel(11, 11), qRgb(0, 0, 0));
  // Grabbing the widget shows that the refreshed picture is also what the control paints, not only
  // its backing QImage.
  const QImage Shown = Img.grab().toImage();
  EXPECT_EQ(Shown.pixel(63, 47), qRgb(248, 248, 0));
  EXPECT_EQ(Shown.pixel(0, 0), qRgb(0, 0, 248));
  // Ending the only target leaves none current and shuts the library down, so GfxInitialised is 0.
  ImageTargetEnd();
  EXPECT_EQ(ImageTargetCurrent(), nullptr);
  EXPECT_EQ(GfxInitialised, 0);
}

TEST_F(PictureControl, BeginEndBeginLeavesOneTargetOnTheSameControl) {
  TImage Atlas, Picker;
  Atlas.resize(512, 512);
  Picker.resize(256, 128);
  ImageTargetBegin(Atlas);
  ImageTargetEnd();
  ImageTargetBegin(Atlas);
  EXPECT_EQ(ImageTargetCount(), 1);
  EXPECT_EQ(GfxPage(GfxCurrentPage).Graphic, &Atlas.Picture());
  GfxPutPixel(500, 500, 0xFFFF);
  // A picker redraw over the atlas leaves the atlas's pixels alone.
  ImageTargetBegin(Picker);
  GfxClear();
  GfxRectangle(0, 0, 255, 127, 0xF800);
  ImageTargetRefresh();
  ImageTargetEnd();
  EXPECT_EQ(GfxGetPixel(500, 500), 0xFFFF);
  // 0xF800 is full red in 565, so it reads as 248, 0, 0.
  EXPECT_EQ(Picker.PictureImage().pixel(255, 127), qRgb(248, 0, 0));
  // This refresh now acts on Atlas: its 0xFFFF pixel becomes 248 in each channel.
  ImageTargetRefresh();
  EXPECT_EQ(Atlas.PictureImage().pixel(500, 500), qRgb(248, 248, 248));
}

TEST(BmpWritersThroughQt, QtReadsEveryWritersFile) {
  InitWgr24Unit();
  TTempDir Dir;
  // 3 x 2, top-left red, top-right blue, bottom-left green as the picture shows it.
  const uint8_t BottomUp[] = {0, 255, 0, 9, 9, 9, 9, 9, 9, 255, 0, 0, 9, 9, 9, 0, 0, 255};
  // The same three colours with the top row first, so this writer must store rows in the reverse
  // order of SaveRgbBmpBottomUp.
  const uint8_t TopDown[] = {255, 0, 0, 9, 9, 9, 0, 0, 255, 0, 255, 0, 9, 9, 9, 9, 9, 9};
  // Four bytes per pixel with the rows bottom first; Qt reads the three colours back, so the
  // fourth byte, 1 here, is not taken as colour.
  const uint8_t Rgba[] = {0, 255, 0, 1, 9, 9, 9, 1, 9, 9, 9, 1, 255, 0, 0, 1, 9, 9, 9, 1, 0, 0, 255, 1};
  TImage16 Img(3, 2);
  // The 5-bit channel value 31 must read back from the file as 255, not 248 as ImageTargetRefresh
  // gives, so SaveImageBmp expands 565 channels to the full 8-bit range.
  Img.SetPixel(0, 0, GfxPack565(31, 0, 0));
  Img.SetPixel(2, 0, GfxPack565(0, 0, 31));
  Img.SetPixel(0, 1, GfxPack565(0, 31, 0));
  // The rect case saves from this 3 x 2 page, which GfxPutImage fills with Img's three marked
  // pixels; GfxDone at the end releases it.
  TGfxMemoryBitmap Page(3, 2, 32);
  GfxInit(Page);
  GfxPutImage(0, 0, Img.Block());
  struct TCase {
    const char* Name;
    std::function<void(const std::string&)> Save;
  } Cases[] = {
      {"bottomup", [&](const std::string& N) { SaveRgbBmpBottomUp(3, 2, N, BottomUp); }},
      {"topdown", [&](const std::string& N) { SaveRgbBmpTopDown(3, 2, N, TopDown); }},
      {"rgba", [&](const std::string& N) { SaveRgbaBmp(3, 2, N, Rgba); }},
      {"image", [&](const std::string& N) { SaveImageBmp(N, &Img); }},
      {"rect", [&](const std::string& N) { SaveRectBmp(2, 1, 0, 0, N); }},
  };
  // Every writer must yield a file that QImage parses (a null image means Qt refused it) and that
  // has the same size and the same three marked pixels; the 9s and the unset pixels are not
  // checked.
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    const std::string Name = Dir.File(std::string(C.Name) + ".bmp");
    C.Save(Name);
    QImage Q(QString::fromStdString(Name));
    ASSERT_FALSE(Q.isNull());
    ASSERT_EQ(Q.size(), QSize(3, 2));
    EXPECT_EQ(Q.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(Q.pixel(2, 0), qRgb(0, 0, 255));
    EXPECT_EQ(Q.pixel(0, 1), qRgb(0, 255, 0));
  }
  GfxDone();
}

}  // namespace
