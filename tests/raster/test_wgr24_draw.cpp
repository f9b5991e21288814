// Drawing primitives of the pixel library on a 320 x 200 page: write and
// blend modes, clipped lines, spans with their quirks, Gouraud spans,
// triangle masks and image blits.
#include <gtest/gtest.h>

#include <string>

#include "raster/bmp24.h"
#include "raster/wgr24.h"

namespace {

class Wgr24Draw : public ::testing::Test {
protected:
  void SetUp() override {
    InitWgr24Unit();
    GfxInit(Page);
  }
  void TearDown() override { InitWgr24Unit(); }
  // Rows Y0.. of the back buffer between X0 and X0 + W - 1: '#' for set pixels.
  static std::string Mask(int X0, int Y0, int W, int H) {
    std::string S;
    for (int Y = Y0; Y < Y0 + H; ++Y) {
      for (int X = X0; X < X0 + W; ++X) S += GfxBackBuffer[Y * GfxSurfaceWidth + X] ? '#' : '.';
      S += '\n';
    }
    return S;
  }
  static int Red(int X, int Y) {
    int R, G, B;
    GfxUnpackColor(GfxGetPixel(X, Y), R, G, B);
    return R;
  }
  TGfxMemoryBitmap Page{320, 200, 32};
};

TEST_F(Wgr24Draw, WriteModesCombineStoredAndNew) {
  const uint16_t Stored = GfxPack565(20, 10, 4), Dim = GfxPack565(4, 2, 1), Bright = GfxPack565(25, 30, 9);
  struct TCase {
    uint8_t Mode;
    uint16_t New, Want;
  } Cases[] = {
      {0, Dim, Dim},
      {5, Dim, static_cast<uint16_t>(Stored ^ Dim)},
      {21, Bright, GfxPack565(31, 31, 13)},
      {22, Dim, GfxPack565(16, 8, 3)},
      {22, Bright, 0},  // every channel of the new colour is brighter
      {23, Bright, GfxPack565(22, 20, 6)},
      {31, Dim, Stored},
      {31, Bright, Bright},
      {31, GfxPack565(10, 14, 9), GfxPack565(10, 14, 9)},      // equal luminance: the new one
      {7, Bright, Stored},                                   // an unknown mode writes nothing
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(testing::Message() << "mode " << int(C.Mode) << " new " << C.New);
    GfxWriteMode = 0;
    GfxPutPixel(3, 3, Stored);
    GfxWriteMode = C.Mode;
    GfxPutPixel(3, 3, C.New);
    EXPECT_EQ(GfxGetPixel(3, 3), C.Want);
  }
  GfxWriteMode = 5;
  GfxPutPixelFast(4, 4, Dim);
  GfxPutPixelFast(4, 4, Bright);
  EXPECT_EQ(GfxGetPixel(4, 4), Bright);
}

TEST_F(Wgr24Draw, BlendModesOfSpans) {
  const uint16_t Dst = GfxPack565(20, 10, 6), Src = GfxPack565(16, 30, 1);
  struct TCase {
    uint8_t Mode;
    uint16_t Under, Want;
  } Cases[] = {
      {0, Dst, Src},
      {1, Dst, GfxPack565(31, 31, 7)},
      {2, Dst, GfxPack565(18, 20, 3)},
      {3, Dst, GfxPack565(26, 31, 4)},
      {4, Dst, Dst},
      {4, 0, Src},  // only empty pixels take the colour
      {9, Dst, Src},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(testing::Message() << "blend " << int(C.Mode));
    GfxBlendMode = 0;
    GfxHLine(10, 12, 5, C.Under);
    GfxBlendMode = C.Mode;
    GfxHLine(10, 12, 5, Src);
    for (int X = 10; X <= 12; ++X) EXPECT_EQ(GfxGetPixel(X, 5), C.Want) << X;
  }
}

TEST_F(Wgr24Draw, SpansKeepTheirQuirks) {
  struct TCase {
    int X1, X2;
    std::string Left, Right;  // pixels 0..9 and 310..319 of row 0
  } Cases[] = {
      {5, 5, "..........", ".........."},     // one pixel: nothing
      {5, 6, ".....##...", ".........."},     // two pixels
      {6, 5, ".....##...", ".........."},     // either order
      {0, 319, "##########", "#########."},   // full width: the last pixel lost
      {-50, 3, "####......", ".........."},   // clipped left
      {316, 900, "..........", "......####"},  // clipped right
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.X1 << ".." << C.X2);
    GfxClear();
    GfxHLine(C.X1, C.X2, 0, 0xFFFF);
    EXPECT_EQ(Mask(0, 0, 10, 1), C.Left + "\n");
    EXPECT_EQ(Mask(310, 0, 10, 1), C.Right + "\n");
  }
  GfxClear();
  GfxHLine(0, 5, 200, 0xFFFF);
  GfxHLine(0, 5, -1, 0xFFFF);
  EXPECT_EQ(Mask(0, 0, 6, 1), "......\n");
}

