// The normal-map maker: a height map (the luminance of each pixel) becomes
// the normals of the bump pass, packed in 5-bit channels (red from X, green
// from Z, blue from the height axis Y).
#include "view/unormalmap.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "raster/bmp24.h"
#include "raster/wgr24.h"
#include "view/glmutil.h"
#include "view/uvector.h"

namespace {
// Height of a luminance 0..31: -2 .. about 2.13, 15 is level ground.
float HeightOf(uint16_t Color) { return static_cast<float>(GfxLuminance5(Color) - 15) * 2.0f / 15.0f; }

int Channel(float V) { return static_cast<int>(std::trunc(V * 16.0f + 15.0f)); }
}  // namespace

void HeightsToNormals(const uint16_t* In, uint16_t* Out, int W, int H) {
  if (W < 1 || H < 1) return;
  std::vector<float> Heights(static_cast<size_t>(W) * H);
  for (size_t I = 0; I < Heights.size(); ++I) Heights[I] = HeightOf(In[I]);
  auto At = [&](int X, int Y) {
    // One step beyond either border wraps to the other side.
    if (X < 0) X += W;
    if (X >= W) X -= W;
    if (Y < 0) Y += H;
    if (Y >= H) Y -= H;
    return Heights[static_cast<size_t>(Y) * W + X];
  };
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X) {
      // Points are (dx, height, dy) around the centre C.
      const float C = At(X, Y), L = At(X - 1, Y), U = At(X, Y - 1), R = At(X + 1, Y), D = At(X, Y + 1);
      float N[4][3];
      TriangleNormal(N[0][0], N[0][1], N[0][2], -1, L, 0, 0, U, -1, 0, C, 0);
      TriangleNormal(N[1][0], N[1][1], N[1][2], 0, U, -1, 1, R, 0, 0, C, 0);
      TriangleNormal(N[2][0], N[2][1], N[2][2], 1, R, 0, 0, D, 1, 0, C, 0);
      TriangleNormal(N[3][0], N[3][1], N[3][2], 0, D, 1, -1, L, 0, 0, C, 0);
      float NX = -(N[0][0] + N[1][0] + N[2][0] + N[3][0]) / 4.0f;
      float NY = -(N[0][1] + N[1][1] + N[2][1] + N[3][1]) / 4.0f;
      float NZ = -(N[0][2] + N[1][2] + N[2][2] + N[3][2]) / 4.0f;
      NormalizeXYZ0(NX, NY, NZ);
      Out[static_cast<size_t>(Y) * W + X] = GfxPackColor(Channel(NX), Channel(NZ), Channel(NY));
    }
}

void HeightToNormalMap(PImage16& Image) {
  if (!Image) return;
  auto Normals = std::make_unique<TImage16>(Image->Width(), Image->Height());
  HeightsToNormals(Image->Pixels(), Normals->Pixels(), Image->Width(), Image->Height());
  Image = std::move(Normals);
}

bool MakeNormalMapFile(const std::string& SrcBmp, const std::string& DstBmp) {
  const std::string Src = FindImageFile(SrcBmp);
  PImage16 Image;
  if (Src.empty() || !LoadBmp16(Src, Image)) return false;
  HeightToNormalMap(Image);
  const std::string Existing = FindImageFile(DstBmp);
  std::string Dst = Existing.empty() ? DstBmp : Existing;
  std::replace(Dst.begin(), Dst.end(), '\\', '/');
  SaveImageBmp(Dst, Image.get());
  return true;
}
