// The normal-map maker: turns a height-map BMP into the normal-map BMP ("bump."
// companion image) that the bump pass reads. Heights are the luminance of the
// pixel library's 16-bit pixels; the normal of each pixel is packed with the
// library's current pack hook, red from X, green from Z, blue from the height
// axis Y, each as Trunc(component x 16 + 15), so level ground is (15, 15, 31).
#pragma once

#include <cstdint>
#include <string>

#include "raster/bmp24.h"  // TImage16, PImage16

// Normals of a W x H height map (top row first) into Out; the neighbours of
// border pixels wrap around to the other side. In and Out may be the same.
void HeightsToNormals(const uint16_t* In, uint16_t* Out, int W, int H);

// Replaces Image by a new image of its normal map; a null Image is left alone.
void HeightToNormalMap(PImage16& Image);

// Reads the height map SrcBmp, makes its normal map and saves it as DstBmp
// (an existing file of that name in another case is the one replaced).
// Returns false, and writes no file, when SrcBmp cannot be read; raises
// EInOutError when DstBmp cannot be saved (the previous file then stays).
bool MakeNormalMapFile(const std::string& SrcBmp, const std::string& DstBmp);
