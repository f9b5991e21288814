// The main window's start-up and shut-down: the state it leaves, the texture
// catalogue and its list files, the layer lists, the splash sequence, the
// order of the tear-down, start-ups with a data file missing, and the real
// program's window.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QThread>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <filesystem>
#include <memory>
#include <tuple>
#include <utility>

#include "editor/Unit1.h"
#include "editor/usplash.h"
#include "platform/uglpanel.h"
#include "raster/umessages.h"
#include "scene/uanimator.h"
#include "scene/uiplant.h"
#include "startfolder.h"
#include "support/peakmemory.h"
#include "wait_for.h"
#include "view/ubumpmap.h"
#include "view/uglview.h"
#include "view/utextures.h"

namespace {

// Tests that do not make their own start folder read the build's generated one.
class TGeneratedHome : public ::testing::Environment {
public:
  void SetUp() override { setenv("KAVROSMITH_HOME", KAV_TEST_BINARY_DIR, 1); }
};
const auto* const GeneratedHome = ::testing::AddGlobalTestEnvironment(new TGeneratedHome);

std::string Messages(const TMessageRecorder& Rec) {
  std::string S;
  for (const auto& M : Rec.Messages()) S += "[" + M.Text + "] ";
  return S;
}

std::vector<std::string> ListItems(const TListBox& L) {
  std::vector<std::string> Out;
  for (int I = 0; I < L.Count(); ++I) Out.push_back(L.Item(I));
  return Out;
}
std::vector<std::string> ComboItems(const TComboBox& C) {
  std::vector<std::string> Out;
  for (int I = 0; I < C.Count(); ++I) Out.push_back(C.Item(I));
  return Out;
}

const std::vector<std::string> KSevenLayerItems = {"Layer 6", "Layer 5", "Layer 4", "Layer 3", "Layer 2", "Layer 1"};

}  // namespace

TEST(StartUp, LeavesTheEditorReadyInTheMoveScreenToolOnTheBlockTab) {
  TStartFolder Home;
  TMessageRecorder Rec;
  TForm1 F;
  EXPECT_TRUE(Rec.Messages().empty()) << Messages(Rec);

  EXPECT_EQ(F.EditMode, KEditTools);
  EXPECT_EQ(F.ToolMode, KToolMoveScreen);
  EXPECT_TRUE(F.SpeedButton20->Down());
  EXPECT_EQ(F.PageControl1->ActivePageCaption(), "Block");
  // The bars sit at 55 of 150; the target uses half the 20 x 20 map's scale.
  EXPECT_EQ(F.ScrollBar1->Position(), 55);
  EXPECT_EQ(F.ScrollBar2->Position(), 55);
  EXPECT_NEAR(F.CameraTarget.X, 20.0 / 150 * 55, 1e-4);
  EXPECT_NEAR(F.CameraTarget.Y, 1.5, 1e-6);
  EXPECT_NEAR(F.CameraTarget.Z, 20.0 / 150 * 55, 1e-4);
  EXPECT_EQ(F.FileName, "untitled.vog");
  EXPECT_EQ(F.windowTitle(), "Kavrosmith - untitled.vog");
  for (const std::string* Dir : {&F.WorkDir, &F.LoadDir, &F.SaveDir}) EXPECT_EQ(*Dir, Home.Path() + "/data");
  EXPECT_TRUE(F.Timer1->isActive());
  EXPECT_TRUE(F.FirstTick);
  EXPECT_TRUE(F.RenderEnabled);
  EXPECT_EQ(F.StatusBar1->PanelText(0), "Ready.");
  EXPECT_FLOAT_EQ(F.ViewScale, 1.0f);
  EXPECT_EQ(F.LabelScale->text().toStdString(), "x 1.00");
  EXPECT_EQ(F.Bump1->isEnabled(), CombinersAvailable());
  EXPECT_EQ(F.SaveDialogEXP3DS->Filter, "3D Studio Mesh File (3DS) (*.3ds)");
  EXPECT_EQ(CurrentFont, 1);

  // The maps: the edited one with history and its flat storage layer 2.
  ASSERT_TRUE(F.MainMap && F.ClipboardMap && F.ComponentMap);
  EXPECT_TRUE(F.MainMap->RecordHistory);
  EXPECT_FALSE(F.ClipboardMap->RecordHistory);
  EXPECT_FALSE(F.MainMap->BumpMode);
  EXPECT_EQ(F.MainMap->Map.D0, 7);
  for (int X = 1; X <= F.MainMap->Map.D1; ++X)
    for (int Y = 1; Y <= F.MainMap->Map.D2; ++Y) {
      ASSERT_EQ(F.MainMap->GetBlockType(2, X, Y), btFlat);
      ASSERT_EQ(F.MainMap->GetBlockType(3, X, Y), btNone);
    }
  EXPECT_EQ(F.ComponentMap->Map.D0, 2);
  EXPECT_EQ(F.ComponentMap->Map.D1, 1);
  EXPECT_EQ(F.ComponentMap->Map.D2, 1);

  // Lists filled at start-up.
  const auto Zoom = ComboItems(*F.ComboBoxZoom);
  ASSERT_EQ(Zoom.size(), 19u);
  EXPECT_EQ(Zoom.front(), "10");
  EXPECT_EQ(Zoom[8], "90");
  EXPECT_EQ(Zoom[9], "100");
  EXPECT_EQ(Zoom.back(), "1000");
  EXPECT_EQ(F.ComboBoxZoom->Text(), "100");
  EXPECT_EQ(ComboItems(*F.ComboBoxMapSelTexture),
            (std::vector<std::string>{"[System]", "Map01", "Map02", "Map03", "Map04", "Map05", "Map06", "Map07",
                                      "Map08"}));
  EXPECT_EQ(F.ComboBoxMapSelTexture->ItemIndex(), 1);
  const auto System = ListItems(*F.ListBoxTexture);
  ASSERT_EQ(System.size(), 32u);
  EXPECT_EQ(System[0], "001_SYSTEM");
  EXPECT_EQ(System[1], "002_SYSTEM");
  EXPECT_EQ(System[31], "003_SYSTEM");

  // Plants, billboards, avatar and backgrounds, from the generated folder.
  ASSERT_NE(F.Plants, nullptr);
  EXPECT_EQ(F.MainMap->Plants, F.Plants);
  for (GLuint Tex : {F.Plants->TexCoconutTree, F.Plants->TexCoconutLeaf, F.Plants->TexGrass, F.Plants->TexPalmTree,
                     F.Plants->TexPalmLeaf, F.Plants->TexPineTree, F.Plants->TexPineLeaf})
    EXPECT_NE(Tex, 0u);
  EXPECT_EQ(ListItems(*F.ListBox2Dobjs), (std::vector<std::string>{"Bush", "Sign", "Walker"}));
  for (int K = 1; K <= 3; ++K) EXPECT_NE(F.Plants->Obj2DTexture[K], 0u) << K;
  ASSERT_NE(F.Animator, nullptr);
  for (int D = 1; D <= 8; ++D) {
    ASSERT_GE(F.Animator->FrameCount(1, D), 2) << D;
    EXPECT_NE(F.Animator->Frames->TextureOf(F.Animator->FrameKey(1, D, 1)), 0u) << D;
  }
  EXPECT_NE(F.Sea, nullptr);
  EXPECT_NE(F.BackgroundTex, 0u);
  EXPECT_NE(F.EnvironmentTex, 0u);
}

