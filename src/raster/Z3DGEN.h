// The rasteriser's mesh side: the texture registry, the face hook that
// submits one face of a mesh to the polygon list by the drawing kind, and the
// three hooks the initialisation stores (nothing in the editor calls them).
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "raster/bmp24.h"

// ---------------------------------------------------------------------------
// Texture registry: up to 4000 textures, numbered from 1.

constexpr int Z3DMaxTextures = 4000;
constexpr size_t Z3DTextureNameLength = 18;
constexpr uint8_t Z3DKindPxi = 0, Z3DKindPcx = 16, Z3DKindBmp = 255;

struct TZ3DTexture {
  std::string Name;  // the file name, at most 18 characters
  uint8_t Kind = 0;
  PImage16 Image16;
  PImage8 Image8;
  uint16_t Pixels = 0, Width = 0, Height = 0;
  // The image block for drawing, or null.
  const void* Block() const;
};

// The texture numbered Number (ERangeError outside 1..the count).
const TZ3DTexture& Z3DTexture(int Number);
int Z3DTextureCount();
// Registers the picture file FileName by the kind its last three characters
// name ("PXI", "BMP"; "PCX" has no loader) and returns its number; 0 when
// 4000 are registered or the file does not load.
int Z3DAddTexture(const std::string& FileName);

// ---------------------------------------------------------------------------
// Meshes: the projected point table the face hook reads.

struct TZ3DMeshPoint {
  int32_t X = 0, Y = 0, Z = 0;  // screen x, y and depth
  int32_t Light = 0;
};
inline const TZ3DMeshPoint* Z3DMeshPointTable = nullptr;
inline int Z3DMeshPointCount = 0;

// A corner count that submits a point entry.
constexpr int Z3DPointCorners = -222;

// Submits one face of the mesh by Z3DDrawKind: corners Base + Corners[i] of
// the point table (ERangeError outside it). Kinds 0..9, 11, 15 and 17 add
// triangles (3 corners) or quadrilaterals (4) to the polygon list after the
// back-face test and the depth window test of the first corner (kind 11
// skips the latter); -1 plots the corners in Material minus their depth, -2
// outlines the face in 0xFFFF, -6 plots the corners in their shaded colour.
// A corner count of -222 adds the point Base + Corners[0] as a point entry.
void Z3DFaceHook(int CornerCount, const int* Corners, int Material, int Base);

// ---------------------------------------------------------------------------
// The hooks, stored by the initialisation.

using TZ3DFaceHookFn = void (*)(int CornerCount, const int* Corners, int Material, int Base);
using TZ3DTextureHookFn = int (*)(const std::string& FileName);
using TZ3DIdleHookFn = void (*)();
inline TZ3DFaceHookFn Z3DFaceSubmitHook = nullptr;
inline TZ3DTextureHookFn Z3DTextureRegisterHook = nullptr;
inline TZ3DIdleHookFn Z3DIdleHook = nullptr;

void InitZ3DGENUnit();
void FinalizeZ3DGENUnit();
