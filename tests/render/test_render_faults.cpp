// Faults of the renderer's caches that show in the editor's frame: each
// scene here is one where a cache that missed a change, or a path that left
// something out, gives other pixels than a renderer built afresh (where the
// question is whether the picture is current) or than the model's loop
// (where a fresh renderer would leave out the same).
#include <EGL/egl.h>
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "blockmap/ublock3d.h"
#include "render/umaprender.h"
#include "render/umaprender_cells.h"
#include "render/uobjectpass.h"
#include "render/ushadowvolumes.h"
#include "render_scene.h"
#include "scene/uiplant.h"
#include "view/ugldraw.h"
#include "view/uglview.h"

namespace {

using render_test::FillMixed;
using render_test::TEglHost;
using render_test::TTestTextures;

class RenderFaults : public render_test::MapShots {
protected:
  void SetUp() override {
    MapShots::SetUp();
    FKeptHost = GLBinding.Host;
    GLBinding.Host = &FHost;
    UseMap(std::move(Map));
  }
  void TearDown() override {
    Renderer.Release();
    GLBinding.Host = FKeptHost;
    MapShots::TearDown();
  }
  // M becomes the map drawn, with the plant drawer and a fixed sequence for
  // the objects' store.
  void UseMap(TObjPtr<Tblock3d> M) {
    Map = std::move(M);
    Map->BumpMode = false;
    Map->Plants = &Plants;
    Map->RandomInt = [](int) { return 0; };
  }
  // The frame of the kept renderer equals that of a fresh one.
  ::testing::AssertionResult Current(const TShot& Own, const TShot& Fresh) {
    if (Own == Fresh) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << Differing(Own, Fresh) << " pixels differ from a fresh renderer's; "
                                         << Own << " against " << Fresh;
  }
  TMapRenderer Renderer;
  TiPlant Plants;

private:
  TEglHost FHost;
  IGLContextHost* FKeptHost = nullptr;
};

// A texture of the map's set replaced, an entry added for an id cells
// already name, the set's pictures reloaded and the whole list made anew,
// as the editor's reload does: the next frame shows each.
TEST_F(RenderFaults, TextureChangesShowInTheNextFrame) {
  FillMixed(*Map, 3, 24, 2);
  Textures.Make(*Map, false);
  // Some faces name id 9, which the set does not hold yet.
  for (int X = 1; X <= 24; X += 2)
    for (int Y = 1; Y <= 24; ++Y) Map->SetTexture(3, X, Y, 5, 9);
  TTextureS& Set = *Map->ColorTextures->Set(1);
  struct TChange {
    const char* What;
    std::function<void()> Change;
  };
  const std::vector<TChange> Changes = {
      {"a texture replaced", [&] { Set.Slot(3, 0).TexName = Textures.Texture(3, false, 90); }},
      {"an entry added", [&] {
         const int E = Set.Add("t9");
         Set.Slot(E, 0).TexName = Textures.Texture(9, false);
       }},
      {"the set's pictures reloaded", [&] {
         for (int E = 1; E <= Set.Count; ++E) {
           std::vector<uint8_t> P = TTestTextures::Pixels(E, false, 45);
           P.resize(P.size() + TextureBufferSpare);
           Set.Pixels[E][0] = std::move(P);
           Set.Width[E][0] = Set.Height[E][0] = 16;
           Set.Size[E][0] = 16 * 16 * 4 + TextureBufferSpare;
         }
         Set.UploadImages();
         for (int E = 1; E <= Set.Count; ++E) Textures.Names.push_back(Set.GetTexName(E, 0));
       }},
      {"a texture given back and its name made again with other texels", [&] {
         // GL may hand a deleted name out again: the name alone says
         // nothing about the picture behind it.
         GLuint N = Set.GetTexName(2, 0);
         glDeleteTextures(1, &N);
         const std::vector<uint8_t> P = TTestTextures::Pixels(6, true, 120);
         glBindTexture(GL_TEXTURE_2D, N);
         glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
         glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
         glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 16, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, P.data());
         Set.Touch();  // as an upload into the set does
       }},
      {"the list made anew", [&] {
         TTextureWrapper& W = *Map->ColorTextures;
         W.Clear();
         const int G = W.AddGroup("cells", "", 1, 16, 0);
         for (int Id = 1; Id <= 9; ++Id) W.Set(G)->Slot(W.Set(G)->Add("t"), 0).TexName = Textures.Texture(10 - Id, false);
       }},
  };
  TShot Last = EditorFrame(&Renderer, Camera);
  for (const TChange& C : Changes) {
    C.Change();
    const TShot Own = EditorFrame(&Renderer, Camera);
    EXPECT_TRUE(Current(Own, FreshFrame(Camera))) << C.What;
    EXPECT_GT(Differing(Own, Last), Bound(Own)) << C.What << ": the change shows";
    Last = Own;
  }
}

