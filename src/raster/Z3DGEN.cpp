// The rasteriser's texture registry, face hook and hooks.
#include "raster/Z3DGEN.h"

#include <vector>

#include "raster/Z3D.h"
#include "raster/Z3DQVM.h"
#include "raster/uerrors.h"
#include "raster/ufileutil.h"
#include "raster/wgr24.h"

namespace {

// Counts nested initialisations, as the rasteriser unit does: only the first call and the last
// matching finalisation take effect.
int InitCount = 0;
// Grows as textures are registered; at most Z3DMaxTextures.
std::vector<TZ3DTexture> Textures;

// Does nothing; it is what InitZ3DGENUnit stores as the idle hook.
void Idle() {}

const TZ3DMeshPoint& Point(int Index) {
  // Every corner index of a face goes through this check, and an index outside the point table
  // throws.
  CheckRange(Index, 0, Z3DMeshPointCount - 1, "mesh point");
  return Z3DMeshPointTable[Index];
}

// The drawing kinds whose faces go to the polygon list.
bool KeptByKind(int Kind) { return (Kind >= 0 && Kind <= 9) || Kind == 11 || Kind == 15 || Kind == 17; }

}  // namespace

const void* TZ3DTexture::Block() const {
  // When both images are set, the 16-bit one wins.
  if (Image16) return Image16->Block();
  if (Image8) return Image8->Block();
  return nullptr;
}

const TZ3DTexture& Z3DTexture(int Number) {
  CheckRange(Number, 1, static_cast<long long>(Textures.size()), "texture");
  // Numbers start at 1: number 1 is Textures[0].
  return Textures[Number - 1];
}

int Z3DTextureCount() { return static_cast<int>(Textures.size()); }

int Z3DAddTexture(const std::string& FileName) {
  // When the registry is full, the file is not even opened.
  if (Textures.size() >= static_cast<size_t>(Z3DMaxTextures)) return 0;
  TZ3DTexture T;
  T.Name = ExtractFileName(FileName).substr(0, Z3DTextureNameLength);
  // Compares the last three characters upper-cased, so "a.bmp" matches. No dot is required, and a
  // name shorter than three characters is compared whole.
  const std::string Ext = UpStr(FileName.size() >= 3 ? FileName.substr(FileName.size() - 3) : FileName);
  bool Loaded = false;
  if (Ext == "PXI") {
    T.Kind = Z3DKindPxi;
    Loaded = LoadPxi(FileName, T.Image8);
    if (Loaded) {
      T.Width = static_cast<uint16_t>(T.Image8->Width());
      T.Height = static_cast<uint16_t>(T.Image8->Height());
    }
  } else if (Ext == "BMP") {
    T.Kind = Z3DKindBmp;
    Loaded = LoadBmp16(FileName, T.Image16);
    if (Loaded) {
      T.Width = static_cast<uint16_t>(T.Image16->Width());
      T.Height = static_cast<uint16_t>(T.Image16->Height());
    }
  } else if (Ext == "PCX") {
    // Loaded stays false here, so a PCX file is never registered.
    T.Kind = Z3DKindPcx;  // no loader
  }
  // A file that does not load is not registered.
  if (!Loaded) return 0;
  // The 16-bit count wraps: a 256 by 256 image stores 0.
  T.Pixels = static_cast<uint16_t>(static_cast<uint32_t>(T.Width) * T.Height);
  Textures.push_back(std::move(T));
  // The number returned is the new count, that is, the texture's 1-based position.
  return static_cast<int>(Textures.size());
}

