// Shape emission: every slope, land, pyramid, ridge, roof and arch type in
// four directions captured into one export mesh, and a 31 x 31 x 4 block of
// such cells drawn on a headless GL context, in microseconds per cell.
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <iterator>
#include <memory>

#include "blockmap/shapes_fixture.h"
#include "support/headless_gl.h"

namespace {

using shapes::ShapeTypes;

// Each code in ShapeTypes is captured in export mode in all four directions into one mesh per
// round; the counters give the mesh's face count and the time per captured cell.
void BM_CaptureAllShapeTypes(benchmark::State& State) {
  auto Map = TObjRoot::Create<Tblock3d>();
  TShapeContext Ctx;
  Ctx.ExportCellMode = 1;
  Ctx.ExportMode = true;
  shapes::ResetFaceNames(Ctx);
  int Cells = 0;
  for (auto _ : State) {
    TVogObj Target;
    Map->ExportTarget = &Target;
    int X = 0;
    for (int Code : ShapeTypes)
      for (int D = 0; D < 4; ++D) {
        // Each shape and direction pair gets its own x position along one row, advancing by one
        // per capture.
        Ctx.ExportCellPos = {static_cast<float>(X++), 0, 0};
        shapes::PrepareAndDrawShape(*Map, Ctx, Code, D);
      }
    // Cells ends as the size of ShapeTypes times four, the divisor for the per-cell counter below.
    Cells = X;
    benchmark::DoNotOptimize(Target.Faces.Count);
    State.counters["faces"] = Target.Faces.Count;
  }
  // Target lived inside the loop body and is gone by now, so the map must not keep pointing at it.
  Map->ExportTarget = nullptr;
  // The rate flag makes this Cells times iterations over the elapsed time, and the invert flag
  // flips it to time per cell: with 100 cells and 1 ms per round it reads 10 microseconds.
  State.counters["per_cell"] = benchmark::Counter(
      Cells, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Skips with the context's error when no headless GL context can be made.
void BM_DrawBlockOfShapeCells(benchmark::State& State) {
  THeadlessGL GL(256, 256);
  if (!GL.Ok()) {
    State.SkipWithError(GL.Error().c_str());
    return;
  }
  auto Map = TObjRoot::Create<Tblock3d>();
  TShapeContext Ctx;  // draw mode, without bump textures
  shapes::ResetFaceNames(Ctx);
  constexpr int Size = 31, Layers = 4;
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // The box spans x from -1 to 32 and y from -31 to 31, so every translated cell of the block fits
  // in it.
  glOrtho(-1, Size + 1, -Size, Size, -100, 100);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glRotatef(30, 1, 0, 0);
  glEnable(GL_DEPTH_TEST);
  const int TypeCount = static_cast<int>(std::size(ShapeTypes));
  for (auto _ : State) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    int N = 0;
    for (int L = 1; L <= Layers; ++L)
      for (int X = 1; X <= Size; ++X)
        for (int Y = 1; Y <= Size; ++Y, ++N) {
          glPushMatrix();
          glTranslatef(static_cast<float>(X), static_cast<float>(L), static_cast<float>(Y));
          // N runs on across layers, so types cycle with N modulo TypeCount and directions with N
          // modulo 4: with N = 5 the cell takes ShapeTypes[5 % TypeCount] turned to direction 1.
          shapes::DrawShapeInCellFrame(*Map, Ctx, ShapeTypes[N % TypeCount], N % 4);
          glPopMatrix();
        }
    glFinish();
  }
  // The per-cell divisor is 31 * 31 * 4 = 3844 cells per round.
  State.counters["per_cell"] =
      benchmark::Counter(Size * Size * Layers,
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(BM_CaptureAllShapeTypes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawBlockOfShapeCells)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