// Placed objects stand on the walking height of their cell, which reads the
// cell, the cell below it and the land of layer 1 under them: an edit of any
// of these moves them in the next frame.
TEST_F(RenderFaults, ObjectsFollowTheCellsTheyStandOn) {
  Map->SetSize(3, 20, 20);
  Map->FillLayer(1, btLand);
  // Objects on layer 3, by column: on a plain slope there (x 0 mod 3), on
  // one of layer 2 below it (1 mod 3), or over the land of layer 1, raised
  // above them both (2 mod 3).
  for (int X = 1; X <= 20; ++X)
    for (int Y = 1; Y <= 20; ++Y) {
      if (X % 3 == 2) {
        for (int K = 1; K <= 4; ++K) Map->Map.Cell(1, X, Y).Heights[K] = 4;
        continue;
      }
      TBlockCell& C = Map->Map.Cell(X % 3 == 0 ? 3 : 2, X, Y);
      C.BlockType = btSlope;
      for (int K = 1; K <= 4; ++K) C.Heights[K] = -0.5f;
      for (int K = 0; K <= 6; ++K) C.TextureIds[K] = 1 + (X + K) % 8;
    }
  Map->NoteAllChanged();
  Textures.Make(*Map, false);
  const int Kinds[] = {2, 4, 20, 21, 22};
  for (int X = 1; X <= 20; ++X)
    for (int Y = 1; Y <= 20; ++Y)
      if ((X + 2 * Y) % 2 == 0) Map->PlaceObject(X, 3, Y, 0.5f, -0.5f, 0.5f, Kinds[(X + Y) % 5]);
  Camera = Look = Vec3Make(10.5f, 1.5f, 10.5f);
  struct TEdit {
    const char* What;
    std::function<void()> Edit;
  };
  // On the columns of one kind in view.
  auto Columns = [&](int Kind, auto&& Cell) {
    for (int X = 4; X <= 17; ++X)
      for (int Y = 4; Y <= 17; ++Y)
        if (X % 3 == Kind) Cell(X, Y);
  };
  const std::vector<TEdit> Edits = {
      {"the cells they stand on",
       [&] {
         Columns(0, [&](int X, int Y) {
           for (int K = 1; K <= 4; ++K) Map->Map.Cell(3, X, Y).Heights[K] = 0.5f;
         });
         Map->NoteCellsChanged(3, 4, 4, 3, 17, 17);
       }},
      {"the cells below them",
       [&] {
         Columns(1, [&](int X, int Y) {
           for (int K = 1; K <= 4; ++K) Map->Map.Cell(2, X, Y).Heights[K] = 1;
         });
         Map->NoteCellsChanged(2, 4, 4, 2, 17, 17);
       }},
      {"the land of layer 1", [&] { Columns(2, [&](int X, int Y) { Map->ModifyLand(1, X, Y, 0.5f, 0.5f, 4); }); }},
  };
  TShot Last = EditorFrame(&Renderer, Camera);
  for (const TEdit& E : Edits) {
    E.Edit();
    const TShot Own = EditorFrame(&Renderer, Camera);
    EXPECT_TRUE(Current(Own, FreshFrame(Camera))) << E.What;
    EXPECT_GT(Differing(Own, Last), Bound(Own)) << E.What << ": the edit shows";
    Last = Own;
  }
}

// A map whose cells draw their objects with what the object pass cannot
// keep (a quad strip, as of a marker over each): those cells are drawn by
// the model's code every pass, in their place.
class TMarkedMap : public Tblock3d {
  friend class TObjRoot;

public:
  void DrawCellObjects(int Layer, int X, int Y) const override {
    Tblock3d::DrawCellObjects(Layer, X, Y);
    if (Map.Obj(Layer, X, Y).Count <= 0) return;
    IGLDraw& G = GLDraw();
    G.Color3f(0.9f, 0.2f, 0.6f);
    G.Begin(GL_QUAD_STRIP);
    G.Normal3f(0, 1, 0);
    G.TexCoord2f(0, 0);
    for (float Z : {0.1f, 0.9f})
      for (float XX : {0.1f, 0.9f}) G.Vertex3f(XX, 0.3f, Z);
    G.End();
    G.Color3f(1, 1, 1);
  }

protected:
  TMarkedMap() = default;
};

