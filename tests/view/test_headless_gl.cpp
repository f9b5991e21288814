// The headless GL fixture itself: a projected drawing lands where the
// projection puts it, and the stencil buffer counts.
#include <GL/gl.h>
#include <GL/glu.h>

#include "support/headless_gl.h"

class HeadlessGL : public HeadlessGLTest {};

TEST_F(HeadlessGL, PerspectiveQuadCoversTheCentreOnly) {
  glClearColor(0, 0, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(90.0, 1.0, 0.1, 100.0);  // at distance 2 the view spans [-2, 2]
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glColor3f(1, 0, 0);
  glBegin(GL_QUADS);
  glVertex3f(-1, -1, -2);
  glVertex3f(1, -1, -2);
  glVertex3f(1, 1, -2);
  glVertex3f(-1, 1, -2);
  glEnd();
  glFinish();
  EXPECT_EQ(GL->Pixel(32, 32), 0xFF0000u);
  EXPECT_EQ(GL->Pixel(17, 17), 0xFF0000u);  // inside: the quad spans pixels 16..47
  EXPECT_EQ(GL->Pixel(46, 46), 0xFF0000u);
  EXPECT_EQ(GL->Pixel(14, 32), 0x0000FFu);
  EXPECT_EQ(GL->Pixel(32, 49), 0x0000FFu);
  EXPECT_EQ(GL->Pixel(0, 0), 0x0000FFu);
}

TEST_F(HeadlessGL, StencilCountsOverlaps) {
  GLint Bits = 0;
  glGetIntegerv(GL_STENCIL_BITS, &Bits);
  EXPECT_EQ(Bits, 8);
  glClearStencil(0);
  glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, 64, 0, 64, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glEnable(GL_STENCIL_TEST);
  glStencilFunc(GL_ALWAYS, 0, 0xFF);
  glStencilOp(GL_KEEP, GL_KEEP, GL_INCR);
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  // Three overlapping rectangles: the left third is covered once, the middle
  // twice or three times.
  const float Rects[3][4] = {{0, 0, 40, 64}, {20, 0, 64, 64}, {20, 0, 30, 64}};
  for (const auto& R : Rects) {
    glBegin(GL_QUADS);
    glVertex2f(R[0], R[1]);
    glVertex2f(R[2], R[1]);
    glVertex2f(R[2], R[3]);
    glVertex2f(R[0], R[3]);
    glEnd();
  }
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDisable(GL_STENCIL_TEST);
  uint8_t S[64];
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 10, 64, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, S);
  EXPECT_EQ(S[5], 1);
  EXPECT_EQ(S[25], 3);
  EXPECT_EQ(S[35], 2);
  EXPECT_EQ(S[50], 1);
  // And the stencil test keeps only the twice-covered area.
  glEnable(GL_STENCIL_TEST);
  glStencilFunc(GL_EQUAL, 2, 0xFF);
  glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
  glColor3f(0, 1, 0);
  glBegin(GL_QUADS);
  glVertex2f(0, 0);
  glVertex2f(64, 0);
  glVertex2f(64, 64);
  glVertex2f(0, 64);
  glEnd();
  glDisable(GL_STENCIL_TEST);
  glFinish();
  EXPECT_EQ(GL->Pixel(35, 10), 0x00FF00u);
  EXPECT_NE(GL->Pixel(25, 10), 0x00FF00u);
}
