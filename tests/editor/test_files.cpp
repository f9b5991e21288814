// The File commands on the real main window: New with its dialog, Save and
// Load with each map's camera file, the failures that must lose nothing, Exit.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <sys/stat.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include "editor/Unit1.h"
#include "editor/UnitOptions.h"
#include "editor/unitnewmap.h"
#include "platform/ufiledialog.h"
#include "platform/uglpanel.h"
#include "platform/uquestion.h"
#include "raster/ufileutil.h"
#include "raster/umessages.h"
#include "startfolder.h"
#include "support/fifowatch.h"
#include "support/filedialoganswer.h"
#include "support/peakmemory.h"
#include "support/tempdir.h"

namespace {

std::string ReadText(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  std::stringstream S;
  S << In.rdbuf();
  return S.str();
}

void WriteText(const std::string& Path, const std::string& Text) {
  std::ofstream(Path, std::ios::binary) << Text;
}

// A main window whose map has 4 storage layers of 6 x 5 cells with a few
// blocks and one undo step; its file dialogs are answered with Chosen (empty:
// Cancel) and remember what they were opened with.
struct TFilesFixture : ::testing::Test {
  TForm1 Form;
  TTempDir Dir;
  TFileDialogHook OldHook;
  std::string Chosen;
  std::vector<TFileDialog> Asked;
  TMessageRecorder Messages;

  void SetUp() override {
    Tblock3d& M = *Form.MainMap;
    M.SetSize(4, 6, 5);
    M.Clear();
    M.FillLayer(2, 1);
    M.History->Clear();
    M.SetBlock(3, 2, 4, 1, 7);
    // As if just loaded: the commands that drop the map ask nothing.
    M.MarkUnmodified();
    Form.RebuildLayerLists();
    OldHook = SetFileDialogHook([this](TFileDialog& D) {
      Asked.push_back(D);
      if (Chosen.empty()) return false;
      D.FileName = Chosen;
      return true;
    });
  }
  void TearDown() override { SetFileDialogHook(OldHook); }
  Tblock3d& Main() { return *Form.MainMap; }
  std::string Caption() const { return Form.windowTitle().toStdString(); }
  std::string Status() const { return Form.StatusBar1->PanelText(0); }
  void SetEditLayer(int Layer) {
    Form.ComboBoxEditLayer->SetItemIndex(Main().Map.D0 - Layer);
    Form.ComboBoxEditLayerChange();
  }
  // Saves Map to Path as a map file of its own.
  static void WriteMap(const std::string& Path, int Layers, int Width, int Height, int Type) {
    auto M = TObjRoot::Create<Tblock3d>();
    M->SetSize(Layers, Width, Height);
    M->Clear();
    M->SetBlock(2, 1, 1, 0, Type);
    M->SaveToFile(Path);
  }
};

}  // namespace

TEST_F(TFilesFixture, SaveWritesTheMapAndItsCameraBesideItAndRemembersTheFolder) {
  SetEditLayer(3);
  Form.CameraTarget = Vec3Make(7.25f, 2.5f, -3.5f);
  Form.ViewScale = 1.5f;
  Form.gx = 355;
  Form.gy = 12.5f;
  Form.Fov = 60;
  Chosen = Dir.File("castle.vog");
  const std::string StartSaveDir = Form.SaveDir;
  Form.Save1Click();

  ASSERT_EQ(Asked.size(), 1u);
  EXPECT_TRUE(Asked[0].Save);
  EXPECT_EQ(Asked[0].InitialDir, StartSaveDir);
  EXPECT_EQ(Asked[0].FileName, "untitled.vog");
  EXPECT_EQ(Asked[0].Filter, "Kavrosmith (*.vog);;Anyfiles (*)");
  EXPECT_EQ(Asked[0].DefaultExt, "vog");
  EXPECT_EQ(ReadText(Dir.File("castle.ini")),
            "[Camera]\nx=7.25\ny=2.5\nz=-3.5\nViewScale=1.5\ngx=355\ngy=12.5\nfov=60\nLayer=3\n");
  auto Back = TObjRoot::Create<Tblock3d>();
  Back->LoadFromFile(Dir.File("castle.vog"));
  EXPECT_EQ(Back->Map.D0, 4);
  EXPECT_EQ(Back->Map.Cell(3, 2, 4).BlockType, 7);
  EXPECT_EQ(Back->Map.Cell(2, 6, 5).BlockType, 1);
  EXPECT_EQ(Main().History->Count(), 0);
  EXPECT_EQ(Form.FileName, "castle.vog");
  EXPECT_EQ(Caption(), "Kavrosmith - castle.vog");
  EXPECT_EQ(Form.SaveDir, Dir.Path());
  EXPECT_EQ(Status(), "Ready.");
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);

  // The next save opens in that folder and proposes the name; the option
  // decides whether the textures carry their pixels.
  for (const bool Include : {true, false}) {
    Form.OptionsForm().CheckBoxIncludeTexture->SetChecked(Include);
    Chosen = Dir.File("castle2.vog");
    Form.Save1Click();
    EXPECT_EQ(Asked.back().InitialDir, Dir.Path());
    EXPECT_EQ(Main().IncludeTextureData, Include);
  }
  EXPECT_EQ(Asked[1].FileName, "castle.vog");
}

