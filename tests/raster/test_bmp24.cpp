/*
 * Checks the BMP reader against files built here byte by byte: StandardBmp writes the 54-byte
 * layout, LegacyBmp the program's own 51-byte layout, CoreBmp the 12-byte core header and
 * BitFieldBmp a one-row 32-bit bit-field picture. Patched overwrites one little-endian field to
 * turn a good file into a broken variant. Each test decodes with DecodeBmp from memory or with
 * ReadBmpFile or LoadBmp16 from disk, and compares the pixels top row first as RGB, or expects a
 * refusal with a non-empty reason and an empty Rgb. PeakMemoryGrowthKiB shows that refusals come
 * before any allocation sized from the headers.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "raster/bmp24.h"
#include "raster/ubinstream.h"
#include "raster/ufileutil.h"
#include "support/peakmemory.h"
#include "support/tempdir.h"

namespace {

using TBytes = std::vector<uint8_t>;

// A standard BMP (14 + 40 byte header) as image tools write it. Pixel values are
// given top row first: for 24/32 bits as R, G, B; for 1/4/8 bits as palette indices.
TBytes StandardBmp(int W, int H, int Bpp, bool TopDown, const TBytes& Pixels, const TBytes& PaletteRgb = {}) {
  // Rows are padded to 4 bytes: 3 pixels at 24 bits are 72 bits, (72 + 31) / 32 * 4 = 12 bytes, of
  // which 3 are padding; 9 pixels at 1 bit take 4 bytes.
  const size_t Stride = (static_cast<size_t>(W) * Bpp + 31) / 32 * 4;
  const size_t PalEntries = PaletteRgb.size() / 3;
  // 54 is the 14-byte file header plus the 40-byte information header; each palette entry adds 4
  // bytes.
  const uint32_t Offset = 54 + static_cast<uint32_t>(PalEntries * 4);
  TBinaryWriter F;
  F.Chars("BM");
  F.U32(static_cast<uint32_t>(Offset + Stride * H));
  F.U32(0);
  F.U32(Offset);
  F.U32(40);
  F.I32(W);
  // A negative height marks a top-down file.
  F.I32(TopDown ? -H : H);
  F.U16(1);
  F.U16(static_cast<uint16_t>(Bpp));
  // Compression 0 (uncompressed) at offset 30 and the image size at 34; the two resolutions at 38
  // and 42 are 2835 pixels per metre.
  F.U32(0);
  F.U32(static_cast<uint32_t>(Stride * H));
  F.U32(2835);
  F.U32(2835);
  F.U32(static_cast<uint32_t>(PalEntries));
  F.U32(0);
  for (size_t I = 0; I < PalEntries; ++I) {
    // Palette entries are stored as blue, green, red and a zero byte.
    F.U8(PaletteRgb[I * 3 + 2]);
    F.U8(PaletteRgb[I * 3 + 1]);
    F.U8(PaletteRgb[I * 3]);
    F.U8(0);
  }
  for (int K = 0; K < H; ++K) {
    // A bottom-up file stores the picture's last row first.
    const int Y = TopDown ? K : H - 1 - K;
    TBytes Row(Stride, 0);
    for (int X = 0; X < W; ++X) {
      if (Bpp >= 24) {
        const uint8_t* P = &Pixels[(static_cast<size_t>(Y) * W + X) * 3];
        uint8_t* D = &Row[static_cast<size_t>(X) * (Bpp / 8)];
        D[0] = P[2];
        D[1] = P[1];
        D[2] = P[0];
        // The fourth byte 0x55 is filler that the reader must drop, since the expected pixels hold
        // only three bytes each.
        if (Bpp == 32) D[3] = 0x55;
      } else {
        const unsigned Index = Pixels[static_cast<size_t>(Y) * W + X];
        const size_t Bit = static_cast<size_t>(X) * Bpp;
        // Indices are packed from the high bit: at 4 bits, pixel 0 shifts by 4 and pixel 1 by 0 in
        // the same byte.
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
    // At width 3 a row holds 9 bytes, so 3 padding bytes follow, copying Row[0..2]; with Pad
    // false, rows follow each other with no padding.
    const size_t PadBytes = Pad ? (4 - Row.size() % 4) % 4 : 0;
    for (size_t I = 0; I < PadBytes; ++I) Row.push_back(Row[I]);
    F.Bytes(Row.data(), Row.size());
  }
  F.Bytes(BmpTrailer, 3);
  return F.Data();
}

// A file with the old 12-byte core header: 3-byte palette entries (as many as
// given) right behind it, rows from there. Pixels as for StandardBmp.
TBytes CoreBmp(int W, int H, int Bpp, const TBytes& Pixels, const TBytes& PaletteRgb = {}) {
  const size_t Stride = (static_cast<size_t>(W) * Bpp + 31) / 32 * 4;
  // 26 is the 14-byte file header plus the 12-byte core header; palette entries take 3 bytes each,
  // and the header has no count of them.
  const uint32_t Offset = 26 + static_cast<uint32_t>(PaletteRgb.size());
  TBinaryWriter F;
  F.Chars("BM");
  F.U32(static_cast<uint32_t>(Offset + Stride * H));
  F.U32(0);
  F.U32(Offset);
  F.U32(12);
  // The core header holds the width and height as 16-bit values, and its height is always positive
  // here, so the file is bottom-up.
  F.U16(static_cast<uint16_t>(W));
  F.U16(static_cast<uint16_t>(H));
  F.U16(1);
  F.U16(static_cast<uint16_t>(Bpp));
  for (size_t I = 0; I < PaletteRgb.size(); I += 3) {
    F.U8(PaletteRgb[I + 2]);
    F.U8(PaletteRgb[I + 1]);
    F.U8(PaletteRgb[I]);
  }
  for (int K = 0; K < H; ++K) {
    const int Y = H - 1 - K;
    TBytes Row(Stride, 0);
    for (int X = 0; X < W; ++X) {
      if (Bpp == 24) {
        const uint8_t* P = &Pixels[(static_cast<size_t>(Y) * W + X) * 3];
        Row[X * 3] = P[2], Row[X * 3 + 1] = P[1], Row[X * 3 + 2] = P[0];
      } else {
        const size_t Bit = static_cast<size_t>(X) * Bpp;
        Row[Bit / 8] |= static_cast<uint8_t>(Pixels[static_cast<size_t>(Y) * W + X] << (8 - Bpp - Bit % 8));
      }
    }
    F.Bytes(Row.data(), Row.size());
  }
  return F.Data();
}

// A W x 1 picture of 32-bit bit fields (40-byte header, three masks behind it).
TBytes BitFieldBmp(const uint32_t (&Masks)[3], const std::vector<uint32_t>& Pixels) {
  TBinaryWriter F;
  F.Chars("BM");
  // 66 is the 54 bytes of headers plus the three 4-byte masks.
  F.U32(static_cast<uint32_t>(66 + 4 * Pixels.size()));
  F.U32(0);
  F.U32(66);
  F.U32(40);
  F.I32(static_cast<int32_t>(Pixels.size()));
  F.I32(1);
  F.U16(1);
  F.U16(32);
  // Compression 3 means the masks that follow the header give the channel bits; the 16 zero bytes
  // fill the resolutions and the colour counts.
  F.U32(3);
  F.U32(static_cast<uint32_t>(4 * Pixels.size()));
  F.Zeros(16);
  for (uint32_t M : Masks) F.U32(M);
  for (uint32_t P : Pixels) F.U32(P);
  return F.Data();
}

TBytes Patched(TBytes B, size_t Offset, uint32_t V, int Bytes = 4) {
  // Writes V into Bytes bytes, low byte first; at() throws when the field would pass the end.
  for (int I = 0; I < Bytes; ++I) B.at(Offset + I) = static_cast<uint8_t>(V >> (8 * I));
  return B;
}

// 3 x 2 picture: odd width, so every row carries padding.
const TBytes Picture = {255, 0, 0, 0, 255, 0, 0, 0, 255,  // top row
                        10, 20, 30, 200, 100, 50, 1, 2, 3};

}  // namespace

TEST(BmpHeader51, WritesTheProgramsFiftyOneBytes) {
  TBinaryWriter F;
  WriteBmpHeader51(F, MakeBmpHeader51(0x0102, 0x0304));
  const TBytes& B = F.Data();
  // The header is exactly BmpHeader51Size bytes, with each field at the offset and width listed;
  // reading it back consumes all of them and recognises the legacy layout.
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
    // The palette's entries are the Picture's six colours and the indices pick them in order, so
    // every depth must decode to the same RGB.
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
  // A width of 9 at 1 bit puts the ninth pixel in the top bit of a row's second byte.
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
  // the 360 dpi variant of the header words
  TBytes File = LegacyBmp(3, 2, Picture);
  const uint8_t Words[8] = {0xED, 0x7B, 0x00, 0x5D, 0x37, 0x00, 0x00, 0x5D};
  // Overwrites header bytes 35..42 with the other set of words, which must still be read as the
  // legacy layout.
  std::memcpy(&File[35], Words, 8);
  TBmpImage Img;
  ASSERT_TRUE(DecodeBmp(File.data(), File.size(), Img));
  EXPECT_EQ(Img.Rgb, Picture);
}

TEST(BmpReader, RefusesBrokenFilesWithoutAllocatingFromTheirSizes) {
  const TBytes Good = StandardBmp(3, 2, 24, false, Picture);
  const TBytes Legacy = LegacyBmp(3, 2, Picture);
  // Patches one field of the good 3 x 2 file, as Patched does.
  auto With = [&](size_t Offset, uint32_t V, int Bytes = 4) {
    TBytes B = Good;
    for (int I = 0; I < Bytes; ++I) B.at(Offset + I) = static_cast<uint8_t>(V >> (8 * I));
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
  // A file that cannot be opened gives false and a reason, not an exception.
  EXPECT_FALSE(ReadBmpFile(Dir.File("missing.bmp"), Img, &Why));
  EXPECT_FALSE(Why.empty());
}

// Files as other programs write them: each decodes to its pixels or is refused
// with a reason that says what is wrong.
TEST(BmpReader, FilesOfOtherProgramsDecodeOrNameTheirFault) {
  const TBytes Red = {255, 0, 0}, Blue = {0, 0, 255};
  const TBytes Four24 = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24};
  TBytes Five(5 * 3 * 3);
  for (size_t I = 0; I < Five.size(); ++I) Five[I] = static_cast<uint8_t>(I * 5 + 1);
  const TBytes Standard = StandardBmp(3, 2, 24, false, Picture);
  const TBytes Paletted = StandardBmp(3, 2, 8, false, {0, 1, 1, 0, 0, 1}, {255, 0, 0, 0, 0, 255});
  // A standard file at 300 dpi whose image size field is 1,244,160: its
  // header bytes equal the legacy layout's words.
  TBytes Wide(864 * 480 * 3);
  for (size_t I = 0; I < Wide.size(); ++I) Wide[I] = static_cast<uint8_t>(I % 251);
  TBytes WideFile = StandardBmp(864, 480, 24, false, Wide);
  for (size_t At : {38, 42}) WideFile = Patched(WideFile, At, 11811);
  WideFile = Patched(WideFile, 34, 1244160);
  TBytes HugeOneBit = StandardBmp(1, 1, 1, false, {0}, {0, 0, 0, 255, 255, 255});
  // 8192 x 8192 at 1 bit is 8 MiB of rows after 62 bytes of headers and palette; the file is grown
  // to that full length, so the refusal comes from the pixel bound, not from a short file.
  HugeOneBit = Patched(Patched(HugeOneBit, 18, 8192), 22, 8192);
  HugeOneBit.resize(62 + size_t(8192) * 8192 / 8);

  struct {
    const char* What;
    TBytes File;
    int W, H;
    TBytes Rgb;         // expected pixels, top row first; empty for a refusal
    const char* Error;  // part of the reason given for a refusal
  } const Cases[] = {
      {"core 24 bits, 50 bytes", CoreBmp(4, 2, 24, Four24), 4, 2, Four24, ""},
      {"core 8 bits with a 2-colour palette, 36 bytes", CoreBmp(2, 1, 8, {1, 0}, {255, 0, 0, 0, 0, 255}), 2, 1,
       {0, 0, 255, 255, 0, 0}, ""},
      {"core 4 bits", CoreBmp(3, 2, 4, {2, 0, 1, 1, 2, 0}, {255, 0, 0, 0, 0, 255, 9, 8, 7}), 3, 2,
       {9, 8, 7, 255, 0, 0, 0, 0, 255, 0, 0, 255, 9, 8, 7, 255, 0, 0}, ""},
      {"core 1 bit", CoreBmp(9, 1, 1, {1, 0, 0, 0, 0, 0, 0, 0, 1}, {255, 0, 0, 0, 0, 255}), 9, 1,
       [&] {
         TBytes E;
         for (int X = 0; X < 9; ++X) E.insert(E.end(), (X == 0 || X == 8 ? Blue : Red).begin(),
                                              (X == 0 || X == 8 ? Blue : Red).end());
         return E;
       }(),
       ""},
      {"legacy 5 x 3, rows back to back", LegacyBmp(5, 3, Five, false), 5, 3, Five, ""},
      {"legacy 5 x 3, padded rows", LegacyBmp(5, 3, Five, true), 5, 3, Five, ""},
      {"legacy 1 x 2, rows back to back", LegacyBmp(1, 2, {1, 2, 3, 4, 5, 6}, false), 1, 2, {1, 2, 3, 4, 5, 6}, ""},
      {"standard file that looks like the legacy layout", WideFile, 864, 480, Wide, ""},
      {"10-bit channels are rounded",
       BitFieldBmp({0x3FF00000, 0x000FFC00, 0x000003FF}, {(3u << 20) | (7u << 10) | 1023u, 512u << 20}), 2, 1,
       {1, 2, 255, 128, 0, 0}, ""},
      {"data offset 0", Patched(Standard, 10, 0), 0, 0, {}, "offset 0"},
      {"data offset inside the information header", Patched(Standard, 10, 40), 0, 0, {}, "inside the headers"},
      {"data offset inside the palette", Patched(Paletted, 10, 58), 0, 0, {}, "inside the palette"},
      {"mask 0x0F0F", BitFieldBmp({0x0F0F, 0xF000, 0x00F0}, {0}), 0, 0, {}, "0x0F0F"},
      {"JPEG payload", Patched(Patched(Standard, 30, 4), 28, 0, 2), 0, 0, {}, "compression 4 is not supported"},
      {"PNG payload", Patched(Patched(Standard, 30, 5), 28, 0, 2), 0, 0, {}, "compression 5 is not supported"},
      {"OS/2 Huffman", Patched(Patched(Standard, 14, 64), 30, 3), 0, 0, {}, "compression 3 is not supported"},
      {"2 bits", Patched(Standard, 28, 2, 2), 0, 0, {}, "2 bits"},
      {"64 bits", Patched(Standard, 28, 64, 2), 0, 0, {}, "64 bits"},
      {"1 bit, 8192 x 8192", HugeOneBit, 0, 0, {}, "too large"},
  };
  for (const auto& C : Cases) {
    TBmpImage Img;
    std::string Why;
    const bool Ok = DecodeBmp(C.File.data(), C.File.size(), Img, &Why);
    if (C.Rgb.empty()) {
      EXPECT_FALSE(Ok) << C.What;
      // A refusal must give a reason that contains the expected words.
      EXPECT_NE(Why.find(C.Error), std::string::npos) << C.What << ": " << Why;
      EXPECT_FALSE(Why.empty()) << C.What;
      EXPECT_TRUE(Img.Rgb.empty()) << C.What;
      continue;
    }
    ASSERT_TRUE(Ok) << C.What << ": " << Why;
    EXPECT_EQ(Img.Width, C.W) << C.What;
    EXPECT_EQ(Img.Height, C.H) << C.What;
    EXPECT_TRUE(Img.Rgb == C.Rgb) << C.What;
  }
}

// A picture past the pixel bound is refused before its pixels are allocated.
TEST(BmpReader, OversizedPictureIsRefusedWithinSmallMemory) {
  TBytes File = StandardBmp(1, 1, 1, false, {0}, {0, 0, 0, 255, 255, 255});
  File = Patched(Patched(File, 18, 8192), 22, 8192);
  File.resize(62 + size_t(8192) * 8192 / 8);
  const long Growth = PeakMemoryGrowthKiB([&] {
    TBmpImage Img;
    return !DecodeBmp(File.data(), File.size(), Img) && Img.Rgb.empty();
  });
  EXPECT_GE(Growth, 0);
  // The file's own 8 MiB is allocated before the measurement, so the growth counts only what the
  // decoder takes; a refusal must keep it under 16 MiB against 192 MiB of RGB (8192 x 8192 x 3).
  EXPECT_LT(Growth, 16 * 1024);  // decoding it would take 192 MiB
}

// Inputs the fuzzer found, kept in fuzz/regressions/bmp: each is refused or
// read without undefined behaviour (the sanitizer build checks the latter).
TEST(BmpFuzzFinds, AreDecodedWithoutUndefinedBehaviour) {
  const std::string Dir = std::string(KAV_TEST_SOURCE_DIR) + "/fuzz/regressions/bmp/";
  for (const char* Name : {"legacy-probe-size-product-overflow"}) {
    std::ifstream In(Dir + Name, std::ios::binary);
    ASSERT_TRUE(In) << Name;
    const std::vector<uint8_t> Bytes((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    TBmpImage Image;
    std::string Why;
    EXPECT_FALSE(DecodeBmp(Bytes.data(), Bytes.size(), Image, &Why)) << Name;
  }
}

namespace {
// Writes B and then, when Size is non-zero, sets the file to that length; the added bytes read as
// zero.
void WriteFile(const std::string& Path, const TBytes& B, uint64_t Size = 0) {
  {
    std::ofstream Out(Path, std::ios::binary);
    Out.write(reinterpret_cast<const char*>(B.data()), static_cast<std::streamsize>(B.size()));
  }
  if (Size) std::filesystem::resize_file(Path, Size);  // sparse: no disk
}
}  // namespace

// A picture file may hold what its headers need and a small slack: a file far
// larger is refused by its size, naming it, before its bytes are read; one
// within the slack is read as before. Files the reader does not accept are
// refused from their first bytes, however long they are.
TEST(BmpFile, AFileFarLargerThanItsPictureIsRefusedByItsSize) {
  TTempDir Dir;
  const TBytes Picture = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
  const TBytes Standard = StandardBmp(3, 2, 24, false, Picture);
  const TBytes Legacy = LegacyBmp(3, 2, Picture);
  const struct {
    const char* What;
    TBytes Head;
    uint64_t Size;  // 0: as written
    bool Reads;
    const char* Error;
  } Cases[] = {
      {"standard", Standard, 0, true, ""},
      {"standard with a slack behind", Standard, Standard.size() + BmpFileSlackBytes, true, ""},
      {"standard with a 1 GiB tail", Standard, (uint64_t(1) << 30) + Standard.size(), false, "1.0 GiB"},
      {"legacy with its trailer", Legacy, 0, true, ""},
      {"legacy with a 64 GiB tail", Legacy, uint64_t(64) << 30, false, "64.0 GiB"},
      {"64 GiB that are no BMP", {'P', 'K', 3, 4}, uint64_t(64) << 30, false, "not a BMP file"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    const std::string Path = Dir.File("p.bmp");
    WriteFile(Path, C.Head, C.Size);
    // Both ReadBmpFile and LoadBmp16 are checked on each file, and each must keep its peak memory
    // below KSmallPeakKiB.
    for (int Way = 0; Way < 2; ++Way) {
      const long Growth = PeakMemoryGrowthKiB([&] {
        std::string Why;
        bool Ok;
        if (Way == 0) {
          TBmpImage Img;
          Ok = ReadBmpFile(Path, Img, &Why);
          if (Ok) return C.Reads && Img.Width == 3 && Img.Height == 2;
        } else {
          PImage16 Img;
          Ok = LoadBmp16(Path, Img, &Why);
          if (Ok) return C.Reads && Img && Img->Width() == 3;
        }
        // A refusal passes only when it was expected and its reason contains Error; for the size
        // cases, which name a GiB size, the reason must also contain the file's path.
        return !C.Reads && Why.find(C.Error) != std::string::npos &&
               (std::string(C.Error).find("GiB") == std::string::npos || Why.find(Path) != std::string::npos);
      });
      EXPECT_GE(Growth, 0) << (Way == 0 ? "ReadBmpFile" : "LoadBmp16");
      EXPECT_LT(Growth, KSmallPeakKiB);
    }
  }
}
