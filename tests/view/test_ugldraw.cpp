// The recording back end places vertices as GL would, and the direct one
// reaches a real context.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include "raster/uerrors.h"
#include "support/headless_gl.h"
#include "view/uglcounter.h"
#include "view/ugldraw.h"

namespace {
void ExpectNear(const TVector3f& A, float X, float Y, float Z) {
  EXPECT_NEAR(A.X, X, 1e-5f);
  EXPECT_NEAR(A.Y, Y, 1e-5f);
  EXPECT_NEAR(A.Z, Z, 1e-5f);
}
}  // namespace

TEST(GLRecorder, VerticesCarryTheModelviewAndTheCurrentAttributes) {
  TGLRecording Rec;
  IGLDraw& G = GLDraw();
  G.Translatef(2, 1, 3);  // the cell frame of a shape: translate, then scale
  G.PushMatrix();
  G.Translatef(0.5f, -0.5f, 0.5f);
  G.Scalef(0.5f, 0.5f, 0.5f);
  G.Rotatef(90, 0, 1, 0);
  G.BindTexture(GL_TEXTURE_2D, 7);
  G.Begin(GL_POLYGON);
  G.Normal3f(0, 1, 0);
  G.MultiTexCoord2f(GL_TEXTURE0, 0.25f, 0.75f);
  G.MultiTexCoord2f(GL_TEXTURE0 + 1, 0.5f, 0.5f);
  G.Vertex3f(0, 0, 1);  // +z turned by 90 about y is +x
  G.Vertex3f(-1, -1, -1);
  G.End();
  G.PopMatrix();
  G.Begin(GL_LINES);
  G.Vertex3f(0, 0, 0);
  G.End();
  const auto& R = Rec.Recorder;
  ASSERT_EQ(R.Primitives.size(), 2u);
  const auto& P = R.Primitives[0];
  EXPECT_EQ(P.Mode, static_cast<GLenum>(GL_POLYGON));
  ASSERT_EQ(P.Vertices.size(), 2u);
  ExpectNear(P.Vertices[0].Pos, 2 + 0.5f + 0.5f, 1 - 0.5f, 3 + 0.5f);
  ExpectNear(P.Vertices[1].Pos, 2 + 0.5f - 0.5f, 1 - 0.5f - 0.5f, 3 + 0.5f + 0.5f);
  EXPECT_EQ(P.Vertices[0].Texture, 7u);
  EXPECT_FLOAT_EQ(P.Vertices[1].U0, 0.25f);
  EXPECT_FLOAT_EQ(P.Vertices[1].V1, 0.5f);
  ExpectNear(R.Primitives[1].Vertices[0].Pos, 2, 1, 3);
  EXPECT_EQ(R.ModelviewDepth(), 1u);
}

TEST(GLRecorder, RefusesBrokenSequences) {
  TGLRecording Rec;
  IGLDraw& G = GLDraw();
  EXPECT_THROW(G.End(), ERangeError);
  EXPECT_THROW(G.Vertex3f(0, 0, 0), ERangeError);
  EXPECT_THROW(G.PopMatrix(), ERangeError);
  G.Enable(GL_BLEND);
  EXPECT_TRUE(Rec.Recorder.IsEnabled(GL_BLEND));
  G.Disable(GL_BLEND);
  EXPECT_FALSE(Rec.Recorder.IsEnabled(GL_BLEND));
}

TEST(GLRecorder, InstallsAndRestoresTheBackend) {
  IGLDraw* Before = &GLDraw();
  {
    TGLRecording Rec;
    EXPECT_EQ(&GLDraw(), &Rec.Recorder);
  }
  EXPECT_EQ(&GLDraw(), Before);
}

class GLDirect : public HeadlessGLTest {};

TEST_F(GLDirect, DrawsIntoTheCurrentContext) {
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  IGLDraw& G = GLDraw();
  G.MatrixMode(GL_PROJECTION);
  G.LoadIdentity();
  G.MatrixMode(GL_MODELVIEW);
  G.LoadIdentity();
  G.Scalef(0.5f, 0.5f, 1);
  G.Color3f(1, 1, 0);
  G.Begin(GL_QUADS);
  G.Vertex3f(-1, -1, 0);
  G.Vertex3f(1, -1, 0);
  G.Vertex3f(1, 1, 0);
  G.Vertex3f(-1, 1, 0);
  G.End();
  glFinish();
  EXPECT_EQ(GL->Pixel(32, 32), 0xFFFF00u);
  EXPECT_EQ(GL->Pixel(4, 4), 0x000000u);
}

// The counted matrix stack and the multitexture coordinate of the shapes reach
// whichever back end is installed.
TEST(GLRecorder, CounterUnitDrawsThroughTheBackend) {
  TGLRecording Rec;
  ResetMatrixCounters();
  CountedPushMatrix();
  GLDraw().Begin(GL_POINTS);
  MultiTexCoord2f(GL_TEXTURE0, 0.25f, 0.5f);
  MultiTexCoord2f(GL_TEXTURE0 + 1, 0.75f, 1.0f);
  GLDraw().Vertex3f(0, 0, 0);
  GLDraw().End();
  EXPECT_EQ(Rec.Recorder.ModelviewDepth(), 2u);
  CountedPopMatrix();
  EXPECT_EQ(Rec.Recorder.ModelviewDepth(), 1u);
  EXPECT_EQ(PushCount, 1);
  EXPECT_EQ(PopCount, 1);
  const auto& V = Rec.Recorder.Primitives.at(0).Vertices.at(0);
  EXPECT_FLOAT_EQ(V.U0, 0.25f);
  EXPECT_FLOAT_EQ(V.U1, 0.75f);
  ResetMatrixCounters();
}
