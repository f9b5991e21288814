// Screenshots and tiled renders of the GL view unit on a headless context:
// what the read-backs write, the tile arithmetic of RenderToFile, scaling and
// cropping of tile images, the tiled frustum, and the JPEG forms that write
// no other file.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "raster/bmp24.h"
#include "raster/uerrors.h"
#include "raster/ubinstream.h"
#include "raster/ufileutil.h"
#include "raster/ujpeg.h"
#include "support/headless_gl.h"
#include "support/tempdir.h"
#include "view/bmp_fixtures.h"
#include "view/gltesthost.h"
#include "view/uglview.h"

namespace {

// RGB of pixel (X, Y) of a decoded picture (row 0 the top row).
uint32_t At(const TBmpImage& I, int X, int Y) {
  const uint8_t* P = I.Rgb.data() + (static_cast<size_t>(Y) * I.Width + X) * 3;
  return (uint32_t(P[0]) << 16) | (uint32_t(P[1]) << 8) | P[2];
}

// The colour the test's render gives tile number K.
uint32_t TileColour(int K) { return (uint32_t(25 * (K + 1)) << 16) | (uint32_t(250 - 25 * K) << 8) | 0x10; }

// The main view on a headless context of the asked size.
class ShotsTest : public ::testing::Test {
protected:
  void Open(int W, int H) {
    // A second Open releases the unit from the old context while it still exists.
    Host.reset();
    ResetGLViewUnit();
    GL = std::make_unique<THeadlessGL>(W, H);
    ASSERT_TRUE(GL->Ok()) << GL->Error();
    Host = std::make_unique<TTestGLHost>(GL.get());
    InitGL(Host.get(), W, H);
    ASSERT_TRUE(GLReady);
    ResizeGL(W, H);
  }
  void TearDown() override {
    FreeTileImage(0);
    FreeTileImage(1);
    Host.reset();
    ResetGLViewUnit();
    GL.reset();
  }
  // Top half red, bottom half blue.
  void PaintHalves() {
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, MainHeight / 2, MainWidth, MainHeight - MainHeight / 2);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
  }
  // Renders every tile in its own colour.
  TRenderProc CountingRender() {
    return [this] {
      const uint32_t C = TileColour(Renders++);
      glClearColor(((C >> 16) & 255) / 255.0f, ((C >> 8) & 255) / 255.0f, (C & 255) / 255.0f, 1);
      glClear(GL_COLOR_BUFFER_BIT);
    };
  }
  std::unique_ptr<THeadlessGL> GL;
  std::unique_ptr<TTestGLHost> Host;
  TTempDir Dir;
  int Renders = 0;
};

void SetTile(int Slot, int W, int H) {
  AllocTileImage(Slot, W, H);
  TTileImage& T = TileImage(Slot);
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X) {
      uint8_t* P = T.Pixels.data() + (static_cast<size_t>(Y) * W + X) * 3;
      P[0] = static_cast<uint8_t>(X);
      P[1] = static_cast<uint8_t>(Y);
      P[2] = 7;
    }
}

}  // namespace

TEST_F(ShotsTest, RenderToFileTilesScalesAndCropsToTheAskedSize) {
  struct TCase {
    int ViewW, ViewH, Tiles;
    // Output pixels and the tile (row 0 the top) that must show there.
    struct {
      int X, Y, Tile;
    } Probes[3];
  } Cases[] = {
      // 2 x 2 tiles into 1280 x 960, scaled to 640 x 480, nothing cropped.
      {640, 480, 2, {{0, 0, 0}, {639, 0, 1}, {639, 479, 3}}},
      // 3 x 3 into 900 x 600, scaled to 720 x 480, 40 columns cropped each side.
      {300, 200, 3, {{0, 0, 0}, {320, 240, 4}, {639, 479, 8}}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.ViewW);
    Open(C.ViewW, C.ViewH);
    Renders = 0;
    const std::string File = Dir.File("big" + std::to_string(C.ViewW) + ".png");
    RenderToFile(640, 480, File, CountingRender());
    EXPECT_EQ(Renders, C.Tiles * C.Tiles);
    EXPECT_EQ(TargetWidth, 640);
    EXPECT_EQ(TargetHeight, 480);
    EXPECT_EQ(MainWidth, C.ViewW);
    EXPECT_EQ(TileImage(0).Width, 0);
    EXPECT_TRUE(TileImage(0).Pixels.empty());
    TBmpImage Out;
    ASSERT_TRUE(ReadBmpFile(ChangeFileExt(File, ".bmp"), Out));
    EXPECT_EQ(Out.Width, 640);
    EXPECT_EQ(Out.Height, 480);
    for (const auto& P : C.Probes) EXPECT_EQ(At(Out, P.X, P.Y), TileColour(P.Tile)) << P.X << "," << P.Y;
  }
}

