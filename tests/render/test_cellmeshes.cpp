// The renderer's block pass from meshes of many cells against the model's
// own loop emitting every cell: the pictures on the headless context (with
// buffer objects and with client arrays), the draw window within chunks,
// chunks outside the view, the cells emitted every pass, and the passes that
// stay the loop's.
#include <EGL/egl.h>
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "blockmap/ublock3d.h"
#include "render/umaprender.h"
#include "render/umaprender_cells.h"
#include "support/headless_gl.h"
#include "view/uglcontext.h"
#include "view/uglcounter.h"
#include "view/ugldraw.h"
#include "view/uglview.h"

namespace {

// The share of a picture's pixels that may differ from emitting, by any
// amount: where placing the corners on the CPU moves a polygon edge or a
// depth tie by a rounding.
constexpr double KMaxDifferingShare = 0.005;

// Hands the renderer the headless context's entry points, as a view's host does.
class TEglHost : public IGLContextHost {
public:
  bool MakeCurrent() override { return true; }
  void DoneCurrent() override {}
  void SwapBuffers() override {}
  int PixelWidth() const override { return 0; }
  int PixelHeight() const override { return 0; }
  void* GetProcAddress(const char* Name) override { return reinterpret_cast<void*>(eglGetProcAddress(Name)); }
};

// Checkered textures of distinct colours for ids 1..8; keyed ones carry
// alpha 255 on their key pixels and 0 elsewhere, as loaded face textures do.
struct TTestTextures {
  std::vector<GLuint> Names;
  void Make(Tblock3d& Map, bool Keyed) {
    Map.ColorTextures = std::make_unique<TTextureWrapper>();
    const int G = Map.ColorTextures->AddGroup("cells", "", 1, 8, 0);
    for (int Id = 1; Id <= 8; ++Id) {
      std::vector<uint8_t> P(16 * 16 * 4);
      for (int I = 0; I < 256; ++I) {
        const bool Key = Keyed && (I % 16 + I / 16) % 5 == 0;
        const bool On = ((I % 16) / 4 + (I / 16) / 4) % 2 == 0;
        P[I * 4 + 0] = static_cast<uint8_t>(On ? 40 * Id : 255 - 25 * Id);
        P[I * 4 + 1] = static_cast<uint8_t>(On ? 255 - 30 * Id : 20 * Id);
        P[I * 4 + 2] = static_cast<uint8_t>((I * 7 + Id * 31) % 256);
        P[I * 4 + 3] = Key ? 255 : 0;
      }
      GLuint N = 0;
      glGenTextures(1, &N);
      glBindTexture(GL_TEXTURE_2D, N);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 16, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, P.data());
      Names.push_back(N);
      const int E = Map.ColorTextures->Set(G)->Add("t" + std::to_string(Id));
      Map.ColorTextures->Set(G)->Slot(E, 0).TexName = N;
    }
  }
  ~TTestTextures() {
    if (!Names.empty()) glDeleteTextures(static_cast<GLsizei>(Names.size()), Names.data());
  }
};

// Every shape with turns, heights and a texture of its own on each face;
// with Repeat, equal cells recur among other neighbours.
void FillMixed(Tblock3d& Map, int Layers, int Side, int Seed = 0, bool Repeat = false) {
  static const std::vector<int> Types = [] {
    std::vector<int> T;
    for (int Type = 1; Type <= 74; ++Type) T.push_back(Type);
    for (int Type : {206, 214, 216, 218, 219}) T.push_back(Type);
    return T;
  }();
  Map.SetSize(Layers, Side, Side);
  int N = Seed;
  for (int L = 1; L <= Layers; ++L)
    for (int X = 1; X <= Side; ++X)
      for (int Y = 1; Y <= Side; ++Y, ++N) {
        TBlockCell& C = Map.Map.Cell(L, X, Y);
        C.BlockType = N % 6 == 5 ? 0 : Types[static_cast<size_t>(N * 7) % Types.size()];
        C.Heights[0] = static_cast<float>(N % 4);
        C.Heights[1] = 1;
        C.Heights[2] = 0.5f - 0.25f * static_cast<float>(N % 3);
        C.Heights[3] = -0.25f;
        C.Heights[4] = 0.75f;
        for (int K = 0; K <= 6; ++K) C.TextureIds[K] = 1 + (N + 3 * K) % 8;
        if (Repeat) {
          const int R = (X * 3 + Y * 5 + L) % 40;
          C.BlockType = Types[static_cast<size_t>(R * 2) % Types.size()];
          C.Heights[0] = static_cast<float>(R % 4);
          C.Heights[2] = 0.5f;
          for (int K = 0; K <= 6; ++K) C.TextureIds[K] = 1 + K;
        }
      }
  Map.NoteAllChanged();
}

