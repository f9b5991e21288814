// Start-up and shut-down of the main window: FormCreate builds the run-time
// world step by step, FormDestroy takes it down in order; the texture
// catalogue, the layer lists, the projection and the dirty marks.
//
// Data read from below the start folder never stops the start-up: a list or
// data file that cannot be read gives one message naming it and leaves only
// its own part empty.
#include <QGuiApplication>
#include <algorithm>
#include <cstdio>
#include <exception>

#include "editor/Unit1.h"
#include "editor/usplash.h"
#include "platform/uapplication.h"
#include "platform/uglpanel.h"
#include "raster/ubinstream.h"
#include "raster/ufileutil.h"
#include "raster/umessages.h"
#include "scene/uanimator.h"
#include "scene/uiplant.h"
#include "scene/useawave.h"
#include "view/glmutil.h"
#include "view/ubumpmap.h"
#include "view/unormalmap.h"
#include "view/uglview.h"
#include "view/utextures.h"

namespace {

// Splash texts of the start-up steps, shown exactly so.
constexpr const char* KStepInitialize = "Initilize";
constexpr const char* KStepClipboard = "Clipboard";
constexpr const char* KStepMapItems = "MapItems";
constexpr const char* KStepTextures = "Textures";
constexpr const char* KStepDefaults = "...";
constexpr const char* KStepSystems = "Systems";
constexpr const char* KStepEnvironments = "Environments";
constexpr const char* KStepControls = "Controls";
constexpr const char* KStepLaunching = "Launching";

// Folders and files below the start folder.
constexpr const char* KDataDir = "data";
constexpr const char* KTexturesDir = "textures/";
constexpr const char* KTextureListFile = "textures.list.txt";
constexpr const char* KBumpPrefix = "bump.";
constexpr const char* KBackgroundFile = "textures/cftextures/background02.bmp";
constexpr const char* KEnvironmentFile = "textures/cftextures/background02env.bmp";
constexpr const char* KPlantsDir = "textures/iplants/";
constexpr const char* KObjects2DDir = "textures/obj2d";
constexpr const char* KObjects2DList = "obj2dlist.txt";
constexpr const char* KAnimatorFile = "animator/mypenguin.animator";

constexpr const char* KExportFilter = "3D Studio Mesh File (3DS)|*.3ds|";
constexpr const char* KFontFace = "Arial";
constexpr int KFontSlot = 1;
constexpr int KFontHeight = 24;

// Alpha rule of the sky and sea pictures.
constexpr int32_t KBackgroundMode = 2;

// The system entries of group "map00": 001, 002, then 003 thirty times.
constexpr int KSystemEntries = 32;
std::string SystemTextureName(int Entry) {
  return Entry == 1 ? "001_SYSTEM" : Entry == 2 ? "002_SYSTEM" : "003_SYSTEM";
}
constexpr const char* KSystemSources[] = {"001_SYSTEM", "002_SYSTEM", "003_SYSTEM"};

// Every fifth list line read advances the splash by one.
constexpr int KLinesPerSplashStep = 5;

const std::vector<std::string> KTextureSetItems = {"[System]", "Map01", "Map02", "Map03", "Map04",
                                                   "Map05",    "Map06", "Map07", "Map08"};

std::string Path(const std::string& Relative) { return PathJoin(StartFolder(), Relative); }

// A file named relative to the start folder, found case-insensitively; the
// plain path when there is no such file.
std::string FindStartFile(const std::string& Relative) {
  const auto Found = ResolveChildFile(StartFolder(), Relative);
  return Found ? *Found : Path(Relative);
}

// A filter of "description|pattern|..." pairs as Qt's dialog reads it.
std::string QtFileFilter(const std::string& Pairs) {
  std::vector<std::string> Parts;
  size_t At = 0;
  for (size_t Bar = Pairs.find('|'); Bar != std::string::npos; Bar = Pairs.find('|', At)) {
    Parts.push_back(Pairs.substr(At, Bar - At));
    At = Bar + 1;
  }
  Parts.push_back(Pairs.substr(At));
  std::string Out;
  for (size_t I = 0; I + 1 < Parts.size(); I += 2) {
    if (Parts[I].empty() && Parts[I + 1].empty()) continue;
    if (!Out.empty()) Out += ";;";
    Out += Parts[I] + " (" + Parts[I + 1] + ")";
  }
  return Out;
}

void ShowDataMessage(const std::string& Text) { ShowMessageBox(Text, "", TMsgKind::Warning); }

}  // namespace

