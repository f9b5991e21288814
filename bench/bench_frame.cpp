// The real frame of the main window, as its timer draws it: Timer1Timer
// (every pass of the frame, then the side panels with the block palette in
// its second context), then the presentation from the event loop (the swap
// of the view's window), until the view reports the frame presented. Two scenes: the start scene,
// and a dense 13 x 200 x 200 map of mixed block types with plants; each with
// everything on and with the shadows and the sea off. Beside each, in the
// same process and view, the reference: as many triangles as the frame
// draws, from one vertex array as a grid that covers the view once, one
// texture, the depth test and one full-screen quad, presented the same way.
// Each pass's share of the frame comes from frames finished after every
// pass. Also the paced loop itself (frames a second, the process's cores in
// use) and the start-up up to the first frame. Needs an X server:
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/bench/bench_frame
#include <GL/gl.h>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "editor/Unit1.h"
#include "platform/uapplication.h"
#include "platform/uglpanel.h"
#include "render/umaprender_cells.h"
#include "scene/uiplant.h"
#include "scene/useawave.h"
#include "view/ugldraw.h"
#include "view/uglview.h"

namespace {

enum TScene { StartScene = 0, DenseScene = 1 };
enum TSetting { EverythingOn = 0, ShadowsAndSeaOff = 1 };

// The main window as the program shows it: the first tick has spread it over
// the screen. The timer is stopped so that only the benchmark ticks.
struct TRunningWindow {
  std::unique_ptr<TForm1> Form;
  int Swaps = 0;

  explicit TRunningWindow(int Scene) {
    Form = std::make_unique<TForm1>();
    Form->Timer1->stop();
    QObject::connect(Form->PanelScreen, &TGLPanel::frameSwapped, [this] { ++Swaps; });
    Form->show();
    Form->activateWindow();
    QElapsedTimer Clock;
    Clock.start();
    while ((!Form->PanelScreen->HasContext() || !Form->RenderEnabled) && Clock.elapsed() < 5000)
      QApplication::processEvents(QEventLoop::AllEvents, 5);
    if (Scene == DenseScene) MakeDenseMap();
    // The first tick places the window; let the layout settle, then run a
    // few frames so that every cache the frame keeps is filled.
    Tick();
    Clock.restart();
    while (Clock.elapsed() < 300) QApplication::processEvents(QEventLoop::AllEvents, 5);
    for (int I = 0; I < 3; ++I) Tick();
  }
  ~TRunningWindow() {
    Form.reset();
    QApplication::processEvents();
  }

  // One tick of the frame loop and the presentation of its frame.
  void Tick() {
    const int Before = Swaps;
    Form->Timer1Timer();
    WaitForSwap(Before);
  }
  void WaitForSwap(int Before) {
    QElapsedTimer Clock;
    Clock.start();
    while (Swaps == Before && Clock.elapsed() < 5000) QApplication::processEvents(QEventLoop::AllEvents);
  }

  // Every block type in turn with turning directions and heights, every
  // fifth cell empty, a plant on every fourth ground cell; the camera in the
  // middle of the map.
  void MakeDenseMap() {
    constexpr int Layers = 13, Side = 200;
    std::vector<int> Types;
    for (int Type = 1; Type <= 74; ++Type) Types.push_back(Type);
    for (int Type : {206, 214, 216, 218, 219}) Types.push_back(Type);
    Tblock3d& Map = *Form->MainMap;
    Map.SetSize(Layers, Side, Side);
    const int PlantKinds[4] = {2, 4, 20, 21};
    const float Corner[4] = {1, 0.5f, 0.25f, 0};
    int N = 0;
    for (int L = 1; L <= Layers; ++L)
      for (int X = 1; X <= Side; ++X)
        for (int Y = 1; Y <= Side; ++Y, ++N) {
          TBlockCell& C = Map.Map.Cell(L, X, Y);
          C.BlockType = N % 5 == 4 ? 0 : Types[static_cast<size_t>(N) % Types.size()];
          C.Heights[0] = static_cast<float>(N % 4);
          for (int K = 1; K <= 4; ++K) C.Heights[K] = Corner[K - 1];
          for (int K = 0; K <= 6; ++K) C.TextureIds[K] = 1 + (N + K) % 3;
          if (L == 1 && N % 4 == 0) Map.PlaceObject(X, 1, Y, 0.5f, -0.5f, 0.5f, PlantKinds[(N / 4) % 4]);
        }
    Map.NoteAllChanged();
    Form->RebuildLayerLists();
    Form->CameraTarget = TVector3f{100.5f, 0.5f, 100.5f};
  }

