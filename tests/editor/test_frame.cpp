// The frame of the map view on the recording back end: the order of its
// passes, what each switch leaves out, the light, grid, cursor and mark box,
// the block palette and the texture picker's place.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <array>
#include <cmath>

#include <QTest>

#include "support/glrecorder.h"
#include "editor/Unit3.h"
#include "frame_fixture.h"
#include "platform/uglpanel.h"
#include "view/uglview.h"
#include "view/utextures.h"
#include "wait_for.h"

namespace {

bool Near(const TVector3f& A, const TVector3f& B, float Eps = 1e-3f) {
  return std::fabs(A.X - B.X) < Eps && std::fabs(A.Y - B.Y) < Eps && std::fabs(A.Z - B.Z) < Eps;
}

std::string Str(const TVector3f& V) {
  return "(" + std::to_string(V.X) + ", " + std::to_string(V.Y) + ", " + std::to_string(V.Z) + ")";
}

bool HasCall(const TGLRecorder& R, std::pair<size_t, size_t> Range, const std::string& Name,
             const std::vector<double>& Args) {
  for (size_t I = Range.first; I < Range.second && I < R.Calls.size(); ++I)
    if (R.Calls[I].Name == Name && R.Calls[I].Args.size() >= Args.size()) {
      bool Same = true;
      for (size_t K = 0; K < Args.size(); ++K) Same = Same && std::fabs(R.Calls[I].Args[K] - Args[K]) < 1e-6;
      if (Same) return true;
    }
  return false;
}

// Index of the first call at or after From matching Name and Args; npos if none.
size_t FindCall(const TGLRecorder& R, size_t From, const std::string& Name, const std::vector<double>& Args) {
  for (size_t I = From; I < R.Calls.size(); ++I)
    if (R.Calls[I].Name == Name && R.Calls[I].Args.size() >= Args.size()) {
      bool Same = true;
      for (size_t K = 0; K < Args.size(); ++K) Same = Same && std::fabs(R.Calls[I].Args[K] - Args[K]) < 1e-6;
      if (Same) return I;
    }
  return std::string::npos;
}

}  // namespace

// --- Light, grid and palette arithmetic --------------------------------------

TEST(FrameLight, PositionFollowsTheShadowSwitches) {
  struct TCase {
    bool Animate, Move;
    int Counter;
    float Gy;
    TVector3f Expected;
  };
  const float S5 = 6 * std::sin(0.5f) * 5, C5 = 6 * std::cos(0.5f) * 5;
  const TCase Cases[] = {
      {false, false, 0, 30, {5, 10, -15}},   // the fixed direction, scaled, height negated
      {true, false, 5, 30, {S5, 20, C5}},    // circling with the frame counter
      {true, true, 5, 30, {S5, 20, C5}},     // circling wins over the view's direction
      {false, true, 5, 120, {0, 20, 30}},    // follows the view: -gy + 120 degrees
      {false, true, 0, 30, {30, 20, 0}},
  };
  for (const TCase& C : Cases) {
    const TVector3f L = TForm1::FrameLightPosition(C.Animate, C.Move, C.Counter, C.Gy);
    EXPECT_TRUE(Near(L, C.Expected)) << "animate " << C.Animate << " move " << C.Move << ": " << Str(L);
  }
}

TEST(FrameGrid, OriginIsTheTargetInWholeCellsTowardZero) {
  struct TCase {
    TVector3f Target, Expected;
  };
  const TCase Cases[] = {
      {{5, 1.5f, 5}, {5, 1, 5}},
      {{-3.25f, 0.5f, 40.5f}, {-3, 0, 40}},
      {{-0.75f, 2, -32.5f}, {0, 1.5f, -32}},
      {{100.9f, -1, 64.25f}, {100, -1.5f, 64}},
  };
  for (const TCase& C : Cases) {
    const TVector3f O = TForm1::GridOrigin(C.Target);
    EXPECT_TRUE(Near(O, C.Expected)) << Str(C.Target) << " gave " << Str(O);
  }
}

