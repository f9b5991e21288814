// The BMP reader's row-by-row output and LoadBmp16's packing of the rows it
// hands over: row order, file bytes, refused files, and every pixel of rows
// whose widths fall on and off the packer's blocks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "raster/bmp24.h"
#include "raster/ubinstream.h"
#include "raster/wgr24.h"
#include "support/tempdir.h"

namespace {

using TBytes = std::vector<uint8_t>;

// A standard BMP with a 40-byte information header; FileRows are the rows as
// stored (first stored row first), padded already.
TBytes StoredBmp(int W, int H, int Bpp, bool TopDown, const TBytes& FileRows) {
  TBinaryWriter F;
  F.Chars("BM");
  F.U32(54 + static_cast<uint32_t>(FileRows.size()));
  F.U32(0);
  F.U32(54);
  F.U32(40);
  F.I32(W);
  F.I32(TopDown ? -H : H);
  F.U16(1);
  F.U16(static_cast<uint16_t>(Bpp));
  F.U32(0);
  F.U32(static_cast<uint32_t>(FileRows.size()));
  F.U32(2835);
  F.U32(2835);
  F.U32(0);
  F.U32(0);
  F.Bytes(FileRows.data(), FileRows.size());
  return F.Data();
}

// Records what the reader hands over; Decode false asks for file bytes only.
struct TRecordingSink : TBmpRowSink {
  explicit TRecordingSink(bool Decode = true) : FDecode(Decode) {}
  void Begin(int Width, int Height, int BitsPerPixel) override {
    ++Begins;
    W = Width;
    H = Height;
    Bpp = BitsPerPixel;
    Row.assign(static_cast<size_t>(Width) * 3, 0xEE);
  }
  uint8_t* RowBuffer(int) override { return FDecode ? Row.data() : nullptr; }
  void RowDone(int Y, const uint8_t* Raw) override {
    Ys.push_back(Y);
    Rgb.push_back(Row);
    RawRows.emplace_back(Raw, Raw + (static_cast<size_t>(W) * Bpp + 7) / 8);
  }
  bool FDecode;
  int Begins = 0, W = 0, H = 0, Bpp = 0;
  TBytes Row;
  std::vector<int> Ys;
  std::vector<TBytes> Rgb, RawRows;
};

TEST(BmpRowReader, HandsRowsOverInFileOrderWithTheirBytes) {
  // 24 bits, 2 x 2, bottom-up: stored rows B, G, R + 2 padding bytes.
  const TBytes Rows24 = {1, 2, 3, 4, 5, 6, 0, 0, /* top: */ 7, 8, 9, 10, 11, 12, 0, 0};
  const TBytes File24 = StoredBmp(2, 2, 24, false, Rows24);
  TRecordingSink S24;
  ASSERT_TRUE(DecodeBmpRows(File24.data(), File24.size(), S24));
  EXPECT_EQ(S24.Begins, 1);
  EXPECT_EQ(S24.W, 2);
  EXPECT_EQ(S24.H, 2);
  EXPECT_EQ(S24.Bpp, 24);
  EXPECT_EQ(S24.Ys, (std::vector<int>{1, 0}));
  EXPECT_EQ(S24.Rgb[0], (TBytes{3, 2, 1, 6, 5, 4}));
  EXPECT_EQ(S24.Rgb[1], (TBytes{9, 8, 7, 12, 11, 10}));
  EXPECT_EQ(S24.RawRows[1], (TBytes{7, 8, 9, 10, 11, 12}));
  TBmpImage Whole;
  ASSERT_TRUE(DecodeBmp(File24.data(), File24.size(), Whole));
  EXPECT_EQ(Whole.Rgb, (TBytes{9, 8, 7, 12, 11, 10, 3, 2, 1, 6, 5, 4}));

  // 16 bits, top-down, file bytes only: nothing is decoded into the buffer.
  const TBytes Rows16 = {0x34, 0x12, 0xFF, 0x7F, /* second: */ 0x01, 0x80, 0x00, 0x00};
  const TBytes File16 = StoredBmp(2, 2, 16, true, Rows16);
  TRecordingSink S16(false);
  ASSERT_TRUE(DecodeBmpRows(File16.data(), File16.size(), S16));
  EXPECT_EQ(S16.Bpp, 16);
  EXPECT_EQ(S16.Ys, (std::vector<int>{0, 1}));
  EXPECT_EQ(S16.RawRows[0], (TBytes{0x34, 0x12, 0xFF, 0x7F}));
  EXPECT_EQ(S16.RawRows[1], (TBytes{0x01, 0x80, 0x00, 0x00}));
  EXPECT_EQ(S16.Rgb[1], TBytes(6, 0xEE));

  // The legacy layout: 24 bits, bottom row first, from offset 51.
  TBinaryWriter L;
  WriteBmpHeader51(L, MakeBmpHeader51(1, 2));
  const uint8_t LegacyRows[8] = {1, 2, 3, 0, 4, 5, 6, 0};
  L.Bytes(LegacyRows, sizeof LegacyRows);
  L.Bytes(BmpTrailer, 3);
  TRecordingSink SL;
  ASSERT_TRUE(DecodeBmpRows(L.Data().data(), L.Data().size(), SL));
  EXPECT_EQ(SL.Bpp, 24);
  EXPECT_EQ(SL.Ys, (std::vector<int>{1, 0}));
  EXPECT_EQ(SL.Rgb[1], (TBytes{6, 5, 4}));
}

TEST(BmpRowReader, RefusedFilesReachTheSinkNotAtAll) {
  const TBytes Good = StoredBmp(2, 2, 24, false, TBytes(16, 0x40));
  TBytes Huge = Good;
  const int32_t Side = 4097;
  std::memcpy(&Huge[18], &Side, 4);
  std::memcpy(&Huge[22], &Side, 4);
  TBytes Compressed = Good;
  Compressed[30] = 1;
  const struct {
    const char* Name;
    TBytes Data;
  } Cases[] = {
      {"truncated", TBytes(Good.begin(), Good.end() - 1)},
      {"too large", Huge},
      {"compressed", Compressed},
      {"not a BMP", TBytes{'B', 'A'}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TRecordingSink S;
    std::string Why;
    EXPECT_FALSE(DecodeBmpRows(C.Data.data(), C.Data.size(), S, &Why));
    EXPECT_FALSE(Why.empty());
    EXPECT_EQ(S.Begins, 0);
    EXPECT_TRUE(S.Ys.empty());
  }
}

// A pack hook other than the two built-in layouts: blue in the top bits.
uint16_t PackBgr555(int R, int G, int B) { return static_cast<uint16_t>(R | (G << 5) | (B << 10)); }

// Every pixel of a 24-bit file comes out as the pack hook makes it of the top
// five bits of each channel, in rows of widths below, on and past the blocks
// the built-in layouts are packed in.
TEST(LoadBmp16Packing, EveryPixelPacksAsTheHookDoes) {
  TTempDir Dir;
  const struct {
    const char* Name;
    int16_t Format;
    TGfxPackFn Hook;
  } Hooks[] = {{"565", GfxFormat565, nullptr}, {"555", GfxFormat555, nullptr}, {"own hook", GfxFormat565, PackBgr555}};
  for (const auto& K : Hooks) {
    for (const int W : {1, 15, 16, 17, 35, 64}) {
      SCOPED_TRACE(std::string(K.Name) + ", width " + std::to_string(W));
      InitWgr24Unit();
      GfxSetPixelFormat(K.Format);
      if (K.Hook) GfxPackColor = K.Hook;
      const int H = 3;
      TBytes Rgb(static_cast<size_t>(W) * H * 3);
      uint32_t Seed = 12345u + static_cast<uint32_t>(W);
      for (uint8_t& B : Rgb) {
        Seed = Seed * 1664525u + 1013904223u;
        B = static_cast<uint8_t>(Seed >> 24);
      }
      const std::string Name = Dir.File("pack.bmp");
      // Buffer row 0 is the file's bottom row.
      SaveRgbBmpBottomUp(W, H, Name, Rgb.data());
      PImage16 Img;
      ASSERT_TRUE(LoadBmp16(Name, Img));
      ASSERT_EQ(Img->Width(), W);
      ASSERT_EQ(Img->Height(), H);
      for (int Y = 0; Y < H; ++Y)
        for (int X = 0; X < W; ++X) {
          const uint8_t* P = &Rgb[(static_cast<size_t>(H - 1 - Y) * W + X) * 3];
          ASSERT_EQ(Img->Pixel(X, Y), GfxPackColor(P[0] >> 3, P[1] >> 3, P[2] >> 3)) << X << "," << Y;
        }
    }
  }
  InitWgr24Unit();
}

}  // namespace
