// Costs of the block map on a large editor map (13 x 200 x 200 cells):
// growing it, one whole-map history step and its undo, and the memory the
// history holds after 30 whole-map steps.
#include <benchmark/benchmark.h>

#include "blockmap/ublock3d.h"

namespace {
// Layer 2 is filled with block type 1, and history is enabled only after the size, the clear and
// the fill.
TObjPtr<Tblock3d> LargeMap() {
  auto M = TObjRoot::Create<Tblock3d>();
  M->SetSize(13, 200, 200);
  M->Clear();
  M->FillLayer(2, 1);
  M->EnableHistory();
  return M;
}

void ChangeOneCell(Tblock3d& M, int I) {
  // Each call records one map edit on layer 3; the cell walks the grid row by row and the type
  // cycles through 50 values, so I = 205 sets cell (3, 6, 2) to type 6.
  M.RecordMapEdit([&] { M.Map.Cell(3, 1 + I % 200, 1 + (I / 200) % 200).BlockType = 1 + I % 50; });
}
}  // namespace

static void BM_SetSizeGrow13x200x200(benchmark::State& State) {
  auto M = LargeMap();
  for (auto _ : State) {
    // Only the growth from 200 to 220 is timed; the shrink back runs paused, so every iteration
    // grows the same map again.
    M->SetSize(13, 220, 220);
    State.PauseTiming();
    M->SetSize(13, 200, 200);
    State.ResumeTiming();
  }
}
BENCHMARK(BM_SetSizeGrow13x200x200)->Unit(benchmark::kMillisecond);

static void BM_WholeMapStepOneCell(benchmark::State& State) {
  auto M = LargeMap();
  int I = 0;
  for (auto _ : State) ChangeOneCell(*M, I++);
  State.counters["history_bytes"] = static_cast<double>(M->History->HeldBytes());
}
BENCHMARK(BM_WholeMapStepOneCell)->Unit(benchmark::kMillisecond);

static void BM_WholeMapUndo(benchmark::State& State) {
  auto M = LargeMap();
  ChangeOneCell(*M, 0);
  for (auto _ : State) {
    // Undo is timed and Redo runs paused, so each iteration finds the one recorded step ready to
    // undo again.
    M->History->Undo(M->Map);
    State.PauseTiming();
    M->History->Redo(M->Map);
    State.ResumeTiming();
  }
}
BENCHMARK(BM_WholeMapUndo)->Unit(benchmark::kMicrosecond);

static void BM_HistoryBytesAfter30WholeMapSteps(benchmark::State& State) {
  size_t Bytes = 0;
  for (auto _ : State) {
    // Each iteration builds a fresh map, so the history holds exactly the 30 steps made below.
    auto M = LargeMap();
    for (int I = 0; I < 30; ++I) ChangeOneCell(*M, I);
    Bytes = M->History->HeldBytes();
    benchmark::DoNotOptimize(Bytes);
  }
  State.counters["history_bytes"] = static_cast<double>(Bytes);
  // One grid one cell larger than the map in each dimension, for comparison with history_bytes.
  State.counters["grid_bytes"] = 14.0 * 201 * 201 * sizeof(TBlockCell);
}
BENCHMARK(BM_HistoryBytesAfter30WholeMapSteps)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
