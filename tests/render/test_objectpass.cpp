// The renderer's pass of placed objects against the model's own loop: the
// same pixels, current values and counted pushes whatever the window, the
// layers shown, walk transparency and the state GL had before; the
// primitives outside the view left out without a pixel changing.
#include <EGL/egl.h>
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "support/glrecorder.h"
#include "blockmap/ublock3d.h"
#include "render/umaprender.h"
#include "render/uobjectpass.h"
#include "render_scene.h"
#include "scene/uiplant.h"
#include "view/ugldraw.h"
#include "view/uglview.h"

namespace {

using render_test::KMaxDifferingShare;
using render_test::TEglHost;
using render_test::MapShots;

constexpr Tblock3d::TDrawPass KObjects{.Blocks = false, .Objects = true, .Shadow = false};
constexpr Tblock3d::TDrawPass KBlocks{.Blocks = true, .Objects = false, .Shadow = false};

class ObjectPassBase : public MapShots {
protected:
  void SetUp() override {
    MapShots::SetUp();
    Map->Plants = &Plants;
    Map->RandomInt = [](int) { return 0; };
  }
  // Grass, a bush and the three trees on every other cell of layer Layer
  // (and, with Sparse, on every seventh only).
  void Plant(int Layer, bool Sparse) {
    const int Kinds[] = {2, 4, 20, 21, 22};
    for (int X = 1; X <= Map->Map.D1; ++X)
      for (int Y = 1; Y <= Map->Map.D2; ++Y)
        if (Sparse ? (X * 3 + Y) % 7 == 0 : (X + Y) % 2 == 0)
          Map->PlaceObject(X, Layer, Y, 0.5f, -0.5f, 0.5f, Kinds[(X * 3 + Y) % 5]);
  }
  // The cell pass and then the object pass, drawn by the model's loop alone
  // or with the objects through the renderer.
  TShot Frame(bool Renderer, bool Walk, bool Objects = true) {
    return Shot([&] {
      Map->Draw(Camera, KBlocks, Walk, false);
      if (!Objects) return;
      if (Renderer)
        Draw.Draw(*Map, Camera, KObjects, Walk, false);
      else
        Map->Draw(Camera, KObjects, Walk, false);
    });
  }
  // The loop's picture but for KMaxDifferingShare of its pixels, and all
  // else it leaves (current values, texture, enables, pushes) exactly.
  ::testing::AssertionResult AsTheLoop(const TShot& Own, const TShot& Loop) {
    TShot Same = Own;
    Same.Pixels = Loop.Pixels;
    const size_t Bound = static_cast<size_t>(KMaxDifferingShare * static_cast<double>(Loop.Pixels.size() / 4));
    const size_t N = Differing(Own, Loop);
    if (Same == Loop && N <= Bound) return ::testing::AssertionSuccess();
    size_t Far = 0;
    for (size_t I = 0; I < Own.Pixels.size(); I += 4)
      for (size_t K = 0; K < 3; ++K)
        if (std::abs(Own.Pixels[I + K] - Loop.Pixels[I + K]) > 1) {
          ++Far;
          break;
        }
    return ::testing::AssertionFailure() << N << " pixels differ (at most " << Bound << " may), " << Far
                                         << " by more than 1; " << Own
                                         << " against " << Loop;
  }
  TiPlant Plants;
  TMapRenderer Draw;
};

using ObjectPass = ObjectPassBase;

TEST_F(ObjectPass, GivesThePixelsOfTheModelsLoop) {
  // A map wider than the window, so that the window starts and ends inside
  // chunks, with objects on two layers.
  Map->SetSize(3, 40, 40);
  Map->FillLayer(1, btFlat);
  Plant(1, false);
  Plant(2, true);
  Textures.Make(*Map, false);
  struct TCase {
    const char* What;
    TVector3f At;
    bool Walk;
    int Hidden;  // a layer hidden, or 0
  };
  const std::vector<TCase> Cases = {
      {"inside the map", Vec3Make(20.5f, 1.1f, 19.5f), false, 0},
      {"at the low corner", Vec3Make(3.5f, 1.1f, 2.5f), false, 0},
      {"at the high corner, last cell empty", Vec3Make(39.5f, 1.1f, 39.5f), false, 0},
      {"layer 2 hidden", Vec3Make(20.5f, 1.1f, 19.5f), false, 2},
      {"walk transparency", Vec3Make(18.5f, -0.5f, 17.5f), true, 0},
  };
  for (const TCase& C : Cases) {
    Look = C.At;
    Camera = C.At;
    if (C.Hidden) Map->SetLayerVisible(C.Hidden, false);
    for (bool Cull : {false, true}) {
      Draw.CullObjects = Cull;
      const TShot Loop = Frame(false, C.Walk);
      const TShot Own = Frame(true, C.Walk);
      EXPECT_GT(Differing(Loop, Shot([] {})), Loop.Pixels.size() / 4 / 10) << C.What << ": the scene fills the view";
      EXPECT_TRUE(AsTheLoop(Own, Loop)) << C.What << ", culling " << Cull;
      EXPECT_EQ(Map->Shape.CurrentLayer, 3.0f) << C.What;
      // The pass only reads the map: the map's context stays as it was.
      Map->Shape.CurrentLayer = -1;
      (void)Shot([&] { Draw.Draw(*Map, Camera, KObjects, C.Walk, false); });
      EXPECT_EQ(Map->Shape.CurrentLayer, -1.0f) << C.What;
    }
    if (C.Hidden) Map->SetLayerVisible(C.Hidden, true);
  }
}

TEST_F(ObjectPass, OpensAndClosesAsTheLoopWhateverCameBefore) {
  // Plants on layers 1 and 3; the cell of the window drawn last, in the
  // corner on layer 3, holds grass.
  auto Planted = [&] {
    Map->SetSize(3, 40, 40);
    Map->FillLayer(1, btFlat);
    Plant(1, false);
    Plant(3, false);
    Textures.Make(*Map, false);
  };
  struct TCase {
    const char* What;
    std::function<void()> Scene;
    TVector3f At;
    bool Walk;
    bool Shown = true;  // the layers shown
  };
  // What the loop opens with shows where no cell sets its own state; what
  // it closes with, where the window's last cell is see-through: the camera
  // under layer 1 at the high corner, so that cell (40, 40) of layer 3 is
  // blended without the depth test.
  const std::vector<TCase> Cases = {
      {"no layer shown",
       [&] {
         Planted();
         for (int L = 1; L <= 3; ++L) Map->SetLayerVisible(L, false);
       },
       Vec3Make(20.5f, 1.1f, 19.5f), false, false},
      {"no objects in the window",
       [&] {
         Map->SetSize(2, 40, 40);
         Map->FillLayer(1, btFlat);
         Map->PlaceObject(3, 1, 3, 0.5f, -0.5f, 0.5f, 21);
         Textures.Make(*Map, false);
       },
       Vec3Make(35.5f, 1.1f, 34.5f), false},
      {"walk transparency, the last cell see-through and empty",
       [&] {
         Planted();
         Map->ClearObjects(40, 3, 40, 0.5f, 0.5f, 0.5f, 0);
       },
       Vec3Make(39.5f, -0.5f, 39.5f), true},
      {"walk transparency, the last cell see-through with grass", Planted, Vec3Make(39.5f, -0.5f, 39.5f), true},
  };
  // The cells by the model's loop, then what another pass may leave (none
  // of it the loop's), then the objects; with the blend function left.
  auto Objects = [&](bool Renderer, bool Walk, std::array<GLint, 2>& Blend) {
    const TShot S = Shot([&] {
      Map->Draw(Camera, KBlocks, Walk, false);
      glColor4f(0.3f, 0.5f, 0.7f, 0.6f);
      glBlendFunc(GL_ZERO, GL_ONE);
      glEnable(GL_BLEND);
      glDisable(GL_DEPTH_TEST);
      glDisable(GL_CULL_FACE);
      if (Renderer)
        Draw.Draw(*Map, Camera, KObjects, Walk, false);
      else
        Map->Draw(Camera, KObjects, Walk, false);
    });
    glGetIntegerv(GL_BLEND_SRC, &Blend[0]);
    glGetIntegerv(GL_BLEND_DST, &Blend[1]);
    return S;
  };
  for (const TCase& C : Cases) {
    C.Scene();
    Look = Camera = C.At;
    for (bool Cull : {false, true}) {
      Draw.CullObjects = Cull;
      std::array<GLint, 2> LoopBlend{}, OwnBlend{};
      const TShot Loop = Objects(false, C.Walk, LoopBlend);
      const TShot Own = Objects(true, C.Walk, OwnBlend);
      if (C.Shown) {
        EXPECT_GT(Differing(Loop, Shot([] {})), Loop.Pixels.size() / 4 / 10) << C.What << ": the scene fills the view";
      }
      EXPECT_TRUE(AsTheLoop(Own, Loop)) << C.What << ", culling " << Cull;
      EXPECT_EQ(OwnBlend, LoopBlend) << C.What << ", culling " << Cull << ": the blend function";
    }
    for (int L = 1; L <= Map->Map.D0; ++L) Map->SetLayerVisible(L, true);
  }
}

TEST_F(ObjectPass, ASteadyPassLooksAtNoChunkAndAnEditAtItsChunkAlone) {
  Map->SetSize(3, 40, 40);
  Map->FillLayer(1, btFlat);
  Plant(1, false);
  Textures.Make(*Map, false);
  Look = Camera = Vec3Make(20.5f, 1.1f, 19.5f);
  const TObjectPass& Pass = Draw.Objects();
  // As the program draws them: what lies outside the view left out.
  Draw.CullObjects = true;
  // The window x 5..35, y 4..34 spans 3 x 3 chunks on each of the 3 layers.
  const TShot Before = Frame(true, false);
  EXPECT_EQ(Pass.RebuiltChunks(), 27u);
  for (int I = 0; I < 3; ++I) {
    EXPECT_TRUE(Frame(true, false) == Before) << "steady pass " << I;
    EXPECT_EQ(Pass.RebuiltChunks(), 0u) << "steady pass " << I;
  }
  // Each edit through the model: the chunk it touched is looked at again,
  // and only it, and the picture is the loop's.
  struct TEdit {
    const char* What;
    std::function<void()> Edit;
    size_t Rebuilt;
  };
  const std::vector<TEdit> Edits = {
      {"an object placed on layer 2", [&] { Map->PlaceObject(20, 2, 21, 0.5f, -0.5f, 0.5f, 21); }, 1},
      {"an object placed at a point", [&] { Map->AddObjectAt(Vec3Make(22.6f, 1.5f, 17.3f), 20); }, 1},
      {"the objects of a cell cleared", [&] { Map->ClearObjects(20, 2, 21, 0.5f, 0.5f, 0.5f, 0); }, 1},
      {"a direct write and its notice",
       [&] {
         Map->Map.Obj(1, 9, 9).Count = 0;
         Map->NoteObjectsChanged(1, 9, 9, 1, 9, 9);
       },
       1},
      {"a box across four chunks", [&] { Map->NoteObjectsChanged(1, 15, 15, 1, 16, 16); }, 4},
      {"every chunk anew", [&] { Map->NoteAllChanged(); }, 27},
  };
  TShot Last = Before;
  for (const TEdit& E : Edits) {
    E.Edit();
    const TShot Own = Frame(true, false);
    EXPECT_EQ(Pass.RebuiltChunks(), E.Rebuilt) << E.What;
    const TShot Loop = Frame(false, false);
    EXPECT_TRUE(AsTheLoop(Own, Loop)) << E.What;
    if (E.Rebuilt < 4) {
      EXPECT_GT(Differing(Own, Last), 0u) << E.What << ": the edit shows";
    }
    Frame(true, false);
    EXPECT_EQ(Pass.RebuiltChunks(), 0u) << E.What << ", the pass after";
    Last = Own;
  }
}

TEST_F(ObjectPass, ObjectsOutsideTheViewAreLeftOutWithThePixelsOfDrawingThem) {
  Map->SetSize(2, 15, 15);
  Map->FillLayer(1, btFlat);
  Plant(1, false);
  Textures.Make(*Map, false);
  for (const TVector3f At : {Vec3Make(5.5f, 1.1f, 10.5f), Vec3Make(13.5f, 1.1f, 2.5f)}) {
    Look = At;
    Draw.CullObjects = false;
    const TShot All = Frame(true, false);
    EXPECT_EQ(Draw.CulledObjectTriangles(), 0u);
    Draw.CullObjects = true;
    const TShot Culled = Frame(true, false);
    EXPECT_TRUE(Culled == All) << Differing(Culled, All) << " pixels differ; " << Culled << " against " << All;
    EXPECT_GT(Draw.CulledObjectTriangles(), 0u);
  }
  // Passes the model's loop draws leave nothing out.
  Shot([&] { Draw.Draw(*Map, Camera, KObjects, false, true); });
  EXPECT_EQ(Draw.CulledObjectTriangles(), 0u) << "ghost";
}

TEST_F(ObjectPass, WhatIsNotDrawnOnGLItselfIsTheModelsLoop) {
  // Recorded, the pass sends every call of the model's loop.
  Map->SetSize(2, 15, 15);
  Plant(1, true);
  auto Calls = [&](bool Renderer) {
    TGLRecording R;
    if (Renderer)
      Draw.Draw(*Map, Camera, KObjects, false, false);
    else
      Map->Draw(Camera, KObjects, false, false);
    return R.Recorder.Calls.size();
  };
  EXPECT_EQ(Calls(true), Calls(false));
  EXPECT_GT(Calls(true), 15u * 15u);
}

// Plants and billboards with textures of their own, whose alpha decides
// what the alpha test keeps and how the blend mixes; the captured cells in
// buffer objects (the entry points of a view's host) or client arrays.
class PlacedPlants : public ObjectPassBase, public ::testing::WithParamInterface<bool> {
protected:
  void SetUp() override {
    ObjectPassBase::SetUp();
    FKeptHost = GLBinding.Host;
    if (GetParam()) GLBinding.Host = &FHost;
    GLuint* Slots[] = {&Plants.TexCoconutTree, &Plants.TexCoconutLeaf, &Plants.TexGrass, &Plants.TexPalmTree,
                       &Plants.TexPalmLeaf,    &Plants.TexPineTree,    &Plants.TexPineLeaf};
    int Seed = 1;
    for (GLuint* Slot : Slots) *Slot = Texture(Seed++);
    // Billboard 1 blended, billboard 2 only alpha-tested.
    Plants.Obj2DCount = 2;
    for (int K = 1; K <= 2; ++K) {
      Plants.Obj2DTexture[K] = Texture(Seed++);
      Plants.Obj2DScale[K] = 1;
      Plants.Obj2DScaleX[K] = 0.6f;
      Plants.Obj2DScaleY[K] = 0.8f;
      Plants.Obj2DKind[K] = K == 1 ? Object2DBlended : Object2DWithAlpha;
    }
  }
  void TearDown() override {
    Draw.Release();
    GLBinding.Host = FKeptHost;
    glDeleteTextures(static_cast<GLsizei>(Made.size()), Made.data());
    ObjectPassBase::TearDown();
  }
  // Colours by Seed; alpha 0, a half and full in stripes.
  GLuint Texture(int Seed) {
    std::vector<uint8_t> P(16 * 16 * 4);
    for (int I = 0; I < 256; ++I) {
      P[I * 4 + 0] = static_cast<uint8_t>(40 * Seed + I);
      P[I * 4 + 1] = static_cast<uint8_t>(255 - 20 * Seed);
      P[I * 4 + 2] = static_cast<uint8_t>(I * 5);
      P[I * 4 + 3] = static_cast<uint8_t>((I % 16) / 4 == 0 ? 0 : (I % 16) / 4 == 1 ? 128 : 255);
    }
    GLuint N = 0;
    glGenTextures(1, &N);
    glBindTexture(GL_TEXTURE_2D, N);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 16, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, P.data());
    Made.push_back(N);
    return N;
  }
  // Kind on every third ground cell of a 30 x 30 map (Kind 0: each kind in turn).
  void PlantGround(int Kind) {
    Map->SetSize(2, 30, 30);
    Map->FillLayer(1, btFlat);
    const int Kinds[] = {2, 4, 20, 21, 1001, 1002};
    for (int X = 1; X <= 30; ++X)
      for (int Y = 1; Y <= 30; ++Y)
        if ((X + 2 * Y) % 3 == 0) Map->PlaceObject(X, 1, Y, 0.5f, -0.5f, 0.5f, Kind ? Kind : Kinds[(X + Y) % 6]);
    Textures.Make(*Map, false);
  }
  std::vector<GLuint> Made;
  TEglHost FHost;
  IGLContextHost* FKeptHost = nullptr;
};

