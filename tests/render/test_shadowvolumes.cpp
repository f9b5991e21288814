// The renderer's shadow-volume pass against the model's loop emitting every
// cell's volumes: the frames of the two on the headless context, what a
// pass captures and keeps, doors captured anew, a floor's volumes ending at
// its underside, and a window that cuts chunks.
#include "support/glrecorder.h"
#include "render/ushadowvolumes.h"

#include <EGL/egl.h>
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "blockmap/ublock3d.h"
#include "render_scene.h"
#include "view/uglcontext.h"
#include "view/uglcounter.h"
#include "view/ugldraw.h"
#include "view/uglview.h"

namespace {

using render_test::KMaxDifferingShare;
using render_test::TEglHost;
using render_test::FillMixed;

// The frame's composition around the map: the cell pass lit and textured,
// then with shadows the two volume passes and the darkening quad, on a
// perspective as deep as the view's, so the volumes reach as far as there.
class ShadowFrames : public render_test::MapShots {
protected:
  void TearDown() override {
    Volumes.Release();
    GLBinding.Host = FKeptHost;
    MapShots::TearDown();
  }
  // From here on with buffer objects.
  void UseBufferObjects() {
    Volumes.Release();
    GLBinding.Host = &FHost;
  }
  int ViewWidth() const override { return 200; }
  int ViewHeight() const override { return 200; }
  void Perspective() const {
    glViewport(0, 0, 200, 200);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(-0.08, 0.08, -0.08, 0.08, 0.1, 1000);
    glMatrixMode(GL_MODELVIEW);
  }
  // Offset: a depth offset of the volumes, in depth-buffer steps; Nudge: a
  // move of the volumes in the world.
  void Frame(const TVector3f& At, bool Shadows, float Offset = 0, TVector3f Nudge = {}) {
    View();
    Perspective();
    Map->ShadowPass = false;
    Map->DrawBlocks = true;
    Map->Draw(At, false, false);
    glDisable(GL_ALPHA_TEST);
    if (!Shadows) return;
    glDisable(GL_LIGHTING);
    glColor3f(1, 1, 1);
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    BeginShadowVolumes();
    if (Offset != 0) {
      glEnable(GL_POLYGON_OFFSET_FILL);
      glPolygonOffset(0, Offset);
    }
    glPushMatrix();
    glTranslatef(Nudge.X, Nudge.Y, Nudge.Z);
    ShadowVolumeFrontPass();
    VolumePass(At);
    ShadowVolumeBackPass();
    VolumePass(At);
    glPopMatrix();
    glDisable(GL_POLYGON_OFFSET_FILL);
    EndShadowVolumes();
    BeginShadowDarken();
    glColor3f(0.4f, 0.4f, 0.4f);
    glBlendFunc(GL_ZERO, GL_ONE_MINUS_SRC_COLOR);
    glEnable(GL_BLEND);
    glPushMatrix();
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glTranslatef(0, 0, -1);
    glScalef(10, 10, 0);
    DrawUnitQuad();
    glEnable(GL_DEPTH_TEST);
    glPopMatrix();
    EndShadowDarken();
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_LIGHTING);
  }
  // One volume pass: captured, or emitted by the model's loop.
  void VolumePass(const TVector3f& At) {
    if (Cache && Volumes.Draw(*Map, At, false)) return;
    Map->Draw(At, {.Blocks = true, .Objects = false, .Shadow = true}, false, false);
  }
  // Frames with the volumes emitted, then captured and sent again. The
  // captured volumes end where the box around the window's surfaces and the
  // eye ends, and are closed there, so the background (where the cell pass
  // left the depth buffer clear) is never darkened: there the pixels are
  // those of the frame without shadows, where the emitted volumes, reaching
  // far below the map, darkened it (but for single pixels by a surface's
  // outline, counted with the seams below). On surfaces the captured
  // corners, placed
  // by the cell matrices before GL sees them, may differ from GL's own
  // placing in their last bits: pixels may change only where a wall lies at
  // the depth of the surface it darkens (a face edge-on to the light and the
  // walls of its own volume: the dotted streaks), seen as the pixels that
  // the emitted volumes moved by a few depth steps change too; and on the
  // seams between the walls of neighbouring cells, which neither way meet
  // exactly: a few pixels, at most one in a thousand. Everything else, and
  // the current values and counted pushes, are those of emitting. Gives the
  // most pixels of surfaces any frame changed.
  size_t ExpectSameFrames(const char* What, const std::vector<TVector3f>& Lights) {
    const int W = ViewWidth(), H = ViewHeight();
    size_t MostChanged = 0;
    for (const TVector3f& Light : Lights) {
      Map->LightVector = Light;
      Cache = false;
      const TShot Direct = Shot([&] { Frame(Camera, true); });
      const TShot Lit = Shot([&] { Frame(Camera, false); });
      std::vector<float> Depth(static_cast<size_t>(W * H));
      glReadPixels(0, 0, W, H, GL_DEPTH_COMPONENT, GL_FLOAT, Depth.data());
      EXPECT_GT(Differing(Direct, Lit), 200u) << What << ": shadows fall in view";
      std::vector<TShot> Moved;
      for (float Offset : {-32.0f, -8.0f, 8.0f, 32.0f}) Moved.push_back(Shot([&] { Frame(Camera, true, Offset); }));
      Cache = true;
      for (int Pass = 0; Pass < 2; ++Pass) {
        const TShot Cached = Shot([&] { Frame(Camera, true); });
        auto Differs = [&](const TShot& A, const TShot& B, size_t I) {
          return std::memcmp(&A.Pixels[I * 4], &B.Pixels[I * 4], 4) != 0;
        };
        // Within two pixels of a surface's outline, where walls start at its edges.
        auto BesideSurface = [&](size_t I) {
          const int X = static_cast<int>(I) % W, Y = static_cast<int>(I) / W;
          for (int DY = -2; DY <= 2; ++DY)
            for (int DX = -2; DX <= 2; ++DX)
              if (X + DX >= 0 && X + DX < W && Y + DY >= 0 && Y + DY < H &&
                  Depth[static_cast<size_t>((Y + DY) * W + X + DX)] != 1.0f)
                return true;
          return false;
        };
        size_t Changed = 0, Background = 0, Seams = 0, DarkBackground = 0;
        for (size_t I = 0; I < Depth.size(); ++I) {
          if (Depth[I] == 1.0f) {
            if (Differs(Cached, Lit, I)) (BesideSurface(I) ? Seams : DarkBackground) += 1;
            Background += Differs(Cached, Direct, I) ? 1 : 0;
            continue;
          }
          if (!Differs(Cached, Direct, I)) continue;
          ++Changed;
          bool Steady = true;
          for (const TShot& M : Moved) Steady = Steady && !Differs(M, Direct, I);
          Seams += Steady ? 1 : 0;
        }
        const std::string Where = std::string(What) + ", light " + std::to_string(Light.X) + " " +
                                  std::to_string(Light.Y) + " " + std::to_string(Light.Z) + ", pass " +
                                  std::to_string(Pass) + ": " + std::to_string(Background) +
                                  " background pixels undarkened, " + std::to_string(Changed) +
                                  " pixels of surfaces changed, " + std::to_string(Seams) + " of them on seams";
        EXPECT_EQ(DarkBackground, 0u) << Where;
        EXPECT_LE(Seams, static_cast<size_t>(W * H / 1000)) << Where;
        EXPECT_EQ(Cached.Current, Direct.Current) << Where;
        EXPECT_EQ(Cached.Pushes, Direct.Pushes) << Where;
        MostChanged = std::max(MostChanged, Changed);
      }
      EXPECT_GT(Volumes.Stats().Triangles, 0u) << What;
    }
    return MostChanged;
  }
  // Captures made so far, and those a change and the two frames after it made.
  size_t Captures() const { return Volumes.Stats().ChunksCaptured; }
  TShadowVolumes Volumes;
  bool Cache = true;

private:
  TEglHost FHost;
  IGLContextHost* FKeptHost = GLBinding.Host;
};

}  // namespace

