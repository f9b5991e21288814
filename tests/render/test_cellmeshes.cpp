// The renderer's block pass from meshes of many cells against the model's
// own loop emitting every cell: the pictures on the headless context (with
// buffer objects and with client arrays), the draw window within chunks,
// chunks outside the view, the cells emitted every pass, and the passes that
// stay the loop's.
#include <EGL/egl.h>
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <vector>

#include "support/glrecorder.h"
#include "blockmap/ublock3d.h"
#include "render/umaprender.h"
#include "render/umaprender_cells.h"
#include "render_scene.h"
#include "view/uglcontext.h"
#include "view/uglcounter.h"
#include "view/ugldraw.h"
#include "view/uglview.h"

namespace {

using render_test::KMaxDifferingShare;
using render_test::TEglHost;
using render_test::FillMixed;

// With buffer objects (the entry points of a view's host), or client arrays.
class CellMeshes : public render_test::MapShots, public ::testing::WithParamInterface<bool> {
protected:
  void SetUp() override {
    MapShots::SetUp();
    FKeptHost = GLBinding.Host;
    if (GetParam()) GLBinding.Host = &FHost;
  }
  void TearDown() override {
    Renderer.Release();
    GLBinding.Host = FKeptHost;
    MapShots::TearDown();
  }
  TShot Emitting(const TVector3f& At) {
    return Shot([&] { Map->Draw(At, Cells, false, false); });
  }
  TShot Meshes(const TVector3f& At) {
    return Shot([&] { Renderer.Draw(*Map, At, Cells, false, false); });
  }
  // The block pass from the meshes, twice (building, then from what was
  // built), against emitting: within the bound of differing pixels, and
  // leaving GL as emitting leaves it.
  void ExpectAsEmitting(const char* What, const TVector3f& At) {
    const TShot Direct = Emitting(At);
    ASSERT_GT(Differing(Direct, Shot([] {})), Direct.Pixels.size() / 4 / 5) << What << ": the scene fills the view";
    for (int Frame = 0; Frame < 2; ++Frame) {
      const TShot Mesh = Meshes(At);
      const size_t Bound = static_cast<size_t>(KMaxDifferingShare * static_cast<double>(Mesh.Pixels.size() / 4));
      EXPECT_LE(Differing(Mesh, Direct), Bound) << What << ", frame " << Frame;
      EXPECT_EQ(Mesh.Texture, Direct.Texture) << What;
      for (size_t K = 0; K < Mesh.Current.size(); ++K)
        EXPECT_FLOAT_EQ(Mesh.Current[K], Direct.Current[K]) << What << ", current value " << K;
      EXPECT_EQ(Mesh.Blend, Direct.Blend);
      EXPECT_EQ(Mesh.Depth, Direct.Depth);
      EXPECT_EQ(Mesh.Cull, Direct.Cull);
      EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY)) << What;
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << What;
  }
  const Tblock3d::TDrawPass Cells{.Blocks = true, .Objects = false, .Shadow = false};
  TEglHost FHost;
  IGLContextHost* FKeptHost = nullptr;
  TMapRenderer Renderer;
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Arrays, CellMeshes, ::testing::Values(true, false),
                         [](const auto& Info) { return Info.param ? "BufferObjects" : "ClientArrays"; });

TEST_P(CellMeshes, GiveThePicturesOfEmittingOnEveryKindOfCell) {
  FillMixed(*Map, 3, 15);
  Textures.Make(*Map, false);
  ExpectAsEmitting("mixed cells", Camera);
  FillMixed(*Map, 3, 15, 0, true);
  ExpectAsEmitting("repeating cells", Camera);
  // Land cells colour each corner by its height.
  for (int X = 1; X <= 15; ++X)
    for (int Y = 1; Y <= 15; ++Y) {
      TBlockCell& C = Map->Map.Cell(1, X, Y);
      C.BlockType = btLand;
      for (int K = 1; K <= 4; ++K) C.Heights[K] = 1 - 0.37f * static_cast<float>((X * K + Y) % 11);
    }
  Map->NoteCellsChanged(1, 1, 1, 1, 15, 15);
  ExpectAsEmitting("land", Camera);
  FillMixed(*Map, 4, 15, 5);
  Textures.Make(*Map, true);
  ExpectAsEmitting("keyed textures", Camera);
  // Few draws: a chunk costs about one a texture and colour, far fewer
  // than its cells.
  const TCellMeshes::TStats& S = Renderer.Cells().Stats();
  EXPECT_GT(S.ChunksDrawn, 0u);
  EXPECT_LE(S.Draws, S.ChunksDrawn * 16);
  EXPECT_GT(Renderer.MeshBytes(), 0u);
}

