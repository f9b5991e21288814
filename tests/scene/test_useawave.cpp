// The sea surface: a seamless periodic field, its normals, how many tiles a
// detail value draws and at which level, and the state a draw leaves.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <vector>

#include "support/glrecorder.h"
#include "scene/useawave.h"
#include "support/headless_gl.h"
#include "view/ugldraw.h"

namespace {

// Counts tiles and vertices without keeping them.
class TTileCounter : public TGLDrawNothing {
public:
  long Quads = 0, Vertices = 0;
  void Begin(GLenum Mode) override {
    if (Mode == GL_QUADS) ++Quads;
  }
  void Vertex3f(float, float, float) override { ++Vertices; }
};

// The sea as it was first drawn: every height from long-double sines of the
// whole growing phase, each normal from its own heights, every tile emitted.
struct TLongDoubleSea {
  int32_t Counter = 0;
  TVector3f Positions[33][33], Normals[33][33];

  static int Wrap(int I) { return ((I - 1) % 32 + 32) % 32 + 1; }
  static float HeightAt(int32_t Counter, int A, int B) {
    const float U = static_cast<float>(Wrap(A)) / 32;
    const float V = static_cast<float>(Wrap(B)) / 32;
    const long double T = Counter;
    const long double K = 12.566371f;
    const long double R = 0.25L * std::sin(((T / 100 + U) * 1 + 2 * static_cast<long double>(V)) * K) +
                          0.2L * std::sin(((T / 200 + U) * 4 + 2 * static_cast<long double>(V)) * K) +
                          0.1L * std::sin(((T / 200 + U) * 8 + 4 * static_cast<long double>(V)) * K);
    return static_cast<float>(R);
  }
  void Draw(const TVector3f& Origin, float Detail, bool TexGen) {
    glDepthMask(GL_FALSE);
    ++Counter;
    auto Shift = [](double V) { return std::fmod(std::trunc(V), 32.0) - (V - std::trunc(V)); };
    const TVector3f O{Origin.X, -Origin.Y, Origin.Z};
    glPushMatrix();
    glTranslatef(O.X, O.Y, O.Z);
    glTranslatef(static_cast<float>(Shift(O.X)), static_cast<float>(Shift(O.Y)), static_cast<float>(Shift(O.Z)));
    glScalef(1.0f / 32, 1.0f / 32, 1.0f / 32);
    glColor3f(0.2f, 0.4f, 0.6f);
    glScalef(10, 10, 10);
    auto H = [this](int A, int B) { return HeightAt(Counter, A, B); };
    for (int B = 0; B <= 32; ++B)
      for (int A = 0; A <= 32; ++A) {
        Positions[A][B] = TVector3f{static_cast<float>(A), H(A, B) + 0.4f, static_cast<float>(B)};
        Normals[A][B] = SeaNormalAt(H, A, B);
      }
    glScalef(3, 3, 3);
    const int N = Tseawave::TileRadius(Detail);
    if (TexGen) {
      glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
      glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
      glEnable(GL_TEXTURE_GEN_S);
      glEnable(GL_TEXTURE_GEN_T);
      glEnable(GL_AUTO_NORMAL);
    }
    for (int I = -N; I <= N; ++I)
      for (int J = -N; J <= N; ++J) {
        glPushMatrix();
        glTranslatef(static_cast<float>(32 * J), 0, static_cast<float>(32 * I));
        const int Step = 1 << std::clamp(Detail < 0.01f ? 5 : (std::abs(I) + std::abs(J)) / 2 - 1, 0, 5);
        glBegin(GL_QUADS);
        auto Corner = [&](int X, int Z) {
          glNormal3f(Normals[X][Z].X, Normals[X][Z].Y, Normals[X][Z].Z);
          glVertex3f(static_cast<float>(X), Positions[X][Z].Y, static_cast<float>(Z));
        };
        for (int Z0 = 0; Z0 < 32; Z0 += Step)
          for (int X0 = 0; X0 < 32; X0 += Step) {
            Corner(X0, Z0);
            Corner(X0, Z0 + Step);
            Corner(X0 + Step, Z0 + Step);
            Corner(X0 + Step, Z0);
          }
        glEnd();
        glPopMatrix();
      }
    if (TexGen) {
      glDisable(GL_AUTO_NORMAL);
      glDisable(GL_TEXTURE_GEN_S);
      glDisable(GL_TEXTURE_GEN_T);
    }
    glPopMatrix();
    glDepthMask(GL_TRUE);
  }
};

}  // namespace

