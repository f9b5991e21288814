// The plant drawer on the recording back end: which quads each item kind
// emits, where the trunks, crowns and grass land, the tube's rows, the sway,
// and the billboard quad with its pitch limit.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "support/glrecorder.h"
#include "scene/uiplant.h"
#include "scene/uspline.h"
#include "view/ugldraw.h"

namespace {
constexpr float Tol = 1e-4f;
const TVector3f Origin{0, 0, 0};

// Every quad of the recording, four vertices each, in drawing order.
std::vector<std::vector<TRecordedVertex>> Quads(const TGLRecorder& R) {
  std::vector<std::vector<TRecordedVertex>> Out;
  for (const auto& P : R.Primitives) {
    EXPECT_EQ(P.Mode, static_cast<GLenum>(GL_QUADS));
    EXPECT_EQ(P.Vertices.size() % 4, 0u);
    for (size_t I = 0; I + 4 <= P.Vertices.size(); I += 4)
      Out.emplace_back(P.Vertices.begin() + I, P.Vertices.begin() + I + 4);
  }
  return Out;
}

void ExpectAt(const TVector3f& V, float X, float Y, float Z, const char* What) {
  EXPECT_NEAR(V.X, X, Tol) << What;
  EXPECT_NEAR(V.Y, Y, Tol) << What;
  EXPECT_NEAR(V.Z, Z, Tol) << What;
}

float Length(const TVector3f& V) { return std::sqrt(V.X * V.X + V.Y * V.Y + V.Z * V.Z); }
}  // namespace

TEST(PlantDraw, QuadCountsByKind) {
  struct Case {
    int Kind;
    size_t Quads;
  };
  // Trees: 36 trunk quads (6 sides x 6 rows); palms add 2 rings x 5 leaves x
  // 5 segments x 2 sides; the pine adds a 36-quad foliage cone.
  const Case Cases[] = {{4, 136}, {20, 136}, {21, 72}, {1, 1}, {2, 1}, {22, 0}, {3, 0},
                        {999, 0}, {0, 0},    {-5, 0},  {1000, 0}, {1001, 0}, {1201, 0}};
  for (const Case& C : Cases) {
    TiPlant Plant;
    TGLRecording Rec;
    Plant.Draw(Vec3Make(2, 1, 3), C.Kind, 80);
    EXPECT_EQ(Quads(Rec.Recorder).size(), C.Quads) << "kind " << C.Kind;
    // Every kind, also one that draws nothing, leaves texturing and culling
    // on and the matrix stack as it found it.
    EXPECT_TRUE(Rec.Recorder.IsEnabled(GL_TEXTURE_2D)) << "kind " << C.Kind;
    EXPECT_TRUE(Rec.Recorder.IsEnabled(GL_CULL_FACE)) << "kind " << C.Kind;
    EXPECT_FALSE(Rec.Recorder.IsEnabled(GL_BLEND)) << "kind " << C.Kind;
    EXPECT_FALSE(Rec.Recorder.IsEnabled(GL_ALPHA_TEST)) << "kind " << C.Kind;
    EXPECT_EQ(Rec.Recorder.ModelviewDepth(), 1u) << "kind " << C.Kind;
  }
}

TEST(PlantDraw, CoconutTrunkStartsAtTheCurveWithTheBaseRadius) {
  TiPlant Plant;
  Plant.TexCoconutTree = 11;
  Plant.TexCoconutLeaf = 12;
  TGLRecording Rec;
  Plant.Draw(Origin, 4, 100);
  const auto Q = Quads(Rec.Recorder);
  ASSERT_EQ(Q.size(), 136u);
  // The k = 0 edge of the first quad: the base ring at curve(0) with radius
  // 0.2, then the next ring at curve(1/6) with radius 0.18.
  ExpectAt(Q[0][0].Local, 0, 0, 0.2f, "base corner");
  ExpectAt(Q[0][1].Local, 0.05f, 0.165f, 0.18f, "corner one row up");
  EXPECT_NEAR(Q[0][0].V0, 0, Tol);
  EXPECT_NEAR(Q[0][1].V0, 1.0f / 6, Tol);
  EXPECT_NEAR(Q[0][2].U0, 1.0f / 6, Tol);
  ExpectAt(Q[0][0].Normal, 0, 0, 0.2f, "normal = ring offset");
  EXPECT_FLOAT_EQ(Q[0][0].Color[0], 0.6f);
  EXPECT_EQ(Q[0][0].Texture, 11u);
  EXPECT_EQ(Q[36][0].Texture, 12u);
  EXPECT_FLOAT_EQ(Q[36][0].Color[1], 0.6f);

  // The last row ends at v = 1 on a ring of the top radius around the tip.
  float TipX, TipY, TipZ;
  Tspline3d S;
  S.SetPoints(0, 0, 0, 0.1, 0.33, 0, 0.2, 0.66, 0, 0.3, 0.99, 0);
  S.GetPoint(0.999f, TipX, TipY, TipZ);
  for (int K = 30; K < 36; ++K) {
    EXPECT_NEAR(Q[K][1].V0, 1, Tol);
    const TVector3f Off{Q[K][1].Local.X - TipX, Q[K][1].Local.Y - TipY, Q[K][1].Local.Z - TipZ};
    EXPECT_NEAR(Length(Off), 0.08f, Tol) << "quad " << K;
  }
}

