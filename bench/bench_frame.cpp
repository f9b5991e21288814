// The real frame of the main window, as its timer draws it: Timer1Timer
// (every pass of the frame, then the side panels with the block palette in
// its second context), then the presentation, until the view reports the
// frame presented. Two scenes: the start scene, and a dense 13 x 200 x 200
// map of mixed block types with plants; each with everything on and with the
// shadows and the sea off.
//
// The reference is the raw limit of this machine for the same work: as many
// triangles as emitting the scene sends, from one vertex array as a grid
// that covers the view once, one texture, the depth test and one full-screen
// quad, in a context of the same share group, presented straight by its
// swap to a native GL window of the view's size laid over the view. Frame
// and reference are timed in turns (a batch of frames, a batch of reference
// frames, and again), so that a change of the machine's load meets both;
// each scene gives the medians of its pairs, their spread and the load
// average before and after, and the fill of its frame (counted by occlusion
// queries in untimed frames: the cell pass's fragments that pass the depth
// test, and the stencil volumes' fragments). A third view: the dense map
// zoomed out until its whole draw window is in the view, where the
// reference draws what the model's loop sends now. Also: the frame after
// one stamp against a steady frame, the first frame after a change of the
// light, of the shadow switch or of the map (a load) against a steady one,
// the paced loop itself (frames a second, the process's cores) beside the
// reference paced the same way, and the start-up up to the first frame. Needs an X server:
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/bench/bench_frame
#include <GL/gl.h>
#include <GL/glext.h>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QOpenGLContext>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "editor/Unit1.h"
#include "editor/UnitOptions.h"
#include "render/umaprender.h"
#include "render/uglcalls.h"
#include "render/umaprender_cells.h"
#include "render/ushadowvolumes.h"
#include "platform/uapplication.h"
#include "platform/ufiledialog.h"
#include "platform/uglpanel.h"
#include "scene/useawave.h"
#include "support/glrecorder.h"
#include "support/tempdir.h"
#include "view/uglview.h"

namespace {

// DenseFarScene: the dense map zoomed out until the whole draw window is in
// the view.
enum TScene { StartScene = 0, DenseScene = 1, DenseFarScene = 2 };
enum TSetting { EverythingOn = 0, ShadowsAndSeaOff = 1 };

// Frame-reference pairs of each scene.
constexpr int KPairs = 9;
// A batch of frames lasts at least this long (and holds 2 to 30 frames).
constexpr double KBatchMs = 250;

// The triangles emitting sends for each scene and setting at the benchmark's
// view (972 x 902 on a 1280 x 1024 screen), as the draw loop of 6f70c60
// counted them with the cells and objects outside the view left out: the
// reference draws this many, whatever the frame itself sends.
constexpr size_t KEmittedTriangles[2][2] = {{26318, 972}, {1516320, 10376}};

std::string SceneName(int Scene, int Setting) {
  return std::string(Scene == StartScene ? "start scene" : Scene == DenseScene ? "dense map" : "dense map zoomed out") +
         (Setting == EverythingOn ? ", everything on" : ", shadows and sea off");
}

double LoadAverage() {
  double Load = 0;
  if (FILE* F = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(F, "%lf", &Load) != 1) Load = 0;
    std::fclose(F);
  }
  return Load;
}

// The process's CPU seconds so far, every thread (llvmpipe's included; the
// X server's work is its own).
double ProcessCpuSeconds() {
  rusage R{};
  getrusage(RUSAGE_SELF, &R);
  auto Seconds = [](const timeval& T) { return static_cast<double>(T.tv_sec) + static_cast<double>(T.tv_usec) / 1e6; };
  return Seconds(R.ru_utime) + Seconds(R.ru_stime);
}

void Settle(int Ms) {
  QElapsedTimer Clock;
  Clock.start();
  while (Clock.elapsed() < Ms) QApplication::processEvents(QEventLoop::AllEvents, 5);
}

double Median(std::vector<double> V) {
  std::sort(V.begin(), V.end());
  const size_t N = V.size();
  return N == 0 ? 0 : N % 2 ? V[N / 2] : (V[N / 2 - 1] + V[N / 2]) / 2;
}

// Medians and spread of one series into the counters Name, Name_min, Name_max.
void PutSeries(benchmark::State& State, const std::string& Name, const std::vector<double>& V) {
  State.counters[Name] = Median(V);
  State.counters[Name + "_min"] = *std::min_element(V.begin(), V.end());
  State.counters[Name + "_max"] = *std::max_element(V.begin(), V.end());
}

// What the map renderer of the main window holds.
double RendererBytes(TForm1& Form, bool Shadow) {
  return static_cast<double>(Shadow ? Form.MapRenderer.ShadowBytes() : Form.MapRenderer.MeshBytes());
}

// The main window as the program shows it: the first tick has spread it over
// the screen. The timer is stopped so that only the benchmark ticks.
struct TRunningWindow {
  std::unique_ptr<TForm1> Form;
  int Swaps = 0;

