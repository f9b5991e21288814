// The pixel library's image blocks, LoadBmp16 and LoadPxi, and the five BMP
// writers: golden bytes, row orders, hostile files and round trips.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <functional>

#include "raster/bmp24.h"
#include "raster/ubinstream.h"
#include "raster/uerrors.h"
#include "raster/ufileutil.h"
#include "raster/wgr24.h"
#include "support/fifowatch.h"
#include "support/tempdir.h"

namespace {

using TBytes = std::vector<uint8_t>;

TBytes Slurp(const std::string& Path) { return ReadWholeFile(Path); }

void Spit(const std::string& Path, const TBytes& Data) { SafeSaveFile(Path, Data.data(), Data.size()); }

// A standard BMP with a 40-byte information header. Rows are given bottom
// row first, already padded; Palette is B, G, R, 0 entries.
TBytes MakeBmp(int W, int H, int Bpp, const TBytes& Rows, const TBytes& Palette = {}, uint32_t Compression = 0) {
  const uint32_t Offset = 54 + static_cast<uint32_t>(Palette.size());
  TBinaryWriter F;
  F.Chars("BM");
  F.U32(Offset + static_cast<uint32_t>(Rows.size()));
  F.U32(0);
  F.U32(Offset);
  F.U32(40);
  F.I32(W);
  F.I32(H);
  F.U16(1);
  F.U16(static_cast<uint16_t>(Bpp));
  F.U32(Compression);
  F.U32(static_cast<uint32_t>(Rows.size()));
  F.U32(2835);
  F.U32(2835);
  F.U32(static_cast<uint32_t>(Palette.size() / 4));
  F.U32(0);
  F.Bytes(Palette.data(), Palette.size());
  F.Bytes(Rows.data(), Rows.size());
  return F.Data();
}

class Bmp24Images : public ::testing::Test {
protected:
  void SetUp() override {
    InitWgr24Unit();
    InitBmp24Unit();
  }
  void TearDown() override { InitWgr24Unit(); }
  TTempDir Dir;
};

TEST_F(Bmp24Images, Image16BlockFollowsItsLayout) {
  TImage16 Img(3, 2);
  const uint16_t* W = Img.Words();
  EXPECT_EQ(W[0], 0);
  EXPECT_EQ(W[1], 0);
  EXPECT_EQ(W[2], 0xABCD);
  EXPECT_EQ(W[3], 1);
  EXPECT_EQ(W[4], 3);
  EXPECT_EQ(W[5], 2);
  const uint8_t* B = static_cast<const uint8_t*>(Img.Block());
  uint32_t Size, PixelBytes;
  std::memcpy(&Size, B + 12, 4);
  std::memcpy(&PixelBytes, B + 16, 4);
  EXPECT_EQ(Size, 3u * 2 * 2 + 32 + 1024);
  EXPECT_EQ(PixelBytes, 12u);
  EXPECT_EQ(B[20], 8);
  for (int K = 21; K < 32; ++K) EXPECT_EQ(B[K], 0) << K;
  Img.SetPixel(2, 1, 0x1234);
  EXPECT_EQ(W[GfxHeaderWords + 1 * 3 + 2], 0x1234);
  TImage16 Copy(Img);
  Img.SetPixel(2, 1, 0);
  EXPECT_EQ(Copy.Pixel(2, 1), 0x1234);
  EXPECT_EQ(Copy.Words()[4], 3);
  EXPECT_THROW(TImage16(70000, 1), ERangeError);
  EXPECT_THROW(TImage8(-1, 1), ERangeError);
}

// A 3 x 2 image written field by field from the standard layout: 54-byte
// header, rows of 9 bytes padded with three zeros, bottom row first.
TEST_F(Bmp24Images, SaveImageBmpWritesTheGoldenFile) {
  TImage16 Img(3, 2);
  Img.SetPixel(0, 0, GfxPack565(31, 0, 0));
  Img.SetPixel(1, 0, GfxPack565(0, 31, 0));
  Img.SetPixel(2, 0, GfxPack565(0, 0, 31));
  Img.SetPixel(0, 1, GfxPack565(1, 2, 3));
  Img.SetPixel(1, 1, 0xFFDF);
  Img.SetPixel(2, 1, 0);
  const std::string Name = Dir.File("golden.bmp");
  SaveImageBmp(Name, &Img);
  const TBytes Golden = {
      'B', 'M', 78, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,                // file header
      40, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0,             // size, width, height, planes, bits
      0, 0, 0, 0, 24, 0, 0, 0, 0x23, 0x2E, 0, 0, 0x23, 0x2E, 0, 0,  // compression, image size, 11811 px/m
      0, 0, 0, 0, 0, 0, 0, 0,                                       // colours
      // bottom row (image row 1): (1, 2, 3) as 8, 16, 24; white; black; padding
      24, 16, 8, 255, 255, 255, 0, 0, 0, 0, 0, 0,
      // top row: red, green, blue as B, G, R
      0, 0, 255, 0, 255, 0, 255, 0, 0, 0, 0, 0};
  EXPECT_EQ(Slurp(Name), Golden);
}

// Every writer: a 2 x 2 file is 70 bytes, and each keeps its own row order.
TEST_F(Bmp24Images, WritersKeepTheirRowOrders) {
  // Buffer rows 0 and 1, one colour each.
  const TBytes Rgb = {10, 20, 30, 10, 20, 30, 200, 100, 50, 200, 100, 50};
  const TBytes Rgba = {10, 20, 30, 99, 10, 20, 30, 99, 200, 100, 50, 99, 200, 100, 50, 99};
  struct TCase {
    const char* Name;
    std::function<void(const std::string&)> Save;
    bool BufferRow0IsBottom;
  } Cases[] = {
      {"bottomup", [&](const std::string& N) { SaveRgbBmpBottomUp(2, 2, N, Rgb.data()); }, true},
      {"topdown", [&](const std::string& N) { SaveRgbBmpTopDown(2, 2, N, Rgb.data()); }, false},
      {"rgba", [&](const std::string& N) { SaveRgbaBmp(2, 2, N, Rgba.data()); }, true},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    const std::string Name = Dir.File(std::string(C.Name) + ".bmp");
    C.Save(Name);
    const TBytes F = Slurp(Name);
    ASSERT_EQ(F.size(), 70u);
    TBmpImage Img;
    ASSERT_TRUE(DecodeBmp(F.data(), F.size(), Img));
    // Decoded row 0 is the top row of the picture.
    const uint8_t* Top = &Img.Rgb[0];
    const uint8_t* Row0 = C.BufferRow0IsBottom ? &Img.Rgb[6] : Top;
    EXPECT_EQ(TBytes(Row0, Row0 + 3), TBytes({10, 20, 30}));
    EXPECT_EQ(F[54 + 0], C.BufferRow0IsBottom ? 30 : 50);  // first row written, blue byte
    EXPECT_EQ(F[54 + 6], 0);                               // zero padding
  }
  // The back buffer and image writers: bottom row first as well.
  TGfxMemoryBitmap Page(2, 2, 32);
  GfxInit(Page);
  GfxPutPixel(0, 1, GfxPack565(31, 0, 0));
  SaveRectBmp(0, 0, 1, 1, Dir.File("rect.bmp"));
  TImage16 Img(2, 2);
  Img.SetPixel(0, 1, GfxPack565(31, 0, 0));
  SaveImageBmp(Dir.File("image.bmp"), &Img);
  for (const char* N : {"rect.bmp", "image.bmp"}) {
    const TBytes F = Slurp(Dir.File(N));
    ASSERT_EQ(F.size(), 70u) << N;
    EXPECT_EQ(TBytes(F.begin() + 54, F.begin() + 57), TBytes({0, 0, 255})) << N;
  }
}

TEST_F(Bmp24Images, SaveRectBmpOrdersCornersAndWritesBlackOutsideTheClip) {
  TGfxMemoryBitmap Page(16, 24, 32);
  GfxInit(Page);
  for (int Y = 0; Y < 24; ++Y)
    for (int X = 0; X < 16; ++X) GfxPutPixel(X, Y, GfxPack565(X, Y, 7));
  SaveRectBmp(10, 20, 5, 8, Dir.File("a.bmp"));
  SaveRectBmp(5, 8, 10, 20, Dir.File("b.bmp"));
  const TBytes A = Slurp(Dir.File("a.bmp"));
  EXPECT_EQ(A, Slurp(Dir.File("b.bmp")));
  TBmpImage Img;
  ASSERT_TRUE(DecodeBmp(A.data(), A.size(), Img));
  EXPECT_EQ(Img.Width, 6);
  EXPECT_EQ(Img.Height, 13);
  // Top-left of the picture is back-buffer pixel (5, 8).
  EXPECT_EQ(Img.Rgb[0], 5 * 255 / 31);
  EXPECT_EQ(Img.Rgb[1], 8 * 255 / 31);
  GfxClipX2 = 12;
  SaveRectBmp(10, 0, 13, 0, Dir.File("c.bmp"));
  ASSERT_TRUE(ReadBmpFile(Dir.File("c.bmp"), Img));
  EXPECT_EQ(Img.Rgb[3 * 1], 11 * 255 / 31);
  EXPECT_EQ(TBytes(Img.Rgb.begin() + 6, Img.Rgb.end()), TBytes(6, 0));
}

TEST_F(Bmp24Images, ResolutionFollowsBmpDpi) {
  TGfxMemoryBitmap Page(4, 4, 32);
  GfxInit(Page);
  auto Ppm = [&](const std::string& N) {
    const TBytes F = Slurp(Dir.File(N));
    uint32_t X, Y;
    std::memcpy(&X, &F[38], 4);
    std::memcpy(&Y, &F[42], 4);
    EXPECT_EQ(X, Y);
    return X;
  };
  SaveRectBmp(0, 0, 1, 1, Dir.File("300.bmp"));
  EXPECT_EQ(Ppm("300.bmp"), 11811u);
  BmpDpi = 360;
  SaveRectBmp(0, 0, 1, 1, Dir.File("360.bmp"));
  EXPECT_EQ(Ppm("360.bmp"), 14173u);
  const TBytes Rgb(12, 0);
  SaveRgbBmpBottomUp(2, 2, Dir.File("rgb.bmp"), Rgb.data());
  EXPECT_EQ(Ppm("rgb.bmp"), 11811u);
}

TEST_F(Bmp24Images, BadSizesRaiseBeforeAnyFileExists) {
  const TBytes Rgb(64, 0);
  const std::string Name = Dir.File("x.bmp");
  EXPECT_THROW(SaveRgbBmpBottomUp(0, 2, Name, Rgb.data()), ERangeError);
  EXPECT_THROW(SaveRgbBmpTopDown(2, -1, Name, Rgb.data()), ERangeError);
  EXPECT_THROW(SaveRgbaBmp(-3, 2, Name, Rgb.data()), ERangeError);
  TImage16 Empty(0, 4);
  EXPECT_THROW(SaveImageBmp(Name, &Empty), ERangeError);
  EXPECT_FALSE(FileExists(Name));
  SaveImageBmp(Name, nullptr);
  EXPECT_FALSE(FileExists(Name));
  // A folder that does not exist: our I/O error, nothing left behind.
  EXPECT_THROW(SaveRgbBmpBottomUp(2, 2, Dir.File("none/x.bmp"), Rgb.data()), EInOutError);
}

TEST_F(Bmp24Images, WritersReplaceAnOldFileWhole) {
  const std::string Name = Dir.File("old.bmp");
  Spit(Name, TBytes(5000, 0xEE));
  const TBytes Rgb(12, 7);
  SaveRgbBmpBottomUp(2, 2, Name, Rgb.data());
  EXPECT_EQ(Slurp(Name).size(), 70u);
}

// Every 5-bit value of every channel comes back, column 0 included.
TEST_F(Bmp24Images, ImageRoundTripKeepsEveryPixel) {
  for (int16_t Format : {GfxFormat565, GfxFormat555}) {
    SCOPED_TRACE(Format);
    GfxSetPixelFormat(Format);
    TImage16 Img(32, 3);
    for (int X = 0; X < 32; ++X) {
      Img.SetPixel(X, 0, GfxPackColor(X, 31 - X, (X * 7) % 32));
      Img.SetPixel(X, 1, GfxPackColor((X * 5) % 32, X, 0));
      Img.SetPixel(X, 2, GfxPackColor(0, (X * 3) % 32, X));
    }
    const std::string Name = Dir.File("round.bmp");
    SaveImageBmp(Name, &Img);
    PImage16 Back;
    ASSERT_TRUE(LoadBmp16(Name, Back));
    ASSERT_EQ(Back->Width(), 32);
    ASSERT_EQ(Back->Height(), 3);
    for (int Y = 0; Y < 3; ++Y)
      for (int X = 0; X < 32; ++X) ASSERT_EQ(Back->Pixel(X, Y), Img.Pixel(X, Y)) << X << "," << Y;
  }
}

// A file in the legacy layout (51-byte header, rows from offset 51, three
// trailing bytes) keeps its column 0 too.
TEST_F(Bmp24Images, LegacyFilesKeepColumnZero) {
  TBinaryWriter F;
  WriteBmpHeader51(F, MakeBmpHeader51(3, 1));
  const uint8_t Row[12] = {8, 0, 0, 0, 16, 0, 0, 0, 24, 8, 0, 0};  // B, G, R; padding copies the row's start
  F.Bytes(Row, sizeof Row);
  F.Bytes(BmpTrailer, 3);
  const std::string Name = Dir.File("legacy.bmp");
  F.SaveToFile(Name);
  PImage16 Img;
  ASSERT_TRUE(LoadBmp16(Name, Img));
  ASSERT_EQ(Img->Width(), 3);
  EXPECT_EQ(Img->Pixel(0, 0), GfxPack565(0, 0, 1));
  EXPECT_EQ(Img->Pixel(1, 0), GfxPack565(0, 2, 0));
  EXPECT_EQ(Img->Pixel(2, 0), GfxPack565(3, 0, 0));
}

// Palette files come out in colour in the image itself; the page stays as it was.
TEST_F(Bmp24Images, PaletteFilesAreDecodedThroughTheirPalette) {
  TGfxMemoryBitmap Page(8, 8, 32);
  GfxInit(Page);
  GfxPutPixel(0, 0, 0x1234);
  // 3 x 2 at 8 bits: palette 0 black, 1 red, 2 grey 128; rows padded to 4.
  const TBytes Palette = {0, 0, 0, 0, 0, 0, 255, 0, 128, 128, 128, 0};
  const TBytes Rows = {2, 2, 2, 0, /* top: */ 0, 1, 2, 0};
  Spit(Dir.File("p8.bmp"), MakeBmp(3, 2, 8, Rows, Palette));
  // 4 bits, 3 x 1: indices 1, 2, 0.
  Spit(Dir.File("p4.bmp"), MakeBmp(3, 1, 4, {0x12, 0x00, 0, 0}, Palette));
  // 1 bit, 3 x 1: 1, 0, 1.
  Spit(Dir.File("p1.bmp"), MakeBmp(3, 1, 1, {0xA0, 0, 0, 0}, Palette));
  const uint16_t Red = GfxPack565(31, 0, 0), Grey = GfxPack565(16, 16, 16);
  PImage16 Img;
  ASSERT_TRUE(LoadBmp16(Dir.File("p8.bmp"), Img));
  EXPECT_EQ(Img->Pixel(0, 0), 0);
  EXPECT_EQ(Img->Pixel(1, 0), Red);
  EXPECT_EQ(Img->Pixel(2, 0), Grey);
  EXPECT_EQ(Img->Pixel(0, 1), Grey);
  ASSERT_TRUE(LoadBmp16(Dir.File("p4.bmp"), Img));
  EXPECT_EQ(Img->Pixel(0, 0), Red);
  EXPECT_EQ(Img->Pixel(1, 0), Grey);
  EXPECT_EQ(Img->Pixel(2, 0), 0);
  ASSERT_TRUE(LoadBmp16(Dir.File("p1.bmp"), Img));
  EXPECT_EQ(Img->Pixel(0, 0), Red);
  EXPECT_EQ(Img->Pixel(1, 0), 0);
  EXPECT_EQ(Img->Pixel(2, 0), Red);
  EXPECT_EQ(GfxGetPixel(0, 0), 0x1234);
  EXPECT_EQ(GfxGetPixel(1, 0), 0);
}

TEST_F(Bmp24Images, PaletteFilesBecomeTheLibrarysPalette) {
  TGfxMemoryBitmap Page(4, 4, 32);
  GfxInit(Page);
  // Entries 0 black, 1 (200, 100, 50), 2 (255, 255, 255) as B, G, R, 0.
  const TBytes Palette = {0, 0, 0, 0, 50, 100, 200, 0, 255, 255, 255, 0};
  Spit(Dir.File("p8.bmp"), MakeBmp(1, 1, 8, {1, 0, 0, 0}, Palette));
  // Truncated rows: refused after its palette was read.
  TBytes Broken = MakeBmp(4, 4, 8, TBytes(16, 1), {0, 0, 0, 0, 9, 9, 9, 0});
  Broken.resize(Broken.size() - 6);
  Spit(Dir.File("broken.bmp"), Broken);
  GfxSetPaletteColor(1, 7, 7, 7);
  PImage16 Img;
  EXPECT_FALSE(LoadBmp16(Dir.File("broken.bmp"), Img));
  EXPECT_EQ(GfxPalette[3], 7);
  for (int16_t Format : {GfxFormat565, GfxFormat555}) {
    SCOPED_TRACE(Format);
    GfxSetPixelFormat(Format);
    GfxSetPaletteColor(1, 7, 7, 7);
    ASSERT_TRUE(LoadBmp16(Dir.File("p8.bmp"), Img));
    EXPECT_EQ(GfxPalette[3], 200);
    EXPECT_EQ(GfxPalette[4], 100);
    EXPECT_EQ(GfxPalette[5], 50);
    EXPECT_EQ(GfxPalette16[1], GfxPackColor(200 >> 3, 100 >> 3, 50 >> 3));
    EXPECT_EQ(GfxPalette16[2], GfxPackColor(31, 31, 31));
  }
  // An 8-bit image blitted after the load takes the file's colours.
  GfxSetPixelFormat(GfxFormat565);
  ASSERT_TRUE(LoadBmp16(Dir.File("p8.bmp"), Img));
  TImage8 Indexed(2, 1);
  Indexed.Indices()[0] = 1;
  Indexed.Indices()[1] = 2;
  GfxPutImage(0, 0, Indexed.Block());
  EXPECT_EQ(GfxGetPixel(0, 0), GfxPack565(25, 12, 6));
  EXPECT_EQ(GfxGetPixel(1, 0), GfxPack565(31, 31, 31));
}

TEST_F(Bmp24Images, SixteenBitFilesAreTakenWordForWord) {
  GfxSetPixelFormat(GfxFormat555);
  // 3 x 2, rows padded to 8 bytes; the words include bit 15 and 565 values.
  const TBytes Rows = {0x01, 0x80, 0x00, 0xF8, 0x1F, 0x00, 0, 0, /* top: */ 0x34, 0x12, 0xFF, 0xFF, 0x00, 0x7C, 0, 0};
  Spit(Dir.File("w16.bmp"), MakeBmp(3, 2, 16, Rows));
  PImage16 Img;
  ASSERT_TRUE(LoadBmp16(Dir.File("w16.bmp"), Img));
  const uint16_t Want[2][3] = {{0x1234, 0xFFFF, 0x7C00}, {0x8001, 0xF800, 0x001F}};
  for (int Y = 0; Y < 2; ++Y)
    for (int X = 0; X < 3; ++X) EXPECT_EQ(Img->Pixel(X, Y), Want[Y][X]) << X << "," << Y;
}

TEST_F(Bmp24Images, HostileFilesGiveANullImage) {
  const TBytes Good = MakeBmp(2, 2, 24, TBytes(16, 0x40));
  TBytes TooWide = MakeBmp(2, 2, 24, TBytes(16, 0x40));
  const int32_t Wide = MaxBmpSide + 1;
  std::memcpy(&TooWide[18], &Wide, 4);
  TBytes Beyond = Good;
  const int32_t Tall = 1000;
  std::memcpy(&Beyond[22], &Tall, 4);
  TBytes Ba = Good;
  Ba[1] = 'A';
  struct TCase {
    const char* Name;
    TBytes Data;
  } Cases[] = {
      {"too wide", TooWide},
      {"truncated", TBytes(Good.begin(), Good.end() - 5)},
      {"header only", TBytes(Good.begin(), Good.begin() + 30)},
      {"compressed", MakeBmp(2, 2, 8, {0, 2, 1, 1, 0, 1}, TBytes(8, 0), 1)},
      {"dimensions beyond the file", Beyond},
      {"BA", Ba},
      {"empty", {}},
  };
  TGfxMemoryBitmap Page(4, 4, 32);
  GfxInit(Page);
  GfxPutPixel(1, 1, 0x4321);
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    const std::string Name = Dir.File("bad.bmp");
    Spit(Name, C.Data);
    PImage16 Img = std::make_unique<TImage16>(1, 1);
    std::string Why;
    EXPECT_FALSE(LoadBmp16(Name, Img, &Why));
    EXPECT_EQ(Img, nullptr);
    EXPECT_FALSE(Why.empty());
  }
  PImage16 Img;
  EXPECT_FALSE(LoadBmp16(Dir.File("missing.bmp"), Img));
  EXPECT_FALSE(LoadBmp16(Dir.Path(), Img));
  const std::string Fifo = Dir.File("fifo.bmp");
  ASSERT_EQ(mkfifo(Fifo.c_str(), 0600), 0);
  EXPECT_FALSE(LoadBmp16(Fifo, Img));
  EXPECT_EQ(Img, nullptr);
  EXPECT_EQ(GfxGetPixel(1, 1), 0x4321);
}