TEST_F(TFilesFixture, LoadTakesTheMapTheCameraTheViewAndTheEditLayer) {
  WriteMap(Dir.File("hill.vog"), 6, 9, 8, 33);
  WriteText(Dir.File("hill.ini"),
            "[Camera]\nx=4.5\ny=9\nz=6.25\nViewScale=0.5\ngx=40\ngy=300\nfov=30\nLayer=4\n");
  Form.MarkState = 2;
  Form.MarkCorner1 = Vec3Make(1, 2, 3);
  Chosen = Dir.File("hill.vog");
  const std::string StartLoadDir = Form.LoadDir;
  Form.Load1Click();

  ASSERT_EQ(Asked.size(), 1u);
  EXPECT_FALSE(Asked[0].Save);
  EXPECT_EQ(Asked[0].InitialDir, StartLoadDir);
  EXPECT_EQ(Main().Map.D0, 6);
  EXPECT_EQ(Main().Map.Cell(2, 1, 1).BlockType, 33);
  EXPECT_EQ(Form.MarkState, 0);
  EXPECT_FLOAT_EQ(Form.MarkCorner1.X, 0);
  EXPECT_FLOAT_EQ(Form.CameraTarget.X, 4.5f);
  EXPECT_FLOAT_EQ(Form.CameraTarget.Z, 6.25f);
  // The height follows the edit layer, not the file.
  EXPECT_EQ(Form.EditLayer, 4);
  EXPECT_EQ(Form.ComboBoxEditLayer->ItemIndex(), 2);
  EXPECT_FLOAT_EQ(Form.CameraTarget.Y, 3.5f);
  EXPECT_FLOAT_EQ(Form.gx, 40);
  EXPECT_FLOAT_EQ(Form.gy, 300);
  EXPECT_FLOAT_EQ(Form.Fov, 30);
  EXPECT_TRUE(Form.N301->Checked());
  EXPECT_FALSE(Form.Default1->Checked());
  EXPECT_EQ(Form.ComboBoxZoom->Text(), "50");
  EXPECT_FLOAT_EQ(Form.ViewScale, 0.5f);
  EXPECT_EQ(Form.CheckListBoxLayer->Count(), 5);
  EXPECT_EQ(Form.FileName, "hill.vog");
  EXPECT_EQ(Caption(), "Kavrosmith - hill.vog");
  EXPECT_EQ(Form.LoadDir, Dir.Path());
  EXPECT_EQ(Status(), "Ready.");
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  Form.Load1Click();
  EXPECT_EQ(Asked.back().InitialDir, Dir.Path());
}

// A bar's range stands for its side of the map and ten cells more, so a map
// of another size moves the camera on another scale.
TEST_F(TFilesFixture, TheScrollBarsPlaceTheCameraOnTheScaleOfTheMapShown) {
  struct TCase {
    int Position;
    float X, Z;
  };
  // 6 x 5 cells: 16 and 15 cells over 150 steps; the bars end at 111.
  const TCase Small[] = {{0, 0, 0}, {55, 5.866667f, 5.5f}, {111, 11.84f, 11.1f}, {500, 11.84f, 11.1f}};
  // 40 x 30 cells: 50 and 40 cells over 150 steps.
  const TCase Large[] = {{0, 0, 0}, {55, 18.333333f, 14.666667f}, {111, 37, 29.6f}};
  auto Check = [&](const TCase& C) {
    SCOPED_TRACE(C.Position);
    Form.ScrollBar1->SetPosition(C.Position);
    Form.ScrollBar2->SetPosition(C.Position);
    EXPECT_NEAR(Form.CameraTarget.X, C.X, 1e-4);
    EXPECT_NEAR(Form.CameraTarget.Z, C.Z, 1e-4);
  };
  for (const TCase& C : Small) Check(C);
  WriteMap(Dir.File("wide.vog"), 3, 40, 30, 5);
  Chosen = Dir.File("wide.vog");
  Form.Load1Click();
  ASSERT_EQ(Main().Map.D1, 40);
  for (const TCase& C : Large) Check(C);
  // The way back: a target puts each bar on the step at or below it.
  Form.CameraTarget = Vec3Make(20, 0.5f, 10);
  Form.BarFromCamera(TForm1::TBarAxis::X);
  Form.BarFromCamera(TForm1::TBarAxis::Z);
  EXPECT_EQ(Form.ScrollBar1->Position(), 60);
  EXPECT_EQ(Form.ScrollBar2->Position(), 37);
  // Each bar that moved snaps its coordinate onto its step.
  EXPECT_NEAR(Form.CameraTarget.X, 20, 1e-4);
  EXPECT_NEAR(Form.CameraTarget.Z, 40 / 150.0 * 37, 1e-4);
  // The middle of a new view is on half the map's scale.
  Form.CentreView();
  EXPECT_EQ(Form.ScrollBar1->Position(), 55);
  EXPECT_NEAR(Form.CameraTarget.X, 30 / 150.0 * 55, 1e-4);
  EXPECT_NEAR(Form.CameraTarget.Z, 25 / 150.0 * 55, 1e-4);
}

