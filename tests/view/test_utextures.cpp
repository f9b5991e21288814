/*
 * Tests a texture set and the group wrapper that maps global ids onto several sets. Entries added
 * by `Add` carry a name, a mode and a GL name per slot. `LoadImages` fills each slot's pixel
 * buffer from a file in a folder, with alpha set by the slot's mode and the size stretched to
 * powers of two. The set and the wrapper write and read tagged binary blocks, and a block that is
 * refused leaves the reader's state as it was. `UploadImages` turns filled slots into mipmapped GL
 * textures, and `DeleteTextures` gives back only the textures it made.
 */
#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "raster/ubinstream.h"
#include "raster/uerrors.h"
#include "raster/ufileutil.h"
#include "raster/ujpeg.h"
#include "raster/umessages.h"
#include "support/cmykjpeg.h"
#include "support/headless_gl.h"
#include "support/tempdir.h"
#include "view/utextures.h"

namespace {

using TBytes = std::vector<uint8_t>;

// A standard bottom-up 24-bit BMP of W x H pixels of one colour, or of the given
// top-down RGB pixels.
void WriteBmp(const std::string& Path, int W, int H, const TBytes& Rgb) {
  // Rows are padded to a multiple of 4 bytes; for W = 3, 9 bytes become 12.
  const size_t Stride = (static_cast<size_t>(W) * 3 + 3) / 4 * 4;
  TBinaryWriter F;
  // File header, then the 40-byte info header: file size, reserved, pixel offset 54 (14 + 40),
  // header size, width, positive height, 1 plane and 24 bits; the 24 zero bytes fill the rest of
  // the info header.
  F.Chars("BM");
  F.U32(static_cast<uint32_t>(54 + Stride * H));
  F.U32(0);
  F.U32(54);
  F.U32(40);
  F.I32(W);
  F.I32(H);
  F.U16(1);
  F.U16(24);
  F.Zeros(24);
  // A positive height means bottom-up, so the last row of `Rgb` is written first.
  for (int K = H - 1; K >= 0; --K) {
    TBytes Row(Stride, 0);
    for (int X = 0; X < W; ++X)
      for (int C = 0; C < 3; ++C) Row[static_cast<size_t>(X) * 3 + C] = Rgb[(static_cast<size_t>(K) * W + X) * 3 + 2 - C];
    F.Bytes(Row.data(), Row.size());
  }
  F.SaveToFile(Path);
}

TBytes Solid(int W, int H, uint8_t R, uint8_t G, uint8_t B) {
  TBytes P;
  for (int I = 0; I < W * H; ++I) P.insert(P.end(), {R, G, B});
  return P;
}

// Quality 100 keeps the JPEG's colours close to the solid values asked for.
void WriteJpg(const std::string& Path, int W, int H, const TBytes& Rgb) { SaveJpegFile(Path, Rgb.data(), W, H, 100); }

// Gives slot (E, S) a W x H picture whose pixel i holds bytes i*4 .. i*4+3 (mod 256).
void FillSlot(TTextureS& T, int E, int S, int W, int H) {
  // The buffer includes `TextureBufferSpare` extra bytes, and `Size` counts them too, matching
  // what the library's own buffers hold.
  TPixelBuffer P(static_cast<size_t>(W) * H * 4 + TextureBufferSpare, 0);
  // The values depend on both the byte index and the entry, so buffers of different entries
  // differ.
  for (size_t I = 0; I < static_cast<size_t>(W) * H * 4; ++I) P[I] = static_cast<uint8_t>(I * 7 + E);
  T.Pixels[E][S] = std::move(P);
  T.Width[E][S] = W;
  T.Height[E][S] = H;
  T.Size[E][S] = W * H * 4 + TextureBufferSpare;
}

TBytes Bytes(const TBinaryWriter& W) { return W.Data(); }

// Checks a short-string field of 1 + Capacity bytes: a length byte, the characters, and zero
// padding.
void ExpectShort(const TBytes& B, size_t At, const std::string& S, size_t Capacity) {
  ASSERT_LE(At + 1 + Capacity, B.size());
  EXPECT_EQ(B[At], S.size());
  EXPECT_EQ(std::string(B.begin() + At + 1, B.begin() + At + 1 + S.size()), S);
  for (size_t I = S.size(); I < Capacity; ++I) EXPECT_EQ(B[At + 1 + I], 0);
}

// Little-endian, the byte order of the blocks.
int32_t I32At(const TBytes& B, size_t At) {
  return static_cast<int32_t>(B[At] | (B[At + 1] << 8) | (B[At + 2] << 16) | (uint32_t(B[At + 3]) << 24));
}

}  // namespace

// ---------------------------------------------------------------- entries

TEST(TextureSet, AddFillsEntriesAndAFullSetRefusesTheNextName) {
  // Collects the message boxes the code shows, so tests can check their text or that there were
  // none.
  TMessageRecorder Rec;
  TTextureS T;
  EXPECT_TRUE(T.EmbedImages);
  // The third name is cut to 32 characters. Slot 0 gets mode 136 and slots 1 and 2 get 128.
  EXPECT_EQ(T.Add("stone", "b", std::string(40, 'x')), 1);
  EXPECT_EQ(T.Entries[1][0].Name, "stone");
  EXPECT_EQ(T.Entries[1][2].Name, std::string(32, 'x'));
  EXPECT_EQ(T.Entries[1][0].Mode, 136);
  EXPECT_EQ(T.Entries[1][1].Mode, 128);
  EXPECT_EQ(T.Entries[1][2].Mode, 128);
  for (int I = 2; I <= 256; ++I) EXPECT_EQ(T.Add("t" + std::to_string(I)), I);
  // A GL name on the last entry shows that the refused add leaves that entry unchanged.
  T.Entries[256][0].TexName = 77;
  EXPECT_TRUE(Rec.Messages().empty());
  // On a full set `Add` returns the last index, shows one message and changes nothing.
  EXPECT_EQ(T.Add("one too many"), 256);
  EXPECT_EQ(T.Count, 256);
  EXPECT_EQ(T.Entries[256][0].Name, "t256");
  EXPECT_EQ(T.Entries[256][0].TexName, 77u);
  ASSERT_EQ(Rec.Messages().size(), 1u);
  EXPECT_EQ(Rec.Messages()[0].Text, "Textures:MaxTextures");
}

// `Clear` only resets the count and frees pixels; entry names and GL names stay readable.
TEST(TextureSet, ClearKeepsNamesAndGLNamesButFreesPixels) {
  TTextureS T;
  T.Add("a");
  T.Entries[1][0].TexName = 5;
  FillSlot(T, 1, 0, 2, 2);
  T.Clear();
  EXPECT_EQ(T.Count, 0);
  EXPECT_EQ(T.Entries[1][0].Name, "a");
  EXPECT_EQ(T.GetTexName(1, 0), 5u);
  EXPECT_TRUE(T.Pixels[1][0].empty());
  EXPECT_EQ(T.Size[1][0], 0);
}

