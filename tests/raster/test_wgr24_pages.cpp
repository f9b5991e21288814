// Pages of the pixel library: binding, switching, their own back buffers,
// the 555/565 probe, and the bytes the present step hands to each depth.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "raster/uerrors.h"
#include "raster/wgr24.h"

namespace {

class Wgr24Pages : public ::testing::Test {
protected:
  void SetUp() override { InitWgr24Unit(); }
  void TearDown() override { InitWgr24Unit(); }
};

struct TSettings {
  uint8_t Blend, Write, Gouraud, Dither, Grey;
  int ClipX1, ClipX2, ClipY2, CenterX, CenterY, SurfaceW, SurfaceH;
  bool operator==(const TSettings&) const = default;
};

TSettings Current() {
  return {GfxBlendMode, GfxWriteMode,   GfxGouraudDither, GfxDitherMode,   GfxGreyOutput,   GfxClipX1,
          GfxClipX2,    GfxClipY2,      GfxCenterX,       GfxCenterY,      GfxSurfaceWidth, GfxSurfaceHeight};
}

void ChangeSettings(uint8_t Base) {
  GfxBlendMode = Base;
  GfxWriteMode = static_cast<uint8_t>(Base + 1);
  GfxGouraudDither = 0;
  GfxDitherMode = 2;
  GfxGreyOutput = 1;
  GfxClipX2 -= 1;
  GfxClipY2 -= 2;
  GfxCenterX = Base;
  GfxCenterY = Base + 1;
}

TEST_F(Wgr24Pages, EachPageKeepsItsSettings) {
  TGfxMemoryBitmap A(40, 30, 32), B(20, 10, 32);
  GfxInit(A);
  EXPECT_EQ(GfxInitialised, 1);
  EXPECT_EQ(Current(), (TSettings{0, 0, 1, 1, 0, 0, 40, 30, 20, 15, 40, 30}));
  ChangeSettings(3);
  GfxClipX1 = 2;
  const TSettings OfA = Current();
  GfxInit(B);  // a second call adds a page
  EXPECT_EQ(GfxPageCount, 2);
  EXPECT_EQ(GfxCurrentPage, 1);
  EXPECT_EQ(GfxPage(1).PreviousPage, 0);
  // The new page's size and centre; the modes and the left clip carry over.
  EXPECT_EQ(Current(), (TSettings{3, 4, 0, 2, 1, 2, 20, 10, 10, 5, 20, 10}));
  ChangeSettings(1);
  const TSettings OfB = Current();
  struct TStep {
    int16_t Page;
    const TSettings& Want;
  } Steps[] = {{0, OfA}, {0, OfA}, {1, OfB}, {0, OfA}};
  for (const auto& S : Steps) {
    GfxSelectPage(S.Page);
    EXPECT_EQ(GfxCurrentPage, S.Page);
    EXPECT_EQ(Current(), S.Want) << "page " << S.Page;
    EXPECT_EQ(GfxBufferBytes, S.Want.ClipX2 * S.Want.ClipY2 * 2);
  }
  GfxSelectPage(1);
  GfxDone();  // back to the page it was added over, with that page's settings
  EXPECT_EQ(GfxPageCount, 1);
  EXPECT_EQ(GfxCurrentPage, 0);
  EXPECT_EQ(Current(), OfA);
  EXPECT_EQ(GfxPage(1).Active, 0);
  GfxDone();
  EXPECT_EQ(GfxInitialised, 0);
  EXPECT_EQ(GfxBackBuffer, nullptr);
}

TEST_F(Wgr24Pages, SelectingTheCurrentOrAnUnboundPageChangesNothing) {
  TGfxMemoryBitmap A(8, 8, 32);
  GfxInit(A);
  GfxClipX2 = 5;
  GfxSelectPage(0);
  EXPECT_EQ(GfxClipX2, 5);
  EXPECT_EQ(GfxPage(0).ClipX2, 8);  // not even saved
  GfxSelectPage(7);
  EXPECT_EQ(GfxCurrentPage, 0);
  EXPECT_EQ(GfxClipX2, 5);
  EXPECT_EQ(GfxPage(0).ClipX2, 5);  // saved
  EXPECT_THROW(GfxSelectPage(21), ERangeError);
  EXPECT_THROW(GfxSelectPage(-1), ERangeError);
}

TEST_F(Wgr24Pages, ATwentySecondPageIsRefused) {
  std::vector<std::unique_ptr<TGfxMemoryBitmap>> Maps;
  for (int I = 0; I < 22; ++I) Maps.push_back(std::make_unique<TGfxMemoryBitmap>(4 + I, 4, 32));
  for (int I = 0; I < 21; ++I) GfxInit(*Maps[I]);
  EXPECT_EQ(GfxPageCount, 21);
  EXPECT_THROW(GfxInit(*Maps[21]), ERangeError);
  EXPECT_EQ(GfxPageCount, 21);
  EXPECT_EQ(GfxCurrentPage, 20);
  EXPECT_EQ(GfxSurfaceWidth, 24);
  for (int I = 0; I < 21; ++I) GfxDone();
  EXPECT_EQ(GfxInitialised, 0);
}

TEST_F(Wgr24Pages, DroppingAPageOutOfOrderFallsBackToABoundOne) {
  TGfxMemoryBitmap A(4, 4, 32), B(5, 5, 32), C(6, 6, 32);
  GfxInit(A);
  GfxInit(B);
  GfxInit(C);
  GfxSelectPage(1);
  GfxDone();  // B goes; A is current
  GfxSelectPage(2);
  GfxDone();  // C was added over B, which is gone: A again
  EXPECT_EQ(GfxCurrentPage, 0);
  EXPECT_EQ(GfxSurfaceWidth, 4);
  ASSERT_NE(GfxBackBuffer, nullptr);
  GfxPutPixel(3, 3, 9);
  EXPECT_EQ(GfxGetPixel(3, 3), 9);
}

// A page larger than the first has a buffer of its own and draws fully.
TEST_F(Wgr24Pages, APageLargerThanTheFirstDrawsFully) {
  TGfxMemoryBitmap Small(4, 4, 32), Large(64, 48, 32);
  GfxInit(Small);
  GfxInit(Large);
  for (int Y = 0; Y < 48; ++Y) GfxHLine(0, 63, Y, 0x0841);
  GfxPutPixel(63, 47, 0xF800);
  GfxPresent();
  EXPECT_EQ(Large.Pixel32(62, 47), Gfx16To32(0x0841));
  EXPECT_EQ(Large.Pixel32(63, 47), Gfx16To32(0xF800));
  EXPECT_EQ(Large.Pixel32(0, 0), Gfx16To32(0x0841));
  // A clip set beyond the buffer is limited to it.
  GfxClipX2 = 1000;
  GfxClipY2 = 1000;
  GfxSurfaceHeight = 1000;
  GfxHLine(0, 999, 999, 0xFFFF);
  GfxLine(0, 0, 999, 999, 0xFFFF);
  GfxFillTriangle({0, 0}, {999, 0}, {0, 999}, 0xFFFF);
  GfxClear();
  GfxPresent();
  EXPECT_EQ(GfxGetPixel(63, 47), 0);
}

// The atlas page keeps its pixels while another page binds, clears and draws.
TEST_F(Wgr24Pages, APageKeepsItsPixelsAcrossAnotherPagesWork) {
  TGfxMemoryBitmap Atlas(512, 512, 32), Picker(256, 256, 32);
  GfxInit(Atlas);
  for (int Y = 0; Y < 512; ++Y)
    for (int X = 0; X < 512; ++X) GfxPutPixelFast(X, Y, static_cast<uint16_t>(X * 7 + Y * 13));
  const std::vector<uint16_t> Before(GfxBackBuffer, GfxBackBuffer + 512 * 512);
  GfxInit(Picker);
  GfxClear();
  GfxFillTriangle({0, 0}, {255, 10}, {30, 255}, 0xFFFF);
  GfxRectangle(1, 1, 254, 254, 0xFFE0);
  GfxPresent();
  GfxDone();
  ASSERT_EQ(GfxSurfaceWidth, 512);
  EXPECT_TRUE(std::equal(Before.begin(), Before.end(), GfxBackBuffer));
  EXPECT_EQ(GfxGetPixel(511, 511), static_cast<uint16_t>(511 * 20));
}

TEST_F(Wgr24Pages, ProbeChoosesTheLayoutOfASixteenBitDevice) {
  struct TCase {
    int Bits;
    int16_t DeviceFormat;
    bool Probe, PaintRed;
    int16_t Want;
  } Cases[] = {
      {16, GfxFormat555, true, true, GfxFormat555},  {16, GfxFormat565, true, true, GfxFormat565},
      {16, GfxFormat555, false, true, GfxFormat565}, {16, GfxFormat555, true, false, GfxFormat565},
      {32, GfxFormat555, true, true, GfxFormat565},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.Bits << " bits, device " << C.DeviceFormat << ", probe " << C.Probe);
    InitWgr24Unit();
    TGfxMemoryBitmap Map(4, 4, C.Bits, C.DeviceFormat);
    if (C.PaintRed)
      for (int K = 0; K < 4; ++K) Map.SetPixel(K % 2, K / 2, 255, 0, 0);
    GfxProbeFormat = C.Probe;
    GfxInit(Map);
    EXPECT_EQ(GfxPixelFormat, C.Want);
    EXPECT_EQ(GfxPackColor, C.Want == GfxFormat555 ? &GfxPack555 : &GfxPack565);
    EXPECT_EQ(GfxGetPixel(0, 0), 0);  // cleared after the probe
    GfxDone();
  }
}