TEST_F(TFilesFixture, SettingsValuesReadAsTheViewShowsThem) {
  struct TCase {
    const char* Ini;  // nullptr: no settings file
    int EditLayer;
    float Fov;
    TMenuItem* TForm1::*Item;
    const char* Zoom;
    float ViewScale;
  };
  const TCase Cases[] = {
      // Storage layer 1 has no item: the top layer is edited.
      {"[Camera]\nLayer=1\n", 6, 45, &TForm1::N451, "100", 1},
      {"[Camera]\nfov=50\n", 2, 50, &TForm1::Default1, "100", 1},
      {"[Camera]\nViewScale=1.237\n", 2, 45, &TForm1::N451, "123", 1.23f},
      // 70 % as a save writes it: single precision keeps it just below 0.7.
      {"[Camera]\nViewScale=0.699999988079071\n", 2, 45, &TForm1::N451, "70", 0.7f},
      {"[Camera]\nViewScale=0.289999991655350\n", 2, 45, &TForm1::N451, "29", 0.29f},
      {"[Camera]\nfov=0\nViewScale=nan\nLayer=-7\n", 6, 45, &TForm1::N451, "100", 1},
      {"[Camera]\nViewScale=0.001\nLayer=99\n", 6, 45, &TForm1::N451, "1", 0.01f},
      {nullptr, 2, 45, &TForm1::N451, "100", 1},
  };
  WriteMap(Dir.File("a.vog"), 6, 4, 4, 1);
  Chosen = Dir.File("a.vog");
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Ini ? C.Ini : "no file");
    std::filesystem::remove(Dir.File("a.ini"));
    if (C.Ini) WriteText(Dir.File("a.ini"), C.Ini);
    Form.Load1Click();
    EXPECT_EQ(Form.EditLayer, C.EditLayer);
    EXPECT_FLOAT_EQ(Form.CameraTarget.Y, C.EditLayer - 0.5f);
    EXPECT_FLOAT_EQ(Form.Fov, C.Fov);
    EXPECT_TRUE((Form.*C.Item)->Checked());
    EXPECT_EQ(Form.ComboBoxZoom->Text(), C.Zoom);
    EXPECT_FLOAT_EQ(Form.ViewScale, C.ViewScale);
  }
}

// A settings file that cannot be read costs only the camera: the map loads,
// the camera keeps its defaults and one message names the file and why. A
// huge one is refused by its size, so it costs no memory.
TEST_F(TFilesFixture, ASettingsFileThatCannotBeReadLeavesTheDefaultCameraWithOneMessage) {
  WriteMap(Dir.File("a.vog"), 6, 4, 4, 1);
  Chosen = Dir.File("a.vog");
  const std::string Ini = Dir.File("a.ini");
  const struct {
    const char* What;
    std::function<void()> Make;
    const char* Said;
  } Cases[] = {
      {"1 GiB",
       [&] {
         WriteText(Ini, "[Camera]\nfov=50\n");
         std::filesystem::resize_file(Ini, uint64_t(1) << 30);  // sparse: no disk
       },
       "1.0 GiB"},
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(Ini.c_str(), 0600), 0); }, "it is a FIFO, not a file"},
      {"a folder", [&] { std::filesystem::create_directory(Ini); }, "it is a folder, not a file"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    std::filesystem::remove_all(Ini);
    C.Make();
    Messages.Clear();
    Form.Fov = 70;
    const long Growth = PeakMemoryGrowthHereKiB([&] { Form.Load1Click(); });
    EXPECT_LT(Growth, 64 * 1024);
    EXPECT_EQ(Main().Map.D0, 6);
    EXPECT_FLOAT_EQ(Form.Fov, 45);
    EXPECT_EQ(Status(), "Ready.");
    ASSERT_EQ(Messages.Messages().size(), 1u);
    const std::string& M = Messages.Messages()[0].Text;
    EXPECT_NE(M.find("\"" + Ini + "\""), std::string::npos) << M;
    EXPECT_NE(M.find(C.Said), std::string::npos) << M;
  }
}

TEST_F(TFilesFixture, ACommaLocaleChangesNeitherTheWrittenNorTheReadNumbers) {
  // A German locale built for the test, since the machine may have none.
  const std::string Locales = Dir.File("locales");
  std::filesystem::create_directory(Locales);
  const std::string Make = "localedef -c -i de_DE -f UTF-8 " + Locales + "/de_DE.UTF-8 >/dev/null 2>&1";
  if (std::system(Make.c_str()) != 0) GTEST_SKIP() << "no locale sources to build a comma locale from";
  setenv("LOCPATH", Locales.c_str(), 1);
  const std::string Old = std::setlocale(LC_ALL, nullptr);
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) {
    unsetenv("LOCPATH");
    GTEST_SKIP() << "the comma locale did not load";
  }
  char Probe[16];
  std::snprintf(Probe, sizeof Probe, "%.1f", 1.5);
  EXPECT_STREQ(Probe, "1,5");

  Form.CameraTarget = Vec3Make(7.25f, 1.5f, 2.5f);
  Form.ViewScale = 1.5f;
  Chosen = Dir.File("de.vog");
  Form.Save1Click();
  const std::string Ini = ReadText(Dir.File("de.ini"));
  Form.CameraTarget = Vec3Make(0, 0, 0);
  Form.Load1Click();
  std::setlocale(LC_ALL, Old.c_str());
  unsetenv("LOCPATH");
  EXPECT_NE(Ini.find("x=7.25\n"), std::string::npos) << Ini;
  EXPECT_NE(Ini.find("ViewScale=1.5\n"), std::string::npos) << Ini;
  EXPECT_FLOAT_EQ(Form.CameraTarget.X, 7.25f);
  EXPECT_FLOAT_EQ(Form.ViewScale, 1.5f);
}

TEST_F(TFilesFixture, TheReloadOptionRebuildsTheTextureCatalogueAfterLoad) {
  // A map file whose texture lists are empty.
  auto M = TObjRoot::Create<Tblock3d>();
  M->SetSize(3, 2, 2);
  M->ColorTextures->Clear();
  M->BumpTextures->Clear();
  M->SaveToFile(Dir.File("bare.vog"));
  Chosen = Dir.File("bare.vog");
  Form.Load1Click();
  EXPECT_EQ(Main().ColorTextures->Count, 0);
  Form.OptionsForm().CheckBoxReloadTexture->SetChecked(true);
  Form.Load1Click();
  EXPECT_EQ(Main().ColorTextures->Count, 9);
}