  explicit TRunningWindow(int Scene, int Setting) {
    Form = std::make_unique<TForm1>();
    Form->Timer1->stop();
    QObject::connect(Form->PanelScreen, &TGLPanel::frameSwapped, [this] { ++Swaps; });
    Form->show();
    Form->activateWindow();
    QElapsedTimer Clock;
    Clock.start();
    while ((!Form->PanelScreen->HasContext() || !Form->RenderEnabled) && Clock.elapsed() < 5000)
      QApplication::processEvents(QEventLoop::AllEvents, 5);
    if (Scene != StartScene) MakeDenseMap();
    // The first tick places the window; let the layout settle, then run a
    // few frames so that every cache the frame keeps is filled.
    Tick();
    Settle(300);
    const bool On = Setting == EverythingOn;
    Form->ShadowOn = On;
    Form->WaveOn = On;
    if (Scene == DenseFarScene) ZoomOutToWindow();
    for (int I = 0; I < 3; ++I) Tick();
    SettleShadows();
  }
  ~TRunningWindow() {
    Form.reset();
    QApplication::processEvents();
  }

  // Ticks until the shadow pass keeps no chunk's volumes for the view alone
  // (after a change it completes them over the following frames).
  void SettleShadows() {
    for (int I = 0; I < 300 && Form->MapRenderer.ShadowVolumes().Stats().ChunksForView > 0; ++I) Tick();
  }

  int ViewW() const { return Form->PanelScreen->PixelWidth(); }
  int ViewH() const { return Form->PanelScreen->PixelHeight(); }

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

  // The matrices and viewport of the map in the last frame, taken at its
  // "matrices" step (where picking stores them).
  struct TFrameMatrices {
    std::array<double, 16> Projection{}, Modelview{};
    // Clip coordinates of a point of the map's frame.
    std::array<double, 4> Clip(double X, double Y, double Z) const {
      std::array<double, 4> E{}, C{};
      for (int R = 0; R < 4; ++R)
        E[R] = Modelview[R] * X + Modelview[4 + R] * Y + Modelview[8 + R] * Z + Modelview[12 + R];
      for (int R = 0; R < 4; ++R)
        C[R] = Projection[R] * E[0] + Projection[4 + R] * E[1] + Projection[8 + R] * E[2] + Projection[12 + R] * E[3];
      return C;
    }
  };
  TFrameMatrices Matrices() {
    TFrameMatrices M;
    Form->OnFrameStep = [&](const char* Step) {
      if (std::strcmp(Step, "matrices") != 0) return;
      glGetDoublev(GL_PROJECTION_MATRIX, M.Projection.data());
      glGetDoublev(GL_MODELVIEW_MATRIX, M.Modelview.data());
    };
    Tick();
    Form->OnFrameStep = nullptr;
    return M;
  }

  // Whether every cell of the map's draw window, with a cell to spare on
  // each side and below and above its layers, lies in the view.
  bool WindowInView() {
    const TFrameMatrices M = Matrices();
    const Tblock3d::TDrawWindow Win = Form->MainMap->DrawWindow(Form->CameraTarget);
    for (int I = 0; I < 8; ++I) {
      const double X = I & 1 ? Win.X2 + 1 : Win.X1 - 2, Y = I & 2 ? Win.L2 + 1 : -1,
                   Z = I & 4 ? Win.Y2 + 1 : Win.Y1 - 2;
      const std::array<double, 4> C = M.Clip(X, Y, Z);
      if (!(C[3] > 0) || std::abs(C[0]) > C[3] || std::abs(C[1]) > C[3] || std::abs(C[2]) > C[3]) return false;
    }
    return true;
  }
  // Zoom Out, as the tool bar's button, until the whole draw window is in
  // the view; below the button's last step, a percent less typed into the
  // zoom box each time.
  void ZoomOutToWindow() {
    while (!WindowInView() && ViewScalePercent() > 1) {
      if (ViewScalePercent() > KMinZoomPercent) {
        Form->SpeedButton22Click();
      } else {
        Form->ComboBoxZoom->SetText(std::to_string(ViewScalePercent() - 1));
        Form->ComboBoxZoomChange();
      }
    }
  }
  int ViewScalePercent() const { return static_cast<int>(std::lround(Form->ViewScale * 100)); }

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
};

// ---- the triangles emitting sends ----

