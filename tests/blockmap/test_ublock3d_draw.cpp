// The map's draw loop watched through its cell and object calls: the window
// around the camera, the walk order, the cell states, the offset, the passes;
// the placed objects of a cell through the plant drawer; and on the headless
// context a cast shadow.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "support/glrecorder.h"
#include "blockmap/ublock3d.h"
#include "export/uvogobj.h"
#include "scene/uiplant.h"
#include "support/headless_gl.h"
#include "view/uglcounter.h"
#include "view/ugldraw.h"
#include "view/uglview.h"

namespace {

struct TVisit {
  int L, X, Y;
  bool Objects;  // DrawCellObjects rather than DrawCell
  std::array<float, 4> Colour;
  bool Blend, Depth;
  TVector3f Where;  // the cell frame's origin
  float CurrentLayer;
  TVector3f ExportPos;
};

// Records each cell and object call with the GL state at that moment.
class TSpyMap : public Tblock3d {
public:
  mutable std::vector<TVisit> Visits;
  TGLRecorder* Rec = nullptr;
  void DrawCell(TShapeContext& C, int L, int X, int Y) const override { Note(L, X, Y, false, C); }
  // The loop of these tests draws with the map's own context.
  void DrawCellObjects(int L, int X, int Y) const override { Note(L, X, Y, true, Shape); }

private:
  void Note(int L, int X, int Y, bool Objects, const TShapeContext& C) const {
    // A point at the frame's origin tells the translation and the colour.
    IGLDraw& G = GLDraw();
    G.Begin(GL_POINTS);
    G.Vertex3f(0, 0, 0);
    G.End();
    const TRecordedVertex& V = Rec->Primitives.back().Vertices.back();
    Visits.push_back({L, X, Y, Objects, V.Color, Rec->IsEnabled(GL_BLEND), Rec->IsEnabled(GL_DEPTH_TEST), V.Pos,
                      C.CurrentLayer, C.ExportCellPos});
  }
};

class DrawLoop : public ::testing::Test {
protected:
  void SetUp() override { Map = TObjRoot::Create<TSpyMap>(); }
  void Make(int Layers, int W, int H) {
    Map->SetSize(Layers, W, H);
    Map->DrawBlocks = true;
    Map->DrawObjects = false;
    Map->BumpMode = false;
  }
  std::vector<TVisit> Run(const TVector3f& Camera, bool Walk = false, bool Ghost = false) {
    Map->Visits.clear();
    Map->Rec = &R.Recorder;
    R.Recorder.Reset();
    Map->Draw(Camera, 1, 1.0f, 0, 0, 0, 1, 0.1f, Walk, Ghost);
    return Map->Visits;
  }
  TGLRecording R;
  TObjPtr<TSpyMap> Map;
};

const TVisit* Find(const std::vector<TVisit>& V, int L, int X, int Y, bool Objects = false) {
  for (const TVisit& E : V)
    if (E.L == L && E.X == X && E.Y == Y && E.Objects == Objects) return &E;
  return nullptr;
}

}  // namespace

TEST_F(DrawLoop, WindowAroundTheCameraShiftedByTheOffsetAndClamped) {
  struct TCase {
    int Layers, W, H;
    TVector3f Camera;
    int OffL, OffX, OffY;
    int X1, X2, Y1, Y2, L1;
  } Cases[] = {
      {2, 20, 20, {100.7f, 3.2f, -4.9f}, 0, 0, 0, 20, 20, 1, 11, 1},
      {2, 20, 20, {5.5f, 2.0f, 5.5f}, 0, 0, 0, 1, 20, 1, 20, 1},
      {3, 40, 40, {10, 0, 10}, 2, 10, 10, 1, 25, 1, 25, 1},
      {3, 60, 60, {30, 0, 30}, 0, 5, -3, 10, 45, 18, 45, 1},
      {4, 60, 60, {30, 0, 30}, -2, 0, 0, 15, 45, 15, 45, 3},  // raised preview: lower layers left out
      {2, 20, 20, {-1e30f, 0, std::numeric_limits<float>::quiet_NaN()}, 0, 0, 0, 1, 1, 1, 15, 1},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.X1 * 1000 + C.Y1);
    Make(C.Layers, C.W, C.H);
    Map->SetDrawOffset(C.OffL, C.OffX, C.OffY);
    const auto V = Run(C.Camera);
    std::vector<std::tuple<int, int, int>> Expected, Got;
    for (int L = C.L1; L <= C.Layers; ++L)
      for (int Y = C.Y1; Y <= C.Y2; ++Y)
        for (int X = C.X1; X <= C.X2; ++X) Expected.emplace_back(L, X, Y);
    for (const TVisit& E : V) Got.emplace_back(E.L, E.X, E.Y);
    EXPECT_EQ(Got, Expected);  // layers, then y, then x
  }
}