TEST(FramePalette, HoveredTypeFromTheMouse) {
  struct TCase {
    int X, Y, Width, First, Expected;
  };
  const TCase Cases[] = {
      {0, 0, 180, 0, 0},      {179, 0, 180, 0, 2},    // three columns
      {60, 117, 180, 0, 1},   {60, 118, 180, 0, 4},   // rows 100 pixels apart, from 18
      {90, 250, 180, 3, 10},  {0, 0, 180, 69, 69},
      {10, 10, 0, 6, 6},      // a palette without width is one column
  };
  for (const TCase& C : Cases)
    EXPECT_EQ(TForm1::PaletteTypeAt(C.X, C.Y, C.Width, C.First), C.Expected) << C.X << ", " << C.Y;
}

// --- Frames on the recorder ---------------------------------------------------

class FrameOrder : public FrameTest {
protected:
  void SetUp() override {
    FrameTest::SetUp();
    ASSERT_TRUE(GLReady);
    SetPerspective(320, 240, 45);
    Form->MainMap->SetSize(4, 12, 12);
    Form->MainMap->BumpMode = false;
    Form->MainMap->FillLayer(2, 1);
    Form->MainMap->SetBlock(3, 6, 6, 0, 2);
    Form->ClipboardMap = TObjRoot::Create<Tblock3d>();
    Form->ClipboardMap->SetSize(2, 1, 1);
    Form->ClipboardMap->BumpMode = false;
    Form->ClipboardMap->SetBlock(1, 1, 1, 0, 7);
    ASSERT_NE(Form->Sea, nullptr);
    Form->CameraTarget = TVector3f{6, 1.5f, 6};
    Form->BackgroundTex = 7;
    Form->EnvironmentTex = 8;
    Form->SetTool(KEditTools, KToolPaste);
    Form->EditLayer = 3;
    Form->PasteCell = TPasteCell{7, 2, 4};
    Form->ShadowOn = true;
    Form->GridOn = true;
    Form->WaveOn = true;
  }
};

TEST_F(FrameOrder, PassesComeInTheirOrder) {
  const TGLRecorder& R = RecordFrame();
  EXPECT_EQ(StepNames(), (std::vector<std::string>{"sky", "cells", "objects", "shadow", "grid", "ghost", "sea",
                                                   "matrices", "cursor", "swap"}));
  // The sky is drawn with the background picture; the sea with the environment's.
  EXPECT_TRUE(HasCall(R, CallRange("sky"), "BindTexture", {GL_TEXTURE_2D, 7}));
  EXPECT_TRUE(HasCall(R, CallRange("sea"), "BindTexture", {GL_TEXTURE_2D, 8}));
  // The cell pass drops the key colour, and the test ends with it.
  const auto Cells = CallRange("cells");
  const size_t Alpha = FindCall(R, Cells.first, "AlphaFunc", {GL_LESS, 0.5});
  ASSERT_LT(Alpha, Cells.second);
  EXPECT_TRUE(HasCall(R, {Cells.first, Alpha}, "Enable", {GL_ALPHA_TEST}));
  EXPECT_TRUE(HasCall(R, Cells, "Disable", {GL_ALPHA_TEST}));
  EXPECT_FALSE(HasCall(R, CallRange("objects"), "Enable", {GL_ALPHA_TEST}));
  const auto CellPrims = PrimitiveRange("cells");
  EXPECT_GT(CellPrims.second - CellPrims.first, 144u) << "the floor and the slope";
  // The shadow pass darkens with the shadow colour times its density.
  EXPECT_TRUE(HasCall(R, CallRange("shadow"), "BlendFunc", {GL_ZERO, GL_ONE_MINUS_SRC_COLOR}));
  // The ghost is added onto the frame.
  EXPECT_TRUE(HasCall(R, CallRange("ghost"), "BlendFunc", {GL_ONE, GL_ONE}));
  // The ten shadow steps: front faces counted up, back faces down, then the
  // darkening where the count is not zero; the map is drawn as volumes twice.
  const auto Shadow = CallRange("shadow");
  const size_t Front = FindCall(R, Shadow.first, "StencilOp", {GL_INCR, GL_KEEP, GL_INCR});
  const size_t Back = FindCall(R, Front, "StencilOp", {GL_KEEP, GL_KEEP, GL_DECR});
  const size_t Darken = FindCall(R, Back, "StencilFunc", {GL_NOTEQUAL, 0, 255});
  const size_t Off = FindCall(R, Darken, "Disable", {GL_STENCIL_TEST});
  ASSERT_LT(Off, Shadow.second);
  EXPECT_TRUE(HasCall(R, {Shadow.first, Front}, "CullFace", {GL_BACK}));
  EXPECT_TRUE(HasCall(R, {Front, Back}, "CullFace", {GL_FRONT}));
  const auto ShadowPrims = PrimitiveRange("shadow");
  EXPECT_GT(ShadowPrims.second, ShadowPrims.first) << "the block casts volumes";
  // Every push of the frame has its pop.
  EXPECT_EQ(R.ModelviewDepth(), 1u);
  EXPECT_FALSE(Form->MainMap->ShadowPass) << "the passes were the draws' own";
}