TEST_F(ShadowFrames, CapturedVolumesDarkenThePixelsOfEmittedOnes) {
  const std::vector<TVector3f> Lights = {Vec3Make(1, -2, -3), Vec3Make(-0.6f, -4, 2.2f), Vec3Make(0.3f, -1, 0)};
  FillMixed(*Map, 3, 15);
  Textures.Make(*Map, false);
  ExpectSameFrames("mixed cells", Lights);
  Map->BumpMode = true;
  ExpectSameFrames("mixed cells, bump mode", Lights);
  Map->BumpMode = false;
  for (int X = 1; X <= 15; ++X)
    for (int Y = 1; Y <= 15; ++Y) {
      TBlockCell& C = Map->Map.Cell(1, X, Y);
      C.BlockType = btLand;
      for (int K = 1; K <= 4; ++K) C.Heights[K] = 1 - 0.37f * static_cast<float>((X * K + Y) % 11);
    }
  Map->NoteCellsChanged(1, 1, 1, 1, 15, 15);
  ExpectSameFrames("land", Lights);
  // Flat land below every other cell: the lowest surface of the window,
  // where the box cuts the volumes thrown down onto it.
  for (int X = 1; X <= 15; ++X)
    for (int Y = 1; Y <= 15; ++Y)
      for (int K = 1; K <= 4; ++K) Map->Map.Cell(1, X, Y).Heights[K] = 0;
  Map->NoteCellsChanged(1, 1, 1, 1, 15, 15);
  ExpectSameFrames("flat land at the bottom", Lights);
}

TEST_F(ShadowFrames, CapturedVolumesInBufferObjectsDarkenThePixelsOfEmittedOnes) {
  FillMixed(*Map, 3, 15);
  Textures.Make(*Map, false);
  UseBufferObjects();
  ExpectSameFrames("mixed cells, buffer objects", {Vec3Make(1, -2, -3), Vec3Make(0.3f, -1, 0)});
  EXPECT_GT(Volumes.Bytes(), 0u);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ShadowFrames, VolumesAreKeptUntilTheLightTheBoxOrTheirChunksCellsChange) {
  FillMixed(*Map, 3, 15);
  Textures.Make(*Map, false);
  // Swinging doors among the cells: captured anew every pass, the rest kept.
  for (int X = 2; X <= 14; X += 4) Map->SetBlock(2, X, 7, 0, 49 + X % 3);
  Map->LightVector = Vec3Make(1, -2, -3);
  int Phase = 0;
  auto Frames = [&](int N) {
    for (int K = 0; K < N; ++K) {
      Map->AnimPhase = std::sin(static_cast<float>(++Phase) / 20.0f);
      Shot([&] { Frame(Camera, true); });
    }
    return Captures();
  };
  const size_t First = Frames(1);
  EXPECT_EQ(First, 3u) << "the window's chunk on each layer";
  EXPECT_EQ(Frames(4), First);
  EXPECT_GE(Volumes.Stats().DoorsCaptured, 4u);
  // What the doors emit now is what the frame shows.
  Map->AnimPhase = 0.77f;
  const TShot Cached = Shot([&] { Frame(Camera, true); });
  Cache = false;
  const TShot Direct = Shot([&] { Frame(Camera, true); });
  Cache = true;
  EXPECT_LT(Differing(Cached, Direct), Cached.Pixels.size() / 4 / 1000);

  // Each change with the chunks it captures again: those of the changed
  // cells, or all where the light or the box the volumes are cut to moved.
  struct TChange {
    const char* What;
    std::function<void()> Change;
    size_t Captured;
  };
  const std::vector<TChange> Changes = {
      {"light", [&] { Map->LightVector = Vec3Make(1, -2.5f, -3); }, 3},
      {"cell", [&] { Map->SetBlock(3, 8, 8, 1, btWall); }, 1},
      {"texture", [&] { Map->SetTexture(3, 8, 8, 5, 3); }, 1},
      {"eye far below", [&] { Look = Vec3Make(7.3f, -40, 7.6f); }, 3},
      {"freed", [&] { Volumes.Release(); }, 3},
  };
  size_t Before = Frames(1);
  for (const TChange& C : Changes) {
    C.Change();
    EXPECT_EQ(Frames(1), Before + C.Captured) << C.What;
    EXPECT_EQ(Frames(2), Before + C.Captured) << C.What << ": kept again";
    Before = Captures();
  }
  // A hidden layer's chunk is not drawn, and shown again it is drawn as kept
  // unless the box moved with it.
  Look = Vec3Make(7.3f, 1.1f, 7.6f);
  Map->SetLayerVisible(3, false);
  ExpectSameFrames("layer 3 hidden", {Map->LightVector});
  Map->SetLayerVisible(3, true);
  Before = Frames(1);
  EXPECT_EQ(Frames(2), Before);
}

