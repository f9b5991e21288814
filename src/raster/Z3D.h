// The CPU rasteriser: Gouraud and flat triangles and quadrilaterals drawn
// through the pixel library, spans with a 32-bit depth buffer, a list of
// polygons with depth keys drawn back to front, and material shading.
//
// Sections: settings; buffers and the polygon list; materials; drawing.
// The unit's initialisation and finalisation run once each, from the program
// block. The editor draws with OpenGL and never calls the drawing below.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// ---------------------------------------------------------------------------
// Settings, set by the initialisation.

// The depth window: faces with all depths outside are dropped, depth-buffered
// pixels outside are not written.
inline int Z3DDepthMin = -65535, Z3DDepthMax = 65535;
// Band shading: colours in bands of Z3DBandSize shaded by depth.
inline int Z3DBandSize = 32;
inline int Z3DBandPercent = 100;
constexpr int Z3DBandHighest = 63;
inline bool Z3DBandShading = false;
inline bool Z3DDepthBufferOn = false;
inline bool Z3DBackFaceTest = true;
// Copied from the pixel library at start-up.
inline int Z3DCenterX = 0;
inline int Z3DHalfWidth = 0, Z3DHalfHeight = 0;
// Drawing kind of the faces submitted next (Z3DGEN's face hook).
inline int Z3DDrawKind = 0;
// When set, every add allocates a fresh polygon record.
inline bool Z3DNewRecordEachAdd = false;
// Settings that no running code reads, kept with their start-up values.
struct TZ3DVec2 {
  double X = 0, Y = 0;
};
inline std::array<int, 4> Z3DSpareInts{};
inline std::array<TZ3DVec2, 2> Z3DSpareVectors{};
// Three string settings, cleared at exit.
inline std::array<std::string, 3> Z3DTextSettings{};

void InitZ3DUnit();
void FinalizeZ3DUnit();

// ---------------------------------------------------------------------------
// Buffers and the polygon list.

constexpr int Z3DMaxPolygons = 30720;
constexpr size_t Z3DDepthBufferBytes = 307200;
constexpr size_t Z3DSortBufferBytes = 122880;
// The corner shades of a point entry.
constexpr int Z3DPointShade = -222;

// The 32-bit depth buffer, addressed as the back buffer is (Y x surface width
// + X); it grows to the surface when a span needs more.
inline std::vector<int32_t> Z3DDepthBuffer;
// Keys in drawing order while the list is drawn; freed at exit.
inline std::vector<int32_t> Z3DSortBuffer;

struct TZ3DPoint3 {
  int32_t X = 0, Y = 0, Z = 0;  // screen x, y and depth
};

// One polygon of the list.
struct TZ3DPolyEntry {
  std::array<TZ3DPoint3, 4> V{};  // a point entry uses only the first
  const void* Image = nullptr;    // TImage16 / TImage8 block, or none
  int32_t ShadesA = 0;  // corner 1 (high 16 bits), corner 2 (low 16 bits)
  int32_t ShadesB = 0;  // corner 4 (high 16 bits), corner 3 (low 16 bits)
  int32_t FaceShade = 0;
  int32_t Kind = 0;  // even: triangle, odd: quadrilateral
  int32_t Material = 0;
  uint8_t Flags = 0;
};

inline std::vector<std::unique_ptr<TZ3DPolyEntry>> Z3DPolyEntries;
inline std::vector<int32_t> Z3DPolyKeys;
inline std::vector<uint16_t> Z3DPolyNumbers;
inline int Z3DPolyCount = 0;
inline int Z3DPolyHighWater = 0;

// Empties the list for the next frame (records stay for reuse).
void Z3DClearList();
// Sets every depth of the surface to the lowest value, sizing the buffer.
void Z3DClearDepth();
// Appends a polygon; false (and nothing changes) when the list is full.
// Triangles give their third corner again as the fourth. A point entry has
// ShadesA = ShadesB = Z3DPointShade and uses Corners[0].
bool Z3DAddPolygon(const std::array<TZ3DPoint3, 4>& Corners, int32_t ShadesA, int32_t ShadesB, uint8_t Flags,
                   const void* Image, int32_t Material, int32_t Kind, int32_t FaceShade);
// Draws the list back to front: the lowest key first, so greater depths lie
// on top; equal keys in the order added.
void Z3DDrawList();

// ---------------------------------------------------------------------------
// Materials: three colours (8-bit R, G, B) and an optional texture image.

constexpr int Z3DMaxMaterials = 256;
struct TZ3DMaterial {
  std::array<uint8_t, 3> First{}, Second{}, Third{};
  const void* Image = nullptr;
};
inline std::array<TZ3DMaterial, Z3DMaxMaterials> Z3DMaterials{};

// Colour of material (Material and 255) at a light value: from the first to
// the second colour over 0..256, on towards the third over 256..512. A
// material with an image gives a shade index 1..15 instead.
int Z3DMaterialShade(int Material, int Light);

// ---------------------------------------------------------------------------
// Drawing, through the current page of the pixel library.

struct TZ3DCorner {
  int X = 0, Y = 0, Z = 0;
  uint16_t Color = 0;
};

// A span from (X1, Y) to (X2, Y) with colours and depths stepped along it;
// a pixel is written only when its depth is greater than the stored one and
// inside the depth window.
void Z3DDepthSpan(int X1, int X2, int Y, uint16_t C1, uint16_t C2, int Z1, int Z2);
void Z3DGouraudTriangle(const TZ3DCorner& P1, const TZ3DCorner& P2, const TZ3DCorner& P3);
void Z3DGouraudQuad(const TZ3DCorner& P1, const TZ3DCorner& P2, const TZ3DCorner& P3, const TZ3DCorner& P4);
void Z3DFlatTriangle(const TZ3DCorner& P1, const TZ3DCorner& P2, const TZ3DCorner& P3, uint16_t Color);
// A triangle (Count 3) or quadrilateral (4) shaded by its depths alone: with
// the depth buffer on, Gouraud from each corner's depth; otherwise flat.
void Z3DDrawFace(const TZ3DPoint3* Corners, int Count);