// Out-of-range entries (0 and 257) and slots (-1 and 3) give GL name 0.
TEST(TextureSet, GetTexNameAndIndexOfTexName) {
  TTextureS T;
  for (int I = 0; I < 3; ++I) T.Add("x");
  T.Entries[5][0].TexName = 50;
  T.Entries[2][1].TexName = 21;
  T.Entries[3][2].TexName = 21;
  struct {
    int Entry, Slot;
    TGLTexName Want;
  } const Cases[] = {{0, 0, 0}, {257, 0, 0}, {1, 3, 0}, {1, -1, 0}, {5, 0, 50}, {2, 1, 21}};
  for (const auto& C : Cases) EXPECT_EQ(T.GetTexName(C.Entry, C.Slot), C.Want) << C.Entry << "," << C.Slot;
  // The first match wins: entry 2 comes before entry 3, which also holds 21.
  EXPECT_EQ(T.IndexOfTexName(21), 2);
  // `GetTexName` reads entry 5, but the search covers only entries 1 to `Count`.
  EXPECT_EQ(T.IndexOfTexName(50), -1);  // entry 5 is beyond Count
  // Name 0 matches entry 1, whose slot 0 was never uploaded.
  EXPECT_EQ(T.IndexOfTexName(0), 1);
  // `Slot` and `FreeEntryImages` throw for out-of-range entries instead of returning a default.
  EXPECT_THROW(T.Slot(0, 0), ERangeError);
  EXPECT_THROW(T.FreeEntryImages(257), ERangeError);
}

// `AssignNames` takes names, modes, GL names and the count from the source but moves no pixels.
TEST(TextureSet, AssignNamesCopiesNamesModesAndGLNamesOnly) {
  TTextureS A, B;
  A.Add("a");
  A.Add("b", "c");
  A.Entries[2][1].Mode = 144;
  A.Entries[2][1].TexName = 9;
  FillSlot(A, 2, 1, 2, 2);
  B.Add("z");
  FillSlot(B, 1, 0, 4, 4);
  B.AssignNames(A);
  EXPECT_EQ(B.Count, 2);
  EXPECT_EQ(B.Entries[2][1].Name, "c");
  EXPECT_EQ(B.Entries[2][1].Mode, 144);
  EXPECT_EQ(B.GetTexName(2, 1), 9u);
  EXPECT_TRUE(B.Pixels[2][1].empty());
  EXPECT_EQ(B.Width[1][0], 4);  // pixels stay where they were
}

// ---------------------------------------------------------------- images

TEST(TextureImages, AlphaRulesPerMode) {
  // `Bmp` -1 marks a mode whose BMP alpha depends on position, so only its JPEG alpha is checked
  // here.
  struct {
    int Mode;
    uint8_t R, G, B;
    int Bmp, Jpg;
  } const Cases[] = {
      {128, 10, 20, 30, 255, 0},     {128, 255, 0, 255, 255, 0},    {129, 0, 0, 0, 0, 255},
      {129, 255, 255, 255, 255, 0},  {129, 100, 100, 100, 199, 0},  {129, 200, 100, 0, 219, 0},
      {130, 200, 100, 0, 145, 90},  {131, 0, 0, 255, 204, 76},     {136, 255, 0, 255, 255, 255},
      {136, 255, 0, 254, 0, 0},      {136, 0, 0, 0, 0, 0},          {144, 100, 100, 100, -1, 200},
      {144, 200, 200, 200, -1, 144}, {0, 1, 2, 3, 255, 0},          {200, 255, 0, 255, 255, 0},
  };
  // The BMP alpha is asked for pixel (0, 0) of a 1 × 1 picture.
  for (const auto& C : Cases) {
    const uint8_t P[3] = {C.R, C.G, C.B};
    if (C.Bmp >= 0) {
      EXPECT_EQ(TextureAlphaBmp(C.Mode, P, 0, 0, 1, 1), C.Bmp) << "BMP mode " << C.Mode;
    }
    EXPECT_EQ(TextureAlphaJpg(C.Mode, P), C.Jpg) << "JPEG mode " << C.Mode << " " << int(C.R);
  }
}

TEST(TextureImages, GradientIsOpaqueAtTheTopCentreAndFades) {
  // 4 x 2: columns x = 1..4 give A = 255 - Round(|x/4 - 0.5| * 510) = 127, 255, 127, 0 (127.5
  // rounds to the even 128); the top buffer row is file row k = 2 (B = 255), the bottom
  // one k = 1 (B = Round(127.5) = 128, alpha Round(128 / 255 * 127) = 64).
  const uint8_t Grey[3] = {9, 9, 9};
  // Rows are buffer rows: row 0 is the top one.
  const int Want[2][4] = {{127, 255, 127, 0}, {64, 128, 64, 0}};
  for (int Row = 0; Row < 2; ++Row)
    for (int X = 0; X < 4; ++X)
      EXPECT_EQ(TextureAlphaBmp(144, Grey, X, Row, 4, 2), Want[Row][X]) << X << "," << Row;
}

// `NextPowerOfTwo` gives 1 for 0, rounds up, and stops at 1024: 513 and 5000 both give 1024.
TEST(TextureImages, PowerOfTwoSizesAndResize) {
  struct {
    int N, Want;
  } const Sides[] = {{0, 1}, {1, 1}, {3, 4}, {64, 64}, {100, 128}, {512, 512}, {513, 1024}, {5000, 1024}};
  for (const auto& S : Sides) EXPECT_EQ(NextPowerOfTwo(S.N), S.Want) << S.N;

  struct {
    int W, H, W2, H2;
  } const Sizes[] = {{100, 60, 128, 64}, {2000, 10, 1024, 16}, {64, 64, 64, 64}};
  // The buffer is resized to the new size plus the spare. A size that is already a power of two
  // keeps the same buffer, as the pointer check shows.
  for (const auto& S : Sizes) {
    TPixelBuffer P(static_cast<size_t>(S.W) * S.H * 4 + TextureBufferSpare, 1);
    const uint8_t* Before = P.data();
    int W = S.W, H = S.H;
    ResizeToPowerOfTwo(P, W, H);
    EXPECT_EQ(W, S.W2);
    EXPECT_EQ(H, S.H2);
    EXPECT_EQ(P.size(), static_cast<size_t>(S.W2) * S.H2 * 4 + TextureBufferSpare);
    if (S.W == S.W2 && S.H == S.H2) {
      EXPECT_EQ(P.data(), Before);
    }
  }
  // 3 x 1 -> 4 x 1: source columns Trunc((x + 1) / 4 * 2) = 0, 1, 1, 2.
  TPixelBuffer P(3 * 4 + TextureBufferSpare, 0);
  for (int I = 0; I < 12; ++I) P[I] = static_cast<uint8_t>(I);
  int W = 3, H = 1;
  ResizeToPowerOfTwo(P, W, H);
  // Output pixels 1 and 2 both repeat source pixel 1 (bytes 4 to 7).
  const TBytes Want = {0, 1, 2, 3, 4, 5, 6, 7, 4, 5, 6, 7, 8, 9, 10, 11};
  EXPECT_EQ(TBytes(P.begin(), P.begin() + 16), Want);
}