TEST_F(TFilesFixture, AFailedSaveKeepsWhatWasThereTheHistoryAndTheName) {
  // A folder that is not there, and a name taken by a folder with a file in it.
  const std::string Taken = Dir.File("taken.vog");
  std::filesystem::create_directory(Taken);
  WriteText(Taken + "/inside", "previous contents");
  for (const std::string& Target : {Dir.File("missing/new.vog"), Taken}) {
    SCOPED_TRACE(Target);
    Chosen = Target;
    Messages.Clear();
    Form.Save1->Click();  // as the menu runs it: the error goes to the error box
    EXPECT_EQ(Messages.Messages().size(), 1u);
    EXPECT_TRUE(ReadText(Taken + "/inside") == "previous contents");
    EXPECT_FALSE(std::filesystem::exists(ChangeFileExt(Target, ".ini")));
    EXPECT_EQ(Main().History->Count(), 1);
    EXPECT_EQ(Form.FileName, "untitled.vog");
    EXPECT_EQ(Caption(), "Kavrosmith - untitled.vog");
    EXPECT_NE(Form.SaveDir, Dir.Path());
    EXPECT_EQ(Status(), "Ready.");
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  }
}

TEST_F(TFilesFixture, AFailedOrCancelledLoadKeepsTheMapAndTheView) {
  WriteMap(Dir.File("good.vog"), 5, 8, 8, 12);
  const std::string Bytes = ReadText(Dir.File("good.vog"));
  WriteText(Dir.File("cut.vog"), Bytes.substr(0, Bytes.size() / 2));
  WriteText(Dir.File("cut.ini"), "[Camera]\nx=99\ngx=1\nLayer=5\n");
  SetEditLayer(3);
  Form.MarkState = 2;
  Form.MarkBox = {1, 1, 1, 2, 1, 2};
  Form.CameraTarget.X = 3;
  for (const std::string& File : {Dir.File("cut.vog"), Dir.File("none.vog"), std::string()}) {
    SCOPED_TRACE(File);
    Chosen = File;
    Messages.Clear();
    Form.Load1->Click();
    EXPECT_EQ(Messages.Messages().empty(), File.empty());
    EXPECT_EQ(Main().Map.D0, 4);
    EXPECT_EQ(Main().Map.Cell(3, 2, 4).BlockType, 7);
    EXPECT_EQ(Main().History->Count(), 1);
    EXPECT_EQ(Form.MarkState, 2);
    EXPECT_EQ(Form.MarkBox.X2, 2);
    EXPECT_EQ(Form.EditLayer, 3);
    EXPECT_FLOAT_EQ(Form.CameraTarget.X, 3);
    EXPECT_FLOAT_EQ(Form.gx, 30);
    EXPECT_EQ(Form.FileName, "untitled.vog");
    EXPECT_EQ(Caption(), "Kavrosmith - untitled.vog");
    EXPECT_NE(Form.LoadDir, Dir.Path());
    EXPECT_EQ(Status(), "Ready.");
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  }
}

// A file that does not begin as a map does is reported as not a map, by its
// name; a map with another header and a good body still loads, and a map
// whose body is broken keeps the loader's account of it.
TEST_F(TFilesFixture, AFileThatIsNotAMapIsReportedAsNotAMapByName) {
  WriteText(Dir.File("notes.txt"), std::string(200, 'x'));
  WriteText(Dir.File("tiny.vog"), "BLOCK3D");
  WriteMap(Dir.File("good.vog"), 5, 8, 8, 12);
  const std::string Bytes = ReadText(Dir.File("good.vog"));
  WriteText(Dir.File("other.vog"), "SOMETHING ELSE" + Bytes.substr(14));
  WriteText(Dir.File("cut.vog"), Bytes.substr(0, Bytes.size() / 2));
  for (const char* Name : {"notes.txt", "tiny.vog"}) {
    SCOPED_TRACE(Name);
    Chosen = Dir.File(Name);
    Messages.Clear();
    Form.Load1->Click();
    ASSERT_EQ(Messages.Messages().size(), 1u);
    EXPECT_EQ(Messages.Messages()[0].Text, std::string("\"") + Name + "\" is not a map file, so it was not loaded.");
    EXPECT_EQ(Main().Map.D0, 4);
    EXPECT_EQ(Form.FileName, "untitled.vog");
  }
  Chosen = Dir.File("cut.vog");
  Messages.Clear();
  Form.Load1->Click();
  ASSERT_EQ(Messages.Messages().size(), 1u);
  EXPECT_EQ(Messages.Messages()[0].Text.find("is not a map file, so"), std::string::npos);
  EXPECT_EQ(Main().Map.D0, 4);
  Chosen = Dir.File("other.vog");
  Messages.Clear();
  Form.Load1->Click();
  EXPECT_TRUE(Messages.Messages().empty());
  EXPECT_EQ(Main().Map.D0, 5);
  EXPECT_EQ(Form.FileName, "other.vog");
}