  void Set(int Setting) {
    const bool On = Setting == EverythingOn;
    Form->ShadowOn = On;
    Form->WaveOn = On;
    for (int I = 0; I < 3; ++I) Tick();
  }
};

// ---- the reference: the same number of triangles from one vertex array ----

// Counts the triangles of every primitive the frame sends (fans, strips,
// quads and polygons as the triangles they make), by step of the frame, and
// forgets the primitive.
class TTriangleCounter : public TGLRecorder {
public:
  std::map<std::string, size_t> Triangles;
  std::string Step;
  void End() override {
    TGLRecorder::End();
    const TRecordedPrimitive& P = Primitives.back();
    const size_t N = P.Vertices.size();
    size_t& T = Triangles[Step];
    switch (P.Mode) {
      case GL_TRIANGLES: T += N / 3; break;
      case GL_QUADS: T += N / 4 * 2; break;
      case GL_TRIANGLE_STRIP:
      case GL_QUAD_STRIP:
      case GL_TRIANGLE_FAN:
      case GL_POLYGON: T += N >= 3 ? N - 2 : 0; break;
      default: break;  // lines and points
    }
    Primitives.clear();
    Calls.clear();
  }
};

// The triangles one frame draws, counted as the program sends them. The
// darkening quad, drawn straight to GL, adds its two. The sea, the map's
// cell cache and its objects leave out what lies outside the view when they
// draw to GL: the sea counts what it sent in the frame after, and the cells
// and objects that frame left out are taken off.
size_t FrameTriangles(TRunningWindow& W) {
  TTriangleCounter Counter;
  W.Form->OnFrameStep = [&Counter](const char* Step) { Counter.Step = Step; };
  IGLDraw* Previous = SetGLDraw(&Counter);
  const int Before = W.Swaps;
  W.Form->RenderFrame(false);
  SetGLDraw(Previous);
  W.Form->OnFrameStep = nullptr;
  W.WaitForSwap(Before);
  size_t Sum = W.Form->ShadowOn ? 2 : 0;
  for (const auto& [Step, T] : Counter.Triangles)
    if (Step != "sea") Sum += T;
  W.Tick();
  if (W.Form->WaveOn) Sum += 2 * static_cast<size_t>(W.Form->Sea->QuadsSent);
  const size_t LeftOut = W.Form->MainMap->CulledCellTriangles() + W.Form->MainMap->CulledObjectTriangles();
  return Sum - std::min(Sum, LeftOut);
}

struct TRefVertex {
  float P[3], T[2];
};

// Count triangles as a textured grid that covers the view once.
std::vector<TRefVertex> ReferenceGrid(size_t Count, int Width, int Height) {
  const size_t Cells = (Count + 1) / 2;
  const size_t Cols = std::max<size_t>(
      1, static_cast<size_t>(std::sqrt(static_cast<double>(Cells) * Width / std::max(Height, 1)) + 0.5));
  const size_t Rows = (Cells + Cols - 1) / Cols;
  std::vector<TRefVertex> V;
  V.reserve(Count * 3);
  auto Put = [&](size_t C, size_t R) {
    const float U = static_cast<float>(C) / static_cast<float>(Cols);
    const float T = static_cast<float>(R) / static_cast<float>(Rows);
    V.push_back({{2 * U - 1, 2 * T - 1, 0.5f}, {U * 8, T * 8}});
  };
  for (size_t R = 0; R < Rows; ++R)
    for (size_t C = 0; C < Cols && V.size() < Count * 3; ++C) {
      Put(C, R), Put(C + 1, R), Put(C + 1, R + 1);
      if (V.size() < Count * 3) Put(C, R), Put(C + 1, R + 1), Put(C, R + 1);
    }
  return V;
}

// One reference frame in the view's context: a full-screen quad, then the
// triangles with one texture and the depth test, presented as the frame is.
void ReferenceFrame(TRunningWindow& W, const std::vector<TRefVertex>& V) {
  W.Form->PanelScreen->MakeCurrent();
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  glDisable(GL_LIGHTING);
  glDisable(GL_BLEND);
  glDisable(GL_ALPHA_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_FOG);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, W.Form->BackgroundTex);
  glColor3f(1, 1, 1);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glDisable(GL_DEPTH_TEST);
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0), glVertex2f(-1, -1);
  glTexCoord2f(1, 0), glVertex2f(1, -1);
  glTexCoord2f(1, 1), glVertex2f(1, 1);
  glTexCoord2f(0, 1), glVertex2f(-1, 1);
  glEnd();
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glDepthMask(GL_TRUE);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glVertexPointer(3, GL_FLOAT, sizeof(TRefVertex), V.data()->P);
  glTexCoordPointer(2, GL_FLOAT, sizeof(TRefVertex), V.data()->T);
  glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(V.size()));
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  const int Before = W.Swaps;
  glFlush();
  W.Form->PanelScreen->SwapBuffers();
  W.WaitForSwap(Before);
}