TEST(TextureImages, LoadEntryImagesFindsTheFileAndAppliesTheMode) {
  TTempDir Dir;
  TBytes Key = Solid(3, 2, 10, 20, 30);
  // Under entry 2's default mode 136, only this exact colour gets alpha 255 and every other pixel
  // gets 0.
  Key[0] = 255, Key[1] = 0, Key[2] = 255;  // top-left pixel magenta
  WriteBmp(Dir.File("both.bmp"), 3, 2, Key);
  WriteJpg(Dir.File("both.jpg"), 8, 8, Solid(8, 8, 0, 0, 0));
  WriteBmp(Dir.File("onlybmp.bmp"), 3, 2, Key);
  WriteBmp(Dir.File("Mixed.BMP"), 3, 2, Key);
  WriteJpg(Dir.File("pic.JpG"), 16, 8, Solid(16, 8, 0, 0, 0));
  TMessageRecorder Rec;
  TTextureS T;
  T.Add("both");         // .jpg wins over .bmp
  T.Add("onlybmp");      // only the BMP
  T.Add("nothing");      // no file
  T.Add("both.bmp");     // an extension chooses the reader
  T.Add("pic.JpG");      // any case of ".jpg" goes to the JPEG reader
  T.Add("mixed.bmp");    // names match files case-insensitively
  T.Add("", "onlybmp");  // slot 1 with its own mode 128
  T.Entries[1][0].Mode = 129;
  T.Entries[1][0].TexName = 42;
  // The folder is given with a trailing slash here and without one in other tests; both must work.
  T.LoadImages(Dir.Path() + "/");
  EXPECT_TRUE(Rec.Messages().empty());
  // entry 1: the 8 x 8 black JPEG, mode 129 makes black opaque
  ASSERT_EQ(T.Width[1][0], 8);
  // Byte 3 of the buffer is the first pixel's alpha.
  EXPECT_EQ(T.Pixels[1][0][3], 255);
  // 8 × 8 × 4 pixel bytes plus the 1024 spare.
  EXPECT_EQ(T.Size[1][0], 8 * 8 * 4 + 1024);
  EXPECT_EQ(T.Entries[1][0].TexName, 42u);  // GL names change only on upload
  // entry 2: the BMP, stretched to 4 x 2, magenta cut out (alpha 255)
  ASSERT_EQ(T.Width[2][0], 4);
  EXPECT_EQ(T.Height[2][0], 2);
  const TBytes TopLeft(T.Pixels[2][0].begin(), T.Pixels[2][0].begin() + 8);
  // Source columns 0 and 1 give the first two output pixels, so the magenta pixel keeps alpha 255
  // and the next pixel gets alpha 0.
  EXPECT_EQ(TopLeft, (TBytes{255, 0, 255, 255, 10, 20, 30, 0}));
  // A name with no file leaves the slot empty without a message; `Rec` stayed empty above.
  EXPECT_TRUE(T.Pixels[3][0].empty());
  EXPECT_EQ(T.Size[3][0], 0);
  EXPECT_EQ(T.Width[4][0], 4);
  EXPECT_EQ(T.Width[5][0], 16);
  EXPECT_EQ(T.Width[6][0], 4);
  // Entry 7's empty slot-0 name loads nothing, and its slot 1 loads with mode 128.
  ASSERT_EQ(T.Width[7][1], 4);
  EXPECT_EQ(T.Pixels[7][1][3], 255);  // mode 128 from a BMP: opaque
  EXPECT_TRUE(T.Pixels[7][0].empty());
}

// A second-pass name is "bump." + the list line: its only dot is the prefix's,
// so the extensions are tried as for the colour name. Any other dot is an
// extension and the name is opened as it is.
TEST(TextureImages, BumpPrefixIsNoExtension) {
  TTempDir Dir;
  WriteBmp(Dir.File("bump.brick.bmp"), 2, 2, Solid(2, 2, 1, 2, 3));
  WriteJpg(Dir.File("bump.tile.jpg"), 8, 8, Solid(8, 8, 0, 0, 0));
  WriteBmp(Dir.File("bump.a.b"), 4, 4, Solid(4, 4, 1, 2, 3));
  WriteBmp(Dir.File("bump.plain"), 4, 4, Solid(4, 4, 1, 2, 3));
  const struct {
    const char* Name;
    int Width;  // 0: no image
  } Cases[] = {
      {"bump.brick", 2},          // the file the normal-map maker writes
      {"BUMP.brick", 2},          // prefix in any case
      {"bump.tile", 8},           // the JPEG first, as for any name
      {"bump.brick.bmp", 2},      // an explicit extension
      {"bump.a.b", 4},            // a dot after the prefix: opened unchanged
      {"bump.plain", 0},          // no extension tried finds nothing
  };
  TTextureS T;
  for (const auto& C : Cases) T.Add(C.Name);
  T.LoadImages(Dir.Path());
  for (int I = 0; I < static_cast<int>(std::size(Cases)); ++I)
    EXPECT_EQ(T.Width[I + 1][0], Cases[I].Width) << Cases[I].Name;
}

// Under mode 128 a JPEG pixel's alpha is 0. The unreadable file gives one box with the full path
// and caption, and its slot stays empty.
TEST(TextureImages, JpegWithModeOpaqueIsTransparentAndFailuresShowTheMessage) {
  TTempDir Dir;
  WriteJpg(Dir.File("a.jpg"), 8, 8, Solid(8, 8, 90, 90, 90));
  const TBytes Junk = {1, 2, 3, 4, 5, 6, 7, 8};
  SafeSaveFile(Dir.File("broken.jpg"), Junk.data(), Junk.size());
  TMessageRecorder Rec;
  TTextureS T;
  T.Add("a");
  T.Add("broken");
  T.Entries[1][0].Mode = 128;
  T.LoadImages(Dir.Path());
  ASSERT_EQ(T.Width[1][0], 8);
  for (size_t I = 3; I < 8 * 8 * 4; I += 4) EXPECT_EQ(T.Pixels[1][0][I], 0);
  EXPECT_TRUE(T.Pixels[2][0].empty());
  ASSERT_EQ(Rec.Messages().size(), 1u);
  EXPECT_TRUE(Rec.Messages()[0].Text.starts_with("Couldn't load JPG - \"" + Dir.Path() + "/broken.jpg\": "))
      << Rec.Messages()[0].Text;
  EXPECT_EQ(Rec.Messages()[0].Caption, "BMP Unit");
}

// A parent path and an absolute path are both refused, each with one box. The dot in `tex.v2` is
// not taken as the extension of `plain`.
TEST(TextureImages, NamesOutsideTheFolderAreRefusedAndDotsInTheFolderDoNotMatter) {
  TTempDir Dir;
  const std::string Sub = Dir.File("tex.v2");
  ASSERT_EQ(std::system(("mkdir -p '" + Sub + "'").c_str()), 0);
  WriteBmp(Dir.File("secret.bmp"), 2, 2, Solid(2, 2, 1, 1, 1));
  WriteBmp(Sub + "/plain.bmp", 2, 2, Solid(2, 2, 1, 1, 1));
  TMessageRecorder Rec;
  TTextureS T;
  T.Add("../secret");
  T.Add(Dir.File("secret.bmp"));
  T.Add("plain");
  T.LoadImages(Sub + "/");
  EXPECT_TRUE(T.Pixels[1][0].empty());
  EXPECT_TRUE(T.Pixels[2][0].empty());
  EXPECT_EQ(T.Width[3][0], 2);
  EXPECT_EQ(Rec.Messages().size(), 2u);
}