TEST_F(DrawLoop, HiddenLayersAreSkippedAndLayersAbove100Drawn) {
  Make(102, 1, 1);
  Map->SetLayerVisible(2, false);
  Map->SetLayerVisible(101, false);  // above the flags: always visible
  const auto V = Run({0.5f, 0, 0.5f});
  ASSERT_EQ(V.size(), 101u);
  EXPECT_EQ(Find(V, 2, 1, 1), nullptr);
  EXPECT_NE(Find(V, 101, 1, 1), nullptr);
  EXPECT_NE(Find(V, 102, 1, 1), nullptr);

  Make(2, 3, 3);
  Map->SetLayerVisible(1, false);
  Map->SetLayerVisible(2, false);
  EXPECT_TRUE(Run({1, 1, 1}).empty());
  // The state of the loop's start and end is still set.
  std::vector<std::string> Names;
  for (const auto& C : R.Recorder.Calls) Names.push_back(C.Name);
  const std::vector<std::string> Expected{"Enable", "BlendFunc", "BlendFunc", "Disable", "Enable", "Enable"};
  EXPECT_EQ(Names, Expected);
  EXPECT_EQ(R.Recorder.Calls[1].Args, (std::vector<double>{GL_ONE, GL_ONE}));
  EXPECT_EQ(R.Recorder.Calls[2].Args, (std::vector<double>{GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR}));
  EXPECT_EQ(R.Recorder.Calls[3].Args[0], GL_BLEND);
  EXPECT_TRUE(R.Recorder.IsEnabled(GL_DEPTH_TEST));
  EXPECT_TRUE(R.Recorder.IsEnabled(GL_CULL_FACE));
  EXPECT_EQ(R.Recorder.ModelviewDepth(), 1u);
}

TEST_F(DrawLoop, WalkTransparencyFadesTheLayersAboveTheCameraNearItsColumn) {
  Make(5, 20, 20);
  const auto V = Run({10.5f, 2.4f, 10.5f}, true);
  struct TCase {
    int L, DX, DY;
    float Colour;
    bool Blend, Depth;
  } Cases[] = {
      {3, 0, 0, 1.0f, false, true},   // below cl + 2: normal
      {4, 0, 0, 0.8f, true, false},   // the camera column
      {4, 1, 0, 0.8f, true, false},
      {5, 1, 1, 1.0f, true, false},   // distance 2: white, still translucent
      {4, 0, -2, 1.0f, true, false},
      {4, 2, 1, 1.0f, false, true},   // distance 3: opaque
      {5, -7, 4, 1.0f, false, true},
  };
  for (const TCase& C : Cases) {
    const TVisit* E = Find(V, C.L, 10 + C.DX, 10 + C.DY);
    ASSERT_NE(E, nullptr);
    SCOPED_TRACE(testing::Message() << C.L << " " << C.DX << " " << C.DY);
    EXPECT_FLOAT_EQ(E->Colour[0], C.Colour);
    EXPECT_EQ(E->Blend, C.Blend);
    EXPECT_EQ(E->Depth, C.Depth);
  }
  // A ghost ignores walk transparency: every cell grey, blended, depth-tested.
  for (const TVisit& E : Run({10.5f, 2.4f, 10.5f}, true, true)) {
    EXPECT_FLOAT_EQ(E.Colour[0], 0.75f);
    EXPECT_TRUE(E.Blend);
    EXPECT_TRUE(E.Depth);
  }
}

