// Start-up of the main window on the generated assets: the texture catalogue
// beside reading and uploading the same files directly, and the whole window
// creation, also with every file of the start folder at its bound. Needs a display (run under xvfb-run with QT_QPA_PLATFORM=xcb).
#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "editor/Unit1.h"
#include "platform/uapplication.h"
#include "raster/bmp24.h"
#include "raster/ubinstream.h"
#include "raster/ufileutil.h"
#include "raster/umessages.h"
#include "scene/uanimator.h"
#include "support/tempdir.h"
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

// Main windows made one after the other, each taken down outside the timing.
void CreateMainWindows(benchmark::State& State) {
  for (auto _ : State) {
    auto F = std::make_unique<TForm1>();
    State.PauseTiming();
    F.reset();
    State.ResumeTiming();
  }
}

// The whole window: its controls, then every start-up step.
void BM_CreateMainWindow(benchmark::State& State) {
  TMessageRecorder Rec;
  CreateMainWindows(State);
}
BENCHMARK(BM_CreateMainWindow)->Unit(benchmark::kMillisecond);

// A start folder in which every file is as large as its kind may be: the
// list files padded with comment lines to the list bound, every picture
// holding its slack behind its pixels, the animation its padding. Its files
// are read and held like the generated ones, so start-up may take longer only
// by reading the extra bytes.
class TFolderAtBounds {
public:
  TFolderAtBounds() {
    namespace fs = std::filesystem;
    for (const char* Dir : {"textures", "animator", "data", "blockdata", "userdata"})
      fs::copy(fs::path(KAV_BENCH_BINARY_DIR) / Dir, fs::path(FDir.Path()) / Dir, fs::copy_options::recursive);
    for (const auto& E : fs::recursive_directory_iterator(FDir.Path())) {
      if (!E.is_regular_file()) continue;
      const std::string Path = E.path().string(), Ext = ExtractFileExt(Path);
      if (Ext == ".txt") {
        std::ofstream Out(Path, std::ios::binary | std::ios::app);
        const std::string Pad = "; a comment line that fills the list up to its bound\n";
        for (uint64_t Size = fs::file_size(Path); Size + Pad.size() <= MaxTextFileBytes; Size += Pad.size()) Out << Pad;
      } else if (Ext == ".bmp") {
        std::ifstream In(Path, std::ios::binary);
        std::vector<uint8_t> Head(4096);
        In.read(reinterpret_cast<char*>(Head.data()), static_cast<std::streamsize>(Head.size()));
        const uint64_t Needed = BmpBytesNeeded(Head.data(), static_cast<size_t>(In.gcount()), fs::file_size(Path));
        if (Needed) fs::resize_file(Path, Needed + BmpFileSlackBytes);
      } else if (Ext == ".animator") {
        fs::resize_file(Path, fs::file_size(Path) + TAnimator::MaxTrailingBytes);
      }
    }
  }
  const std::string& Path() const { return FDir.Path(); }

private:
  TTempDir FDir;
};

// The whole window on a start folder with every file at its bound; the
// reference is BM_CreateMainWindow on the generated folder.
void BM_CreateMainWindowEveryFileAtItsBound(benchmark::State& State) {
  TFolderAtBounds Folder;
  const std::string Old = StartFolder();
  setenv("KAVROSMITH_HOME", Folder.Path().c_str(), 1);
  TMessageRecorder Rec;
  CreateMainWindows(State);
  setenv("KAVROSMITH_HOME", Old.c_str(), 1);
  if (!Rec.Messages().empty()) State.SkipWithError(Rec.Messages()[0].Text.c_str());
}
BENCHMARK(BM_CreateMainWindowEveryFileAtItsBound)->Unit(benchmark::kMillisecond);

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