TEST_F(RenderFaults, ObjectCellsTheCaptureCannotKeepAreDrawnEveryPass) {
  UseMap(TObjRoot::Create<TMarkedMap>());
  Map->SetSize(2, 20, 20);
  Map->FillLayer(1, btFlat);
  Textures.Make(*Map, false);
  for (int X = 1; X <= 20; ++X)
    for (int Y = 1; Y <= 20; ++Y)
      if ((X + Y) % 2 == 0) Map->PlaceObject(X, 1, Y, 0.5f, -0.5f, 0.5f, (X * 3 + Y) % 2 ? 2 : 21);
  Camera = Look = Vec3Make(10.5f, 1.1f, 10.5f);
  const TShot Loop = EditorFrame(nullptr, Camera);
  for (int Pass = 0; Pass < 2; ++Pass) {
    const TShot Own = EditorFrame(&Renderer, Camera);
    EXPECT_LE(Differing(Own, Loop), Bound(Own)) << "pass " << Pass;
    EXPECT_GT(Renderer.Objects().DrawnCells(), 100u) << "pass " << Pass;
  }
}

// A map whose marked cells draw, after the cell itself, what the captures
// cannot keep: in the block pass a quad strip over the cell, in the shadow
// pass a choice of texture unit 0 (already the active one, so nothing drawn
// changes). Hide leaves the marked cells out of that pass, as a path that
// forgot them would.
class TUnkeptMap : public Tblock3d {
  friend class TObjRoot;

public:
  bool InShadowPass = false;  // the pass the marks are in
  bool Hide = false;
  bool Marked(int Layer, int X, int Y) const {
    const int Type = Map.Cell(Layer, X, Y).BlockType;
    return Layer >= 2 && (X + Y) % 2 == 0 && Type != 0 && !IsSwingingDoorType(Type);
  }
  void DrawCell(TShapeContext& C, int Layer, int X, int Y) const override {
    const bool Mark = C.ShadowPass == InShadowPass && Marked(Layer, X, Y);
    if (Mark && Hide) return;
    Tblock3d::DrawCell(C, Layer, X, Y);
    if (!Mark) return;
    IGLDraw& G = GLDraw();
    if (C.ShadowPass) {
      G.ActiveTexture(GL_TEXTURE0);
      return;
    }
    G.Color3f(0.9f, 0.2f, 0.6f);
    G.Begin(GL_QUAD_STRIP);
    G.Normal3f(0, 1, 0);
    G.TexCoord2f(0, 0);
    for (float Z : {0.05f, 0.95f})
      for (float XX : {0.05f, 0.95f}) G.Vertex3f(XX, 1.05f, Z);
    G.End();
    G.Color3f(1, 1, 1);
  }

protected:
  TUnkeptMap() = default;
};

// Cells the block pass's meshes or the captured volumes cannot reproduce
// are emitted every pass by the model's code, in their place: the frame is
// the loop's, and the passes say they emitted each marked cell in the window.
TEST_F(RenderFaults, CellsTheCapturesCannotKeepAreEmittedEveryPass) {
  TObjPtr<TUnkeptMap> Own = TObjRoot::Create<TUnkeptMap>();
  TUnkeptMap& M = *Own;
  UseMap(std::move(Own));
  FillMixed(M, 3, 24, 1);
  for (int X = 1; X <= 24; ++X)
    for (int Y = 1; Y <= 24; ++Y) M.Map.Cell(1, X, Y).BlockType = btFlat;
  M.NoteAllChanged();
  Textures.Make(M, false);
  // A light low in strength, whose volumes the captured ones match.
  M.LightVector = Vec3Make(0.02f, -0.05f, -0.01f);
  Camera = Look = Vec3Make(12.5f, 1.2f, 12.5f);
  const Tblock3d::TDrawWindow W = M.DrawWindow(Camera);
  size_t Marks = 0;
  for (int L = W.L1; L <= W.L2; ++L)
    for (int X = W.X1; X <= W.X2; ++X)
      for (int Y = W.Y1; Y <= W.Y2; ++Y) Marks += M.Marked(L, X, Y) ? 1 : 0;
  ASSERT_GT(Marks, 100u);
  struct TCase {
    const char* What;
    bool Shadow;
    std::function<size_t()> Emitted;
  };
  const std::vector<TCase> Cases = {
      {"block pass", false, [&] { return Renderer.Cells().Stats().CellsEmitted; }},
      {"shadow pass", true, [&] { return Renderer.ShadowVolumes().Stats().CellsEmitted; }},
  };
  for (const TCase& C : Cases) {
    Renderer.Release();
    M.InShadowPass = C.Shadow;
    const TShot Loop = EditorFrame(nullptr, Camera, false, C.Shadow);
    M.Hide = true;
    const TShot Left = EditorFrame(nullptr, Camera, false, C.Shadow);
    M.Hide = false;
    ASSERT_GT(Differing(Loop, Left), 4 * Bound(Loop)) << C.What << ": the marked cells show";
    for (int Pass = 0; Pass < 2; ++Pass) {
      EXPECT_LE(Differing(EditorFrame(&Renderer, Camera, false, C.Shadow), Loop), Bound(Loop))
          << C.What << ", pass " << Pass;
      EXPECT_EQ(C.Emitted(), Marks) << C.What << ", pass " << Pass;
    }
  }
}

