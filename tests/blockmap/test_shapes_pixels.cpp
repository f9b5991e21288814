// A drawn box on a real GL context: the colour key of its face texture drops
// the keyed texels under the cell pass's alpha test.
#include <GL/gl.h>

#include "blockmap/shapes_fixture.h"
#include "support/headless_gl.h"

namespace {

class ShapePixels : public HeadlessGLTest {};

TEST_F(ShapePixels, KeyedTexelsOfABoxFaceAreDroppedByTheAlphaTest) {
  auto Map = TObjRoot::Create<Tblock3d>();
  TShapeContext Ctx;  // draw mode, without bump textures
  // Keyed texture: magenta left (alpha 255), green right (alpha 0).
  const uint8_t Texels[] = {255, 0, 255, 255, 0, 255, 0, 0};
  GLuint Tex = 0;
  glGenTextures(1, &Tex);
  glBindTexture(GL_TEXTURE_2D, Tex);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, Texels);
  for (int F = 1; F <= 6; ++F) Ctx.FaceColorNames[static_cast<size_t>(F)] = Tex;

  auto DrawFrame = [&](bool AlphaTest) {
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glScalef(0.5f, 0.5f, 0.5f);  // the box's front face (+z) spans pixels 16 to 48
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glColor3f(1, 1, 1);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    if (AlphaTest) {
      glEnable(GL_ALPHA_TEST);
      glAlphaFunc(GL_LESS, 0.5f);
    }
    Ctx.ResetCubeTemplate();
    ShapeRoutines(*Map).DrawBox(Ctx);
    glDisable(GL_ALPHA_TEST);
    glFinish();
  };

  DrawFrame(false);
  EXPECT_EQ(GL->Pixel(20, 32), 0xFF00FFu) << "without the test the key shows";
  DrawFrame(true);
  EXPECT_EQ(GL->Pixel(20, 32), 0x0000FFu) << "keyed texels are dropped";
  EXPECT_EQ(GL->Pixel(44, 32), 0x00FF00u) << "the others are drawn";
  EXPECT_EQ(GL->Pixel(4, 32), 0x0000FFu);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  glDeleteTextures(1, &Tex);
}

}  // namespace
