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
#include <functional>
#include <string_view>
#include <unordered_set>

#include "editor/Unit1.h"
#include "editor/usplash.h"
#include "platform/uapplication.h"
#include "platform/uglpanel.h"
#include "raster/ubinstream.h"
#include "raster/uerrors.h"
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

// A sky or sea picture; one that is there but gives no picture is named with the reason.
GLuint LoadStartPicture(const char* Relative) {
  const std::string File = FindStartFile(Relative);
  std::string Why;
  const GLuint Tex = LoadTexture(File, 0, KBackgroundMode, &Why);
  if (!Why.empty()) ShowDataMessage("Picture \"" + PrintableName(File) + "\" cannot be loaded: " + Why);
  return Tex;
}

}  // namespace

void ForEachTextureListLine(std::string_view Text, const std::function<void(const TTextureListLine&)>& Visit) {
  size_t At = 0;
  TTextureListLine L;
  while (At < Text.size()) {
    size_t End = Text.find('\n', At);
    if (End == std::string_view::npos) End = Text.size();
    std::string_view Line = Text.substr(At, End - At);
    while (!Line.empty() && (Line.back() == '\r' || Line.back() == ' ' || Line.back() == '\t')) Line.remove_suffix(1);
    L.IsName = !Line.empty() && Line[0] != ';';
    if (L.IsName)
      L.Name.assign(Line);
    else
      L.Name.clear();
    Visit(L);
    At = End + 1;
  }
}

std::vector<TTextureListLine> ParseTextureList(const std::string& Text) {
  std::vector<TTextureListLine> Lines;
  ForEachTextureListLine(Text, [&](const TTextureListLine& L) { Lines.push_back(L); });
  return Lines;
}

// --- Pieces of the start-up -----------------------------------------------------

namespace {

// Both rendering contexts. Before the views are shown this runs on the shared
// offscreen context, so what is uploaded serves both views later.
void CreateRenderingContexts(TForm1& F) {
  InitGL(F.PanelScreen, F.PanelScreen->PixelWidth(), F.PanelScreen->PixelHeight());
  SetDefaultGLState();
  InitSecondGL(F.PanelBlock, F.PanelBlock->PixelWidth(), F.PanelBlock->PixelHeight());
  ResizeSecondGL(F.PanelBlock->PixelWidth(), F.PanelBlock->PixelHeight());
  SelectGLContext(2);
  SelectGLContext(0);
}

void StartBlockPalette(TForm1& F) {
  F.PanelBlock->setCursor(Qt::PointingHandCursor);
  TScrollBar& Bar = *F.ScrollBarBlock;
  Bar.SetPageSize(1);
  Bar.SetMin(0);
  Bar.SetMax(23);
  Bar.SetPosition(0);
  Bar.SetPageSize(4);
  F.PaletteFirst = 0;
  F.PaletteHover = 0;
  F.PaletteSelected = 1;
}

// The avatar and the three maps; the clipboard and the component share the
// main map's textures and keep no history.
void CreateMaps(TForm1& F) {
  F.Animator = new TAnimator();
  F.MainMap = TObjRoot::Create<Tblock3d>();
  F.MainMap->EnableHistory();
  F.ClipboardMap = TObjRoot::Create<Tblock3d>();
  F.ClipboardMap->DisableHistory();
  F.ClipboardMap->Clear();
  F.ClipboardMap->CopyTexturesFrom(*F.MainMap);
  F.ComponentMap = TObjRoot::Create<Tblock3d>();
  F.ComponentMap->DisableHistory();
  F.ComponentMap->Clear();
  F.ComponentMap->SetSize(2, 1, 1);
  F.ComponentMap->CopyTexturesFrom(*F.MainMap);
}

void StartCamera(TForm1& F) {
  F.gx = 30;
  F.gy = 30;
  F.ViewScale = 1;
  F.FrameFrozen = false;
  F.CameraTarget = Vec3Make(5, 0.5f, 5);
  F.LastX = 0;
  F.LastY = 0;
  F.MouseButtons = KMouseNone;
  F.TrackBarScaleChange();
}

// Light, shadow, side panel and grid, with their buttons and menu checks.
void StartSwitches(TForm1& F) {
  F.MainMap->BumpMode = false;
  F.LightOn = false;
  F.ShadowOn = true;
  F.AnimateShadow = false;
  F.MoveShadow = true;
  F.SidePanelOn = true;
  F.SpeedButton23->SetDown(true);
  F.GridOn = true;
  F.SpeedButton17->SetDown(true);
  F.ShowSwitches();
  F.MarkTexturePanelDirty();
  F.MarkBlockPaletteDirty();
}

// Plants and billboards; item i of the billboard list is billboard i + 1.
void LoadPlants(TForm1& F) {
  F.Plants = new TiPlant();
  F.Plants->LoadTextures(Path(KPlantsDir));
  F.MainMap->Plants = F.Plants;
  F.ListBoxObjs->SetItemIndex(0);
  F.ListBox2Dobjs->ClearItems();
  F.Plants->LoadObjects2D(Path(KObjects2DDir), KObjects2DList);
  for (int K = 1; K <= std::min(F.Plants->Obj2DCount, MaxObjects2D); ++K)
    F.ListBox2Dobjs->AddItem(F.Plants->Obj2DName[K]);
}

// The sea and the avatar's animation; without the animation walk mode shows
// no avatar.
void CreateSeaAndAvatar(TForm1& F) {
  F.Sea = new Tseawave();
  const std::string File = FindStartFile(KAnimatorFile);
  try {
    F.Animator->LoadFromFile(File);
  } catch (...) {
    ShowDataMessage("Avatar animation \"" + File + "\" cannot be read; walk mode shows no avatar. (" +
                    FailureReason(std::current_exception()) + ")");
  }
}

// 10 .. 90 by tens, then 100 .. 1000 by hundreds; the text 100.
void FillZoomList(TForm1& F) {
  std::vector<std::string> Zoom;
  for (int P = 10; P <= 90; P += 10) Zoom.push_back(std::to_string(P));
  for (int P = 100; P <= 1000; P += 100) Zoom.push_back(std::to_string(P));
  F.ComboBoxZoom->SetItems(Zoom);
  F.ComboBoxZoom->SetText("100");
}

void CloseSplash() {
  if (!FormSplash) return;
  FormSplash->Advance(10);
  FormSplash->close();
  TFormSplash* Splash = FormSplash;
  FormSplash = nullptr;
  delete Splash;
}

}  // namespace

