// The sea surface: a seamless periodic field, its normals, how many tiles a
// detail value draws and at which level, and the state a draw leaves.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "scene/useawave.h"
#include "support/headless_gl.h"
#include "view/ugldraw.h"

namespace {

// Counts tiles and vertices without keeping them.
class TTileCounter : public TGLRecorder {
public:
  long Quads = 0, Vertices = 0;
  void Begin(GLenum Mode) override {
    if (Mode == GL_QUADS) ++Quads;
  }
  void End() override {}
  void Vertex3f(float, float, float) override { ++Vertices; }
  void Normal3f(float, float, float) override {}
};

}  // namespace

TEST(SeaSurface, FieldIsPeriodicSoTilesMeetWithoutSeams) {
  Tseawave Sea;
  for (int Counter : {0, 7, 150}) {
    Sea.Counter = Counter;
    for (int I = 0; I <= 32; ++I) {
      EXPECT_FLOAT_EQ(Sea.Height(0, I), Sea.Height(32, I));
      EXPECT_FLOAT_EQ(Sea.Height(I, 0), Sea.Height(I, 32));
    }
    EXPECT_FLOAT_EQ(Sea.Height(-5, 3), Sea.Height(27, 3));
    EXPECT_FLOAT_EQ(Sea.Height(70, 3), Sea.Height(6, 3));
    // The field moves with the counter.
    EXPECT_NE(Sea.Height(5, 5), [&] { Tseawave O; O.Counter = Counter + 1; return O.Height(5, 5); }());
  }
  Sea.Counter = 0;
  // At t = 0, u = v = 0.25: 0.25 sin(3pi) + 0.2 sin(6pi) + 0.1 sin(12pi) = 0.
  EXPECT_NEAR(Sea.Height(8, 8), 0.0f, 1e-5f);
  EXPECT_NEAR(Sea.Height(32, 0), 0.25f * std::sin(4 * M_PI) + 0.2f * std::sin(16 * M_PI), 1e-5f);
}

TEST(SeaSurface, NormalsPointUpAndAgainstTheSlope) {
  const TVector3f Flat = SeaNormalAt([](int, int) { return 0.4f; }, 5, 9);
  EXPECT_NEAR(Flat.X, 0, 1e-6);
  EXPECT_NEAR(Flat.Y, 1, 1e-6);
  EXPECT_NEAR(Flat.Z, 0, 1e-6);
  // A plane rising 0.5 per unit along x and 0.25 along z.
  const TVector3f P = SeaNormalAt([](int A, int B) { return 0.5f * A + 0.25f * B; }, 3, 4);
  const float L = std::sqrt(0.25f + 1 + 0.0625f);
  EXPECT_NEAR(P.X, -0.5f / L, 1e-5);
  EXPECT_NEAR(P.Y, 1 / L, 1e-5);
  EXPECT_NEAR(P.Z, -0.25f / L, 1e-5);
  // The sea's own normals are unit vectors facing up.
  Tseawave Sea;
  TVector3f N;
  Sea.Normal(0, 0, N);
  EXPECT_NEAR(N.X * N.X + N.Y * N.Y + N.Z * N.Z, 1, 1e-5);
  EXPECT_GT(N.Y, 0.5f);
}

TEST(SeaSurface, DetailChoosesTheTilesAndStaysBounded) {
  struct TCase {
    float Detail;
    int Radius;
  } Cases[] = {
      {1.0f, 2},   {0.1f, 21},  {0.01f, 213}, {0.001f, 213}, {1e-30f, 213},
      {0.0f, 1},   {-1.0f, -1}, {std::numeric_limits<float>::infinity(), 1},
      {std::numeric_limits<float>::quiet_NaN(), 1},          {-1e-30f, -1},
  };
  for (const TCase& C : Cases) EXPECT_EQ(Tseawave::TileRadius(C.Detail), C.Radius) << C.Detail;

  struct TDraw {
    float Detail;
    long Tiles, Vertices;
  } Draws[] = {
      // 5 x 5 tiles: the 21 with |i| + |j| <= 3 at full detail (4096 corners),
      // the four corner tiles (|i| + |j| = 4) at level 1 (1024 corners).
      {1.0f, 25, 21 * 4096 + 4 * 1024},
      {0.0f, 9, 9 * 4},      // the centre tiles only, coarse
      {0.005f, 427L * 427, 427L * 427 * 4},  // every tile a single quad
      {-1.0f, 0, 0},
  };
  for (const TDraw& D : Draws) {
    TTileCounter Counter;
    IGLDraw* Previous = SetGLDraw(&Counter);
    Tseawave Sea;
    Sea.Draw(TVector3f{0, 0, 0}, D.Detail);
    SetGLDraw(Previous);
    EXPECT_EQ(Counter.Quads, D.Tiles) << D.Detail;
    EXPECT_EQ(Counter.Vertices, D.Vertices) << D.Detail;
    EXPECT_EQ(Sea.Counter, 1);
  }
}