// Maps save to names as long as the folder takes, with their camera file
// beside them, and load back; nothing else is left in the folder.
TEST_F(TFilesFixture, NamesAsLongAsTheFolderTakesSaveAndLoadBack) {
  for (const size_t Length : {250u, 255u}) {
    SCOPED_TRACE(Length);
    TTempDir Folder;
    const std::string Base(Length - 4, 'n');
    SetEditLayer(3);
    Form.CameraTarget = Vec3Make(2.5f, 1, 3);
    Chosen = Folder.File(Base + ".vog");
    Messages.Clear();
    Form.Save1->Click();
    EXPECT_TRUE(Messages.Messages().empty()) << Messages.Messages()[0].Text;
    std::set<std::string> Names;
    for (const auto& E : std::filesystem::directory_iterator(Folder.Path())) Names.insert(E.path().filename());
    EXPECT_EQ(Names, (std::set<std::string>{Base + ".vog", Base + ".ini"}));
    EXPECT_EQ(Form.FileName, Base + ".vog");
    EXPECT_FALSE(Main().IsModified());

    Main().SetSize(2, 3, 3);
    Main().MarkUnmodified();
    Form.RebuildLayerLists();
    Form.CameraTarget = Vec3Make(0, 0, 0);
    Form.Load1->Click();
    EXPECT_TRUE(Messages.Messages().empty());
    EXPECT_EQ(Main().Map.D0, 4);
    EXPECT_EQ(Main().Map.Cell(3, 2, 4).BlockType, 7);
    EXPECT_EQ(Form.EditLayer, 3);
    EXPECT_FLOAT_EQ(Form.CameraTarget.X, 2.5f);
    EXPECT_EQ(Caption(), "Kavrosmith - " + Base + ".vog");
  }
}

// A map name the folder takes whose camera file name it does not (the map's
// extension is shorter than ".ini"): the map is saved and named, and the
// message says that its camera was not kept and why.
TEST_F(TFilesFixture, ACameraFileNameTooLongForTheFolderStillSavesTheMap) {
  const std::string Base(253, 's');
  Chosen = Dir.File(Base + ".v");
  Main().SetBlock(3, 1, 1, 0, 9);
  Form.Save1->Click();
  ASSERT_EQ(Messages.Messages().size(), 1u);
  EXPECT_EQ(Messages.Messages()[0].Text, "The map was saved, but not its camera. Cannot write file \"" +
                                             Dir.File(Base + ".ini") + "\": " + std::strerror(ENAMETOOLONG));
  std::vector<std::string> Names;
  for (const auto& E : std::filesystem::directory_iterator(Dir.Path())) Names.push_back(E.path().filename());
  EXPECT_EQ(Names, std::vector<std::string>{Base + ".v"});
  EXPECT_FALSE(Main().IsModified());
  EXPECT_EQ(Form.FileName, Base + ".v");
  EXPECT_EQ(Caption(), "Kavrosmith - " + Base + ".v");
  auto Back = TObjRoot::Create<Tblock3d>();
  Back->LoadFromFile(Chosen);
  EXPECT_EQ(Back->Map.Cell(3, 1, 1).BlockType, 9);
  // Loading it back gives the default camera, without a message.
  Messages.Clear();
  Form.Load1->Click();
  EXPECT_TRUE(Messages.Messages().empty());
  EXPECT_EQ(Main().Map.Cell(3, 1, 1).BlockType, 9);
}