void Z3DFaceHook(int CornerCount, const int* Corners, int Material, int Base) {
  if (CornerCount == Z3DPointCorners) {
    const TZ3DMeshPoint& P = Point(Base + Corners[0]);
    // A point entry takes the point's light as its face shade.
    Z3DAddPolygon({TZ3DPoint3{P.X, P.Y, P.Z}, {}, {}, {}}, Z3DPointShade, Z3DPointShade, 0, nullptr, Material,
                  Z3DDrawKind, P.Light);
    return;
  }
  if (CornerCount < 1) return;
  std::vector<const TZ3DMeshPoint*> C(static_cast<size_t>(CornerCount));
  // All corners are range-checked before anything is drawn, so a bad index throws with nothing
  // drawn.
  for (int I = 0; I < CornerCount; ++I) C[I] = &Point(Base + Corners[I]);
  const int Kind = Z3DDrawKind;
  switch (Kind) {
    case -1:
      // The colour is the low 16 bits of Material minus the corner's depth.
      for (const TZ3DMeshPoint* P : C) GfxPutPixel(P->X, P->Y, static_cast<uint16_t>((Material - P->Z) & 0xFFFF));
      return;
    case -2:
      for (int I = 0; I < CornerCount; ++I) {
        const TZ3DMeshPoint& A = *C[I];
        const TZ3DMeshPoint& B = *C[(I + 1) % CornerCount];
        GfxLine(A.X, A.Y, B.X, B.Y, 0xFFFF);
      }
      return;
    case -6:
      for (const TZ3DMeshPoint* P : C)
        GfxPutPixel(P->X, P->Y, static_cast<uint16_t>(Z3DMaterialShade(Material, P->Light)));
      return;
    default:
      break;
  }
  if (!KeptByKind(Kind) || (CornerCount != 3 && CornerCount != 4)) return;
  // Only the first three corners take part in this test; a result of zero or below drops the face.
  if (Z3DBackFaceTest && Z3DEdgeSide(C[0]->X, C[0]->Y, C[1]->X, C[1]->Y, C[2]->X, C[2]->Y) <= 0) return;
  if (Kind != 11 && (C[0]->Z < Z3DDepthMin || C[0]->Z > Z3DDepthMax)) return;
  const bool Quad = CornerCount == 4;
  // A triangle repeats its third corner as the fourth, as Z3DAddPolygon expects.
  const TZ3DMeshPoint& Fourth = Quad ? *C[3] : *C[2];
  const std::array<TZ3DPoint3, 4> V = {TZ3DPoint3{C[0]->X, C[0]->Y, C[0]->Z}, TZ3DPoint3{C[1]->X, C[1]->Y, C[1]->Z},
                                       TZ3DPoint3{C[2]->X, C[2]->Y, C[2]->Z},
                                       TZ3DPoint3{Fourth.X, Fourth.Y, Fourth.Z}};
  auto Pack = [](int32_t High, int32_t Low) {
    return static_cast<int32_t>((static_cast<uint32_t>(High) << 16) | (static_cast<uint32_t>(Low) & 0xFFFF));
  };
  // Packed in the entry's layout: ShadesA holds corners 1 and 2, ShadesB holds corner 4 (high) and
  // corner 3 (low).
  const int32_t ShadesA = Pack(C[0]->Light, C[1]->Light), ShadesB = Pack(Fourth.Light, C[2]->Light);
  const int32_t Face = Z3DAverage4(C[0]->Light, C[1]->Light, C[2]->Light, Fourth.Light);
  const void* Image = Z3DMaterials[static_cast<size_t>(Material) & 0xFF].Image;
  // The kind's low bit is forced to match the corner count: kind 6 with four corners becomes 7,
  // and kind 11 with three becomes 10.
  Z3DAddPolygon(V, ShadesA, ShadesB, 0, Image, Material, Quad ? (Kind | 1) : (Kind & ~1), Face);
}

void InitZ3DGENUnit() {
  // Only the first initialisation empties the registry and installs the three hooks.
  if (InitCount++ > 0) return;
  Textures.clear();
  Z3DFaceSubmitHook = &Z3DFaceHook;
  Z3DTextureRegisterHook = &Z3DAddTexture;
  Z3DIdleHook = &Idle;
}

void FinalizeZ3DGENUnit() {
  if (InitCount == 0 || --InitCount > 0) return;
  // Swapping with an empty vector releases the registry's memory along with its textures.
  std::vector<TZ3DTexture>().swap(Textures);
}