// An entry that cannot be read costs that entry only: its slot stays empty, a
// box names the file and the reason, and every later entry still loads.
TEST(TextureImages, UnreadableEntriesShowWhyAndTheNextEntriesLoad) {
  TTempDir Dir;
  ASSERT_EQ(std::system(("mkdir -p '" + Dir.File("sub") + "'").c_str()), 0);
  WriteBmp(Dir.File("good.bmp"), 2, 2, Solid(2, 2, 7, 8, 9));
  WriteJpg(Dir.File("good.jpg"), 8, 8, Solid(8, 8, 200, 200, 200));
  const TBytes Bmp = ReadWholeFile(Dir.File("good.bmp"));
  SafeSaveFile(Dir.File("cut.bmp"), Bmp.data(), Bmp.size() - 4);
  // The bytes at offsets 18, 22 and 28 of the BMP header hold width, height and bit depth, so the
  // picture becomes 8192 × 8192 at 1 bit.
  TBytes Huge = Bmp;  // a 1-bit picture of 8192 x 8192
  Huge[18] = 0, Huge[19] = 0x20, Huge[22] = 0, Huge[23] = 0x20, Huge[28] = 1;
  // The data is padded to the full size the header asks for, so "too large" is the only reason
  // left.
  Huge.resize(62 + 8192 * 8192 / 8);
  SafeSaveFile(Dir.File("huge.bmp"), Huge.data(), Huge.size());
  // Six bytes that end before any complete JPEG.
  const TBytes Junk = {0xFF, 0xD8, 0xFF, 0xE0, 0, 0};
  SafeSaveFile(Dir.File("junk.jpg"), Junk.data(), Junk.size());
  // Four ink channels per pixel, with only the first one set.
  std::vector<uint8_t> Inks(8 * 8 * 4, 0);
  for (size_t I = 0; I < Inks.size(); I += 4) Inks[I] = 255;  // cyan
  const auto Cmyk = EncodeInks(Inks, 8, 8, TInk::AdobeCmyk);
  SafeSaveFile(Dir.File("cmyk.jpg"), Cmyk.data(), Cmyk.size());

  // An empty `Reason` is found anywhere, so the `.` and `sub/.` rows check only the named path and
  // that some reason follows.
  struct {
    const char* Name;
    const char* Reason;  // part of the reason in the box; null for an entry that loads
    std::string Shown;   // the file the box names
  } const Cases[] = {
      {".", "", Dir.Path() + "\""},
      {"sub/.", "", Dir.File("sub") + "\""},
      {"cut.bmp", "too short", Dir.File("cut.bmp")},
      {"huge.bmp", "too large", Dir.File("huge.bmp")},
      {"junk.jpg", "JPEG", Dir.File("junk.jpg")},
      {"good.bmp", nullptr, ""},
      {"good", nullptr, ""},
      {"cmyk.jpg", nullptr, ""},
  };
  TMessageRecorder Rec;
  TTextureS T;
  for (const auto& C : Cases) T.Add(C.Name);
  T.LoadImages(Dir.Path());
  // Boxes are expected one per failing entry, in entry order.
  size_t Box = 0;
  for (int E = 1; E <= T.Count; ++E) {
    const auto& C = Cases[E - 1];
    if (!C.Reason) {
      EXPECT_GT(T.Width[E][0], 0) << C.Name;
      continue;
    }
    EXPECT_TRUE(T.Pixels[E][0].empty()) << C.Name;
    ASSERT_LT(Box, Rec.Messages().size()) << C.Name;
    const std::string& Text = Rec.Messages()[Box++].Text;
    EXPECT_TRUE(Text.starts_with("Couldn't load ")) << Text;
    EXPECT_NE(Text.find("\"" + C.Shown), std::string::npos) << Text;
    // The reason follows the closing quote, a colon and a space, and must not be empty.
    const size_t Why = Text.find("\": ");
    ASSERT_NE(Why, std::string::npos) << Text;
    EXPECT_GT(Text.size(), Why + 3) << Text;
    EXPECT_NE(Text.find(C.Reason, Why), std::string::npos) << Text;
  }
  EXPECT_EQ(Box, Rec.Messages().size());
  // The CMYK picture is cyan.
  ASSERT_EQ(T.Width[8][0], 8);
  // Full cyan ink comes out as red near 0 and green and blue near 255.
  EXPECT_LT(T.Pixels[8][0][0], 8);
  EXPECT_GT(T.Pixels[8][0][1], 247);
  EXPECT_GT(T.Pixels[8][0][2], 247);
}

// ---------------------------------------------------------------- set blocks

TEST(TextureBlocks, NamesBlockBytes) {
  // The names block is a tag, the count, and one 41-byte record per slot of each entry: a 33-byte
  // name field, the mode and the GL name. That makes 3 × 41 bytes per entry.
  TTextureS T;
  T.Add("ab", "", "c");
  T.Entries[1][0].TexName = 0x01020304;
  TBinaryWriter W;
  T.WriteNames(W);
  const TBytes B = Bytes(W);
  ASSERT_EQ(B.size(), 8u + 4 + 3 * 41);
  EXPECT_EQ(std::string(B.begin(), B.begin() + 8), "texts001");
  EXPECT_EQ(I32At(B, 8), 1);
  ExpectShort(B, 12, "ab", 32);
  EXPECT_EQ(I32At(B, 12 + 33), 136);
  EXPECT_EQ(I32At(B, 12 + 37), 0x01020304);
  ExpectShort(B, 12 + 41, "", 32);
  EXPECT_EQ(I32At(B, 12 + 41 + 33), 128);
  ExpectShort(B, 12 + 82, "c", 32);
}

// The images block is a tag, the count, and per record Size, Width and Height followed by Size
// bytes. The total fits one record each for the named slots a, b and c: 12 + 1032, then 12, then
// 12.
TEST(TextureBlocks, ImagesBlockBytes) {
  TTextureS T;
  T.Add("a", "b");
  T.Add("", "", "c");
  FillSlot(T, 1, 0, 2, 1);
  T.Width[1][1] = 0;  // named, never loaded
  TBinaryWriter W;
  T.WriteImages(W);
  const TBytes B = Bytes(W);
  ASSERT_EQ(B.size(), 8u + 4 + (12 + 8 + 1024) + 12 + 12);
  EXPECT_EQ(std::string(B.begin(), B.begin() + 8), "texts0b1");
  EXPECT_EQ(I32At(B, 8), 2);
  EXPECT_EQ(I32At(B, 12), 2 * 1 * 4 + 1024);
  EXPECT_EQ(I32At(B, 16), 2);
  EXPECT_EQ(I32At(B, 20), 1);
  EXPECT_EQ(TBytes(B.begin() + 24, B.begin() + 32), TBytes(T.Pixels[1][0].begin(), T.Pixels[1][0].begin() + 8));
  const size_t Next = 24 + 8 + 1024;
  EXPECT_EQ(I32At(B, Next), 0);  // slot "b": Size 0, no data
  EXPECT_EQ(I32At(B, Next + 12), 0);
  // Without embedding, the images block is only the 8-byte "textsnob" tag.
  T.EmbedImages = false;
  TBinaryWriter N;
  T.WriteImages(N);
  EXPECT_EQ(Bytes(N), (TBytes{'t', 'e', 'x', 't', 's', 'n', 'o', 'b'}));
}

