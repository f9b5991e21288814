/*
 * Exercises the glmutil image helpers without a GL context: decoding of the mode word, the BMP
 * readers under each alpha rule, the JPEG reader and its per-pixel rule, and the in-place
 * transforms. Each test writes small BMP or JPEG files into a TTempDir through the fixtures, reads
 * them back and compares the RGBA buffer byte by byte. Buffers from Numbered carry each pixel's
 * index in all four bytes, so Order shows where pixels went and Alphas shows which alpha a rule
 * produced.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "raster/uerrors.h"
#include "raster/umessages.h"
#include "support/tempdir.h"
#include "view/bmp_fixtures.h"
#include "view/glmutil.h"

using namespace fixtures;

namespace {

// Alpha bytes of an RGBA buffer.
TBytes Alphas(const TPixelBuffer& B) {
  // Starts at byte 3 and steps by 4, so a buffer whose length is not a multiple of 4 still yields
  // one alpha per whole pixel; 10 bytes give the alphas at 3 and 7.
  TBytes A;
  for (size_t I = 3; I < B.size(); I += 4) A.push_back(B[I]);
  return A;
}

// Colour bytes of an RGBA buffer, as top-row-first RGB.
TBytes Colours(const TPixelBuffer& B) {
  TBytes C;
  // The I + 3 < size test drops a trailing partial pixel, and skipping the alpha byte keeps a
  // rule's alpha out of every colour comparison.
  for (size_t I = 0; I + 3 < B.size(); I += 4) C.insert(C.end(), {B[I], B[I + 1], B[I + 2]});
  return C;
}

// Buffer of W x H pixels whose pixel i is (i, i, i, i).
TPixelBuffer Numbered(int W, int H) {
  TPixelBuffer B;
  // The index is cast to a byte, so pixel 256 would repeat pixel 0; every buffer built here has at
  // most six pixels.
  for (int I = 0; I < W * H; ++I) B.insert(B.end(), 4, static_cast<uint8_t>(I));
  return B;
}

// First byte of each pixel; on a Numbered buffer that is the pixel's original index, so after
// TransformImage the result lists where each pixel came from, e.g. {2, 1, 0} for a mirrored row of
// three.
TBytes Order(const TPixelBuffer& B) {
  TBytes O;
  for (size_t I = 0; I < B.size(); I += 4) O.push_back(B[I]);
  return O;
}

}  // namespace

// ---------------------------------------------------------------- mode word

TEST(GlmutilMode, ModeWordParts) {
  // Per the cases, the BMP rule is the low byte modulo 100, rows are bottom-up once the whole word
  // is 100 or more, the JPEG rule is the low byte itself and the kind is bits 12 to 15. Worked:
  // 0xF000 + 108 has low byte 108, so BMP rule 8, JPEG rule 108, kind 15; -1 has low byte 255,
  // giving BMP rule 55 and kind 15, yet as a negative word it is not bottom-up.
  struct {
    int32_t Mode;
    int BmpRule;
    bool BottomUp;
    int JpegRule;
    int Kind;
  } const Cases[] = {
      {0, 0, false, 0, 0},         {7, 7, false, 7, 0},
      {99, 99, false, 99, 0},      {100, 0, true, 100, 0},
      {102, 2, true, 102, 0},      {107, 7, true, 107, 0},
      {200, 0, true, 200, 0},      {255, 55, true, 255, 0},
      {256 + 2, 2, true, 2, 0},    {0x1000 + 102, 2, true, 102, 1},
      {0x5000 + 7, 7, true, 7, 5}, {0xF000 + 108, 8, true, 108, 15},
      {0x10000 + 1, 1, true, 1, 0}, {-1, 55, false, 255, 15},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Mode);
    EXPECT_EQ(BmpAlphaRule(C.Mode), C.BmpRule);
    EXPECT_EQ(BmpBottomUp(C.Mode), C.BottomUp);
    EXPECT_EQ(JpegAlphaRule(C.Mode), C.JpegRule);
    EXPECT_EQ(TransformKind(C.Mode), C.Kind);
  }
  // Red weighs more than blue here: 10 in red alone gives 3, 10 in blue alone gives 2, and full
  // white stays 255.
  EXPECT_EQ(GreyLevel(255, 255, 255), 255);
  EXPECT_EQ(GreyLevel(10, 0, 0), 3);
  EXPECT_EQ(GreyLevel(0, 0, 10), 2);
}

// ---------------------------------------------------------------- BMP readers

TEST(GlmutilBmp, AlphaRulesKeepTheColours) {
  TTempDir Dir;
  // Key thresholds, then grey 63 and 64, then a red whose grey depends on the weights.
  const TBytes Rgb = {250, 5, 250, 210, 40, 210, 190, 55, 190, 190, 70, 190, 63, 63, 63, 64, 64, 64, 200, 0, 0};
  // Seven RGB triples in a single row.
  const int W = 7;
  WriteBmp24(Dir.File("p.bmp"), W, 1, Rgb);
  // As the cases show: rule 0 leaves every pixel opaque; rule 1 clears pixels whose grey level is
  // below 64 (grey 63 and the red, whose grey is 60); rule 2 copies the grey level into alpha;
  // rule 7 gives the first three pixels 0, 30 and 60 and the other four 255; rule 8 gives a flat
  // 128.
  struct {
    int Rule;
    TBytes Alpha;
  } const Cases[] = {
      {0, {255, 255, 255, 255, 255, 255, 255}},
      {1, {255, 255, 255, 255, 0, 255, 0}},
      {2, {127, 125, 122, 130, 63, 64, 60}},
      {7, {0, 30, 60, 255, 255, 255, 255}},
      {8, {128, 128, 128, 128, 128, 128, 128}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Rule);
    TPixelBuffer B;
    int Width = 0, Height = 0;
    ASSERT_TRUE(ReadBmpByRule(C.Rule, Dir.File("p.bmp"), B, Width, Height, false));
    EXPECT_EQ(Width, W);
    EXPECT_EQ(Height, 1);
    EXPECT_EQ(Alphas(B), C.Alpha);
    // Whatever the rule, the RGB bytes must come back exactly as written; only the alpha byte
    // differs between rules.
    EXPECT_EQ(Colours(B), Rgb);
  }
  // Rules with no BMP meaning fail and leave the buffer empty; 55 is what mode 255 decodes to for
  // a BMP, yet no rule takes it.
  for (int Rule : {3, 4, 5, 6, 9, 55, 99}) {
    TPixelBuffer B;
    int Width = 0, Height = 0;
    EXPECT_FALSE(ReadBmpByRule(Rule, Dir.File("p.bmp"), B, Width, Height, false)) << Rule;
    EXPECT_TRUE(B.empty());
  }
}

TEST(GlmutilBmp, RowsDepthsLayoutsAndNames) {
  TTempDir Dir;
  // 3 x 2: rows of 9 bytes carry 3 bytes of padding in a standard file.
  const TBytes Rgb = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
  WriteBmp24(Dir.File("std.bmp"), 3, 2, Rgb);
  WriteBmpLegacy(Dir.File("legacy.bmp"), 3, 2, Rgb);
  // An 8-bit file of grey levels; each level comes back as an equal R, G and B triple.
  WriteBmp8Grey(Dir.File("grey8.bmp"), 3, 2, {0, 50, 100, 150, 200, 250});
  std::filesystem::create_directory(Dir.File("Sub"));
  // Opened later as sub\mixed.bmp and SUB/MIXED.bmp, so the reader must match names regardless of
  // case and accept a backslash as separator.
  WriteBmp24(Dir.File("Sub/Mixed.BMP"), 3, 2, Rgb);
  // With rows read bottom-up, the second written row comes first.
  const TBytes BottomUp = {10, 11, 12, 13, 14, 15, 16, 17, 18, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  struct {
    std::string Name;
    bool BottomUp;
    TBytes Expected;
  } const Cases[] = {
      {"std.bmp", false, Rgb},
      {"std.bmp", true, BottomUp},
      {"legacy.bmp", false, Rgb},
      {"legacy.bmp", true, BottomUp},
      {"grey8.bmp", false, {0, 0, 0, 50, 50, 50, 100, 100, 100, 150, 150, 150, 200, 200, 200, 250, 250, 250}},
      {"sub\\mixed.bmp", false, Rgb},
      {"SUB/MIXED.bmp", true, BottomUp},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name + (C.BottomUp ? " bottom-up" : ""));
    TPixelBuffer B;
    int W = 0, H = 0;
    ASSERT_TRUE(ReadBmpOpaque(Dir.Path() + "/" + C.Name, B, W, H, C.BottomUp));
    EXPECT_EQ(W, 3);
    EXPECT_EQ(H, 2);
    // 3 x 2 pixels at four bytes each is 24 bytes, with no row padding in the buffer even though
    // the file pads each 9-byte row to 12.
    EXPECT_EQ(B.size(), 3u * 2 * 4);
    EXPECT_EQ(Colours(B), C.Expected);
  }
}

TEST(GlmutilBmp, MissingFilesEmptyTheBufferAndRefusedFilesLeaveIt) {
  TTempDir Dir;
  WriteText(Dir.File("text.bmp"), "BM this is no picture at all, only some words in a file");
  WriteText(Dir.File("short.bmp"), "BM");
  // A header claiming 20000 x 20000 pixels over a few bytes.
  TBinaryWriter Huge;
  // The header asks for 20000 x 20000 pixels at 24 bits, far more than the 16 zero bytes written
  // behind it.
  StandardHeader(Huge, 20000, 20000, 24, 60000, 0);
  Huge.Zeros(16);
  Huge.SaveToFile(Dir.File("huge.bmp"));
  std::filesystem::create_directory(Dir.File("folder.bmp"));
  // Files that exist but are refused must leave buffer, width and height exactly as they were.
  for (const char* Name : {"text.bmp", "short.bmp", "huge.bmp"}) {
    SCOPED_TRACE(Name);
    TPixelBuffer B = Numbered(2, 1);
    int W = 2, H = 1;
    EXPECT_FALSE(ReadBmpGreyAlpha(Dir.File(Name), B, W, H, false));
    EXPECT_EQ(B, Numbered(2, 1));
    EXPECT_EQ(W, 2);
    EXPECT_EQ(H, 1);
  }
  // A name with no file, or a folder, instead empties the buffer; this half goes through the
  // colour-key reader.
  for (const char* Name : {"none.bmp", "folder.bmp"}) {
    SCOPED_TRACE(Name);
    TPixelBuffer B = Numbered(2, 1);
    int W = 2, H = 1;
    EXPECT_FALSE(ReadBmpColorKey(Dir.File(Name), B, W, H, false));
    EXPECT_TRUE(B.empty());
  }
}

TEST(GlmutilBmp, AlphaChannelFromASecondImageOfTheSameSizeOnly) {
  TTempDir Dir;
  // The grey levels of these four pixels are 255, 3, 2 and 0, which become the alpha bytes.
  WriteBmp24(Dir.File("a.bmp"), 2, 2, {255, 255, 255, 10, 0, 0, 0, 0, 10, 0, 0, 0});
  WriteBmp24(Dir.File("wide.bmp"), 4, 1, Solid(4, 1, 200, 200, 200));
  TPixelBuffer B = Numbered(2, 2);
  EXPECT_TRUE(ReadBmpAlphaChannel(Dir.File("a.bmp"), B, 2, 2, false));
  EXPECT_EQ(Alphas(B), (TBytes{255, 3, 2, 0}));
  EXPECT_EQ(Order(B), (TBytes{0, 1, 2, 3}));  // colours left alone
  B = Numbered(2, 2);
  EXPECT_TRUE(ReadBmpAlphaChannel(Dir.File("a.bmp"), B, 2, 2, true));
  // Read bottom-up, the second row's alphas (2, 0) come first.
  EXPECT_EQ(Alphas(B), (TBytes{2, 0, 255, 3}));

  // wide.bmp has as many pixels as the buffer but is 4 x 1, so a matching pixel count alone is not
  // enough; both failures leave the buffer untouched.
  for (const char* Name : {"wide.bmp", "none.bmp"}) {
    B = Numbered(2, 2);
    EXPECT_FALSE(ReadBmpAlphaChannel(Dir.File(Name), B, 2, 2, false)) << Name;
    EXPECT_EQ(B, Numbered(2, 2)) << Name;
  }
  TPixelBuffer Empty;
  // An empty buffer is refused rather than grown.
  EXPECT_FALSE(ReadBmpAlphaChannel(Dir.File("a.bmp"), Empty, 2, 2, false));
  EXPECT_TRUE(Empty.empty());
  // A buffer smaller than the size it is said to have is not written.
  TPixelBuffer Small = Numbered(2, 1);
  EXPECT_FALSE(ReadBmpAlphaChannel(Dir.File("a.bmp"), Small, 2, 2, false));
  EXPECT_EQ(Small, Numbered(2, 1));
}

// ---------------------------------------------------------------- JPEG reader

TEST(GlmutilJpeg, AlphaRulesOnSolidColours) {
  TTempDir Dir;
  // This local array hides the Colours helper above, so inside this test Colours means the five
  // solid colours.
  struct {
    const char* Name;
    uint8_t R, G, B;
  } const Colours[] = {
      {"black", 0, 0, 0}, {"white", 255, 255, 255}, {"magenta", 255, 0, 255}, {"red", 200, 0, 0}, {"pink", 200, 40, 200},
  };
  // Each file is an 8 x 8 image of one colour, so pixel 0 stands for the whole image.
  for (const auto& C : Colours) WriteJpg(Dir.File(std::string(C.Name) + ".jpg"), 8, 8, Solid(8, 8, C.R, C.G, C.B));
  // The encoder gives magenta back as (255, 0, 254), so rule 5 keys none of
  // these; the exact key is in the pixel table below.
  // Expected alpha per rule for black, white, magenta, red, pink; -1: the
  // grey level with blue weighing most (red 200 gives 40 here, 60 in a BMP).
  struct {
    // Unlike the BMP rules, rule 0 makes everything transparent and rule 1 keys only black; rules
    // 2 and 3 give the grey level, rule 4 doubles it kept to one byte (white's 255 gives 254),
    // rule 6 keys magenta and pink, 7 is opaque, 8 is flat 128, and 9, 100 and 255 give 0.
    int Rule;
    int Alpha[5];
  } const Rules[] = {
      {0, {0, 0, 0, 0, 0}},          {1, {255, 0, 0, 0, 0}},       {2, {0, 255, 127, 40, 120}},
      {3, {0, 255, 127, 40, 120}},   {4, {0, 254, 254, 80, 240}},  {5, {0, 0, 0, 0, 0}},
      {6, {0, 0, 255, 0, 255}},      {7, {255, 255, 255, 255, 255}}, {8, {128, 128, 128, 128, 128}},
      {9, {0, 0, 0, 0, 0}},          {100, {0, 0, 0, 0, 0}},       {255, {0, 0, 0, 0, 0}},
  };
  TMessageRecorder Rec;
  for (const auto& R : Rules) {
    for (int K = 0; K < 5; ++K) {
      SCOPED_TRACE(std::string(Colours[K].Name) + " rule " + std::to_string(R.Rule));
      TPixelBuffer B;
      int W = 0, H = 0;
      ASSERT_TRUE(ReadJpegRGBA(Dir.File(std::string(Colours[K].Name) + ".jpg"), R.Rule, B, W, H));
      ASSERT_EQ(W, 8);
      ASSERT_EQ(H, 8);
      ASSERT_EQ(B.size(), 8u * 8 * 4);
      // JPEG colours come back within a step or two of what was written.
      EXPECT_NEAR(B[0], Colours[K].R, 3);
      EXPECT_NEAR(B[1], Colours[K].G, 3);
      EXPECT_NEAR(B[2], Colours[K].B, 3);
      // Doubling the grey level under rule 4 also doubles the JPEG error, hence the wider
      // tolerance of 6.
      EXPECT_NEAR(B[3], R.Alpha[K], R.Rule == 4 ? 6 : 2);
    }
  }
  // Mode 102: the rule is 102 for a JPEG, so alpha 0 (a BMP reads rule 2).
  TPixelBuffer B;
  int W = 0, H = 0;
  ASSERT_TRUE(ReadJpegRGBA(Dir.File("white.jpg"), 102, B, W, H));
  EXPECT_EQ(Alphas(B), TBytes(64, 0));
  // A successful JPEG read shows no message at all.
  EXPECT_TRUE(Rec.Messages().empty());
}

TEST(GlmutilJpeg, PixelRulesAtTheirLimits) {
  // Limits of each rule: rule 1 takes only exact black, rule 5 only exact (255, 0, 255), rule 6
  // needs red and blue of at least 170 and green of at most 80; rule 4 gives 254 at grey 127 but 0
  // at 128, as 256 does not fit a byte; rule 2 gives 60 for blue 200 and 40 for red 200, the
  // reverse of GreyLevel.
  struct {
    int Rule;
    uint8_t Rgb[3];
    int Alpha;
  } const Cases[] = {
      {1, {0, 0, 0}, 255},       {1, {0, 0, 1}, 0},         {5, {255, 0, 255}, 255},   {5, {255, 0, 254}, 0},
      {5, {255, 1, 255}, 0},     {6, {170, 80, 170}, 255},  {6, {169, 80, 170}, 0},    {6, {170, 81, 170}, 0},
      {6, {170, 80, 169}, 0},    {4, {127, 127, 127}, 254}, {4, {128, 128, 128}, 0},   {4, {0, 0, 200}, 120},
      {2, {0, 0, 200}, 60},      {2, {200, 0, 0}, 40},      {0, {255, 255, 255}, 0},   {200, {0, 0, 0}, 0},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(JpegRuleAlpha(C.Rule, C.Rgb), C.Alpha)
        << "rule " << C.Rule << " (" << int(C.Rgb[0]) << ", " << int(C.Rgb[1]) << ", " << int(C.Rgb[2]) << ")";
}

TEST(GlmutilJpeg, AFileThatDoesNotDecodeShowsOneMessageAndKeepsTheBuffer) {
  TTempDir Dir;
  // A file that does not decode and a name with no file must fail the same way.
  WriteText(Dir.File("bad.jpg"), "\xFF\xD8\xFF this is not a picture");
  for (const std::string& Name : {Dir.File("bad.jpg"), Dir.File("missing.jpg")}) {
    TMessageRecorder Rec;
    TPixelBuffer B = Numbered(1, 1);
    int W = 1, H = 1;
    EXPECT_FALSE(ReadJpegRGBA(Name, 7, B, W, H));
    EXPECT_EQ(B, Numbered(1, 1));
    ASSERT_EQ(Rec.Messages().size(), 1u);
    // The text quotes the full path passed in; the caption is fixed.
    EXPECT_EQ(Rec.Messages()[0].Text, "Couldn't load JPG - \"" + Name + "\"");
    EXPECT_EQ(Rec.Messages()[0].Caption, "BMP Unit");
  }
}

// ---------------------------------------------------------------- transforms

TEST(GlmutilTransform, MirrorFlipAndTurns) {
  // As the cases show: kind 1 mirrors left to right, 2 flips top to bottom, 3 turns half round, 5
  // turns a quarter anticlockwise, 7 mirrors about the other diagonal and 8 transposes, the last
  // three swapping width and height; 0, 4, 6, 9 and 15 leave the image as it is.
  struct {
    int W, H, Kind;
    int NewW, NewH;
    TBytes Order;
  } const Cases[] = {
      {3, 1, 1, 3, 1, {2, 1, 0}},
      {3, 1, 2, 3, 1, {0, 1, 2}},
      // a b / c d
      {2, 2, 1, 2, 2, {1, 0, 3, 2}},
      {2, 2, 2, 2, 2, {2, 3, 0, 1}},
      {2, 2, 3, 2, 2, {3, 2, 1, 0}},
      {2, 2, 5, 2, 2, {1, 3, 0, 2}},  // b d / a c
      {2, 2, 7, 2, 2, {3, 1, 2, 0}},
      {2, 2, 8, 2, 2, {0, 2, 1, 3}},
      // 0 1 2 / 3 4 5 turns to 2 5 / 1 4 / 0 3
      {3, 2, 5, 2, 3, {2, 5, 1, 4, 0, 3}},
      {3, 2, 7, 2, 3, {5, 2, 4, 1, 3, 0}},
      {3, 2, 8, 2, 3, {0, 3, 1, 4, 2, 5}},
      {3, 2, 3, 3, 2, {5, 4, 3, 2, 1, 0}},
      {1, 4, 5, 4, 1, {0, 1, 2, 3}},
      {3, 2, 0, 3, 2, {0, 1, 2, 3, 4, 5}},
      {3, 2, 4, 3, 2, {0, 1, 2, 3, 4, 5}},
      {3, 2, 6, 3, 2, {0, 1, 2, 3, 4, 5}},
      {3, 2, 9, 3, 2, {0, 1, 2, 3, 4, 5}},
      {3, 2, 15, 3, 2, {0, 1, 2, 3, 4, 5}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(std::to_string(C.W) + " x " + std::to_string(C.H) + " kind " + std::to_string(C.Kind));
    TPixelBuffer B = Numbered(C.W, C.H);
    int W = C.W, H = C.H;
    TransformImage(B, W, H, C.Kind);
    EXPECT_EQ(W, C.NewW);
    EXPECT_EQ(H, C.NewH);
    EXPECT_EQ(Order(B), C.Order);
    // Every pixel keeps its four bytes together.
    for (size_t I = 0; I < B.size(); I += 4)
      EXPECT_TRUE(B[I] == B[I + 1] && B[I] == B[I + 2] && B[I] == B[I + 3]);
  }
  TPixelBuffer Empty;
  int W = 2, H = 2;
  // An empty buffer stays empty without an error even though W and H claim 2 x 2.
  TransformImage(Empty, W, H, 5);
  EXPECT_TRUE(Empty.empty());
  TPixelBuffer Short = Numbered(2, 1);
  // Two pixels claiming to be 2 x 2 throw ERangeError instead.
  EXPECT_THROW(TransformImage(Short, W, H, 5), ERangeError);
}