TEST(PlantDraw, TreeFramesScaleWithTheSize) {
  struct Case {
    int Kind, Size;
    float Sx, Sy;  // x and z share Sx
  };
  const Case Cases[] = {{4, 100, 0.7f, 5}, {20, 100, 0.7f, 2.75f}, {21, 100, 0.7f, 7},
                        {4, 60, 0.5f, 3},  {21, 60, 0.5f, 4.2f}};
  const TVector3f Pos{3, 1.5f, -2};
  for (const Case& C : Cases) {
    TiPlant Plant;
    TGLRecording Rec;
    Plant.Draw(Pos, C.Kind, C.Size);
    const auto Q = Quads(Rec.Recorder);
    ASSERT_FALSE(Q.empty());
    // The second corner of the first trunk quad, from its own frame to the world.
    const TRecordedVertex& V = Q[0][1];
    EXPECT_GT(V.Local.Y, 0.1f);
    const TVector3f Expect{Pos.X + V.Local.X * C.Sx, Pos.Y + V.Local.Y * C.Sy, Pos.Z + V.Local.Z * C.Sx};
    ExpectAt(V.Pos, Expect.X, Expect.Y, Expect.Z, "trunk corner");
  }
}

TEST(PlantDraw, CrownsSitOnTheTrunkTipAndLeavesDroop) {
  TiPlant Plant;
  TGLRecording Rec;
  Plant.Draw(Origin, 20, 100);  // palm: tip (0.1, 0.99, 0), frame (0.7, 2.75, 0.7)
  const auto Q = Quads(Rec.Recorder);
  ASSERT_EQ(Q.size(), 136u);
  // Leaf 1, segment 1 of ring A, turned by 72 degrees: it starts at the tip.
  const auto& Up = Q[36];
  ExpectAt(Up[0].Pos, 0.1f * 0.7f, 0.99f * 2.75f, 0, "leaf base");
  ExpectAt(Up[0].Local, 0, 0, 0, "leaf base, own frame");
  // The upper side's outer edge lies 0.2 to the side and hangs by the droop;
  // the lower side mirrors it.
  EXPECT_NEAR(Up[2].Local.Z - Up[1].Local.Z, 0.2f, Tol);
  EXPECT_NEAR(Up[1].Local.Y - Up[2].Local.Y, 0.25f / 5, Tol);
  EXPECT_NEAR(Up[3].Local.Y, Up[0].Local.Y, Tol);  // palm: dA = 0 on the first segment
  EXPECT_NEAR(Q[37][2].Local.Z - Q[37][1].Local.Z, -0.2f, Tol);
  ExpectAt(Q[36][0].Normal, 0, 0.9f, 0.1f, "upper normal");
  ExpectAt(Q[37][0].Normal, 0, 0.9f, -0.1f, "lower normal");

  // The coconut's edges step: on segment 2 the inner edge hangs by 0.25 x 1.9 / 5.
  TiPlant Coconut;
  TGLRecording Rec2;
  Coconut.DrawCoconutLeaves(0, 0, 0);
  const auto C = Quads(Rec2.Recorder);
  ASSERT_EQ(C.size(), 100u);
  EXPECT_NEAR(C[2][0].Local.Y - C[2][3].Local.Y, 0.25f * 1.9f / 5, Tol);
  EXPECT_NEAR(C[2][1].Local.Y - C[2][2].Local.Y, 0.25f * 2 / 5, Tol);
}