// Counts the triangles of the primitives sent to it that are not wholly
// outside the view volume of the frame's matrices, as GL would split them;
// the state calls are only followed.
class TViewTriangleCount : public TGLRecorder {
public:
  explicit TViewTriangleCount(const TRunningWindow::TFrameMatrices& M) : FMatrices(M) {}
  void Begin(GLenum Mode) override {
    FMode = Mode;
    FClip.clear();
  }
  void Vertex3f(float X, float Y, float Z) override {
    const TGLMatrix& V = Modelview();
    const double P[3] = {V[0] * X + V[4] * Y + V[8] * Z + V[12], V[1] * X + V[5] * Y + V[9] * Z + V[13],
                         V[2] * X + V[6] * Y + V[10] * Z + V[14]};
    FClip.push_back(FMatrices.Clip(P[0], P[1], P[2]));
  }
  void End() override {
    const size_t N = FClip.size();
    auto Tri = [&](size_t A, size_t B, size_t C) { Count += InView(FClip[A], FClip[B], FClip[C]); };
    switch (FMode) {
      case GL_TRIANGLES:
        for (size_t I = 0; I + 2 < N; I += 3) Tri(I, I + 1, I + 2);
        break;
      case GL_QUADS:
        for (size_t I = 0; I + 3 < N; I += 4) Tri(I, I + 1, I + 2), Tri(I, I + 2, I + 3);
        break;
      case GL_TRIANGLE_STRIP:
        for (size_t I = 0; I + 2 < N; ++I) Tri(I, I + 1, I + 2);
        break;
      case GL_QUAD_STRIP:
        for (size_t I = 0; I + 3 < N; I += 2) Tri(I, I + 1, I + 3), Tri(I, I + 3, I + 2);
        break;
      case GL_TRIANGLE_FAN:
      case GL_POLYGON:
        for (size_t I = 1; I + 1 < N; ++I) Tri(0, I, I + 1);
        break;
      default: break;
    }
    FClip.clear();
  }
  size_t Count = 0;

private:
  static bool InView(const std::array<double, 4>& A, const std::array<double, 4>& B, const std::array<double, 4>& C) {
    for (int Axis = 0; Axis < 3; ++Axis) {
      if (A[Axis] > A[3] && B[Axis] > B[3] && C[Axis] > C[3]) return false;
      if (A[Axis] < -A[3] && B[Axis] < -B[3] && C[Axis] < -C[3]) return false;
    }
    return true;
  }
  const TRunningWindow::TFrameMatrices& FMatrices;
  GLenum FMode = 0;
  std::vector<std::array<double, 4>> FClip;
};

// The triangles the model's own loop sends at the window's view, with those
// wholly outside the view left out: the cell pass, the object pass and, with
// the shadows on, the volumes twice (front faces, then back faces).
size_t LoopTriangles(TRunningWindow& W) {
  const TRunningWindow::TFrameMatrices M = W.Matrices();
  TForm1& F = *W.Form;
  TViewTriangleCount Counter(M);
  IGLDraw* Previous = SetGLDraw(&Counter);
  F.MainMap->Draw(F.CameraTarget, {.Blocks = true, .Objects = false, .Shadow = false}, false, false);
  F.MainMap->Draw(F.CameraTarget, {.Blocks = false, .Objects = true, .Shadow = false}, false, false);
  if (F.ShadowOn) {
    const size_t Before = Counter.Count;
    F.MainMap->Draw(F.CameraTarget, {.Blocks = true, .Objects = false, .Shadow = true}, false, false);
    Counter.Count += Counter.Count - Before;
  }
  SetGLDraw(Previous);
  return Counter.Count;
}

// The triangles the reference draws for a scene: what the draw loop of
// 6f70c60 sent, or where that was not counted, the model's loop now.
size_t ReferenceTriangles(TRunningWindow& W, int Scene, int Setting) {
  return Scene == DenseFarScene ? LoopTriangles(W) : KEmittedTriangles[Scene][Setting];
}

// ---- the reference: the same number of triangles from one vertex array ----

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

// A native GL window of the view's size on the view's place, with a context
// of the share group, presented straight by its own swap. It lies below the
// main window while the frame is timed and above it while the reference is.
class TReferenceView : public QWindow {
public:
  TReferenceView(TRunningWindow& W, size_t Triangles) : FWindow(W) {
    setSurfaceType(QSurface::OpenGLSurface);
    setFormat(QSurfaceFormat::defaultFormat());
    setFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput);
    setGeometry(QRect(W.Form->PanelScreen->mapToGlobal(QPoint(0, 0)), W.Form->PanelScreen->size()));
    FContext.setFormat(QSurfaceFormat::defaultFormat());
    FContext.setShareContext(QOpenGLContext::globalShareContext());
    FContext.create();
    FGrid = ReferenceGrid(Triangles, W.ViewW(), W.ViewH());
    show();
    QElapsedTimer Clock;
    Clock.start();
    while (!isExposed() && Clock.elapsed() < 5000) QApplication::processEvents(QEventLoop::AllEvents, 5);
    Frame();
    Lower();
  }
  ~TReferenceView() override { FContext.doneCurrent(); }

  // Over the view, one frame drawn untimed; below the main window, one tick.
  void Raise() {
    raise();
    Settle(40);
    Frame();
  }
  void Lower() {
    lower();
    Settle(40);
    FWindow.Tick();
  }

  // A full-screen quad, then the triangles with one texture and the depth
  // test; the swap presents them.
  void Frame() {
    FContext.makeCurrent(this);
    glViewport(0, 0, FWindow.ViewW(), FWindow.ViewH());
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, FWindow.Form->BackgroundTex);
    glColor3f(1, 1, 1);
    glDisable(GL_DEPTH_TEST);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0), glVertex2f(-1, -1);
    glTexCoord2f(1, 0), glVertex2f(1, -1);
    glTexCoord2f(1, 1), glVertex2f(1, 1);
    glTexCoord2f(0, 1), glVertex2f(-1, 1);
    glEnd();
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glVertexPointer(3, GL_FLOAT, sizeof(TRefVertex), FGrid.data()->P);
    glTexCoordPointer(2, GL_FLOAT, sizeof(TRefVertex), FGrid.data()->T);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(FGrid.size()));
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    FContext.swapBuffers(this);
    ++Presented;
  }

  int Presented = 0;