// A name that is no regular file, chosen in Load or Load Mark, brings up the
// map reader's own reason at once: a FIFO without a writer never holds the
// command up, and neither is taken for a file that is not a map. The changed
// map, its history and the clipboard stay as they were.
TEST_F(TFilesFixture, ANameThatIsNoFileBringsUpTheReadersReasonAtOnce) {
  if (!Form.ClipboardMap) Form.ClipboardMap = TObjRoot::Create<Tblock3d>();
  Form.ClipboardMap->SetSize(2, 3, 3);
  Form.ClipboardMap->SetBlock(1, 2, 2, 0, 5);
  Main().SetBlock(3, 1, 1, 0, 9);
  ASSERT_TRUE(Main().IsModified());
  const int Steps = Main().History->Count();
  const TSaveQuestionHook OldQuestion = SetSaveQuestionHook([](const TSaveQuestion&) { return TSaveAnswer::Discard; });
  const std::string ToolBefore = std::to_string(Form.EditMode) + "/" + std::to_string(Form.ToolMode);
  struct TKind {
    const char* Name;
    std::function<void(const std::string&)> Make;
    const char* Reason;
  };
  const TKind Kinds[] = {
      {"pipe", [](const std::string& P) { ASSERT_EQ(::mkfifo(P.c_str(), 0600), 0); }, "it is a FIFO, not a file"},
      {"x", [](const std::string& P) { std::filesystem::create_directory(P); }, "it is a folder, not a file"},
      {"gone", [&](const std::string& P) { std::filesystem::create_symlink(Dir.File("nowhere"), P); },
       "No such file or directory"},
  };
  struct TCommand {
    TMenuItem* TForm1::*Item;
    const char* Ext;
  };
  for (const TCommand C : {TCommand{&TForm1::Load1, ".vog"}, TCommand{&TForm1::LoadMarkfrom1, ".kez"}})
    for (const TKind& K : Kinds) {
      Chosen = Dir.File(std::string(K.Name) + C.Ext);
      SCOPED_TRACE(Chosen);
      K.Make(Chosen);
      Messages.Clear();
      {
        TFifoWatch Watch(Chosen);
        (Form.*C.Item)->Click();
        EXPECT_FALSE(Watch.Unblocked()) << "the command waited for a writer on the FIFO";
      }
      ASSERT_EQ(Messages.Messages().size(), 1u);
      EXPECT_EQ(Messages.Messages()[0].Text, "Cannot open file \"" + Chosen + "\": " + K.Reason);
      EXPECT_EQ(Main().Map.D0, 4);
      EXPECT_EQ(Main().Map.Cell(3, 2, 4).BlockType, 7);
      EXPECT_EQ(Main().Map.Cell(3, 1, 1).BlockType, 9);
      EXPECT_TRUE(Main().IsModified());
      EXPECT_EQ(Main().History->Count(), Steps);
      EXPECT_EQ(Form.ClipboardMap->Map.D1, 3);
      EXPECT_EQ(Form.ClipboardMap->Map.Cell(1, 2, 2).BlockType, 5);
      EXPECT_EQ(std::to_string(Form.EditMode) + "/" + std::to_string(Form.ToolMode), ToolBefore);
      EXPECT_EQ(Form.FileName, "untitled.vog");
      EXPECT_EQ(Caption(), "Kavrosmith - untitled.vog");
      EXPECT_EQ(Status(), "Ready.");
      EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
  SetSaveQuestionHook(OldQuestion);
}

TEST_F(TFilesFixture, NewMakesAnEmptyMapOfTheChosenSizeWithFlatGround) {
  struct TCase {
    const char *W, *H, *L;
    bool Ok;
    int D0, D1, D2;
  };
  const TCase Cases[] = {
      {"12", "9", "3", true, 4, 12, 9},
      {"0", "abc", "99", true, 13, 1, 50},
      {"20", "20", "2", false, 13, 1, 50},  // Cancel changes nothing
  };
  TFormNewMap& Dialog = Form.NewMapForm();
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.W);
    Form.MarkState = 2;
    Form.FileName = "castle.vog";
    Form.ScrollBar1->SetPosition(3);
    const int Steps = Main().History->Count();
    QTimer::singleShot(0, &Dialog, [&] {
      EXPECT_EQ(Dialog.windowTitle(), "New Map");
      Dialog.EditMapWidth->setText(C.W);
      Dialog.EditMapHeight->setText(C.H);
      Dialog.EditMapLayer->setText(C.L);
      (C.Ok ? Dialog.Button1 : Dialog.Button2)->click();
    });
    Form.New1Click();
    const Tblock3dmap& M = Main().Map;
    EXPECT_EQ(std::vector<int>({M.D0, M.D1, M.D2}), std::vector<int>({C.D0, C.D1, C.D2}));
    if (!C.Ok) {
      EXPECT_EQ(Form.MarkState, 2);
      EXPECT_EQ(Form.FileName, "castle.vog");
      EXPECT_EQ(Main().History->Count(), Steps);
      continue;
    }
    for (int X = 1; X <= M.D1; ++X)
      for (int Z = 1; Z <= M.D2; ++Z) {
        EXPECT_EQ(M.Cell(2, X, Z).BlockType, 1);
        for (int L : {1, 3}) EXPECT_EQ(M.Cell(L, X, Z).BlockType, 0);
      }
    EXPECT_EQ(Main().History->Count(), 0);
    EXPECT_EQ(Form.MarkState, 0);
    EXPECT_EQ(Form.FileName, "untitled.vog");
    EXPECT_EQ(Caption(), "Kavrosmith - untitled.vog");
    EXPECT_EQ(Form.CheckListBoxLayer->Count(), C.D0 - 1);
    EXPECT_EQ(Form.ScrollBar1->Position(), 55);
    EXPECT_EQ(Form.ScrollBar2->Position(), 55);
    EXPECT_FLOAT_EQ(Form.CameraTarget.X, static_cast<float>((C.D1 / 2 + 10) / 150.0 * 55));
    EXPECT_FLOAT_EQ(Form.CameraTarget.Z, static_cast<float>((C.D2 / 2 + 10) / 150.0 * 55));
  }
}

// The new-map dialog is a window of its own: once it closes, the main window
// is active again and goes on drawing, whether the dialog was confirmed or not.
TEST_F(TFilesFixture, TheMainWindowDrawsAgainOnceTheNewMapDialogCloses) {
  // As the program makes it: a window without owner.
  TFormNewMap Dialog;
  Form.FormNewMap = &Dialog;
  Form.show();
  Form.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Form));
  for (bool Ok : {true, false}) {
    SCOPED_TRACE(Ok);
    bool Stopped = false;
    QTimer::singleShot(0, &Dialog, [&] {
      Dialog.activateWindow();
      Stopped = QTest::qWaitForWindowActive(&Dialog) && !Form.RenderEnabled;
      (Ok ? Dialog.Button1 : Dialog.Button2)->click();
    });
    Form.New1Click();
    EXPECT_TRUE(Stopped);
    EXPECT_TRUE(QTest::qWaitForWindowActive(&Form));
    EXPECT_TRUE(Form.RenderEnabled);
  }
  Form.hide();
  Form.FormNewMap = nullptr;
}

TEST_F(TFilesFixture, ToolButtonsAndKeysReachTheFileCommandsAndExitCloses) {
  EXPECT_EQ(Form.Save1->shortcut(), QKeySequence("F2"));
  EXPECT_EQ(Form.Load1->shortcut(), QKeySequence("F3"));
  Form.SpeedButton7->Click();  // "Save"
  Form.SpeedButton6->Click();  // "Open"
  ASSERT_EQ(Asked.size(), 2u);
  EXPECT_TRUE(Asked[0].Save);
  EXPECT_FALSE(Asked[1].Save);
  bool Shown = false;
  QTimer::singleShot(0, &Form.NewMapForm(), [&] {
    Shown = Form.NewMapForm().isVisible();
    Form.NewMapForm().Button2->click();
  });
  Form.SpeedButton5->Click();  // "New"
  EXPECT_TRUE(Shown);
  Form.show();
  Form.Exit1Click();
  EXPECT_FALSE(Form.isVisible());
}
// The real file dialogs: once one closes, loaded or cancelled, the main
// window is active again and goes on drawing.
TEST_F(TFilesFixture, TheMainWindowDrawsAgainOnceAFileDialogCloses) {
  SetFileDialogHook(nullptr);
  WriteMap(Dir.File("a.vog"), 6, 4, 4, 1);
  Form.LoadDir = Dir.Path();
  Form.SaveDir = Dir.Path();
  Form.show();
  Form.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Form));
  struct TCase {
    void (TForm1::*Command)();
    bool Ok;
  };
  for (const TCase& C : {TCase{&TForm1::Load1Click, true}, TCase{&TForm1::Load1Click, false},
                         TCase{&TForm1::Save1Click, false}}) {
    SCOPED_TRACE(C.Ok);
    TFileDialogAnswer Answer([&](QFileDialog& Dlg) {
      if (!C.Ok) return Dlg.reject();
      TFileDialogAnswer::TypeAndAccept(Dlg, Dir.File("a.vog"));
    });
    (Form.*C.Command)();
    ASSERT_TRUE(Answer.Shown());
    EXPECT_TRUE(QTest::qWaitForWindowActive(&Form));
    EXPECT_TRUE(Form.RenderEnabled);
  }
  EXPECT_EQ(Form.FileName, "a.vog");
  Form.hide();
}