TEST_F(FrameOrder, AFrameLeavesTheMapsPassFlagsAsItFoundThem) {
  Tblock3d& M = *Form->MainMap;
  struct TSwitch {
    const char* Name;
    bool TForm1::*Field;
  };
  const TSwitch Switches[] = {{"shadow", &TForm1::ShadowOn}, {"light", &TForm1::LightOn},
                              {"wave", &TForm1::WaveOn},     {"fog", &TForm1::FogOn},
                              {"grid", &TForm1::GridOn},     {"animate shadow", &TForm1::AnimateShadow},
                              {"walk", &TForm1::WalkOn}};
  // Blocks, objects, shadow: two starts that no pass of the frame uses, so
  // that a flag left behind shows and a pass that took the model's shows.
  const std::array<bool, 3> Starts[] = {{true, true, false}, {false, false, true}};
  auto Check = [&](const std::array<bool, 3>& Start, bool CubeFace) {
    M.DrawBlocks = Start[0];
    M.DrawObjects = Start[1];
    M.ShadowPass = Start[2];
    RecordFrame(CubeFace, 180, 90);
    EXPECT_EQ((std::array<bool, 3>{M.DrawBlocks, M.DrawObjects, M.ShadowPass}), Start);
    const auto Cells = PrimitiveRange("cells");
    EXPECT_GT(Cells.second, Cells.first) << "the cell pass draws the blocks whatever the model's flags";
  };
  for (const TSwitch& S : Switches)
    for (const bool On : {false, true})
      for (const auto& Start : Starts) {
        SCOPED_TRACE(std::string(S.Name) + (On ? " on" : " off") + (Start[0] ? ", blocks and objects" : ", shadow"));
        TScopedValue<bool> Switch(Form.get()->*S.Field, On);
        Check(Start, false);
      }
  for (const auto& Start : Starts) {
    SCOPED_TRACE("cube face");
    Check(Start, true);
  }
}

TEST_F(FrameOrder, GhostOfTheClipboardStandsAtTheCursorCell) {
  // Seen straight on at scale 1 the eye space is the world moved by the
  // target and 8 back.
  Form->gx = 0;
  Form->gy = 0;
  Form->ViewScale = 0.5f;
  const TGLRecorder& R = RecordFrame();
  const auto Ghost = PrimitiveRange("ghost");
  ASSERT_GT(Ghost.second, Ghost.first);
  TVector3f Lo{1e9f, 1e9f, 1e9f}, Hi{-1e9f, -1e9f, -1e9f};
  for (size_t I = Ghost.first; I < Ghost.second; ++I)
    for (const auto& V : R.Primitives[I].Vertices) {
      const TVector3f W{V.Pos.X + 6, V.Pos.Y + 1.5f, V.Pos.Z + 8 + 6};
      Lo = TVector3f{std::min(Lo.X, W.X), std::min(Lo.Y, W.Y), std::min(Lo.Z, W.Z)};
      Hi = TVector3f{std::max(Hi.X, W.X), std::max(Hi.Y, W.Y), std::max(Hi.Z, W.Z)};
    }
  // Storage layer 3 (heights 2..3), column 7, row 4, lifted a hair.
  EXPECT_TRUE(Near(Lo, {7, 2, 4}, 2e-3f)) << Str(Lo);
  EXPECT_TRUE(Near(Hi, {8, 3, 5}, 2e-3f)) << Str(Hi);
  EXPECT_EQ(Form->ClipboardMap->DrawOffsetX, 0) << "the offset goes back after the ghost";
}