TEST(PlantDraw, TubeRowsFollowFromAndTo) {
  struct Case {
    int Sides, Segments;
    float From, To;
    size_t Quads;
  };
  const Case Cases[] = {
      {6, 6, 0, 1, 36},     // rings at i = 0..7, quads from i = 2
      {6, 6, 0.5f, 1, 18},  // g = 3: rows for i = 5..7
      {4, 6, 0, 1, 24},     //
      {6, 6, 1, 0, 0},      // To before From
      {6, 0, 0, 1, 0},      // two rings only: no row, and no division by zero
      {6, 6, -1, 2, 36},    // clamped to the curve
  };
  for (const Case& C : Cases) {
    Tspline3d S;
    S.SetPoints(0, 0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0);
    TGLRecording Rec;
    DrawSplineTube(S, C.Sides, C.Segments, 1, 0.5f, C.From, C.To);
    const auto Q = Quads(Rec.Recorder);
    EXPECT_EQ(Q.size(), C.Quads) << "from " << C.From << " to " << C.To << " segments " << C.Segments;
    for (const auto& Quad : Q)
      for (const auto& V : Quad) {
        EXPECT_TRUE(std::isfinite(V.Pos.X) && std::isfinite(V.V0));
        EXPECT_GE(V.V0, -Tol);
        EXPECT_LE(V.V0, 1 + Tol);
      }
  }
  // From 0.5: the first row starts at v = 0 on the ring at curve(0.5), radius 1.
  Tspline3d S;
  S.SetPoints(0, 0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0);
  TGLRecording Rec;
  DrawSplineTube(S, 6, 6, 1, 0.5f, 0.5f, 1);
  const auto Q = Quads(Rec.Recorder);
  ASSERT_EQ(Q.size(), 18u);
  EXPECT_NEAR(Q[0][0].Local.Y, 1.5f, Tol);
  EXPECT_NEAR(Q[0][0].V0, 0, Tol);
  EXPECT_NEAR(Length(Q[0][0].Normal), 1, Tol);
}

TEST(PlantDraw, GrassKindsAreOneQuadTurnedBy90) {
  const TVector3f Pos{4, 2, 6};
  std::vector<std::vector<TRecordedVertex>> Grass[2];
  for (int Kind = 1; Kind <= 2; ++Kind)
    for (const int Size : {60, 99}) {
      TiPlant Plant;
      Plant.TexGrass = 5;
      TGLRecording Rec;
      Plant.Draw(Pos, Kind, Size);
      const auto Q = Quads(Rec.Recorder);
      ASSERT_EQ(Q.size(), 1u);
      if (Size == 60) {
        Grass[Kind - 1] = Q;
      } else {
        for (int I = 0; I < 4; ++I) ExpectAt(Q[0][I].Pos, Grass[Kind - 1][0][I].Pos.X,
                                             Grass[Kind - 1][0][I].Pos.Y, Grass[Kind - 1][0][I].Pos.Z, "size");
      }
      EXPECT_EQ(Q[0][0].Texture, 5u);
    }
  // Kind 1 in the x-y plane, half size; kind 2 the same turned onto the z axis.
  const float Corners[4][2] = {{-1, 1.2f}, {1, 1.2f}, {1, 0.2f}, {-1, 0.2f}};
  const float Uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (int I = 0; I < 4; ++I) {
    ExpectAt(Grass[0][0][I].Pos, Pos.X + 0.5f * Corners[I][0], Pos.Y + 0.5f * Corners[I][1], Pos.Z, "kind 1");
    ExpectAt(Grass[1][0][I].Pos, Pos.X, Pos.Y + 0.5f * Corners[I][1], Pos.Z + 0.5f * Corners[I][0], "kind 2");
    EXPECT_FLOAT_EQ(Grass[0][0][I].U0, Uv[I][0]);
    EXPECT_FLOAT_EQ(Grass[0][0][I].V0, Uv[I][1]);
  }
}

TEST(PlantDraw, WindSwaysTheTrunkTip) {
  TiPlant Plant;
  Plant.SetWind(0.1f, 0, 0);
  for (int I = 0; I < 10; ++I) Plant.Animate();
  EXPECT_NEAR(Plant.SwayX, 0.8415f, 1e-3f);
  EXPECT_EQ(Plant.SwayZ, 0.0f);
  // The crown sits on the trunk tip (0.3 + 0.8415 s, 0.99, 0) in the tree's frame.
  for (const int Size : {100, 50}) {
    const float S = Size / 100.0f;
    TGLRecording Rec;
    Plant.Draw(Origin, 4, Size);
    const auto Q = Quads(Rec.Recorder);
    ASSERT_EQ(Q.size(), 136u);
    const float Frame = 0.5f * S + 0.2f;
    ExpectAt(Q[36][0].Pos, (0.3f + Plant.SwayX * S) * Frame, 0.99f * 5 * S, 0, "crown base");
  }
}

// ---- billboards --------------------------------------------------------------