std::vector<TTextureListLine> ParseTextureList(const std::string& Text) {
  std::vector<TTextureListLine> Lines;
  size_t At = 0;
  while (At < Text.size()) {
    size_t End = Text.find('\n', At);
    if (End == std::string::npos) End = Text.size();
    TTextureListLine L;
    L.Name = TrimLineEnd(Text.substr(At, End - At));
    L.IsName = !L.Name.empty() && L.Name[0] != ';';
    if (!L.IsName) L.Name.clear();
    Lines.push_back(std::move(L));
    At = End + 1;
  }
  return Lines;
}

void TForm1::FormCreate() {
  // Begin.
  Destroying = false;
  SplashStep(KStepInitialize, 5);

  // Both rendering contexts. Before the views are shown this runs on the shared offscreen context,
  // so what is uploaded serves both views later.
  InitGL(PanelScreen, PanelScreen->PixelWidth(), PanelScreen->PixelHeight());
  SetDefaultGLState();
  InitSecondGL(PanelBlock, PanelBlock->PixelWidth(), PanelBlock->PixelHeight());
  ResizeSecondGL(PanelBlock->PixelWidth(), PanelBlock->PixelHeight());
  SelectGLContext(2);
  SelectGLContext(0);

  // The block palette.
  PanelBlock->setCursor(Qt::PointingHandCursor);
  ScrollBarBlock->SetPageSize(1);
  ScrollBarBlock->SetMin(0);
  ScrollBarBlock->SetMax(23);
  ScrollBarBlock->SetPosition(0);
  ScrollBarBlock->SetPageSize(4);
  PaletteFirst = 0;
  PaletteHover = 0;
  PaletteSelected = 1;

  // The avatar and the three maps.
  SplashStep(KStepClipboard, 5);
  Animator = new TAnimator();
  MainMap = TObjRoot::Create<Tblock3d>();
  MainMap->EnableHistory();
  ClipboardMap = TObjRoot::Create<Tblock3d>();
  ClipboardMap->DisableHistory();
  ClipboardMap->Clear();
  ClipboardMap->CopyTexturesFrom(*MainMap);
  ComponentMap = TObjRoot::Create<Tblock3d>();
  ComponentMap->DisableHistory();
  ComponentMap->Clear();
  ComponentMap->SetSize(2, 1, 1);
  ComponentMap->CopyTexturesFrom(*MainMap);

  // The bitmap font.
  AddGLFont(KFontSlot, KFontFace, KFontHeight, true);
  SelectGLFont(KFontSlot);

  // The texture combos.
  SplashStep(KStepMapItems, 5);
  ComboBoxMapSelTexture->SetItems(KTextureSetItems);
  ComboBoxMapSelTexture->SetItemIndex(1);
  ComboBoxSetTexture->SetItemIndex(0);

  // The texture catalogue.
  SplashStep(KStepTextures, 5);
  LoadTextureCatalogue(false);
  MainMap->SetIncludeTextureData(false);
  ClipboardMap->SetIncludeTextureData(false);
  ComponentMap->SetIncludeTextureData(false);

  // Walk, view and block defaults, and the layer lists.
  SplashStep(KStepDefaults, 10);
  ListBoxBlockType->SetItemIndex(0);
  WalkOn = false;
  WalkKind = 0;
  WalkHeading = 0;
  Fov = 45;
  BlockDirection = 0;
  RebuildLayerLists();

  // The camera.
  gx = 30;
  gy = 30;
  ViewScale = 1;
  FrameFrozen = false;
  CameraTarget = Vec3Make(5, 0.5f, 5);
  LastX = 0;
  LastY = 0;
  MouseButtons = KMouseNone;
  TrackBarScaleChange();

  // The default map: cleared, with flat ground on storage layer 2.
  MainMap->Clear();
  MainMap->FillLayer(2, btFlat);
  RebuildLayerLists();

  // File name, caption and folders.
  SplashStep(KStepSystems, 10);
  FileName = KUntitledMap;
  setWindowTitle(ToQ(KCaptionPrefix + FileName));
  WorkDir = Path(KDataDir);
  LoadDir = WorkDir;
  SaveDir = WorkDir;

  // Light, shadow, side panel and grid switches.
  MainMap->BumpMode = false;
  LightOn = false;
  ShadowOn = true;
  AnimateShadow = false;
  MoveShadow = true;
  SidePanelOn = true;
  SpeedButton23->SetDown(true);
  GridOn = true;
  SpeedButton17->SetDown(true);
  ShowSwitches();
  MarkTexturePanelDirty();
  MarkBlockPaletteDirty();

  // Plants and billboards.
  Plants = new TiPlant();
  Plants->LoadTextures(Path(KPlantsDir));
  MainMap->Plants = Plants;
  ListBoxObjs->SetItemIndex(0);
  ListBox2Dobjs->ClearItems();
  Plants->LoadObjects2D(Path(KObjects2DDir), KObjects2DList);
  // One item per object number, so item i is billboard i + 1.
  for (int K = 1; K <= std::min(Plants->Obj2DCount, MaxObjects2D); ++K) ListBox2Dobjs->AddItem(Plants->Obj2DName[K]);

  // Sea and avatar animation.
  SplashStep(KStepEnvironments, 10);
  Sea = new Tseawave();
  {
    const std::string File = FindStartFile(KAnimatorFile);
    try {
      Animator->LoadFromFile(File);
    } catch (const std::exception& E) {
      ShowDataMessage("Avatar animation \"" + File + "\" cannot be read; walk mode shows no avatar. (" +
                      E.what() + ")");
    }
  }

  // Zoom percentages.
  {
    std::vector<std::string> Zoom;
    for (int P = 10; P <= 90; P += 10) Zoom.push_back(std::to_string(P));
    for (int P = 100; P <= 1000; P += 100) Zoom.push_back(std::to_string(P));
    ComboBoxZoom->SetItems(Zoom);
    ComboBoxZoom->SetText("100");
  }

  // Activation routing: rendering stops while another application is active.
  QObject::disconnect(FAppStateRoute);
  FAppStateRoute = connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState S) {
    if (Destroying) return;
    RunGuarded([&] {
      if (S == Qt::ApplicationActive)
        FormActivate();
      else
        FormDeactivate();
    });
  });
  ShowReady();

  // Tab, edit mode and mark.
  SplashStep(KStepControls, 10);
  PageControl1->SetActivePageIndex(PageControl1->indexOf(TabSheet4));
  SetTool(KEditCells);
  ResetMark();

  // Bump mapping needs the register combiners.
  if (!CombinersAvailable()) Bump1->setEnabled(false);

  // The frame clock.
  RenderEnabled = true;
  Timer1->start();
  FirstTick = true;
  LayerListGuard = false;

  // Fog and shadow colours.
  FogColor = Vec3Make(0.5f, 0.62f, 0.7f);
  FogDensity = 0.04375f;
  ShadowColor = TShadowColor{1, 1, 1};
  ShadowDensity = 0.4f;

  // The move-screen tool.
  SpeedButton20Click();
  PageControl1->SetActivePageIndex(PageControl1->indexOf(TabSheet4));

  // The view's place.
  CentreView();

  // Reflection.
  CubeTex = 0;
  ReflectionOn = false;

  // The export dialog.
  SplashStep(KStepLaunching, 10);
  SaveDialogEXP3DS->Filter = QtFileFilter(KExportFilter);

  // The splash closes.
  if (FormSplash) {
    FormSplash->Advance(10);
    FormSplash->close();
    TFormSplash* Splash = FormSplash;
    FormSplash = nullptr;
    delete Splash;
  }
}