TEST_F(FrameOrder, TheFrameCounterAndAnimationPhaseAdvanceUnlessFrozen) {
  Form->FrameCounter = 40;
  RecordFrame();
  EXPECT_EQ(Form->FrameCounter, 41);
  EXPECT_FLOAT_EQ(Form->MainMap->AnimPhase, std::sin(41.0f / 20));
  Form->FrameFrozen = true;
  RecordFrame();
  EXPECT_EQ(Form->FrameCounter, 41);
}

// A tick that comes while the last frame waits to be presented is not lost:
// it draws once that frame is presented, and only once.
TEST_F(FrameOrder, ATickHeldBackByAPendingFrameDrawsOnceThatFrameIsPresented) {
  Form->RenderEnabled = true;
  {
    TGLRecording Rec;
    Form->Timer1Timer();  // the first tick, which also binds the presentation
  }
  Form->FramePending = true;
  Form->FramePendingSinceNs = Form->FrameClock.nsecsElapsed();
  const int Counter = Form->FrameCounter;
  {
    TGLRecording Rec;
    Form->Timer1Timer();
    EXPECT_EQ(Form->FrameCounter, Counter);
    EXPECT_TRUE(Form->TickWaiting);
    emit Form->PanelScreen->frameSwapped();
    EXPECT_TRUE(WaitFor([&] { return Form->FrameCounter == Counter + 1; }));
    EXPECT_FALSE(Form->TickWaiting);
    emit Form->PanelScreen->frameSwapped();
    QTest::qWait(20);
    EXPECT_EQ(Form->FrameCounter, Counter + 1);
  }
}

TEST_F(FrameOrder, SwitchesLeaveTheirPassesOut) {
  {
    TScopedValue<bool> Grid(Form->GridOn, false);
    Form->StatusBar1->SetPanelText(2, "kept");
    Form->MarkState = 2;
    const TGLRecorder& R = RecordFrame();
    const auto Grid1 = PrimitiveRange("grid"), Cursor = PrimitiveRange("cursor");
    EXPECT_EQ(Grid1.first, Grid1.second) << "no grid lines";
    EXPECT_EQ(Cursor.first, Cursor.second) << "no cursor and no mark box";
    EXPECT_EQ(Form->StatusBar1->PanelText(2), "kept");
    (void)R;
  }
  {
    Form->WaveOn = false;
    const TGLRecorder& R = RecordFrame();
    EXPECT_EQ(Step("sea"), nullptr);
    EXPECT_FALSE(HasCall(R, {0, R.Calls.size()}, "BindTexture", {GL_TEXTURE_2D, 8}));
    EXPECT_FALSE(R.IsEnabled(GL_BLEND)) << "the blend state is left off";
    Form->WaveOn = true;
  }
  {
    const TGLRecorder& R = RecordFrame(true, 180, 90);
    // A face of the cube map: no grid, no sea, no cursor, no swap.
    EXPECT_EQ(StepNames(),
              (std::vector<std::string>{"sky", "cells", "objects", "shadow", "ghost", "sea", "matrices"}));
    const auto Sea1 = PrimitiveRange("sea");
    EXPECT_EQ(Sea1.first, Sea1.second) << "no sea in a cube face";
    // The face turns about X, then Y, and looks from the camera target, lifted.
    ASSERT_GE(R.Calls.size(), 2u);
    EXPECT_TRUE(HasCall(R, {0, 1}, "Rotatef", {180, 1, 0, 0}));
    EXPECT_TRUE(HasCall(R, {1, 2}, "Rotatef", {90, 0, 1, 0}));
    EXPECT_FALSE(HasCall(R, {0, R.Calls.size()}, "Translatef", {0, 0, -8}));
    const size_t Target = FindCall(R, 0, "Translatef", {-6, -1.5, -6});
    ASSERT_NE(Target, std::string::npos);
    EXPECT_TRUE(HasCall(R, {Target + 1, Target + 2}, "Translatef", {0, 0.5, 0}));
  }
}

TEST_F(FrameOrder, LightsFollowTheLightSwitch) {
  for (bool On : {true, false}) {
    Form->LightOn = On;
    RecordFrame();
    EXPECT_EQ(glIsEnabled(GL_LIGHT1) == GL_TRUE, On) << "light on " << On;
  }
}

