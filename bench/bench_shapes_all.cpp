// Every block type: capturing all of them in four directions into one export
// mesh, and drawing the largest window the map draws (31 x 31 cells, 13
// layers) of mixed cells on the headless GL context, beside drawing the same
// triangles from one vertex array on the same context.
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "support/glrecorder.h"
#include "blockmap/ublock3d.h"
#include "export/uvogobj.h"
#include "support/headless_gl.h"
#include "view/ugldraw.h"

namespace {

// Gives 79 type codes: 1 to 74 and then five more.
std::vector<int> AllTypes() {
  std::vector<int> T;
  for (int Type = 1; Type <= 74; ++Type) T.push_back(Type);
  for (int Type : {206, 214, 216, 218, 219}) T.push_back(Type);
  return T;
}

// The cell is reset before filling. Heights[0] holds the direction, Heights[1..4] step down 1,
// 0.5, 0.25, 0, and texture slots 0 to 6 get ids 1 to 7.
void FillCell(TBlockCell& C, int Type, int Direction) {
  C = TBlockCell{};
  C.BlockType = Type;
  C.Heights[0] = static_cast<float>(Direction);
  const float H[4] = {1, 0.5f, 0.25f, 0};
  for (int K = 1; K <= 4; ++K) C.Heights[K] = H[K - 1];
  for (int K = 0; K <= 6; ++K) C.TextureIds[K] = K + 1;
}

// Builds a one-layer map with one column per type and one row per direction, 79 by 4 cells.
// Argument 0 allows duplicate dots and is labelled welding off; argument 1 is labelled welding on.
void BM_CaptureEveryTypeFourDirections(benchmark::State& State) {
  const std::vector<int> Types = AllTypes();
  auto Map = TObjRoot::Create<Tblock3d>();
  Map->SetSize(1, static_cast<int>(Types.size()), 4);
  for (size_t I = 0; I < Types.size(); ++I)
    for (int D = 0; D < 4; ++D) FillCell(Map->Map.Cell(1, static_cast<int>(I) + 1, D + 1), Types[I], D);
  int64_t Faces = 0;
  TVogObj O;
  for (auto _ : State) {
    // The mesh keeps its arrays between rounds, as between two exports.
    O.Dots.Reset();
    O.Faces.Clear();
    O.Dots.AllowDuplicates = State.range(0) == 0;
    Map->ExportMode = true;
    Map->ExportTarget = &O;
    // Covers every column filled above, with the export position set to each cell before its
    // DrawCell.
    for (int X = 1; X <= Map->Map.D1; ++X)
      for (int Y = 1; Y <= 4; ++Y) {
        Map->Shape.ExportCellPos = Vec3Make(static_cast<float>(X), 1, static_cast<float>(Y));
        Map->DrawCell(1, X, Y);
      }
    // Export mode and target are reset after each round so the map is left in draw mode between
    // rounds.
    Map->ExportMode = false;
    Map->ExportTarget = nullptr;
    Faces = O.Faces.Count;
    benchmark::DoNotOptimize(O.Dots.Count);
  }
  State.counters["faces"] = static_cast<double>(Faces);
  // With 79 types this reads 316 cells.
  State.counters["cells"] = static_cast<double>(Types.size() * 4);
  State.SetLabel(State.range(0) == 0 ? "welding off" : "welding on");
}
BENCHMARK(BM_CaptureEveryTypeFourDirections)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The window: 31 x 31 cells on 13 layers, every type in turn with turning
// directions, every fifth cell left empty as maps have them.
constexpr int Side = 31, Layers = 13, ViewSize = 256;

// N counts cells in layer, column, row order. With N = 83 the cell is filled (83 % 5 is 3) with
// Types[83 % 79], type 5, in direction 3.
TObjPtr<Tblock3d> WindowMap() {
  const std::vector<int> Types = AllTypes();
  auto Map = TObjRoot::Create<Tblock3d>();
  Map->SetSize(Layers, Side, Side);
  Map->BumpMode = false;
  int N = 0;
  for (int L = 1; L <= Layers; ++L)
    for (int X = 1; X <= Side; ++X)
      for (int Y = 1; Y <= Side; ++Y, ++N)
        FillCell(Map->Map.Cell(L, X, Y), N % 5 == 4 ? 0 : Types[static_cast<size_t>(N) % Types.size()], N % 4);
  return Map;
}

// The camera sits 45 units back and 4 up, tilted 30 degrees, with the window shifted by half its
// side, 15.5, in x and z so its middle lies in front of the camera.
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
  glTranslatef(-Side / 2.0f, 0, -Side / 2.0f);
}