// Saving and loading keeps names, modes and pixels, but the reader keeps its own GL names.
TEST(TextureBlocks, RoundTripKeepsTheReadersGLNamesAndPixelsOfTextsnob) {
  TTextureS A;
  A.Add("one");
  A.Add("two", "x");
  A.Entries[2][1].Mode = 131;
  A.Entries[1][0].TexName = 1000;
  FillSlot(A, 1, 0, 4, 2);
  FillSlot(A, 2, 1, 1, 1);
  TBinaryWriter W;
  A.SaveToStream(W);
  // A trailing marker shows that loading stops exactly at the end of the block.
  W.U32(0xCAFEBABE);  // whatever follows the block

  TTextureS B;
  B.Add("old");
  B.Entries[1][0].TexName = 7;
  TBinaryReader R(W.Data());
  B.LoadFromStream(R);
  EXPECT_EQ(R.U32(), 0xCAFEBABE);
  EXPECT_EQ(B.Count, 2);
  EXPECT_EQ(B.Entries[2][1].Name, "x");
  EXPECT_EQ(B.Entries[2][1].Mode, 131);
  EXPECT_EQ(B.GetTexName(1, 0), 7u);  // GL names in a file are ignored
  EXPECT_EQ(B.Pixels[1][0], A.Pixels[1][0]);
  EXPECT_EQ(B.Width[1][0], 4);
  EXPECT_EQ(B.Size[2][1], 1 * 1 * 4 + 1024);
  // Once the writer's GL names are put back, saving gives the same bytes, so nothing else was
  // lost.
  B.Entries[1][0].TexName = 1000;  // with the writer's GL names, the same bytes come out
  TBinaryWriter W2;
  B.SaveToStream(W2);
  W2.U32(0xCAFEBABE);
  EXPECT_EQ(W2.Data(), W.Data());

  // Reading a "textsnob" block consumes only its tag and leaves the pixels already held.
  A.EmbedImages = false;
  TBinaryWriter N;
  A.SaveToStream(N);
  TBinaryReader RN(N.Data());
  B.LoadFromStream(RN);
  EXPECT_TRUE(RN.AtEnd());
  EXPECT_EQ(B.Width[1][0], 4);  // untouched
}

// A record of size 0 leaves that slot's pixels, sizes and GL name as they were, while the other
// slot still loads.
TEST(TextureBlocks, ARecordOfSizeZeroLeavesTheSlotAsItWas) {
  TTextureS Src;
  Src.Add("a", "b");
  FillSlot(Src, 1, 1, 2, 2);  // only slot "b" is embedded
  TBinaryWriter W;
  Src.WriteImages(W);

  TTextureS T;
  T.Add("a", "b");
  FillSlot(T, 1, 0, 4, 1);
  FillSlot(T, 1, 1, 1, 1);
  T.Entries[1][0].TexName = 31;
  const TPixelBuffer Kept = T.Pixels[1][0];
  TBinaryReader R(W.Data());
  T.ReadImages(R);
  EXPECT_TRUE(R.AtEnd());
  EXPECT_EQ(T.Pixels[1][0], Kept);
  EXPECT_EQ(T.Width[1][0], 4);
  EXPECT_EQ(T.Height[1][0], 1);
  EXPECT_EQ(T.Size[1][0], 4 * 1 * 4 + TextureBufferSpare);
  EXPECT_EQ(T.GetTexName(1, 0), 31u);
  EXPECT_EQ(T.Pixels[1][1], Src.Pixels[1][1]);
  EXPECT_EQ(T.Width[1][1], 2);
}

// Each corrupted block (a bad tag, counts of 257, -1 or 2, a missing last byte, a cut tag) throws
// and leaves the existing entry untouched.
TEST(TextureBlocks, BrokenNamesBlocksAreRefusedAndChangeNothing) {
  TTextureS Src;
  Src.Add("a");
  TBinaryWriter Good;
  Src.WriteNames(Good);
  auto With = [&](size_t At, int32_t V) {
    TBytes B = Good.Data();
    for (int I = 0; I < 4; ++I) B[At + I] = static_cast<uint8_t>(V >> (8 * I));
    return B;
  };
  TBytes BadMagic = Good.Data();
  BadMagic[0] = 'X';
  // `With` overwrites one little-endian int32 in a copy of the good block.
  const TBytes Cases[] = {BadMagic, With(8, 257), With(8, -1), With(8, 2),
                          TBytes(Good.Data().begin(), Good.Data().end() - 1), TBytes{'t', 'e', 'x'}};
  for (const TBytes& C : Cases) {
    TTextureS T;
    T.Add("keep");
    TBinaryReader R(C);
    EXPECT_THROW(T.ReadNames(R), EInOutError);
    EXPECT_EQ(T.Count, 1);
    EXPECT_EQ(T.Entries[1][0].Name, "keep");
  }
}

// Each refused case corrupts one field: the tag, the count at offset 8, or the first record's Size
// at 12, Width at 16 or Height at 20. No pixels may arrive.
TEST(TextureBlocks, BrokenImagesBlocksAreRefusedButACutBlockKeepsWhatCameBefore) {
  TTextureS Src;
  Src.Add("a");
  Src.Add("b");
  FillSlot(Src, 1, 0, 2, 2);
  FillSlot(Src, 2, 0, 2, 2);
  TBinaryWriter Good;
  Src.WriteImages(Good);
  auto With = [&](size_t At, int32_t V) {
    TBytes B = Good.Data();
    for (int I = 0; I < 4; ++I) B[At + I] = static_cast<uint8_t>(V >> (8 * I));
    return B;
  };
  TBytes BadMagic = Good.Data();
  BadMagic[7] = 'X';
  const TBytes Refused[] = {BadMagic,           With(8, 3),          With(8, 257),   With(12, 5),
                            With(12, -1),       With(16, 100000000), With(16, 3),    With(20, 0)};
  for (const TBytes& C : Refused) {
    TTextureS T;
    T.Add("a");
    T.Add("b");
    TBinaryReader R(C);
    EXPECT_THROW(T.ReadImages(R), EInOutError);
    EXPECT_TRUE(T.Pixels[1][0].empty());
  }
  // cut inside entry 2's pixels: entry 1 is read, no error
  TTextureS T;
  T.Add("a");
  T.Add("b");
  // Cutting 100 bytes falls inside entry 2's pixel data. Entry 1 loads and no error is raised.
  TBinaryReader R(Good.Data().data(), Good.Data().size() - 100);
  T.ReadImages(R);
  EXPECT_TRUE(R.AtEnd());
  EXPECT_EQ(T.Pixels[1][0], Src.Pixels[1][0]);
  EXPECT_TRUE(T.Pixels[2][0].empty());
}