INSTANTIATE_TEST_SUITE_P(Arrays, PlacedPlants, ::testing::Values(true, false),
                         [](const auto& Info) { return Info.param ? "BufferObjects" : "ClientArrays"; });

TEST_P(PlacedPlants, EveryKindGivesTheLoopsPixelsFromEveryView) {
  struct TView {
    const char* What;
    TVector3f At;
    float Pitch, Yaw;
  };
  // Inside the map, at its corners (the window clamps) and with the view's
  // edges through rows of plants.
  const std::vector<TView> Views = {
      {"middle", Vec3Make(15.5f, 1.1f, 14.5f), 30, 20},
      {"low corner", Vec3Make(2.5f, 1.1f, 3.5f), 60, 200},
      {"high corner", Vec3Make(29.5f, 1.1f, 28.5f), 10, 95},
      {"side", Vec3Make(7.2f, 1.3f, 22.7f), 45, 300},
  };
  for (int Kind : {2, 4, 20, 21, 1001, 1002, 0}) {
    PlantGround(Kind);
    for (const TView& V : Views) {
      Look = Camera = V.At;
      Plants.SetViewAngles(V.Pitch, V.Yaw);
      const std::string What = "kind " + std::to_string(Kind) + ", " + V.What;
      const TShot Loop = Frame(false, false);
      ASSERT_GT(Differing(Loop, Frame(false, false, false)), 160u * 160u / 400) << What << ": the objects show";
      const TShot Own = Frame(true, false);
      EXPECT_TRUE(AsTheLoop(Own, Loop)) << What;
      const TObjectPass& Pass = Draw.Objects();
      const bool Billboards = Kind > 1000;
      EXPECT_EQ(Pass.DrawnCells() > 0, Billboards || Kind == 0) << What << ": billboards go to the drawer";
      EXPECT_EQ(Pass.Draws() > 0, !Billboards) << What << ": the plants come from arrays";
      EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << What;
    }
  }
}