void TForm1::FormCreate() {
  // 1. Begin.
  Destroying = false;
  SplashStep(KStepInitialize, 5);
  // 2. Both rendering contexts.
  CreateRenderingContexts(*this);
  // 3. The block palette.
  StartBlockPalette(*this);
  // 4. The avatar and the three maps.
  SplashStep(KStepClipboard, 5);
  CreateMaps(*this);
  // 5. The bitmap font.
  AddGLFont(KFontSlot, KFontFace, KFontHeight, true);
  SelectGLFont(KFontSlot);
  // 6. The texture combos.
  SplashStep(KStepMapItems, 5);
  ComboBoxMapSelTexture->SetItems(KTextureSetItems);
  ComboBoxMapSelTexture->SetItemIndex(1);
  ComboBoxSetTexture->SetItemIndex(0);
  // 7. The texture catalogue.
  SplashStep(KStepTextures, 5);
  LoadTextureCatalogue(false);
  for (Tblock3d* M : {MainMap.get(), ClipboardMap.get(), ComponentMap.get()}) M->SetIncludeTextureData(false);
  // 8. Walk, view and block defaults, and the layer lists.
  SplashStep(KStepDefaults, 10);
  // The block list starts on the shape the palette shows selected, so that
  // "BlockEdit" before any pick places that shape rather than clearing cells.
  ListBoxBlockType->SetItemIndex(PaletteSelected);
  WalkOn = false;
  WalkKind = 0;
  WalkHeading = 0;
  Fov = 45;
  BlockDirection = 0;
  RebuildLayerLists();
  // 9. The camera.
  StartCamera(*this);
  // 10. The default map: cleared, with flat ground on storage layer 2.
  MainMap->Clear();
  MainMap->FillLayer(2, btFlat);
  RebuildLayerLists();
  // 11. File name, caption and folders.
  SplashStep(KStepSystems, 10);
  FileName = KUntitledMap;
  setWindowTitle(ToQ(KCaptionPrefix + FileName));
  WorkDir = LoadDir = SaveDir = Path(KDataDir);
  // 12. The switches.
  StartSwitches(*this);
  // 13. Plants and billboards.
  LoadPlants(*this);
  // 14. Sea and avatar animation.
  SplashStep(KStepEnvironments, 10);
  CreateSeaAndAvatar(*this);
  // 15. Zoom percentages.
  FillZoomList(*this);
  // 16. Activation routing: rendering stops while another application is active.
  QObject::disconnect(FAppStateRoute);
  FAppStateRoute = connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState S) {
    if (Destroying) return;
    RunGuarded([&] { S == Qt::ApplicationActive ? FormActivate() : FormDeactivate(); });
  });
  ShowReady();
  // 17. Tab, edit mode and mark.
  SplashStep(KStepControls, 10);
  PageControl1->SetActivePageIndex(PageControl1->indexOf(TabSheet4));
  SetTool(KEditCells);
  ResetMark();
  // 18. Bump mapping needs the register combiners.
  if (!CombinersAvailable()) Bump1->setEnabled(false);
  // 19. The frame clock.
  RenderEnabled = true;
  Timer1->start();
  FirstTick = true;
  LayerListGuard = false;
  // 20. Fog and shadow colours.
  FogColor = Vec3Make(0.5f, 0.62f, 0.7f);
  FogDensity = 0.04375f;
  ShadowColor = TShadowColor{1, 1, 1};
  ShadowDensity = 0.4f;
  // 21. The move-screen tool, on the "Block" tab.
  SpeedButton20Click();
  PageControl1->SetActivePageIndex(PageControl1->indexOf(TabSheet4));
  // 22. The view's place.
  CentreView();
  // 23. Reflection.
  CubeTex = 0;
  ReflectionOn = false;
  // 24. The export dialog.
  SplashStep(KStepLaunching, 10);
  SaveDialogEXP3DS->Filter = QtFileFilter(KExportFilter);
  // 25. The splash closes.
  CloseSplash();
}

