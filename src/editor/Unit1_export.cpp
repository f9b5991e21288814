// The export command: what the view shows around the camera target as a 3DS
// mesh with its textures beside it as BMP files, and the branches of the
// dialog's other filter entries (DirectX text mesh, cube faces, screenshots,
// large pictures).
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <unordered_set>

#include "editor/Unit1.h"
#include "export/umorlan.h"
#include "export/uvogobj.h"
#include "platform/uglpanel.h"
#include "raster/uerrors.h"
#include "raster/ufileutil.h"
#include "view/uglview.h"
#include "view/utextures.h"

namespace {

// Texture copies go into the export file's own folder.
constexpr const char* KExportTextureSubfolder = "";
constexpr const char* KExportMaterialPrefix = "mat";
constexpr const char* KExportTextureExt = ".bmp";
// Extensions a slot name may carry that the texture file does not keep.
constexpr const char* KImageExtensions[] = {".bmp", ".jpg", ".jpeg", ".png"};

// The passes of the frame's shadow pass: blocks only, so neither placed
// objects nor the bump pass are captured.
constexpr Tblock3d::TDrawPass KExportPass{true, false, true};

struct TPictureSize {
  int Filter, Width, Height;
};
constexpr TPictureSize KPictureSizes[] = {
    {efImage640, 640, 480}, {efImage1024, 1024, 768}, {efImage2048, 2048, 1536}};

std::string LowerCase(std::string S) {
  for (char& C : S) C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
  return S;
}

bool IsSafeNameChar(char C) {
  return (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z') || (C >= '0' && C <= '9') || C == '_' || C == '-';
}

// The map's export fields for one capture; put back however the capture ends.
class TExportCapture {
public:
  TExportCapture(Tblock3d& Map, TVogObj& Target) : FMap(Map) {
    FMap.ExportMode = true;
    FMap.ExportTarget = &Target;
  }
  ~TExportCapture() {
    FMap.ExportMode = false;
    FMap.ExportTarget = nullptr;
  }
  TExportCapture(const TExportCapture&) = delete;
  TExportCapture& operator=(const TExportCapture&) = delete;

private:
  Tblock3d& FMap;
};

// The export unit's current object while a writer runs.
class TCurrentExportObject {
public:
  explicit TCurrentExportObject(TVogObj& Obj) { ExportObject = &Obj; }
  ~TCurrentExportObject() { ExportObject = nullptr; }
  TCurrentExportObject(const TCurrentExportObject&) = delete;
  TCurrentExportObject& operator=(const TCurrentExportObject&) = delete;
};

void MakeMainViewCurrent() {
  if (GLReady && MainWindow) MainWindow->MakeCurrent();
}

}  // namespace

std::string TExportTextureNames::Take(const std::string& SlotName) {
  std::string Base = SlotName;
  const size_t Sep = Base.find_last_of("/\\");
  if (Sep != std::string::npos) Base.erase(0, Sep + 1);
  const std::string Ext = LowerCase(ExtractFileExt(Base));
  for (const char* E : KImageExtensions)
    if (Ext == E) Base.erase(Base.size() - Ext.size());
  for (char& C : Base)
    if (!IsSafeNameChar(C)) C = '_';
  if (Base.empty()) Base = "tex";
  if (Base.size() > KLength) Base.resize(KLength);

  std::string Name = Base;
  for (int N = 1; std::find(FTaken.begin(), FTaken.end(), LowerCase(Name)) != FTaken.end(); ++N) {
    const std::string Tail = "~" + std::to_string(N);
    Name = Base.substr(0, KLength - std::min(Tail.size(), KLength)) + Tail;
  }
  FTaken.push_back(LowerCase(Name));
  return Name;
}

void SaveCubeFacePicture(const std::string& FileName, bool AsBmp) {
  if (AsBmp)
    SaveViewBmpFlipped(FileName);
  else
    SaveViewJpgFlipped(FileName);
}

void TForm1::Export1Click() {
  ButtonExport3ds->Click();
  ApplyProjection();
}

void TForm1::ButtonExport3dsClick() {
  TFileDialog& D = *SaveDialogEXP3DS;
  if (!D.InitialDir.empty() && D.InitialDir.front() != '/') D.InitialDir = PathJoin(StartFolder(), D.InitialDir);
  if (!D.Execute(this)) return;
  ExportByFilter(D.FilterIndex, ExtractFileDir(D.FileName) + "/", ExtractFileName(D.FileName));
}

void TForm1::ExportByFilter(int FilterIndex, const std::string& Folder, const std::string& Name) {
  // The chosen folder must exist, as for Save: nothing is written, no folder made.
  CheckSaveFolder(Folder + Name);
  switch (FilterIndex) {
    case efMesh3DS:
    case efMeshX:
      ExportMesh(FilterIndex == efMeshX, Folder, Name);
      return;
    case efCubeBmp:
    case efCubeJpg:
      ExportCubeFaces(Folder + ChangeFileExt(Name, ""), FilterIndex == efCubeBmp);
      return;
    case efScreenBmp:
    case efScreenJpg:
      if (!PanelScreen) return;
      MakeMainViewCurrent();
      SetPerspective(PanelScreen->PixelWidth(), PanelScreen->PixelHeight(), Fov);
      if (FilterIndex == efScreenBmp)
        SaveViewBmp(Folder + ChangeFileExt(Name, ".bmp"));
      else
        SaveViewJpg(Folder + ChangeFileExt(Name, ".jpg"));
      return;
    default:
      break;
  }
  for (const TPictureSize& P : KPictureSizes) {
    if (P.Filter != FilterIndex || !PanelScreen) continue;
    MakeMainViewCurrent();
    ViewFov = Fov;
    SetPerspective(PanelScreen->PixelWidth(), PanelScreen->PixelHeight(), Fov);
    FrameFrozen = true;
    try {
      RenderToFile(P.Width, P.Height, Folder + ChangeFileExt(Name, ".bmp"), [this] { RenderNow(); });
    } catch (...) {
      FrameFrozen = false;
      SetPerspective(PanelScreen->PixelWidth(), PanelScreen->PixelHeight(), Fov);
      throw;
    }
    FrameFrozen = false;
    SetPerspective(PanelScreen->PixelWidth(), PanelScreen->PixelHeight(), Fov);
  }
}

void TForm1::ExportMesh(bool AsX, const std::string& Folder, const std::string& Name) {
  if (!MainMap) return;
  // The texture subfolder inside the export folder (none today) is made when missing.
  const std::string TextureDir = Folder + KExportTextureSubfolder;
  std::error_code Ec;
  if (!std::filesystem::is_directory(TextureDir, Ec)) {
    std::filesystem::create_directories(TextureDir, Ec);
    if (Ec) throw EInOutError("Cannot create the folder \"" + TextureDir + "\": " + Ec.message());
  }

  auto Obj = std::make_unique<TVogObj>();
  Obj->SurfObj.BeginObject();
  Tblock3d& M = *MainMap;
  {
    TExportCapture Capture(M, *Obj);
    Obj->Dots.AllowDuplicates = true;
    MakeMainViewCurrent();
    const bool WalkTransparent = WalkOn && CheckBoxWalkModeTransparent->Checked();
    M.Draw(CameraTarget, KExportPass, WalkTransparent, false);
    Obj->SurfObj.EndObject();
  }

  ClearMaterials();
  ExportMaterials(*Obj, TextureDir);

  // The view's x runs the other way in the mesh's frame.
  Obj->Dots.Scale(-1, 1, 1);
  Obj->Faces.ComputeNormals();

  TCurrentExportObject Current(*Obj);
  if (AsX)
    ExportX(*Obj, Folder + Name, true);
  else
    Export3DS(Folder + Name, true);
}

void TForm1::ExportMaterials(TVogObj& Obj, const std::string& TextureDir) {
  const TTextureWrapper& Colors = *MainMap->ColorTextures;
  TExportTextureNames Names;
  // Textures looked at already that got no material (no group holds them,
  // or their name was refused): asked and told once.
  std::unordered_set<int32_t> Passed;
  for (int32_t I = 1; I <= Obj.SurfObj.Count; ++I) {
    const TSurfObjRec& R = Obj.SurfObj.Object(I);
    for (int32_t F = R.FirstFace; F <= R.LastFace; ++F) {
      const int32_t T = Obj.Faces.Faces[F].TextureId;
      if (T <= 0 || FindMaterialByTexture(T) >= 0 || Passed.count(T)) continue;
      // The table is full: no file is written for a material it cannot hold.
      if (MaterialCount >= MaxMaterials) return;
      int Group = -1;
      const int E = Colors.FindTexName(static_cast<TGLTexName>(T), Group);
      const TTextureS* Set = E == -1 ? nullptr : Colors.Set(Group);
      if (!Set) {
        Passed.insert(T);
        continue;
      }
      const std::string& SlotName = Set->Slot(E, 0).Name;
      std::string File;
      if (!SlotName.empty()) {
        if (!IsSafeChildName(SlotName)) {
          ShowUnsafeTextureName(SlotName);
          Passed.insert(T);
          continue;
        }
        File = Names.Take(SlotName) + KExportTextureExt;
        if (!Set->SaveEntryBmpAs(E, 0, PathJoin(TextureDir, File))) File.clear();
      }
      AddMaterial(KExportMaterialPrefix + std::to_string(MaterialCount), File, "", T);
    }
  }
}