TEST_F(DrawLoop, OffsetLiftsThePreviewAndReachesTheCapture) {
  Make(3, 5, 5);
  const auto Plain = Run({2, 0, 2});
  const TVisit* P = Find(Plain, 2, 3, 4);
  ASSERT_NE(P, nullptr);
  EXPECT_FLOAT_EQ(P->Where.X, 3);
  EXPECT_FLOAT_EQ(P->Where.Y, 2);
  EXPECT_FLOAT_EQ(P->Where.Z, 4);
  EXPECT_FLOAT_EQ(P->CurrentLayer, 2);

  Map->SetDrawOffset(1, 10, -2);
  Map->ExportMode = true;
  const auto Lifted = Run({2, 0, 2});
  const TVisit* O = Find(Lifted, 2, 3, 4);
  ASSERT_NE(O, nullptr);
  EXPECT_FLOAT_EQ(O->Where.X, 13);
  EXPECT_NEAR(O->Where.Y, 3.0001f, 1e-6);
  EXPECT_FLOAT_EQ(O->Where.Z, 2);
  EXPECT_FLOAT_EQ(O->ExportPos.X, 13);
  EXPECT_NEAR(O->ExportPos.Y, 3.0001f, 1e-6);
  EXPECT_FLOAT_EQ(O->ExportPos.Z, 2);
  Map->SetDrawOffset(0, 0, 0);
  const auto Back = Run({2, 0, 2});
  EXPECT_FLOAT_EQ(Find(Back, 2, 3, 4)->ExportPos.X, 3);
}

TEST_F(DrawLoop, PassFlagsChooseCellsObjectsAndTheBumpPass) {
  Make(1, 2, 1);
  struct TCase {
    bool Blocks, Objects, Shadow, Bump;
    int Cells, ObjectCalls;  // per cell
  } Cases[] = {
      {true, false, false, false, 1, 0},
      {true, true, false, false, 1, 1},
      {false, true, false, true, 0, 1},
      {true, true, false, true, 2, 1},  // the bump pass draws the cell again
      {true, true, true, true, 1, 0},   // shadow volumes: no objects, no bump pass
  };
  for (const TCase& C : Cases) {
    Map->DrawBlocks = C.Blocks;
    Map->DrawObjects = C.Objects;
    Map->ShadowPass = C.Shadow;
    Map->BumpMode = C.Bump;
    const auto V = Run({1, 0, 1});
    const auto Cells = std::count_if(V.begin(), V.end(), [](const TVisit& E) { return !E.Objects; });
    EXPECT_EQ(Cells, 2 * C.Cells);
    EXPECT_EQ(static_cast<long>(V.size()) - Cells, 2 * C.ObjectCalls);
  }
  Map->BumpMode = false;
}