// 16 x 2 pages: red, white, a dark blue and black in row 0, green in row 1.
void DrawPattern() {
  GfxPutPixel(0, 0, GfxPack565(31, 0, 0));
  GfxPutPixel(1, 0, 0xFFDF);
  GfxPutPixel(2, 0, GfxPack565(0, 0, 9));
  GfxPutPixel(0, 1, GfxPack565(0, 31, 0));
}

TEST_F(Wgr24Pages, PresentHandsEachDepthItsBytes) {
  using TBytes = std::vector<uint8_t>;
  struct TCase {
    int Bits;
    uint8_t Dither;
    TBytes Head;  // first bytes of the raw bits
    size_t Row1;  // offset of row 1 in the raw bits
    TBytes AtRow1;
  } Cases[] = {
      {16, 1, {0x00, 0xF8, 0xDF, 0xFF, 0x09, 0x00, 0, 0}, 32, {0xC0, 0x07}},
      {24, 1, {248, 0, 0, 248, 248, 248, 0, 0, 72, 0, 0, 0}, 48, {0, 248, 0}},
      {32, 1, {0, 0, 248, 0, 248, 248, 248, 0, 72, 0, 0, 0}, 64, {0, 248, 0, 0}},
      // 3-3-2 indices (the device palette is the 3-3-2 one): red 7 << 5,
      // white 0xFF, blue 9 >> 3 = 1, black 0; green 7 << 2.
      {8, 0, {0xE0, 0xFF, 0x01, 0x00}, 16, {0x1C}},
      // Four planes of two bytes a row: red, green, blue, intensity.
      {4, 0, {0xC0, 0x00, 0x40, 0x00, 0x40, 0x00, 0xC0, 0x00}, 8, {0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x80}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.Bits << " bits");
    InitWgr24Unit();
    TGfxMemoryBitmap Map(16, 2, C.Bits);
    GfxInit(Map);
    GfxDitherMode = C.Dither;
    DrawPattern();
    GfxPresent();
    const TBytes& Raw = Map.Raw();
    ASSERT_GE(Raw.size(), C.Row1 + C.AtRow1.size());
    EXPECT_EQ(TBytes(Raw.begin(), Raw.begin() + C.Head.size()), C.Head);
    EXPECT_EQ(TBytes(Raw.begin() + C.Row1, Raw.begin() + C.Row1 + C.AtRow1.size()), C.AtRow1);
    GfxDone();
  }
}