TEST(SeaSurface, ReducedPhaseGivesTheLongDoubleHeightsForAMillionFrames) {
  // Every frame at a few points of the field, and every point at frames
  // spread over the whole range up to the millionth.
  float Worst = 0;
  auto Check = [&](int32_t T, int A, int B) {
    const float Old = TLongDoubleSea::HeightAt(T, A, B), New = Tseawave::HeightAt(T, A, B);
    const float Diff = std::fabs(Old - New);
    Worst = std::max(Worst, Diff);
    // At most the float's own rounding of the value.
    ASSERT_LE(Diff, std::numeric_limits<float>::epsilon() * std::max(std::fabs(Old), 0.5f))
        << "frame " << T << " point " << A << ", " << B << ": " << Old << " against " << New;
  };
  for (int32_t T = 0; T <= 1000000; ++T) {
    Check(T, 1 + T % 32, 1 + (T / 32) % 32);
    if (HasFatalFailure()) return;
  }
  for (int32_t T = 0; T <= 1000000; T += 9973)
    for (int A = 0; A <= 32; A += 3)
      for (int B = 0; B <= 32; ++B) {
        Check(T, A, B);
        if (HasFatalFailure()) return;
      }
  for (int A = -1; A <= 33; ++A)
    for (int B = -1; B <= 33; ++B) Check(999999, A, B);
  // The sea's own field is the one these heights give.
  Tseawave Sea;
  Sea.Counter = 777777;
  EXPECT_EQ(Sea.Height(5, 9), Tseawave::HeightAt(777777, 5, 9));
  char Text[32];
  std::snprintf(Text, sizeof Text, "%g", static_cast<double>(Worst));
  RecordProperty("worst", Text);
}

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
    EXPECT_EQ(Sea.TilesSent, D.Tiles);
    EXPECT_EQ(Sea.QuadsSent, D.Vertices / 4);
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

