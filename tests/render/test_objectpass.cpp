// The renderer's pass of placed objects against the model's own loop: the
// same pixels, current values and counted pushes whatever the window, the
// layers shown and walk transparency; the primitives outside the view left
// out without a pixel changing.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "blockmap/ublock3d.h"
#include "render/umaprender.h"
#include "render/uobjectpass.h"
#include "render_scene.h"
#include "scene/uiplant.h"
#include "view/ugldraw.h"

namespace {

using render_test::MapShots;

// The share of a picture's pixels that may differ from the loop's, by any
// amount: where placing the corners on the CPU moves a polygon edge or a
// depth tie by a rounding.
constexpr double KMaxDifferingShare = 0.005;

constexpr Tblock3d::TDrawPass KObjects{.Blocks = false, .Objects = true, .Shadow = false};
constexpr Tblock3d::TDrawPass KBlocks{.Blocks = true, .Objects = false, .Shadow = false};

class ObjectPass : public MapShots {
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
  TShot Frame(bool Renderer, bool Walk) {
    return Shot([&] {
      Map->Draw(Camera, KBlocks, Walk, false);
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
    return ::testing::AssertionFailure() << N << " pixels differ (at most " << Bound << " may); " << Own
                                         << " against " << Loop;
  }
  TiPlant Plants;
  TMapRenderer Draw;
};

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
    }
    if (C.Hidden) Map->SetLayerVisible(C.Hidden, true);
  }
}

TEST_F(ObjectPass, ASteadyPassLooksAtNoChunkAndAnEditAtItsChunkAlone) {
  Map->SetSize(3, 40, 40);
  Map->FillLayer(1, btFlat);
  Plant(1, false);
  Textures.Make(*Map, false);
  Look = Camera = Vec3Make(20.5f, 1.1f, 19.5f);
  const TObjectPass& Pass = Draw.Objects();
  // What the chunks hold, apart from leaving primitives out (the test below).
  Draw.CullObjects = false;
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

}  // namespace