TEST(TextureList, LinesAndNames) {
  const struct {
    const char* Text;
    size_t Lines;
    std::vector<std::string> Names;
  } Cases[] = {
      {"; comment\n\nbrick\n", 3, {"brick"}},
      {" lead\n", 1, {" lead"}},                 // a leading blank belongs to the name
      {"crlf\r\nnext\r\n", 2, {"crlf", "next"}},  // CR is not part of a name
      {"trail \t\n", 1, {"trail"}},
      {"   \r\n", 1, {}},                         // blank: empty, skipped
      {" ;not a comment\n", 1, {" ;not a comment"}},
      {"last", 1, {"last"}},                      // the last line needs no line end
      {"", 0, {}},
  };
  for (const auto& C : Cases) {
    const auto Lines = ParseTextureList(C.Text);
    std::vector<std::string> Names;
    for (const auto& L : Lines)
      if (L.IsName) Names.push_back(L.Name);
    EXPECT_EQ(Lines.size(), C.Lines) << C.Text;
    EXPECT_EQ(Names, C.Names) << C.Text;
  }
}

TEST(TextureCatalogue, ListedNamesGetAColourAndABumpEntry) {
  TStartFolder Home;
  Home.Write("textures/map01/textures.list.txt", "; a comment\n\n brick\n");
  TMessageRecorder Rec;
  TForm1 F;
  EXPECT_TRUE(Rec.Messages().empty()) << Messages(Rec);
  const TTextureS& Color = *F.MainMap->ColorTextures->Set(2);
  const TTextureS& Bump = *F.MainMap->BumpTextures->Set(2);
  ASSERT_EQ(Color.Count, 1);
  ASSERT_EQ(Bump.Count, 1);
  EXPECT_EQ(Color.Entries[1][0].Name, " brick");
  EXPECT_EQ(Bump.Entries[1][0].Name, "bump. brick");
}