// A change of the light, or the shadows switched on (a pass with nothing
// kept), captures the chunks for the view alone, the volumes wholly outside
// it left out, and the later passes make them whole: every frame, the one
// right after the change included, is exactly the frame of every volume
// drawn (the chunks captured whole: after a frame of another view, which
// makes a chunk kept for its view whole).
TEST_F(ShadowFrames, AfterALightChangeEveryFrameIsThatOfEveryVolume) {
  FillMixed(*Map, 3, 48);
  Textures.Make(*Map, false);
  Camera = Vec3Make(24.5f, 1.2f, 24.5f);
  Look = Vec3Make(24.3f, 1.1f, 24.6f);
  // The light dial's smallest step turns the light by about 1.4 degrees.
  const float Step = 1.4f * 3.14159265f / 180;
  const TVector3f Light = Vec3Make(1, -2, -3);
  const std::vector<TVector3f> Lights = {
      Light,
      Vec3Make(Light.X * std::cos(Step) - Light.Z * std::sin(Step), Light.Y,
               Light.X * std::sin(Step) + Light.Z * std::cos(Step)),
      Vec3Make(0.3f, -1, 0), Vec3Make(-0.6f, -4, 2.2f)};
  auto Steady = [&] { return Shot([&] { Frame(Camera, true); }); };
  std::vector<TShot> Whole;
  for (const TVector3f& L : Lights) {
    Map->LightVector = L;
    Volumes.Release();
    const TVector3f Kept = Look;
    Look = Vec3Make(Kept.X + 0.5f, Kept.Y, Kept.Z);
    Steady();
    Look = Kept;
    Whole.push_back(Steady());
    EXPECT_EQ(Volumes.Stats().ChunksForView, 0u) << "captured whole";
  }
  auto ExpectWhole = [&](const TShot& S, size_t Light, const std::string& What) {
    EXPECT_TRUE(S == Whole[Light]) << What << ", light " << Light << ": " << Differing(S, Whole[Light])
                                   << " pixels differ; " << S << " against " << Whole[Light];
  };
  Volumes.Release();
  for (size_t I = 0; I < Lights.size(); ++I) {
    Map->LightVector = Lights[I];
    const std::string What = I == 0 ? "shadows switched on" : "the light changed";
    ExpectWhole(Steady(), I, What);
    EXPECT_GT(Volumes.Stats().ChunksForView, 0u) << What << ", light " << I << ": volumes left out of the view";
    for (int Frames = 0; Frames < 100 && Volumes.Stats().ChunksForView > 0; ++Frames)
      ExpectWhole(Steady(), I, What + ", a frame after");
    EXPECT_EQ(Volumes.Stats().ChunksForView, 0u) << What << ", light " << I << ": made whole";
    ExpectWhole(Steady(), I, What + ", made whole");
  }
}

// Chunks captured on several threads at once are those captured one after
// another on one: after the shadows are switched on, after each change of
// the light (the chunks captured for the view, then made whole), after a
// stamp and with swinging doors among the cells, every kept chunk holds the
// same bytes and every frame is the same, exactly; with the volumes in
// memory and in buffer objects.
TEST_F(ShadowFrames, ChunksCapturedOnSeveralThreadsAreThoseCapturedOnOne) {
  FillMixed(*Map, 3, 48);
  Textures.Make(*Map, false);
  for (int X = 6; X <= 42; X += 9) Map->SetBlock(2, X, 20, 0, 49 + X % 3);
  Camera = Vec3Make(24.5f, 1.2f, 24.5f);
  Look = Vec3Make(24.3f, 1.1f, 24.6f);
  const std::vector<TVector3f> Lights = {Vec3Make(1, -2, -3), Vec3Make(1.07f, -2, -2.95f)};
  struct TRun {
    std::vector<TShot> Shots;
    std::vector<std::vector<uint8_t>> Bytes;
    std::vector<size_t> Captured;
  };
  auto Run = [&](size_t Threads) {
    TRun R;
    Volumes.Release();
    Volumes.CaptureThreads = Threads;
    Map->AnimPhase = 0;
    const TShadowVolumes::TStats Start = Volumes.Stats();
    auto Keep = [&] {
      R.Shots.push_back(Shot([&] { Frame(Camera, true); }));
      for (int L = 1; L <= 3; ++L)
        for (int CX = 0; CX <= 48 / Tblock3d::ChunkSize; ++CX)
          for (int CY = 0; CY <= 48 / Tblock3d::ChunkSize; ++CY) R.Bytes.push_back(Volumes.CapturedBytes(L, CX, CY));
      R.Captured.push_back(Volumes.Stats().ChunksCaptured - Start.ChunksCaptured);
      R.Captured.push_back(Volumes.Stats().CellsCaptured - Start.CellsCaptured);
    };
    for (const TVector3f& Light : Lights) {
      Map->LightVector = Light;
      Keep();
      for (int N = 0; N < 100 && Volumes.Stats().ChunksForView > 0; ++N) Shot([&] { Frame(Camera, true); });
      EXPECT_EQ(Volumes.Stats().ChunksForView, 0u) << Threads << " threads: made whole";
      Keep();
    }
    const TBlockCell Kept = Map->Map.Cell(3, 20, 21);
    Map->SetBlock(3, 20, 21, 1, btWall);
    Map->AnimPhase = 0.6f;
    Keep();
    Map->Map.Cell(3, 20, 21) = Kept;
    Map->NoteAllChanged();
    return R;
  };
  struct TCase {
    const char* What;
    bool Buffers;
  };
  for (const TCase& C : {TCase{"in memory", false}, TCase{"in buffer objects", true}}) {
    if (C.Buffers) UseBufferObjects();
    const TRun One = Run(1), Several = Run(4);
    ASSERT_EQ(One.Shots.size(), Several.Shots.size());
    for (size_t I = 0; I < One.Shots.size(); ++I)
      EXPECT_TRUE(One.Shots[I] == Several.Shots[I]) << C.What << ", frame " << I << ": "
                                                    << Differing(One.Shots[I], Several.Shots[I]) << " pixels differ";
    ASSERT_EQ(One.Bytes.size(), Several.Bytes.size());
    size_t Kept = 0;
    for (size_t I = 0; I < One.Bytes.size(); ++I) {
      EXPECT_EQ(One.Bytes[I], Several.Bytes[I]) << C.What << ", chunk record " << I;
      Kept += One.Bytes[I].empty() ? 0 : 1;
    }
    EXPECT_GT(Kept, 20u) << C.What;
    EXPECT_EQ(One.Captured, Several.Captured) << C.What;
  }
}

