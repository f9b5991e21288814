#include <gtest/gtest.h>

#include <array>
#include <filesystem>

#include "raster/bmp24.h"
#include "raster/wgr24.h"
#include "support/tempdir.h"
#include "view/bmp_fixtures.h"
#include "view/unormalmap.h"

using namespace fixtures;

namespace {

using TRgb5 = std::array<int, 3>;

TRgb5 Unpack(uint16_t C) {
  TRgb5 V{};
  GfxUnpackColor(C, V[0], V[1], V[2]);
  return V;
}

// A W x H height map of 5-bit luminances (top row first) as grey pixels.
std::vector<uint16_t> Heights(int W, int H, const std::vector<int>& Lum) {
  std::vector<uint16_t> P(static_cast<size_t>(W) * H);
  for (size_t I = 0; I < P.size(); ++I) P[I] = GfxPackColor(Lum[I], Lum[I], Lum[I]);
  return P;
}

std::vector<TRgb5> Normals(int W, int H, const std::vector<int>& Lum) {
  const std::vector<uint16_t> In = Heights(W, H, Lum);
  std::vector<uint16_t> Out(In.size(), 0xDEAD);
  HeightsToNormals(In.data(), Out.data(), W, H);
  std::vector<TRgb5> N;
  for (uint16_t C : Out) N.push_back(Unpack(C));
  return N;
}

const TRgb5 Flat = {15, 15, 31};

// Grey bytes whose 5-bit luminance is Lum.
TBytes GreyBytes(const std::vector<int>& Lum) {
  TBytes B;
  for (int L : Lum) B.push_back(static_cast<uint8_t>(L * 8));
  return B;
}

TBytes GreyRgb(const std::vector<int>& Lum) {
  TBytes B;
  for (int L : Lum) B.insert(B.end(), 3, static_cast<uint8_t>(L * 8));
  return B;
}

std::vector<TRgb5> FileNormals(const std::string& Path) {
  PImage16 Img;
  EXPECT_TRUE(LoadBmp16(Path, Img)) << Path;
  std::vector<TRgb5> N;
  if (Img)
    for (int I = 0; I < Img->Width() * Img->Height(); ++I) N.push_back(Unpack(Img->Pixels()[I]));
  return N;
}

}  // namespace

TEST(NormalMap, LevelGroundPointsUpWhateverItsHeight) {
  for (int Lum : {0, 15, 31}) {
    SCOPED_TRACE(Lum);
    EXPECT_EQ(Normals(4, 3, std::vector<int>(12, Lum)), std::vector<TRgb5>(12, Flat));
    // A single pixel is every one of its own neighbours.
    EXPECT_EQ(Normals(1, 1, {Lum}), std::vector<TRgb5>{Flat});
  }
}

TEST(NormalMap, ARampWorkedByHand) {
  // Columns at heights -2/3, 0, 2/3. In the middle column every triangle has
  // the normal (s, -1, 0) / sqrt(s^2 + 1) with slope s = 2/3, so N is
  // (-0.5547, 0.8321, 0): red Trunc(6.12) = 6, blue Trunc(28.31) = 28. The
  // border columns see the other border through the wrap-around: slopes -4/3
  // and 2/3 give N = (0.1688, 0.9856, 0), so (17, 15, 30).
  const std::vector<TRgb5> N = Normals(3, 2, {10, 15, 20, 10, 15, 20});
  const TRgb5 Left = {17, 15, 30}, Mid = {6, 15, 28};
  EXPECT_EQ(N, (std::vector<TRgb5>{Left, Mid, Left, Left, Mid, Left}));
  // The same ramp along the rows tilts green instead of red.
  const std::vector<TRgb5> T = Normals(2, 3, {10, 10, 15, 15, 20, 20});
  EXPECT_EQ(T[2], (TRgb5{15, 6, 28}));
  EXPECT_EQ(T[0], (TRgb5{15, 17, 30}));
}