TEST_P(CellMeshes, DrawOnlyTheWindowsCellsOfAChunkPartlyInsideIt) {
  // The window x 5..35, y 2..32 around (20, 17) cuts chunks in both
  // directions; seen from high above, every cell outside it would show.
  FillMixed(*Map, 2, 40, 3);
  Textures.Make(*Map, false);
  const TVector3f At = Vec3Make(20.5f, 1, 17.5f);
  auto From = [&](auto&& Draw) {
    return Shot([&] {
      glMatrixMode(GL_PROJECTION);
      glLoadIdentity();
      glFrustum(-1, 1, -1, 1, 1, 200);
      glMatrixMode(GL_MODELVIEW);
      glLoadIdentity();
      glTranslatef(0, 0, -45);
      glRotatef(70, 1, 0, 0);
      glTranslatef(-20, -2, -20);
      Draw();
    });
  };
  const TShot Direct = From([&] { Map->Draw(At, Cells, false, false); });
  const TShot Mesh = From([&] { Renderer.Draw(*Map, At, Cells, false, false); });
  EXPECT_LE(Differing(Mesh, Direct), static_cast<size_t>(KMaxDifferingShare * 160 * 160));
  // All of it, camera near the map's corner: the window clamps.
  const TVector3f Corner = Vec3Make(2.5f, 1, 38.5f);
  EXPECT_LE(Differing(From([&] { Renderer.Draw(*Map, Corner, Cells, false, false); }),
                      From([&] { Map->Draw(Corner, Cells, false, false); })),
            static_cast<size_t>(KMaxDifferingShare * 160 * 160));
  // Hidden layers are left out.
  Map->SetLayerVisible(2, false);
  EXPECT_LE(Differing(From([&] { Renderer.Draw(*Map, At, Cells, false, false); }),
                      From([&] { Map->Draw(At, Cells, false, false); })),
            static_cast<size_t>(KMaxDifferingShare * 160 * 160));
}

TEST_P(CellMeshes, LeaveOutChunksOutsideTheView) {
  FillMixed(*Map, 3, 40);
  Textures.Make(*Map, false);
  // Looking at one side of the window from near its edge.
  Look = Vec3Make(12.5f, 1.1f, 24.5f);
  const TVector3f At = Vec3Make(20.5f, 1.2f, 20.5f);
  ExpectAsEmitting("a side in view", At);
  const TCellMeshes::TStats& S = Renderer.Cells().Stats();
  EXPECT_GT(S.ChunksDrawn, 0u);
  EXPECT_LT(S.ChunksDrawn, 3u * 9);
}

// A swinging door's shape follows the phase: each pass places the doors of
// its window in their phase (turning what the phase turns, from one capture),
// drawn as arrays, none emitted. Doors that no phase brings into the view
// are left out, and a leaf swinging in from outside it is drawn.
TEST_P(CellMeshes, CaptureSwingingDoorsEveryPass) {
  Map->SetSize(2, 15, 15);
  Map->FillLayer(1, btFlat);
  const int Doors[] = {49, 50, 51, 54, 55};
  for (int X = 1; X <= 15; ++X)
    for (int Y = 1; Y <= 15; Y += 2) {
      TBlockCell& C = Map->Map.Cell(2, X, Y);
      C.BlockType = Doors[(X + Y) % 5];
      C.Heights[0] = static_cast<float>(X % 4);
      for (int K = 0; K <= 6; ++K) C.TextureIds[K] = 1 + (X + K) % 8;
    }
  Map->NoteAllChanged();
  Textures.Make(*Map, false);
  struct TView {
    const char* What;
    TVector3f Look;
    bool Whole;  // nearly every door in view
  };
  size_t InWhole = 0;  // the doors placed in the whole view
  for (const TView& V : {TView{"doors", Vec3Make(7.3f, 1.1f, 7.6f), true},
                         TView{"doors at the view's edge", Vec3Make(3.5f, 1.1f, 12.5f), false}}) {
    Look = V.Look;
    for (float Phase : {-1.0f, -0.6f, -0.2f, 0.3f, 0.5f, 0.9f, 1.0f}) {
      Map->AnimPhase = Phase;
      ExpectAsEmitting(V.What, Camera);
      const TCellMeshes::TStats& S = Renderer.Cells().Stats();
      EXPECT_EQ(S.DoorsCaptured, 0u) << "every door here only turns";
      const size_t Placed = S.DoorsTurned;
      EXPECT_LE(Placed, 15u * 8) << V.What;
      if (V.Whole) {
        EXPECT_GE(Placed, 15u * 7) << V.What;
        InWhole = std::max(InWhole, Placed);
      } else {
        EXPECT_LT(Placed, InWhole) << V.What;
        EXPECT_GT(Placed, 0u) << V.What;
      }
      EXPECT_EQ(S.CellsEmitted, 0u);
    }
  }
}

