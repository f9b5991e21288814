// The recording back end places vertices as GL would, and the direct one
// reaches a real context.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <utility>
#include <vector>

#include "support/glrecorder.h"
#include "raster/uerrors.h"
#include "support/headless_gl.h"
#include "view/uglcounter.h"
#include "view/ugldraw.h"

namespace {
// Each coordinate gets an absolute tolerance of 1e-5, which absorbs the float rounding of chained
// transforms such as a 90 degree rotation, whose cosine is not exactly zero.
void ExpectNear(const TVector3f& A, float X, float Y, float Z) {
  EXPECT_NEAR(A.X, X, 1e-5f);
  EXPECT_NEAR(A.Y, Y, 1e-5f);
  EXPECT_NEAR(A.Z, Z, 1e-5f);
}
}  // namespace

// The modelview is T(2,1,3)·T(0.5,-0.5,0.5)·S(0.5)·R(90,y). Vertex (0,0,1) turns to (1,0,0),
// scales to (0.5,0,0) and moves to (3,0.5,3.5). Vertex (-1,-1,-1) turns to (-1,-1,1), scales to
// (-0.5,-0.5,0.5) and moves to (2,0,4).
TEST(GLRecorder, VerticesCarryTheModelviewAndTheCurrentAttributes) {
  TGLRecording Rec;
  IGLDraw& G = GLDraw();
  G.Translatef(2, 1, 3);  // the cell frame of a shape: translate, then scale
  G.PushMatrix();
  G.Translatef(0.5f, -0.5f, 0.5f);
  G.Scalef(0.5f, 0.5f, 0.5f);
  G.Rotatef(90, 0, 1, 0);
  // The bind comes before Begin, and the recorder stamps the bound name 7 on each vertex of the
  // primitive.
  G.BindTexture(GL_TEXTURE_2D, 7);
  G.Begin(GL_POLYGON);
  G.Normal3f(0, 1, 0);
  // Attributes set before the first vertex stay current for the second one, so the checks read U0
  // and V1 from vertex 1.
  G.MultiTexCoord2f(GL_TEXTURE0, 0.25f, 0.75f);
  G.MultiTexCoord2f(GL_TEXTURE0 + 1, 0.5f, 0.5f);
  G.Vertex3f(0, 0, 1);  // +z turned by 90 about y is +x
  G.Vertex3f(-1, -1, -1);
  G.End();
  // After the pop only the outer translation applies, so the line vertex at the origin lands at
  // (2,1,3).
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
  // The depth counts the base matrix, as GL_MODELVIEW_STACK_DEPTH does, so one push matched by one
  // pop reads 1.
  EXPECT_EQ(R.ModelviewDepth(), 1u);
}

// The recorder throws ERangeError for End with no Begin, for a vertex outside any primitive and
// for a pop at the base matrix; IsEnabled follows the last Enable or Disable.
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

// TGLRecording installs its Recorder as the GLDraw() back end while it lives; the inner braces end
// its life before the last check, which expects the earlier back end back.
TEST(GLRecorder, InstallsAndRestoresTheBackend) {
  IGLDraw* Before = &GLDraw();
  {
    TGLRecording Rec;
    EXPECT_EQ(&GLDraw(), &Rec.Recorder);
  }
  EXPECT_EQ(&GLDraw(), Before);
}

class GLDirect : public HeadlessGLTest {};

// With an identity projection the scale of 0.5 maps the quad to NDC ±0.5, the middle half of the
// surface, so the centre pixel is yellow and a pixel near the corner keeps the black clear colour.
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
  // The counters are global, so they are zeroed before and after the test to keep them out of
  // other tests; the counted push reaches the recorder and raises its depth from 1 to 2.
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

// ---- capture and replay -------------------------------------------------------------

