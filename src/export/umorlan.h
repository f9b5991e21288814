// The export's material table and the writers that turn the export object
// into a 3DS file and into a DirectX text (.x) file.
// Both writers build the whole file in memory and save it safely at the end,
// so a failed export leaves no partial file and keeps an older one.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "export/uvogobj.h"

struct TMaterial {
  std::string Name;         // 3DS material name and name of its face group
  std::string TextureFile;  // texture map file name, empty for none
  std::string OpacityFile;  // opacity map file name, empty for none
  int32_t TextureId = 0;    // compared with the faces' TextureId (a GL texture name)
};

constexpr int32_t MaxMaterials = 250;

// Materials[1..MaterialCount] are the table; element 0 is unused.
extern std::array<TMaterial, MaxMaterials + 1> Materials;
extern int32_t MaterialCount;
// The object Export3DS writes; set by the export command around the call.
extern TVogObj* ExportObject;

// Appends a material and returns its number; -1 (nothing added) at 250.
int32_t AddMaterial(const std::string& Name, const std::string& TextureFile, const std::string& OpacityFile,
                    int32_t TextureId);
// Materials[I].Name, or "unknown_" + I outside 1..MaterialCount.
void MaterialName(int32_t I, std::string& Name);
std::string MaterialName(int32_t I);
// The first material with that texture id / that exact name, or -1.
int32_t FindMaterialByTexture(int32_t TextureId);
int32_t FindMaterialByName(const std::string& Name);
// Empties the table.
void ClearMaterials();

// One 3DS mesh holds at most this many vertices and faces (16-bit counts);
// a larger sub-object is written as several mesh objects.
constexpr int32_t Max3DSVertices = 65535;
constexpr int32_t Max3DSTriangles = 65535;
constexpr int32_t Max3DSFaces = Max3DSTriangles / 2;  // two triangles per face

// Writes ExportObject as a 3DS file; nothing when it is nil. Raises
// EInOutError when the file cannot be written and ERangeError for a mesh
// whose indices lie outside its pool or sub-object.
void Export3DS(const std::string& FileName, bool Clockwise);

// Writes Obj as a DirectX text file with C-locale numbers. Rebuilds the
// material table from Obj's texture set. Raises EInOutError on failure.
void ExportX(TVogObj& Obj, const std::string& FileName, bool Clockwise);
// The material table := one material per distinct slot-0 name of Obj.Textures.
void BuildMaterialsFromTextures(TVogObj& Obj);
// Parts of the DirectX text file, appended to F: the header line and the
// standard templates; the identity frame matrix; one material block naming
// TextureName, or (WithTexture false) the plain material given to faces
// without one.
void WriteXHeader(std::string& F);
void WriteXFrameMatrix(std::string& F);
void WriteXMaterial(std::string& F, const std::string& TextureName);
void WriteXMaterialBlock(std::string& F, const std::string& TextureName, bool WithTexture);
void FlipZ(const TVector3f& V, TVector3f& R);
