/*
 * These tests check the JPEG encoder and decoder in memory and through files, including failures
 * on broken, missing or oversized input. They also cover CMYK and YCCK inks and reduced-scale
 * decoding of pictures wider than the output side. File-local helpers build test pictures and
 * altered files. One makes a gradient, one patches the frame header's claimed size, one encodes a
 * progressive file straight through libjpeg, and one repeats a scan. The memory tests wrap each
 * decode in a lambda that reports whether the outcome matched. Each lambda runs under
 * PeakMemoryGrowthKiB, and the test bounds the KiB it grew by.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <jpeglib.h>

#include "raster/uerrors.h"
#include "raster/ujpeg.h"
#include "support/cmykjpeg.h"
#include "support/peakmemory.h"
#include "support/tempdir.h"

namespace {
// Red rises left to right and green top to bottom, from 0 to 255, with blue fixed at 128. With W =
// 37, X = 18 gives 18 * 255 / 36 = 127. W and H must be at least 2 or the divisions divide by
// zero.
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
  // Quality 100 keeps the round-trip error within the bound of 6 checked below.
  const auto Data = EncodeJpeg(Rgb.data(), W, H, 100);
  for (int Channels : {3, 4}) {
    TJpegImage Img;
    std::string Why;
    // The last argument asks for 16 spare bytes after the pixels: 37 * 21 * 3 + 16 = 2347 bytes
    // for 3 channels.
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
  // The inputs are empty, only the start-of-image marker, a BMP signature, and the first 20 bytes
  // of a valid file.
  const std::vector<uint8_t> Cases[] = {
      {}, {0xFF, 0xD8}, {'B', 'M', 0, 0, 0, 0}, std::vector<uint8_t>(Data.begin(), Data.begin() + 20)};
  for (const auto& C : Cases) {
    TJpegImage Img;
    std::string Why;
    EXPECT_FALSE(DecodeJpegMemory(C.data(), C.size(), Img, 3, &Why));
    EXPECT_FALSE(Why.empty());
    // A failed decode leaves the image empty with width 0, not partly filled.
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

namespace {

// The bytes of a JPEG whose frame header claims W x H.
std::vector<uint8_t> WithClaimedSize(std::vector<uint8_t> Data, int W, int H) {
  // The search starts after the 2-byte start-of-image marker and looks for a baseline (C0) or
  // progressive (C2) frame marker. After the marker come a 2-byte length and a precision byte, so
  // the height sits at I+5..I+6 and the width at I+7..I+8, big-endian.
  for (size_t I = 2; I + 9 < Data.size(); ++I)
    if (Data[I] == 0xFF && (Data[I + 1] == 0xC0 || Data[I + 1] == 0xC2)) {
      Data[I + 5] = static_cast<uint8_t>(H >> 8), Data[I + 6] = static_cast<uint8_t>(H);
      Data[I + 7] = static_cast<uint8_t>(W >> 8), Data[I + 8] = static_cast<uint8_t>(W);
      return Data;
    }
  // Without a frame header the test fails, and the data comes back unchanged.
  ADD_FAILURE() << "no frame header";
  return Data;
}

// jpeg_simple_progression after jpeg_set_defaults gives the file a progressive scan script.
// jpeg_mem_dest allocates Buf itself, so it is copied out and freed.
std::vector<uint8_t> EncodeProgressive(const std::vector<uint8_t>& Rgb, int W, int H) {
  jpeg_compress_struct Info;
  jpeg_error_mgr Err;
  Info.err = jpeg_std_error(&Err);
  jpeg_create_compress(&Info);
  unsigned char* Buf = nullptr;
  unsigned long Len = 0;
  jpeg_mem_dest(&Info, &Buf, &Len);
  Info.image_width = static_cast<JDIMENSION>(W);
  Info.image_height = static_cast<JDIMENSION>(H);
  Info.input_components = 3;
  Info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&Info);
  jpeg_simple_progression(&Info);
  jpeg_start_compress(&Info, TRUE);
  while (Info.next_scanline < Info.image_height) {
    // libjpeg's row type is non-const; the compressor only reads the row.
    JSAMPROW P = const_cast<uint8_t*>(&Rgb[static_cast<size_t>(Info.next_scanline) * W * 3]);
    jpeg_write_scanlines(&Info, &P, 1);
  }
  jpeg_finish_compress(&Info);
  jpeg_destroy_compress(&Info);
  std::vector<uint8_t> Out(Buf, Buf + Len);
  std::free(Buf);
  return Out;
}

// A progressive file whose first scan is repeated Copies more times.
std::vector<uint8_t> WithRepeatedScan(const std::vector<uint8_t>& Data, int Copies) {
  // Start is the first start-of-scan marker, FF DA; the loop stops once it is found.
  size_t Start = 0;
  for (size_t I = 2; I + 1 < Data.size() && !Start; ++I)
    if (Data[I] == 0xFF && Data[I + 1] == 0xDA) Start = I;
  size_t End = Start + 2;
  // End advances to the next real marker. A zero after FF is a stuffed byte in the entropy data,
  // and D0 to D7, matched by masking with F8, are restart markers inside the scan.
  while (End + 1 < Data.size() && !(Data[End] == 0xFF && Data[End + 1] != 0 && (Data[End + 1] & 0xF8) != 0xD0))
    ++End;
  const auto ScanBegin = Data.begin() + static_cast<long>(Start), ScanEnd = Data.begin() + static_cast<long>(End);
  std::vector<uint8_t> Out(Data.begin(), ScanEnd);
  // The output is the file up to the end of the first scan, then Copies repeats of that scan, then
  // the rest of the file.
  for (int K = 0; K < Copies; ++K) Out.insert(Out.end(), ScanBegin, ScanEnd);
  Out.insert(Out.end(), ScanEnd, Data.end());
  return Out;
}

}  // namespace

TEST(Jpeg, CmykAndYcckFilesDecodeToTheirColours) {
  // Four 8 x 8 blocks of ink: none, cyan, half black, magenta and yellow.
  const uint8_t Blocks[4][4] = {{0, 0, 0, 0}, {255, 0, 0, 0}, {0, 0, 0, 128}, {0, 255, 255, 0}};
  const uint8_t Rgb[4][3] = {{255, 255, 255}, {0, 255, 255}, {127, 127, 127}, {255, 0, 0}};
  const int W = 32, H = 8;
  std::vector<uint8_t> Inks(static_cast<size_t>(W) * H * 4);
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X) std::copy_n(Blocks[X / 8], 4, &Inks[(static_cast<size_t>(Y) * W + X) * 4]);
  for (TInk Kind : {TInk::AdobeCmyk, TInk::AdobeYcck, TInk::PlainCmyk})
    for (int Channels : {3, 4}) {
      const auto Data = EncodeInks(Inks, W, H, Kind);
      TJpegImage Img;
      std::string Why;
      ASSERT_TRUE(DecodeJpegMemory(Data.data(), Data.size(), Img, Channels, &Why, 8)) << Why;
      ASSERT_EQ(Img.Width, W);
      ASSERT_EQ(Img.Pixels.size(), static_cast<size_t>(W) * H * Channels + 8);
      for (int B = 0; B < 4; ++B) {
        // Samples row 3 at pixel 4 of each block, away from block edges where compression mixes
        // neighbouring colours.
        const uint8_t* P = &Img.Pixels[(3 * static_cast<size_t>(W) + B * 8 + 4) * Channels];
        for (int C = 0; C < 3; ++C)
          EXPECT_NEAR(P[C], Rgb[B][C], 3) << "kind " << int(Kind) << ", block " << B << ", channel " << C;
        if (Channels == 4) {
          EXPECT_EQ(P[3], 255);
        }
      }
    }
}

TEST(Jpeg, PicturesPastTheOutputSideAreDecodedAtAReducedScale) {
  // A quarter scale gives 8200 / 4 = 2050 by 16 / 4 = 4.
  const int W = 8200, H = 16;  // half of 8200 is still above 4096: a quarter
  const auto Data = EncodeJpeg(Gradient(W, H).data(), W, H, 90);
  TJpegImage Img;
  std::string Why;
  ASSERT_TRUE(DecodeJpegMemory(Data.data(), Data.size(), Img, 4, &Why)) << Why;
  EXPECT_EQ(Img.Width, 2050);
  EXPECT_EQ(Img.Height, 4);
  EXPECT_LT(Img.Pixels[0], 16);                                      // left edge dark red
  // (W / 4 - 1) * 4 is the last pixel of the first row in the 2050-wide, 4-channel output.
  EXPECT_GT(Img.Pixels[(static_cast<size_t>(W) / 4 - 1) * 4], 240);  // right edge full red
}

// A tiny file may claim a huge picture: what it costs is bounded by the output
// side and the memory limit, not by the claim.
TEST(Jpeg, HugeClaimsCostBoundedMemory) {
  const auto Small = EncodeJpeg(Gradient(16, 16).data(), 16, 16);
  const auto Progressive = EncodeProgressive(Gradient(16, 16), 16, 16);
  // For each case: a description, the file, whether the decode must succeed, and text its failure
  // reason must contain.
  struct {
    const char* What;
    std::vector<uint8_t> File;
    bool Decodes;
    const char* Error;
  } const Cases[] = {
      {"baseline 16384 x 16384", WithClaimedSize(Small, 16384, 16384), true, ""},
      {"progressive 16384 x 16384", WithClaimedSize(Progressive, 16384, 16384), false, "memory"},
      {"baseline 65000 x 8", WithClaimedSize(Small, 65000, 8), false, "too large"},
      {"progressive with 3000 scans", WithRepeatedScan(Progressive, 3000), false, "scans"},
  };
  for (const auto& C : Cases) {
    const long Growth = PeakMemoryGrowthKiB([&] {
      TJpegImage Img;
      std::string Why;
      const bool Ok = DecodeJpegMemory(C.File.data(), C.File.size(), Img, 4, &Why);
      if (Ok != C.Decodes) return false;
      if (!Ok) return Why.find(C.Error) != std::string::npos;
      // A successful decode must fit the output side, so the 16384 x 16384 baseline claim comes
      // out scaled down.
      return Img.Width <= MaxJpegOutputSide && Img.Height <= MaxJpegOutputSide;
    });
    EXPECT_GE(Growth, 0) << C.What;
    // The 4096 x 4096 x 4 output is 64 MiB; the claim at full size 1 GiB.
    EXPECT_LT(Growth, 160 * 1024) << C.What;
  }
}

// A JPEG file is read as a stream: it decodes as from memory, bytes behind
// the picture within its slack are never a problem, and a file far larger
// than its picture can need is refused by its size, naming it.
TEST(Jpeg, FilesAreStreamedAndOneFarLargerThanItsPictureIsRefused) {
  TTempDir Dir;
  const std::string Path = Dir.File("p.jpg");
  const auto Data = EncodeProgressive(Gradient(40, 24), 40, 24);
  // Rewrites the file from Data; a nonzero Size then lengthens it to that many bytes.
  auto Write = [&](uint64_t Size) {
    FILE* F = std::fopen(Path.c_str(), "wb");
    ASSERT_TRUE(F);
    ASSERT_EQ(std::fwrite(Data.data(), 1, Data.size(), F), Data.size());
    std::fclose(F);
    if (Size) std::filesystem::resize_file(Path, Size);  // sparse: no disk
  };
  TJpegImage FromMemory, FromFile;
  ASSERT_TRUE(DecodeJpegMemory(Data.data(), Data.size(), FromMemory, 3));
  Write(0);
  ASSERT_TRUE(DecodeJpegFile(Path, FromFile, 3));
  EXPECT_EQ(FromFile.Pixels, FromMemory.Pixels);
  // 100000 bytes after the picture still decode to the same pixels.
  Write(Data.size() + 100000);
  ASSERT_TRUE(DecodeJpegFile(Path, FromFile, 3));
  EXPECT_EQ(FromFile.Pixels, FromMemory.Pixels);

  // 64 << 30 bytes is 64 GiB. The reason must give both the file's size and the picture's 40 x 24.
  Write(uint64_t(64) << 30);
  const long Growth = PeakMemoryGrowthKiB([&] {
    TJpegImage Img;
    std::string Why;
    return !DecodeJpegFile(Path, Img, 4, &Why) && Img.Pixels.empty() && Why.find("64.0 GiB") != std::string::npos &&
           Why.find("40 x 24") != std::string::npos;
  });
  EXPECT_GE(Growth, 0);
  // The refusal must cost less than KSmallPeakKiB, so the 64 GiB file is not read into memory.
  EXPECT_LT(Growth, KSmallPeakKiB);
}
