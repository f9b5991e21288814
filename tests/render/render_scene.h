// Scenes of the renderer's tests on the headless context: textures of
// distinct colours, maps of every shape, a lit and textured perspective
// view, and a shot of what a pass drew with the values it left current.
#pragma once

#include <EGL/egl.h>
#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "blockmap/ublock3d.h"
#include "render/umaprender.h"
#include "support/headless_gl.h"
#include "view/uglcounter.h"
#include "view/uglview.h"

namespace render_test {

// The share of a picture's pixels that may differ from emitting (or the
// model's loop), by any amount: where placing the corners on the CPU moves a
// polygon edge or a depth tie by a rounding.
constexpr double KMaxDifferingShare = 0.005;

// Hands the renderer the headless context's entry points, as a view's host
// does: with them its passes keep buffer objects, else client arrays.
class TEglHost : public IGLContextHost {
public:
  bool MakeCurrent() override { return true; }
  void DoneCurrent() override {}
  void SwapBuffers() override {}
  int PixelWidth() const override { return 0; }
  int PixelHeight() const override { return 0; }
  void* GetProcAddress(const char* Name) override { return reinterpret_cast<void*>(eglGetProcAddress(Name)); }
};

// Checkered textures of distinct colours for ids 1..8 (the group takes ids
// up to 16, so that tests can add entries); keyed ones carry alpha 255 on
// their key pixels and 0 elsewhere, as loaded face textures do. Tint moves
// the colours, for a texture replaced by another.
struct TTestTextures {
  std::vector<GLuint> Names;
  static std::vector<uint8_t> Pixels(int Id, bool Keyed, int Tint = 0) {
    std::vector<uint8_t> P(16 * 16 * 4);
    for (int I = 0; I < 256; ++I) {
      const bool Key = Keyed && (I % 16 + I / 16) % 5 == 0;
      const bool On = ((I % 16) / 4 + (I / 16) / 4) % 2 == 0;
      P[I * 4 + 0] = static_cast<uint8_t>((On ? 40 * Id : 255 - 25 * Id) + Tint);
      P[I * 4 + 1] = static_cast<uint8_t>((On ? 255 - 30 * Id : 20 * Id) + 3 * Tint);
      P[I * 4 + 2] = static_cast<uint8_t>((I * 7 + Id * 31) % 256);
      P[I * 4 + 3] = Key ? 255 : 0;
    }
    return P;
  }
  // A GL texture of those pixels, deleted with the others.
  GLuint Texture(int Id, bool Keyed, int Tint = 0) {
    const std::vector<uint8_t> P = Pixels(Id, Keyed, Tint);
    GLuint N = 0;
    glGenTextures(1, &N);
    glBindTexture(GL_TEXTURE_2D, N);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 16, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, P.data());
    Names.push_back(N);
    return N;
  }
  void Make(Tblock3d& Map, bool Keyed) {
    Map.ColorTextures = std::make_unique<TTextureWrapper>();
    const int G = Map.ColorTextures->AddGroup("cells", "", 1, 16, 0);
    for (int Id = 1; Id <= 8; ++Id) {
      const GLuint N = Texture(Id, Keyed);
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
inline void FillMixed(Tblock3d& Map, int Layers, int Side, int Seed = 0, bool Repeat = false) {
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

class MapShots : public HeadlessGLTest {
protected:
  int ViewWidth() const override { return 160; }
  int ViewHeight() const override { return 160; }
  void SetUp() override {
    HeadlessGLTest::SetUp();
    Map = TObjRoot::Create<Tblock3d>();
    Map->BumpMode = false;
    Map->DrawBlocks = true;
    Map->DrawObjects = false;
  }
  // A perspective view from above one side of Look (or the close view),
  // lit and textured, with the frame's alpha test for keyed textures.
  void View() const {
    glViewport(0, 0, 160, 160);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    if (Close)
      glFrustum(-0.08, 0.08, -0.08, 0.08, 0.1, 100);
    else
      glFrustum(-0.8, 0.8, -0.8, 0.8, 1, 100);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    if (Close) {
      const TVector3f& E = Close->Eye;
      const TVector3f& T = Close->Target;
      gluLookAt(E.X, E.Y, E.Z, T.X, T.Y, T.Z, 0, 1, 0);
    } else {
      glTranslatef(0.17f, -1.3f, -13.1f);
      glRotatef(37, 1, 0, 0);
      glRotatef(-23, 0, 1, 0);
      glTranslatef(-Look.X, -Look.Y, -Look.Z);
    }
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glEnable(GL_COLOR_MATERIAL);
    // As the views light them: normals are normalised.
    glEnable(GL_NORMALIZE);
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
    int Pushes = 0;
    GLint Texture = 0;
    bool Blend = true, Depth = false, Cull = false;
    bool operator==(const TShot& O) const {
      return Pixels == O.Pixels && Current == O.Current && Pushes == O.Pushes && Texture == O.Texture &&
             Blend == O.Blend && Depth == O.Depth && Cull == O.Cull;
    }
  };
  friend std::ostream& operator<<(std::ostream& Out, const TShot& S) {
    Out << "pushes " << S.Pushes << ", texture " << S.Texture << ", blend " << S.Blend << ", depth " << S.Depth
        << ", cull " << S.Cull << ", current";
    for (float V : S.Current) Out << ' ' << V;
    return Out;
  }
  static size_t Differing(const TShot& A, const TShot& B) {
    size_t N = 0;
    for (size_t I = 0; I < A.Pixels.size() && I < B.Pixels.size(); I += 4)
      N += std::memcmp(&A.Pixels[I], &B.Pixels[I], 4) != 0 ? 1 : 0;
    return N;
  }
  template <class Fn>
  TShot Shot(Fn&& Pass) {
    View();
    ResetMatrixCounters();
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
    S.Pushes = PushCount;
    ResetMatrixCounters();
    return S;
  }
  // The editor's frame of the map around At: the block pass with the alpha
  // test of keyed face textures, the object pass and, with Shadows, the
  // shadow pass; each through Renderer, or without one by the model's loop
  // (the volumes emitted).
  TShot EditorFrame(TMapRenderer* Renderer, const TVector3f& At, bool Walk = false, bool Shadows = false) {
    return Shot([&] {
      const Tblock3d::TDrawPass Blocks{.Blocks = true, .Objects = false, .Shadow = false};
      const Tblock3d::TDrawPass Objects{.Blocks = false, .Objects = true, .Shadow = false};
      glEnable(GL_ALPHA_TEST);
      glAlphaFunc(GL_LESS, 0.5f);
      if (Renderer)
        Renderer->Draw(*Map, At, Blocks, Walk, false);
      else
        Map->Draw(At, Blocks, Walk, false);
      glDisable(GL_ALPHA_TEST);
      if (Renderer)
        Renderer->Draw(*Map, At, Objects, Walk, false);
      else
        Map->Draw(At, Objects, Walk, false);
      if (!Shadows) return;
      const TVector3f Shade{0.5f, 0.45f, 0.4f};
      if (Renderer) {
        Renderer->DrawShadows(*Map, At, Walk, Shade);
      } else {
        TMapRenderer Emitting;
        Emitting.CacheShadowVolumes = false;
        Emitting.DrawShadows(*Map, At, Walk, Shade);
      }
    });
  }
  // The same frame from a renderer built for it alone: what every cache of
  // a renderer is to show.
  TShot FreshFrame(const TVector3f& At, bool Walk = false, bool Shadows = false) {
    TMapRenderer Fresh;
    TShot S = EditorFrame(&Fresh, At, Walk, Shadows);
    Fresh.Release();
    return S;
  }
  // The pixels of S that may differ from the model's loop.
  static size_t Bound(const TShot& S) {
    return static_cast<size_t>(KMaxDifferingShare * static_cast<double>(S.Pixels.size() / 4));
  }
  // Where set, the views look from Eye at Target instead, with the editor's
  // near plane: for scenes seen up close.
  struct TCloseView {
    TVector3f Eye, Target;
  };
  std::optional<TCloseView> Close;
  TObjPtr<Tblock3d> Map;
  TTestTextures Textures;
  TVector3f Camera = Vec3Make(7.5f, 1.2f, 7.5f);
  TVector3f Look = Vec3Make(7.3f, 1.1f, 7.6f);
};

}  // namespace render_test