TEST_F(Wgr24Pages, PresentDithersAndGreysAsAsked) {
  TGfxMemoryBitmap Map(8, 1, 8);
  GfxInit(Map);
  // A red of 1 in 31 carries over into every fourth pixel.
  for (int X = 0; X < 8; ++X) GfxPutPixel(X, 0, GfxPack565(1, 0, 0));
  GfxPresent();
  const std::vector<uint8_t> Want = {0, 0, 0, 0x20, 0, 0, 0, 0x20};
  EXPECT_EQ(Map.Raw(), Want);
  GfxPresent();  // the carries start afresh
  EXPECT_EQ(Map.Raw(), Want);
  GfxDone();

  TGfxMemoryBitmap Grey(2, 1, 16);
  GfxInit(Grey);
  GfxPutPixel(0, 0, GfxPack565(31, 0, 0));
  GfxGreyOutput = 1;
  GfxPresent();
  uint16_t First;
  std::memcpy(&First, Grey.Raw().data(), 2);
  EXPECT_EQ(First, 9 * 2113);
  EXPECT_EQ(GfxGetPixel(0, 0), GfxPack565(31, 0, 0));  // the buffer stays in colour
}

// 25 rows at 32 bits: two strips of ten from the top, then five at start line 0.
TEST_F(Wgr24Pages, ThirtyTwoBitPresentStoresStripsOfTenRows) {
  TGfxMemoryBitmap Map(3, 25, 32);
  GfxInit(Map);
  for (int Y = 0; Y < 25; ++Y)
    for (int X = 0; X < 3; ++X) GfxPutPixel(X, Y, static_cast<uint16_t>(Y + 1));
  GfxPresent();
  ASSERT_EQ(Map.Strips().size(), 3u);
  const int Want[3][2] = {{15, 10}, {5, 10}, {0, 5}};
  for (int K = 0; K < 3; ++K) {
    EXPECT_EQ(Map.Strips()[K].StartLine, Want[K][0]);
    EXPECT_EQ(Map.Strips()[K].Lines, Want[K][1]);
  }
  for (int Y = 0; Y < 25; ++Y)
    for (int X = 0; X < 3; ++X) EXPECT_EQ(Map.Pixel32(X, Y), Gfx16To32(static_cast<uint16_t>(Y + 1))) << X << "," << Y;
}