namespace {
// The four ways to drop the open map. Each runs its command on the shown form
// (New and Load answer their dialogs with OK and LoadPath) and says whether
// the command went on.
enum class TDrop { Exit, Close, New, Load };
const char* DropName(TDrop D) {
  switch (D) {
    case TDrop::Exit: return "Exit";
    case TDrop::Close: return "close button";
    case TDrop::New: return "New";
    case TDrop::Load: return "Load";
  }
  return "";
}
}  // namespace

// The save question: asked before Exit, the close button, New and Load drop
// a changed map, never for an unchanged one; Save writes the map and goes on,
// Discard goes on, Cancel stops and keeps everything.
TEST_F(TFilesFixture, DroppingAChangedMapAsksToSaveItFirst) {
  const std::string LoadPath = Dir.File("other.vog");
  WriteMap(LoadPath, 3, 4, 4, 9);
  const std::string SavePath = Dir.File("saved.vog");
  std::vector<std::string> Questions;
  TSaveAnswer Answer = TSaveAnswer::Cancel;
  const TSaveQuestionHook OldQuestion = SetSaveQuestionHook([&](const TSaveQuestion& Q) {
    Questions.push_back(Q.Text);
    return Answer;
  });
  SetFileDialogHook([&](TFileDialog& D) {
    Asked.push_back(D);
    D.FileName = D.Save ? SavePath : LoadPath;
    return true;
  });
  QTimer NewDialogOk;
  QObject::connect(&NewDialogOk, &QTimer::timeout, [&] {
    if (Form.NewMapForm().isVisible()) Form.NewMapForm().Button1->click();
  });

  for (const bool Changed : {false, true})
    for (const TDrop Drop : {TDrop::Exit, TDrop::Close, TDrop::New, TDrop::Load})
      for (const TSaveAnswer A : {TSaveAnswer::Save, TSaveAnswer::Discard, TSaveAnswer::Cancel}) {
        SCOPED_TRACE(std::string(Changed ? "changed, " : "unchanged, ") + DropName(Drop) + ", answer " +
                     std::to_string(static_cast<int>(A)));
        // A fresh untitled map of 4 x 6 x 5, changed by one block or not.
        Form.MainMap->SetSize(4, 6, 5);
        Form.MainMap->Clear();
        Form.MainMap->MarkUnmodified();
        Form.MapPath.clear();
        Form.FileName = KUntitledMap;
        if (Changed) Main().SetBlock(3, 2, 4, 1, 7);
        std::filesystem::remove(SavePath);
        Questions.clear();
        Asked.clear();
        Answer = A;
        Form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form));

        bool WentOn = false;
        switch (Drop) {
          case TDrop::Exit:
            Form.Exit1Click();
            WentOn = !Form.isVisible();
            break;
          case TDrop::Close:
            ASSERT_TRUE(X11CloseWindow(Form.winId()));
            // The question comes with the close; an answer that keeps the
            // window leaves it shown.
            EXPECT_TRUE(QTest::qWaitFor([&] { return !Form.isVisible() || !Questions.empty(); }, 20000));
            QTest::qWait(50);
            WentOn = !Form.isVisible();
            break;
          case TDrop::New:
            NewDialogOk.start(10);
            Form.New1Click();
            NewDialogOk.stop();
            WentOn = Main().Map.D1 == 50;
            break;
          case TDrop::Load:
            Form.Load1Click();
            WentOn = Main().Map.D1 == 4;
            break;
        }
        const bool Asks = Changed;
        const bool GoesOn = !Changed || A != TSaveAnswer::Cancel;
        EXPECT_EQ(Questions, Asks ? std::vector<std::string>{"Save changes to untitled.vog?"}
                                  : std::vector<std::string>{});
        EXPECT_EQ(WentOn, GoesOn);
        const bool Saves = Changed && A == TSaveAnswer::Save;
        EXPECT_EQ(std::filesystem::exists(SavePath), Saves);
        if (Saves) {
          // The untitled map went through the save dialog, with its cells.
          ASSERT_FALSE(Asked.empty());
          EXPECT_TRUE(Asked.front().Save);
          auto Back = TObjRoot::Create<Tblock3d>();
          Back->LoadFromFile(SavePath);
          EXPECT_EQ(Back->Map.Cell(3, 2, 4).BlockType, 7);
        }
        if (!GoesOn) {
          EXPECT_TRUE(Form.isVisible());
          EXPECT_TRUE(Main().IsModified());
          EXPECT_EQ(Main().Map.D1, 6);
          EXPECT_EQ(Main().Map.Cell(3, 2, 4).BlockType, 7);
          EXPECT_EQ(Form.FileName, "untitled.vog");
          EXPECT_TRUE(Asked.empty());
        }
      }
  Form.hide();
  SetSaveQuestionHook(OldQuestion);
}