// ---------------------------------------------------------------- groups

namespace {
// Group 1 covers ids 0 to 999 and groups 2 to 9 cover N × 1000 to N × 1000 + 999, each with its
// base at the start of its range. Slot 0 of entry E in group G gets GL name G × 100000 + E, and
// slot 1 gets 500 more.
void AddCatalogueGroups(TTextureWrapper& W) {
  W.AddGroup("map00", "textures\\", 0, 999, 0);
  for (int N = 1; N <= 8; ++N)
    W.AddGroup("map0" + std::to_string(N), "textures\\map0" + std::to_string(N) + "\\", N * 1000, N * 1000 + 999,
               N * 1000);
  for (int G = 1; G <= 9; ++G) {
    TTextureS& S = *W.Set(G);
    for (int E = 1; E <= 256; ++E) {
      S.Add("t");
      S.Entries[E][0].TexName = static_cast<TGLTexName>(G * 100000 + E);
      S.Entries[E][1].TexName = static_cast<TGLTexName>(G * 100000 + E + 500);
    }
  }
}
}  // namespace

// Id minus base is the entry. For example, 3005 lands in group 4 (map03) at entry 5, giving
// 400005, and 1001 slot 1 gives 200501. An entry of 0 or past 256, an id in no range, or slot 3
// gives 0.
TEST(TextureGroups, GlobalIdsMapToGroupEntries) {
  TTextureWrapper W;
  AddCatalogueGroups(W);
  struct {
    int Id, Slot;
    TGLTexName Want;
  } const Cases[] = {{3005, 0, 400005}, {1000, 0, 0},   {256, 0, 100256}, {257, 0, 0},     {9000, 0, 0},
                     {-1, 0, 0},        {1, 0, 100001}, {8256, 0, 900256}, {1001, 1, 200501}, {1001, 3, 0},
                     {0, 0, 0}};
  for (const auto& C : Cases) EXPECT_EQ(W.GetTexName(C.Id, C.Slot), C.Want) << C.Id << "/" << C.Slot;
  int Entry = 0;
  EXPECT_EQ(W.GroupOfId(3005, Entry), 4);
  EXPECT_EQ(Entry, 5);
  EXPECT_EQ(W.Groups[4].Name, "map03");
}

// Id 60 lies in both ranges, and the first active group wins: entry 60 of set 1, or once that
// group is inactive, entry 60 - 40 = 20 of set 2.
TEST(TextureGroups, AddGroupLimitOverlapAndInactiveGroups) {
  TTextureWrapper W;
  EXPECT_EQ(W.AddGroup("first", "d", 0, 100, 0), 1);
  EXPECT_EQ(W.AddGroup("second", "d", 50, 150, 40), 2);
  W.Set(1)->Add("a");
  W.Set(1)->Entries[60][0].TexName = 1;
  W.Set(2)->Entries[20][0].TexName = 2;
  EXPECT_EQ(W.GetTexName(60, 0), 1u);  // the group added first wins
  W.Groups[1].Active = false;
  EXPECT_EQ(W.GetTexName(60, 0), 2u);
  // The wrapper holds at most 16 groups; a 17th add returns 0.
  for (int G = 3; G <= 16; ++G) EXPECT_EQ(W.AddGroup("g", "d", 0, 0, 0), G);
  EXPECT_EQ(W.AddGroup("17th", "d", 0, 0, 0), 0);
  EXPECT_EQ(W.Count, 16);
  EXPECT_EQ(W.AddGroup(std::string(40, 'n'), std::string(200, 'd'), 0, 0, 0), 0);
  TTextureWrapper V;
  // On a wrapper with room, long names are cut to 32 characters and folders to 128.
  V.AddGroup(std::string(40, 'n'), std::string(200, 'd'), 0, 0, 0);
  EXPECT_EQ(V.Groups[1].Name.size(), 32u);
  EXPECT_EQ(V.Groups[1].Dir.size(), 128u);
}

// `FindTexName` returns the entry and its group, or -1 in both.
TEST(TextureGroups, FindTexNameAssignAndEmbedImages) {
  TTextureWrapper W;
  for (int G = 1; G <= 3; ++G) {
    W.AddGroup("g", "d", G * 1000, G * 1000 + 999, G * 1000);
    for (int E = 1; E <= 8; ++E) {
      W.Set(G)->Add("t");
      W.Set(G)->Entries[E][0].TexName = static_cast<TGLTexName>(G * 10 + E);
    }
  }
  W.Set(1)->Entries[8][2].TexName = 0;
  FillSlot(*W.Set(3), 7, 0, 2, 2);
  int Group = 0;
  EXPECT_EQ(W.FindTexName(37, Group), 7);
  EXPECT_EQ(Group, 3);
  // Name 0 matches entry 1's never-uploaded slot 1 in group 1 first.
  EXPECT_EQ(W.FindTexName(0, Group), 1);  // the first slot without upload anywhere
  EXPECT_EQ(Group, 1);
  EXPECT_EQ(W.FindTexName(99, Group), -1);
  EXPECT_EQ(Group, -1);

  auto Copy = std::make_unique<TTextureWrapper>();
  Copy->AddGroup("old", "d", 0, 1, 0);
  // `Assign` replaces the copy's groups with sets of its own, holding names and GL names but no
  // pixels; freeing the copy leaves `W` whole.
  Copy->Assign(W);
  EXPECT_EQ(Copy->Count, 3);
  EXPECT_EQ(Copy->GetTexName(3007, 0), 37u);
  EXPECT_TRUE(Copy->Set(3)->Pixels[7][0].empty());
  EXPECT_NE(Copy->Set(3), W.Set(3));
  Copy.reset();
  EXPECT_EQ(W.Set(3)->Width[7][0], 2);
  EXPECT_EQ(W.GetTexName(3007, 0), 37u);

  // `SetEmbedImages` applies to every group's set.
  W.SetEmbedImages(false);
  for (int G = 1; G <= 3; ++G) EXPECT_FALSE(W.Set(G)->EmbedImages);
}