TEST(SeaSurface, TileCornersComeFromTheStoredField) {
  TGLRecording R;
  Tseawave Sea;
  for (int A = 0; A <= 32; ++A)
    for (int B = 0; B <= 32; ++B) {
      Sea.Positions[A][B] = TVector3f{99, A * 0.01f + B, 99};
      Sea.Normals[A][B] = TVector3f{0, 1, 0};
    }
  Sea.DrawTile(TVector3f{}, 4, 0.5f);
  ASSERT_EQ(R.Recorder.Primitives.size(), 1u);
  const auto& V = R.Recorder.Primitives[0].Vertices;
  ASSERT_EQ(V.size(), 16u);  // 2 x 2 blocks of 16 units
  // First block (0, 0): (x0, z0), (x0, z1), (x1, z1), (x1, z0); next block along x.
  const float Expect[][3] = {{0, 0, 0}, {0, 16, 16}, {16, 16.16f, 16}, {16, 0.16f, 0}, {16, 0.16f, 0}};
  for (int K = 0; K < 5; ++K) {
    EXPECT_FLOAT_EQ(V[K].Local.X, Expect[K][0]);
    EXPECT_NEAR(V[K].Local.Y, Expect[K][1], 1e-5);
    EXPECT_FLOAT_EQ(V[K].Local.Z, Expect[K][2]);
  }
  R.Recorder.Reset();
  Sea.DrawTile(TVector3f{}, 9, 0);   // clamped to one quad
  Sea.DrawTile(TVector3f{}, -3, 0);  // clamped to full detail
  ASSERT_EQ(R.Recorder.Primitives.size(), 2u);
  EXPECT_EQ(R.Recorder.Primitives[0].Vertices.size(), 4u);
  EXPECT_EQ(R.Recorder.Primitives[1].Vertices.size(), 4096u);
}

TEST(SeaSurface, OnlyDrawGeneratesSphereMapCoordinates) {
  Tseawave Sea;
  auto Has = [](const TGLRecorder& Rec, const char* Name) {
    for (const auto& C : Rec.Calls)
      if (C.Name == Name) return true;
    return false;
  };
  {
    TGLRecording R;
    Sea.Draw(TVector3f{0, 0, 0}, 1.0f);
    std::vector<std::vector<double>> Gen;
    for (const auto& C : R.Recorder.Calls)
      if (C.Name == "TexGeni") Gen.push_back(C.Args);
    const std::vector<std::vector<double>> Sphere{{GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP},
                                                  {GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP}};
    EXPECT_EQ(Gen, Sphere);
    EXPECT_EQ(R.Recorder.ModelviewDepth(), 1u);
  }
  {
    TGLRecording R;
    Sea.DrawNoTexGen(TVector3f{0, 0, 0}, 1.0f);
    EXPECT_FALSE(Has(R.Recorder, "TexGeni"));
    for (const auto& C : R.Recorder.Calls) {
      if (C.Name == "Enable" || C.Name == "Disable") {
        EXPECT_TRUE(C.Args[0] != GL_TEXTURE_GEN_S && C.Args[0] != GL_TEXTURE_GEN_T && C.Args[0] != GL_AUTO_NORMAL);
      }
    }
  }
  EXPECT_EQ(Sea.Counter, 2);
}

using SeaState = HeadlessGLTest;

TEST_F(SeaState, DrawLeavesDepthWritesOnAndGenerationOff) {
  for (bool Before : {false, true}) {
    if (Before) {
      glEnable(GL_TEXTURE_GEN_S);
      glEnable(GL_TEXTURE_GEN_T);
      glEnable(GL_AUTO_NORMAL);
    }
    glDepthMask(GL_FALSE);
    Tseawave Sea;
    Sea.Draw(TVector3f{3.5f, 1, -70.25f}, 0.5f);
    GLboolean Write = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &Write);
    EXPECT_TRUE(Write);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_S));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_T));
    EXPECT_FALSE(glIsEnabled(GL_AUTO_NORMAL));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
}