private:
  TRunningWindow& FWindow;
  QOpenGLContext FContext;
  std::vector<TRefVertex> FGrid;
};

// ---- the fill ----

// The sample counting of occlusion queries, with the renderer's entry points
// of the current context; without them nothing counts.
struct TSampleQuery {
  TGLRenderCalls Calls;
  GLuint Name = 0;
  bool Open = false;

  bool Load() {
    Calls.Load();
    return Calls.Queries;
  }
  void Begin() {
    if (!Name) Calls.GenQueries(1, &Name);
    Calls.BeginQuery(GL_SAMPLES_PASSED, Name);
    Open = true;
  }
  // Ends the count and waits for it.
  GLuint End() {
    Calls.EndQuery(GL_SAMPLES_PASSED);
    Open = false;
    GLuint Samples = 0;
    Calls.GetQueryObjectuiv(Name, GL_QUERY_RESULT, &Samples);
    Calls.DeleteQueries(1, &Name);
    Name = 0;
    return Samples;
  }
};

// The fill of the frame, in views (samples over the view's pixels), each
// counted in an untimed frame of its own: CellsPassed, the fragments of the
// cell pass that pass the depth test (from its step to the next);
// ShadowFill, the fragments of both stencil-volume passes with their depth
// test always passing, every volume of the window (0 where the frame draws
// no shadows). Negative where GL has no occlusion queries.
struct TFill {
  double CellsPassed = -1, ShadowFill = -1;
  // The fragments the shadow step shades as the frame sends it (hidden
  // volumes left out, the queries' hulls counted), where the context counts
  // fragment shader invocations; else negative.
  double ShadowShaded = -1;
};

TFill MeasureFill(TRunningWindow& W) {
  TFill Fill;
  TForm1& F = *W.Form;
  const double Pixels = static_cast<double>(W.ViewW()) * W.ViewH();
  TSampleQuery Query;
  bool Usable = false, Loaded = false;
  auto Load = [&] {
    if (!Loaded) Usable = Query.Load();
    Loaded = true;
  };
  F.OnFrameStep = [&](const char* Step) {
    Load();
    if (!Usable) return;
    if (Query.Open) Fill.CellsPassed = Query.End() / Pixels;
    if (std::strcmp(Step, "cells") == 0) Query.Begin();
  };
  W.Tick();
  F.OnFrameStep = nullptr;
  if (!Usable) return Fill;
  Fill.ShadowFill = 0;
  if (!F.ShadowOn) return Fill;
  // Every volume counts here: none is left out as hidden (its queries would
  // also overlap this one).
  const bool LeaveOut = F.MapRenderer.LeaveOutHiddenVolumes;
  F.MapRenderer.LeaveOutHiddenVolumes = false;
  F.MapRenderer.OnShadowStep = [&](const char* Step) {
    if (std::strcmp(Step, "volumes") == 0) {
      glDepthFunc(GL_ALWAYS);
      Query.Begin();
    } else if (Query.Open) {
      Fill.ShadowFill = Query.End() / Pixels;
    }
  };
  W.Tick();
  F.MapRenderer.OnShadowStep = nullptr;
  F.MapRenderer.LeaveOutHiddenVolumes = LeaveOut;
  if (!HasGLExtension("GL_ARB_pipeline_statistics_query")) return Fill;
  constexpr GLenum KShaded = 0x82F4;  // GL_FRAGMENT_SHADER_INVOCATIONS_ARB
  GLuint Shaded = 0;
  Query.Calls.GenQueries(1, &Shaded);
  F.MapRenderer.OnShadowStep = [&](const char* Step) {
    if (std::strcmp(Step, "volumes") == 0) {
      Query.Calls.BeginQuery(KShaded, Shaded);
    } else {
      Query.Calls.EndQuery(KShaded);
      GLuint N = 0;
      Query.Calls.GetQueryObjectuiv(Shaded, GL_QUERY_RESULT, &N);
      Fill.ShadowShaded = N / Pixels;
    }
  };
  W.Tick();
  F.MapRenderer.OnShadowStep = nullptr;
  Query.Calls.DeleteQueries(1, &Shaded);
  return Fill;
}

