// The map's draw loop on the headless GL context: a dense 13 x 200 x 200 map
// of mixed cells with a plant on every fourth ground cell, the camera in the
// middle. The cell pass emitting beside the same triangles from one vertex
// array; the same as the editor draws it (face textures, lighting, the alpha test, the bump mode's
// second draw) beside its triangles from one vertex array, one run per
// texture; the loop beside DrawCell called directly over the same cells, the
// object pass, and the sea at detail 0.1; and the shadow pass at the frame's
// size, its volumes emitted and captured, beside the emitted volumes' own
// triangles from one vertex array, with the pixels the volumes fill.
#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/glrecorder.h"
#include "blockmap/ublock3d.h"
#include "render/ushadowvolumes.h"
#include "scene/uiplant.h"
#include "scene/useawave.h"
#include "support/headless_gl.h"
#include "view/uglcounter.h"
#include "view/ugldraw.h"
#include "view/uglview.h"

namespace {

constexpr int Layers = 13, Side = 200, ViewSize = 256;
const TVector3f Camera{100.5f, 1.0f, 100.5f};

std::vector<int> AllTypes() {
  std::vector<int> T;
  for (int Type = 1; Type <= 74; ++Type) T.push_back(Type);
  for (int Type : {206, 214, 216, 218, 219}) T.push_back(Type);
  return T;
}

// Every type in turn with turning directions, every fifth cell empty.
TObjPtr<Tblock3d> DenseMap(TiPlant* Plants) {
  const std::vector<int> Types = AllTypes();
  auto Map = TObjRoot::Create<Tblock3d>();
  Map->SetSize(Layers, Side, Side);
  Map->BumpMode = false;
  Map->Plants = Plants;
  Map->RandomInt = [](int) { return 0; };
  const int PlantKinds[4] = {2, 4, 20, 21};
  int N = 0;
  for (int L = 1; L <= Layers; ++L)
    for (int X = 1; X <= Side; ++X)
      for (int Y = 1; Y <= Side; ++Y, ++N) {
        TBlockCell& C = Map->Map.Cell(L, X, Y);
        C.BlockType = N % 5 == 4 ? 0 : Types[static_cast<size_t>(N) % Types.size()];
        C.Heights[0] = static_cast<float>(N % 4);
        const float H[4] = {1, 0.5f, 0.25f, 0};
        for (int K = 1; K <= 4; ++K) C.Heights[K] = H[K - 1];
        for (int K = 0; K <= 6; ++K) C.TextureIds[K] = K + 1;
        if (L == 1 && N % 4 == 0) Map->PlaceObject(X, 1, Y, 0.5f, -0.5f, 0.5f, PlantKinds[(N / 4) % 4]);
      }
  Map->NoteAllChanged();
  return Map;
}

void SetView() {
  glViewport(0, 0, ViewSize, ViewSize);
  glClearColor(0, 0, 0, 1);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_LIGHTING);
  glEnable(GL_DEPTH_TEST);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glFrustum(-1, 1, -1, 1, 1, 200);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glTranslatef(0, -4, -45);
  glRotatef(30, 1, 0, 0);
  glTranslatef(-Camera.X, 0, -Camera.Z);
}

struct TFixture {
  explicit TFixture(int W = ViewSize, int H = ViewSize) : GL(W, H) {}
  THeadlessGL GL;
  TiPlant Plants;
  TObjPtr<Tblock3d> Map;
  std::vector<GLuint> Textures;
  ~TFixture() {
    if (!Textures.empty()) glDeleteTextures(static_cast<GLsizei>(Textures.size()), Textures.data());
  }
  bool Ok(benchmark::State& State) {
    if (!GL.Ok()) {
      State.SkipWithError(GL.Error().c_str());
      return false;
    }
    Map = DenseMap(&Plants);
    SetView();
    return true;
  }
  // Seven 64 x 64 face textures for ids 1..7, lighting and the frame's alpha
  // test for keyed textures.
  void AsTheEditorDraws() {
    const int G = Map->ColorTextures->AddGroup("bench", "", 1, 7, 0);
    std::vector<uint8_t> P(64 * 64 * 4);
    for (int Id = 1; Id <= 7; ++Id) {
      for (size_t I = 0; I < P.size(); ++I) P[I] = static_cast<uint8_t>((I * 13 + static_cast<size_t>(Id) * 71) % 256);
      for (size_t I = 3; I < P.size(); I += 4) P[I] = (I / 4) % 17 == 0 ? 255 : 0;
      GLuint N = 0;
      glGenTextures(1, &N);
      glBindTexture(GL_TEXTURE_2D, N);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 64, 64, 0, GL_RGBA, GL_UNSIGNED_BYTE, P.data());
      Textures.push_back(N);
      const int E = Map->ColorTextures->Set(G)->Add("t" + std::to_string(Id));
      Map->ColorTextures->Set(G)->Slot(E, 0).TexName = N;
    }
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glEnable(GL_COLOR_MATERIAL);
    const float Light[4] = {1, 2, 3, 0};
    glLightfv(GL_LIGHT0, GL_POSITION, Light);
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_LESS, 0.5f);
  }
  void Pass(bool Blocks, bool Objects) {
    Map->DrawBlocks = Blocks;
    Map->DrawObjects = Objects;
    Map->Draw(Camera, 1, 1.0f, 0, 0, 0, 1, 0.1f, false, false);
  }
};