TEST_F(Wgr24Draw, LinesPlotTheirFirstPointTwice) {
  const uint16_t C = GfxPack565(1, 1, 1);
  GfxWriteMode = 21;  // counts the plots
  GfxLine(0, 0, 3, 0, C);
  EXPECT_EQ(Red(0, 0), 2);
  EXPECT_EQ(Red(1, 0), 1);
  EXPECT_EQ(Red(3, 0), 1);
  EXPECT_EQ(Red(4, 0), 0);
  GfxWriteMode = 5;
  GfxClear();
  GfxLine(0, 0, 3, 0, 0xFFFF);
  EXPECT_EQ(GfxGetPixel(0, 0), 0);
  EXPECT_EQ(Mask(0, 0, 5, 1), ".###.\n");
  // A rectangle's corners are plotted by two lines each (three plots).
  GfxWriteMode = 21;
  GfxClear();
  GfxRectangle(2, 2, 6, 5, C);
  EXPECT_EQ(Red(2, 2), 3);
  EXPECT_EQ(Red(6, 2), 3);
  EXPECT_EQ(Red(6, 5), 3);
  EXPECT_EQ(Red(2, 5), 3);
  EXPECT_EQ(Red(4, 2), 1);
  EXPECT_EQ(Red(2, 3), 1);
  EXPECT_EQ(Red(4, 3), 0);
  // GfxDrawLine sends a horizontal line to the span rule.
  GfxWriteMode = 0;
  GfxClear();
  GfxDrawLine(7, 9, 7, 9, 0xFFFF);
  EXPECT_EQ(GfxGetPixel(7, 9), 0);
  GfxLine(7, 9, 7, 9, 0xFFFF);
  EXPECT_EQ(GfxGetPixel(7, 9), 0xFFFF);
}

TEST_F(Wgr24Draw, LinesAreClippedAtTheRoundedCrossing) {
  GfxClipX1 = 10;
  GfxLine(0, 0, 9, 50, 0xFFFF);  // entirely left
  GfxLine(-30, -5, 400, -1, 0xFFFF);  // entirely above
  EXPECT_EQ(Mask(0, 0, 20, 60).find('#'), std::string::npos);
  // Crossings at y = 2.5 and 3.5 round to the even neighbour.
  GfxLine(0, 0, 20, 5, 0xFFFF);
  EXPECT_EQ(GfxGetPixel(10, 2), 0xFFFF);
  EXPECT_EQ(GfxGetPixel(10, 3), 0);
  GfxLine(0, 100, 20, 107, 0xFFFF);
  EXPECT_EQ(GfxGetPixel(10, 104), 0xFFFF);
  EXPECT_EQ(GfxGetPixel(10, 103), 0);
  // A vertical line beyond the right edge draws nothing either.
  GfxClipX2 = 50;
  GfxLine(60, 20, 60, 22, 0xFFFF);
  EXPECT_EQ(Mask(40, 20, 30, 3).find('#'), std::string::npos);
  // A line far out of range is clipped, not walked.
  GfxLine(-2000000000, 150, 2000000000, 150, 0xFFFF);
  EXPECT_EQ(GfxGetPixel(10, 150), 0xFFFF);
  EXPECT_EQ(GfxGetPixel(49, 150), 0xFFFF);
}

