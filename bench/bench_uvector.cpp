// The weld search of the export mesh calls ManhattanCapped for every vertex.
#include <benchmark/benchmark.h>

#include "view/uvector.h"

static void BM_ManhattanCappedFar(benchmark::State& State) {
  float X = 0;
  for (auto _ : State) {
    benchmark::DoNotOptimize(ManhattanCapped(X, 1, 2, 5, 6, 7, 0.001f));
    X += 0.0001f;
  }
}
BENCHMARK(BM_ManhattanCappedFar);

static void BM_TriangleNormal(benchmark::State& State) {
  float NX, NY, NZ, X = 0;
  for (auto _ : State) {
    TriangleNormal(NX, NY, NZ, X, 0, 0, 1, 0, 0, 0, 1, 0);
    benchmark::DoNotOptimize(NX + NY + NZ);
    X += 0.0001f;
  }
}
BENCHMARK(BM_TriangleNormal);

BENCHMARK_MAIN();
