// The texture atlas tool on a start folder of its own: the 64 tiles against
// the cells of a fixture atlas, the list lines, a list that cannot take them,
// black tiles without a load, and another window's page drawn in between.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QImage>
#include <QPushButton>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "editor/Unit2.h"
#include "platform/ucontrols.h"
#include "platform/uimage.h"
#include "raster/bmp24.h"
#include "raster/ubinstream.h"
#include "raster/uimagetarget.h"
#include "raster/umessages.h"
#include "raster/wgr24.h"
#include "support/tempdir.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* KOldList = "; my set\nbrick\n";

// The fixture atlas: 5-bit channels that survive the 16-bit back buffer
// exactly, red counting cells across, green cells down, blue the pixel.
uint8_t Expand(int C5) { return static_cast<uint8_t>(C5 * 255 / 31); }
void AtlasPixel(int X, int Y, uint8_t* Rgb) {
  Rgb[0] = Expand((X / 64) * 4 + X % 4);
  Rgb[1] = Expand((Y / 64) * 4 + Y % 4);
  Rgb[2] = Expand((X + 3 * Y) % 32);
}

class AtlasTool : public ::testing::Test {
protected:
  void SetUp() override {
    InitWgr24Unit();
    if (const char* Old = std::getenv("KAVROSMITH_HOME")) FOldHome = Old;
    FHadHome = std::getenv("KAVROSMITH_HOME") != nullptr;
    setenv("KAVROSMITH_HOME", Dir.Path().c_str(), 1);
    fs::create_directories(Dir.File("textures/all"));
    fs::create_directories(Dir.File("textures/map01"));
    std::ofstream(Dir.File("textures/map01/textures.list.txt"), std::ios::binary) << KOldList;
    std::vector<uint8_t> Rgb(512 * 512 * 3);
    for (int Y = 0; Y < 512; ++Y)
      for (int X = 0; X < 512; ++X) AtlasPixel(X, Y, &Rgb[(static_cast<size_t>(Y) * 512 + X) * 3]);
    // Buffer row 0 is the picture's top row.
    SaveRgbBmpTopDown(512, 512, Dir.File("textures/all/t1.bmp"), Rgb.data());
  }
  void TearDown() override {
    if (FHadHome)
      setenv("KAVROSMITH_HOME", FOldHome.c_str(), 1);
    else
      unsetenv("KAVROSMITH_HOME");
    while (ImageTargetCount() > 0) ImageTargetEnd();
    InitWgr24Unit();
  }
  std::string Tile(int N) const {
    return Dir.File("textures/map01/" + std::string("T") + ZeroPad(std::to_string(N), 4) + ".bmp");
  }
  std::string List() const {
    const std::vector<uint8_t> B = ReadWholeFile(Dir.File("textures/map01/textures.list.txt"));
    return std::string(B.begin(), B.end());
  }
  int TileFiles() const {
    int N = 0;
    for (const auto& E : fs::directory_iterator(Dir.File("textures/map01"))) N += E.path().extension() == ".bmp";
    return N;
  }
  // Every pixel of every tile: its cell of the fixture, or black.
  void ExpectTiles(bool Black) const {
    for (int N = 0; N < 64; ++N) {
      TBmpImage Img;
      ASSERT_TRUE(ReadBmpFile(Tile(N), Img)) << N;
      ASSERT_EQ(Img.Width, 64);
      ASSERT_EQ(Img.Height, 64);
      const int B = N % 8, A = N / 8;
      int Wrong = 0;
      for (int V = 0; V < 64; ++V)
        for (int U = 0; U < 64; ++U) {
          uint8_t Want[3] = {0, 0, 0};
          if (!Black) AtlasPixel(64 * B + U, 64 * A + V, Want);
          Wrong += std::memcmp(&Img.Rgb[(static_cast<size_t>(V) * 64 + U) * 3], Want, 3) != 0;
        }
      EXPECT_EQ(Wrong, 0) << "tile " << N;
    }
  }
  static std::string TileNames(int Count) {
    std::string S = "\n";
    for (int N = 0; N < Count; ++N) S += "T" + ZeroPad(std::to_string(N), 4) + "\n";
    return S;
  }
  TTempDir Dir;
  std::string FOldHome;
  bool FHadHome = false;
};