TEST_F(FrameOrder, ShadowDirectionCirclesWithTheFrameCounterWhateverTheLight) {
  Form->LightOn = false;
  Form->AnimateShadow = true;
  Form->FrameCounter = 14;
  RecordFrame();
  EXPECT_TRUE(Near(Form->MainMap->LightVector, TForm1::CirclingShadowVector(15)));
  Form->AnimateShadow = false;
  Form->MainMap->LightVector = TVector3f{1, -1, 1};
  RecordFrame();
  EXPECT_TRUE(Near(Form->MainMap->LightVector, TVector3f{1, -1, 1})) << "otherwise it keeps its direction";
}

// --- Grid, cursor, mark box ------------------------------------------------------

TEST_F(FrameOrder, GridLinesSpanSixtyFiveCellsEachWay) {
  Form->CameraTarget = TVector3f{-3.25f, 0.5f, 40.5f};
  TGLRecording Rec;
  Form->DrawGrid();
  ASSERT_EQ(Rec.Recorder.Primitives.size(), 1u);
  const auto& V = Rec.Recorder.Primitives[0].Vertices;
  EXPECT_EQ(Rec.Recorder.Primitives[0].Mode, static_cast<GLenum>(GL_LINES));
  ASSERT_EQ(V.size(), 260u);
  EXPECT_TRUE(Near(V.front().Pos, TVector3f{-35, 0, 8}));
  EXPECT_TRUE(Near(V[129].Pos, TVector3f{29, 0, 72}));
  EXPECT_TRUE(Near(V[130].Pos, TVector3f{-35, 0, 8}));
  EXPECT_TRUE(Near(V.back().Pos, TVector3f{29, 0, 72}));
  EXPECT_FALSE(Rec.Recorder.IsEnabled(GL_BLEND));
}

TEST_F(FrameOrder, CursorShowsTheCellOrThePickedPoint) {
  // Looking straight down at the target, the view's centre picks the target
  // on the plane of the edit layer.
  Form->gx = 90;
  Form->gy = 0;
  Form->CameraTarget = TVector3f{5.3f, 1.5f, 7.6f};
  Form->LastX = 160;
  Form->LastY = 120;
  Form->WaveOn = false;
  struct TCase {
    int EditMode;
    const char* Status;
    TVector3f Centre;
  };
  const TCase Cases[] = {{KEditCells, "5.50 2.00 7.50 ", {5.5f, 2, 7.5f}},
                           {KEditTools, "5.30 2.00 7.60 ", {5.3f, 2, 7.6f}}};
  // A frame drawn by GL keeps the matrices that picking uses.
  Form->RenderFrame(false);
  for (const TCase& C : Cases) {
    Form->SetTool(C.EditMode);
    TGLRecording Rec;
    Form->DrawCursor();
    Form->ShowCursorPlace();
    const TGLRecorder& R = Rec.Recorder;
    EXPECT_EQ(Form->StatusBar1->PanelText(2), C.Status);
    ASSERT_GE(R.Primitives.size(), 2u);
    EXPECT_EQ(R.Primitives[0].Mode, static_cast<GLenum>(GL_LINE_STRIP)) << "the square";
    const auto& Second = R.Primitives[1];
    TVector3f Mid;
    for (const auto& V : Second.Vertices) Mid = TVector3f{Mid.X + V.Local.X / 4, 2, Mid.Z + V.Local.Z / 4};
    if (C.EditMode == KEditCells) {
      EXPECT_EQ(Second.Mode, static_cast<GLenum>(GL_QUADS));
      EXPECT_TRUE(Near(Mid, C.Centre, 0.02f)) << Str(Mid);
    } else {
      EXPECT_EQ(Second.Mode, static_cast<GLenum>(GL_LINES)) << "the cross";
    }
  }
}