TEST(TextureCatalogue, EntryFiveOfSetTwoHasId2005InBothWrappersAndReloadKeepsTheNumbering) {
  TStartFolder Home;
  TMessageRecorder Rec;
  TForm1 F;
  auto Check = [&] {
    for (TTextureWrapper* W : {F.MainMap->ColorTextures.get(), F.MainMap->BumpTextures.get()}) {
      ASSERT_EQ(W->Count, 9);
      int Entry = 0;
      EXPECT_EQ(W->GroupOfId(2005, Entry), 3);
      EXPECT_EQ(Entry, 5);
      EXPECT_EQ(W->Groups[3].Name, "map02");
      EXPECT_EQ(W->Groups[3].BaseId, 2000);
      // Images were found and uploaded: the bump twins too.
      EXPECT_NE(W->GetTexName(2005, 0), 0u);
      EXPECT_EQ(W->GetTexName(2005, 0), W->Set(3)->Entries[5][0].TexName);
    }
    EXPECT_EQ(F.MainMap->ColorTextures->Set(3)->Entries[5][0].Name, "yellowbrick");
    EXPECT_EQ(F.MainMap->BumpTextures->Set(3)->Entries[5][0].Name, "bump.yellowbrick");
    EXPECT_NE(F.MainMap->ColorTextures->GetTexName(2005, 0), F.MainMap->BumpTextures->GetTexName(2005, 0));
    EXPECT_EQ(F.ListBoxTexture->Count(), 32);
  };
  Check();
  F.LoadTextureCatalogue(false);
  Check();
  EXPECT_TRUE(Rec.Messages().empty()) << Messages(Rec);
}

TEST(TextureCatalogue, A257thNameIsLostWithOneMessage) {
  TStartFolder Home;
  std::string List;
  for (int I = 1; I <= 258; ++I) List += "t" + std::to_string(I) + "\n";
  Home.Write("textures/map01/textures.list.txt", List);
  TMessageRecorder Rec;
  TForm1 F;
  ASSERT_EQ(Rec.Messages().size(), 1u) << Messages(Rec);
  EXPECT_NE(Rec.Messages()[0].Text.find("MaxTextures"), std::string::npos);
  for (TTextureWrapper* W : {F.MainMap->ColorTextures.get(), F.MainMap->BumpTextures.get()}) {
    EXPECT_EQ(W->Set(2)->Count, 256);
    EXPECT_NE(W->Set(2)->Entries[256][0].Name.find("t256"), std::string::npos);
  }
  // The next set is numbered as always.
  EXPECT_EQ(F.MainMap->ColorTextures->Set(3)->Entries[1][0].Name, "brick");
}

namespace {
struct TSplashCall {
  std::string Text;
  int Amount;
  bool operator==(const TSplashCall&) const = default;
};
void PrintTo(const TSplashCall& C, std::ostream* Os) { *Os << "(\"" << C.Text << "\", " << C.Amount << ")"; }

// A splash that notes every step it is given.
class TRecordingSplash : public TFormSplash {
public:
  TRecordingSplash(std::vector<TSplashCall>& Log, bool& Freed) : FLog(Log), FFreed(Freed) {}
  ~TRecordingSplash() override { FFreed = true; }
  void Step(const std::string& Text, int Amount) override {
    FLog.push_back({Text, Amount});
    TFormSplash::Step(Text, Amount);
  }
  void Advance(int Amount) override {
    FLog.push_back({"(last)", Amount});
    TFormSplash::Advance(Amount);
  }

private:
  std::vector<TSplashCall>& FLog;
  bool& FFreed;
};
}  // namespace

// Three lines in each of the first two lists, none in the others: only a
// counter that runs across the files reaches a fifth line.
TEST(StartUp, SplashFollowsTheStepsAndCountsListLinesAcrossFiles) {
  TStartFolder Home;
  Home.Write("textures/map01/textures.list.txt", "; first\n\nbrick\n");
  Home.Write("textures/map02/textures.list.txt", "plaster\nstonewall\n; last\n");
  for (int N = 3; N <= 8; ++N) Home.Write("textures/map0" + std::to_string(N) + "/textures.list.txt", "");
  std::vector<TSplashCall> Log;
  bool Freed = false;
  FormSplash = new TRecordingSplash(Log, Freed);
  TMessageRecorder Rec;
  {
    TForm1 F;
    EXPECT_EQ(FormSplash, nullptr);
    EXPECT_TRUE(Freed);
    EXPECT_EQ(F.MainMap->ColorTextures->Set(3)->Count, 2);
    // Without a splash the steps do nothing.
    F.SplashStep("Textures", 1);
  }
  EXPECT_TRUE(Rec.Messages().empty()) << Messages(Rec);
  const std::vector<TSplashCall> Want = {{"Initilize", 5},    {"Clipboard", 5}, {"MapItems", 5},
                                         {"Textures", 5},     {"Textures", 1},  {"...", 10},
                                         {"Systems", 10},     {"Environments", 10}, {"Controls", 10},
                                         {"Launching", 10},   {"(last)", 10}};
  EXPECT_EQ(Log, Want);
}