// One frame before the timing, so that what GL sets up once is not timed.
void Frame(benchmark::State& State, TFixture& F, bool Blocks, bool Objects) {
  F.Pass(Blocks, Objects);
  glFinish();
  for (auto _ : State) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    F.Pass(Blocks, Objects);
    glFinish();
  }
}

// Every cell emits.
void BM_CellPass(benchmark::State& State) {
  TFixture F;
  if (!F.Ok(State)) return;
  Frame(State, F, true, false);
}
BENCHMARK(BM_CellPass)->Unit(benchmark::kMillisecond)->UseRealTime();

// As the editor draws the cell pass, emitting; arg the bump mode (on in the
// editor by default: without register combiners each cell is drawn a second
// time, added).
void BM_EditorCellPass(benchmark::State& State) {
  TFixture F;
  if (!F.Ok(State)) return;
  F.AsTheEditorDraws();
  F.Map->BumpMode = State.range(0) != 0;
  Frame(State, F, true, false);
  State.SetLabel(State.range(0) != 0 ? "bump mode" : "");
}
BENCHMARK(BM_EditorCellPass)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Its reference: the pass's triangles, recorded once, from one vertex array
// in one run per texture (the bump mode off).
void BM_EditorCellPassFromOneVertexArray(benchmark::State& State) {
  TFixture F;
  if (!F.Ok(State)) return;
  F.AsTheEditorDraws();
  struct TVertex {
    float P[3], N[3], T[2];
  };
  std::vector<TVertex> Vertices;
  std::vector<std::pair<GLuint, GLsizei>> Runs;
  {
    TGLRecording Rec;
    F.Pass(true, false);
    std::vector<std::vector<TVertex>> ByTexture(F.Textures.size() + 1);
    auto Slot = [&](GLuint Name) {
      for (size_t K = 0; K < F.Textures.size(); ++K)
        if (F.Textures[K] == Name) return K + 1;
      return size_t{0};
    };
    for (const TRecordedPrimitive& P : Rec.Recorder.Primitives)
      for (size_t K = 2; K < P.Vertices.size(); ++K)
        for (size_t I : {size_t{0}, K - 1, K}) {
          const TRecordedVertex& V = P.Vertices[I];
          ByTexture[Slot(V.Texture)].push_back(
              {{V.Pos.X, V.Pos.Y, V.Pos.Z}, {V.Normal.X, V.Normal.Y, V.Normal.Z}, {V.U0, V.V0}});
        }
    for (size_t K = 0; K < ByTexture.size(); ++K) {
      Runs.emplace_back(K == 0 ? 0 : F.Textures[K - 1], static_cast<GLsizei>(ByTexture[K].size()));
      Vertices.insert(Vertices.end(), ByTexture[K].begin(), ByTexture[K].end());
    }
  }
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_NORMAL_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glVertexPointer(3, GL_FLOAT, sizeof(TVertex), Vertices.data()->P);
  glNormalPointer(GL_FLOAT, sizeof(TVertex), Vertices.data()->N);
  glTexCoordPointer(2, GL_FLOAT, sizeof(TVertex), Vertices.data()->T);
  glEnable(GL_CULL_FACE);
  glColor3f(1, 1, 1);
  for (auto _ : State) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    GLint First = 0;
    for (const auto& [Name, Count] : Runs) {
      glBindTexture(GL_TEXTURE_2D, Name);
      glDrawArrays(GL_TRIANGLES, First, Count);
      First += Count;
    }
    glFinish();
  }
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  State.counters["triangles"] = static_cast<double>(Vertices.size() / 3);
}
BENCHMARK(BM_EditorCellPassFromOneVertexArray)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CellAndObjectPass(benchmark::State& State) {
  TFixture F;
  if (!F.Ok(State)) return;
  F.Pass(true, false);
  for (auto _ : State) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    F.Pass(true, false);
    F.Pass(false, true);
    glFinish();
  }
}
BENCHMARK(BM_CellAndObjectPass)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ObjectPass(benchmark::State& State) {
  TFixture F;
  if (!F.Ok(State)) return;
  Frame(State, F, false, true);
}
BENCHMARK(BM_ObjectPass)->Unit(benchmark::kMillisecond)->UseRealTime();