// ---- each pass's share ----

// Frames finished after every pass: the time of each step of the frame, the
// palette, and the presentation, in milliseconds per frame.
std::map<std::string, double> PassTimes(TRunningWindow& W, int Frames) {
  std::map<std::string, double> Ms;
  QElapsedTimer Clock;
  std::string Current;
  auto Mark = [&](const std::string& Next) {
    glFinish();
    if (!Current.empty()) Ms[Current] += static_cast<double>(Clock.nsecsElapsed()) / 1e6;
    Clock.restart();
    Current = Next;
  };
  W.Form->OnFrameStep = [&](const char* Step) { Mark(Step); };
  for (int F = 0; F < Frames; ++F) {
    Clock.start();
    Current = "clear";
    const int Before = W.Swaps;
    W.Form->Timer1Timer();
    Mark("present");
    W.WaitForSwap(Before);
    Mark("");
  }
  W.Form->OnFrameStep = nullptr;
  for (auto& [Name, T] : Ms) T /= Frames;
  return Ms;
}

// Arguments: the scene (0 start, 1 dense map) and the setting (0 everything
// on, 1 shadows and sea off). The time is the frame's; the counters give the
// reference's time, the ratio, the triangles and each pass's share.
void BM_Frame(benchmark::State& State) {
  TRunningWindow W(static_cast<int>(State.range(0)));
  W.Set(static_cast<int>(State.range(1)));
  int64_t Frames = 0;
  double FrameSeconds = 0;
  for (auto _ : State) {
    QElapsedTimer Clock;
    Clock.start();
    W.Tick();
    const double S = static_cast<double>(Clock.nsecsElapsed()) / 1e9;
    State.SetIterationTime(S);
    FrameSeconds += S;
    ++Frames;
  }
  if (Frames == 0) return;
  const double FrameMs = FrameSeconds * 1000 / static_cast<double>(Frames);

  const size_t Triangles = FrameTriangles(W);
  const std::vector<TRefVertex> Grid =
      ReferenceGrid(Triangles, W.Form->PanelScreen->PixelWidth(), W.Form->PanelScreen->PixelHeight());
  ReferenceFrame(W, Grid);
  const int RefFrames = static_cast<int>(std::max<int64_t>(5, std::min<int64_t>(Frames, 30)));
  QElapsedTimer Clock;
  Clock.start();
  for (int I = 0; I < RefFrames; ++I) ReferenceFrame(W, Grid);
  const double RefMs = static_cast<double>(Clock.nsecsElapsed()) / 1e6 / RefFrames;
  // The frame's matrices back for the pass times below.
  W.Form->PanelScreen->MakeCurrent();
  W.Form->ApplyProjection();

  State.counters["tris"] = static_cast<double>(Triangles);
  State.counters["ref_ms"] = RefMs;
  State.counters["ratio"] = FrameMs / RefMs;
  State.counters["mesh_bytes"] = static_cast<double>(W.Form->MapRenderer.MeshBytes());
  State.counters["cell_draws"] = static_cast<double>(W.Form->MapRenderer.Cells().Stats().Draws);
  State.counters["view_w"] = W.Form->PanelScreen->PixelWidth();
  State.counters["view_h"] = W.Form->PanelScreen->PixelHeight();
  const std::map<std::string, double> Passes = PassTimes(W, 5);
  double Sum = 0;
  for (const auto& [Name, T] : Passes) Sum += T;
  std::string Shares;
  for (const auto& [Name, T] : Passes)
    if (T >= 0.005 * Sum) Shares += Name + " " + std::to_string(static_cast<int>(100 * T / Sum + 0.5)) + "% ";
  State.SetLabel(std::string(State.range(0) == StartScene ? "start scene" : "dense map") +
                 (State.range(1) == EverythingOn ? ", everything on" : ", shadows and sea off") + " | " + Shares);
}
BENCHMARK(BM_Frame)
    ->ArgsProduct({{StartScene, DenseScene}, {EverythingOn, ShadowsAndSeaOff}})
    ->ArgNames({"scene", "off"})
    ->UseManualTime()
    ->MinTime(2.0)
    ->Unit(benchmark::kMillisecond);