TEST(LayerLists, ShowTheEditorLayersTopFirstAndFollowTheLayersVisibility) {
  TStartFolder Home;
  TMessageRecorder Rec;
  TForm1 F;
  EXPECT_EQ(ListItems(*F.CheckListBoxLayer), KSevenLayerItems);
  EXPECT_EQ(ComboItems(*F.ComboBoxEditLayer), KSevenLayerItems);
  EXPECT_EQ(ComboItems(*F.ComboBoxEx1), KSevenLayerItems);
  EXPECT_EQ(F.ComboBoxEditLayer->ItemIndex(), 5);
  EXPECT_EQ(F.ComboBoxEx1->ItemIndex(), 5);
  EXPECT_EQ(F.EditLayer, 2);
  EXPECT_FLOAT_EQ(F.CameraTarget.Y, 1.5f);

  // Storage layer 4 is item 7 - 4 = 3; a rebuild keeps it hidden.
  F.MainMap->SetLayerVisible(4, false);
  F.RebuildLayerLists();
  for (int K = 0; K < 6; ++K) {
    EXPECT_EQ(F.CheckListBoxLayer->Checked(K), K != 3) << K;
    EXPECT_EQ(F.ComboBoxEx1->ImageIndex(K), K == 3 ? 0 : 3) << K;
  }

  // The edit layer keeps its place counted from the bottom when layers are added.
  F.ComboBoxEditLayer->SetItemIndex(3);
  F.ComboBoxEditLayerChange();
  EXPECT_EQ(F.EditLayer, 4);
  F.MainMap->SetSize(10, 20, 20);
  F.RebuildLayerLists();
  EXPECT_EQ(F.ComboBoxEditLayer->Count(), 9);
  EXPECT_EQ(F.ComboBoxEditLayer->Item(F.ComboBoxEditLayer->ItemIndex()), "Layer 3");
  EXPECT_EQ(F.EditLayer, 4);
  EXPECT_FLOAT_EQ(F.CameraTarget.Y, 3.5f);

  // No selection edits the top layer; a ground-only map edits its one layer.
  F.ComboBoxEditLayer->SetItemIndex(-1);
  F.ComboBoxEditLayerChange();
  EXPECT_EQ(F.EditLayer, 10);
  EXPECT_EQ(F.ComboBoxEditLayer->ItemIndex(), 0);
  F.MainMap->SetSize(1, 5, 5);
  F.RebuildLayerLists();
  EXPECT_EQ(F.ComboBoxEditLayer->Count(), 0);
  EXPECT_EQ(F.EditLayer, 1);
  EXPECT_FLOAT_EQ(F.CameraTarget.Y, 0.5f);
  EXPECT_TRUE(Rec.Messages().empty()) << Messages(Rec);
}

// Each layer combo has room for its widest item, the visible-layer combo's
// picture beside it included, on the start map, on the largest map the New
// dialog makes and on a loaded map of three-digit layers.
TEST(LayerLists, EachComboShowsItsWidestItemWhole) {
  TStartFolder Home;
  TMessageRecorder Rec;
  TForm1 F;
  F.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&F));
  // The text room of a combo showing item I: its edit field less the picture.
  auto Room = [](TComboBox& C, int I) {
    QStyleOptionComboBox Opt;
    Opt.initFrom(&C);
    Opt.editable = C.isEditable();
    Opt.frame = C.hasFrame();
    Opt.iconSize = C.iconSize();
    Opt.currentIcon = C.itemIcon(I);
    Opt.currentText = C.itemText(I);
    const QRect Edit = C.style()->subControlRect(QStyle::CC_ComboBox, &Opt, QStyle::SC_ComboBoxEditField, &C);
    return Edit.width() - (Opt.currentIcon.isNull() ? 0 : Opt.iconSize.width() + 4) - 2;
  };
  for (const int Layers : {7, 13, 120}) {
    SCOPED_TRACE(Layers);
    F.MainMap->SetSize(Layers, 10, 10);
    F.RebuildLayerLists();
    for (TComboBox* C : {F.ComboBoxEditLayer, static_cast<TComboBox*>(F.ComboBoxEx1)}) {
      SCOPED_TRACE(C->objectName().toStdString());
      ASSERT_EQ(C->Count(), Layers - 1);
      int Widest = 0, WidestItem = 0;
      for (int I = 0; I < C->Count(); ++I) {
        const int W = C->fontMetrics().horizontalAdvance(C->itemText(I));
        if (W > Widest) std::tie(Widest, WidestItem) = std::pair(W, I);
      }
      EXPECT_TRUE(WaitFor([&] { return Room(*C, WidestItem) >= Widest; }))
          << C->itemText(WidestItem).toStdString() << ": " << Room(*C, WidestItem) << " < " << Widest;
    }
  }
  EXPECT_TRUE(Rec.Messages().empty()) << Messages(Rec);
}

