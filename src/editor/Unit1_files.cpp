// The File commands New, Save, Load and Exit, and the per-map settings file
// that keeps each map's camera beside it. A save or load that fails changes
// nothing; every command ends with the caption, the cursor and "Ready.".
#include <algorithm>
#include <bit>
#include <optional>
#include <string>

#include "editor/Unit1.h"
#include "editor/UnitOptions.h"
#include "editor/umapsettings.h"
#include "editor/unitnewmap.h"
#include "platform/uapplication.h"
#include "platform/uquestion.h"
#include "raster/ubinstream.h"
#include "raster/uerrors.h"
#include "raster/ufileutil.h"

namespace {

// The field-of-view menu item of a whole number of degrees.
TMenuItem* FovItem(TForm1& F, int Degrees) {
  switch (Degrees) {
    case 30: return F.N301;
    case 45: return F.N451;
    case 60: return F.N601;
    case 75: return F.N751;
    case 90: return F.N901;
    default: return F.Default1;
  }
}

// Whether the file at Path begins with Map's header: its signature and
// version. Empty when the file cannot be read at all: a name that is no
// regular file (a folder, a FIFO, a link that leads nowhere) is opened by the
// checked opener only, which never waits on it, so the reader's own reason
// stands.
std::optional<bool> BeginsWithHeader(const TObjRoot& Map, const std::string& Path) {
  std::string Header = Map.GetSignature();
  Header.resize(TObjRoot::SignatureLength, ' ');
  const uint32_t Version = std::bit_cast<uint32_t>(Map.GetVersion());
  for (int B = 0; B < 4; ++B) Header += static_cast<char>((Version >> (8 * B)) & 0xFF);
  try {
    TFileSource In(Path);
    if (In.Size() < Header.size()) return false;
    std::string Head(Header.size(), '\0');
    In.ReadExact(0, Head.data(), Head.size());
    return Head == Header;
  } catch (const EInOutError&) {
    return std::nullopt;
  }
}

}  // namespace

void TForm1::LoadMapFile(Tblock3d& Map, const std::string& Path, const std::string& Kind) {
  try {
    Map.LoadFromFile(Path);
  } catch (const EInOutError&) {
    if (BeginsWithHeader(Map, Path).value_or(true)) throw;
    throw EInOutError("\"" + ExtractFileName(Path) + "\" is not a " + Kind + " file, so it was not loaded.");
  }
}

bool TForm1::QuerySaveChanges() {
  if (!MainMap || !MainMap->IsModified()) return true;
  switch (AskSaveChanges(this, {"", KSaveChangesPrefix + FileName + "?"})) {
    case TSaveAnswer::Discard: return true;
    case TSaveAnswer::Cancel: return false;
    case TSaveAnswer::Save: break;
  }
  // A failed save shows its error and stops the command, as Cancel does.
  RunGuarded([&] {
    if (MapPath.empty())
      Save1Click();
    else
      SaveMapTo(MapPath);
  });
  return !MainMap->IsModified();
}

void TForm1::New1Click() {
  if (!QuerySaveChanges()) return;
  TFormNewMap& Dialog = NewMapForm();
  if (!Dialog.Execute(KNewMapCaption)) return;
  Tblock3d& M = *MainMap;
  M.Clear();
  M.SetSize(Dialog.MapLayers + 1, Dialog.MapWidth, Dialog.MapHeight);
  M.AfterResize();
  M.FillLayer(2, 1);
  // Undo must never write an image of the old size into the new map.
  M.History->Clear();
  M.MarkUnmodified();
  MapPath.clear();
  RebuildLayerLists();

  CentreView();
  ResetMark();
  FileName = KUntitledMap;
  setWindowTitle(ToQ(KCaptionPrefix + FileName));
}

void TForm1::Save1Click() {
  SaveDialog1.InitialDir = SaveDir;
  SaveDialog1.FileName = FileName;
  if (!SaveDialog1.Execute(this)) {
    // A cancelled command also ends with the caption, the cursor and "Ready.".
    TBusyGuard Busy{*this, true};
    return;
  }
  SaveMapTo(SaveDialog1.FileName);
}

void TForm1::SaveMapTo(const std::string& Path) {
  // The command ends with the caption, the cursor and "Ready.", also when
  // it fails.
  TBusyGuard Busy{*this, true};
  Busy.Working("Saving " + Path + " ..", Qt::WaitCursor);

  MainMap->SetIncludeTextureData(OptionsForm().CheckBoxIncludeTexture->Checked());
  // A failed save keeps the old file, the history and the name.
  MainMap->SaveToFile(Path);
  MapPath = Path;
  FileName = ExtractFileName(Path);
  SaveDir = ExtractFileDir(Path);

  TMapSettings S;
  S.X = CameraTarget.X;
  S.Y = CameraTarget.Y;
  S.Z = CameraTarget.Z;
  S.ViewScale = ViewScale;
  S.Gx = gx;
  S.Gy = gy;
  S.Fov = Fov;
  S.Layer = EditLayer;
  // The map is saved by now: a settings file that cannot be written (its name
  // may be longer than the map's, past what the folder takes) says so.
  try {
    SaveMapSettings(MapSettingsPath(Path), S);
  } catch (const EInOutError& E) {
    throw EInOutError("The map was saved, but not its camera. " + std::string(E.what()));
  }
}

void TForm1::Load1Click() {
  if (!QuerySaveChanges()) return;
  TBusyGuard Busy{*this, true};
  OpenDialog1.InitialDir = LoadDir;
  OpenDialog1.FileName.clear();
  if (!OpenDialog1.Execute(this)) return;
  const std::string Path = OpenDialog1.FileName;
  Busy.Working("Loading " + Path + " ..", Qt::WaitCursor);

  // The map takes the file only when all of it has been read; a failure
  // leaves the map, its history, the marks and the name as they were.
  LoadMapFile(*MainMap, Path, "map");
  MapPath = Path;
  ResetMark();
  FileName = ExtractFileName(Path);
  LoadDir = ExtractFileDir(Path);
  ShowTexturesAnew();  // the map's texture sets are the file's now
  if (OptionsForm().CheckBoxReloadTexture->Checked()) LoadTextureCatalogue(false);

  const TMapSettings S = LoadMapSettings(MapSettingsPath(Path));
  CameraTarget = Vec3Make(S.X, S.Y, S.Z);
  ViewScale = S.ViewScale;
  gx = S.Gx;
  gy = S.Gy;
  Fov = S.Fov;
  RebuildLayerLists();
  setWindowTitle(ToQ(KCaptionPrefix + FileName));

  ApplyProjection();
  FovItem(*this, TruncClamped(Fov))->SetChecked(true);
  // The zoom list holds whole percentages; the smallest is 1 %, so a tiny
  // scale still leaves a view. The scale is a single-precision value (70 %
  // is kept as 0.69999999): a thousandth of a percent covers that error
  // before the fraction is cut, so that a save and a load keep the zoom.
  ComboBoxZoom->SetText(std::to_string(std::max(1, TruncClamped(static_cast<double>(ViewScale) * 100 + 0.001))));
  ComboBoxZoomChange();

  EditLayer = S.Layer;
  const long long Item = static_cast<long long>(MainMap->Map.D0) - EditLayer;
  ComboBoxEditLayer->SetItemIndex(Item >= 0 && Item < ComboBoxEditLayer->Count() ? static_cast<int>(Item) : -1);
  ComboBoxEditLayerChange();
}

void TForm1::Exit1Click() { close(); }