TEST_F(Wgr24Draw, GetPixelReadsOnlyInsideTheClip) {
  GfxPutPixel(5, 5, 0x1234);
  EXPECT_EQ(GfxGetPixel(5, 5), 0x1234);
  GfxClipX2 = 5;
  EXPECT_EQ(GfxGetPixel(5, 5), 0);
  GfxPutPixel(5, 5, 0x4321);
  GfxClipX2 = 320;
  EXPECT_EQ(GfxGetPixel(5, 5), 0x1234);
  EXPECT_EQ(GfxGetPixel(-1, 0), 0);
  EXPECT_EQ(GfxGetPixel(0, 200), 0);
}

TEST_F(Wgr24Draw, GouraudSpansStepInFixedPoint) {
  const uint16_t C1 = GfxPack565(0, 0, 0), C2 = GfxPack565(8, 0, 0), C3 = GfxPack565(3, 0, 0);
  auto Reds = [&](int From, int To) {
    std::vector<int> V;
    for (int X = From; X <= To; ++X) V.push_back(Red(X, 0));
    return V;
  };
  GfxGouraudDither = 0;
  GfxHLineGouraud(0, 4, 0, C1, C2);
  EXPECT_EQ(Reds(0, 4), (std::vector<int>{0, 0, 2, 4, 6}));
  GfxHLineGouraud(4, 0, 0, C2, C1);  // ends in either order
  EXPECT_EQ(Reds(0, 4), (std::vector<int>{0, 0, 2, 4, 6}));
  GfxClear();
  GfxClipX1 = 2;  // the left end takes the colour at the clip edge
  GfxHLineGouraud(0, 4, 0, C1, C2);
  EXPECT_EQ(Reds(2, 4), (std::vector<int>{4, 4, 6}));
  GfxClipX1 = 0;
  GfxHLineGouraud(0, 4, 0, C1, C3);
  EXPECT_EQ(Reds(0, 4), (std::vector<int>{0, 0, 0, 1, 2}));
  // The dithered span carries its fractions on, also into the next span.
  GfxGouraudDither = 1;
  GfxHLineGouraud(0, 4, 0, C1, C3);
  EXPECT_EQ(Reds(0, 4), (std::vector<int>{0, 0, 0, 2, 2}));
  EXPECT_EQ(GfxGouraudCarry[0], 128);
  GfxHLineGouraud(0, 4, 0, C1, C3);
  EXPECT_EQ(Reds(0, 4), (std::vector<int>{0, 0, 1, 1, 3}));
  // Equal colours are a plain span.
  GfxHLineGouraud(10, 11, 0, C2, C2);
  EXPECT_EQ(Reds(10, 11), (std::vector<int>{8, 8}));
}