namespace {
// A rendering context that notes, each time the tear-down uses it, what of
// the window's world is still alive; it forwards to the real context.
class TRecordingHost : public IGLContextHost {
public:
  TRecordingHost(IGLContextHost* Real, std::string Name, std::vector<std::string>& Log,
                 std::function<std::string()> State)
      : FReal(Real), FName(std::move(Name)), FLog(Log), FState(std::move(State)) {}
  bool MakeCurrent() override {
    FLog.push_back(FName + " current: " + FState());
    return FReal->MakeCurrent();
  }
  void DoneCurrent() override {
    FLog.push_back(FName + " released: " + FState());
    FReal->DoneCurrent();
  }
  void SwapBuffers() override {}
  int PixelWidth() const override { return FReal->PixelWidth(); }
  int PixelHeight() const override { return FReal->PixelHeight(); }
  void* GetProcAddress(const char* Name) override { return FReal->GetProcAddress(Name); }

private:
  IGLContextHost* FReal;
  std::string FName;
  std::vector<std::string>& FLog;
  std::function<std::string()> FState;
};
}  // namespace

TEST(ShutDown, FreesTheWorldBeforeTheContextsAndTheFontBeforeTheMainContext) {
  TStartFolder Home;
  TMessageRecorder Rec;
  auto F = std::make_unique<TForm1>();
  ASSERT_NE(FontBase[1], 0u);
  TForm1* P = F.get();
  auto State = [P] {
    const int Alive = !!P->MainMap + !!P->ClipboardMap + !!P->ComponentMap + !!P->Animator + !!P->Plants + !!P->Sea;
    return "objects " + std::to_string(Alive) + ", font " + (FontBase[1] ? "1" : "0") + ", timer " +
           (P->Timer1->isActive() ? "on" : "off") + (P->Destroying ? ", destroying" : "");
  };
  std::vector<std::string> Log;
  TRecordingHost Main(MainWindow, "view", Log, State), Second(SecondWindow, "palette", Log, State);
  MainWindow = &Main;
  SecondWindow = &Second;
  F.reset();
  const std::vector<std::string> Want = {
      "palette current: objects 0, font 1, timer off, destroying",
      "palette released: objects 0, font 1, timer off, destroying",
      "view current: objects 0, font 1, timer off, destroying",
      "view current: objects 0, font 0, timer off, destroying",
      "view released: objects 0, font 0, timer off, destroying",
  };
  EXPECT_EQ(Log, Want);
  EXPECT_EQ(MainWindow, nullptr);
  EXPECT_EQ(SecondWindow, nullptr);
  EXPECT_FALSE(GLReady);
}

