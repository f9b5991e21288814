// Loading and uploading a full texture set of 256 pictures of 256 x 256, as
// JPEG and as BMP files, beside plain libjpeg decoding of the same JPEG files
// and plain reading of the same BMP files. "per_image" is the time per picture.
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

#include <jpeglib.h>

#include "raster/ubinstream.h"
#include "raster/ujpeg.h"
#include "support/headless_gl.h"
#include "support/tempdir.h"
#include "view/utextures.h"

namespace {

// Each picture is Side x Side pixels of three bytes, 196608 bytes raw, and each set holds Images
// of them.
constexpr int Side = 256;
constexpr int Images = 256;

// Every picture is written once to the temporary folder, as t<I>.jpg at quality 90 and as
// t<I>.bmp, and then a 16 x 16 headless GL context is made for the upload benchmarks.
struct TFixture {
  TTempDir Dir;
  std::unique_ptr<THeadlessGL> GL;
  TFixture() {
    std::vector<uint8_t> Rgb(static_cast<size_t>(Side) * Side * 3);
    for (int I = 0; I < Images; ++I) {
      for (int Y = 0; Y < Side; ++Y)
        for (int X = 0; X < Side; ++X) {
          uint8_t* P = &Rgb[(static_cast<size_t>(Y) * Side + X) * 3];
          // The channels depend on I, so no two pictures are alike. The casts wrap modulo 256, so
          // X = 200 and I = 100 give 44.
          P[0] = static_cast<uint8_t>(X + I);
          P[1] = static_cast<uint8_t>(Y * 3 + I * 7);
          P[2] = static_cast<uint8_t>((X ^ Y) + I);
        }
      const std::string Name = "t" + std::to_string(I);
      SaveJpegFile(Dir.File(Name + ".jpg"), Rgb.data(), Side, Side, 90);
      // A row of 768 bytes is a multiple of four, so the BMP rows need no padding and the file is
      // 54 + 768 * 256 = 196662 bytes.
      const size_t Stride = Side * 3;
      TBinaryWriter F;
      F.Chars("BM");
      F.U32(static_cast<uint32_t>(54 + Stride * Side));
      F.U32(0);
      F.U32(54);
      F.U32(40);
      F.I32(Side);
      F.I32(Side);
      F.U16(1);
      F.U16(24);
      // These zero bytes cover compression, image size, both resolutions and both colour counts.
      F.Zeros(24);
      // A positive height means bottom-up rows, so the last row is written first, with each pixel
      // stored as blue, green, red.
      for (int K = Side - 1; K >= 0; --K)
        for (int X = 0; X < Side; ++X) {
          const uint8_t* P = &Rgb[(static_cast<size_t>(K) * Side + X) * 3];
          F.U8(P[2]);
          F.U8(P[1]);
          F.U8(P[0]);
        }
      F.SaveToFile(Dir.File(Name + ".bmp"));
    }
    GL = std::make_unique<THeadlessGL>(16, 16);
  }
};

// The fixture is a function-local static, so its files are made on the first benchmark's first
// call, before that benchmark's timing loop, and every later benchmark shares them.
TFixture& Fixture() {
  static TFixture F;
  return F;
}

// Reporting Images per iteration as an iteration-invariant rate and inverting it gives the time
// per picture: 128 ms an iteration gives 0.5 ms.
void PerImage(benchmark::State& State) {
  State.counters["per_image"] =
      benchmark::Counter(Images, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void LoadSet(benchmark::State& State, const char* Ext, bool Upload) {
  TFixture& F = Fixture();
  if (Upload && !F.GL->Ok()) {
    State.SkipWithError(("no GL: " + F.GL->Error()).c_str());
    return;
  }
  if (Upload) F.GL->MakeCurrent();
  for (auto _ : State) {
    TTextureS T;
    for (int I = 0; I < Images; ++I) T.Add("t" + std::to_string(I) + Ext);
    T.LoadImages(F.Dir.Path());
    if (Upload) {
      T.UploadImages();
      // This waits until GL has finished the uploads, so their cost lands inside the timing and
      // not in some later call.
      glFinish();
      State.PauseTiming();
      // Entries are numbered from 1. Deleting the textures outside the timing keeps texture names
      // from piling up across iterations.
      for (int I = 1; I <= Images; ++I) glDeleteTextures(1, &T.Entries[I][0].TexName);
      State.ResumeTiming();
    }
    // Using the last picture's pixels keeps the load from being optimized away.
    benchmark::DoNotOptimize(T.Pixels[Images][0].data());
  }
  PerImage(State);
}

void BM_JpegSetLoadAndUpload(benchmark::State& State) { LoadSet(State, ".jpg", true); }
void BM_JpegSetLoadOnly(benchmark::State& State) { LoadSet(State, ".jpg", false); }
void BM_BmpSetLoadAndUpload(benchmark::State& State) { LoadSet(State, ".bmp", true); }
void BM_BmpSetLoadOnly(benchmark::State& State) { LoadSet(State, ".bmp", false); }

// libjpeg alone: the same files decoded to RGB through stdio, nothing else.
// Keep: every picture stays in memory, as a texture set keeps its pixels.
void LibjpegAlone(benchmark::State& State, bool Keep) {
  TFixture& F = Fixture();
  for (auto _ : State) {
    std::vector<std::vector<uint8_t>> Kept;
    for (int I = 0; I < Images; ++I) {
      FILE* File = std::fopen(F.Dir.File("t" + std::to_string(I) + ".jpg").c_str(), "rb");
      jpeg_decompress_struct Info;
      jpeg_error_mgr Err;
      Info.err = jpeg_std_error(&Err);
      jpeg_create_decompress(&Info);
      jpeg_stdio_src(&Info, File);
      jpeg_read_header(&Info, TRUE);
      // The colour space is asked for after the header is read, so every file decodes to three
      // bytes a pixel, whatever its stored colour space.
      Info.out_color_space = JCS_RGB;
      jpeg_start_decompress(&Info);
      std::vector<uint8_t> Out(static_cast<size_t>(Info.output_width) * Info.output_height * 3);
      while (Info.output_scanline < Info.output_height) {
        JSAMPROW P = Out.data() + static_cast<size_t>(Info.output_scanline) * Info.output_width * 3;
        jpeg_read_scanlines(&Info, &P, 1);
      }
      jpeg_finish_decompress(&Info);
      jpeg_destroy_decompress(&Info);
      std::fclose(File);
      benchmark::DoNotOptimize(Out.data());
      // Kept is freed at the end of each iteration, inside the timing, so the kept case also pays
      // for releasing the 256 buffers.
      if (Keep) Kept.push_back(std::move(Out));
    }
  }
  PerImage(State);
}
void BM_JpegLibjpegAlone(benchmark::State& State) { LibjpegAlone(State, false); }
void BM_JpegLibjpegAloneKept(benchmark::State& State) { LibjpegAlone(State, true); }

// Reading the BMP files' bytes alone, the floor for any BMP loader.
void BM_BmpFileReadAlone(benchmark::State& State) {
  TFixture& F = Fixture();
  for (auto _ : State)
    for (int I = 0; I < Images; ++I) {
      auto Data = ReadWholeFile(F.Dir.File("t" + std::to_string(I) + ".bmp"));
      benchmark::DoNotOptimize(Data.data());
    }
  PerImage(State);
}

}  // namespace

BENCHMARK(BM_JpegLibjpegAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegLibjpegAloneKept)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegSetLoadOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegSetLoadAndUpload)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BmpFileReadAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BmpSetLoadOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BmpSetLoadAndUpload)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
