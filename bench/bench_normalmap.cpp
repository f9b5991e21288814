// Making the normal map of a 256 x 256 height map, beside the file work it
// cannot avoid: reading the same BMP into a 16-bit image and writing that
// image back as a BMP, and beside the normals alone in memory.
#include <benchmark/benchmark.h>

#include <cmath>

#include "raster/bmp24.h"
#include "support/tempdir.h"
#include "view/bmp_fixtures.h"
#include "view/unormalmap.h"

namespace {

constexpr int Side = 256;

struct TFixture {
  TTempDir Dir;
  std::string Src, Dst;
  TFixture() : Src(Dir.File("height.bmp")), Dst(Dir.File("bump.height.bmp")) {
    fixtures::TBytes Rgb;
    for (int Y = 0; Y < Side; ++Y)
      for (int X = 0; X < Side; ++X) {
        const auto G = static_cast<uint8_t>(127.5 + 127.0 * std::sin(X * 0.05) * std::cos(Y * 0.07));
        Rgb.insert(Rgb.end(), 3, G);
      }
    fixtures::WriteBmp24(Src, Side, Side, Rgb);
  }
};

TFixture& Fixture() {
  static TFixture F;
  return F;
}

void BM_MakeNormalMapFile(benchmark::State& State) {
  TFixture& F = Fixture();
  for (auto _ : State) benchmark::DoNotOptimize(MakeNormalMapFile(F.Src, F.Dst));
}
BENCHMARK(BM_MakeNormalMapFile)->Unit(benchmark::kMillisecond);

// The reference: the same read and write with no normals in between.
void BM_ReadAndWriteSameBmp(benchmark::State& State) {
  TFixture& F = Fixture();
  for (auto _ : State) {
    PImage16 Image;
    benchmark::DoNotOptimize(LoadBmp16(F.Src, Image));
    SaveImageBmp(F.Dst, Image.get());
  }
}
BENCHMARK(BM_ReadAndWriteSameBmp)->Unit(benchmark::kMillisecond);

void BM_HeightToNormalMapInMemory(benchmark::State& State) {
  TFixture& F = Fixture();
  PImage16 Source;
  LoadBmp16(F.Src, Source);
  for (auto _ : State) {
    PImage16 Image = std::make_unique<TImage16>(*Source);
    HeightToNormalMap(Image);
    benchmark::DoNotOptimize(Image->Pixels());
  }
}
BENCHMARK(BM_HeightToNormalMapInMemory)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