// Each data file missing costs its own part only: the window comes up with
// its timer running, and one message names the file.
TEST(StartUp, AMissingOrBrokenDataFileCostsOnlyItsOwnPart) {
  const struct {
    const char* Remove;
    const char* Broken;  // written instead when given
    const char* Named;
  } Cases[] = {
      {"textures/map03/textures.list.txt", nullptr, "textures/map03/textures.list.txt"},
      {"textures/obj2d/obj2dlist.txt", nullptr, "textures/obj2d/obj2dlist.txt"},
      {"textures/obj2d", nullptr, "textures/obj2d/obj2dlist.txt"},
      {"animator/mypenguin.animator", nullptr, "animator/mypenguin.animator"},
      {"animator/mypenguin.animator", "not an animation", "animator/mypenguin.animator"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(std::string(C.Remove) + (C.Broken ? " (broken)" : " (missing)"));
    TStartFolder Home;
    if (C.Broken)
      Home.Write(C.Remove, C.Broken);
    else
      Home.Remove(C.Remove);
    TMessageRecorder Rec;
    TForm1 F;
    F.show();
    EXPECT_TRUE(F.isVisible());
    EXPECT_TRUE(F.Timer1->isActive());
    EXPECT_EQ(F.ToolMode, KToolMoveScreen);
    ASSERT_EQ(Rec.Messages().size(), 1u) << Messages(Rec);
    EXPECT_NE(Rec.Messages()[0].Text.find(Home.File(C.Named)), std::string::npos) << Rec.Messages()[0].Text;
    F.hide();
  }
}

// A start-up file that is there but is no file the program can read (a
// folder, a link that loops) is told for what it is, one box per list or
// folder however many of its pictures fail; a picture that is simply
// missing is silent. Boxes without a caption of their own carry the
// program's name; the texture library's picture boxes keep "BMP Unit".
TEST(StartUp, AStartFileThatIsThereButUnreadableIsToldForWhatItIs) {
  enum TKind { Folder, Loop, Missing };
  const struct {
    const char* What;
    std::vector<const char*> Files;
    TKind Kind;
    size_t Boxes;
    const char* Caption;
  } Cases[] = {
      {"texture list", {"textures/map03/textures.list.txt"}, Folder, 1, "Kavrosmith"},
      {"texture list", {"textures/map03/textures.list.txt"}, Loop, 1, "Kavrosmith"},
      {"billboard list", {"textures/obj2d/obj2dlist.txt"}, Folder, 1, "Kavrosmith"},
      {"texture picture", {"textures/map01/grass.bmp"}, Folder, 1, "BMP Unit"},
      {"texture pictures", {"textures/map01/grass.bmp", "textures/map01/dirt.bmp"}, Loop, 1, "BMP Unit"},
      {"system texture", {"textures/003_SYSTEM.bmp"}, Folder, 1, "BMP Unit"},
      {"plant picture", {"textures/iplants/palm_tree.bmp"}, Folder, 1, "Kavrosmith"},
      {"plant pictures", {"textures/iplants/pine_tree.bmp", "textures/iplants/palm_leaf_a.bmp"}, Loop, 1,
       "Kavrosmith"},
      {"plant alpha picture", {"textures/iplants/palm_leaf_a.bmp"}, Folder, 1, "Kavrosmith"},
      {"billboard pictures", {"textures/obj2d/bush.bmp", "textures/obj2d/sign.bmp"}, Folder, 1, "Kavrosmith"},
      {"billboard alpha picture", {"textures/obj2d/people/walker_a.bmp"}, Loop, 1, "Kavrosmith"},
      {"sky picture", {"textures/cftextures/background02.bmp"}, Folder, 1, "Kavrosmith"},
      {"pictures", {"textures/map01/grass.bmp", "textures/iplants/palm_tree.bmp", "textures/obj2d/bush.bmp"},
       Missing, 0, ""},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(std::string(C.What) + (C.Kind == Folder ? " as a folder" : C.Kind == Loop ? " as a looping link"
                                                                                              : " missing"));
    TStartFolder Home;
    for (const char* File : C.Files) {
      Home.Remove(File);
      if (C.Kind == Folder) std::filesystem::create_directories(Home.File(File));
      if (C.Kind == Loop)
        std::filesystem::create_symlink(std::filesystem::path(File).filename(), Home.File(File));
    }
    TMessageRecorder Rec;
    TForm1 F;
    EXPECT_TRUE(F.Timer1->isActive());
    EXPECT_EQ(Rec.Messages().size(), C.Boxes) << Messages(Rec);
    if (C.Boxes == 0 || Rec.Messages().empty()) continue;
    const TMessageBox& Box = Rec.Messages()[0];
    EXPECT_EQ(Box.Caption, C.Caption);
    for (const char* File : C.Files) EXPECT_NE(Box.Text.find(Home.File(File)), std::string::npos) << Box.Text;
    EXPECT_NE(Box.Text.find(C.Kind == Folder ? "it is a folder" : "Too many levels of symbolic links"),
              std::string::npos)
        << Box.Text;
    EXPECT_EQ(Box.Text.find("there is no such file"), std::string::npos) << Box.Text;
    if (C.Files.size() > 1) {
      EXPECT_NE(Box.Text.find("2 entries"), std::string::npos) << Box.Text;
    }
  }
  // A refused texture name's box has no caption of its own either.
  TStartFolder Home;
  Home.Write("textures/map02/textures.list.txt", "../outside\n");
  TMessageRecorder Rec;
  TForm1 F;
  ASSERT_EQ(Rec.Messages().size(), 1u) << Messages(Rec);
  EXPECT_EQ(Rec.Messages()[0].Caption, "Kavrosmith");
}

// A data file far larger than its kind may be (a sparse file takes no disk)
// costs only its own part, like a missing one: start-up ends ready, one
// message names the file, and the file costs no memory.
TEST(StartUp, AnOversizedDataFileCostsOnlyItsOwnPartAndNoMemory) {
  const uint64_t Huge = uint64_t(64) << 30;
  const struct {
    const char* What;
    const char* File;
    uint64_t Size;
  } Cases[] = {
      {"billboard list", "textures/obj2d/obj2dlist.txt", Huge},
      {"billboard image", "textures/obj2d/bush.bmp", Huge},
      {"plant image", "textures/iplants/palm_tree.bmp", Huge},
      {"texture list", "textures/map03/textures.list.txt", Huge},
      {"animator", "animator/mypenguin.animator", Huge},
      {"picture with a tail", "textures/map01/grass.bmp", uint64_t(1) << 30},
      {"sky picture", "textures/cftextures/background02.bmp", Huge},
  };
  auto StartUp = [](std::vector<TMessageBox>& Said, bool& Ready) {
    TMessageRecorder Rec;
    TForm1 F;
    Ready = F.Timer1->isActive() && F.ToolMode == 9 && F.StatusBar1->PanelText(0) == "Ready." &&
            F.ComboBoxZoom->Count() == 19 && F.Sea != nullptr;
    Said = Rec.Messages();
  };
  long Normal = 0;
  {
    TStartFolder Home;
    std::vector<TMessageBox> Said;
    bool Ready = false;
    Normal = PeakMemoryGrowthHereKiB([&] { StartUp(Said, Ready); });
    ASSERT_TRUE(Ready);
  }
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    TStartFolder Home;
    std::filesystem::resize_file(Home.File(C.File), C.Size);
    std::vector<TMessageBox> Said;
    bool Ready = false;
    const long Growth = PeakMemoryGrowthHereKiB([&] { StartUp(Said, Ready); });
    EXPECT_TRUE(Ready);
    ASSERT_EQ(Said.size(), 1u);
    EXPECT_NE(Said[0].Text.find(Home.File(C.File)), std::string::npos) << Said[0].Text;
    EXPECT_NE(Said[0].Text.find(C.Size == Huge ? "64.0 GiB" : "1.0 GiB"), std::string::npos) << Said[0].Text;
    EXPECT_LT(Growth, Normal + 32 * 1024) << "a normal start-up grows by " << Normal << " KiB";
  }
}

