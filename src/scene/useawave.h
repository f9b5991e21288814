// The animated sea: a periodic 33 x 33 height field, recomputed at every draw
// and repeated as square tiles around a point, coarser farther out.
#pragma once

#include <GL/gl.h>

#include <cstdint>

#include "view/uvector.h"

class Tseawave {
public:
  static constexpr int GridSize = 32;   // the field's period, in grid units
  static constexpr int MaxLevel = 5;    // one quad per tile
  // Details below this draw every tile at MaxLevel; also the smallest detail
  // whose tile radius stands (smaller ones get this one's radius).
  static constexpr float CoarseDetail = 0.01f;

  int32_t Counter = 0;
  TVector3f Positions[GridSize + 1][GridSize + 1] = {};  // [x index][z index]
  TVector3f Normals[GridSize + 1][GridSize + 1] = {};

  Tseawave() = default;

  // One animation step and one draw with sphere-map texture coordinates;
  // depth writes are off while the sea is drawn and on afterwards.
  void Draw(const TVector3f& Origin, float Detail);
  // The same without touching texture-coordinate generation.
  void DrawNoTexGen(const TVector3f& Origin, float Detail);

  // The field's height at grid point (A, B), indices wrapped into 1..32.
  float Height(int A, int B) const;
  // The unit normal at (A, B) from the four triangles around it.
  void Normal(int A, int B, TVector3f& N) const;
  // One tile of the stored field at Level 0..5 (clamped): quads of 1, 2, 4,
  // 8, 16 or 32 grid units. Offset and Detail are not used.
  void DrawTile(const TVector3f& Offset, int Level, float Detail);
  // How many tiles are drawn on each side of the centre tile for Detail
  // (view scale / 10): Trunc(32 / (15 Detail)), kept within the radius of
  // CoarseDetail; 1 for a Detail of 0 or one that is not a number; negative
  // (nothing drawn) for a negative Detail.
  static int TileRadius(float Detail);

private:
  void DrawSea(const TVector3f& Origin, float Detail, bool TexGen);
};