// Milliseconds a call of Step takes, over a batch of Count calls.
template <class TStep>
double BatchMs(int Count, TStep&& Step) {
  QElapsedTimer Clock;
  Clock.start();
  for (int I = 0; I < Count; ++I) Step();
  return static_cast<double>(Clock.nsecsElapsed()) / 1e6 / Count;
}

int BatchSize(double OneMs) { return std::clamp(static_cast<int>(std::ceil(KBatchMs / std::max(OneMs, 0.1))), 2, 30); }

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

std::string Shares(const std::map<std::string, double>& Passes) {
  double Sum = 0;
  for (const auto& [Name, T] : Passes) Sum += T;
  std::string S;
  for (const auto& [Name, T] : Passes)
    if (T >= 0.005 * Sum) S += Name + " " + std::to_string(static_cast<int>(100 * T / Sum + 0.5)) + "% ";
  return S;
}

// The frame against the reference, in turns. The benchmark's time is the
// frame's; the counters give frame_ms, reference_ms and ratio (medians of
// the pairs, with _min and _max), the triangles the reference draws, the
// view's size, the fill (cells_passed and shadow_fill, from untimed frames
// after the pairs: MeasureFill), the load average before and after, and the
// label each pass's share of the frame.
void BM_Frame(benchmark::State& State, int Scene, int Setting) {
  const double LoadBefore = LoadAverage();
  TRunningWindow W(Scene, Setting);
  const size_t Triangles = ReferenceTriangles(W, Scene, Setting);
  TReferenceView Ref(W, Triangles);
  std::vector<double> FrameMs, RefMs, Ratios;
  for (auto _ : State) {
    const int Frames = BatchSize(BatchMs(1, [&] { W.Tick(); }));
    Ref.Raise();
    const int RefFrames = BatchSize(BatchMs(1, [&] { Ref.Frame(); }));
    for (int P = 0; P < KPairs; ++P) {
      Ref.Lower();
      FrameMs.push_back(BatchMs(Frames, [&] { W.Tick(); }));
      Ref.Raise();
      RefMs.push_back(BatchMs(RefFrames, [&] { Ref.Frame(); }));
      Ratios.push_back(FrameMs.back() / RefMs.back());
    }
    Ref.Lower();
    State.SetIterationTime(Median(FrameMs) / 1000);
  }
  if (!W.Form->RenderEnabled) State.SkipWithError("the main window lost its activation: no frame was drawn");
  PutSeries(State, "frame_ms", FrameMs);
  PutSeries(State, "reference_ms", RefMs);
  State.counters["ratio"] = Median(FrameMs) / Median(RefMs);
  State.counters["ratio_min"] = *std::min_element(Ratios.begin(), Ratios.end());
  State.counters["ratio_max"] = *std::max_element(Ratios.begin(), Ratios.end());
  State.counters["pairs"] = static_cast<double>(FrameMs.size());
  State.counters["ref_tris"] = static_cast<double>(Triangles);
  // What the model's loop sends now at this view (cells and objects outside
  // the view left out), and the zoom.
  State.counters["loop_tris"] = static_cast<double>(LoopTriangles(W));
  State.counters["zoom_percent"] = W.ViewScalePercent();
  // The triangles the cell meshes sent in the last frame.
  State.counters["mesh_tris"] = static_cast<double>(W.Form->MapRenderer.Cells().Stats().Triangles);
  State.counters["cells_emitted"] = static_cast<double>(W.Form->MapRenderer.Cells().Stats().CellsEmitted);
  // The chunks of shadow volumes the last frame left out, asked about, and
  // drew unasked (the eye or the near plane met what holds them).
  const TShadowVolumes::TStats& Volumes = W.Form->MapRenderer.ShadowVolumes().Stats();
  State.counters["volumes_left_out"] = static_cast<double>(Volumes.ChunksLeftOut);
  State.counters["volumes_queried"] = static_cast<double>(Volumes.ChunksQueried);
  State.counters["volumes_at_eye"] = static_cast<double>(Volumes.ChunksAtEye);
  State.counters["volumes_unhulled"] = static_cast<double>(Volumes.ChunksUnhulled);
  // Of the chunks at the eye, asked about row by row: the rows asked about,
  // those drawn unasked and those the last frame left out.
  State.counters["rows_queried"] = static_cast<double>(Volumes.RowsQueried);
  State.counters["rows_at_eye"] = static_cast<double>(Volumes.RowsAtEye);
  State.counters["rows_left_out"] = static_cast<double>(Volumes.RowsLeftOut);
  State.counters["volume_tris"] = static_cast<double>(Volumes.Triangles);
  State.counters["askable_tris"] = static_cast<double>(Volumes.AskableTriangles);
  State.counters["view_w"] = W.ViewW();
  State.counters["view_h"] = W.ViewH();
  const TFill Fill = MeasureFill(W);
  State.counters["cells_passed"] = Fill.CellsPassed;
  State.counters["shadow_fill"] = Fill.ShadowFill;
  State.counters["shadow_shaded"] = Fill.ShadowShaded;
  State.SetLabel(SceneName(Scene, Setting) + " | " + Shares(PassTimes(W, 5)));
  State.counters["load_before"] = LoadBefore;
  State.counters["load_after"] = LoadAverage();
}
BENCHMARK_CAPTURE(BM_Frame, start_all, StartScene, EverythingOn)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Frame, start_off, StartScene, ShadowsAndSeaOff)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Frame, dense_all, DenseScene, EverythingOn)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Frame, dense_off, DenseScene, ShadowsAndSeaOff)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Frame, dense_far_all, DenseFarScene, EverythingOn)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Frame, dense_far_off, DenseFarScene, ShadowsAndSeaOff)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// ---- one stamp ----