TEST_F(Bmp24Images, PxiFilesLoadWholeOrNotAtAll) {
  TBinaryWriter F;
  F.U16(3);
  F.U16(2);
  for (uint8_t I = 1; I <= 6; ++I) F.U8(I);
  const std::string Name = Dir.File("a.pxi");
  F.SaveToFile(Name);
  PImage8 Img;
  ASSERT_TRUE(LoadPxi(Name, Img));
  EXPECT_EQ(Img->Width(), 3);
  EXPECT_EQ(Img->Height(), 2);
  EXPECT_EQ(TBytes(Img->Indices(), Img->Indices() + 6), TBytes({1, 2, 3, 4, 5, 6}));
  // One index byte short, a header alone, a missing file, too many pixels.
  Spit(Name, TBytes(F.Data().begin(), F.Data().end() - 1));
  EXPECT_FALSE(LoadPxi(Name, Img));
  EXPECT_EQ(Img, nullptr);
  Spit(Name, {3, 0});
  EXPECT_FALSE(LoadPxi(Name, Img));
  EXPECT_FALSE(LoadPxi(Dir.File("none.pxi"), Img));
  Spit(Name, {0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3});
  EXPECT_FALSE(LoadPxi(Name, Img));
  EXPECT_EQ(Img, nullptr);
}

