// The pixel library's two bulk paths beside what they stand in for:
// presenting a 512 x 512 page into a 32-bit picture beside a plain loop that
// converts the same pixels into a buffer of the same size, and LoadBmp16 of a
// 512 x 512 24-bit file beside the BMP reader alone (from the file and from
// memory). Every side runs on a warm heap: large blocks are neither mapped
// afresh nor handed back between iterations, so page faults of the allocator
// weigh on no side more than on another.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <memory>

#include "raster/bmp24.h"
#include "raster/ubinstream.h"
#include "raster/wgr24.h"
#include "support/tempdir.h"

namespace {

constexpr int Side = 512;

void BM_GfxPresent32(benchmark::State& State) {
  InitWgr24Unit();
  TGfxMemoryBitmap Page(Side, Side, 32);
  GfxInit(Page);
  for (int Y = 0; Y < Side; ++Y)
    for (int X = 0; X < Side; ++X) GfxPutPixelFast(X, Y, static_cast<uint16_t>(X * 131 + Y * 7));
  for (auto _ : State) {
    GfxPresent();
    Page.ClearStrips();
    benchmark::DoNotOptimize(Page.Raw().data());
    benchmark::ClobberMemory();
  }
  State.SetItemsProcessed(State.iterations() * Side * Side);
  GfxDone();
}
BENCHMARK(BM_GfxPresent32)->Unit(benchmark::kMicrosecond);

// The reference: the same 16-bit pixels converted to 32 bits in one loop.
void BM_PlainConvert16To32(benchmark::State& State) {
  std::vector<uint16_t> Src(static_cast<size_t>(Side) * Side);
  for (size_t I = 0; I < Src.size(); ++I) Src[I] = static_cast<uint16_t>((I % Side) * 131 + (I / Side) * 7);
  std::vector<uint32_t> Dst(Src.size());
  for (auto _ : State) {
    for (size_t I = 0; I < Src.size(); ++I) {
      const uint16_t C = Src[I];
      Dst[I] = ((C & 31u) << 3) | (((C >> 6) & 31u) << 11) | (((C >> 11) & 31u) << 19);
    }
    benchmark::DoNotOptimize(Dst.data());
    benchmark::ClobberMemory();
  }
  State.SetItemsProcessed(State.iterations() * Side * Side);
}
BENCHMARK(BM_PlainConvert16To32)->Unit(benchmark::kMicrosecond);

struct TBmpFixture {
  TTempDir Dir;
  std::string Name;
  std::vector<uint8_t> Bytes;
  TBmpFixture() {
    std::vector<uint8_t> Rgb(static_cast<size_t>(Side) * Side * 3);
    for (size_t I = 0; I < Rgb.size(); ++I) Rgb[I] = static_cast<uint8_t>(I * 37 + I / 1531);
    Name = Dir.File("bench.bmp");
    SaveRgbBmpBottomUp(Side, Side, Name, Rgb.data());
    Bytes = ReadWholeFile(Name);
  }
};

TBmpFixture& Bmp() {
  static TBmpFixture F;
  return F;
}

void BM_LoadBmp16(benchmark::State& State) {
  InitWgr24Unit();
  const std::string& Name = Bmp().Name;
  for (auto _ : State) {
    PImage16 Img;
    if (!LoadBmp16(Name, Img)) State.SkipWithError("load failed");
    benchmark::DoNotOptimize(Img.get());
  }
  State.SetBytesProcessed(State.iterations() * static_cast<int64_t>(Bmp().Bytes.size()));
}
BENCHMARK(BM_LoadBmp16)->Unit(benchmark::kMicrosecond);

// References: the BMP reader on the same file, and on its bytes in memory.
void BM_ReadBmpFile(benchmark::State& State) {
  const std::string& Name = Bmp().Name;
  for (auto _ : State) {
    TBmpImage Img;
    if (!ReadBmpFile(Name, Img)) State.SkipWithError("read failed");
    benchmark::DoNotOptimize(Img.Rgb.data());
  }
  State.SetBytesProcessed(State.iterations() * static_cast<int64_t>(Bmp().Bytes.size()));
}
BENCHMARK(BM_ReadBmpFile)->Unit(benchmark::kMicrosecond);

void BM_DecodeBmp(benchmark::State& State) {
  const std::vector<uint8_t>& Bytes = Bmp().Bytes;
  for (auto _ : State) {
    TBmpImage Img;
    if (!DecodeBmp(Bytes.data(), Bytes.size(), Img)) State.SkipWithError("decode failed");
    benchmark::DoNotOptimize(Img.Rgb.data());
  }
  State.SetBytesProcessed(State.iterations() * static_cast<int64_t>(Bytes.size()));
}
BENCHMARK(BM_DecodeBmp)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