TEST_P(CellMeshes, LeaveWalkTransparencyGhostsOffsetsBumpModeAndRecordingToTheLoop) {
  FillMixed(*Map, 3, 15, 2);
  Textures.Make(*Map, false);
  auto Same = [&](const char* What, auto&& Draw) {
    const size_t Before = Renderer.Cells().Stats().ChunksBuilt;
    const TShot Direct = Shot([&] { Draw(*Map, false); });
    const TShot Mesh = Shot([&] { Draw(*Map, true); });
    EXPECT_EQ(Differing(Mesh, Direct), 0u) << What;
    EXPECT_EQ(Renderer.Cells().Stats().ChunksBuilt, Before) << What;
  };
  auto Pass = [&](Tblock3d& M, bool ByRenderer, const TVector3f& At, bool Walk, bool Ghost) {
    if (ByRenderer)
      Renderer.Draw(M, At, Cells, Walk, Ghost);
    else
      M.Draw(At, Cells, Walk, Ghost);
  };
  Same("walk transparency", [&](Tblock3d& M, bool R) { Pass(M, R, Vec3Make(7.5f, 0.5f, 7.5f), true, false); });
  Same("ghost at an offset", [&](Tblock3d& M, bool R) {
    M.SetDrawOffset(1, 2, -1);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    Pass(M, R, Camera, false, true);
    M.SetDrawOffset(0, 0, 0);
  });
  Map->BumpMode = true;
  Same("bump mode", [&](Tblock3d& M, bool R) { Pass(M, R, Camera, false, false); });
  Map->BumpMode = false;
  // Recorded, every cell is emitted.
  TGLRecording Rec;
  Renderer.Draw(*Map, Camera, Cells, false, false);
  EXPECT_GT(Rec.Recorder.Primitives.size(), 100u);
  EXPECT_EQ(Renderer.Cells().Stats().ChunksBuilt, 0u);
}

TEST_P(CellMeshes, ASteadyPassReadsNoCellAndAnEditRebuildsItsChunk) {
  FillMixed(*Map, 3, 40, 1);
  Textures.Make(*Map, false);
  const TVector3f At = Vec3Make(20.5f, 1.2f, 20.5f);
  Look = Vec3Make(20.5f, 1.1f, 21.5f);
  const TCellMeshes::TStats& S = Renderer.Cells().Stats();
  Meshes(At);
  const size_t Built = S.CellsCaptured;
  EXPECT_GT(Built, 0u);
  for (int Frame = 0; Frame < 3; ++Frame) Meshes(At);
  EXPECT_EQ(S.CellsCaptured, Built) << "steady passes capture nothing";

  // One edit: its chunk (layer 2, cells x 16..31, y 16..31) is captured again,
  // and only it (its swinging doors are captured every pass anyway).
  Map->SetBlock(2, 20, 21, 1, btWall);
  size_t InChunk = 0;
  for (int X = 16; X <= 31; ++X)
    for (int Y = 16; Y <= 31; ++Y) {
      const int Type = Map->Map.Cell(2, X, Y).BlockType;
      InChunk += Type != 0 && !Tblock3d::IsSwingingDoorType(Type) ? 1 : 0;
    }
  Meshes(At);
  EXPECT_EQ(S.CellsCaptured - Built, InChunk);
  ExpectAsEmitting("after one edit", At);
  EXPECT_EQ(S.CellsCaptured - Built, InChunk);
}