// On a map of several chunks a layer, the window (31 cells a side) takes
// some chunks whole and cuts others: a steady pass captures nothing, a
// stamp captures its own chunk again and nothing else, a move of the
// window captures the chunks it newly takes, and every frame is the frame
// of emitted volumes.
TEST_F(ShadowFrames, AStampCapturesOnlyItsChunk) {
  // A floor, air, and every shape above it: the volumes of the shapes cross
  // the air down to the floor, so a wall missing at the window's edge shows.
  FillMixed(*Map, 3, 48);
  for (int X = 1; X <= 48; ++X)
    for (int Y = 1; Y <= 48; ++Y) {
      Map->Map.Cell(1, X, Y).BlockType = btFlat;
      Map->Map.Cell(2, X, Y).BlockType = 0;
    }
  Map->NoteAllChanged();
  Textures.Make(*Map, false);
  Map->LightVector = Vec3Make(1, -2, -3);
  // The window 9..39 on both axes: chunk 1 whole, chunks 0 and 2 cut.
  Camera = Vec3Make(24.5f, 1.2f, 24.5f);
  Look = Vec3Make(11, 1.1f, 12);
  ExpectSameFrames("the window's edge in view", {Map->LightVector});
  const size_t Steady = Captures();
  EXPECT_EQ(Steady, 3u * 9u) << "nine chunks on each layer";
  Shot([&] { Frame(Camera, true); });
  EXPECT_EQ(Captures(), Steady) << "a steady frame";

  Map->SetBlock(3, 12, 12, 0, btWall);
  Shot([&] { Frame(Camera, true); });
  EXPECT_EQ(Captures(), Steady + 1) << "the stamped chunk";
  ExpectSameFrames("after a stamp", {Map->LightVector});
  EXPECT_EQ(Captures(), Steady + 1);

  // Within the same chunks the window moves on without a capture.
  Camera = Vec3Make(25.5f, 1.2f, 24.5f);
  ExpectSameFrames("the window moved by a cell", {Map->LightVector});
  EXPECT_EQ(Captures(), Steady + 1);
  // Into other chunks: those are captured.
  Camera = Vec3Make(33.5f, 1.2f, 24.5f);
  Look = Vec3Make(20, 1.1f, 12);
  ExpectSameFrames("the window moved into other chunks", {Map->LightVector});
  EXPECT_GT(Captures(), Steady + 1);
}