// The frame after one stamp on the dense map against a steady frame, in
// turns: a steady tick, then a block stamped on the edit layer under the
// middle of the view (as a click with BlockEdit stamps it) and the tick that
// follows, timed together. The cell turns between a wall and nothing, so
// every stamp changes it. The animation and the sea stand still, so that the
// stamped frame's picture can be told from the steady one's: a stamp that
// does not show in its very frame fails the benchmark. edit_ratio is the
// median stamped frame over the median steady one; mesh_bytes and
// shadow_bytes are what the map renderer holds afterwards.
void BM_Edit(benchmark::State& State, int Setting) {
  const double LoadBefore = LoadAverage();
  TRunningWindow W(DenseScene, Setting);
  TForm1& F = *W.Form;
  F.FrameFrozen = true;
  const int32_t SeaStep = F.Sea->Counter;
  auto Tick = [&] {
    F.Sea->Counter = SeaStep;
    W.Tick();
  };
  // The top layer is the one in sight from above.
  F.ComboBoxEditLayer->SetItemIndex(0);
  F.ComboBoxEditLayerChange();
  Tick();
  const std::optional<TVector3f> Pick = F.PickOnEditLayer(W.ViewW() / 2, W.ViewH() / 2);
  if (!Pick) return State.SkipWithError("nothing under the middle of the view");
  int X = 0, Layer = 0, Z = 0;
  F.ToCell(*Pick, X, Layer, Z);
  constexpr int KWall = 7;
  int Stamps = 0, Unseen = 0;
  double ChangedPixels = 0;
  std::vector<double> SteadyMs, EditMs;
  for (auto _ : State) {
    for (int P = 0; P < KPairs; ++P) {
      SteadyMs.push_back(BatchMs(1, Tick));
      const QImage Steady = F.PanelScreen->grabFramebuffer();
      EditMs.push_back(BatchMs(1, [&] {
        F.MainMap->SetBlock(F.EditLayer, X, Z, 0, ++Stamps % 2 ? KWall : 0);
        Tick();
      }));
      const QImage Stamped = F.PanelScreen->grabFramebuffer();
      int Changed = 0;
      for (int Y = 0; Y < Stamped.height(); ++Y)
        for (int I = 0; I < Stamped.width(); ++I) Changed += Stamped.pixel(I, Y) != Steady.pixel(I, Y);
      Unseen += Changed == 0;
      ChangedPixels += Changed;
    }
    State.SetIterationTime(Median(EditMs) / 1000);
  }
  if (Unseen > 0) State.SkipWithError("a stamp did not show in the frame after it");
  PutSeries(State, "steady_ms", SteadyMs);
  PutSeries(State, "edit_ms", EditMs);
  State.counters["edit_ratio"] = Median(EditMs) / Median(SteadyMs);
  State.counters["stamp_pixels"] = ChangedPixels / Stamps;
  State.counters["mesh_bytes"] = RendererBytes(F, false);
  State.counters["shadow_bytes"] = RendererBytes(F, true);
  State.counters["load_before"] = LoadBefore;
  State.counters["load_after"] = LoadAverage();
  State.SetLabel(SceneName(DenseScene, Setting) + ", one stamp a pair");
}
BENCHMARK_CAPTURE(BM_Edit, dense_all, EverythingOn)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Edit, dense_off, ShadowsAndSeaOff)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// ---- the frame after a change ----

enum TChange { LightStep = 0, ShadowsOn = 1, LoadOver = 2 };