namespace {

// A stretch like a cell's: frames pushed and popped, binds (one repeated),
// fans under two matrices, a fan with colours of its own.
void Stretch(IGLDraw& G, GLuint TexA, GLuint TexB) {
  // Two pushes and two pops keep the stretch balanced, which a capture needs to stay replayable.
  G.PushMatrix();
  G.Translatef(0.1f, -0.2f, 0);
  G.Scalef(0.5f, 0.5f, 0.5f);
  G.BindTexture(GL_TEXTURE_2D, TexA);
  // Each fan is a square of side S with its corner at (X0,Y0), drawn with four vertices; both
  // texture units get the same corner coordinate.
  auto Fan = [&](float X0, float Y0, float S) {
    G.Begin(GL_TRIANGLE_FAN);
    G.Normal3f(0, 0, 1);
    const float C[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (const auto& P : C) {
      G.MultiTexCoord2f(GL_TEXTURE0, P[0], P[1]);
      G.MultiTexCoord2f(GL_TEXTURE0 + 1, P[0], P[1]);
      G.Vertex3f(X0 + S * P[0], Y0 + S * P[1], 0);
    }
    G.End();
  };
  Fan(-1.7f, -1.7f, 1.3f);
  G.BindTexture(GL_TEXTURE_2D, TexA);  // changes nothing
  Fan(-0.3f, -1.7f, 1.3f);
  G.PushMatrix();
  G.Rotatef(33, 0, 0, 1);
  G.BindTexture(GL_TEXTURE_2D, TexB);
  Fan(0.2f, 0.2f, 1.1f);
  G.PopMatrix();
  G.PopMatrix();
  // This colour is current when the coloured fan begins. The per-vertex colours change inside it,
  // and the last Color3f, after the final vertex, only leaves behind a current colour that replay
  // must restore.
  G.Color3f(0.2f, 0.4f, 0.6f);
  G.Begin(GL_TRIANGLE_FAN);  // colours per vertex, as land cells send them
  G.Normal3f(0, 1, 0);
  G.TexCoord2f(0.5f, 0.5f);
  G.Vertex3f(-0.9f, 0.1f, 0);
  G.Color3f(1, 0, 0);
  G.Vertex3f(-0.1f, 0.1f, 0);
  G.Color3f(0, 1, 0);
  G.Vertex3f(-0.1f, 0.9f, 0);
  G.Color3f(0.3f, 0.3f, 1);
  G.End();
}

// Builds an 8×8 RGBA texture: squares whose column plus row is even take the given colour, the
// others a grey of 40. Nearest filtering keeps texels exact for pixel comparison, and the
// minifying filter must not use mipmaps because only level 0 is uploaded.
GLuint Checker(uint8_t R, uint8_t G, uint8_t B) {
  std::vector<uint8_t> P(8 * 8 * 4);
  for (int I = 0; I < 64; ++I) {
    const bool On = ((I % 8) + (I / 8)) % 2 == 0;
    P[I * 4 + 0] = On ? R : 40;
    P[I * 4 + 1] = On ? G : 40;
    P[I * 4 + 2] = On ? B : 40;
    P[I * 4 + 3] = 255;
  }
  GLuint Name = 0;
  glGenTextures(1, &Name);
  glBindTexture(GL_TEXTURE_2D, Name);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, P.data());
  return Name;
}

// The colour read starts at index 6 and overwrites the last of the four texture coordinates, so
// the array holds the normal, then s, t, r, then RGBA.
std::array<float, 10> CurrentAttributes() {
  std::array<float, 10> A{};
  glGetFloatv(GL_CURRENT_NORMAL, A.data());
  glGetFloatv(GL_CURRENT_TEXTURE_COORDS, A.data() + 3);  // s, t of four
  glGetFloatv(GL_CURRENT_COLOR, A.data() + 6);
  return A;
}

}  // namespace

