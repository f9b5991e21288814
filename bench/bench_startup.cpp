// Start-up of the main window on the generated assets: the texture catalogue
// beside reading and uploading the same files directly, and the whole window
// creation. Needs a display (run under xvfb-run with QT_QPA_PLATFORM=xcb).
#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "editor/Unit1.h"
#include "platform/uapplication.h"
#include "raster/ufileutil.h"
#include "raster/umessages.h"
#include "view/glmutil.h"
#include "view/uglview.h"
#include "view/utextures.h"

namespace {

// Every GL texture the catalogue holds, so that repeated loads do not pile up.
void DeleteCatalogueTextures(TForm1& F) {
  std::vector<GLuint> Names;
  for (TTextureWrapper* W : {F.MainMap->ColorTextures.get(), F.MainMap->BumpTextures.get()})
    for (int G = 1; G <= W->Count; ++G)
      for (int E = 1; E <= W->Set(G)->Count; ++E) Names.push_back(W->Set(G)->Entries[E][0].TexName);
  Names.push_back(F.BackgroundTex);
  Names.push_back(F.EnvironmentTex);
  glDeleteTextures(static_cast<GLsizei>(Names.size()), Names.data());
}

void BM_LoadTextureCatalogue(benchmark::State& State) {
  TMessageRecorder Rec;
  TForm1 F;
  for (auto _ : State) {
    F.LoadTextureCatalogue(false);
    State.PauseTiming();
    DeleteCatalogueTextures(F);
    State.ResumeTiming();
  }
}
BENCHMARK(BM_LoadTextureCatalogue)->Unit(benchmark::kMillisecond);

// The same files read and uploaded one by one: the system group's 32 entries
// and their twins, every listed name and its twin, the two backgrounds.
void BM_ReadAndUploadSameFiles(benchmark::State& State) {
  TMessageRecorder Rec;
  TForm1 F;  // for the GL context and the start folder
  const std::string Tex = StartFolder() + "/textures/";
  std::vector<std::string> Files;
  for (int E = 1; E <= 32; ++E) {
    const std::string Name = E == 1 ? "001_SYSTEM" : E == 2 ? "002_SYSTEM" : "003_SYSTEM";
    Files.push_back(Tex + Name + ".bmp");
    Files.push_back(Tex + "bump." + Name + ".bmp");
  }
  for (int N = 1; N <= 8; ++N) {
    const std::string Dir = Tex + "map0" + std::to_string(N) + "/";
    std::ifstream List(Dir + "textures.list.txt");
    for (std::string Line; std::getline(List, Line);) {
      Line = TrimLineEnd(Line);
      if (Line.empty() || Line[0] == ';') continue;
      Files.push_back(Dir + Line + ".bmp");
      Files.push_back(Dir + "bump." + Line + ".bmp");
    }
  }
  std::vector<GLuint> Made;
  for (auto _ : State) {
    for (const std::string& File : Files) {
      TPixelBuffer Pixels;
      int W = 0, H = 0;
      LoadBmpTexture(File, AlphaMagentaKey, Pixels, W, H);
      ResizeToPowerOfTwo(Pixels, W, H);
      Made.push_back(UploadTexture(Pixels.data(), W, H));
    }
    Made.push_back(LoadTexture(Tex + "cftextures/background02.bmp", 0, 2));
    Made.push_back(LoadTexture(Tex + "cftextures/background02env.bmp", 0, 2));
    State.PauseTiming();
    glDeleteTextures(static_cast<GLsizei>(Made.size()), Made.data());
    Made.clear();
    State.ResumeTiming();
  }
  State.counters["files"] = static_cast<double>(Files.size() + 2);
}
BENCHMARK(BM_ReadAndUploadSameFiles)->Unit(benchmark::kMillisecond);

// The whole window: its controls, then every start-up step.
void BM_CreateMainWindow(benchmark::State& State) {
  TMessageRecorder Rec;
  for (auto _ : State) {
    auto F = std::make_unique<TForm1>();
    State.PauseTiming();
    F.reset();
    State.ResumeTiming();
  }
}
BENCHMARK(BM_CreateMainWindow)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // The generated assets of the build folder, unless told otherwise.
  setenv("KAVROSMITH_HOME", KAV_BENCH_BINARY_DIR, 0);
  TApplication::PrepareApplication();
  TApplication App(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