// The first frame presented after a change on the dense map with everything
// on, against a steady frame of the same view, in turns: a steady tick (once
// the frames after the last change have done what the renderer does after
// a change), then the change as the user makes it and the first frame it
// brings, timed from the change until that frame has been presented (the
// frame the change's handler draws itself, or else the next tick's).
//   LightStep: the light dial of the Options window dragged by one pixel
//     along its rim, the smallest step of the azimuth it makes, always the
//     same way round (the handler draws the frame).
//   ShadowsOn: SFX > Shadow switched on over the map drawn without shadows,
//     no volume kept from before (as after a load).
//   LoadOver: File > Load of the dense map (saved with its camera file)
//     over the open start scene, loaded before each change; the load's own
//     time, the file's, is load_ms, and the frame after it change_ms. With
//     KAV_BENCH_DENSE_MAP set, the dense map is also saved to that file.
// The animation and the sea stand still, so that a change that does not
// show in its very frame fails the benchmark. change_ratio is the median of
// the pairs' quotients.
void BM_Change(benchmark::State& State, int What) {
  const double LoadBefore = LoadAverage();
  TRunningWindow W(What == LoadOver ? StartScene : DenseScene, EverythingOn);
  TForm1& F = *W.Form;
  F.FrameFrozen = true;
  F.AnimateShadow = false;
  const int32_t SeaStep = F.Sea ? F.Sea->Counter : 0;
  auto Still = [&] {
    if (F.Sea) F.Sea->Counter = SeaStep;
  };
  auto Tick = [&] {
    Still();
    W.Tick();
  };
  // Frames drawn so far, counted at their last step.
  int Drawn = 0;
  F.OnFrameStep = [&](const char* Step) { Drawn += std::strcmp(Step, "swap") == 0; };
  // Times Change and the first frame after it: the one Change drew, or the
  // next tick's, until it has been presented.
  auto ChangeAndFrame = [&](const std::function<void()>& Change) {
    QElapsedTimer Clock;
    Clock.start();
    const int Before = W.Swaps, DrawnBefore = Drawn;
    Still();
    Change();
    if (Drawn == DrawnBefore) F.Timer1Timer();
    W.WaitForSwap(Before);
    return static_cast<double>(Clock.nsecsElapsed()) / 1e6;
  };

  TTempDir Dir;
  const std::string StartFile = Dir.File("start.vog"), DenseFile = Dir.File("dense.vog");
  const TFileDialogHook OldHook = SetFileDialogHook({});
  std::string Answer;
  SetFileDialogHook([&](TFileDialog& D) {
    D.FileName = Answer;
    return true;
  });
  auto Load = [&](const std::string& Path) {
    Answer = Path;
    F.Load1Click();
  };
  if (What == LoadOver) {
    F.SaveMapTo(StartFile);
    W.MakeDenseMap();
    F.SaveMapTo(DenseFile);
    // A copy to open in the program, where KAV_BENCH_DENSE_MAP names one.
    if (const char* Copy = std::getenv("KAV_BENCH_DENSE_MAP"); Copy && *Copy) F.SaveMapTo(Copy);
    Load(DenseFile);
    Tick();
  }

  TFormOptions& Options = F.OptionsForm();
  const QPoint Centre = Options.AzimuthCentre();
  const int Rim = Options.DialRadius() - 1;
  double Angle = 0;
  QPoint Mouse;
  // The next pixel along the dial's rim.
  auto NextPixel = [&] {
    const QPoint Last = Mouse;
    while (Mouse == Last) {
      Angle += 0.25 / Rim;
      Mouse = Centre + QPoint(static_cast<int>(std::lround(Rim * std::cos(Angle))),
                              static_cast<int>(std::lround(Rim * std::sin(Angle))));
    }
  };
  if (What == LightStep) {
    Options.ImageLightShadowMouseDown(TMouseButton{}, 0, Centre.x(), Centre.y());
    NextPixel();
    Options.ImageLightShadowMouseMove(0, Mouse.x(), Mouse.y());
    Tick();
  }

  int Unseen = 0;
  size_t ForView = 0;
  std::vector<double> SteadyMs, ChangeMs, Ratios, LoadMs;
  for (auto _ : State) {
    for (int P = 0; P < KPairs; ++P) {
      // The steady frame of the view the change brings, once the renderer
      // has done all it does after a change.
      W.SettleShadows();
      SteadyMs.push_back(BatchMs(1, Tick));
      // Before the change, untimed.
      if (What == ShadowsOn) {
        if (F.ShadowOn) F.Shadow1Click();
        Tick();
        if (MainWindow) MainWindow->MakeCurrent();
        F.MapRenderer.ShadowVolumes().Release();
        Tick();
      } else if (What == LoadOver) {
        Load(StartFile);
        Tick();
        Tick();
      }
      const QImage Before = F.PanelScreen->grabFramebuffer();
      double Ms = 0;
      switch (What) {
        case LightStep:
          NextPixel();
          Ms = ChangeAndFrame([&] { Options.ImageLightShadowMouseMove(0, Mouse.x(), Mouse.y()); });
          break;
        case ShadowsOn: Ms = ChangeAndFrame([&] { F.Shadow1Click(); }); break;
        default: {
          QElapsedTimer Clock;
          Clock.start();
          Load(DenseFile);
          LoadMs.push_back(static_cast<double>(Clock.nsecsElapsed()) / 1e6);
          Ms = ChangeAndFrame([] {});
        }
      }
      ChangeMs.push_back(Ms);
      ForView = F.MapRenderer.ShadowVolumes().Stats().ChunksForView;
      Unseen += F.PanelScreen->grabFramebuffer() == Before;
      Ratios.push_back(ChangeMs.back() / SteadyMs.back());
    }
    State.SetIterationTime(Median(ChangeMs) / 1000);
  }
  F.OnFrameStep = nullptr;
  SetFileDialogHook(OldHook);
  if (!F.RenderEnabled) State.SkipWithError("the main window lost its activation: no frame was drawn");
  if (Unseen > 0) State.SkipWithError("a change did not show in the frame after it");
  PutSeries(State, "change_ms", ChangeMs);
  PutSeries(State, "steady_ms", SteadyMs);
  State.counters["change_ratio"] = Median(Ratios);
  State.counters["change_ratio_min"] = *std::min_element(Ratios.begin(), Ratios.end());
  State.counters["change_ratio_max"] = *std::max_element(Ratios.begin(), Ratios.end());
  if (!LoadMs.empty()) PutSeries(State, "load_ms", LoadMs);
  State.counters["shadow_bytes"] = RendererBytes(F, true);
  // The chunks the change frame kept for its view alone.
  State.counters["for_view"] = static_cast<double>(ForView);
  State.counters["load_before"] = LoadBefore;
  State.counters["load_after"] = LoadAverage();
  static const char* const KWhat[] = {"one step of the light dial", "shadows switched on", "Load over the start scene"};
  State.SetLabel(SceneName(DenseScene, EverythingOn) + ", " + KWhat[What]);
}
BENCHMARK_CAPTURE(BM_Change, light, LightStep)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Change, shadows_on, ShadowsOn)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Change, load, LoadOver)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// ---- the paced loop ----

