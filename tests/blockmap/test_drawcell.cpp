// One cell of every block type drawn side by side on a real GL context: each
// type with a shape leaves pixels in its own square, the empty types none.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <vector>

#include "shapes2_fixture.h"
#include "support/headless_gl.h"

namespace {

constexpr int Square = 16;

std::vector<int> TypesWithShapes() {
  std::vector<int> T;
  for (int Type = 1; Type <= 74; ++Type) T.push_back(Type);
  for (int Type : {206, 214, 216, 218, 219}) T.push_back(Type);
  return T;
}
const std::vector<int> EmptyTypes = {0, 75, 215, 217};

class DrawCellPixels : public HeadlessGLTest {
protected:
  int ViewWidth() const override {
    return Square * static_cast<int>(TypesWithShapes().size() + EmptyTypes.size());
  }
  int ViewHeight() const override { return Square; }
};

}  // namespace

TEST_F(DrawCellPixels, EveryTypeWithAShapeLeavesPixelsInItsSquare) {
  TShapeCellFixture F;
  std::vector<int> Types = TypesWithShapes();
  Types.insert(Types.end(), EmptyTypes.begin(), EmptyTypes.end());
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_LIGHTING);
  glEnable(GL_DEPTH_TEST);
  glColor3f(1, 1, 1);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(-1.2, 1.2, -1.2, 1.2, -10, 10);
  glMatrixMode(GL_MODELVIEW);
  for (size_t I = 0; I < Types.size(); ++I) {
    F.SetCell(Types[I], 1);
    glViewport(static_cast<GLint>(I) * Square, 0, Square, Square);
    // Seen from above at a slant, so flat, thin and floating shapes all show.
    glLoadIdentity();
    glRotatef(35, 1, 0, 0);
    glRotatef(30, 0, 1, 0);
    glTranslatef(-0.5f, 0.5f, -0.5f);
    F.Map->DrawCell(1, 1, 1);
    glColor3f(1, 1, 1);
  }
  ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  const std::vector<uint8_t> Pixels = GL->ReadPixels();
  for (size_t I = 0; I < Types.size(); ++I) {
    int Lit = 0;
    for (int Y = 0; Y < Square; ++Y)
      for (int X = 0; X < Square; ++X) {
        const size_t P = (static_cast<size_t>(Y) * ViewWidth() + I * Square + X) * 4;
        if (Pixels[P] + Pixels[P + 1] + Pixels[P + 2] > 0) ++Lit;
      }
    const bool Empty = I >= TypesWithShapes().size();
    if (Empty)
      EXPECT_EQ(Lit, 0) << "type " << Types[I];
    else
      EXPECT_GT(Lit, 0) << "type " << Types[I];
  }
}