// A rebuilt list is matched place by place: each old name maps to the name
// at its group, entry and slot in the new list (0 where there is none), and
// a copy renamed through that map holds the new list's names; names found
// past Count (left by a copy or a load) count too.
TEST(TextureGroups, NamesOfARebuiltListMapByPlaceAndCopiesTakeThem) {
  TTextureWrapper Old;
  Old.AddGroup("map00", "", 0, 999, 0);
  Old.AddGroup("map01", "", 1000, 1999, 1000);
  Old.Set(1)->Add("a", "a2");
  Old.Set(1)->Add("b");
  Old.Set(2)->Add("c");
  Old.Set(1)->Slot(1, 0).TexName = 11;
  Old.Set(1)->Slot(1, 1).TexName = 12;
  Old.Set(1)->Slot(2, 0).TexName = 13;
  Old.Set(2)->Slot(1, 0).TexName = 14;
  Old.Set(2)->Entries[9][2].TexName = 15;  // past Count
  std::vector<TGLTexName> Names;
  // `CollectTexNames` also gathers name 15, which lies past `Count`.
  Old.CollectTexNames(Names);
  std::sort(Names.begin(), Names.end());
  EXPECT_EQ(Names, (std::vector<TGLTexName>{11, 12, 13, 14, 15}));

  TTextureWrapper Copy;
  Copy.Assign(Old);
  // The places are taken before the wrapper is cleared and rebuilt.
  const TTexNamePlaces Before = TexNamePlaces(Old);
  Old.Clear();
  Old.AddGroup("map00", "", 0, 999, 0);
  Old.Set(1)->Add("a");
  Old.Set(1)->Add("b");
  Old.Set(1)->Slot(1, 0).TexName = 21;
  Old.Set(1)->Slot(2, 0).TexName = 23;
  TTexNameMap Map;
  MapTexNamesByPlace(Before, TexNamePlaces(Old), Map);
  // 11 and 13 keep their places. Slot 1 of entry 1, group 2 and entry 9 no longer exist, so 12, 14
  // and 15 map to 0.
  EXPECT_EQ(Map, (TTexNameMap{{11, 21}, {12, 0}, {13, 23}, {14, 0}, {15, 0}}));

  const uint64_t Revision = Copy.Revision();
  Copy.RenameTextures(Map);
  // The revision rises when renaming changes a name; `Other` shows it stays when no name is in the
  // map.
  EXPECT_GT(Copy.Revision(), Revision);
  EXPECT_EQ(Copy.GetTexName(1, 0), 21u);
  EXPECT_EQ(Copy.GetTexName(1, 1), 0u);
  EXPECT_EQ(Copy.GetTexName(2, 0), 23u);
  EXPECT_EQ(Copy.GetTexName(1000 + 1, 0), 0u);
  // Names the map does not hold stay, and nothing moves.
  TTextureS Other;
  Other.Add("x");
  Other.Slot(1, 0).TexName = 77;
  const uint64_t Kept = Other.Revision();
  Other.RenameTextures(Map);
  EXPECT_EQ(Other.GetTexName(1, 0), 77u);
  EXPECT_EQ(Other.Revision(), Kept);
}

// A group record is 179 bytes: index, active byte, first id, last id, base, a 129-byte folder
// field and a 33-byte name field. Each set follows as its index, its names block and its images
// block.
TEST(TextureGroups, GroupBlockBytesAndRoundTrip) {
  TTextureWrapper W;
  W.AddGroup("map00", "textures\\", 0, 999, 0);
  W.AddGroup("map01", "textures\\map01\\", 1000, 1999, 1000);
  W.Set(2)->Add("brick");
  FillSlot(*W.Set(2), 1, 0, 2, 2);
  W.Set(1)->EmbedImages = false;
  TBinaryWriter F;
  W.SaveToStream(F);
  const TBytes B = F.Data();
  EXPECT_EQ(std::string(B.begin(), B.begin() + 8), "warps001");
  EXPECT_EQ(I32At(B, 8), 2);
  const size_t R2 = 12 + 179;
  EXPECT_EQ(I32At(B, R2), 2);
  EXPECT_EQ(B[R2 + 4], 1);
  EXPECT_EQ(I32At(B, R2 + 5), 1000);
  EXPECT_EQ(I32At(B, R2 + 9), 1999);
  EXPECT_EQ(I32At(B, R2 + 13), 1000);
  ExpectShort(B, R2 + 17, "textures\\map01\\", 128);
  ExpectShort(B, R2 + 146, "map01", 32);
  const size_t Sets = 12 + 2 * 179;
  EXPECT_EQ(I32At(B, Sets), 1);
  EXPECT_EQ(std::string(B.begin() + Sets + 4, B.begin() + Sets + 12), "texts001");
  // Set 1 is its index, an empty 12-byte names block and the 8-byte "textsnob".
  const size_t Set2 = Sets + 4 + 12 + 8;  // set 1: empty names block and "textsnob"
  EXPECT_EQ(I32At(B, Set2), 2);
  EXPECT_EQ(std::string(B.begin() + Set2 + 4, B.begin() + Set2 + 12), "texts001");

  TTextureWrapper V;
  V.AddGroup("x", "y", 5, 6, 7);
  V.AddGroup("x", "y", 5, 6, 7);
  V.Set(2)->Add("z");
  V.Set(2)->Entries[1][0].TexName = 55;
  TBinaryReader R(B);
  // Loading replaces `V`'s groups, but entry 1 of set 2 keeps `V`'s own GL name 55.
  V.LoadFromStream(R);
  EXPECT_TRUE(R.AtEnd());
  EXPECT_EQ(V.Count, 2);
  EXPECT_EQ(V.Groups[2].Name, "map01");
  EXPECT_EQ(V.Groups[2].Dir, "textures\\map01\\");
  EXPECT_EQ(V.Groups[2].BaseId, 1000);
  EXPECT_EQ(V.Set(2)->Entries[1][0].Name, "brick");
  EXPECT_EQ(V.GetTexName(1001, 0), 55u);
  EXPECT_EQ(V.Set(2)->Pixels[1][0], W.Set(2)->Pixels[1][0]);
  // Once the GL name and embedding match `W`, saving gives `W`'s exact bytes.
  V.Set(2)->Entries[1][0].TexName = 0;
  V.Set(1)->EmbedImages = false;  // embedding is the owner's choice, not stored
  TBinaryWriter F3;
  V.SaveToStream(F3);
  EXPECT_EQ(F3.Data(), B);
}

// Each broken block throws, and `V` keeps its groups, names, pixels and id mapping: id 7 is entry
// 1 of "keep2" (base 6), whose GL name is 3.
TEST(TextureGroups, BrokenGroupBlocksAreRefusedAndChangeNothing) {
  TTextureWrapper W;
  W.AddGroup("a", "d", 0, 999, 0);
  W.AddGroup("b", "d", 1000, 1999, 1000);
  W.Set(2)->Add("t");
  FillSlot(*W.Set(2), 1, 0, 2, 2);
  TBinaryWriter Good;
  W.SaveToStream(Good);
  auto With = [&](size_t At, int32_t V) {
    TBytes B = Good.Data();
    for (int I = 0; I < 4; ++I) B[At + I] = static_cast<uint8_t>(V >> (8 * I));
    return B;
  };
  TBytes BadMagic = Good.Data();
  BadMagic[0] = 'W';
  // Offset of set 2's names block; + 8 is its entry count.
  const size_t Set2Names = 12 + 2 * 179 + 4 + 12 + 8 + 4;
  struct {
    const char* What;
    TBytes File;
  } const Cases[] = {
      {"magic", BadMagic},
      {"17 groups", With(8, 17)},
      {"negative count", With(8, -2)},
      {"more groups than sets", With(8, 3)},
      {"records cut", TBytes(Good.Data().begin(), Good.Data().begin() + 100)},
      {"set count 300", With(Set2Names + 8, 300)},
  };
  for (const auto& C : Cases) {
    TTextureWrapper V;
    V.AddGroup("keep", "d", 0, 5, 0);
    V.AddGroup("keep2", "d", 6, 9, 6);
    V.Set(2)->Add("old");
    V.Set(2)->Entries[1][0].TexName = 3;
    FillSlot(*V.Set(2), 1, 0, 4, 4);
    TBinaryReader R(C.File);
    EXPECT_THROW(V.LoadFromStream(R), EInOutError) << C.What;
    EXPECT_EQ(V.Count, 2) << C.What;
    EXPECT_EQ(V.Groups[1].Name, "keep") << C.What;
    EXPECT_EQ(V.Set(2)->Entries[1][0].Name, "old") << C.What;
    EXPECT_EQ(V.Set(2)->Width[1][0], 4) << C.What;
    EXPECT_EQ(V.GetTexName(6, 0), 0u) << C.What;
    EXPECT_EQ(V.GetTexName(7, 0), 3u) << C.What;
  }
}