TEST_F(FrameOrder, MarkBoxCoversTheMarkedCellsAtItsFirstLayer) {
  Form->MarkBox = TMarkBox{2, 3, 4, 5, 6, 6};
  for (int State : {0, 2}) {
    Form->MarkState = State;
    TGLRecording Rec;
    Form->DrawMarkBox();
    if (State == 0) {
      EXPECT_TRUE(Rec.Recorder.Primitives.empty());
      continue;
    }
    ASSERT_EQ(Rec.Recorder.Primitives.size(), 1u);
    const auto& V = Rec.Recorder.Primitives[0].Vertices;
    ASSERT_EQ(V.size(), 4u);
    EXPECT_TRUE(Near(V[0].Pos, {2, 3, 4}));
    EXPECT_TRUE(Near(V[1].Pos, {2, 3, 7}));
    EXPECT_TRUE(Near(V[2].Pos, {6, 3, 7}));
    EXPECT_TRUE(Near(V[3].Pos, {6, 3, 4}));
    EXPECT_TRUE(Rec.Recorder.IsEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(Rec.Recorder.IsEnabled(GL_BLEND));
  }
}

// --- Block palette ------------------------------------------------------------------

class FramePaletteDraw : public FrameTest {
protected:
  void SetUp() override {
    FrameTest::SetUp();
    ASSERT_TRUE(GLReady);
    Form->ComponentMap = TObjRoot::Create<Tblock3d>();
    Form->ComponentMap->SetSize(2, 1, 1);
    Form->ComponentMap->SetBlock(1, 1, 1, 2, 9);
    Form->PanelBlock->resize(180, 700);
  }
  // The slots the palette drew its cells in: the translation before each
  // cell's own centring.
  std::vector<TVector3f> Slots(const TGLRecorder& R) const {
    std::vector<TVector3f> S;
    for (size_t I = 1; I < R.Calls.size(); ++I)
      if (HasCall(R, {I, I + 1}, "Translatef", {0.75, -0.5, 0.5}) && R.Calls[I - 1].Name == "Translatef")
        S.push_back(TVector3f{static_cast<float>(R.Calls[I - 1].Args[0]), static_cast<float>(R.Calls[I - 1].Args[1]),
                              static_cast<float>(R.Calls[I - 1].Args[2])});
    return S;
  }
};

TEST_F(FramePaletteDraw, ScrolledToTheEndShowsTheLastSixTypes) {
  Form->PaletteFirst = 69;
  Form->BlockDirection = 3;
  Form->PaletteMouseX = 100;  // column 1
  Form->PaletteMouseY = 130;  // row 1: type 69 + 4
  TGLRecording Rec;
  Form->DrawBlockPalette();
  const std::vector<TVector3f> S = Slots(Rec.Recorder);
  const std::vector<TVector3f> Expected = {{0, 0, 0.8f}, {1.5f, 0, 0.8f}, {3, 0, 0.8f},
                                           {0, 0, 2.8f}, {1.5f, 0, 2.8f}, {3, 0, 2.8f}};
  ASSERT_EQ(S.size(), Expected.size());
  for (size_t I = 0; I < S.size(); ++I) EXPECT_TRUE(Near(S[I], Expected[I])) << I << ": " << Str(S[I]);
  EXPECT_EQ(Form->PaletteHover, 73);
  EXPECT_EQ(Form->Panel7->Caption(), "[73]");
  // The wire cube marks the hovered slot only: culling goes off in it alone.
  size_t Off = 0, Fifth = 0, Sixth = 0, Seen = 0;
  for (size_t I = 0; I < Rec.Recorder.Calls.size(); ++I) {
    if (HasCall(Rec.Recorder, {I, I + 1}, "Translatef", {0.75, -0.5, 0.5})) {
      ++Seen;
      if (Seen == 5) Fifth = I;
      if (Seen == 6) Sixth = I;
    }
    if (HasCall(Rec.Recorder, {I, I + 1}, "Disable", {GL_CULL_FACE})) {
      ++Off;
      EXPECT_GT(I, Fifth);
      EXPECT_EQ(Sixth, 0u) << "in the fifth slot";
    }
  }
  EXPECT_EQ(Off, 1u);
  // The component keeps its type and takes the palette's direction.
  EXPECT_EQ(Form->ComponentMap->GetBlockType(1, 1, 1), 9);
  EXPECT_EQ(Form->ComponentMap->Map.Cell(1, 1, 1).Direction(), 3);
}

TEST_F(FramePaletteDraw, ShowsNineteenTypesFromTheTop) {
  Form->PaletteFirst = 0;
  TGLRecording Rec;
  Form->DrawBlockPalette();
  const std::vector<TVector3f> S = Slots(Rec.Recorder);
  ASSERT_EQ(S.size(), 19u);
  EXPECT_TRUE(Near(S.back(), {0, 0, 12.8f})) << "the last one alone in the seventh row";
}

// --- Texture picker -----------------------------------------------------------------

class FramePicker : public FrameTest {
protected:
  void SetUp() override {
    FrameTest::SetUp();
    TTextureWrapper& W = *Form->MainMap->ColorTextures;
    W.Clear();
    W.AddGroup("map00", "textures/", 0, 999, 0);
    W.AddGroup("map01", "textures/map01/", 1000, 1999, 1000);
    for (const char* N : {"a", "b", "c"}) W.Set(2)->Add(N);
    Form->ComboBoxMapSelTexture->SetItems({"[System]", "Map01"});
    Form->ComboBoxMapSelTexture->SetItemIndex(1);
    Form->SelTextureForm().hide();
    Form->show();
    Form->PageControl1->setCurrentWidget(Form->TabSheet3);
    QApplication::processEvents();
  }
};

TEST_F(FramePicker, SelectedEntryIsHeldInTheSet) {
  struct TCase {
    int Group, Before, After;
  };
  const TCase Cases[] = {{1, 0, 1}, {1, 5, 3}, {1, 2, 2}, {0, 0, 0}, {0, 4, 0}};
  for (const TCase& C : Cases) {
    Form->ComboBoxMapSelTexture->SetItemIndex(C.Group);
    Form->FormSelTexture->Selected = C.Before;
    Form->TexturePanelDirty = true;
    Form->ComboBoxMapSelTextureChange();
    EXPECT_EQ(Form->FormSelTexture->TextureSet, Form->MainMap->ColorTextures->Set(C.Group + 1));
    EXPECT_EQ(Form->FormSelTexture->Selected, C.After) << "group " << C.Group << " from " << C.Before;
  }
}

TEST_F(FramePicker, LiesOverTheSidePanelOnTheTexturesTabOnly) {
  Form->TexturePanelDirty = true;
  Form->UpdateTexturePicker();
  TFormSelTexture* P = Form->FormSelTexture;
  ASSERT_TRUE(P->isVisible());
  // Below the tab's two combo boxes, as large as they are, and whole inside
  // the side panel once it has taken its new width: the grid's shown rows
  // and the scroll bar.
  QApplication::processEvents();
  Form->UpdateTexturePicker();
  QRect Combos;
  for (QWidget* C : {static_cast<QWidget*>(Form->ComboBoxMapSelTexture), static_cast<QWidget*>(Form->ComboBoxSetTexture)})
    Combos |= QRect(C->mapTo(Form.get(), QPoint(0, 0)), C->size());
  EXPECT_EQ(P->pos(), QPoint(Form->width() - 280, Combos.bottom() + 1 + TFormSelTexture::KGapBelowCombos));
  EXPECT_FALSE(P->geometry().intersects(Combos));
  EXPECT_TRUE(Form->rect().contains(P->geometry()));
  EXPECT_TRUE(Form->Panel1->geometry().translated(Form->Panel1->parentWidget()->mapTo(Form.get(), QPoint(0, 0)))
                  .contains(P->geometry()));
  EXPECT_EQ(Form->Panel1->width(), P->width() + 20);
  // On top of the side panel's controls.
  QWidget* Top = Form->childAt(P->geometry().center());
  EXPECT_TRUE(Top == P || P->isAncestorOf(Top));
  EXPECT_TRUE(Form->TexturePanelDirty) << "it follows the window while the tab is shown";
  // It follows the window's size.
  Form->resize(Form->width() - 40, Form->height());
  EXPECT_TRUE(WaitFor([&] {
    Form->UpdateTexturePicker();
    return P->pos().x() == Form->width() - 280;
  })) << P->pos().x() << " in a window " << Form->width() << " wide";

  Form->PageControl1->setCurrentWidget(Form->TabSheet4);
  Form->UpdateTexturePicker();
  EXPECT_FALSE(P->isVisible());
  EXPECT_FALSE(Form->TexturePanelDirty);
}