// Layer L becomes height y and the row becomes z. Push and pop keep each cell's translation from
// carrying over to the next.
void DrawWindow(Tblock3d& Map) {
  for (int L = 1; L <= Layers; ++L)
    for (int X = 1; X <= Side; ++X)
      for (int Y = 1; Y <= Side; ++Y) {
        glPushMatrix();
        glTranslatef(static_cast<float>(X), static_cast<float>(L), static_cast<float>(Y));
        Map.DrawCell(L, X, Y);
        glPopMatrix();
      }
}

// Times 13 * 31 * 31 = 12493 cell draws; glFinish makes each round wait until the GL work is done.
void BM_DrawWindowOfMixedCells(benchmark::State& State) {
  THeadlessGL GL(ViewSize, ViewSize);
  if (!GL.Ok()) {
    State.SkipWithError(GL.Error().c_str());
    return;
  }
  auto Map = WindowMap();
  SetView();
  for (auto _ : State) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    DrawWindow(*Map);
    glFinish();
  }
  State.counters["cells"] = Layers * Side * Side;
}
BENCHMARK(BM_DrawWindowOfMixedCells)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same triangles, taken from one recorded frame, from one vertex array.
void BM_DrawWindowFromOneVertexArray(benchmark::State& State) {
  THeadlessGL GL(ViewSize, ViewSize);
  if (!GL.Ok()) {
    State.SkipWithError(GL.Error().c_str());
    return;
  }
  auto Map = WindowMap();
  SetView();
  std::vector<float> Pos, Tex, Nrm;
  {
    TGLRecording Rec;
    // The recorder repeats the push, translate and pop that DrawWindow does per cell, so the
    // recorded vertices carry each cell's offset.
    Rec.Recorder.LoadIdentity();
    for (int L = 1; L <= Layers; ++L)
      for (int X = 1; X <= Side; ++X)
        for (int Y = 1; Y <= Side; ++Y) {
          Rec.Recorder.PushMatrix();
          Rec.Recorder.Translatef(static_cast<float>(X), static_cast<float>(L), static_cast<float>(Y));
          Map->DrawCell(L, X, Y);
          Rec.Recorder.PopMatrix();
        }
    auto Put = [&](const TRecordedVertex& V) {
      Pos.insert(Pos.end(), {V.Pos.X, V.Pos.Y, V.Pos.Z});
      Tex.insert(Tex.end(), {V.U0, V.V0});
      Nrm.insert(Nrm.end(), {V.Normal.X, V.Normal.Y, V.Normal.Z});
    };
    // Each primitive is split as a fan into triangles (0, K-1, K): a four-vertex primitive gives
    // (0,1,2) and (0,2,3), and one with fewer than three vertices adds nothing.
    for (const TRecordedPrimitive& P : Rec.Recorder.Primitives)
      for (size_t K = 2; K < P.Vertices.size(); ++K) {
        Put(P.Vertices[0]);
        Put(P.Vertices[K - 1]);
        Put(P.Vertices[K]);
      }
  }
  // The recorded positions are in world units: draw them under the same view.
  const GLsizei Count = static_cast<GLsizei>(Pos.size() / 3);
  // The arrays point into the three vectors, which must stay unchanged until drawing ends.
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glEnableClientState(GL_NORMAL_ARRAY);
  glVertexPointer(3, GL_FLOAT, 0, Pos.data());
  glTexCoordPointer(2, GL_FLOAT, 0, Tex.data());
  glNormalPointer(GL_FLOAT, 0, Nrm.data());
  for (auto _ : State) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDrawArrays(GL_TRIANGLES, 0, Count);
    glFinish();
  }
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
  // Each triangle takes three vertices of Count.
  State.counters["triangles"] = static_cast<double>(Count / 3);
}
BENCHMARK(BM_DrawWindowFromOneVertexArray)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
