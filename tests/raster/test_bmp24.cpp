#include <gtest/gtest.h>

#include <cstring>

#include "raster/bmp24.h"
#include "raster/ubinstream.h"
#include "raster/ufileutil.h"
#include "support/tempdir.h"

namespace {

using TBytes = std::vector<uint8_t>;

// A standard BMP (14 + 40 byte header) as image tools write it. Pixel values are
// given top row first: for 24/32 bits as R, G, B; for 1/4/8 bits as palette indices.
TBytes StandardBmp(int W, int H, int Bpp, bool TopDown, const TBytes& Pixels, const TBytes& PaletteRgb = {}) {
  const size_t Stride = (static_cast<size_t>(W) * Bpp + 31) / 32 * 4;
  const size_t PalEntries = PaletteRgb.size() / 3;
  const uint32_t Offset = 54 + static_cast<uint32_t>(PalEntries * 4);
  TBinaryWriter F;
  F.Chars("BM");
  F.U32(static_cast<uint32_t>(Offset + Stride * H));
  F.U32(0);
  F.U32(Offset);
  F.U32(40);
  F.I32(W);
  F.I32(TopDown ? -H : H);
  F.U16(1);
  F.U16(static_cast<uint16_t>(Bpp));
  F.U32(0);
  F.U32(static_cast<uint32_t>(Stride * H));
  F.U32(2835);
  F.U32(2835);
  F.U32(static_cast<uint32_t>(PalEntries));
  F.U32(0);
  for (size_t I = 0; I < PalEntries; ++I) {
    F.U8(PaletteRgb[I * 3 + 2]);
    F.U8(PaletteRgb[I * 3 + 1]);
    F.U8(PaletteRgb[I * 3]);
    F.U8(0);
  }
  for (int K = 0; K < H; ++K) {
    const int Y = TopDown ? K : H - 1 - K;
    TBytes Row(Stride, 0);
    for (int X = 0; X < W; ++X) {
      if (Bpp >= 24) {
        const uint8_t* P = &Pixels[(static_cast<size_t>(Y) * W + X) * 3];
        uint8_t* D = &Row[static_cast<size_t>(X) * (Bpp / 8)];
        D[0] = P[2];
        D[1] = P[1];
        D[2] = P[0];
        if (Bpp == 32) D[3] = 0x55;
      } else {
        const unsigned Index = Pixels[static_cast<size_t>(Y) * W + X];
        const size_t Bit = static_cast<size_t>(X) * Bpp;
        Row[Bit / 8] |= static_cast<uint8_t>(Index << (8 - Bpp - Bit % 8));
      }
    }
    F.Bytes(Row.data(), Row.size());
  }
  return F.Data();
}

// The program's own layout: 51-byte header, padded rows whose padding copies
// the row's first bytes, three trailing bytes.
TBytes LegacyBmp(int W, int H, const TBytes& Rgb, bool Pad = true) {
  TBinaryWriter F;
  WriteBmpHeader51(F, MakeBmpHeader51(W, H));
  for (int K = 0; K < H; ++K) {
    TBytes Row;
    const int Y = H - 1 - K;
    for (int X = 0; X < W; ++X) {
      const uint8_t* P = &Rgb[(static_cast<size_t>(Y) * W + X) * 3];
      Row.insert(Row.end(), {P[2], P[1], P[0]});
    }
    const size_t PadBytes = Pad ? (4 - Row.size() % 4) % 4 : 0;
    for (size_t I = 0; I < PadBytes; ++I) Row.push_back(Row[I]);
    F.Bytes(Row.data(), Row.size());
  }
  F.Bytes(BmpTrailer, 3);
  return F.Data();
}

// 3 x 2 picture: odd width, so every row carries padding.
const TBytes Picture = {255, 0, 0, 0, 255, 0, 0, 0, 255,  // top row
                        10, 20, 30, 200, 100, 50, 1, 2, 3};

}  // namespace

TEST(BmpHeader51, WritesTheProgramsFiftyOneBytes) {
  TBinaryWriter F;
  WriteBmpHeader51(F, MakeBmpHeader51(0x0102, 0x0304));
  const TBytes& B = F.Data();
  ASSERT_EQ(B.size(), BmpHeader51Size);
  struct {
    size_t Offset, Size;
    uint32_t Value;
  } const Fields[] = {{0, 2, 0x4D42},       {2, 4, 0},           {6, 2, 0},           {8, 2, 0},
                      {10, 4, 54},          {14, 4, 40},         {18, 4, 0x0102},     {22, 4, 0x0304},
                      {26, 2, 1},           {28, 2, 24},         {30, 1, 0},          {31, 4, 0},
                      {35, 4, 0x230012FC},  {39, 4, 0x2300002E}, {43, 4, 0x0000002E}, {47, 4, 0}};
  for (const auto& Fd : Fields) {
    uint32_t V = 0;
    for (size_t I = 0; I < Fd.Size; ++I) V |= uint32_t(B[Fd.Offset + I]) << (8 * I);
    EXPECT_EQ(V, Fd.Value) << "offset " << Fd.Offset;
  }
  TBinaryReader R(B);
  const TBmpHeader51 H = ReadBmpHeader51(R);
  EXPECT_TRUE(R.AtEnd());
  EXPECT_EQ(H.Width, 0x0102);
  EXPECT_EQ(H.Height, 0x0304);
  EXPECT_TRUE(IsLegacyBmpHeader(H));
}