// Undo and redo write the grid through the history: the meshes follow them
// at once, as the emitting loop does. A single cell changes too few pixels
// for the bound against emitting to tell a stale chunk: the pass from the
// kept meshes equals that of meshes built afresh, exactly.
TEST_P(CellMeshes, UndoAndRedoShowAtOnce) {
  FillMixed(*Map, 3, 40, 1);
  Textures.Make(*Map, false);
  const TVector3f At = Vec3Make(20.5f, 1.2f, 20.5f);
  Look = Vec3Make(20.5f, 1.1f, 21.5f);
  auto Fresh = [&] {
    TMapRenderer Built;
    const TShot S = Shot([&] { Built.Draw(*Map, At, Cells, false, false); });
    Built.Release();
    return S;
  };
  auto ExpectCurrent = [&](const char* What) {
    const TShot Own = Meshes(At), Afresh = Fresh();
    EXPECT_TRUE(Own == Afresh) << What << ": " << Differing(Own, Afresh) << " pixels differ; " << Own << " against "
                               << Afresh;
    return Own;
  };
  Meshes(At);
  Map->EnableHistory();
  const TShot Before = ExpectCurrent("before the edit");
  Map->SetBlock(2, 20, 21, 1, btWall);
  const TShot Edited = ExpectCurrent("after the edit");
  ExpectAsEmitting("after the edit", At);
  EXPECT_GT(Differing(Edited, Before), 0u) << "the edit shows";
  ASSERT_GE(Map->History->Undo(Map->Map), 0);
  EXPECT_TRUE(ExpectCurrent("after undo") == Before);
  ExpectAsEmitting("after undo", At);
  ASSERT_GE(Map->History->Redo(Map->Map), 0);
  EXPECT_TRUE(ExpectCurrent("after redo") == Edited);
  ExpectAsEmitting("after redo", At);
}