// A texture list of bad names and a billboard list of broken entries give one
// message each, naming the count; however many files fail, start-up shows a
// handful of boxes and says how many more went to the error output.
TEST(StartUp, ManyBadEntriesAndFilesShowOnlyAFewBoxes) {
  {
    TStartFolder Home;
    std::string Names, Objects;
    for (int I = 1; I <= 256; ++I) Names += "../outside" + std::to_string(I) + "\n";
    for (int I = 1; I <= 200; ++I) Objects += "<0,broken" + std::to_string(I) + ">\n";
    Home.Write("textures/map02/textures.list.txt", Names);
    Home.Write("textures/obj2d/obj2dlist.txt", Objects);
    TMessageRecorder Rec;
    TForm1 F;
    ASSERT_EQ(Rec.Messages().size(), 2u) << Messages(Rec);
    EXPECT_EQ(Rec.Messages()[0].Text.rfind("Texture list \"" + Home.File("textures/map02/textures.list.txt") +
                                               "\": 256 entries could not be used; the first 3:\n",
                                           0),
              0u)
        << Rec.Messages()[0].Text;
    EXPECT_NE(Rec.Messages()[0].Text.find("\"../outside1\""), std::string::npos) << Rec.Messages()[0].Text;
    EXPECT_EQ(Rec.Messages()[1].Text.rfind("Billboard list \"" + Home.File("textures/obj2d/obj2dlist.txt") +
                                               "\": 200 entries could not be used",
                                           0),
              0u)
        << Rec.Messages()[1].Text;
    EXPECT_EQ(F.MainMap->ColorTextures->Set(3)->Count, 256);
  }
  TStartFolder Home;
  for (int N = 1; N <= 8; ++N) Home.Remove("textures/map0" + std::to_string(N) + "/textures.list.txt");
  Home.Remove("textures/obj2d");
  Home.Remove("animator/mypenguin.animator");
  TMessageRecorder Rec;
  TForm1 F;
  EXPECT_TRUE(F.Timer1->isActive());
  ASSERT_EQ(Rec.Messages().size(), StartupMessageBoxes + 1) << Messages(Rec);
  EXPECT_NE(Rec.Messages()[0].Text.find("map01"), std::string::npos);
  EXPECT_EQ(Rec.Messages().back().Text, HeldMessagesText(10 - StartupMessageBoxes));
}

// Rendering follows the main window's activation (and the application's).
TEST(StartUp, ActivationSwitchesRendering) {
  TMessageRecorder Rec;
  TForm1 F;
  QWidget Other;
  Other.setWindowTitle("other");
  F.show();
  F.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&F));
  EXPECT_TRUE(F.RenderEnabled);
  Other.show();
  Other.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Other));
  EXPECT_FALSE(F.RenderEnabled);
  F.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&F));
  EXPECT_TRUE(F.RenderEnabled);
  F.hide();
}

namespace {
// The first visible window of Proc whose title matches the regular
// expression Title; 0 when none shows within a minute.
unsigned long FindProgramWindow(QProcess& Proc, const QString& Title) {
  QElapsedTimer Clock;
  Clock.start();
  while (Clock.elapsed() < 60000 && Proc.state() == QProcess::Running) {
    QProcess Search;
    // --all: both the process and the name must match (xdotool's default is either).
    Search.start("xdotool",
                 {"search", "--all", "--onlyvisible", "--pid", QString::number(Proc.processId()), "--name", Title});
    Search.waitForFinished(10000);
    const QList<QByteArray> Ids = Search.readAllStandardOutput().trimmed().split('\n');
    if (Search.exitCode() == 0 && !Ids.isEmpty() && !Ids.front().isEmpty()) return Ids.front().toULong();
    QThread::msleep(200);
  }
  return 0;
}

// Runs xdotool with Args; true when it succeeded.
bool XDoTool(const QStringList& Args) {
  QProcess P;
  P.start("xdotool", Args);
  return P.waitForFinished(10000) && P.exitStatus() == QProcess::NormalExit && P.exitCode() == 0;
}

// Gives window Id the keyboard and types Keys (xdotool key names) into it.
bool TypeInto(unsigned long Id, const QStringList& Keys) {
  const QString W = QString::number(Id);
  return XDoTool({"mousemove", "--window", W, "40", "8"}) && XDoTool({"windowfocus", "--sync", W}) &&
         XDoTool(QStringList{"key", "--delay", "100"} + Keys);
}

// Waits for Proc to end; kills it when it does not.
bool Ends(QProcess& Proc) {
  const bool Ended = Proc.waitForFinished(30000);
  if (!Ended) Proc.kill(), Proc.waitForFinished(5000);
  return Ended;
}
}  // namespace