// With buffer objects (the entry points of a view's host), or client arrays.
class CellMeshes : public HeadlessGLTest, public ::testing::WithParamInterface<bool> {
protected:
  int ViewWidth() const override { return 160; }
  int ViewHeight() const override { return 160; }
  void SetUp() override {
    HeadlessGLTest::SetUp();
    FKeptHost = GLBinding.Host;
    if (GetParam()) GLBinding.Host = &FHost;
    Map = TObjRoot::Create<Tblock3d>();
    Map->BumpMode = false;
  }
  void TearDown() override {
    Renderer.Release();
    GLBinding.Host = FKeptHost;
    HeadlessGLTest::TearDown();
  }
  // A perspective view from above one side of Look, lit and textured, with
  // the frame's alpha test for keyed textures.
  void View() const {
    glViewport(0, 0, 160, 160);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(-0.8, 0.8, -0.8, 0.8, 1, 100);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(0.17f, -1.3f, -13.1f);
    glRotatef(37, 1, 0, 0);
    glRotatef(-23, 0, 1, 0);
    glTranslatef(-Look.X, -Look.Y, -Look.Z);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glEnable(GL_COLOR_MATERIAL);
    const float Light[4] = {0.4f, 1, 0.7f, 0};
    glLightfv(GL_LIGHT0, GL_POSITION, Light);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_LESS, 0.5f);
    glClearColor(0.1f, 0.2f, 0.3f, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  struct TShot {
    std::vector<uint8_t> Pixels;
    std::array<float, 11> Current{};  // normal, texture coordinates, colour
    GLint Texture = 0;
    bool Blend = true, Depth = false, Cull = false;
  };
  static size_t Differing(const TShot& A, const TShot& B) {
    size_t N = 0;
    for (size_t I = 0; I < A.Pixels.size() && I < B.Pixels.size(); I += 4)
      N += std::memcmp(&A.Pixels[I], &B.Pixels[I], 4) != 0 ? 1 : 0;
    return N;
  }
  template <class Fn>
  TShot Shot(Fn&& Pass) {
    View();
    Pass();
    TShot S;
    S.Pixels = GL->ReadPixels();
    glGetFloatv(GL_CURRENT_NORMAL, S.Current.data());
    glGetFloatv(GL_CURRENT_TEXTURE_COORDS, S.Current.data() + 3);
    glGetFloatv(GL_CURRENT_COLOR, S.Current.data() + 7);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &S.Texture);
    S.Blend = glIsEnabled(GL_BLEND);
    S.Depth = glIsEnabled(GL_DEPTH_TEST);
    S.Cull = glIsEnabled(GL_CULL_FACE);
    return S;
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
  TObjPtr<Tblock3d> Map;
  TMapRenderer Renderer;
  TTestTextures Textures;
  const TVector3f Camera = Vec3Make(7.5f, 1.2f, 7.5f);
  TVector3f Look = Vec3Make(7.3f, 1.1f, 7.6f);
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

TEST_P(CellMeshes, EmitSwingingDoorsEveryPass) {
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
  for (float Phase : {0.3f, 0.5f, 0.9f}) {
    Map->AnimPhase = Phase;
    ExpectAsEmitting("doors", Camera);
    EXPECT_EQ(Renderer.Cells().Stats().CellsEmitted, 15u * 8);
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
  // and only it.
  Map->SetBlock(2, 20, 21, 1, btWall);
  size_t InChunk = 0;
  for (int X = 16; X <= 31; ++X)
    for (int Y = 16; Y <= 31; ++Y) InChunk += Map->Map.Cell(2, X, Y).BlockType != 0 ? 1 : 0;
  Meshes(At);
  EXPECT_EQ(S.CellsCaptured - Built, InChunk);
  ExpectAsEmitting("after one edit", At);
  EXPECT_EQ(S.CellsCaptured - Built, InChunk);
}