// The paced loop as the program runs it, its own timer ticking for three
// seconds with the window active: frames presented a second, and the cores
// the process used (every thread, llvmpipe's included; the X server's
// work is its own); then the same for the reference.
// The process's CPU seconds so far, every thread.
double ProcessCpuSeconds() {
  rusage R{};
  getrusage(RUSAGE_SELF, &R);
  auto Seconds = [](const timeval& T) { return static_cast<double>(T.tv_sec) + static_cast<double>(T.tv_usec) / 1e6; };
  return Seconds(R.ru_utime) + Seconds(R.ru_stime);
}

void BM_PacedLoop(benchmark::State& State) {
  TRunningWindow W(static_cast<int>(State.range(0)));
  W.Set(static_cast<int>(State.range(1)));
  double Fps = 0, Cores = 0;
  for (auto _ : State) {
    const double Cpu0 = ProcessCpuSeconds();
    const int Before = W.Swaps;
    QElapsedTimer Clock;
    Clock.start();
    W.Form->Timer1->start();
    // An event loop of its own, as the program's: it sleeps between events.
    QEventLoop Loop;
    QTimer::singleShot(3000, &Loop, &QEventLoop::quit);
    Loop.exec();
    W.Form->Timer1->stop();
    const double Wall = static_cast<double>(Clock.nsecsElapsed()) / 1e9;
    Fps = (W.Swaps - Before) / Wall;
    Cores = (ProcessCpuSeconds() - Cpu0) / Wall;
    State.SetIterationTime(Wall);
  }
  // The reference paced the same way: as many triangles as the frame from
  // one vertex array, a full-screen quad, presented 60 times a second.
  const size_t Triangles = FrameTriangles(W);
  const std::vector<TRefVertex> Grid =
      ReferenceGrid(Triangles, W.Form->PanelScreen->PixelWidth(), W.Form->PanelScreen->PixelHeight());
  const double Cpu0 = ProcessCpuSeconds();
  const int Before = W.Swaps;
  QElapsedTimer Clock;
  Clock.start();
  QTimer Beat;
  Beat.setTimerType(Qt::PreciseTimer);
  QObject::connect(&Beat, &QTimer::timeout, [&] { ReferenceFrame(W, Grid); });
  Beat.start(1000 / TForm1::KFrameRate);
  QEventLoop Loop;
  QTimer::singleShot(3000, &Loop, &QEventLoop::quit);
  Loop.exec();
  Beat.stop();
  const double Wall = static_cast<double>(Clock.nsecsElapsed()) / 1e9;
  State.counters["fps"] = Fps;
  State.counters["cores"] = Cores;
  State.counters["ref_fps"] = (W.Swaps - Before) / Wall;
  State.counters["ref_cores"] = (ProcessCpuSeconds() - Cpu0) / Wall;
  State.SetLabel(std::string(State.range(0) == StartScene ? "start scene" : "dense map") +
                 (State.range(1) == EverythingOn ? ", everything on" : ", shadows and sea off"));
}
BENCHMARK(BM_PacedLoop)
    ->Args({StartScene, EverythingOn})
    ->Args({StartScene, ShadowsAndSeaOff})
    ->ArgNames({"scene", "off"})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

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
  if (const QScreen* S = QGuiApplication::primaryScreen())
    benchmark::AddCustomContext("screen", std::to_string(S->geometry().width()) + "x" +
                                              std::to_string(S->geometry().height()));
  if (FILE* Load = std::fopen("/proc/loadavg", "r")) {
    char Line[128] = {};
    if (std::fgets(Line, sizeof Line, Load)) benchmark::AddCustomContext("loadavg", Line);
    std::fclose(Load);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