// A swinging door's leaf reaches out of the box it has in any one phase, on
// both horizontal axes: a row of doors just behind the near plane, whose
// leaves swing through it toward the eye, shows them.
TEST_F(RenderFaults, DoorLeavesSwingingIntoTheViewAreDrawn) {
  struct TCase {
    const char* What;
    bool AlongX;  // the row runs along x, the leaves swing along z
    float Turn;   // of the view about y: toward +z, or toward +x
    TVector3f Eye;
  };
  const std::vector<TCase> Cases = {
      {"leaves swinging along z", true, 180, Vec3Make(15.5f, 2, 19.6f)},
      {"leaves swinging along x", false, -90, Vec3Make(21.4f, 2, 15.5f)},
  };
  const Tblock3d::TDrawPass Blocks{.Blocks = true, .Objects = false, .Shadow = false};
  const TVector3f At = Vec3Make(15.5f, 1.2f, 15.5f);
  for (const TCase& C : Cases) {
    // Nothing but the doors, so that the leaves alone make the picture.
    Map->SetSize(2, 30, 30);
    for (int K = 1; K <= 30; ++K) {
      TBlockCell& Cell = C.AlongX ? Map->Map.Cell(2, K, 20) : Map->Map.Cell(2, 20, K);
      Cell.BlockType = 55;
      Cell.Heights[0] = C.AlongX ? 0 : 1;
      for (int F = 0; F <= 6; ++F) Cell.TextureIds[F] = 1 + (K + F) % 8;
    }
    Map->NoteAllChanged();
    Textures.Make(*Map, false);
    auto From = [&](auto&& Draw) {
      return Shot([&] {
        glLoadIdentity();
        glRotatef(C.Turn, 0, 1, 0);
        glTranslatef(-C.Eye.X, -C.Eye.Y, -C.Eye.Z);
        Draw();
      });
    };
    for (float Phase : {0.6f, 1.0f}) {
      Map->AnimPhase = Phase;
      const TShot Loop = From([&] { Map->Draw(At, Blocks, false, false); });
      const TShot Own = From([&] { Renderer.Draw(*Map, At, Blocks, false, false); });
      ASSERT_GT(Differing(Loop, Shot([] {})), 4 * Bound(Loop)) << C.What << ", phase " << Phase << ": leaves in view";
      EXPECT_LE(Differing(Own, Loop), Bound(Own)) << C.What << ", phase " << Phase;
    }
  }
}

// Under a light low in strength the volumes are short: those of the cells
// above the floor end above it, wholly inside the box the volumes are cut
// to, and are sent as the loop emits them, every side wall with them.
TEST_F(RenderFaults, ShortVolumesInsideTheBoxDarkenAsEmittedOnes) {
  FillMixed(*Map, 3, 24, 1);
  for (int X = 1; X <= 24; ++X)
    for (int Y = 1; Y <= 24; ++Y) Map->Map.Cell(1, X, Y).BlockType = btFlat;
  Map->NoteAllChanged();
  Textures.Make(*Map, false);
  Camera = Look = Vec3Make(12.5f, 1.2f, 12.5f);
  for (const TVector3f Light : {Vec3Make(0.01f, -0.03f, 0.02f), Vec3Make(0.02f, -0.05f, -0.01f),
                                Vec3Make(-0.04f, -0.06f, 0.03f)}) {
    Map->LightVector = Light;
    const std::string What = "light " + std::to_string(Light.X) + " " + std::to_string(Light.Y) + " " +
                             std::to_string(Light.Z);
    const TShot Loop = EditorFrame(nullptr, Camera, false, true);
    ASSERT_GT(Differing(Loop, EditorFrame(nullptr, Camera)), 10 * Bound(Loop)) << What << ": shadows fall in view";
    for (int Pass = 0; Pass < 2; ++Pass)
      EXPECT_LE(Differing(EditorFrame(&Renderer, Camera, false, true), Loop), Bound(Loop)) << What << ", pass " << Pass;
  }
}


