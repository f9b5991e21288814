// The fonts of the GL view unit built for real from Qt's glyphs.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include "platform/uqtglyphs.h"
#include "support/headless_gl.h"
#include "view/uglview.h"

// The test needs a GL context and is skipped with the reason when a headless context cannot be
// made.
TEST(QtGlyphFonts, SlotOneHoldsTheFullFontAndItsListsDraw) {
  THeadlessGL GL(64, 64);
  if (!GL.Ok()) GTEST_SKIP() << GL.Error();
  GL.MakeCurrent();
  IGlyphSource* Previous = GlyphSource();
  InstallQtGlyphSource();
  // Slot 1 gets 255 display lists starting at FontBase[1], one per character code, and becomes the
  // current font.
  AddGLFont(1, "Arial", 24, true);
  EXPECT_EQ(CurrentFont, 1);
  EXPECT_EQ(FontCount[1], 255);
  EXPECT_EQ(FontHeight[1], 24);
  for (GLuint I = 0; I < 255; ++I) ASSERT_TRUE(glIsList(FontBase[1] + I)) << I;

  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, 64, 0, 64, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glColor3f(1, 1, 1);
  glRasterPos2i(8, 20);
  glCallList(FontBase[1] + 'W');
  glFinish();
  const std::vector<uint8_t> Px = GL.ReadPixels();
  int Lit = 0;
  // Pixels are read as 4 bytes each; a pixel counts as lit when its red byte is above 128.
  for (size_t I = 0; I < Px.size(); I += 4) Lit += Px[I] > 128 ? 1 : 0;
  EXPECT_GT(Lit, 20);
  // A drawn 'W' must light more than 20 pixels and fewer than a quarter of the 4096, so it is a
  // glyph, not a filled block.
  EXPECT_LT(Lit, 64 * 64 / 4);

  DeleteGLFont(1);
  // The previous glyph source and font 0 are restored so that later tests see the state they
  // started with.
  SetGlyphSource(Previous);
  CurrentFont = 0;
}