// The loop over a context of the caller's and the map's own forms are one
// loop: the same GL and the same capture in every pass and mode, and it
// writes nothing of the map, only the context it was given (the pass's
// shadow mode put back).
TEST(DrawLoopContext, AGivenContextDrawsAsTheMapsOwnAndTheMapStaysAsItWas) {
  auto Map = TObjRoot::Create<Tblock3d>();
  Map->SetSize(2, 6, 5);
  for (int X = 1; X <= 6; ++X)
    for (int Y = 1; Y <= 5; ++Y) {
      TBlockCell& C = Map->Map.Cell(1 + (X + Y) % 2, X, Y);
      C.BlockType = std::array{1, 2, 7, 24, 30, 51, 60}[static_cast<size_t>(X + 2 * Y) % 7];
      C.Heights[0] = static_cast<float>(Y % 4);
    }
  Map->NoteAllChanged();
  Map->LightVector = Vec3Make(0.5f, -2, -1);
  struct TCase {
    const char* What;
    bool Blocks, Objects, Shadow, Bump, Export, Walk, Ghost;
  } Cases[] = {
      {"blocks", true, false, false, false, false, false, false},
      {"blocks in bump mode", true, true, false, true, false, false, false},
      {"shadow volumes", true, false, true, false, false, false, false},
      {"walk transparency", true, false, false, false, false, true, false},
      {"ghost", true, false, false, false, false, false, true},
      {"export", true, false, true, false, true, false, false},
  };
  const TVector3f Camera = Vec3Make(3, 0, 3);
  for (const TCase& K : Cases) {
    SCOPED_TRACE(K.What);
    Map->DrawBlocks = !K.Blocks;  // the map's own passes are not this call's
    Map->DrawObjects = !K.Objects;
    Map->ShadowPass = !K.Shadow;
    Map->BumpMode = K.Bump;
    Map->ExportMode = K.Export;
    const Tblock3d::TDrawPass Pass{K.Blocks, K.Objects, K.Shadow};
    auto Run = [&](const std::function<void()>& Draw) {
      TVogObj Target;
      Map->ExportTarget = &Target;
      TGLRecording R;
      Draw();
      Map->ExportTarget = nullptr;
      return std::tuple(R.Recorder.Primitives.size(), R.Recorder.Calls.size(), Target.Faces.Count,
                        R.Recorder.Primitives.empty() ? TVector3f{} : R.Recorder.Primitives.back().Vertices.back().Pos);
    };
    const auto Own = Run([&] { Map->Draw(Camera, Pass, K.Walk, K.Ghost); });
    Map->Shape.CurrentLayer = -5;
    Map->Shape.ShadowDirection = Vec3Make(9, 9, 9);
    const TShapeContext Kept = Map->Shape;
    TShapeContext Given;
    Map->SetShapeModes(Given);
    const bool GivenShadow = Given.ShadowPass;
    const Tblock3d& Model = *Map;
    const auto Other = Run([&] { Model.Draw(Given, Camera, Pass, K.Walk, K.Ghost); });
    EXPECT_GT(std::get<0>(Own) + static_cast<size_t>(std::get<2>(Own)), 0u);
    EXPECT_EQ(std::get<0>(Own), std::get<0>(Other));
    EXPECT_EQ(std::get<1>(Own), std::get<1>(Other));
    EXPECT_EQ(std::get<2>(Own), std::get<2>(Other));
    EXPECT_EQ(std::get<3>(Own).X, std::get<3>(Other).X);
    EXPECT_EQ(std::get<3>(Own).Y, std::get<3>(Other).Y);
    EXPECT_EQ(std::get<3>(Own).Z, std::get<3>(Other).Z);
    // The map's flags and its own context as they were; the given context
    // holds the last cell's layer and its own shadow mode again.
    EXPECT_EQ(Map->DrawBlocks, !K.Blocks);
    EXPECT_EQ(Map->DrawObjects, !K.Objects);
    EXPECT_EQ(Map->ShadowPass, !K.Shadow);
    EXPECT_EQ(Map->Shape.CurrentLayer, Kept.CurrentLayer);
    EXPECT_EQ(Map->Shape.ShadowDirection.X, Kept.ShadowDirection.X);
    EXPECT_EQ(Given.CurrentLayer, 2.0f);
    EXPECT_EQ(Given.ShadowPass, GivenShadow);
  }
  Map->ExportMode = false;
}

// ---- placed objects ---------------------------------------------------------------

namespace {

class CellObjects : public ::testing::Test {
protected:
  void SetUp() override {
    Map = TObjRoot::Create<Tblock3d>();
    Map->SetSize(3, 4, 4);
    Map->Plants = &Plants;
    Map->RandomInt = [](int) { return 0; };
  }
  // One grass tuft (kind 2) per object drawn: its quads.
  std::vector<TRecordedPrimitive> Draw(int L, int X, int Y) {
    TGLRecording R;
    R.Recorder.Translatef(static_cast<float>(X), static_cast<float>(L), static_cast<float>(Y));  // as the loop does
    Map->DrawCellObjects(L, X, Y);
    EXPECT_EQ(R.Recorder.ModelviewDepth(), 1u);
    return R.Recorder.Primitives;
  }
  TiPlant Plants;
  TObjPtr<Tblock3d> Map;
};

}  // namespace

TEST_F(CellObjects, StandOnTheWalkingHeightOfTheirOwnCell) {
  // A floor plate on layer 2 at the map's low edge; the object in the lower
  // half of the cell in x, placed below the plate's top.
  Map->SetBlock(2, 1, 1, 0, btFlat);
  Map->PlaceObject(1, 2, 1, 0.2f, -0.9f, 0.7f, 2);
  const auto P = Draw(2, 1, 1);
  ASSERT_EQ(P.size(), 1u);
  float MinY = 1e9f, SX = 0, SZ = 0;
  for (const auto& V : P[0].Vertices) {
    MinY = std::min(MinY, V.Pos.Y);
    SX += V.Pos.X / 4;
    SZ += V.Pos.Z / 4;
  }
  // Where the object was placed: the cell's point at fractions (0.2, 0.7).
  EXPECT_NEAR(SX, 1.2f, 1e-5);
  EXPECT_NEAR(SZ, 1.7f, 1e-5);
  // The plate's top (1.125) taken in the cell frame around the layer: the
  // tuft's foot 0.2 above the point, halved like every frame coordinate.
  const float Ground = 1.125f;
  EXPECT_NEAR(MinY, 2 - 0.5f + 0.5f * (Ground - 2 + 0.2f * 0.5f), 1e-5);
}