// The paced loop as the program runs it, its own timer ticking with the
// window active, in an event loop of its own as the program's (it sleeps
// between events), in turns with the reference paced at 60 frames a second
// on the same deadlines: frames presented a second and the cores the
// process used, medians of the turns.
void BM_PacedLoop(benchmark::State& State, int Scene, int Setting) {
  constexpr int KTurns = 2, KTurnMs = 3000;
  const double LoadBefore = LoadAverage();
  TRunningWindow W(Scene, Setting);
  TReferenceView Ref(W, ReferenceTriangles(W, Scene, Setting));
  std::vector<double> Fps, Cores, RefFps, RefCores;
  // Runs the loop for a turn: Presented counts its frames.
  auto Turn = [&](const std::function<void()>& Start, const std::function<void()>& Stop, const int& Presented,
                  std::vector<double>& FpsOut, std::vector<double>& CoresOut) {
    const double Cpu0 = ProcessCpuSeconds();
    const int Before = Presented;
    QElapsedTimer Clock;
    Clock.start();
    Start();
    QEventLoop Loop;
    QTimer::singleShot(KTurnMs, &Loop, &QEventLoop::quit);
    Loop.exec();
    Stop();
    const double Wall = static_cast<double>(Clock.nsecsElapsed()) / 1e9;
    FpsOut.push_back((Presented - Before) / Wall);
    CoresOut.push_back((ProcessCpuSeconds() - Cpu0) / Wall);
  };
  // The reference's beat: one frame at each deadline, 60 a second, as the
  // frame loop keeps it.
  QTimer Beat;
  Beat.setTimerType(Qt::PreciseTimer);
  Beat.setSingleShot(true);
  QElapsedTimer BeatClock;
  qint64 NextNs = 0;
  const qint64 FrameNs = 1000000000LL / TForm1::KFrameRate;
  QObject::connect(&Beat, &QTimer::timeout, [&] {
    Ref.Frame();
    const qint64 Now = BeatClock.nsecsElapsed();
    NextNs += FrameNs;
    if (NextNs <= Now) NextNs = Now + FrameNs;
    Beat.start(static_cast<int>(std::max<qint64>(1, (NextNs - Now + 999999) / 1000000)));
  });
  for (auto _ : State) {
    for (int T = 0; T < KTurns; ++T) {
      Turn([&] { W.Form->Timer1->start(); }, [&] { W.Form->Timer1->stop(); }, W.Swaps, Fps, Cores);
      Ref.Raise();
      Turn(
          [&] {
            BeatClock.start();
            NextNs = 0;
            Beat.start(0);
          },
          [&] { Beat.stop(); }, Ref.Presented, RefFps, RefCores);
      Ref.Lower();
    }
    State.SetIterationTime(KTurns * KTurnMs / 1000.0);
  }
  if (!W.Form->RenderEnabled) State.SkipWithError("the main window lost its activation: no frame was drawn");
  State.counters["fps"] = Median(Fps);
  State.counters["cores"] = Median(Cores);
  State.counters["ref_fps"] = Median(RefFps);
  State.counters["ref_cores"] = Median(RefCores);
  State.counters["load_before"] = LoadBefore;
  State.counters["load_after"] = LoadAverage();
  State.SetLabel(SceneName(Scene, Setting));
}
BENCHMARK_CAPTURE(BM_PacedLoop, start_all, StartScene, EverythingOn)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PacedLoop, start_off, StartScene, ShadowsAndSeaOff)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PacedLoop, dense_all, DenseScene, EverythingOn)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PacedLoop, dense_off, DenseScene, ShadowsAndSeaOff)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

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