TEST_F(ShotsTest, EachTileGetsItsPartOfTheWholeFrustum) {
  Open(60, 40);
  ViewFov = 45;
  std::vector<std::array<double, 16>> Seen;
  RenderTiled(2, 2, Dir.File("t.bmp"), [&] {
    std::array<double, 16> M;
    glGetDoublev(GL_PROJECTION_MATRIX, M.data());
    Seen.push_back(M);
  });
  ASSERT_EQ(Seen.size(), 4u);
  const float T = 0.1f * std::tan(DegToRad(45)) / 3, R = T * 1.5f;
  // Tile i: column i mod 2, row i div 2, row 0 at the top.
  const float Bounds[4][4] = {{-R, 0, 0, T}, {0, R, 0, T}, {-R, 0, -T, 0}, {0, R, -T, 0}};
  for (int I = 0; I < 4; ++I) {
    const auto Want = FrustumMatrix(Bounds[I][0], Bounds[I][1], Bounds[I][2], Bounds[I][3], 0.1f, 1000);
    for (int K = 0; K < 16; ++K)
      EXPECT_NEAR(Seen[I][K], Want[K] * (K < 12 ? KTileScale : 1.0f), 1e-3) << I << " " << K;
  }
}

TEST(TileFrustum, MatrixElementsAreTheProgramsOwn) {
  const auto M = FrustumMatrix(-1, 2, -3, 4, 0.5f, 10);
  const float Want[16] = {1.0f / 3, 0, 0, 0,  0, 1.0f / 7, 0, 0,
                          1.0f / 3, 1.0f / 7, -10.5f / 9.5f, -1,  0, 0, -5.0f / 9.5f, 1};
  for (int K = 0; K < 16; ++K) EXPECT_FLOAT_EQ(M[K], Want[K]) << K;
  EXPECT_FLOAT_EQ(DegToRad(180), 3.14159265358979323846f);
}

TEST_F(ShotsTest, WholeViewFrustumEqualsTheOneTileOfOne) {
  Open(16, 16);
  std::array<double, 16> Whole, One;
  SetTileFrustum(4, 4, -1, 60, 1.25f, 0.1f, 1000, -1);
  glMatrixMode(GL_PROJECTION);
  glGetDoublev(GL_PROJECTION_MATRIX, Whole.data());
  SetTileFrustum(1, 1, 0, 60, 1.25f, 0.1f, 1000, 0);
  glGetDoublev(GL_PROJECTION_MATRIX, One.data());
  EXPECT_EQ(Whole, One);
  const float T = 0.1f * std::tan(DegToRad(60)) / 3;
  EXPECT_NEAR(Whole[5], (2 * 0.1 / (2 * T)) * KTileScale, 1e-3);
  EXPECT_NEAR(Whole[15], 1.0, 1e-9);
  GLint Mode = 0;
  glGetIntegerv(GL_MATRIX_MODE, &Mode);
  EXPECT_EQ(Mode, GL_MODELVIEW);
}