TEST_F(Wgr24Pages, ReadBackTakesTheGraphicsBits) {
  TGfxMemoryBitmap Map16(2, 2, 16);
  const uint16_t Words[4] = {0x1111, 0x2222, 0x3333, 0x4444};
  Map16.SetRawBits(Words, sizeof Words);
  GfxInit(Map16);
  GfxReadBack();
  EXPECT_EQ(GfxGetPixel(1, 1), 0x4444);
  GfxDone();
  TGfxMemoryBitmap Map8(2, 1, 8);
  GfxInit(Map8);
  const uint8_t Indices[2] = {0xFF, 0x20};
  Map8.SetRawBits(Indices, 2);
  GfxReadBack();
  EXPECT_EQ(GfxGetPixel(0, 0), Gfx332To16(0xFF));
  EXPECT_EQ(GfxGetPixel(1, 0), Gfx332To16(0x20));
}

TEST_F(Wgr24Pages, EightBitDevicesGetTheThreeThreeTwoPalette) {
  TGfxMemoryBitmap Map(4, 4, 8);
  GfxInit(Map);
  EXPECT_EQ(Map.Palette()[0xFF * 3], 255);
  EXPECT_EQ(Map.Palette()[0x20 * 3], 36);
  EXPECT_EQ(Map.Palette()[0x01 * 3 + 2], 85);
  EXPECT_EQ(GfxPalette[0x03 * 3 + 2], 255);
  for (int I = 0; I < 256; ++I) ASSERT_EQ(GfxDeviceIndex[I], static_cast<uint32_t>(I)) << I;
  GfxDone();
  // A device that keeps its own palette maps every colour to what it shows.
  TGfxMemoryBitmap Fixed(4, 4, 8);
  Fixed.AcceptsPalette = false;
  GfxInit(Fixed);
  for (int I = 0; I < 256; ++I) ASSERT_EQ(GfxDeviceIndex[I], 0u) << I;
}

}  // namespace
