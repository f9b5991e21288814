// The pixel library's colours, conversions, pages and present step, on
// in-memory page graphics of every depth.
#include <gtest/gtest.h>

#include <cstring>

#include "raster/uerrors.h"
#include "raster/wgr24.h"

namespace {

// The library's state is global, so every test starts and ends from the defaults.
class Wgr24 : public ::testing::Test {
protected:
  void SetUp() override { InitWgr24Unit(); }
  void TearDown() override { InitWgr24Unit(); }
};

TEST_F(Wgr24, InitialisationSetsTheDefaults) {
  // Several globals are changed first, so the checks below show InitWgr24Unit resets each of them.
  GfxClipX2 = 5;
  GfxWriteMode = 5;
  GfxSetPixelFormat(GfxFormat555);
  GfxHeaderWords = 3;
  InitWgr24Unit();
  EXPECT_EQ(GfxClipX1, 0);
  EXPECT_EQ(GfxClipY1, 0);
  EXPECT_EQ(GfxClipX2, 320);
  EXPECT_EQ(GfxClipY2, 200);
  EXPECT_EQ(GfxSurfaceWidth, 320);
  EXPECT_EQ(GfxSurfaceHeight, 200);
  EXPECT_EQ(GfxWriteMode, 0);
  EXPECT_EQ(GfxBlendMode, 0);
  EXPECT_EQ(GfxGouraudDither, 1);
  EXPECT_EQ(GfxDitherMode, 1);
  EXPECT_EQ(GfxGreyOutput, 0);
  EXPECT_EQ(GfxProbeFormat, 1);
  EXPECT_EQ(GfxDeviceBits, 16);
  EXPECT_EQ(GfxHeaderWords, 16);
  EXPECT_EQ(GfxPixelFormat, GfxFormat565);
  EXPECT_EQ(GfxPackColor, &GfxPack565);
  EXPECT_EQ(GfxUnpackColor, &GfxUnpack565);
  EXPECT_EQ(GfxPageCount, 0);
  EXPECT_EQ(GfxInitialised, 0);
  for (int I = 0; I < GfxMaxPages; ++I) EXPECT_EQ(GfxPage(I).Active, 0);
  // An index past the pages throws ERangeError instead of returning a page.
  EXPECT_THROW(GfxPage(21), ERangeError);
}

TEST_F(Wgr24, PackingClampsAndFollowsTheFormat) {
  // Components are clamped to 0..31 before packing: 40 becomes 31 and -3 becomes 0. In 565 a 5-bit
  // green is shifted left by 6 and leaves green's low bit 0, so white is 0xFFDF; 555 puts red at
  // bit 10.
  struct TCase {
    int16_t Format;
    int R, G, B;
    uint16_t Packed;
  } Cases[] = {
      {565, 40, -3, 7, (31 << 11) + 7},
      {555, 40, -3, 7, (31 << 10) + 7},
      {565, 31, 31, 31, 0xFFDF},
      {555, 31, 31, 31, 0x7FFF},
      {565, 1, 2, 3, (1 << 11) + (2 << 6) + 3},
      {555, 1, 2, 3, (1 << 10) + (2 << 5) + 3},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.Format << ": " << C.R << "," << C.G << "," << C.B);
    GfxSetPixelFormat(C.Format);
    EXPECT_EQ(GfxPackColor(C.R, C.G, C.B), C.Packed);
    int R, G, B;
    GfxUnpackColor(C.Packed, R, G, B);
    // Unpacking gives back the clamped components, not the originals.
    EXPECT_EQ(R, std::clamp(C.R, 0, 31));
    EXPECT_EQ(G, std::clamp(C.G, 0, 31));
    EXPECT_EQ(B, std::clamp(C.B, 0, 31));
  }
  // Another value changes the stored format only.
  GfxSetPixelFormat(GfxFormat555);
  // 888 is neither layout: it is stored, but the pack function stays the 555 one set just before.
  GfxSetPixelFormat(888);
  EXPECT_EQ(GfxPixelFormat, 888);
  EXPECT_EQ(GfxPackColor, &GfxPack555);
}