TEST_F(Wgr24Draw, TrianglesFillTheirMasks) {
  struct TCase {
    const char* Name;
    TGfxPoint P1, P2, P3;
    const char* Mask;
  } Cases[] = {
      {"flat top", {0, 0}, {7, 0}, {0, 7},
       "########\n"
       "#######.\n"
       "######..\n"
       "#####...\n"
       "####....\n"
       "###.....\n"
       "##......\n"
       "........\n"},
      {"flat bottom", {3, 0}, {7, 7}, {0, 7},
       "...#....\n"
       "..###...\n"
       "..####..\n"
       ".#####..\n"
       ".######.\n"
       "#######.\n"
       "########\n"
       "########\n"},
      {"general", {1, 0}, {7, 3}, {3, 7},
       ".#......\n"
       "..##....\n"
       "..####..\n"
       "..######\n"
       "...####.\n"
       "...###..\n"
       "...##...\n"
       "........\n"},
      {"one row", {2, 4}, {6, 4}, {4, 4},
       "........\n"
       "........\n"
       "........\n"
       "........\n"
       "..#####.\n"
       "........\n"
       "........\n"
       "........\n"},
      {"one column", {5, 1}, {5, 6}, {5, 3},
       "........\n"
       ".....#..\n"
       ".....#..\n"
       ".....#..\n"
       ".....#..\n"
       ".....#..\n"
       ".....#..\n"
       "........\n"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    GfxClear();
    GfxFillTriangle(C.P1, C.P2, C.P3, 0xFFFF);
    EXPECT_EQ(Mask(0, 0, 8, 8), C.Mask);
    // The same triangle with its corners in another order fills the same.
    GfxClear();
    GfxFillTriangle(C.P2, C.P3, C.P1, 0xFFFF);
    EXPECT_EQ(Mask(0, 0, 8, 8), C.Mask);
  }
}

TEST_F(Wgr24Draw, TrianglesStayInsideTheClip) {
  GfxClipX1 = 2;
  GfxClipY1 = 2;
  GfxClipX2 = 6;
  GfxClipY2 = 6;
  GfxFillTriangle({-100, -100}, {300, -50}, {-20, 150}, 0xFFFF);
  EXPECT_EQ(Mask(0, 0, 8, 8),
            "........\n"
            "........\n"
            "..####..\n"
            "..####..\n"
            "..####..\n"
            "..####..\n"
            "........\n"
            "........\n");
}

TEST_F(Wgr24Draw, ImagesBlitClipped) {
  TImage16 Img(20, 20);
  for (int Y = 0; Y < 20; ++Y)
    for (int X = 0; X < 20; ++X) Img.SetPixel(X, Y, static_cast<uint16_t>(100 * Y + X + 1));
  GfxPutImage(-10, -10, Img.Block());
  EXPECT_EQ(GfxGetPixel(0, 0), 100 * 10 + 10 + 1);
  EXPECT_EQ(GfxGetPixel(9, 9), 100 * 19 + 19 + 1);
  EXPECT_EQ(GfxGetPixel(10, 0), 0);
  EXPECT_EQ(GfxGetPixel(0, 10), 0);
  GfxPutImage(315, 195, Img.Block());
  EXPECT_EQ(GfxGetPixel(319, 199), 100 * 4 + 4 + 1);
  GfxPutImage(321, 0, Img.Block());
  GfxPutImage(0, 0, nullptr);

  // 8-bit images go through the 16-bit palette; index 0 is drawn as well.
  TImage8 Idx(3, 1);
  Idx.Indices()[0] = 0;
  Idx.Indices()[1] = 1;
  Idx.Indices()[2] = 2;
  GfxSetPaletteColor(0, 8, 8, 8);
  GfxSetPaletteColor(1, 255, 0, 0);
  GfxSetPaletteColor(2, 0, 255, 255);
  GfxPutImage(50, 50, Idx.Block());
  EXPECT_EQ(GfxGetPixel(50, 50), GfxPack565(1, 1, 1));
  EXPECT_EQ(GfxGetPixel(51, 50), GfxPack565(31, 0, 0));
  EXPECT_EQ(GfxGetPixel(52, 50), GfxPack565(0, 31, 31));
  // In 555 the 565 entries are converted on the way.
  GfxSetPixelFormat(GfxFormat555);
  GfxPutImage(50, 51, Idx.Block());
  EXPECT_EQ(GfxGetPixel(51, 51), GfxPack555(31, 0, 0));
  EXPECT_EQ(GfxGetPixel(52, 51), GfxPack555(0, 31, 31));
}

TEST_F(Wgr24Draw, ClearCoversTheBufferBytesOnly) {
  for (int Y = 0; Y < 200; ++Y) GfxHLine(-1, 400, Y, 0xFFFF);
  GfxClipY2 = 100;
  GfxBufferSize();
  GfxClear();
  GfxClipY2 = 200;
  EXPECT_EQ(GfxGetPixel(0, 99), 0);
  EXPECT_EQ(GfxGetPixel(0, 100), 0xFFFF);
  GfxBufferBytes = 1 << 30;  // never beyond the buffer
  GfxClear();
  EXPECT_EQ(GfxGetPixel(318, 199), 0);
}

}  // namespace