// Under a thin wall standing on its plate the wall's underside lies in the
// plate's: two coplanar faces of one cell, each with the under side's
// texture stretched over its own extent. Which of the two shows is decided
// by the last bits of their depths, and the loop (each cell placed by GL's
// matrices from template corners) and the renderer (corners placed in the
// world on the CPU) round differently; with the eye close below the plate
// the tie fills a large part of the view. The error of a depth is affine
// over a triangle, so the winner stays the same over whole triangles and a
// small move of the view keeps it. Where the pictures differ, the plate
// drawn alone reaches the same depth, and one picture shows the plate's
// pixel and the other that of the cell without its plate (the wall alone,
// for the type that has one); everywhere else they agree within the bound.
TEST_F(RenderFaults, UndersidesOfAWallOnItsPlateTieOnlyWhereTheyMeet) {
  Textures.Make(*Map, false);
  Map->AnimPhase = 0.3f;
  auto Depths = [] {
    std::vector<uint32_t> D(160 * 160);
    glReadPixels(0, 0, 160, 160, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, D.data());
    return D;
  };
  struct TFrames {
    TShot Own, Loop;
    std::vector<uint32_t> OwnDepth, LoopDepth;
  };
  auto Frames = [&](int Type) {
    Map->SetSize(3, 5, 5);
    TBlockCell& C = Map->Map.Cell(2, 3, 3);
    C.BlockType = Type;
    C.Heights[0] = 1;  // facing east: the wall along the cell's east side
    for (int K = 0; K <= 6; ++K) C.TextureIds[K] = 1 + K;
    Map->NoteAllChanged();
    TFrames F;
    F.Own = EditorFrame(&Renderer, Camera);
    F.OwnDepth = Depths();
    F.Loop = EditorFrame(nullptr, Camera);
    F.LoopDepth = Depths();
    return F;
  };
  auto Near = [](uint32_t A, uint32_t B) {
    // 24 bits of depth in the high bits: within 16 steps.
    return (A >> 8) + 16 >= (B >> 8) && (B >> 8) + 16 >= (A >> 8) && A != 0xffffffffu;
  };
  auto Same = [](const TShot& A, const TShot& B, size_t I) { return std::memcmp(&A.Pixels[I * 4], &B.Pixels[I * 4], 4) == 0; };
  // Below the plate of the cell (2, 3, 3), under its wall, looking east and up.
  for (const TVector3f Eye : {Vec3Make(3.8f, 0.9f, 3.5f), Vec3Make(3.8f, 0.95f, 3.2f)}) {
    Camera = Look = Eye;
    Close = TCloseView{Eye, Vec3Make(Eye.X + 1, Eye.Y + 0.2f, Eye.Z)};
    const std::string At = "eye " + std::to_string(Eye.X) + " " + std::to_string(Eye.Y) + " " + std::to_string(Eye.Z);
    const TFrames Plate = Frames(btFlat);
    const TFrames Wall = Frames(43);
    EXPECT_LE(Differing(Plate.Own, Plate.Loop), Bound(Plate.Own)) << At << ": the plate alone";
    EXPECT_LE(Differing(Wall.Own, Wall.Loop), Bound(Wall.Own)) << At << ": the wall alone";
    for (int Type : {46, 49, 50}) {
      const TFrames F = Frames(Type);
      size_t Tied = 0, Other = 0;
      for (size_t I = 0; I < F.Own.Pixels.size() / 4; ++I) {
        if (Same(F.Own, F.Loop, I)) continue;
        const bool AtPlate = Near(F.OwnDepth[I], Plate.OwnDepth[I]) && Near(F.LoopDepth[I], Plate.LoopDepth[I]);
        const bool OwnPlate = Same(F.Own, Plate.Own, I), LoopPlate = Same(F.Loop, Plate.Loop, I);
        // With the wall alone to compare with: the other picture shows it.
        const bool OtherIsWall = Type != 46 || (OwnPlate ? Same(F.Loop, Wall.Loop, I) : Same(F.Own, Wall.Own, I));
        if (AtPlate && OwnPlate != LoopPlate && OtherIsWall)
          ++Tied;
        else
          ++Other;
      }
      EXPECT_GT(Tied, Bound(F.Own)) << At << ", type " << Type << ": the tie is in view";
      EXPECT_LE(Other, Bound(F.Own)) << At << ", type " << Type << ", " << Tied << " pixels tied";
    }
  }
}

}  // namespace
