// Loading of the plant textures and of the billboard list with its images,
// on the current GL context. Every image name is looked up inside its folder.
#include <optional>

#include "raster/ubinstream.h"
#include "raster/uerrors.h"
#include "raster/ufileutil.h"
#include "raster/umessages.h"
#include "scene/uiplant.h"
#include "view/glmutil.h"

namespace {
const char* const ListUnreadableText = " cannot be read; no billboard objects are loaded.";

// Alpha rules of the image loaders: grey level, and the graded magenta key.
constexpr int32_t GreyAlphaMode = 2;
constexpr int32_t ColorKeyMode = 7;

// Dir + Name when Name names a file inside Dir (case-insensitively), else
// nothing.
std::optional<std::string> ImageIn(const std::string& Dir, const std::string& Name) {
  if (Name.empty()) return std::nullopt;
  return ResolveChildFile(Dir, Name);
}

GLuint LoadPlain(const std::string& Dir, const std::string& Name, bool Mipmapped, int32_t Mode) {
  const auto File = ImageIn(Dir, Name);
  if (!File) return 0;
  return Mipmapped ? LoadTextureMipmapped(*File, 0, Mode) : LoadTexture(*File, 0, Mode);
}

// A colour image with its alpha image beside it; a missing alpha image keeps
// the colour image's own alpha.
GLuint LoadWithAlpha(const std::string& Dir, const std::string& Name, const std::string& AlphaName) {
  const auto File = ImageIn(Dir, Name);
  if (!File) return 0;
  const auto Alpha = ImageIn(Dir, AlphaName);
  return LoadTextureWithAlpha(*File, Alpha ? *Alpha : std::string(), 0, GreyAlphaMode);
}

// The text of the regular file Path, or nothing when it cannot be read.
// Folders, FIFOs and devices are refused by the shared reader.
std::optional<std::string> ReadTextFile(const std::string& Path) {
  try {
    const std::vector<uint8_t> Bytes = ReadWholeFile(Path);
    return std::string(Bytes.begin(), Bytes.end());
  } catch (const EInOutError&) {
    return std::nullopt;
  }
}
}  // namespace

void TiPlant::LoadTextures(const std::string& Dir) {
  TexCoconutTree = LoadPlain(Dir, "coconut_tree.bmp", true, GreyAlphaMode);
  TexCoconutLeaf = LoadWithAlpha(Dir, "coconut_leaf.bmp", "coconut_leaf_a.bmp");
  TexGrass = LoadWithAlpha(Dir, "gls1c.bmp", "gls1a.bmp");
  TexPalmTree = LoadPlain(Dir, "palm_tree.bmp", true, GreyAlphaMode);
  TexPalmLeaf = LoadWithAlpha(Dir, "palm_leaf.bmp", "palm_leaf_a.bmp");
  TexPineTree = LoadPlain(Dir, "pine_tree.bmp", true, GreyAlphaMode);
  TexPineLeaf = LoadWithAlpha(Dir, "pine_leaf.bmp", "pine_leaf_a.bmp");
}

void TiPlant::LoadObjects2D(const std::string& Dir, const std::string& ListFile) {
  const std::string ListPath = PathJoin(Dir, ListFile);
  const auto Found = ResolveChildFile(Dir, ListFile);
  const auto Text = Found ? ReadTextFile(*Found) : std::nullopt;
  if (!Text) {
    ShowMessageBox("Billboard list \"" + ListPath + "\"" + ListUnreadableText, "", TMsgKind::Warning);
    return;
  }
  const TObject2DList List = ParseObjects2DList(*Text, Obj2DCount, ListPath);
  for (const TObject2DEntry& E : List.Entries) {
    const int K = E.Number;
    if (K < 1 || K > MaxObjects2D) continue;
    Obj2DName[K] = E.Name;
    Obj2DScaleX[K] = E.ScaleX;
    Obj2DScaleY[K] = E.ScaleY;
    Obj2DScale[K] = E.Scale;
    Obj2DKind[K] = E.Kind;
    switch (E.Kind) {
      case Object2DMipmapped: Obj2DTexture[K] = LoadPlain(Dir, E.File, true, GreyAlphaMode); break;
      case Object2DColorKey: Obj2DTexture[K] = LoadPlain(Dir, E.File, false, ColorKeyMode); break;
      default: Obj2DTexture[K] = LoadWithAlpha(Dir, E.File, E.AlphaFile); break;
    }
  }
  Obj2DCount = List.Count;
  for (const std::string& M : List.Messages) ShowMessageBox(M, "", TMsgKind::Warning);
}