// The sea drawn the old way and the new way on a perspective view, as the
// frame draws it (texture, blending, lighting), gives the same pixels: from
// the front, looking down, from low over the water, from below it, and on
// the reflecting sea's path. Each drawing gets a fresh context: how llvmpipe
// splits long runs of immediate-mode quads depends on what the context drew
// before, and that alone moves a few hundred bytes of the same old sea.
namespace {

struct TSeaView {
  float gx, gy, Scale;
  TVector3f Target;
  bool TexGen;
};

// Pixels of one drawing of a sea on a fresh 320 x 240 context with a
// patterned texture, and the normal it leaves current.
template <class TDrawFn>
std::vector<uint8_t> SeaPixels(const TSeaView& V, TDrawFn&& Draw, TVector3f* Normal = nullptr) {
  constexpr int W = 320, H = 240;
  THeadlessGL GL(W, H);
  if (!GL.Ok()) return {};
  std::vector<uint8_t> P(64 * 64 * 4);
  for (size_t I = 0; I < P.size(); ++I) P[I] = static_cast<uint8_t>((I * 37 + (I / 256) * 11) % 256);
  GLuint Texture = 0;
  glGenTextures(1, &Texture);
  glBindTexture(GL_TEXTURE_2D, Texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 64, 64, 0, GL_RGBA, GL_UNSIGNED_BYTE, P.data());
  glViewport(0, 0, W, H);
  glClearColor(0.3f, 0.1f, 0.2f, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  const double Near = 0.1, Top = Near * std::tan(45.0 * M_PI / 360);
  glFrustum(-Top * W / H, Top * W / H, -Top, Top, Near, 1000);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glTranslatef(0, 0, -8);
  glRotatef(V.gx, 1, 0, 0);
  glRotatef(V.gy, 0, 1, 0);
  glScalef(2 * V.Scale, 2 * V.Scale, 2 * V.Scale);
  glTranslatef(-V.Target.X, -V.Target.Y, -V.Target.Z);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_LIGHTING);
  glEnable(GL_LIGHT0);
  glEnable(GL_COLOR_MATERIAL);
  glEnable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_COLOR);
  if (!V.TexGen) {
    // The reflection sets its own coordinates up before the sea.
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_REFLECTION_MAP);
    glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_REFLECTION_MAP);
    glEnable(GL_TEXTURE_GEN_S);
    glEnable(GL_TEXTURE_GEN_T);
  }
  Draw();
  glFinish();
  if (Normal) {
    GLfloat N[4];
    glGetFloatv(GL_CURRENT_NORMAL, N);
    *Normal = TVector3f{N[0], N[1], N[2]};
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  std::vector<uint8_t> Pixels = GL.ReadPixels();
  glDeleteTextures(1, &Texture);
  return Pixels;
}

}  // namespace

TEST(SeaPixels, OneHeightFieldAndOneArrayDrawTheOldSea) {
  const TSeaView Views[] = {
      {30, 30, 1, {5, 0.5f, 5}, true},        // the start view
      {85, 120, 0.5f, {40, 2, -17}, true},    // looking down, zoomed out
      {4, 250, 2, {-3.5f, 1, 60.25f}, true},  // low over the water, most tiles behind
      {-25, 10, 1, {5, -3, 5}, true},         // from below the surface
      {30, 300, 1, {12, 0.5f, 7}, false},     // the reflecting sea's path
  };
  for (const TSeaView& V : Views)
    for (int32_t Start : {0, 123456, 999990}) {
      const float Detail = V.Scale / 10;
      TVector3f OldNormal{}, NewNormal{};
      const std::vector<uint8_t> Old = SeaPixels(
          V,
          [&] {
            TLongDoubleSea Sea;
            Sea.Counter = Start;
            Sea.Draw(TVector3f{0, 0, 0}, Detail, V.TexGen);
          },
          &OldNormal);
      if (Old.empty()) GTEST_SKIP() << "no headless GL context";
      int Sent = 0;
      const std::vector<uint8_t> New = SeaPixels(
          V,
          [&] {
            Tseawave Sea;
            Sea.Counter = Start;
            if (V.TexGen)
              Sea.Draw(TVector3f{0, 0, 0}, Detail);
            else
              Sea.DrawNoTexGen(TVector3f{0, 0, 0}, Detail);
            Sent = Sea.TilesSent;
          },
          &NewNormal);
      ASSERT_EQ(New.size(), Old.size());
      size_t Differ = 0;
      for (size_t I = 0; I < New.size(); ++I) Differ += New[I] != Old[I];
      EXPECT_EQ(Differ, 0u) << "view gx " << V.gx << " gy " << V.gy << " frame " << Start;
      EXPECT_EQ(NewNormal.X, OldNormal.X);
      EXPECT_EQ(NewNormal.Y, OldNormal.Y);
      EXPECT_EQ(NewNormal.Z, OldNormal.Z);
      const int Radius = Tseawave::TileRadius(Detail);
      const int All = (2 * Radius + 1) * (2 * Radius + 1);
      // Only tiles that can reach the view are sent.
      EXPECT_LT(Sent, All / 2) << "view gx " << V.gx;
      EXPECT_GT(Sent, 0);
    }
}