TEST(TileImages, ScaleAndCropKeepTheAspectAndTheMiddle) {
  struct TCase {
    int IW, IH, W, H;
    int ScaledW, ScaledH, CroppedW, CroppedH, FirstX;  // FirstX: the source column of cropped column 0
  } Cases[] = {
      {4, 2, 2, 2, 4, 2, 2, 2, 1},        // scaling keeps 4 x 2, the crop takes the middle
      {2, 4, 2, 2, 2, 4, 2, 2, 0},        // 2 x 4 stays 2 x 4, the crop takes the middle rows
      {90, 60, 64, 48, 72, 48, 64, 48, 5},  // covers, then 4 columns off each side
      {4, 4, 8, 8, 8, 8, 8, 8, 0},        // enlarges
      {5, 3, 0, 0, 5, 3, 5, 3, 0},        // nothing asked
      {5, 3, 0, 2, 5, 3, 5, 3, 0},        // one side 0: nothing
      {5, 3, 4, 0, 5, 3, 5, 3, 0},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(std::to_string(C.IW) + "x" + std::to_string(C.IH) + " for " + std::to_string(C.W) + "x" +
                 std::to_string(C.H));
    SetTile(1, C.IW, C.IH);
    ScaleTileImage(1, C.W, C.H);
    EXPECT_EQ(TileImage(1).Width, C.ScaledW);
    EXPECT_EQ(TileImage(1).Height, C.ScaledH);
    EXPECT_EQ(TileImage(1).Pixels.size(), size_t(C.ScaledW) * C.ScaledH * 3);
    const std::vector<uint8_t> Scaled = TileImage(1).Pixels;
    CropTileImage(1, C.W, C.H);
    EXPECT_EQ(TileImage(1).Width, C.CroppedW);
    EXPECT_EQ(TileImage(1).Height, C.CroppedH);
    if (C.CroppedW > 0) {
      const int OffY = (C.ScaledH - C.CroppedH) / 2;
      const size_t From = (size_t(OffY) * C.ScaledW + (C.ScaledW - C.CroppedW) / 2) * 3;
      EXPECT_EQ(TileImage(1).Pixels[0], Scaled[From]);
      EXPECT_EQ(TileImage(1).Pixels[1], Scaled[From + 1]);
    }
    if (C.IW == C.ScaledW && C.IH == C.ScaledH) {
      EXPECT_EQ(TileImage(1).Pixels[0], C.FirstX);
    }
  }
  // A crop larger than the image does nothing.
  SetTile(1, 3, 3);
  CropTileImage(1, 4, 2);
  EXPECT_EQ(TileImage(1).Width, 3);
  FreeTileImage(1);
  EXPECT_TRUE(TileImage(1).Pixels.empty());
  EXPECT_EQ(TileImage(1).Height, 0);
  EXPECT_THROW(TileImage(2), ERangeError);
  EXPECT_THROW(TileImage(-1), ERangeError);
  EXPECT_THROW(AllocTileImage(0, -1, 4), ERangeError);
}

TEST_F(ShotsTest, ReadTileIntoCopiesOnlyWhatFitsTheSlot) {
  Open(32, 32);
  PaintHalves();  // bottom rows blue
  AllocTileImage(1, 10, 10);
  ReadTileInto(1, 5, 6, 32, 32);
  const TTileImage& T = TileImage(1);
  auto Px = [&](int X, int Y, int Channel = 2) { return T.Pixels[(size_t(Y) * 10 + X) * 3 + Channel]; };
  EXPECT_EQ(Px(5, 6), 255);
  EXPECT_EQ(Px(9, 9), 255);
  EXPECT_EQ(Px(4, 6), 0);
  EXPECT_EQ(Px(5, 5), 0);
  // Places partly or wholly outside the slot copy what lies inside: view
  // pixel (30, 30), in the red half, lands on (0, 0).
  ReadTileInto(1, -30, -30, 32, 32);
  EXPECT_EQ(Px(0, 0, 0), 255);
  EXPECT_EQ(Px(2, 2, 0), 0);
  ReadTileInto(1, 20, 20, 32, 32);
}