TEST(NormalMap, NeighboursWrapAroundTheBorders) {
  // One raised pixel in the top left corner of level ground.
  std::vector<int> Lum(16, 15);
  Lum[0] = 31;
  const std::vector<TRgb5> N = Normals(4, 4, Lum);
  auto At = [&](int X, int Y) { return N[static_cast<size_t>(Y) * 4 + X]; };
  EXPECT_EQ(At(0, 0), Flat);  // a peak averages out level
  EXPECT_EQ(At(1, 0), (TRgb5{23, 15, 28}));
  EXPECT_EQ(At(3, 0), (TRgb5{6, 15, 28}));  // the right border leans away from the left one
  EXPECT_EQ(At(0, 1), (TRgb5{15, 23, 28}));
  EXPECT_EQ(At(0, 3), (TRgb5{15, 6, 28}));  // the bottom row leans away from the top one
  for (auto [X, Y] : {std::pair{2, 0}, {0, 2}, {1, 1}, {3, 3}, {2, 2}}) EXPECT_EQ(At(X, Y), Flat) << X << "," << Y;
}

TEST(NormalMap, PacksWithTheCurrentHook) {
  const TGfxPackFn Pack = GfxPackColor;
  const TGfxUnpackFn UnpackFn = GfxUnpackColor;
  GfxPackColor = GfxPack555;
  GfxUnpackColor = GfxUnpack555;
  std::vector<uint16_t> In(4, GfxPack555(20, 20, 20)), Out(4, 0);
  HeightsToNormals(In.data(), Out.data(), 2, 2);
  GfxPackColor = Pack;
  GfxUnpackColor = UnpackFn;
  EXPECT_EQ(Out, std::vector<uint16_t>(4, GfxPack555(15, 15, 31)));
  EXPECT_EQ(Out[0], (15 << 10) | (15 << 5) | 31);
}

TEST(NormalMap, ImagesAreReplacedAndNullIsLeftAlone) {
  PImage16 Null;
  HeightToNormalMap(Null);
  EXPECT_EQ(Null, nullptr);
  PImage16 Img = std::make_unique<TImage16>(3, 2);
  const std::vector<uint16_t> H = Heights(3, 2, {10, 15, 20, 10, 15, 20});
  std::copy(H.begin(), H.end(), Img->Pixels());
  const TImage16* Old = Img.get();
  HeightToNormalMap(Img);
  ASSERT_NE(Img, nullptr);
  EXPECT_NE(Img.get(), Old);
  EXPECT_EQ(Img->Width(), 3);
  EXPECT_EQ(Img->Height(), 2);
  EXPECT_EQ(Unpack(Img->Pixel(1, 1)), (TRgb5{6, 15, 28}));
}

TEST(NormalMapFile, WritesTheNormalsOfEveryDepthAndNothingForAnUnreadableSource) {
  TTempDir Dir;
  const std::vector<int> Lum = {10, 15, 20, 10, 15, 20};
  const std::vector<TRgb5> Expected = Normals(3, 2, Lum);
  WriteBmp24(Dir.File("h24.bmp"), 3, 2, GreyRgb(Lum));
  WriteBmp8Grey(Dir.File("h8.bmp"), 3, 2, GreyBytes(Lum));
  // The source's name matched in another case.
  for (auto [Src, Out] : {std::pair{"h24.bmp", "n24.bmp"}, {"h8.bmp", "n8.bmp"}, {"H8.BMP", "n8upper.bmp"}}) {
    SCOPED_TRACE(Src);
    const std::string Dst = Dir.File(Out);
    ASSERT_TRUE(MakeNormalMapFile(Dir.File(Src), Dst));
    EXPECT_EQ(FileNormals(Dst), Expected);
  }
  WriteText(Dir.File("broken.bmp"), "BM not a picture");
  for (const char* Src : {"missing.bmp", "broken.bmp"}) {
    SCOPED_TRACE(Src);
    EXPECT_FALSE(MakeNormalMapFile(Dir.File(Src), Dir.File("out.bmp")));
    EXPECT_FALSE(std::filesystem::exists(Dir.File("out.bmp")));
  }
  // An existing normal map whose name differs in case is the one replaced.
  WriteBmp24(Dir.File("Bump.Flat.BMP"), 3, 2, GreyRgb(Lum));
  WriteBmp24(Dir.File("flat.bmp"), 3, 2, GreyRgb(std::vector<int>(6, 7)));
  ASSERT_TRUE(MakeNormalMapFile(Dir.File("flat.bmp"), Dir.File("bump.flat.bmp")));
  EXPECT_FALSE(std::filesystem::exists(Dir.File("bump.flat.bmp")));
  EXPECT_EQ(FileNormals(Dir.File("Bump.Flat.BMP")), std::vector<TRgb5>(6, Flat));
}