void TForm1::FormDestroy() {
  if (CubeTex != 0) {
    SelectGLContext(0);
    if (GLReady) {
      const GLuint Name = CubeTex;
      glDeleteTextures(1, &Name);
    }
    CubeTex = 0;
  }
  Destroying = true;
  QObject::disconnect(FAppStateRoute);
  if (Timer1) Timer1->stop();
  RenderEnabled = false;
  MainMap.reset();
  ClipboardMap.reset();
  ComponentMap.reset();
  delete Animator;
  Animator = nullptr;
  delete Plants;
  Plants = nullptr;
  delete Sea;
  Sea = nullptr;
  SelectGLContext(2);
  CloseSecondGL();
  SelectGLContext(0);
  DeleteGLFont(KFontSlot);
  CloseGL();
}

void TForm1::FormResize() {
  if (!PanelScreen) return;
  ApplyProjection();
  MarkTexturePanelDirty();
  MarkBlockPaletteDirty();
}

void TForm1::LoadTextureCatalogue(bool MakeBump) {
  if (!MainMap) return;
  // Uploads go to the share group through the main view's context.
  SelectGLContext(0);
  const std::string Start = StartFolder();
  TTextureWrapper& Colors = *MainMap->ColorTextures;
  TTextureWrapper& Bumps = *MainMap->BumpTextures;

  // Empty sets and group lists.
  MainMap->Textures->Clear();
  Colors.Clear();
  Bumps.Clear();

  // Normal maps that cannot be written are reported once, after all the others.
  int BumpFailures = 0;
  std::string FirstBumpFailure;
  auto MakeBumpImage = [&](const std::string& Src, const std::string& Dst) {
    try {
      MakeNormalMapFile(Src, Dst);
    } catch (const std::exception& E) {
      if (BumpFailures++ == 0) FirstBumpFailure = E.what();
    }
  };

  auto LoadAndUpload = [](TTextureS& Set, const std::string& Folder) {
    Set.LoadImages(Folder);
    if (GLReady) Set.UploadImages();
  };

  // The system group.
  {
    const int G = Colors.AddGroup("map00", KTexturesDir, 0, 999, 0);
    Bumps.AddGroup("map00", KTexturesDir, 0, 999, 0);
    TTextureS& Color = *Colors.Set(G);
    TTextureS& Bump = *Bumps.Set(G);
    const std::string Folder = PathJoin(Start, KTexturesDir);
    for (int E = 1; E <= KSystemEntries; ++E) Color.Add(SystemTextureName(E), "", "");
    if (MakeBump)
      for (const char* Name : KSystemSources)
        MakeBumpImage(PathJoin(Folder, std::string(Name) + ".bmp"),
                      PathJoin(Folder, KBumpPrefix + std::string(Name) + ".bmp"));
    for (int E = 1; E <= KSystemEntries; ++E) Bump.Add(KBumpPrefix + SystemTextureName(E) + ".bmp", "", "");
    LoadAndUpload(Color, Folder);
    LoadAndUpload(Bump, Folder);
  }

  // The eight listed groups; one line counter runs over all lists.
  int LinesRead = 0;
  for (int N = 1; N <= 8; ++N) {
    const std::string Name = "map0" + std::to_string(N);
    const std::string Dir = KTexturesDir + Name + "/";
    const int G = Colors.AddGroup(Name, Dir, N * 1000, N * 1000 + 999, N * 1000);
    Bumps.AddGroup(Name, Dir, N * 1000, N * 1000 + 999, N * 1000);
    TTextureS& Color = *Colors.Set(G);
    TTextureS& Bump = *Bumps.Set(G);

    const std::string ListPath = PathJoin(Start, Dir + KTextureListFile);
    const auto ListFile = ResolveChildFile(Start, Dir + KTextureListFile);
    std::string Text;
    bool Readable = false;
    if (ListFile) {
      try {
        const std::vector<uint8_t> Bytes = ReadWholeFile(*ListFile);
        Text.assign(Bytes.begin(), Bytes.end());
        Readable = true;
      } catch (const std::exception&) {
      }
    }
    if (!Readable) {
      ShowDataMessage("Texture list \"" + ListPath + "\" cannot be read; the texture set " + Name +
                      " stays empty.");
      continue;
    }
    const std::string Folder = ExtractFileDir(*ListFile);
    bool FullShown = false;
    for (const TTextureListLine& L : ParseTextureList(Text)) {
      if (++LinesRead % KLinesPerSplashStep == 0) SplashStep(KStepTextures, 1);
      if (!L.IsName) continue;
      // A full set says so once (through Add) and takes no further names.
      if (Color.Count >= MaxTextures) {
        if (!FullShown) Color.Add(L.Name, "", "");
        FullShown = true;
        continue;
      }
      Color.Add(L.Name, "", "");
      if (MakeBump && IsSafeChildName(L.Name))
        MakeBumpImage(PathJoin(Folder, L.Name + ".bmp"), PathJoin(Folder, KBumpPrefix + L.Name + ".bmp"));
      Bump.Add(KBumpPrefix + L.Name, "", "");
    }
    LoadAndUpload(Color, Folder);
    LoadAndUpload(Bump, Folder);
  }

  if (BumpFailures > 0)
    ShowDataMessage(std::to_string(BumpFailures) + " bump image(s) could not be written; the first: " +
                    FirstBumpFailure);

  // Sky and sea pictures. Names of earlier calls stay: copies of the groups may still use them.
  if (GLReady) {
    BackgroundTex = LoadTexture(FindStartFile(KBackgroundFile), 0, KBackgroundMode);
    EnvironmentTex = LoadTexture(FindStartFile(KEnvironmentFile), 0, KBackgroundMode);
  }

  // The system set's names.
  {
    const TTextureS& System = *Colors.Set(1);
    std::vector<std::string> Names;
    for (int E = 1; E <= System.Count; ++E) Names.push_back(System.Entries[E][0].Name);
    ListBoxTexture->SetItems(Names);
  }

  // The texture picker follows.
  ComboBoxMapSelTextureChange();
}