// With nothing drawn before them, the volumes of the window's cells count
// into the stencil what their open ends (the faces they are thrown from)
// make of them: the same whether the cells beside the window are there or
// not, though the window's edge then parts walls that cancel.
TEST_F(ShadowFrames, AWindowThatCutsChunksCountsWhatItsOwnCellsCount) {
  Look = Vec3Make(20, 1.1f, 20);
  // The window's cells: Lo..Hi on both axes.
  int Lo = 0, Hi = 0;
  auto Counts = [&](bool Beside) {
    FillMixed(*Map, 3, 48);
    for (int L = 1; L <= 3; ++L)
      for (int X = 1; X <= 48; ++X)
        for (int Y = 1; Y <= 48; ++Y) {
          TBlockCell& C = Map->Map.Cell(L, X, Y);
          C.BlockType = L == 1 || (L == 3 && (X % 4 == 0 || Y % 4 == 0)) ? btFlat : 0;
          if (!Beside && (X < Lo || X > Hi || Y < Lo || Y > Hi)) C.BlockType = 0;
        }
    Map->NoteAllChanged();
    View();
    Perspective();
    glClear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    // Counted with wrapping, so that what leaves a volume through its open
    // end counts too.
    BeginShadowVolumes();
    ShadowVolumeFrontPass();
    glStencilOp(GL_KEEP, GL_KEEP, GL_INCR_WRAP);
    EXPECT_TRUE(Volumes.Draw(*Map, Camera, false));
    ShadowVolumeBackPass();
    glStencilOp(GL_KEEP, GL_KEEP, GL_DECR_WRAP);
    EXPECT_TRUE(Volumes.Draw(*Map, Camera, false));
    EndShadowVolumes();
    // White where the count is not zero, on black.
    glClearColor(0, 0, 0, 1);
    glColorMask(true, true, true, true);
    glClear(GL_COLOR_BUFFER_BIT);
    BeginShadowDarken();
    glDisable(GL_BLEND);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glColor3f(1, 1, 1);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glRectf(-1, -1, 1, 1);
    EndShadowDarken();
    glDepthMask(true);
    const std::vector<uint8_t> Pixels = GL->ReadPixels();
    std::vector<uint8_t> Counted(Pixels.size() / 4);
    for (size_t I = 0; I < Counted.size(); ++I) Counted[I] = Pixels[I * 4];
    return Counted;
  };
  // The window's low edges in view (the window 9..39), then its high ones
  // (1..27); lights that throw the walls at them into the window.
  for (int C : {24, 12}) {
    Camera = Vec3Make(static_cast<float>(C) + 0.5f, 1.2f, static_cast<float>(C) + 0.5f);
    Lo = std::max(1, C - Tblock3d::DrawRadius);
    Hi = C + Tblock3d::DrawRadius;
    for (const TVector3f& Light : {Vec3Make(1, -2, 1), Vec3Make(-1, -2, -1), Vec3Make(1, -2, -3)}) {
      Map->LightVector = Light;
      const std::vector<uint8_t> Cut = Counts(true), Own = Counts(false);
      size_t Counted = 0, Differ = 0;
      for (size_t I = 0; I < Cut.size(); ++I) {
        Counted += Own[I] != 0 ? 1 : 0;
        Differ += Cut[I] != Own[I] ? 1 : 0;
      }
      const std::string Where = "window " + std::to_string(Lo) + ".." + std::to_string(Hi) + ", light " +
                                std::to_string(Light.X) + " " + std::to_string(Light.Z);
      EXPECT_GT(Counted, Cut.size() / 10) << Where;
      EXPECT_LE(Differ, Cut.size() / 1000) << Where;
    }
  }
}

// The same with the volumes in buffer objects.
TEST_F(ShadowFrames, AStampCapturesOnlyItsChunkInBufferObjects) {
  UseBufferObjects();
  FillMixed(*Map, 2, 48);
  Textures.Make(*Map, false);
  Map->LightVector = Vec3Make(-0.6f, -4, 2.2f);
  Camera = Vec3Make(24.5f, 1.2f, 24.5f);
  Look = Vec3Make(11, 1.1f, 12);
  ExpectSameFrames("buffer objects", {Map->LightVector});
  const size_t Steady = Captures();
  Map->SetBlock(2, 30, 12, 0, btWall);
  ExpectSameFrames("buffer objects, after a stamp", {Map->LightVector});
  EXPECT_EQ(Captures(), Steady + 1);
}

TEST_F(ShadowFrames, AFaceEdgeOnToTheLightTiesWithItsOwnVolume) {
  // The default light runs along the east face of a pyramid (its normal
  // (2, 1, 0) is at right angles to (1, -2, -3)): the face throws a volume
  // of no depth, whose walls lie in the face's own plane. Seen up close the
  // face fills much of the view, and which of those walls pass the depth
  // test there is decided by the last bits of their depths, differently for
  // the corners placed on the CPU than for GL's own placing: whole
  // triangles of the face come out lit in one frame and dark in the other.
  // Each such pixel changes when the emitted volumes move by a few depth
  // steps, so the frames are held to what the other scenes are held to.
  Map->SetSize(2, 7, 7);
  Map->FillLayer(1, btFlat);
  for (int X = 1; X <= 7; ++X)
    for (int Y = 1; Y <= 7; ++Y)
      for (int K = 0; K <= 6; ++K) Map->Map.Cell(1, X, Y).TextureIds[K] = 1 + K;
  TBlockCell& Pyramid = Map->Map.Cell(2, 4, 4);
  Pyramid.BlockType = 25;
  for (int K = 0; K <= 6; ++K) Pyramid.TextureIds[K] = 1 + K;
  Map->NoteAllChanged();
  Textures.Make(*Map, false);
  Camera = Vec3Make(4.5f, 1.2f, 4.5f);
  // Facing the east face; and from higher up, with the shadow of the north
  // face on the floor beside the pyramid in view as well.
  for (const TCloseView View : {TCloseView{Vec3Make(5.9f, 2.0f, 4.5f), Vec3Make(4.75f, 1.5f, 4.5f)},
                                TCloseView{Vec3Make(6.5f, 2.6f, 4.8f), Vec3Make(4.8f, 1.0f, 3.8f)}}) {
    Close = View;
    const size_t Changed = ExpectSameFrames("edge-on pyramid face", {Vec3Make(1, -2, -3)});
    EXPECT_GT(Changed, static_cast<size_t>(ViewWidth() * ViewHeight() / 100)) << "the face's tie is in view";
  }
}

TEST_F(ShadowFrames, AFloorsVolumesEndAtItsUnderside) {
  // Nothing is drawn below the floor: the volumes its plates throw down end
  // just below the plates' undersides (closed a gap below their plane, where
  // no face ties with theirs; those of the undersides themselves are gone),
  // and walls of neighbouring plates thrown the opposite ways cancel.
  Map->SetSize(1, 15, 15);
  Map->FillLayer(1, btFlat);
  Textures.Make(*Map, false);
  Map->LightVector = Vec3Make(1, -2, -3);
  size_t Emitted = 0;
  {
    TGLRecording Rec;
    Map->ShadowPass = true;
    Map->Draw(Camera, false, false);
    Map->ShadowPass = false;
    for (const TRecordedPrimitive& P : Rec.Recorder.Primitives) Emitted += P.Vertices.size() - 2;
  }
  Shot([&] { Frame(Camera, true); });
  ASSERT_GT(Volumes.Stats().Triangles, 0u);
  EXPECT_LT(Volumes.Stats().Triangles * 2, Emitted + Emitted / 20);
}