// Save for a map that has a file writes that file in place, without a
// dialog; a save that fails (an unwritable folder) shows its error and keeps
// the program open with the map and its changes.
TEST_F(TFilesFixture, SaveOnTheQuestionWritesTheMapsFileOrKeepsTheProgramOpen) {
  const TSaveQuestionHook OldQuestion = SetSaveQuestionHook([](const TSaveQuestion&) { return TSaveAnswer::Save; });
  Chosen = Dir.File("castle.vog");
  WriteMap(Chosen, 4, 6, 5, 3);
  Form.Load1Click();
  Main().SetBlock(3, 1, 1, 0, 12);
  Asked.clear();
  Form.show();
  Form.Exit1Click();
  EXPECT_FALSE(Form.isVisible());
  EXPECT_TRUE(Asked.empty());
  auto Back = TObjRoot::Create<Tblock3d>();
  Back->LoadFromFile(Chosen);
  EXPECT_EQ(Back->Map.Cell(3, 1, 1).BlockType, 12);

  // A folder this process cannot write into: read-only bits, or (where they
  // do not hold, as for root) a folder of the kernel's.
  const std::string Locked = Dir.File("locked");
  std::filesystem::create_directory(Locked);
  std::filesystem::permissions(Locked, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  const bool BitsHold = !std::ofstream(Locked + "/probe");
  const std::string Unwritable = BitsHold ? Locked : "/proc/self";
  Form.MapPath.clear();
  Chosen = Unwritable + "/castle.vog";
  Main().SetBlock(3, 2, 2, 0, 14);
  Messages.Clear();
  Form.show();
  for (const auto Drop : {&TForm1::Exit1Click, &TForm1::New1Click, &TForm1::Load1Click}) {
    (Form.*Drop)();
    EXPECT_TRUE(Form.isVisible());
    EXPECT_TRUE(Main().IsModified());
    EXPECT_EQ(Main().Map.Cell(3, 2, 2).BlockType, 14);
  }
  EXPECT_EQ(Messages.Messages().size(), 3u);
  EXPECT_FALSE(std::filesystem::exists(Chosen));
  Form.hide();
  std::filesystem::permissions(Locked, std::filesystem::perms::owner_all);
  SetSaveQuestionHook(OldQuestion);
}

// The platform's standard keys reach Undo, Redo, Save, Load, New and Exit
// beside the menu's own keys, Ctrl+Y redoes too, and the wheel over the view
// zooms in and out.
TEST_F(TFilesFixture, StandardKeysAndTheWheelReachTheirCommands) {
  Form.show();
  Form.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Form));
  for (const QKeySequence& Redo : {QKeySequence(QKeySequence::Redo), QKeySequence("Ctrl+Y")}) {
    SCOPED_TRACE(Redo.toString().toStdString());
    QTest::keySequence(&Form, QKeySequence::Undo);
    EXPECT_EQ(Main().Map.Cell(3, 2, 4).BlockType, 0);
    QTest::keySequence(&Form, Redo);
    EXPECT_EQ(Main().Map.Cell(3, 2, 4).BlockType, 7);
  }
  // Quit runs Exit with its question; Cancel keeps the window.
  Main().SetBlock(3, 1, 1, 0, 12);
  std::vector<std::string> Questions;
  const TSaveQuestionHook OldQuestion = SetSaveQuestionHook([&](const TSaveQuestion& Q) {
    Questions.push_back(Q.Text);
    return TSaveAnswer::Cancel;
  });
  QTest::keySequence(&Form, QKeySequence::Quit);
  SetSaveQuestionHook(OldQuestion);
  EXPECT_EQ(Questions, std::vector<std::string>{"Save changes to untitled.vog?"});
  EXPECT_TRUE(Form.isVisible());
  EXPECT_EQ(QKeySequence(QKeySequence::Quit), QKeySequence("Ctrl+Q"));
  EXPECT_EQ(Form.Exit1->shortcut(), QKeySequence("Alt+F4"));

  Chosen = Dir.File("keys.vog");
  QTest::keySequence(&Form, QKeySequence::Save);
  ASSERT_EQ(Asked.size(), 1u);
  EXPECT_TRUE(Asked.back().Save);
  EXPECT_TRUE(std::filesystem::exists(Chosen));
  QTest::keySequence(&Form, QKeySequence::Open);
  ASSERT_EQ(Asked.size(), 2u);
  EXPECT_FALSE(Asked.back().Save);
  bool NewShown = false;
  QTimer::singleShot(0, &Form.NewMapForm(), [&] {
    NewShown = Form.NewMapForm().isVisible();
    Form.NewMapForm().Button2->click();
  });
  QTest::keySequence(&Form, QKeySequence::New);
  EXPECT_TRUE(NewShown);
  // The menu still shows its own keys first.
  EXPECT_EQ(Form.Save1->shortcut(), QKeySequence("F2"));
  EXPECT_EQ(Form.Load1->shortcut(), QKeySequence("F3"));

  Form.ComboBoxZoom->SetText("100");
  Form.ComboBoxZoomChange();
  for (const auto& [Delta, Zoom] : {std::pair{120, "110"}, std::pair{-360, "80"}}) {
    const QPointF At(20, 20);
    QWheelEvent E(At, Form.PanelScreen->mapToGlobal(At), QPoint(), QPoint(0, Delta), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(Form.PanelScreen, &E);
    EXPECT_EQ(Form.ComboBoxZoom->Text(), Zoom);
  }
  EXPECT_FLOAT_EQ(Form.ViewScale, 0.8f);
  Form.hide();
}