void TForm1::FormDestroy() {
  if (CubeTex != 0) {
    SelectGLContext(0);
    if (GLReady) DeleteGLTexture(CubeTex);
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
  // The renderer's meshes and buffers go with the main context they live in.
  if (GLReady) MapRenderer.Release();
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
  // What the maps draw now: once the catalogue is rebuilt, the copies follow
  // it place by place and the textures nothing draws any more are deleted.
  const TTexNamePlaces OldColors = TexNamePlaces(Colors), OldBumps = TexNamePlaces(Bumps);
  std::vector<TGLTexName> OldNames;
  for (const Tblock3d* M : {MainMap.get(), ClipboardMap.get(), ComponentMap.get()})
    if (M) M->CollectTexNames(OldNames);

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
    } catch (...) {
      if (BumpFailures++ == 0) FirstBumpFailure = FailureReason(std::current_exception());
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
    TMessageGroup SystemMessages("System textures in \"" + PrintableName(Folder) + "\"");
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
    std::string Why = "there is no such file";
    bool Readable = false;
    if (ListFile) {
      try {
        Text = ReadTextFile(*ListFile);
        Readable = true;
      } catch (...) {
        Why = FailureReason(std::current_exception());
      }
    } else if (std::string Problem = ChildFileProblem(Start, Dir + KTextureListFile); !Problem.empty()) {
      Why = std::move(Problem);  // a folder or a looping link of that name, not a missing list
    }
    if (!Readable) {
      ShowDataMessage("Texture list \"" + ListPath + "\" cannot be read; the texture set " + Name +
                      " stays empty. (" + Why + ")");
      continue;
    }
    const std::string Folder = ExtractFileDir(*ListFile);
    // Whatever fails for the names of one list is told in one message.
    TMessageGroup ListMessages("Texture list \"" + PrintableName(*ListFile) + "\"");
    bool FullShown = false;
    ForEachTextureListLine(Text, [&](const TTextureListLine& L) {
      if (++LinesRead % KLinesPerSplashStep == 0) SplashStep(KStepTextures, 1);
      if (!L.IsName) return;
      // A full set says so once (through Add) and takes no further names.
      if (Color.Count >= MaxTextures) {
        if (!FullShown) Color.Add(L.Name, "", "");
        FullShown = true;
        return;
      }
      Color.Add(L.Name, "", "");
      if (MakeBump && IsSafeChildName(L.Name))
        MakeBumpImage(PathJoin(Folder, L.Name + ".bmp"), PathJoin(Folder, KBumpPrefix + L.Name + ".bmp"));
      Bump.Add(KBumpPrefix + L.Name, "", "");
    });
    LoadAndUpload(Color, Folder);
    LoadAndUpload(Bump, Folder);
  }

  if (BumpFailures > 0)
    ShowDataMessage(std::to_string(BumpFailures) + " bump image(s) could not be written; the first: " +
                    FirstBumpFailure);

  // Sky and sea pictures, which only the frame draws.
  if (GLReady) {
    for (auto [Tex, File] : {std::pair{&BackgroundTex, KBackgroundFile}, std::pair{&EnvironmentTex, KEnvironmentFile}}) {
      GLuint Old = *Tex;
      *Tex = LoadStartPicture(File);
      if (Old != 0 && Old != *Tex) DeleteGLTexture(Old);
    }
  }

  // The clipboard and the component (the ghost and the palette) share the
  // catalogue's names by copying: they take the new names in the same
  // places, and what no map holds any more is given back.
  TTexNameMap Renamed;
  MapTexNamesByPlace(OldColors, TexNamePlaces(Colors), Renamed);
  MapTexNamesByPlace(OldBumps, TexNamePlaces(Bumps), Renamed);
  std::unordered_set<TGLTexName> Used;
  {
    std::vector<TGLTexName> Held;
    for (Tblock3d* M : {MainMap.get(), ClipboardMap.get(), ComponentMap.get()})
      if (M) {
        M->RenameTextures(Renamed);
        M->CollectTexNames(Held);
      }
    Used.insert(Held.begin(), Held.end());
  }
  std::vector<TGLTexName> Unused;
  for (const TGLTexName N : OldNames)
    if (!Used.count(N)) Unused.push_back(N);
  if (GLReady) DeleteTextures(Unused);
  MarkBlockPaletteDirty();
  ShowTexturesAnew();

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
void TForm1::MarkBlockPaletteDirty() {
  PaletteDirty = true;
  PaletteDrawn = 0;
}