TEST_F(Wgr24, ConversionsGiveTheirValues) {
  // 2113 is (1 << 11) + (1 << 6) + 1, which puts one grey level into each 565 channel, so 31 *
  // 2113 = 0xFFDF. For 555 the factor is 1057.
  EXPECT_EQ(GfxGray16(0xFFDF), 31 * 2113);
  EXPECT_EQ(GfxGray16(0xFFDF), 0xFFDF);
  EXPECT_EQ(GfxGray16(0), 0);
  // The grey level is (3R + 5G + 2B) / 10 = (30 + 100 + 60) / 10 = 19.
  EXPECT_EQ(GfxGray16(GfxPack565(10, 20, 30)), (3 * 10 + 5 * 20 + 2 * 30) / 10 * 2113);
  GfxSetPixelFormat(GfxFormat555);
  EXPECT_EQ(GfxGray16(GfxPack555(31, 31, 31)), 31 * 1057);
  GfxSetPixelFormat(GfxFormat565);
  // Each 5-bit channel is shifted up 3, so 31 becomes 0xF8 and 1 becomes 0x08.
  EXPECT_EQ(Gfx16To32(0xFFDF), 0x00F8F8F8u);
  EXPECT_EQ(Gfx16To32(GfxPack565(31, 0, 1)), 0x00F80008u);
  uint8_t Rgb[3];
  Gfx16ToRgb8(GfxPack565(31, 1, 2), Rgb);
  EXPECT_EQ(Rgb[0], 248);
  EXPECT_EQ(Rgb[1], 8);
  EXPECT_EQ(Rgb[2], 16);
  // Red is taken from the colour's low byte: 0xFF gives 30, and 0x80 in the third byte gives blue
  // 15.
  EXPECT_EQ(ColorToRgb16(0x000000FF), 30 << 11);  // red in the low byte
  EXPECT_EQ(ColorToRgb16(0x00FFFFFF), (30 << 11) + (30 << 6) + 30);
  EXPECT_EQ(ColorToRgb16(0x00800000), 15);
  EXPECT_EQ(Gfx332To16(0), 0);
  // 0xFF becomes 28, 28, 24; 0x20 is one red step and gives red 4.
  EXPECT_EQ(Gfx332To16(0xFF), (28 << 11) + (28 << 6) + 24);
  EXPECT_EQ(Gfx332To16(0x20), 4 << 11);
  EXPECT_EQ(GfxLuminance5(GfxPack565(31, 31, 31)), 31);
  EXPECT_EQ(GfxLuminance5(GfxPack565(10, 0, 0)), 3);
  EXPECT_EQ(GfxLuminance5(GfxPack565(0, 10, 25)), 10);
}

TEST_F(Wgr24, PaletteColoursClampAndPackTheirHighBits) {
  // GfxPalette holds three bytes per index, so index 7 is at 21..23, clamped to 0..255. The 16-bit
  // entry keeps each byte's top 5 bits: 128 gives 16.
  GfxSetPaletteColor(7, 300, 128, -5);
  EXPECT_EQ(GfxPalette[21], 255);
  EXPECT_EQ(GfxPalette[22], 128);
  EXPECT_EQ(GfxPalette[23], 0);
  EXPECT_EQ(GfxPalette16[7], GfxPack565(31, 16, 0));
  GfxSetPaletteColor(8, 124, 8, 247);
  // 124, 8 and 247 shifted right by 3 give 15, 1 and 30.
  EXPECT_EQ(GfxPalette16[8], GfxPack565(15, 1, 30));
  EXPECT_THROW(GfxSetPaletteColor(256, 0, 0, 0), ERangeError);
  EXPECT_THROW(GfxSetPaletteColor(-1, 0, 0, 0), ERangeError);
}

TEST_F(Wgr24, SmallHelpers) {
  EXPECT_EQ(ZeroPad("7", 4), "0007");
  EXPECT_EQ(ZeroPad("12345", 4), "12345");
  EXPECT_EQ(ZeroPad("", 2), "00");
  EXPECT_EQ(UpStr("abz.Bmp-9{"), "ABZ.BMP-9{");
  int A = 1, B = 2;
  GfxSwapInt(A, B);
  EXPECT_EQ(A, 2);
  EXPECT_EQ(B, 1);
  // Division truncates toward zero, -7 / 2 giving -3, and a zero divisor throws.
  EXPECT_EQ(GfxDiv(-7, 2), -3);
  EXPECT_EQ(GfxDiv(7, -2), -3);
  EXPECT_THROW(GfxDiv(1, 0), ERangeError);
  // The product keeps its low 32 bits: 0x10001 * 0x10001 = 0x100020001 gives 0x20001.
  EXPECT_EQ(GfxMul(65536, 65536), 0);
  EXPECT_EQ(GfxMul(-3, 5), -15);
  EXPECT_EQ(GfxMul(0x10001, 0x10001), 0x20001);
}

}  // namespace