TEST_F(ShotsTest, ScreenshotsAreTheViewTheRightWayUpOrFlipped) {
  Open(24, 16);
  PaintHalves();
  SaveViewBmp(Dir.File("up.bmp"));
  EXPECT_EQ(LastScreenshotName, Dir.File("up.bmp"));
  SaveViewBmpFlipped(Dir.File("down.bmp"));
  EXPECT_EQ(LastScreenshotName, Dir.File("down.bmp"));
  TBmpImage Up, Down;
  ASSERT_TRUE(ReadBmpFile(Dir.File("up.bmp"), Up));
  ASSERT_TRUE(ReadBmpFile(Dir.File("down.bmp"), Down));
  EXPECT_EQ(Up.Width, 24);
  EXPECT_EQ(Up.Height, 16);
  EXPECT_EQ(At(Up, 0, 0), 0xFF0000u);
  EXPECT_EQ(At(Up, 23, 15), 0x0000FFu);
  EXPECT_EQ(At(Down, 0, 0), 0x0000FFu);
  EXPECT_EQ(At(Down, 23, 15), 0xFF0000u);
  int W = 0, H = 0;
  GetViewSize(W, H);
  EXPECT_EQ(W, 24);
  EXPECT_EQ(H, 16);
}

TEST_F(ShotsTest, JpegScreenshotsWriteOnlyTheJpegAndLeaveAUsersBmp) {
  Open(32, 16);
  PaintHalves();
  fixtures::WriteBmp24(Dir.File("shot.bmp"), 2, 2, fixtures::Solid(2, 2, 1, 2, 3));
  const std::vector<uint8_t> UsersBmp = ReadWholeFile(Dir.File("shot.bmp"));
  SaveViewJpg(Dir.File("shot.png"));
  EXPECT_EQ(LastScreenshotName, Dir.File("shot.bmp"));
  EXPECT_EQ(ReadWholeFile(Dir.File("shot.bmp")), UsersBmp);
  EXPECT_FALSE(FileExists(Dir.File("shot.png")));
  SaveViewJpgFlipped(Dir.File("flip.jpg"));
  EXPECT_FALSE(FileExists(Dir.File("flip.bmp")));
  for (const auto& [Name, TopRed] : {std::pair<const char*, bool>{"shot.jpg", true}, {"flip.jpg", false}}) {
    TJpegImage J;
    ASSERT_TRUE(DecodeJpegFile(Dir.File(Name), J, 3)) << Name;
    EXPECT_EQ(J.Width, 32);
    EXPECT_EQ(J.Height, 16);
    const uint8_t* Top = J.Pixels.data() + (2 * 32 + 16) * 3;  // row 2, column 16
    EXPECT_GT(TopRed ? Top[0] : Top[2], 200) << Name;
    EXPECT_LT(TopRed ? Top[2] : Top[0], 60) << Name;
  }
}

TEST(BmpToJpegConversion, ConvertsACallersBmpAndRemovesItOnlyOnSuccess) {
  TTempDir Dir;
  fixtures::WriteBmp24(Dir.File("pic.bmp"), 8, 4, fixtures::Solid(8, 4, 0, 200, 0));
  ConvertBmpToJpg(Dir.File("pic.bmp"));
  EXPECT_FALSE(FileExists(Dir.File("pic.bmp")));
  TJpegImage J;
  ASSERT_TRUE(DecodeJpegFile(Dir.File("pic.jpg"), J, 3));
  EXPECT_EQ(J.Width, 8);
  EXPECT_GT(J.Pixels[1], 180);

  // A file that is no BMP stays, and no JPEG appears.
  std::ofstream(Dir.File("bad.bmp")) << "not a picture";
  EXPECT_THROW(ConvertBmpToJpg(Dir.File("bad.bmp")), EInOutError);
  EXPECT_TRUE(FileExists(Dir.File("bad.bmp")));
  EXPECT_FALSE(FileExists(Dir.File("bad.jpg")));
  EXPECT_THROW(BmpToJpeg(Dir.File("missing.bmp"), Dir.File("m.jpg")), EInOutError);
}

TEST(Screenshots, NeedAGLView) {
  ResetGLViewUnit();
  TTempDir Dir;
  EXPECT_THROW(SaveViewBmp(Dir.File("x.bmp")), EInOutError);
  EXPECT_FALSE(FileExists(Dir.File("x.bmp")));
}