TEST_F(AtlasTool, FormBindsItsPictureAndReleasesIt) {
  {
    TFormTexture Form;
    EXPECT_EQ(Form.windowTitle(), "FormTexture");
    EXPECT_EQ(Form.Image1->size(), QSize(512, 512));
    EXPECT_EQ(Form.ButtonLoad->text(), "Load");
    EXPECT_EQ(Form.Button1->text(), "CreateFiles");
    EXPECT_EQ(Form.CheckBoxAddlists->text(), "Add to lists");
    EXPECT_FALSE(Form.CheckBoxAddlists->Checked());
    for (const char* Name : {"Image1", "ButtonLoad", "Button1", "CheckBoxAddlists"})
      EXPECT_NE(Form.findChild<QWidget*>(Name), nullptr) << Name;
    EXPECT_EQ(ImageTargetCurrent(), Form.Image1);
    EXPECT_EQ(GfxSurfaceWidth, 512);
    EXPECT_EQ(GfxClipY2, 512);
  }
  EXPECT_EQ(ImageTargetCount(), 0);
  EXPECT_EQ(GfxInitialised, 0);
}

TEST_F(AtlasTool, TilesEqualTheirCellsAndTheListGetsTheirNames) {
  TFormTexture Form;
  TMessageRecorder Messages;
  Form.ButtonLoad->click();
  // The picture shows the loaded atlas.
  uint8_t Px[3];
  AtlasPixel(300, 200, Px);
  EXPECT_EQ(Form.Image1->PictureImage().pixel(300, 200), qRgb(Px[0] & 0xF8, Px[1] & 0xF8, Px[2] & 0xF8));
  Form.CheckBoxAddlists->SetChecked(true);
  Form.Button1->click();
  EXPECT_TRUE(Messages.Messages().empty());
  ExpectTiles(false);
  EXPECT_EQ(TileFiles(), 64);
  EXPECT_EQ(List(), KOldList + TileNames(64));
  // Without "Add to lists" the list stays as it is.
  Form.CheckBoxAddlists->SetChecked(false);
  Form.Button1->click();
  EXPECT_EQ(List(), KOldList + TileNames(64));
}

TEST_F(AtlasTool, AListThatCannotTakeTheNamesGivesOneErrorAndNoTile) {
  const std::string ListPath = Dir.File("textures/map01/textures.list.txt");
  struct TCase {
    const char* Name;
    std::function<void()> Break;
  } Cases[] = {
      {"missing", [&] { fs::remove(ListPath); }},
      {"read-only", [&] { chmod(ListPath.c_str(), 0444); }},
      {"a folder", [&] {
         fs::remove(ListPath);
         fs::create_directory(ListPath);
       }},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    C.Break();
    {
      TFormTexture Form;
      Form.ButtonLoad->click();
      Form.CheckBoxAddlists->SetChecked(true);
      TMessageRecorder Messages;
      Form.Button1->click();
      ASSERT_EQ(Messages.Messages().size(), 1u);
      EXPECT_NE(Messages.Messages()[0].Text.find("textures.list.txt"), std::string::npos)
          << Messages.Messages()[0].Text;
      EXPECT_EQ(TileFiles(), 0);
    }
    fs::remove_all(ListPath);
    std::ofstream(ListPath, std::ios::binary) << KOldList;
  }
}

