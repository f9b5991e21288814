// The map's draw loop on the headless GL context: a dense 13 x 200 x 200 map
// of mixed cells with a plant on every fourth ground cell, the camera in the
// middle. The cell pass with and without cell lists beside the same
// triangles from one vertex array, the loop beside DrawCell called directly
// over the same cells, the object pass, and the sea at detail 0.1.
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "blockmap/ublock3d.h"
#include "scene/uiplant.h"
#include "scene/useawave.h"
#include "support/headless_gl.h"
#include "view/uglcounter.h"
#include "view/ugldraw.h"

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
  THeadlessGL GL{ViewSize, ViewSize};
  TiPlant Plants;
  TObjPtr<Tblock3d> Map;
  bool Ok(benchmark::State& State) {
    if (!GL.Ok()) {
      State.SkipWithError(GL.Error().c_str());
      return false;
    }
    Map = DenseMap(&Plants);
    SetView();
    return true;
  }
  void Pass(bool Blocks, bool Objects) {
    Map->DrawBlocks = Blocks;
    Map->DrawObjects = Objects;
    Map->Draw(Camera, 1, 1.0f, 0, 0, 0, 1, 0.1f, false, false);
  }
};

// One frame before the timing: the lists are made once and then kept.
void Frame(benchmark::State& State, TFixture& F, bool Blocks, bool Objects) {
  F.Pass(Blocks, Objects);
  glFinish();
  for (auto _ : State) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    F.Pass(Blocks, Objects);
    glFinish();
  }
  State.counters["lists"] = static_cast<double>(F.Map->CellListCount());
}

void BM_CellPass(benchmark::State& State) {
  TFixture F;
  if (!F.Ok(State)) return;
  F.Map->CacheCellLists = State.range(0) != 0;
  Frame(State, F, true, false);
  State.SetLabel(State.range(0) != 0 ? "cell lists" : "emitting");
}
BENCHMARK(BM_CellPass)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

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
// and pop around each cell, beside the cell pass without lists.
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

// What a caller could do instead of per-cell lists: the whole pass compiled
// into one display list once, then called.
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

}  // namespace

BENCHMARK_MAIN();