// ---- volumes left out where they lie behind the depth drawn ----------------------------

namespace {

// The stencil after both volume passes, with the chunks whose volumes lie
// wholly behind the depth drawn left out, against every volume drawn. The
// view looks straight down from Eye onto a map of 3 x 3 chunks a layer
// (the window 9..39 takes all nine); depth-only plates drawn after the
// cells stand for what the frame drew in front of the volumes.
class HiddenVolumes : public ShadowFrames {
protected:
  using TLeaveOut = TShadowVolumes::TLeaveOut;
  void SetUp() override {
    ShadowFrames::SetUp();
    Camera = Vec3Make(24.5f, 1.2f, 24.5f);
    // A floor; layer 3 over the whole window, layer 2 air, so that the
    // volumes of layer 3 cross the air down to the floor.
    FillMixed(*Map, 3, 48);
    for (int X = 1; X <= 48; ++X)
      for (int Y = 1; Y <= 48; ++Y) {
        Map->Map.Cell(1, X, Y).BlockType = btFlat;
        Map->Map.Cell(2, X, Y).BlockType = 0;
      }
    Map->NoteAllChanged();
    Textures.Make(*Map, false);
    Map->LightVector = Vec3Make(0, -2, -1);
    // The occlusion queries are found through the context's host; the
    // small map asks whatever the volumes hold.
    UseBufferObjects();
    Volumes.QueryMinTriangles = 0;
  }
  // A plate at height At over x From..To (all z), or upright at z = At over
  // x From..To (all heights), into the depth buffer only.
  struct TPlate {
    float At, From, To;
    bool Upright = false;
  };
  // Both volume passes after the cell pass and Plates, seen from Eye looking
  // along -z, Pitch degrees down; the stencil they leave.
  std::vector<uint8_t> Stencil(bool LeaveOut, const TVector3f& Eye, const std::vector<TPlate>& Plates,
                               bool Walk = false) {
    glViewport(0, 0, 200, 200);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(-0.1, 0.1, -0.1, 0.1, 0.1, 500);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glRotatef(Pitch, 1, 0, 0);
    // A mirrored frame turns its faces the other way round too.
    if (Mirror) glScalef(-1, 1, 1);
    glFrontFace(Mirror ? GL_CW : GL_CCW);
    glTranslatef(-Eye.X, -Eye.Y, -Eye.Z);
    glDisable(GL_LIGHTING);
    glDisable(GL_ALPHA_TEST);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(true);
    glColorMask(true, true, true, true);
    glClearStencil(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    Map->ShadowPass = false;
    Map->Draw(Camera, Walk, false);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_CULL_FACE);
    glColorMask(false, false, false, false);
    for (const TPlate& P : Plates) {
      glBegin(GL_QUADS);
      if (P.Upright) {
        glVertex3f(P.From, -100, P.At);
        glVertex3f(P.To, -100, P.At);
        glVertex3f(P.To, 100, P.At);
        glVertex3f(P.From, 100, P.At);
      } else {
        glVertex3f(P.From, P.At, -100);
        glVertex3f(P.To, P.At, -100);
        glVertex3f(P.To, P.At, 150);
        glVertex3f(P.From, P.At, 150);
      }
      glEnd();
    }
    glColorMask(true, true, true, true);
    BeginShadowVolumes();
    ShadowVolumeFrontPass();
    Pass(LeaveOut ? TLeaveOut::Test : TLeaveOut::Never, Walk);
    Front = Volumes.Stats();
    ShadowVolumeBackPass();
    Pass(LeaveOut ? TLeaveOut::AsTested : TLeaveOut::Never, Walk);
    EndShadowVolumes();
    glDepthMask(true);
    glColorMask(true, true, true, true);
    glFrontFace(GL_CCW);
    std::vector<uint8_t> S(200 * 200);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, 200, 200, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, S.data());
    Depth.resize(S.size());
    glReadPixels(0, 0, 200, 200, GL_DEPTH_COMPONENT, GL_FLOAT, Depth.data());
    return S;
  }
  void Pass(TLeaveOut LeaveOut, bool Walk) {
    Applied = !Emit && Volumes.Draw(*Map, Camera, Walk, LeaveOut);
    if (!Applied) Map->Draw(Camera, {.Blocks = true, .Objects = false, .Shadow = true}, Walk, false);
  }
  // The stencil with chunks left out equals that of every volume drawn,
  // counted on some pixels; for each chunk (layer, chunk x, chunk y) of
  // Hidden, its volumes were left out of both passes, and for each of
  // Drawn, sent.
  void ExpectExact(const std::string& What, const TVector3f& Eye, const std::vector<TPlate>& Plates,
                   const std::vector<std::array<int, 3>>& Hidden, const std::vector<std::array<int, 3>>& Drawn,
                   bool Walk = false) {
    const std::vector<uint8_t> All = Stencil(false, Eye, Plates, Walk);
    EXPECT_EQ(Volumes.Stats().ChunksLeftOut, 0u) << What;
    const std::vector<uint8_t> Left = Stencil(true, Eye, Plates, Walk);
    size_t Counted = 0, Differ = 0;
    for (size_t I = 0; I < All.size(); ++I) {
      Counted += All[I] != 0 ? 1 : 0;
      Differ += All[I] != Left[I] ? 1 : 0;
    }
    EXPECT_GT(Counted, All.size() / 50) << What << ": the volumes count in view";
    EXPECT_EQ(Differ, 0u) << What << ": stencil values differ";
    // Every corner of every chunk's volumes lies in the hull the chunk is asked about by.
    EXPECT_EQ(Front.ChunksUnhulled, 0u) << What << ": volumes outside their hull";
    for (const auto& [L, CX, CY] : Hidden)
      EXPECT_TRUE(Volumes.LeftOut(L, CX, CY)) << What << ": chunk " << L << " " << CX << " " << CY << " left out";
    for (const auto& [L, CX, CY] : Drawn)
      EXPECT_FALSE(Volumes.LeftOut(L, CX, CY)) << What << ": chunk " << L << " " << CX << " " << CY << " drawn";
    if (!Hidden.empty()) {
      EXPECT_GE(Front.ChunksLeftOut, Hidden.size()) << What << ": the front faces' pass";
      EXPECT_EQ(Volumes.Stats().ChunksLeftOut, Front.ChunksLeftOut) << What << ": the back faces' pass";
    }
  }
  TShadowVolumes::TStats Front;
  bool Applied = false;
  // The model's loop emits the volumes, none captured.
  bool Emit = false;
  // The depth the last Stencil left.
  std::vector<float> Depth;
  // How far the view looks down, in degrees (negative: up); whether the
  // view mirrors the map (turning every face the other way on the window).
  float Pitch = 90;
  bool Mirror = false;
};

