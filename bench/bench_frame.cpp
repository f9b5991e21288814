// One frame of the map view in the main window at 1024 x 768 (sky, the map's
// cell and object passes, shadows, grid, sea, cursor), beside the map's two
// passes alone on the same view and scene, and the program's start-up up to
// its first drawn frame with the generated assets. Needs an X server
// (xvfb-run).
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <cstdlib>
#include <memory>

#include "editor/Unit1.h"
#include "platform/uapplication.h"
#include "platform/uglpanel.h"
#include "view/uglview.h"

namespace {

constexpr int ViewW = 1024, ViewH = 768;

// The main window as start-up leaves it, its timer stopped so that only the
// benchmark draws, the view at 1024 x 768.
std::unique_ptr<TForm1> StartedWindow() {
  auto Form = std::make_unique<TForm1>();
  Form->Timer1->stop();
  Form->PanelScreen->setFixedSize(ViewW, ViewH);
  Form->show();
  Form->activateWindow();
  // Until the view has its own context and the window its place.
  QElapsedTimer Clock;
  Clock.start();
  while ((!Form->PanelScreen->HasContext() || Clock.elapsed() < 100) && Clock.elapsed() < 5000)
    QApplication::processEvents(QEventLoop::AllEvents, 5);
  Form->PanelScreen->MakeCurrent();
  SetPerspective(ViewW, ViewH, Form->Fov);
  return Form;
}

// Argument 0: the frame as start-up leaves it; 1: without the shadow pass;
// 2: without the shadow pass and the sea, to show where the time goes.
void BM_RenderFrame(benchmark::State& State) {
  auto Form = StartedWindow();
  if (State.range(0) >= 1) Form->ShadowOn = false;
  if (State.range(0) >= 2) Form->Wave1->SetChecked(false);
  for (auto _ : State) {
    Form->RenderFrame(false);
    glFinish();
  }
}
BENCHMARK(BM_RenderFrame)->Unit(benchmark::kMillisecond)->DenseRange(0, 2);

// The reference: the same camera and the main map's cell and object passes,
// nothing else.
void BM_MapPassesOnly(benchmark::State& State) {
  auto Form = StartedWindow();
  Tblock3d& Map = *Form->MainMap;
  for (auto _ : State) {
    Form->PanelScreen->MakeCurrent();
    ClearGL();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(0, 0, -8);
    glRotatef(Form->gx, 1, 0, 0);
    glRotatef(Form->gy, 0, 1, 0);
    glScalef(2 * Form->ViewScale, 2 * Form->ViewScale, 2 * Form->ViewScale);
    glTranslatef(-Form->CameraTarget.X, -Form->CameraTarget.Y, -Form->CameraTarget.Z);
    Map.ShadowPass = false;
    Map.DrawObjects = false;
    Map.DrawBlocks = true;
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_LESS, 0.5f);
    Map.Draw(Form->CameraTarget, false, false);
    glDisable(GL_ALPHA_TEST);
    Map.DrawObjects = true;
    Map.DrawBlocks = false;
    Map.Draw(Form->CameraTarget, false, false);
    glFinish();
  }
}
BENCHMARK(BM_MapPassesOnly)->Unit(benchmark::kMillisecond);

// From constructing the main window (its start-up reads the generated
// texture catalogue, plants, billboards and avatar) to its first frame
// presented by the timer.
void BM_StartupToFirstFrame(benchmark::State& State) {
  for (auto _ : State) {
    QElapsedTimer Clock;
    Clock.start();
    auto Form = std::make_unique<TForm1>();
    Form->show();
    Form->activateWindow();
    const int Presented = Form->PanelScreen->FramesPresented();
    while (Form->PanelScreen->FramesPresented() == Presented && Clock.elapsed() < 10000)
      QApplication::processEvents(QEventLoop::AllEvents, 5);
    State.SetIterationTime(static_cast<double>(Clock.nsecsElapsed()) / 1e9);
    State.PauseTiming();
    Form.reset();
    QApplication::processEvents();
    State.ResumeTiming();
  }
}
BENCHMARK(BM_StartupToFirstFrame)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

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
