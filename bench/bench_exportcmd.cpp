// The export command and the view's read-back, in the real main window.
// The whole export (capture, materials with their texture files, mirror,
// normals, 3DS file) of the 31 x 31 x 13 draw window of a dense
// 13 x 200 x 200 map, beside the same capture written by Export3DS alone; and
// SaveViewBmp of a 1024 x 768 view beside glReadPixels of the same pixels,
// and beside that read plus a safe save of as many bytes (the flush to disk
// that every user file gets is most of a screenshot's time).
// Needs an X server:
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/bench/bench_exportcmd
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <cstdlib>
#include <memory>
#include <vector>

#include "editor/Unit1.h"
#include "export/umorlan.h"
#include "export/uvogobj.h"
#include "platform/uapplication.h"
#include "platform/uglpanel.h"
#include "raster/ufileutil.h"
#include "support/tempdir.h"
#include "view/uglview.h"

namespace {

constexpr int KViewW = 1024, KViewH = 768;

// The shown main window with its timer stopped; its map dense around the
// camera: every block type in turn with turns and heights, every fifth cell
// empty, the three system textures.
struct TWindow {
  std::unique_ptr<TForm1> Form;
  TTempDir Dir;

  TWindow() {
    Form = std::make_unique<TForm1>();
    Form->Timer1->stop();
    Form->PanelScreen->setFixedSize(KViewW, KViewH);
    Form->show();
    Form->activateWindow();
    QElapsedTimer Clock;
    Clock.start();
    while (!Form->PanelScreen->HasContext() && Clock.elapsed() < 5000)
      QApplication::processEvents(QEventLoop::AllEvents, 5);
    Clock.restart();
    while (Clock.elapsed() < 200) QApplication::processEvents(QEventLoop::AllEvents, 5);
    std::vector<int> Types;
    for (int Type = 1; Type <= 74; ++Type) Types.push_back(Type);
    for (int Type : {206, 214, 216, 218, 219}) Types.push_back(Type);
    Tblock3d& Map = *Form->MainMap;
    Map.SetSize(13, 200, 200);
    const float Corner[4] = {1, 0.5f, 0.25f, 0};
    int N = 0;
    for (int L = 1; L <= 13; ++L)
      for (int X = 1; X <= 200; ++X)
        for (int Y = 1; Y <= 200; ++Y, ++N) {
          TBlockCell& C = Map.Map.Cell(L, X, Y);
          C.BlockType = N % 5 == 4 ? 0 : Types[static_cast<size_t>(N) % Types.size()];
          C.Heights[0] = static_cast<float>(N % 4);
          for (int K = 1; K <= 4; ++K) C.Heights[K] = Corner[K - 1];
          for (int K = 0; K <= 6; ++K) C.TextureIds[K] = 1 + (N + K) % 3;
        }
    Map.NoteAllChanged();
    Form->RebuildLayerLists();
    Form->CameraTarget = TVector3f{100.5f, 0.5f, 100.5f};
    Form->PanelScreen->MakeCurrent();
    SetPerspective(KViewW, KViewH, 45);
    Form->RenderNow();
  }
  ~TWindow() {
    Form.reset();
    QApplication::processEvents();
  }
  std::string Folder() const { return Dir.Path() + "/"; }
};

// Built on first use; gone before the application.
std::unique_ptr<TWindow> TheWindow;
TWindow& Window() {
  if (!TheWindow) TheWindow = std::make_unique<TWindow>();
  return *TheWindow;
}

void BM_ExportCommand(benchmark::State& State) {
  TWindow& W = Window();
  for (auto _ : State) W.Form->ExportByFilter(efMesh3DS, W.Folder(), "whole.3ds");
  State.counters["materials"] = MaterialCount;
  ClearMaterials();
}
BENCHMARK(BM_ExportCommand)->Unit(benchmark::kMillisecond);

// The reference: the same capture of the same window, written as it is.
void BM_CaptureAndExport3DS(benchmark::State& State) {
  TWindow& W = Window();
  Tblock3d& Map = *W.Form->MainMap;
  ClearMaterials();
  int64_t Faces = 0;
  for (auto _ : State) {
    TVogObj Obj;
    Obj.SurfObj.BeginObject();
    Map.ExportMode = true;
    Map.ExportTarget = &Obj;
    Obj.Dots.AllowDuplicates = true;
    Map.Draw(W.Form->CameraTarget, Tblock3d::TDrawPass{true, false, true}, false, false);
    Obj.SurfObj.EndObject();
    Map.ExportMode = false;
    Map.ExportTarget = nullptr;
    ExportObject = &Obj;
    Export3DS(W.Folder() + "alone.3ds", true);
    ExportObject = nullptr;
    Faces = Obj.Faces.Count;
  }
  State.counters["faces"] = static_cast<double>(Faces);
}
BENCHMARK(BM_CaptureAndExport3DS)->Unit(benchmark::kMillisecond);

void BM_SaveViewBmp(benchmark::State& State) {
  TWindow& W = Window();
  W.Form->PanelScreen->MakeCurrent();
  for (auto _ : State) SaveViewBmp(W.Folder() + "shot.bmp");
  State.SetBytesProcessed(State.iterations() * KViewW * KViewH * 3);
}
BENCHMARK(BM_SaveViewBmp)->Unit(benchmark::kMillisecond);

// The reference: the same pixels read into memory.
void BM_GlReadPixels(benchmark::State& State) {
  TWindow& W = Window();
  W.Form->PanelScreen->MakeCurrent();
  std::vector<uint8_t> Rgb(static_cast<size_t>(KViewW) * KViewH * 3);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  for (auto _ : State) {
    glReadPixels(0, 0, KViewW, KViewH, GL_RGB, GL_UNSIGNED_BYTE, Rgb.data());
    benchmark::DoNotOptimize(Rgb.data());
  }
  State.SetBytesProcessed(State.iterations() * KViewW * KViewH * 3);
}
BENCHMARK(BM_GlReadPixels)->Unit(benchmark::kMillisecond);

// The raw limit of a saved screenshot: the same pixels read, and as many
// bytes written through the safe save, whose flush every user file gets.
void BM_GlReadPixelsAndSafeSave(benchmark::State& State) {
  TWindow& W = Window();
  W.Form->PanelScreen->MakeCurrent();
  const size_t Bytes = 54 + static_cast<size_t>(KViewW) * KViewH * 3;
  std::vector<uint8_t> Rgb(Bytes);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  for (auto _ : State) {
    glReadPixels(0, 0, KViewW, KViewH, GL_RGB, GL_UNSIGNED_BYTE, Rgb.data() + 54);
    SafeSaveFile(W.Folder() + "raw.bmp", Rgb.data(), Rgb.size());
  }
  State.SetBytesProcessed(State.iterations() * KViewW * KViewH * 3);
}
BENCHMARK(BM_GlReadPixelsAndSafeSave)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("KAVROSMITH_HOME", KAV_BENCH_BINARY_DIR, 0);
  TApplication::PrepareApplication();
  TApplication App(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  TheWindow.reset();
  return 0;
}