// The reference of the cell pass: its own triangles, recorded once, from one
// vertex array with their colours.
void BM_CellPassFromOneVertexArray(benchmark::State& State) {
  TFixture F;
  if (!F.Ok(State)) return;
  std::vector<float> Pos, Col, Nrm, Tex;
  {
    TGLRecording Rec;
    F.Pass(true, false);
    auto Put = [&](const TRecordedVertex& V) {
      Pos.insert(Pos.end(), {V.Pos.X, V.Pos.Y, V.Pos.Z});
      Col.insert(Col.end(), {V.Color[0], V.Color[1], V.Color[2], V.Color[3]});
      Nrm.insert(Nrm.end(), {V.Normal.X, V.Normal.Y, V.Normal.Z});
      Tex.insert(Tex.end(), {V.U0, V.V0});
    };
    for (const TRecordedPrimitive& P : Rec.Recorder.Primitives)
      for (size_t K = 2; K < P.Vertices.size(); ++K) {
        Put(P.Vertices[0]);
        Put(P.Vertices[K - 1]);
        Put(P.Vertices[K]);
      }
  }
  const GLsizei Count = static_cast<GLsizei>(Pos.size() / 3);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  glEnableClientState(GL_NORMAL_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glVertexPointer(3, GL_FLOAT, 0, Pos.data());
  glColorPointer(4, GL_FLOAT, 0, Col.data());
  glNormalPointer(GL_FLOAT, 0, Nrm.data());
  glTexCoordPointer(2, GL_FLOAT, 0, Tex.data());
  glEnable(GL_CULL_FACE);
  for (auto _ : State) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDrawArrays(GL_TRIANGLES, 0, Count);
    glFinish();
  }
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  State.counters["triangles"] = static_cast<double>(Count / 3);
}
BENCHMARK(BM_CellPassFromOneVertexArray)->Unit(benchmark::kMillisecond)->UseRealTime();

// The loop's own cost: DrawCell over the same window with only a matrix push
// and pop around each cell, beside the cell pass.
void BM_DrawCellDirectly(benchmark::State& State) {
  TFixture F;
  if (!F.Ok(State)) return;
  const int CX = static_cast<int>(Camera.X), CZ = static_cast<int>(Camera.Z);
  for (auto _ : State) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    for (int L = 1; L <= Layers; ++L)
      for (int Y = CZ - Tblock3d::DrawRadius; Y <= CZ + Tblock3d::DrawRadius; ++Y)
        for (int X = CX - Tblock3d::DrawRadius; X <= CX + Tblock3d::DrawRadius; ++X) {
          CountedPushMatrix();
          glTranslatef(static_cast<float>(X), static_cast<float>(L), static_cast<float>(Y));
          F.Map->DrawCell(L, X, Y);
          CountedPopMatrix();
        }
    glFinish();
  }
}
BENCHMARK(BM_DrawCellDirectly)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SeaDraw(benchmark::State& State) {
  THeadlessGL GL(ViewSize, ViewSize);
  if (!GL.Ok()) {
    State.SkipWithError(GL.Error().c_str());
    return;
  }
  SetView();
  Tseawave Sea;
  for (auto _ : State) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    Sea.Draw(TVector3f{0, 0, 0}, 0.1f);
    glFinish();
  }
  State.counters["tiles"] = 43 * 43;
}
BENCHMARK(BM_SeaDraw)->Unit(benchmark::kMillisecond)->UseRealTime();

// What a caller could do instead of emitting each frame: the whole pass
// compiled into one display list once, then called.
void BM_CellPassAsOneDisplayList(benchmark::State& State) {
  TFixture F;
  if (!F.Ok(State)) return;
  const GLuint List = glGenLists(1);
  glNewList(List, GL_COMPILE);
  F.Pass(true, false);
  glEndList();
  for (auto _ : State) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glCallList(List);
    glFinish();
  }
  glDeleteLists(List, 1);
}
BENCHMARK(BM_CellPassAsOneDisplayList)->Unit(benchmark::kMillisecond)->UseRealTime();

// The frame's shadow pass at 1280 x 1024 on the view's perspective (as deep
// as the editor's): the cell pass once, then per frame the two volume passes
// and the darkening. Arg 0: the volumes emitted; 1: captured and sent again;
// 2: captured anew every frame, the light circling as with AnimateShadow;
// 3: captured anew every frame for a light that moves by a hair (the
// capture's own cost beside 1); 4: emitted with the light circling.
constexpr int FrameW = 1280, FrameH = 1024;

