// The animated sea: a periodic 33 x 33 height field, recomputed once at every
// draw and repeated as square tiles around a point, coarser farther out.
#pragma once

#include <GL/gl.h>

#include <cstdint>
#include <vector>

#include "view/uvector.h"

// The unit normal at grid point (A, B) of any height field H(a, b): the mean
// of the four triangle normals around the point, up (+Y) for a flat field.
template <class THeightFn>
TVector3f SeaNormalAt(THeightFn&& H, int A, int B) {
  auto Tri = [](float X1, float Y1, float Z1, float X2, float Y2, float Z2, float X3, float Y3, float Z3) {
    TVector3f T;
    TriangleNormal(T.X, T.Y, T.Z, X1, Y1, Z1, X2, Y2, Z2, X3, Y3, Z3);
    return T;
  };
  const float C = H(A, B);
  const TVector3f T1 = Tri(-1, H(A - 1, B - 1), -1, -1, H(A - 1, B), 0, 0, C, 0);
  const TVector3f T2 = Tri(-1, H(A - 1, B), 0, 0, C, 0, 0, H(A, B - 1), -1);
  const TVector3f T3 = Tri(0, H(A, B + 1), 1, 1, H(A + 1, B + 1), 1, 1, H(A + 1, B), 0);
  const TVector3f T4 = Tri(0, C, 0, 0, H(A, B + 1), 1, 1, H(A + 1, B + 1), 1);
  TVector3f S, N;
  Vec3Add(T1, T2, S);
  Vec3Add(S, T3, S);
  Vec3Add(S, T4, S);
  Vec3DivScalar(S, N, 4);
  Vec3Normalize0(N);
  return N;
}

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
  // On a direct GL context the tiles are sent from one vertex array of the
  // stored field, and tiles wholly outside the view are left out: the same
  // triangles under the same matrices, so the pixels are those of emitting.
  bool DrawFromArray = true;
  // Tiles and quads the last draw sent.
  int TilesSent = 0, QuadsSent = 0;

  Tseawave() = default;

  // One animation step and one draw with sphere-map texture coordinates;
  // depth writes are off while the sea is drawn and on afterwards.
  void Draw(const TVector3f& Origin, float Detail);
  // The same without touching texture-coordinate generation.
  void DrawNoTexGen(const TVector3f& Origin, float Detail);

  // The field's height at grid point (A, B), indices wrapped into 1..32.
  float Height(int A, int B) const;
  // The same at any counter: the three waves' phases are reduced to one
  // turn with whole numbers before the sine, so the height stays as exact
  // at the millionth frame as at the first.
  static float HeightAt(int32_t Counter, int A, int B);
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
  // Positions and normals of the whole field from one height per point.
  void ComputeField();
  void DrawTilesFromArray(int Radius, bool Coarse);
  struct TArrayVertex {
    float N[3], P[3];
  };
  std::vector<TArrayVertex> FArray;  // the quads of every level, level 0 first
};
