// The 5 x 5 font's glyphs and settings, and the two small units' start-up
// and exit.
#include <gtest/gtest.h>

#include <set>

#include "raster/font5x5.h"
#include "raster/usmallunits.h"

namespace {

// The sample glyphs below are compared whole; the rule in the test's name is checked for every
// glyph at the end of the loop.
TEST(Font5x5, GlyphRowsUseBits7To3) {
  using G = TFont5x5Glyph;
  EXPECT_EQ(Font5x5BuiltIn['A'], (G{0x70, 0x88, 0xF8, 0x88, 0x88}));
  EXPECT_EQ(Font5x5BuiltIn['0'], (G{0x70, 0x98, 0xA8, 0xC8, 0x70}));
  EXPECT_EQ(Font5x5BuiltIn['a'], (G{0x00, 0x78, 0x08, 0xF8, 0x78}));
  EXPECT_EQ(Font5x5BuiltIn[' '], (G{}));
  std::set<G> Shapes;
  // Every index is visited: codes 33 to 126 must have a shape and no two may share one, while
  // every other index, space and 127 included, must be blank.
  for (int C = 0; C < Font5x5Glyphs; ++C) {
    const G& Glyph = Font5x5BuiltIn[C];
    const bool Printable = C > ' ' && C < 127;
    if (Printable) {
      EXPECT_NE(Glyph, G{}) << char(C);
      // The insert reports false when an equal glyph is already in the set, which catches
      // duplicate shapes.
      EXPECT_TRUE(Shapes.insert(Glyph).second) << "glyph " << char(C) << " repeats another";
    } else {
      EXPECT_EQ(Glyph, G{}) << C;
    }
    // Bits 2 to 0 must be clear in each row, so the five columns sit in bits 7 to 3.
    for (uint8_t Row : Glyph) EXPECT_EQ(Row & 0x07, 0) << C;
  }
}

TEST(Font5x5, StartUpSetsTheSettingsOnce) {
  InitFont5x5Unit();
  EXPECT_EQ(Font5x5Table, &Font5x5BuiltIn);
  EXPECT_EQ(Font5x5BaseTable, &Font5x5BuiltIn);
  EXPECT_EQ(Font5x5Mode, 0);
  EXPECT_EQ(Font5x5ScaleX, 1);
  EXPECT_EQ(Font5x5ScaleY, 1);
  EXPECT_EQ(Font5x5Color, 0xFFFFFFu);
  EXPECT_EQ(Font5x5Layout, (std::array<int, 3>{0, 24, 1}));
  // A value that start-up would reset shows whether the nested call below really leaves the
  // settings alone.
  Font5x5Mode = 9;
  InitFont5x5Unit();  // nested: does nothing
  EXPECT_EQ(Font5x5Mode, 9);
  // Two inits need two finalizes; only after both does the next init set the defaults again.
  FinalizeFont5x5Unit();
  FinalizeFont5x5Unit();
  InitFont5x5Unit();
  EXPECT_EQ(Font5x5Mode, 0);
  FinalizeFont5x5Unit();
}

TEST(SmallUnits, BufferIsNullAtStartAndFreedOnceAtExit) {
  InitSpareBufferUnit();
  EXPECT_EQ(GfxSpareBuffer, nullptr);
  FinalizeSpareBufferUnit();  // a null buffer: nothing to free
  EXPECT_EQ(GfxSpareBuffer, nullptr);
  InitSpareBufferUnit();
  // The buffer is set by hand, since start-up itself leaves it null.
  GfxSpareBuffer = std::make_unique<unsigned char[]>(16);
  GfxSpareBufferBytes = 16;
  InitSpareBufferUnit();  // nested: keeps the buffer
  EXPECT_NE(GfxSpareBuffer, nullptr);
  // This finalize only balances the nested init, so the buffer must survive it.
  FinalizeSpareBufferUnit();
  EXPECT_NE(GfxSpareBuffer, nullptr);
  // The last finalize frees the buffer and clears its size.
  FinalizeSpareBufferUnit();
  EXPECT_EQ(GfxSpareBuffer, nullptr);
  EXPECT_EQ(GfxSpareBufferBytes, 0u);
}

TEST(SmallUnits, FlagsStartTrueAndFalseOnce) {
  // Both flags start opposite to their defaults, so the init's effect shows.
  GfxFirstFlag = false;
  GfxSecondFlag = true;
  InitFlagsUnit();
  EXPECT_TRUE(GfxFirstFlag);
  EXPECT_FALSE(GfxSecondFlag);
  GfxSecondFlag = true;
  InitFlagsUnit();
  EXPECT_TRUE(GfxSecondFlag);
  FinalizeFlagsUnit();
  FinalizeFlagsUnit();
  // Once the finalizes balance the inits, start-up resets the second flag again.
  InitFlagsUnit();
  EXPECT_FALSE(GfxSecondFlag);
  FinalizeFlagsUnit();
}

}  // namespace