// The stretch is drawn once directly and once into a capture. Replaying the capture must give the
// same pixels, the same current normal, texture coordinate and colour, a modelview depth of 1 and
// no vertex array left enabled.
TEST_F(GLDirect, ReplayedCaptureGivesThePixelsAndStateOfDrawingDirectly) {
  const GLuint TexA = Checker(255, 0, 0), TexB = Checker(0, 255, 255);
  auto Frame = [] {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_TEXTURE_2D);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glRotatef(7, 0, 0, 1);
    glColor3f(0.9f, 0.8f, 0.7f);  // the colour the stretch starts with
  };
  Frame();
  Stretch(GLDraw(), TexA, TexB);
  const std::array<float, 10> DirectState = CurrentAttributes();
  const std::vector<uint8_t> Direct = GL->ReadPixels();

  TGLCapturedBlock Block;
  // The expected vertex count below counts these five entries first, so it shows the capture
  // adding to the block rather than replacing it.
  Block.Vertices.resize(5);  // a block other stretches already hold
  Block.Colours.resize(5);
  TGLCapture Capture(Block);
  SetGLDraw(&Capture);
  Stretch(GLDraw(), TexA, TexB);
  SetGLDraw(nullptr);
  ASSERT_TRUE(Capture.Replayable());
  // The repeated bind is dropped and the first two fans make one run.
  size_t Runs = 0;
  // Only Triangles steps are counted. The first two fans share texture and matrix and form one
  // run, the rotated fan with TexB is the second and the coloured fan the third.
  for (const TGLCapturedStep& S : Block.Steps) Runs += S.Kind == TGLCapturedStep::Triangles ? 1 : 0;
  EXPECT_EQ(Runs, 3u);
  // A four-vertex fan becomes two triangles, six vertices, so the three square fans give 18 and
  // the three-vertex coloured fan gives 3.
  EXPECT_EQ(Block.Vertices.size(), 5u + 3 * 6 + 3);  // three quads and a triangle

  // A second pass from the same block must match too, so the first replay leaves nothing behind
  // that changes the next one.
  for (int Pass = 0; Pass < 2; ++Pass) {
    Frame();
    {
      // Closing this scope before the checks is what leaves GL_VERTEX_ARRAY disabled, as the last
      // check of each pass expects.
      TGLArrayScope Arrays;
      Arrays.Point(Block);
      GLReplaySteps(Block, 0, Block.Steps.size());
      // Sets the current normal, texture coordinate and colour that the capture tracked, which
      // CurrentAttributes then compares with the direct draw.
      GLRestoreCurrent(Capture.Current());
    }
    EXPECT_EQ(GL->ReadPixels(), Direct) << "pass " << Pass;
    EXPECT_EQ(CurrentAttributes(), DirectState);
    GLint Depth = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &Depth);
    EXPECT_EQ(Depth, 1);
    EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
  }
  glDeleteTextures(1, &TexA);
  glDeleteTextures(1, &TexB);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Each case must leave its capture non-replayable. The closing sequence is the smallest one
// accepted: normal and texture coordinate set first, then a fan inside a balanced push and pop.
TEST(GLCapture, RefusesWhatItsStepsCannotSendAgain) {
  using TCase = std::pair<const char*, std::function<void(IGLDraw&)>>;
  auto Fan = [](IGLDraw& G) {
    G.Begin(GL_TRIANGLE_FAN);
    for (int K = 0; K < 3; ++K) G.Vertex3f(static_cast<float>(K), 0, 0);
    G.End();
  };
  // A normal and a texture coordinate must be set before a fan, as the "no normal yet" and "no
  // texture coordinates yet" cases show.
  auto Ready = [](IGLDraw& G) {
    G.Normal3f(0, 0, 1);
    G.TexCoord2f(0, 0);
  };
  const std::vector<TCase> Cases = {
      {"a state change", [&](IGLDraw& G) { G.Enable(GL_BLEND); }},
      {"a matrix load", [&](IGLDraw& G) { G.LoadIdentity(); }},
      {"another matrix", [&](IGLDraw& G) { G.MatrixMode(GL_TEXTURE); }},
      {"quads", [&](IGLDraw& G) { Ready(G); G.Begin(GL_QUADS); G.End(); }},
      {"no normal yet", [&](IGLDraw& G) { G.TexCoord2f(0, 0); Fan(G); }},
      {"no texture coordinates yet", [&](IGLDraw& G) { G.Normal3f(0, 0, 1); Fan(G); }},
      {"a colour inside a primitive started in an outside colour",
       [&](IGLDraw& G) {
         Ready(G);
         G.Begin(GL_TRIANGLE_FAN);
         G.Vertex3f(0, 0, 0);
         G.Color3f(1, 0, 0);
         G.Vertex3f(1, 0, 0);
         G.Vertex3f(1, 1, 0);
         G.End();
       }},
      {"a push left open", [&](IGLDraw& G) { G.PushMatrix(); }},
      {"a pop without push", [&](IGLDraw& G) { G.PopMatrix(); }},
      {"a primitive left open", [&](IGLDraw& G) { Ready(G); G.Begin(GL_TRIANGLES); }},
      {"a bind inside a primitive",
       [&](IGLDraw& G) { Ready(G); G.Begin(GL_TRIANGLES); G.BindTexture(GL_TEXTURE_2D, 1); G.End(); }},
  };
  // Each case gets a fresh block and capture, so one refusal cannot carry over into the next.
  for (const auto& [Name, Calls] : Cases) {
    TGLCapturedBlock Block;
    TGLCapture Capture(Block);
    Calls(Capture);
    EXPECT_FALSE(Capture.Replayable()) << Name;
  }
  TGLCapturedBlock Block;
  TGLCapture Capture(Block);
  Ready(Capture);
  Capture.PushMatrix();
  Fan(Capture);
  Capture.PopMatrix();
  EXPECT_TRUE(Capture.Replayable());
}
