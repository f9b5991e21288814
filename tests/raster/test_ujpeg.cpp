#include <gtest/gtest.h>

#include <cstdlib>

#include "raster/uerrors.h"
#include "raster/ujpeg.h"
#include "support/tempdir.h"

namespace {
std::vector<uint8_t> Gradient(int W, int H) {
  std::vector<uint8_t> P(static_cast<size_t>(W) * H * 3);
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X) {
      uint8_t* D = &P[(static_cast<size_t>(Y) * W + X) * 3];
      D[0] = static_cast<uint8_t>(X * 255 / (W - 1));
      D[1] = static_cast<uint8_t>(Y * 255 / (H - 1));
      D[2] = 128;
    }
  return P;
}
}  // namespace

TEST(Jpeg, EncodeAndDecodeKeepSizeOrientationAndColours) {
  const int W = 37, H = 21;  // sides that are no multiple of the 8-pixel blocks
  const auto Rgb = Gradient(W, H);
  const auto Data = EncodeJpeg(Rgb.data(), W, H, 100);
  for (int Channels : {3, 4}) {
    TJpegImage Img;
    std::string Why;
    ASSERT_TRUE(DecodeJpegMemory(Data.data(), Data.size(), Img, Channels, &Why, 16)) << Why;
    EXPECT_EQ(Img.Width, W);
    EXPECT_EQ(Img.Height, H);
    EXPECT_EQ(Img.Channels, Channels);
    ASSERT_EQ(Img.Pixels.size(), static_cast<size_t>(W) * H * Channels + 16);
    int Worst = 0;
    for (int I = 0; I < W * H; ++I) {
      for (int C = 0; C < 3; ++C)
        Worst = std::max(Worst, std::abs(Img.Pixels[static_cast<size_t>(I) * Channels + C] - Rgb[I * 3 + C]));
      if (Channels == 4) {
        EXPECT_EQ(Img.Pixels[static_cast<size_t>(I) * 4 + 3], 255);
      }
    }
    EXPECT_LE(Worst, 6);
  }
}

TEST(Jpeg, BrokenInputFailsWithAReason) {
  const auto Rgb = Gradient(16, 16);
  const auto Data = EncodeJpeg(Rgb.data(), 16, 16);
  const std::vector<uint8_t> Cases[] = {
      {}, {0xFF, 0xD8}, {'B', 'M', 0, 0, 0, 0}, std::vector<uint8_t>(Data.begin(), Data.begin() + 20)};
  for (const auto& C : Cases) {
    TJpegImage Img;
    std::string Why;
    EXPECT_FALSE(DecodeJpegMemory(C.data(), C.size(), Img, 3, &Why));
    EXPECT_FALSE(Why.empty());
    EXPECT_TRUE(Img.Pixels.empty());
    EXPECT_EQ(Img.Width, 0);
  }
  EXPECT_THROW(EncodeJpeg(Rgb.data(), 0, 16), EInOutError);
}

TEST(Jpeg, FilesRoundTripAndMissingFilesFail) {
  TTempDir Dir;
  const auto Rgb = Gradient(8, 8);
  SaveJpegFile(Dir.File("g.jpg"), Rgb.data(), 8, 8, 95);
  TJpegImage Img;
  ASSERT_TRUE(DecodeJpegFile(Dir.File("g.jpg"), Img, 3));
  EXPECT_EQ(Img.Width, 8);
  std::string Why;
  EXPECT_FALSE(DecodeJpegFile(Dir.File("none.jpg"), Img, 3, &Why));
  EXPECT_FALSE(Why.empty());
}