TEST_F(AtlasTool, WithoutALoadTheTilesAreBlack) {
  TFormTexture Form;
  Form.Button1->click();
  ExpectTiles(true);
  EXPECT_EQ(List(), KOldList);
  // A missing atlas picture draws nothing and says so.
  fs::remove(Dir.File("textures/all/t1.bmp"));
  TMessageRecorder Messages;
  Form.ButtonLoad->click();
  ASSERT_EQ(Messages.Messages().size(), 1u);
  EXPECT_NE(Messages.Messages()[0].Text.find("t1.bmp"), std::string::npos);
  Form.Button1->click();
  ExpectTiles(true);
}

TEST_F(AtlasTool, AnotherPageDrawnBetweenLoadAndCreateFilesChangesNoTile) {
  TFormTexture Form;
  Form.ButtonLoad->click();
  // A picker-sized page bound over the tool, cleared and drawn, as a
  // texture picker redraw does.
  TImage Picker;
  Picker.resize(256, 228);
  ImageTargetBegin(Picker);
  GfxClear();
  for (int Y = 0; Y < 228; Y += 4) GfxHLine(0, 255, Y, GfxPackColor(31, 31, 0));
  GfxFillTriangle({0, 0}, {255, 0}, {0, 227}, GfxPackColor(0, 31, 31));
  ImageTargetRefresh();
  // Even while it is still bound the tool writes its own picture.
  Form.Button1->click();
  ExpectTiles(false);
  ImageTargetEnd();
  EXPECT_EQ(ImageTargetCurrent(), Form.Image1);
  for (int N = 0; N < 64; ++N) fs::remove(Tile(N));
  Form.Button1->click();
  ExpectTiles(false);
  EXPECT_EQ(GfxSurfaceWidth, 512);
}

TEST_F(AtlasTool, ATileThatCannotBeWrittenStopsTheCommand) {
  fs::create_directory(Tile(5));  // a folder where tile 5 goes
  TFormTexture Form;
  Form.ButtonLoad->click();
  Form.CheckBoxAddlists->SetChecked(true);
  TMessageRecorder Messages;
  Form.Button1->click();
  ASSERT_EQ(Messages.Messages().size(), 1u);
  EXPECT_NE(Messages.Messages()[0].Text.find("T0005.bmp"), std::string::npos) << Messages.Messages()[0].Text;
  EXPECT_TRUE(fs::exists(Tile(4)));
  EXPECT_FALSE(fs::exists(Tile(6)));
  // The tiles written are listed, in one piece after them.
  EXPECT_EQ(List(), KOldList + TileNames(5));
}

TEST_F(AtlasTool, TheGeneratedAtlasGivesSixtyFourDistinctTiles) {
  fs::copy_file(KAV_TEST_BINARY_DIR "/textures/all/t1.bmp", Dir.File("textures/all/t1.bmp"),
                fs::copy_options::overwrite_existing);
  TBmpImage Atlas;
  ASSERT_TRUE(ReadBmpFile(Dir.File("textures/all/t1.bmp"), Atlas));
  ASSERT_EQ(Atlas.Width, 512);
  ASSERT_EQ(Atlas.Height, 512);
  TFormTexture Form;
  Form.ButtonLoad->click();
  Form.Button1->click();
  std::set<std::vector<uint8_t>> Tiles;
  for (int N = 0; N < 64; ++N) {
    TBmpImage Img;
    ASSERT_TRUE(ReadBmpFile(Tile(N), Img)) << N;
    // Each pixel is its cell's, through the 5-bit channels of the back buffer.
    const int X = 64 * (N % 8) + 17, Y = 64 * (N / 8) + 40;
    const uint8_t* Cell = &Atlas.Rgb[(static_cast<size_t>(Y) * 512 + X) * 3];
    for (int K = 0; K < 3; ++K) EXPECT_EQ(Img.Rgb[(40 * 64 + 17) * 3 + K], (Cell[K] >> 3) * 255 / 31);
    Tiles.insert(Img.Rgb);
  }
  EXPECT_EQ(Tiles.size(), 64u);
}

}  // namespace