// A name that is no regular file gives its kind as the reason, at once: a
// FIFO without a writer is never opened for reading.
TEST_F(Bmp24Images, PicturesThatAreNoFilesSayWhatTheyAre) {
  ASSERT_EQ(mkfifo(Dir.File("pipe.pxi").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo(Dir.File("pipe.bmp").c_str(), 0600), 0);
  std::filesystem::create_directory(Dir.File("x.pxi"));
  std::filesystem::create_directory(Dir.File("x.bmp"));
  const std::pair<const char*, const char*> Cases[] = {
      {"pipe", "\": it is a FIFO, not a file"}, {"x", "\": it is a folder, not a file"}};
  for (const auto& [Stem, Reason] : Cases)
    for (const char* Ext : {".pxi", ".bmp"}) {
      const std::string Name = Dir.File(std::string(Stem) + Ext);
      SCOPED_TRACE(Name);
      std::string Why;
      TFifoWatch Watch(Name);
      if (std::string(Ext) == ".pxi") {
        PImage8 Img = std::make_unique<TImage8>(1, 1);
        EXPECT_FALSE(LoadPxi(Name, Img, &Why));
        EXPECT_EQ(Img, nullptr);
      } else {
        PImage16 Img = std::make_unique<TImage16>(1, 1);
        EXPECT_FALSE(LoadBmp16(Name, Img, &Why));
        EXPECT_EQ(Img, nullptr);
      }
      EXPECT_EQ(Why, "Cannot open file \"" + Name + Reason);
      EXPECT_FALSE(Watch.Unblocked());
    }
}

}  // namespace