namespace {
// A plant with billboard objects 1..Count set directly.
void AddObject(TiPlant& P, int K, int32_t Kind, float Sx, float Sy, float S, GLuint Tex) {
  P.Obj2DKind[K] = Kind;
  P.Obj2DScaleX[K] = Sx;
  P.Obj2DScaleY[K] = Sy;
  P.Obj2DScale[K] = S;
  P.Obj2DTexture[K] = Tex;
  P.Obj2DName[K] = "object " + std::to_string(K);
  if (K > P.Obj2DCount) P.Obj2DCount = K;
}

// The lean of the quad, in degrees from upright, from its left edge.
float Tilt(const std::vector<TRecordedVertex>& Q) {
  const TVector3f Up{Q[0].Pos.X - Q[3].Pos.X, Q[0].Pos.Y - Q[3].Pos.Y, Q[0].Pos.Z - Q[3].Pos.Z};
  return std::atan2(-Up.Z, Up.Y) * 180.0f / 3.14159265f;
}
}  // namespace

TEST(BillboardDraw, PitchIsLimitedAndKept) {
  struct Case {
    float Pitch, Tilt, Kept;
  };
  const Case Cases[] = {{120, 45, 90}, {300, 0, 0}, {-10, 0, 0}, {60, 30, 60}, {90, 45, 90}, {271, 0, 0}};
  for (const Case& C : Cases) {
    TiPlant Plant;
    AddObject(Plant, 1, Object2DMipmapped, 1, 1, 1, 9);
    Plant.SetViewAngles(C.Pitch, 0);
    TGLRecording Rec;
    Plant.Draw(Origin, 1001, 70);
    const auto Q = Quads(Rec.Recorder);
    ASSERT_EQ(Q.size(), 1u);
    EXPECT_NEAR(Tilt(Q[0]), C.Tilt, 1e-3f) << "pitch " << C.Pitch;
    EXPECT_EQ(Plant.Pitch, C.Kept) << "pitch " << C.Pitch;
  }
}

TEST(BillboardDraw, QuadStandsOnTheGroundFacingTheViewer) {
  TiPlant Plant;
  AddObject(Plant, 1, Object2DMipmapped, 1, 1, 1, 0);
  AddObject(Plant, 2, Object2DBlended, 1.5f, 0.5f, 2, 21);
  Plant.SetViewAngles(0, 90);
  const TVector3f Pos{5, 1, 7};
  TGLRecording Rec;
  Plant.Draw(Pos, 1002, 70);
  const auto Q = Quads(Rec.Recorder);
  ASSERT_EQ(Q.size(), 1u);
  // Scale 2 x 2 in all, then (1.5, 0.5): half width 6, bottom 0.1, top 4.1;
  // yaw 90 turns the quad's x axis onto +z.
  ExpectAt(Q[0][0].Pos, Pos.X, Pos.Y + 4.1f, Pos.Z - 6, "top left");
  ExpectAt(Q[0][1].Pos, Pos.X, Pos.Y + 4.1f, Pos.Z + 6, "top right");
  ExpectAt(Q[0][3].Pos, Pos.X, Pos.Y + 0.1f, Pos.Z - 6, "bottom left");
  EXPECT_EQ(Q[0][0].Texture, 21u);
  EXPECT_FLOAT_EQ(Q[0][0].V0, 0.01f);
  // Only kind 2 blends.
  bool Blended = false;
  for (const auto& Call : Rec.Recorder.Calls)
    if (Call.Name == "Enable" && Call.Args[0] == GL_BLEND) Blended = true;
  EXPECT_TRUE(Blended);
  Rec.Recorder.Reset();
  Plant.Draw(Pos, 1001, 70);
  for (const auto& Call : Rec.Recorder.Calls) EXPECT_FALSE(Call.Name == "Enable" && Call.Args[0] == GL_BLEND);
}

TEST(BillboardDraw, NumbersWithoutAnEntryDrawNothing) {
  TiPlant Plant;
  AddObject(Plant, 1, Object2DMipmapped, 1, 1, 1, 3);
  Plant.Obj2DCount = 3;  // number 2 and 3 were used up without an entry
  AddObject(Plant, 3, Object2DColorKey, 1, 1, 1, 4);
  for (const int Kind : {1000, 1002, 1004, 1201, 5000}) {
    TGLRecording Rec;
    Plant.Draw(Origin, Kind, 70);
    EXPECT_TRUE(Rec.Recorder.Primitives.empty()) << "kind " << Kind;
  }
  // A full table still stops at 200.
  Plant.Obj2DCount = MaxObjects2D;
  AddObject(Plant, MaxObjects2D, Object2DMipmapped, 1, 1, 1, 8);
  TGLRecording Rec;
  Plant.Draw(Origin, 1200, 70);
  Plant.Draw(Origin, 1201, 70);
  EXPECT_EQ(Rec.Recorder.Primitives.size(), 1u);
}
