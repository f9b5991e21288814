// The material table shared by the 3DS and DirectX writers.
#include "export/umorlan.h"

#include "raster/uerrors.h"
#include "view/utextures.h"

std::array<TMaterial, MaxMaterials + 1> Materials;
int32_t MaterialCount = 0;
TVogObj* ExportObject = nullptr;

int32_t AddMaterial(const std::string& Name, const std::string& TextureFile, const std::string& OpacityFile,
                    int32_t TextureId) {
  // A full or negative count refuses the material and returns -1, leaving the table unchanged.
  if (MaterialCount < 0 || MaterialCount >= MaxMaterials) return -1;
  // The count goes up before the slot is filled, so the first material is number 1 and slot 0
  // stays empty.
  MaterialCount = CheckedAdd(MaterialCount, 1);
  TMaterial& M = Materials[static_cast<size_t>(MaterialCount)];
  M.Name = Name;
  M.TextureFile = TextureFile;
  M.OpacityFile = OpacityFile;
  M.TextureId = TextureId;
  return MaterialCount;
}

void MaterialName(int32_t I, std::string& Name) {
  // Both the count and the array's bound are checked, so a count above 250 cannot index past the
  // array.
  if (I >= 1 && I <= MaterialCount && I <= MaxMaterials)
    Name = Materials[static_cast<size_t>(I)].Name;
  else
    Name = "unknown_" + std::to_string(I);
}

std::string MaterialName(int32_t I) {
  std::string Name;
  MaterialName(I, Name);
  return Name;
}

int32_t FindMaterialByTexture(int32_t TextureId) {
  CheckRange(MaterialCount, 0, MaxMaterials, "material count");
  for (int32_t I = 1; I <= MaterialCount; ++I)
    if (Materials[static_cast<size_t>(I)].TextureId == TextureId) return I;
  return -1;
}

int32_t FindMaterialByName(const std::string& Name) {
  CheckRange(MaterialCount, 0, MaxMaterials, "material count");
  for (int32_t I = 1; I <= MaterialCount; ++I)
    if (Materials[static_cast<size_t>(I)].Name == Name) return I;
  return -1;
}

void ClearMaterials() {
  // Every slot is reset, slot 0 included.
  for (TMaterial& M : Materials) M = TMaterial{};
  MaterialCount = 0;
}

// Only Z changes sign; R may be the same object as V, because the whole new vector is built before
// it is assigned.
void FlipZ(const TVector3f& V, TVector3f& R) { R = TVector3f{V.X, V.Y, -V.Z}; }

void BuildMaterialsFromTextures(TVogObj& Obj) {
  ClearMaterials();
  if (!Obj.Textures) return;
  const TTextureS& T = *Obj.Textures;
  CheckRange(T.Count, 0, MaxTextures, "texture set count");
  for (int32_t I = 1; I <= T.Count; ++I) {
    const TTextureSlot& S = T.Slot(I, 0);
    // This adds one material per distinct slot-0 name, and the first slot bearing that name
    // supplies its TextureId; once 250 exist, AddMaterial adds no more.
    if (FindMaterialByName(S.Name) == -1) AddMaterial(S.Name, "", "", static_cast<int32_t>(S.TexName));
  }
}