TEST(BmpReader, StandardFilesOfEveryDepthKeepTheirPixelsInPlace) {
  const TBytes Palette = {255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30, 200, 100, 50, 1, 2, 3};
  const TBytes Indices = {0, 1, 2, 3, 4, 5};
  struct {
    int Bpp;
    bool TopDown;
  } const Cases[] = {{24, false}, {24, true}, {32, false}, {32, true}, {8, false}, {4, true}, {4, false}};
  for (const auto& C : Cases) {
    const TBytes File = C.Bpp >= 24 ? StandardBmp(3, 2, C.Bpp, C.TopDown, Picture)
                                    : StandardBmp(3, 2, C.Bpp, C.TopDown, Indices, Palette);
    TBmpImage Img;
    std::string Why;
    ASSERT_TRUE(DecodeBmp(File.data(), File.size(), Img, &Why)) << C.Bpp << ": " << Why;
    EXPECT_EQ(Img.Width, 3);
    EXPECT_EQ(Img.Height, 2);
    EXPECT_EQ(Img.Rgb, Picture) << C.Bpp << " bits, top-down " << C.TopDown;
  }
}

TEST(BmpReader, OneBitFilesUseTheirPalette) {
  const TBytes Palette = {0, 0, 0, 255, 255, 255};
  const TBytes Indices = {1, 0, 1, 0, 0, 1, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 1};  // 9 x 2
  const TBytes File = StandardBmp(9, 2, 1, false, Indices, Palette);
  TBmpImage Img;
  ASSERT_TRUE(DecodeBmp(File.data(), File.size(), Img));
  for (size_t I = 0; I < Indices.size(); ++I) EXPECT_EQ(Img.Rgb[I * 3], Indices[I] ? 255 : 0) << I;
}

TEST(BmpReader, LegacyLayoutReadsRowsFromOffsetFiftyOne) {
  for (bool Pad : {true, false}) {
    const TBytes File = LegacyBmp(3, 2, Picture, Pad);
    TBmpImage Img;
    std::string Why;
    ASSERT_TRUE(DecodeBmp(File.data(), File.size(), Img, &Why)) << Why;
    EXPECT_EQ(Img.Rgb, Picture) << "padded " << Pad;
  }
}

TEST(BmpReader, RefusesBrokenFilesWithoutAllocatingFromTheirSizes) {
  const TBytes Good = StandardBmp(3, 2, 24, false, Picture);
  const TBytes Legacy = LegacyBmp(3, 2, Picture);
  auto With = [&](size_t Offset, uint32_t V, int Bytes = 4) {
    TBytes B = Good;
    for (int I = 0; I < Bytes; ++I) B[Offset + I] = static_cast<uint8_t>(V >> (8 * I));
    return B;
  };
  struct {
    const char* What;
    TBytes File;
  } const Cases[] = {
      {"not BM", With(0, 'X', 1)},
      {"truncated", TBytes(Good.begin(), Good.end() - 1)},
      {"header only", TBytes(Good.begin(), Good.begin() + 40)},
      {"RLE compressed", With(30, 1)},
      {"depth 7", With(28, 7, 2)},
      {"huge width", With(18, 0x7FFFFFFF)},
      {"huge height, short file", With(22, 16000)},
      {"zero width", With(18, 0)},
      {"offset past the end", With(10, 100000)},
      {"legacy too short", TBytes(Legacy.begin(), Legacy.begin() + 60)},
  };
  for (const auto& C : Cases) {
    TBmpImage Img;
    std::string Why;
    EXPECT_FALSE(DecodeBmp(C.File.data(), C.File.size(), Img, &Why)) << C.What;
    EXPECT_FALSE(Why.empty()) << C.What;
    EXPECT_TRUE(Img.Rgb.empty()) << C.What;
  }
}

TEST(BmpReader, ReadsFilesAndReportsMissingOnes) {
  TTempDir Dir;
  const TBytes File = StandardBmp(3, 2, 24, false, Picture);
  SafeSaveFile(Dir.File("a.bmp"), File.data(), File.size());
  TBmpImage Img;
  ASSERT_TRUE(ReadBmpFile(Dir.File("a.bmp"), Img));
  EXPECT_EQ(Img.Rgb, Picture);
  std::string Why;
  EXPECT_FALSE(ReadBmpFile(Dir.File("missing.bmp"), Img, &Why));
  EXPECT_FALSE(Why.empty());
}