// A block whose first group's images read well and whose next group breaks
// off once took the first group's new images into its set before refusing.
TEST(TextureGroups, ABlockBrokenAfterAnEarlierGroupsImagesKeepsEveryImage) {
  // Images read from an earlier group must not reach `V` when a later group fails.
  TTextureWrapper W;
  for (int G = 1; G <= 3; ++G) {
    W.AddGroup("g", "d", G * 1000, G * 1000 + 999, G * 1000);
    W.Set(G)->Add("old");
    W.Set(G)->Add("old2");
  }
  W.Set(1)->Entries[1][0].Name = "t";
  FillSlot(*W.Set(1), 1, 0, 2, 2);
  TBinaryWriter Good;
  W.SaveToStream(Good);
  // Counted back from the end: each of sets 2 and 3 is an index, a 12-byte names header with 2 × 3
  // records of 41 bytes, and an images block of 12 bytes plus two 12-byte records.
  const size_t Set2 = Good.Data().size() - 2 * (4 + 12 + 2 * 3 * 41 + 12 + 2 * 12);  // where group 2's set starts
  struct {
    const char* What;
    TBytes File;
  } const Cases[] = {
      {"cut in the second set", TBytes(Good.Data().begin(), Good.Data().begin() + Set2 + 30)},
      {"fuzzer find", ReadWholeFile(std::string(KAV_TEST_SOURCE_DIR) +
                                    "/fuzz/regressions/texture_groups/earlier-images-then-cut")},
  };
  for (const auto& C : Cases) {
    TTextureWrapper V;
    for (int G = 1; G <= 3; ++G) {
      V.AddGroup("keep", "d", 0, 5, 0);
      V.Set(G)->Add("a");
      V.Set(G)->Add("b");
      FillSlot(*V.Set(G), 1, 0, 4, 4);
      FillSlot(*V.Set(G), 2, 0, 2, 4);
    }
    const TPixelBuffer Before = V.Set(1)->Pixels[1][0];
    TBinaryReader R(C.File);
    EXPECT_THROW(V.LoadFromStream(R), EInOutError) << C.What;
    EXPECT_EQ(V.Set(1)->Entries[1][0].Name, "a") << C.What;
    EXPECT_EQ(V.Set(1)->Pixels[1][0], Before) << C.What;
    EXPECT_EQ(V.Set(1)->Width[1][0], 4) << C.What;
    EXPECT_EQ(V.Set(1)->Width[2][0], 2) << C.What;
    EXPECT_EQ(V.Set(1)->Size[2][0], 2 * 4 * 4 + TextureBufferSpare) << C.What;
  }
}

// ---------------------------------------------------------------- GL upload

class TextureUpload : public HeadlessGLTest {};

// Only slots with pixels get a new texture; slot 1 of entry 1 stays 0 and entry 2 keeps 99.
TEST_F(TextureUpload, UploadedSlotsHaveMipmappedTexturesWithTheirPixels) {
  TTextureS T;
  T.Add("a", "", "c");
  T.Add("b");
  FillSlot(T, 1, 0, 8, 4);
  FillSlot(T, 1, 2, 2, 2);
  T.Entries[1][1].TexName = 0;
  T.Entries[2][0].TexName = 99;  // no pixels: left as it is
  T.UploadImages();
  const TGLTexName Name = T.Entries[1][0].TexName;
  ASSERT_NE(Name, 0u);
  EXPECT_NE(T.Entries[1][2].TexName, 0u);
  EXPECT_NE(T.Entries[1][2].TexName, Name);
  EXPECT_EQ(T.Entries[1][1].TexName, 0u);
  EXPECT_EQ(T.Entries[2][0].TexName, 99u);
  EXPECT_TRUE(glIsTexture(Name));
  glBindTexture(GL_TEXTURE_2D, Name);
  // Each mip level halves each side down to 1: 8 × 4, 4 × 2, 2 × 1, 1 × 1.
  const int Sizes[][2] = {{8, 4}, {4, 2}, {2, 1}, {1, 1}};
  for (int Level = 0; Level < 4; ++Level) {
    GLint W = 0, H = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, Level, GL_TEXTURE_WIDTH, &W);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, Level, GL_TEXTURE_HEIGHT, &H);
    EXPECT_EQ(W, Sizes[Level][0]) << "level " << Level;
    EXPECT_EQ(H, Sizes[Level][1]) << "level " << Level;
  }
  TBytes Back(8 * 4 * 4, 0);
  // Pack alignment 1 keeps the read-back rows unpadded, so they match the buffer byte for byte.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, Back.data());
  EXPECT_EQ(Back, TBytes(T.Pixels[1][0].begin(), T.Pixels[1][0].begin() + 8 * 4 * 4));
  GLint Min = 0, Wrap = 0;
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &Min);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &Wrap);
  EXPECT_EQ(Min, GL_NEAREST_MIPMAP_NEAREST);
  EXPECT_EQ(Wrap, GL_REPEAT);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The library deletes only the textures it made, each once; a texture of
// another part of the program (made by glGenTextures) is left alone. (The
// count is of one share group: tests before this one had contexts of their
// own, whose names this context hands out again.)
TEST_F(TextureUpload, DeleteTexturesGivesBackOnlyWhatTheLibraryMade) {
  TTextureS T;
  T.Add("a", "b");
  FillSlot(T, 1, 0, 2, 2);
  FillSlot(T, 1, 1, 2, 2);
  T.UploadImages();
  const TGLTexName A = T.GetTexName(1, 0), B = T.GetTexName(1, 1);
  // The count without A and B, which the upload just made.
  const size_t Live = LiveTextureCount() - 2;
  ASSERT_GE(LiveTextureCount(), 2u);
  GLuint Foreign = 0;
  glGenTextures(1, &Foreign);
  glBindTexture(GL_TEXTURE_2D, Foreign);
  EXPECT_TRUE(glIsTexture(Foreign));
  // The list holds 0, the foreign name and A twice; only A is deleted, once, so the count drops by
  // one.
  DeleteTextures({A, 0, Foreign, A});
  EXPECT_FALSE(glIsTexture(A));
  EXPECT_TRUE(glIsTexture(B));
  EXPECT_TRUE(glIsTexture(Foreign));
  EXPECT_EQ(LiveTextureCount(), Live + 1);
  DeleteTextures({B});
  EXPECT_EQ(LiveTextureCount(), Live);
  glDeleteTextures(1, &Foreign);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