// From high above, a plate over x < 24.5 hides every point below it on that
// side: the chunks of x 9..15 wholly, those of 16..31 only in part.
const std::vector<std::array<int, 3>> KLeftChunks = {{3, 0, 0}, {3, 0, 1}, {3, 0, 2}, {1, 0, 1}};
const std::vector<std::array<int, 3>> KMiddleChunks = {{3, 1, 0}, {3, 1, 1}, {3, 1, 2}, {1, 1, 1}};

}  // namespace

TEST_F(HiddenVolumes, AChunkWhollyHiddenIsLeftOutAndOnePartlyHiddenDrawn) {
  const TVector3f Eye = Vec3Make(24.5f, 30, 24.5f);
  ExpectExact("plate over the left chunks", Eye, {{10, -100, 24.5f}}, KLeftChunks, KMiddleChunks);
  EXPECT_GT(Front.ChunksQueried, 0u);
  Mirror = true;
  ExpectExact("plate over the left chunks, mirrored", Eye, {{10, -100, 24.5f}}, KLeftChunks, KMiddleChunks);
  Mirror = false;
  // Nothing in front: every chunk in view is drawn.
  ExpectExact("no plate", Eye, {}, {}, KLeftChunks);
}

TEST_F(HiddenVolumes, AChunkHoldingTheEyeIsDrawn) {
  // Solid blocks over the eye on layer 3, the light steeply down: the eye
  // stands in their volumes, looking along -z at an upright plate that
  // hides the chunks of x and z below 16 behind it.
  for (int X = 17; X <= 23; ++X)
    for (int Y = 20; Y <= 28; ++Y) Map->SetBlock(3, X, Y, 0, btWall);
  Map->LightVector = Vec3Make(0, -1, -0.5f);
  Pitch = 40;
  const TVector3f Eye = Vec3Make(20.5f, 2.3f, 24.5f);
  ExpectExact("the eye in a volume", Eye, {{20, -100, 19.5f, true}}, {{1, 0, 0}}, {{3, 1, 1}});
}

TEST_F(HiddenVolumes, AChunkWhoseBoundsHoldTheEyeButNotItsHullIsLeftOut) {
  // The light leans toward -x; on layer 3 the chunk of x 16..31, z 16..31
  // holds walls on x 16..19 alone, their volumes leaning away below them.
  // The eye looks down from just beside them (inside the box that bounds
  // the volumes, outside the walls swept along the light) onto a plate
  // that hides every volume point of x below 19.8 under it. Walls on layer
  // 2 by the eye throw volumes into the open part of the view: that chunk
  // holds the eye and is drawn.
  for (int X = 16; X <= 31; ++X)
    for (int Y = 16; Y <= 31; ++Y) {
      Map->SetBlock(3, X, Y, 0, X <= 19 ? btWall : 0);
      if (X >= 20 && X <= 21) Map->SetBlock(2, X, Y, 0, btWall);
    }
  Map->LightVector = Vec3Make(-1, -2, 0);
  ExpectExact("beside the walls", Vec3Make(19.95f, 1.2f, 24.5f), {{0.9f, -100, 19.8f}}, {{3, 1, 1}}, {{2, 1, 1}});
  EXPECT_GT(Front.ChunksAtEye, 0u);
}

TEST_F(HiddenVolumes, WhatTheLastFrameFoundIsNotTakenForTheNext) {
  // Each frame on its own: the camera moves between them, then the depth
  // drawn changes, then the light (the volumes' reach) moves with the
  // animation; then doors swing.
  ExpectExact("from above", Vec3Make(24.5f, 30, 24.5f), {{10, -100, 24.5f}}, KLeftChunks, KMiddleChunks);
  ExpectExact("the eye below the plate", Vec3Make(12.5f, 8, 24.5f), {{10, -100, 24.5f}}, {}, {{3, 0, 1}, {1, 0, 1}});
  ExpectExact("the plate on the other side", Vec3Make(24.5f, 30, 24.5f), {{10, 24.5f, 100}},
              {{3, 2, 1}, {1, 2, 1}}, KLeftChunks);
  // The light turned toward +x: the left chunks' volumes reach past the
  // plate's edge, and are drawn.
  for (const TVector3f& Light : {Vec3Make(0.2f, -2, -1), Vec3Make(4, -1, 0), Vec3Make(0, -2, -1)}) {
    Map->LightVector = Light;
    const bool Reaches = Light.X > 1;
    ExpectExact("light " + std::to_string(Light.X), Vec3Make(24.5f, 30, 24.5f), {{10, -100, 24.5f}},
                Reaches ? std::vector<std::array<int, 3>>{} : KLeftChunks,
                Reaches ? std::vector<std::array<int, 3>>{{3, 0, 1}} : KMiddleChunks);
  }
  for (int Y = 10; Y <= 38; Y += 4) Map->SetBlock(3, 15, Y, 0, 49 + Y % 3);
  for (float Phase : {0.0f, 0.6f, 1.0f}) {
    Map->AnimPhase = Phase;
    ExpectExact("doors at phase " + std::to_string(Phase), Vec3Make(24.5f, 30, 24.5f), {{10, -100, 24.5f}},
                KLeftChunks, KMiddleChunks);
  }
  EXPECT_GT(Front.DoorsCaptured, 0u);
}