// The real program on the generated folder: its window's whole title, and a
// close from the window system ends it with status 0.
TEST(Program, ShowsItsCaptionExactlyAndExitsWithZeroOnClose) {
  QProcess Proc;
  Proc.start(QString(KAV_TEST_BINARY_DIR "/kavrosmith"), {});
  ASSERT_TRUE(Proc.waitForStarted(30000));
  const unsigned long Window = FindProgramWindow(Proc, "^Kavrosmith - ");
  ASSERT_NE(Window, 0u) << "no window; program output: " << Proc.readAllStandardError().toStdString();
  EXPECT_EQ(X11WindowTitle(Window), "Kavrosmith - untitled.vog");
  ASSERT_TRUE(X11CloseWindow(Window));
  ASSERT_TRUE(Ends(Proc)) << "the program did not end on close";
  EXPECT_EQ(Proc.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(Proc.exitCode(), 0) << Proc.readAllStandardError().toStdString();
}

// Exit from the keyboard with both tool windows open, opened from the Tools
// menu as a user opens them: the program ends, and with status 0.
TEST(Program, ExitWithTheToolWindowsOpenEndsTheProgram) {
  QProcess Proc;
  Proc.start(QString(KAV_TEST_BINARY_DIR "/kavrosmith"), {});
  ASSERT_TRUE(Proc.waitForStarted(30000));
  const unsigned long Window = FindProgramWindow(Proc, "^Kavrosmith - ");
  ASSERT_NE(Window, 0u) << "no window; program output: " << Proc.readAllStandardError().toStdString();
  ASSERT_TRUE(TypeInto(Window, {"alt+t", "o"}));
  EXPECT_NE(FindProgramWindow(Proc, "^Options$"), 0u);
  ASSERT_TRUE(TypeInto(Window, {"alt+t", "b"}));
  EXPECT_NE(FindProgramWindow(Proc, "^Block Commands$"), 0u);
  ASSERT_TRUE(TypeInto(Window, {"alt+F4"}));
  ASSERT_TRUE(Ends(Proc)) << "the program did not end on Exit";
  EXPECT_EQ(Proc.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(Proc.exitCode(), 0) << Proc.readAllStandardError().toStdString();
}

// The start folder that `make run` starts the editor in: the build's assets
// through links, the user's folders real and kept when it is made again.
TEST(StartFolder, LinksTheBuildsAssetsAndKeepsTheUsersFoldersAndMaps) {
  namespace fs = std::filesystem;
  TTempDir Dir;
  const std::string Start = Dir.File("start");
  const auto MakeFolder = [&] {
    QProcess P;
    P.start(KAV_TEST_SOURCE_DIR "/scripts/start-folder", {KAV_TEST_BINARY_DIR, QString::fromStdString(Start)});
    return P.waitForFinished(30000) && P.exitCode() == 0;
  };
  ASSERT_TRUE(MakeFolder());
  for (const char* Asset : {"textures", "animator"}) EXPECT_TRUE(fs::is_symlink(Start + "/" + Asset)) << Asset;
  for (const char* User : {"data", "blockdata", "userdata"}) {
    EXPECT_TRUE(fs::is_directory(Start + "/" + User)) << User;
    EXPECT_FALSE(fs::is_symlink(Start + "/" + User)) << User;
  }
  std::ofstream(Start + "/data/mine.vog") << "map";
  ASSERT_TRUE(MakeFolder());
  EXPECT_TRUE(fs::exists(Start + "/data/mine.vog"));

  setenv("KAVROSMITH_HOME", Start.c_str(), 1);
  {
    TMessageRecorder Rec;
    TForm1 F;
    EXPECT_TRUE(Rec.Messages().empty()) << Messages(Rec);
    EXPECT_EQ(F.LoadDir, Start + "/data");
    EXPECT_NE(F.Animator, nullptr);
  }
  setenv("KAVROSMITH_HOME", KAV_TEST_BINARY_DIR, 1);
}
