// The objects a map places in its cells: procedural trees (coconut palm, palm,
// pine) built from Bezier curves, tufts of grass, and billboard objects from a
// list file, textured quads that turn towards the viewer. Everything is drawn
// through GLDraw() in the current GL frame.
//
// Item kinds: 1 grass, 2 grass turned by 90 degrees, 4 coconut palm, 20 palm,
// 21 pine, 22 maple (draws nothing), 1000 + k billboard object k (1..200).
// Every other kind draws nothing.
#pragma once

#include <GL/gl.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "view/uvector.h"

class Tspline3d;

constexpr int MaxObjects2D = 200;          // billboard objects 1..200
constexpr int Object2DNameCapacity = 20;   // characters of a billboard name
constexpr int Object2DKindBase = 1000;     // item kind of billboard k: 1000 + k

// Billboard kinds: how the image is loaded and whether it is blended.
constexpr int32_t Object2DMipmapped = 0;   // one image, mipmapped
constexpr int32_t Object2DWithAlpha = 1;   // colour and alpha image
constexpr int32_t Object2DBlended = 2;     // colour and alpha image, blended when drawn
constexpr int32_t Object2DColorKey = 7;    // one image, magenta colour key

// One billboard entry of the list file: what the reader found on one object
// line. File and AlphaFile are names inside the list's folder (the path prefix
// of the list already in front); an empty File means the entry has no image.
struct TObject2DEntry {
  int Number = 0;  // object number k
  int32_t Kind = 0;
  std::string File;
  std::string AlphaFile;  // kinds 1 and 2 only
  std::string Name;
  float ScaleX = 1, ScaleY = 1, Scale = 1;
};

// The reader's result: the entries that store something, the count of
// object numbers used (including the entries that store nothing) and the
// messages on refused or broken lines, in file order.
struct TObject2DList {
  std::vector<TObject2DEntry> Entries;
  int Count = 0;
  std::vector<std::string> Messages;
};

// Reads the text of a billboard list. Numbering continues after FirstCount
// (the objects already loaded); numbers above MaxObjects2D are never given:
// the reader stops there with one message. ListName names the list in the
// messages. Never throws on bad input.
TObject2DList ParseObjects2DList(std::string_view Text, int FirstCount, const std::string& ListName);

class TiPlant {
public:
  TiPlant() = default;
  TiPlant(const TiPlant&) = delete;
  TiPlant& operator=(const TiPlant&) = delete;

  // Loads the seven plant textures from the folder Dir; an image that cannot
  // be read leaves its name 0 and that plant part is drawn untextured.
  void LoadTextures(const std::string& Dir);
  // Reads the billboard list ListFile in the folder Dir and loads its images;
  // the objects are appended after those already loaded. A missing folder or
  // list, broken lines and refused names give messages; reading goes on and
  // nothing is thrown for them.
  void LoadObjects2D(const std::string& Dir, const std::string& ListFile);

  void SetViewAngles(float APitch, float AYaw);
  void SetWind(float X, float Y, float Z);
  // Advances the wind phases by the wind speeds; the sways are their sines.
  void Animate();

  // Draws one object of the item kind Kind at Pos; Size (in percent) scales
  // the three trees only.
  void Draw(const TVector3f& Pos, int Kind, int Size);
  // Whether what Draw draws for Kind turns with the view angles (the
  // billboards), and whether it follows the sway (the three trees).
  static bool TurnsWithView(int Kind) { return Kind >= Object2DKindBase; }
  static bool Sways(int Kind) { return Kind == 4 || Kind == 20 || Kind == 21; }

  void DrawGrass(const TVector3f& Pos, float Angle);
  void DrawCoconut(const TVector3f& Pos, float S);
  void DrawPalm(const TVector3f& Pos, float S);
  void DrawPine(const TVector3f& Pos, float S);
  void DrawMaple(const TVector3f& Pos, float S);
  void DrawCoconutLeaves(float X, float Y, float Z);
  void DrawPalmLeaves(float X, float Y, float Z);
  // Billboard object Kind - 1000; nothing for a number without an entry.
  // Limits Pitch to 0..90 as it draws and keeps the limited value.
  void DrawObject2D(int Kind, const TVector3f& Pos);

  // Plant textures (GL names, 0 = none).
  GLuint TexCoconutTree = 0;
  GLuint TexCoconutLeaf = 0;
  GLuint TexUnused = 0;
  GLuint TexGrass = 0;
  GLuint TexPalmTree = 0;
  GLuint TexPalmLeaf = 0;
  GLuint TexPineTree = 0;
  GLuint TexPineLeaf = 0;
  // Billboard textures, index = object number 1..200 (0 unused).
  std::array<GLuint, MaxObjects2D + 1> Obj2DTexture{};
  // View angles in degrees: about X and about Y.
  float Pitch = 0;
  float Yaw = 0;
  float WindX = 0, WindY = 0, WindZ = 0;
  float PhaseX = 0, PhaseY = 0, PhaseZ = 0;
  float SwayX = 0, SwayY = 0, SwayZ = 0;
  // Billboard tables, index = object number. A Scale of 0 marks a number that
  // was used up without storing anything: it draws nothing.
  std::array<std::string, MaxObjects2D + 1> Obj2DName;
  std::array<float, MaxObjects2D + 1> Obj2DScaleX{};
  std::array<float, MaxObjects2D + 1> Obj2DScaleY{};
  std::array<float, MaxObjects2D + 1> Obj2DScale{};
  std::array<int32_t, MaxObjects2D + 1> Obj2DKind{};
  int32_t Obj2DCount = 0;  // the highest object number in use

private:
  // The trunk and crown common to the three trees.
  void DrawTree(const TVector3f& Pos, float S, int Tree);
};

// A textured tube of Sides sides and Segments rows swept along Spline, from
// the part From to the part To of the curve (0..1), its radius running from
// RadiusBase to RadiusTop; one GL_QUADS quad per side and row.
void DrawSplineTube(Tspline3d& Spline, int Sides, int Segments, float RadiusBase, float RadiusTop, float From,
                    float To);