TEST_F(HiddenVolumes, WalkTransparencyEmitsEveryVolume) {
  // The faded cells above the camera are drawn with the depth test off and
  // write no depth, and their volumes count through any depth: the loop
  // emits every volume, none left out.
  Camera = Vec3Make(24.5f, 0.5f, 24.5f);
  ExpectExact("walk transparency", Vec3Make(24.5f, 30, 24.5f), {{10, -100, 24.5f}}, {}, KLeftChunks, true);
  EXPECT_FALSE(Applied);
}

TEST_F(HiddenVolumes, TheRowsOfAChunkHoldingTheEyeAreAskedAboutApart) {
  // The eye in the air below layer 3, looking along -z, stands in the hull
  // of chunk (3, 1, 1) (its casters swept down and toward -z) and in the
  // hulls of its rows about z 24.5, but not in those of its rows toward -z;
  // an upright plate just in front of the eye hides what lies beyond z 24.
  // The rows behind the plate are left out alone, those at the eye are
  // drawn; for each light, with the rows found anew after it changed.
  Pitch = 40;
  const TVector3f Eye = Vec3Make(24.5f, 1.5f, 24.5f);
  for (const TVector3f& Light : {Vec3Make(0.3f, -1, -0.6f), Vec3Make(-0.4f, -1, -0.5f), Vec3Make(0.3f, -1, -0.6f)}) {
    Map->LightVector = Light;
    const std::string What = "light " + std::to_string(Light.X) + " " + std::to_string(Light.Z);
    ExpectExact(What, Eye, {{24, -100, 100, true}}, {{3, 1, 0}}, {{3, 1, 1}});
    EXPECT_GT(Front.ChunksAtEye, 0u) << What;
    EXPECT_GT(Front.RowsQueried, 0u) << What;
    EXPECT_GT(Front.RowsAtEye, 0u) << What;
    EXPECT_GT(Front.RowsLeftOut, 0u) << What;
    EXPECT_EQ(Volumes.Stats().RowsLeftOut, Front.RowsLeftOut) << What << ": the back faces' pass";
    // The first rows lie behind the plate; some of the rows at the eye's z are drawn.
    EXPECT_TRUE(Volumes.LeftOut(3, 1, 1, 0)) << What;
    bool Drawn = false;
    for (int Row = 7; Row <= 10; ++Row) Drawn = Drawn || !Volumes.LeftOut(3, 1, 1, Row);
    EXPECT_TRUE(Drawn) << What;
  }
}

TEST_F(HiddenVolumes, AHullWhoseFrontTheNearPlaneCutsIsAskedAboutWithItsFrontKept) {
  // Walls on every other column of layer 3: the eye just above the top of
  // the hull of chunk (3, 1, 1), closer than the near plane, looks straight
  // down over an empty column between two walls at a plate below their
  // tops. Every point of the hull beyond the near plane lies behind the
  // plate or the walls' tops, while the walls' volumes on the columns'
  // sides lie in front of the plate: the query, with the hull's front kept
  // at the near plane, finds the chunk in view.
  for (int X = 1; X <= 48; ++X)
    for (int Y = 1; Y <= 48; ++Y) Map->Map.Cell(3, X, Y).BlockType = X % 2 == 0 ? btWall : 0;
  Map->NoteAllChanged();
  const TVector3f Eye = Vec3Make(25.5f, 3.12f, 24.5f);
  ExpectExact("the near plane across the hull", Eye, {{2.05f, -100, 100}}, {}, {{3, 1, 1}});
  EXPECT_GT(Front.ChunksQueried, 0u);
  EXPECT_EQ(Front.ChunksAtEye, 0u);
}

TEST_F(HiddenVolumes, TheVolumesOfTheLowestUndersidesCountWhileTheEyeIsJustBelowThem) {
  // A hole in the floor; the eye a little below the floor's underside (in
  // the gap the volumes are cut below it), looking up at it beside the
  // hole: the walls that the floor's undersides throw down at the hole's
  // edge lie between the eye and the underside. They count as they do
  // where the volumes were captured for an eye further down, whose box
  // reached below the gap and is kept while the eye stays inside it.
  for (int Y = 20; Y <= 28; ++Y) Map->Map.Cell(1, 24, Y).BlockType = 0;
  Map->NoteAllChanged();
  // No face of the floor lies along the light: none ties with a wall.
  Map->LightVector = Vec3Make(-0.3f, -2, -1);
  Pitch = -90;
  for (float Height : {-0.2f, -0.1f}) {
    const TVector3f Eye = Vec3Make(24.1f, Height, 24.5f);
    const std::string What = "the eye at height " + std::to_string(Height);
    Volumes.Release();
    Stencil(false, Vec3Make(Eye.X, -1.5f, Eye.Z), {});
    const std::vector<uint8_t> Kept = Stencil(false, Eye, {});
    Volumes.Release();
    const std::vector<uint8_t> Fresh = Stencil(false, Eye, {});
    ASSERT_TRUE(Applied) << What;
    size_t Counted = 0, Differ = 0;
    for (size_t I = 0; I < Kept.size(); ++I) {
      if (Depth[I] == 1.0f) continue;
      Counted += Kept[I] != 0 ? 1 : 0;
      Differ += Kept[I] != Fresh[I] ? 1 : 0;
    }
    EXPECT_GT(Counted, Kept.size() / 20) << What << ": the volumes count in view";
    // The two boxes cut the walls at other depths: where a wall lies at the
    // depth of a face, single pixels may differ.
    EXPECT_LE(Differ, Kept.size() / 500) << What << ": stencil values differ";
  }
}
