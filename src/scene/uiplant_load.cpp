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
const char* const ImageUnreadableText = " cannot be loaded; it is drawn without it: ";

// Alpha rules of the image loaders: grey level, and the graded magenta key.
constexpr int32_t GreyAlphaMode = 2;
constexpr int32_t ColorKeyMode = 7;

std::string Quoted(const std::string& S) { return "\"" + PrintableText(S) + "\""; }

// One message for an image that is there but gave no image (a missing one
// says nothing); What says whose image it is.
void ReportImage(const std::string& What, const std::string& File, const std::string& Why) {
  if (!Why.empty()) ShowMessageBox(What + " image " + Quoted(File) + ImageUnreadableText + Why, "", TMsgKind::Warning);
}

// Dir + Name when Name names a file inside Dir (case-insensitively), else
// nothing; a name that is there as no file (a folder) is reported as What's.
std::optional<std::string> ImageIn(const std::string& What, const std::string& Dir, const std::string& Name) {
  if (Name.empty()) return std::nullopt;
  auto File = ResolveChildFile(Dir, Name);
  if (!File) ReportImage(What, PathJoin(Dir, Name), ChildFileProblem(Dir, Name));
  return File;
}

GLuint LoadPlain(const std::string& What, const std::string& Dir, const std::string& Name, bool Mipmapped,
                 int32_t Mode) {
  const auto File = ImageIn(What, Dir, Name);
  if (!File) return 0;
  std::string Why;
  const GLuint Tex = Mipmapped ? LoadTextureMipmapped(*File, 0, Mode, &Why) : LoadTexture(*File, 0, Mode, &Why);
  ReportImage(What, *File, Why);
  return Tex;
}

// A colour image with its alpha image beside it; a missing alpha image keeps
// the colour image's own alpha.
GLuint LoadWithAlpha(const std::string& What, const std::string& Dir, const std::string& Name,
                     const std::string& AlphaName) {
  const auto File = ImageIn(What, Dir, Name);
  if (!File) return 0;
  const auto Alpha = AlphaName.empty() ? std::nullopt : ResolveChildFile(Dir, AlphaName);
  std::string Why;
  if (!AlphaName.empty() && !Alpha)
    if (const std::string Problem = ChildFileProblem(Dir, AlphaName); !Problem.empty())
      Why = "alpha image " + Quoted(PathJoin(Dir, AlphaName)) + ": " + Problem;
  const GLuint Tex = LoadTextureWithAlpha(*File, Alpha ? *Alpha : std::string(), 0, GreyAlphaMode, &Why);
  ReportImage(What, *File, Why);
  return Tex;
}
}  // namespace

void TiPlant::LoadTextures(const std::string& Dir) {
  // One message for all the plant images that fail.
  TMessageGroup Group("Plant images in " + Quoted(Dir));
  const std::string What = "Plant";
  TexCoconutTree = LoadPlain(What, Dir, "coconut_tree.bmp", true, GreyAlphaMode);
  TexCoconutLeaf = LoadWithAlpha(What, Dir, "coconut_leaf.bmp", "coconut_leaf_a.bmp");
  TexGrass = LoadWithAlpha(What, Dir, "gls1c.bmp", "gls1a.bmp");
  TexPalmTree = LoadPlain(What, Dir, "palm_tree.bmp", true, GreyAlphaMode);
  TexPalmLeaf = LoadWithAlpha(What, Dir, "palm_leaf.bmp", "palm_leaf_a.bmp");
  TexPineTree = LoadPlain(What, Dir, "pine_tree.bmp", true, GreyAlphaMode);
  TexPineLeaf = LoadWithAlpha(What, Dir, "pine_leaf.bmp", "pine_leaf_a.bmp");
}

void TiPlant::LoadObjects2D(const std::string& Dir, const std::string& ListFile) {
  const std::string ListPath = PathJoin(Dir, ListFile);
  const auto Found = ResolveChildFile(Dir, ListFile);
  std::string Text;
  try {
    if (!Found) {
      const std::string Problem = ChildFileProblem(Dir, ListFile);
      throw EInOutError(Problem.empty() ? "there is no such file" : Problem);
    }
    Text = ReadTextFile(*Found);
  } catch (...) {
    ShowMessageBox("Billboard list " + Quoted(ListPath) + ListUnreadableText + " (" +
                       FailureReason(std::current_exception()) + ")",
                   "", TMsgKind::Warning);
    return;
  }
  // Broken lines and images that fail give one message for the whole list.
  TMessageGroup Group("Billboard list " + Quoted(ListPath));
  try {
    const TObject2DList List = ParseObjects2DList(Text, Obj2DCount, ListPath);
    std::string().swap(Text);
    for (const std::string& M : List.Messages) ShowMessageBox(M, "", TMsgKind::Warning);
    for (const TObject2DEntry& E : List.Entries) {
      const int K = E.Number;
      if (K < 1 || K > MaxObjects2D) continue;
      Obj2DName[K] = E.Name;
      Obj2DScaleX[K] = E.ScaleX;
      Obj2DScaleY[K] = E.ScaleY;
      Obj2DScale[K] = E.Scale;
      Obj2DKind[K] = E.Kind;
      const std::string What = "Billboard object " + std::to_string(K);
      switch (E.Kind) {
        case Object2DMipmapped: Obj2DTexture[K] = LoadPlain(What, Dir, E.File, true, GreyAlphaMode); break;
        case Object2DColorKey: Obj2DTexture[K] = LoadPlain(What, Dir, E.File, false, ColorKeyMode); break;
        default: Obj2DTexture[K] = LoadWithAlpha(What, Dir, E.File, E.AlphaFile); break;
      }
    }
    Obj2DCount = List.Count;
  } catch (...) {
    ShowMessageBox("Billboard list " + Quoted(ListPath) + ": " + FailureReason(std::current_exception()), "",
                   TMsgKind::Warning);
  }
}
