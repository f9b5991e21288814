// Capture welds every corner against the vertices of its sub-object: a map
// window of cells gives hundreds of thousands of corners on a lattice.
#include <benchmark/benchmark.h>

#include "export/uvog.h"

static void BM_WeldLatticeCorners(benchmark::State& State) {
  const int N = static_cast<int>(State.range(0));  // cells per side
  for (auto _ : State) {
    tdot D;
    D.AllowDuplicates = false;
    for (int X = 0; X < N; ++X)
      for (int Z = 0; Z < N; ++Z)
        for (int Y = 0; Y < 4; ++Y)
          // The eight corners of a unit box, as a box shape sends them.
          for (int C = 0; C < 8; ++C)
            D.Add(TVector3f{static_cast<float>(X + (C & 1)), static_cast<float>(Y + ((C >> 1) & 1)),
                            static_cast<float>(Z + ((C >> 2) & 1))});
    benchmark::DoNotOptimize(D.Count);
  }
  State.SetItemsProcessed(State.iterations() * N * N * 4 * 8);
}
BENCHMARK(BM_WeldLatticeCorners)->Arg(31)->Arg(100)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