TEST_F(CellObjects, KindsPositionsCountsAndItemNumbersThatDrawNothing) {
  Map->PlaceObject(2, 1, 2, 0.5f, -0.5f, 0.5f, 2);
  Map->PlaceObject(2, 1, 2, 0.5f, -0.5f, 0.5f, 1);  // kind 1: nothing
  Map->PlaceObject(2, 1, 2, 0.5f, -0.5f, 0.5f, 3);  // not a plant kind
  EXPECT_EQ(Draw(1, 2, 2).size(), 1u);

  // An object whose stored position lies above the map's top layer.
  Map->PlaceObject(3, 3, 3, 0.5f, -0.5f, 0.5f, 2);
  Map->ObjectStore->Record(Map->Map.Obj(3, 3, 3).Items[0]).Y = 9;
  EXPECT_TRUE(Draw(3, 3, 3).empty());
  Map->ObjectStore->Record(Map->Map.Obj(3, 3, 3).Items[0]).Y = std::numeric_limits<float>::infinity();
  EXPECT_TRUE(Draw(3, 3, 3).empty());

  // A cell claiming nine objects draws eight; numbers outside the store are skipped.
  TBlockObjCell& O = Map->Map.Obj(1, 4, 4);
  for (int I = 0; I < 8; ++I) Map->PlaceObject(4, 1, 4, 0.5f, -0.5f, 0.5f, 2);
  O.Count = 9;
  Map->NoteObjectsChanged(1, 4, 4, 1, 4, 4);
  EXPECT_EQ(Draw(1, 4, 4).size(), 8u);
  O.Items[2] = 0;
  O.Items[5] = -7;
  O.Items[6] = Map->ObjectStore->Count + 1;
  Map->NoteObjectsChanged(1, 4, 4, 1, 4, 4);
  EXPECT_EQ(Draw(1, 4, 4).size(), 5u);
  O.Count = -3;
  Map->NoteObjectsChanged(1, 4, 4, 1, 4, 4);
  EXPECT_TRUE(Draw(1, 4, 4).empty());
  EXPECT_TRUE(Draw(1, 9, 9).empty());  // outside the map
}

TEST_F(CellObjects, TheLoopDrawsEveryObjectCellOfTheWindowWithoutRaising) {
  Map->PlaceObject(1, 1, 1, 0.5f, -0.5f, 0.5f, 2);
  Map->Map.Obj(1, 1, 1).Count = 40;
  Map->Map.Obj(2, 2, 2).Count = 3;
  Map->Map.Obj(2, 2, 2).Items[1] = 123456;
  Map->NoteObjectsChanged(1, 1, 1, 2, 2, 2);
  Map->DrawObjects = true;
  Map->DrawBlocks = false;
  TGLRecording R;
  EXPECT_NO_THROW(Map->Draw(Vec3Make(1, 1, 1), false, false));
  EXPECT_EQ(R.Recorder.Primitives.size(), 1u);
  EXPECT_EQ(R.Recorder.ModelviewDepth(), 1u);
}

// ---- on the headless context ------------------------------------------------------

namespace {

class MapPixels : public HeadlessGLTest {
protected:
  int ViewWidth() const override { return 96; }
  int ViewHeight() const override { return 96; }
  // Looking straight down on x 0..12, z 0..12.
  static void TopView() {
    glViewport(0, 0, 96, 96);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 12, -12, 0, -50, 50);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glRotatef(90, 1, 0, 0);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glClearColor(0, 0, 0, 1);
    glClearStencil(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  }
  // The pixel over world point (x, z); z grows towards the bottom row.
  uint32_t At(float X, float Z) const { return GL->Pixel(static_cast<int>(X * 8), static_cast<int>((12 - Z) * 8)); }
};

}  // namespace

