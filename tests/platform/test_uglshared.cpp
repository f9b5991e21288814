// The GL view unit on real views: two views with their own contexts in one
// share group, and a texture uploaded on the shared offscreen context before
// any view was shown.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QOpenGLContext>
#include <QTest>
#include <QWidget>

#include "platform/uglpanel.h"
#include "platform/uglshared.h"
#include "raster/umessages.h"
#include "view/uglview.h"

namespace {

GLuint UploadGreenTexture() {
  const unsigned char Px[2 * 2 * 3] = {0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0};
  GLuint Tex = 0;
  glGenTextures(1, &Tex);
  glBindTexture(GL_TEXTURE_2D, Tex);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 2, 2, 0, GL_RGB, GL_UNSIGNED_BYTE, Px);
  glBindTexture(GL_TEXTURE_2D, 0);
  glFinish();
  return Tex;
}

// Clears to black and draws the texture over the middle half of the view;
// returns the colour at the centre.
uint32_t DrawTextureAndReadCentre(GLuint Tex, int W, int H) {
  glClearColor(0, 0, 0, 1);
  ClearGL();
  glDisable(GL_LIGHTING);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, Tex);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glScalef(0.5f, 0.5f, 0.5f);
  glColor3f(1, 1, 1);
  DrawUnitQuad();
  glDisable(GL_TEXTURE_2D);
  unsigned char P[4] = {0, 0, 0, 0};
  glReadPixels(W / 2, H / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, P);
  return (uint32_t(P[0]) << 16) | (uint32_t(P[1]) << 8) | P[2];
}

}  // namespace

TEST(GLViews, BothViewsHaveTheirOwnContextAndShareAStartUpTexture) {
  TMessageRecorder Rec;
  QWidget Win;
  auto* Layout = new QHBoxLayout(&Win);
  auto* Main = new TGLPanel(&Win);
  auto* Palette = new TGLPanel(&Win);
  Main->setFixedSize(160, 120);
  Palette->setFixedSize(80, 60);
  Layout->addWidget(Main);
  Layout->addWidget(Palette);

  // Start-up before the window is shown: the views have no context yet.
  InitGL(Main, 160, 120);
  ASSERT_TRUE(GLReady);
  EXPECT_EQ(QOpenGLContext::currentContext(), TSharedGLContext::Instance().Context());
  const GLuint Tex = UploadGreenTexture();
  SetDefaultGLState();
  InitSecondGL(Palette, 80, 60);
  SelectGLContext(2);
  SelectGLContext(0);

  Win.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Win));
  ASSERT_TRUE(QTest::qWaitFor([&] { return Main->HasContext() && Palette->HasContext(); }, 20000));
  ASSERT_TRUE(Main->HasContext() && Palette->HasContext());

  SelectGLContext(0);
  QOpenGLContext* MainContext = QOpenGLContext::currentContext();
  EXPECT_EQ(MainContext, Main->context());
  EXPECT_EQ(MainWidth, 160);
  EXPECT_EQ(DrawTextureAndReadCentre(Tex, Main->PixelWidth(), Main->PixelHeight()), 0x00FF00u);
  SwapGL();

  SelectGLContext(2);
  EXPECT_EQ(QOpenGLContext::currentContext(), Palette->context());
  EXPECT_NE(QOpenGLContext::currentContext(), MainContext);
  EXPECT_EQ(DrawTextureAndReadCentre(Tex, Palette->PixelWidth(), Palette->PixelHeight()), 0x00FF00u);
  SwapSecondGL();
  SelectGLContext(0);
  EXPECT_EQ(QOpenGLContext::currentContext(), MainContext);
  EXPECT_EQ(Main->FramesPresented(), 1);
  EXPECT_EQ(Palette->FramesPresented(), 1);

  // What was drawn outside paintGL is what the view presents.
  QTest::qWait(20);
  const QImage Shown = Palette->grabFramebuffer();
  EXPECT_EQ(Shown.pixel(Shown.width() / 2, Shown.height() / 2) & 0xFFFFFF, 0x00FF00u);

  SelectGLContext(0);
  glDeleteTextures(1, &Tex);
  SelectGLContext(2);
  CloseSecondGL();
  SelectGLContext(0);
  CloseGL();
  EXPECT_FALSE(GLReady);
  EXPECT_TRUE(Rec.Messages().empty());
}