TEST_P(PlacedPlants, OnlyChangesCaptureAndTheViewDrawsTheBillboardsAlone) {
  PlantGround(0);
  const TObjectPass& Pass = Draw.Objects();
  Look = Camera = Vec3Make(15.5f, 1.1f, 14.5f);
  Frame(true, false);
  // The window x 1..30, y 1..29 on two layers: 2 x 2 chunks each.
  EXPECT_EQ(Pass.RebuiltChunks(), 8u);
  const size_t Captured = Pass.CapturedCells();
  EXPECT_GT(Captured, 100u);
  // Steady passes and other views capture nothing; the billboards are
  // drawn every pass, the rest from the arrays.
  for (const TVector3f At : {Vec3Make(15.5f, 1.1f, 14.5f), Vec3Make(12.5f, 1.4f, 17.5f), Vec3Make(20.5f, 0.9f, 9.5f)}) {
    Look = Camera = At;
    Plants.SetViewAngles(At.X, At.Z);
    EXPECT_TRUE(AsTheLoop(Frame(true, false), Frame(false, false)));
    Frame(true, false);
    EXPECT_EQ(Pass.RebuiltChunks(), 0u);
    EXPECT_EQ(Pass.CapturedCells(), 0u);
    EXPECT_GT(Pass.DrawnCells(), 0u);
    EXPECT_GT(Pass.Draws(), 0u);
  }
  // One object placed, then the cell it stands on raised: its chunk alone
  // is captured again, and only the cells of that chunk; the pictures
  // follow.
  Look = Camera = Vec3Make(15.5f, 1.1f, 14.5f);
  struct TEdit {
    const char* What;
    std::function<void()> Edit;
  };
  const std::vector<TEdit> Edits = {
      {"a tree placed", [&] { Map->PlaceObject(18, 1, 12, 0.5f, -0.5f, 0.5f, 21); }},
      {"its ground raised",
       [&] {
         Map->Map.Cell(1, 18, 12).BlockType = 2;
         Map->Map.Cell(1, 18, 12).Heights[1] = Map->Map.Cell(1, 18, 12).Heights[2] = 1;
         Map->NoteCellsChanged(1, 18, 12, 1, 18, 12);
       }},
      {"its objects removed", [&] { Map->ClearObjects(18, 1, 12, 0.5f, 0.5f, 0.5f, 0); }},
  };
  TShot Last = Frame(true, false);
  for (const TEdit& E : Edits) {
    E.Edit();
    const TShot Own = Frame(true, false);
    EXPECT_EQ(Pass.RebuiltChunks(), 1u) << E.What;
    EXPECT_GT(Pass.CapturedCells(), 0u) << E.What;
    EXPECT_LE(Pass.CapturedCells(), size_t{16 * 16}) << E.What;
    EXPECT_GT(Differing(Own, Last), 0u) << E.What << ": the edit shows";
    EXPECT_TRUE(AsTheLoop(Own, Frame(false, false))) << E.What;
    Last = Own;
  }
}