TEST_F(MapPixels, AWallCastsItsShadowOnTheFloorBehindIt) {
  auto Map = TObjRoot::Create<Tblock3d>();
  Map->SetSize(2, 10, 10);
  Map->FillLayer(1, btFlat);
  Map->SetBlock(2, 5, 5, 0, btWall);
  Map->DrawBlocks = true;
  Map->LightVector = Vec3Make(1, -1, 0);
  TopView();
  const TVector3f Camera = Vec3Make(5, 0, 5);
  Map->Draw(Camera, false, false);
  const uint32_t Lit = At(7.5f, 5.5f);
  ASSERT_NE(Lit & 0xff, 0u);

  BeginShadowVolumes();
  ShadowVolumeFrontPass();
  Map->ShadowPass = true;
  Map->Draw(Camera, false, false);
  ShadowVolumeBackPass();
  Map->Draw(Camera, false, false);
  Map->ShadowPass = false;
  EndShadowVolumes();
  BeginShadowDarken();
  glColor3f(0.5f, 0.5f, 0.5f);
  glBegin(GL_QUADS);
  glVertex3f(-1, 5, -1);
  glVertex3f(-1, 5, 13);
  glVertex3f(13, 5, 13);
  glVertex3f(13, 5, -1);
  glEnd();
  EndShadowDarken();
  glFinish();

  const auto Red = [](uint32_t C) { return static_cast<int>(C >> 16); };
  EXPECT_LT(Red(At(6.5f, 5.5f)), Red(Lit));   // the floor behind the wall, away from the light
  EXPECT_EQ(At(3.5f, 5.5f), Lit);              // the floor on the lit side
  EXPECT_EQ(At(5.5f, 8.5f), Lit);
}

TEST_F(MapPixels, TheCellPassGivesThePixelsOfItsTrianglesFromOneVertexArray) {
  auto Map = TObjRoot::Create<Tblock3d>();
  Map->SetSize(4, 12, 12);
  Map->BumpMode = false;
  int N = 0;
  for (int L = 1; L <= 4; ++L)
    for (int X = 1; X <= 12; ++X)
      for (int Y = 1; Y <= 12; ++Y, ++N) {
        TBlockCell& C = Map->Map.Cell(L, X, Y);
        C.BlockType = N % 5 == 4 ? 0 : 1 + N % 74;
        C.Heights[0] = static_cast<float>(N % 4);
        C.Heights[1] = 1;
        C.Heights[2] = 0.5f;
        C.Heights[3] = 0.25f;
      }
  Map->NoteAllChanged();
  Map->DrawBlocks = true;
  auto View = [] {
    TopView();
    glLoadIdentity();
    glRotatef(35, 1, 0, 0);
    glRotatef(20, 0, 1, 0);
    glTranslatef(2, -6, -6);
  };
  const TVector3f Camera = Vec3Make(6, 1, 6);
  View();
  Map->Draw(Camera, false, false);
  const std::vector<uint8_t> Loop = GL->ReadPixels();
  size_t Lit = 0;
  for (size_t I = 0; I < Loop.size(); I += 4) Lit += Loop[I] != 0 ? 1 : 0;
  EXPECT_GT(Lit, Loop.size() / 4 / 3);

  // Each fan, polygon or quad as the triangles GL makes of it.
  std::vector<float> Pos, Col;
  {
    TGLRecording R;
    Map->Draw(Camera, false, false);
    for (const TRecordedPrimitive& P : R.Recorder.Primitives) {
      ASSERT_TRUE(P.Mode == GL_TRIANGLE_FAN || P.Mode == GL_POLYGON || P.Mode == GL_TRIANGLES ||
                  P.Mode == GL_QUADS);
      const size_t Step = P.Mode == GL_TRIANGLES ? 3 : P.Mode == GL_QUADS ? 4 : P.Vertices.size();
      for (size_t F = 0; F + 2 < P.Vertices.size(); F += Step)
        for (size_t K = F + 2; K < std::min(F + Step, P.Vertices.size()); ++K)
          for (size_t V : {F, K - 1, K}) {
            const TRecordedVertex& E = P.Vertices[V];
            Pos.insert(Pos.end(), {E.Pos.X, E.Pos.Y, E.Pos.Z});
            Col.insert(Col.end(), {E.Color[0], E.Color[1], E.Color[2]});
          }
    }
  }
  ASSERT_FALSE(Pos.empty());
  View();
  glEnable(GL_CULL_FACE);
  glEnable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  glVertexPointer(3, GL_FLOAT, 0, Pos.data());
  glColorPointer(3, GL_FLOAT, 0, Col.data());
  glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(Pos.size() / 3));
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_COLOR_ARRAY);
  const std::vector<uint8_t> Array = GL->ReadPixels();
  size_t Differ = 0;
  for (size_t I = 0; I < Loop.size(); I += 4) Differ += std::memcmp(&Loop[I], &Array[I], 3) != 0 ? 1 : 0;
  EXPECT_EQ(Differ, 0u);
}
