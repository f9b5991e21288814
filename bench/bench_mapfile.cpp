// Saving and loading a large editor map (13 x 200 x 200 cells, about 72 MiB of
// grids) beside writing and reading the same number of bytes as one raw
// buffer in the same folder: the raw write goes through the same safe save
// (temporary file, flush, rename), the raw read through the same whole-file read.
#include <benchmark/benchmark.h>

#include <vector>

#include "blockmap/ublock3d.h"
#include "raster/ufileutil.h"
#include "support/tempdir.h"

namespace {
TObjPtr<Tblock3d> LargeMap() {
  auto M = TObjRoot::Create<Tblock3d>();
  M->SetSize(13, 200, 200);
  M->Clear();
  M->FillLayer(2, 1);
  for (int X = 1; X <= 200; ++X)
    for (int Y = 1; Y <= 200; ++Y) M->Map.Cell(3, X, Y).BlockType = (X * Y) % 51;
  M->ColorTextures->AddGroup("map00", "textures\\", 0, 999, 0);
  M->ColorTextures->Set(1)->Add("grass");
  M->BumpTextures->AddGroup("map00", "bump\\", 0, 999, 0);
  M->SetIncludeTextureData(false);
  return M;
}

struct TFixture {
  TTempDir Dir;
  TObjPtr<Tblock3d> Map = LargeMap();
  std::string Path = Dir.File("large.vog");
  size_t Bytes = 0;
  TFixture() {
    Map->SaveToFile(Path);
    Bytes = ReadWholeFile(Path).size();
  }
};

TFixture& Fixture() {
  static TFixture F;
  return F;
}
}  // namespace

static void BM_MapSave13x200x200(benchmark::State& State) {
  TFixture& F = Fixture();
  for (auto _ : State) F.Map->SaveToFile(F.Path);
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations() * F.Bytes));
}
BENCHMARK(BM_MapSave13x200x200)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_RawSaveSameBytes(benchmark::State& State) {
  TFixture& F = Fixture();
  const std::vector<uint8_t> Buffer(F.Bytes, 7);
  const std::string Path = F.Dir.File("raw.bin");
  for (auto _ : State) SafeSaveFile(Path, Buffer.data(), Buffer.size());
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations() * F.Bytes));
}
BENCHMARK(BM_RawSaveSameBytes)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_MapLoad13x200x200(benchmark::State& State) {
  TFixture& F = Fixture();
  auto Target = TObjRoot::Create<Tblock3d>();
  for (auto _ : State) Target->LoadFromFile(F.Path);
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations() * F.Bytes));
}
BENCHMARK(BM_MapLoad13x200x200)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_RawLoadSameBytes(benchmark::State& State) {
  TFixture& F = Fixture();
  for (auto _ : State) benchmark::DoNotOptimize(ReadWholeFile(F.Path));
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations() * F.Bytes));
}
BENCHMARK(BM_RawLoadSameBytes)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