void TForm1::RebuildLayerLists() {
  if (!MainMap) return;
  const int D0 = MainMap->Map.D0;
  // Item k of each list is storage layer D0 - k; the ground layer is not listed.
  std::vector<std::string> Items;
  for (int N = D0 - 1; N >= 1; --N) Items.push_back("Layer " + std::to_string(N));
  auto VisibleAt = [&](int K) { return MainMap->IsLayerVisible(D0 - K); };

  // The check marks follow the layers' visibility.
  CheckListBoxLayer->SetItems(Items);
  for (int K = 0; K < static_cast<int>(Items.size()); ++K) CheckListBoxLayer->SetChecked(K, VisibleAt(K));

  // The edit layer keeps its place counted from the bottom.
  const int Noted = ComboBoxEditLayer->ItemIndex() == -1 ? -99 : ComboBoxEditLayer->Count() - ComboBoxEditLayer->ItemIndex();
  ComboBoxEditLayer->SetItems(Items);
  if (Noted == -99) {
    ComboBoxEditLayer->SetItemIndex(ComboBoxEditLayer->Count() - 1);
    EditLayer = 2;
  } else {
    ComboBoxEditLayer->SetItemIndex(ComboBoxEditLayer->Count() - Noted);
  }

  // Image 3 marks a visible layer, 0 a hidden one.
  ComboBoxEx1->SetItems({});
  for (int K = 0; K < static_cast<int>(Items.size()); ++K) {
    const int Image = VisibleAt(K) ? 3 : 0;
    ComboBoxEx1->AddItemEx(Items[K], Image, Image);
  }
  ComboBoxEx1->SetItemIndex(ComboBoxEditLayer->ItemIndex());

  // The edit layer, then the history list (which rebuilds these lists itself).
  ComboBoxEditLayerChange();
  if (!LayerListGuard) RefreshHistoryList();
}

void TForm1::SplashStep(const std::string& Text, int Amount) {
  if (FormSplash) FormSplash->Step(Text, Amount);
}

void TForm1::ApplyProjection() {
  if (!PanelScreen || !GLReady) return;
  SelectGLContext(0);
  SetPerspective(PanelScreen->PixelWidth(), PanelScreen->PixelHeight(), Fov);
}

void TForm1::MarkTexturePanelDirty() { TexturePanelDirty = true; }
void TForm1::MarkBlockPaletteDirty() { PaletteDirty = true; }