void ShadowView() {
  glViewport(0, 0, FrameW, FrameH);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  const double Near = 0.1, Top = Near * 0.4142, Right = Top * FrameW / FrameH;  // 45 degrees
  glFrustum(-Right, Right, -Top, Top, Near, 1000);
  glMatrixMode(GL_MODELVIEW);
}

// Every: the volumes' pixels pass the depth test, to count their fill.
// Captured: from the renderer's captured volumes, else emitted by the loop.
void ShadowVolumes(TFixture& F, TShadowVolumes* Captured, bool Every = false) {
  BeginShadowVolumes();
  ShadowVolumeFrontPass();
  if (Every) glDepthFunc(GL_ALWAYS);
  auto Volumes = [&] {
    if (Captured && Captured->Draw(*F.Map, Camera, false)) return;
    F.Map->ShadowPass = true;
    F.Pass(true, false);
    F.Map->ShadowPass = false;
  };
  Volumes();
  ShadowVolumeBackPass();
  Volumes();
  EndShadowVolumes();
  BeginShadowDarken();
  EndShadowDarken();
}

void BM_ShadowPass(benchmark::State& State) {
  TFixture F(FrameW, FrameH);
  if (!F.Ok(State)) return;
  ShadowView();
  TShadowVolumes Volumes;
  TShadowVolumes* Captured = State.range(0) >= 1 && State.range(0) <= 3 ? &Volumes : nullptr;
  F.Pass(true, false);
  ShadowVolumes(F, Captured);
  glFinish();
  int Frame = 0;
  for (auto _ : State) {
    if (State.range(0) == 2 || State.range(0) == 4) {
      const float C = static_cast<float>(++Frame) / 10.0f;
      F.Map->LightVector = Vec3Make(6 * std::sin(C), -4, 6 * std::cos(C));
    }
    if (State.range(0) == 3) F.Map->LightVector = Vec3Make(1, (++Frame % 2) ? -2.0f : -2.0001f, -3);
    ShadowVolumes(F, Captured);
    glFinish();
  }
  const char* Labels[] = {"emitting", "captured volumes", "captured every frame", "recaptured",
                          "emitting, the light circling"};
  State.SetLabel(Labels[State.range(0)]);
  State.counters["triangles"] = static_cast<double>(Captured ? Volumes.Stats().Triangles : 0);
  State.counters["shadow_bytes"] = static_cast<double>(Volumes.Bytes());
  // The fill: pixels of both volume passes that reach the depth test, in
  // views of the frame.
  GLuint Query = 0;
  glGenQueries(1, &Query);
  glBeginQuery(GL_SAMPLES_PASSED, Query);
  ShadowVolumes(F, Captured, true);
  glEndQuery(GL_SAMPLES_PASSED);
  GLuint Samples = 0;
  glGetQueryObjectuiv(Query, GL_QUERY_RESULT, &Samples);
  glDeleteQueries(1, &Query);
  glDepthFunc(GL_LEQUAL);
  State.counters["fill_views"] = static_cast<double>(Samples) / (FrameW * FrameH);
}
BENCHMARK(BM_ShadowPass)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->UseRealTime();

// Its reference: the same volumes, recorded once, from one vertex array in
// each of the two passes.
void BM_ShadowPassFromOneVertexArray(benchmark::State& State) {
  TFixture F(FrameW, FrameH);
  if (!F.Ok(State)) return;
  ShadowView();
  F.Pass(true, false);
  std::vector<float> Pos;
  {
    TGLRecording Rec;
    F.Map->ShadowPass = true;
    F.Pass(true, false);
    F.Map->ShadowPass = false;
    for (const TRecordedPrimitive& P : Rec.Recorder.Primitives)
      for (size_t K = 0; K + 3 < P.Vertices.size(); K += 2)
        for (size_t I : {K, K + 1, K + 3, K, K + 3, K + 2})
          Pos.insert(Pos.end(), {P.Vertices[I].Pos.X, P.Vertices[I].Pos.Y, P.Vertices[I].Pos.Z});
  }
  const GLsizei Count = static_cast<GLsizei>(Pos.size() / 3);
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(3, GL_FLOAT, 0, Pos.data());
  for (auto _ : State) {
    BeginShadowVolumes();
    ShadowVolumeFrontPass();
    glDrawArrays(GL_TRIANGLES, 0, Count);
    ShadowVolumeBackPass();
    glDrawArrays(GL_TRIANGLES, 0, Count);
    EndShadowVolumes();
    BeginShadowDarken();
    EndShadowDarken();
    glFinish();
  }
  glDisableClientState(GL_VERTEX_ARRAY);
  State.counters["triangles"] = static_cast<double>(Count / 3);
}
BENCHMARK(BM_ShadowPassFromOneVertexArray)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