// Opaque cells go nearest the eye first, the eye taken from the modelview
// matrix (not the camera target the window is around), chunk by chunk and
// row by row within a chunk; layer L spans y from L - 1 to L. With the depth
// test letting every fragment through, what is sent last shows: where the
// nearer cells cover the farther ones, the farther ones are seen when the
// nearer went first, exactly as the farther ones drawn alone.
TEST_P(CellMeshes, SendTheCellsNearestTheEyeFirst) {
  struct TCase {
    const char* What;
    int Layers;
    // The near and the far cells: (layer, x, y) boxes of one type and texture.
    struct TBox {
      int L1, L2, X1, X2, Y1, Y2, Type, Texture;
    } Near, Far;
    TVector3f Target;
    // The eye, the turn that looks from it, and the view's half width at distance 1.
    TVector3f Eye;
    float Angle, AX, AY;
    double Half;
    // Rows of one batch: ordered where one draw sends several ranges (with
    // the host's entry points), else sent as one range in their order.
    bool Rows = false;
  };
  const TCase Cases[] = {
      // The target lies in the far chunk.
      {"chunks along x", 4, {1, 4, 24, 24, 1, 15, btWall, 2}, {1, 4, 8, 8, 1, 15, btWall, 5}, Vec3Make(10.5f, 0.5f, 8.5f),
       Vec3Make(40, 2, 8.5f), -90, 0, 1, 0.07},
      // The eye inside layer 3 looks down on its plates and those of layer 2.
      {"layers", 4, {3, 3, 1, 16, 1, 16, btFlat, 3}, {2, 2, 1, 16, 1, 16, btFlat, 6}, Vec3Make(8.5f, 0.5f, 8.5f),
       Vec3Make(8.5f, 2.9f, 8.5f), 90, 1, 0, 0.5},
      // Two rows of one chunk, one texture: a batch's rows nearest first.
      {"rows of a chunk", 4, {1, 4, 1, 15, 13, 13, btWall, 4}, {1, 4, 1, 15, 3, 3, btWall, 4}, Vec3Make(8.5f, 0.5f, 8.5f),
       Vec3Make(8.5f, 2, 40), 0, 0, 1, 0.07, true},
  };
  Textures.Make(*Map, false);
  for (const TCase& T : Cases) {
    if (T.Rows && !GetParam()) continue;
    auto Put = [&](const TCase::TBox& B, bool On) {
      for (int L = B.L1; L <= B.L2; ++L)
        for (int X = B.X1; X <= B.X2; ++X)
          for (int Y = B.Y1; Y <= B.Y2; ++Y) {
            TBlockCell& C = Map->Map.Cell(L, X, Y);
            C.BlockType = On ? B.Type : 0;
            for (int K = 0; K <= 6; ++K) C.TextureIds[K] = B.Texture;
          }
      Map->NoteCellsChanged(B.L1, B.X1, B.Y1, B.L2, B.X2, B.Y2);
    };
    auto Pass = [&](bool Emitting, GLenum Depth) {
      return Shot([&] {
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glFrustum(-T.Half * 0.05, T.Half * 0.05, -T.Half * 0.05, T.Half * 0.05, 0.05, 200);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glRotatef(T.Angle, T.AX, T.AY, 0);
        glTranslatef(-T.Eye.X, -T.Eye.Y, -T.Eye.Z);
        glDepthFunc(Depth);
        if (Emitting)
          Map->Draw(T.Target, Cells, false, false);
        else
          Renderer.Draw(*Map, T.Target, Cells, false, false);
        glDepthFunc(GL_LEQUAL);
      });
    };
    Map->SetSize(T.Layers, 40, 40);
    Put(T.Far, true);
    Map->NoteAllChanged();
    const TShot Far = Pass(false, GL_ALWAYS);
    const TShot Empty = Shot([] {});
    Put(T.Near, true);
    const TShot Both = Pass(false, GL_ALWAYS);
    size_t FarShown = 0, Covered = 0;
    for (size_t I = 0; I < Far.Pixels.size(); I += 4) {
      if (std::memcmp(&Far.Pixels[I], &Empty.Pixels[I], 4) == 0) continue;
      ++Covered;
      FarShown += std::memcmp(&Far.Pixels[I], &Both.Pixels[I], 4) == 0 ? 1 : 0;
    }
    ASSERT_GT(Covered, Far.Pixels.size() / 4 / 10) << T.What << ": the far cells fill the view";
    EXPECT_GE(FarShown, Covered - Covered / 100) << T.What << ": the far cells show, sent last";
    // With the frame's depth test, the near cells hide the far ones, as in the loop's picture.
    const TShot Meshes = Pass(false, GL_LEQUAL);
    EXPECT_GT(Differing(Meshes, Far), Covered / 2) << T.What;
    EXPECT_LE(Differing(Meshes, Pass(true, GL_LEQUAL)), static_cast<size_t>(KMaxDifferingShare * 160 * 160)) << T.What;
  }
}

// The alpha test is left off only for batches whose texture is complete and
// has no texel the frame's test drops. Batches of keyed textures, of
// incomplete ones and of none keep it: their fragments carry the alpha it
// drops. Texels given anew under the same names are read again when the
// textures' revision moves.
TEST_P(CellMeshes, KeepTheAlphaTestWhereItCanDropAFragment) {
  FillMixed(*Map, 3, 15, 4);
  Textures.Make(*Map, false);
  TTextureS& Set = *Map->ColorTextures->Set(1);
  // Textures 5 and 6 filter from mipmaps they lack; 7 and 8 are none.
  for (int Id : {5, 6}) {
    glBindTexture(GL_TEXTURE_2D, Textures.Names[static_cast<size_t>(Id - 1)]);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);
  }
  for (int Id : {7, 8}) Set.Slot(Id, 0).TexName = 0;
  ExpectAsEmitting("incomplete textures and none", Camera);
  // Keyed texels under the same names.
  for (GLuint Name : Textures.Names) {
    std::vector<uint8_t> P(16 * 16 * 4);
    glBindTexture(GL_TEXTURE_2D, Name);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, P.data());
    for (int I = 0; I < 256; ++I) P[static_cast<size_t>(I) * 4 + 3] = (I % 16 + I / 16) % 5 == 0 ? 255 : 0;
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 16, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, P.data());
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  Set.Touch();
  ExpectAsEmitting("keyed texels under the same names", Camera);
}