TEST_P(PlacedPlants, TreesFollowTheSwayWhileItMoves) {
  PlantGround(0);
  const TObjectPass& Pass = Draw.Objects();
  Look = Camera = Vec3Make(15.5f, 1.1f, 14.5f);
  Frame(true, false);
  const size_t Billboards = Pass.DrawnCells();
  // While the wind blows, the trees go to the drawer; once it rests they
  // are captured again, in their last sway.
  Plants.SetWind(0.3f, 0, 0.2f);
  for (int I = 0; I < 4; ++I) {
    Plants.Animate();
    EXPECT_TRUE(AsTheLoop(Frame(true, false), Frame(false, false))) << "pass " << I;
  }
  Plants.Animate();
  Frame(true, false);
  EXPECT_EQ(Pass.CapturedCells(), 0u);
  EXPECT_GT(Pass.DrawnCells(), Billboards);
  Plants.SetWind(0, 0, 0);
  Plants.Animate();
  Frame(true, false);
  EXPECT_GT(Pass.CapturedCells(), 0u);
  EXPECT_EQ(Pass.DrawnCells(), Billboards);
  EXPECT_TRUE(AsTheLoop(Frame(true, false), Frame(false, false)));
  EXPECT_EQ(Pass.CapturedCells(), 0u);
}

}  // namespace
