// Writing a texture slot's pixels back to image files: the power-of-two
// picture with buffer row 0 first, names with and without a closing
// separator, empty and refused names, and the JPEG form that writes no BMP.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "raster/bmp24.h"
#include "raster/ubinstream.h"
#include "raster/ufileutil.h"
#include "raster/ujpeg.h"
#include "raster/umessages.h"
#include "support/tempdir.h"
#include "view/bmp_fixtures.h"
#include "view/utextures.h"

namespace {

// A set whose entry 1 holds a 3 x 5 picture (a colour per row) loaded into
// its 4 x 8 power-of-two slot.
struct TSavedSet {
  TTempDir Src;
  TTextureS Set;
  explicit TSavedSet(const std::string& Name = "brick.bmp") {
    fixtures::TBytes Rgb;
    for (int Y = 0; Y < 5; ++Y)
      for (int X = 0; X < 3; ++X) Rgb.insert(Rgb.end(), {uint8_t(50 * Y), uint8_t(10 + X), 99});
    fixtures::WriteBmp24(Src.File("brick.bmp"), 3, 5, Rgb);
    Set.Add("brick.bmp");
    Set.LoadImages(Src.Path());
    Set.Entries[1][0].Name = Name;
  }
};

}  // namespace

TEST(SaveTextureImages, BmpHoldsThePowerOfTwoPixelsRowZeroFirst) {
  TSavedSet S;
  ASSERT_EQ(S.Set.Width[1][0], 4);
  ASSERT_EQ(S.Set.Height[1][0], 8);
  TTempDir Out;
  ASSERT_TRUE(S.Set.SaveEntryBmp(1, 0, Out.Path()));
  TBmpImage Back;
  ASSERT_TRUE(ReadBmpFile(Out.File("brick.bmp.bmp"), Back));
  EXPECT_EQ(Back.Width, 4);
  EXPECT_EQ(Back.Height, 8);
  // Buffer row 0 is the file's first row, the picture's bottom one.
  const TPixelBuffer& P = S.Set.Pixels[1][0];
  for (int Y = 0; Y < 8; ++Y)
    for (int X = 0; X < 4; ++X)
      for (int C = 0; C < 3; ++C)
        ASSERT_EQ(Back.Rgb[((7 - Y) * 4 + X) * 3 + C], P[(Y * 4 + X) * 4 + C]) << X << "," << Y;

  // With and without a closing separator: the same file.
  TTempDir Out2;
  ASSERT_TRUE(S.Set.SaveEntryBmp(1, 0, Out2.Path() + "/"));
  EXPECT_EQ(ReadWholeFile(Out2.File("brick.bmp.bmp")), ReadWholeFile(Out.File("brick.bmp.bmp")));
}

TEST(SaveTextureImages, EmptyAndRefusedNamesWriteNothing) {
  TTempDir Out;
  const std::string Inner = Out.File("inner");
  std::filesystem::create_directories(Inner);
  for (const std::string Name : {"", "../escaped", "/tmp/abs", "sub/../../up"}) {
    SCOPED_TRACE(Name);
    TSavedSet S(Name);
    TMessageRecorder Rec;
    EXPECT_FALSE(S.Set.SaveEntryBmp(1, 0, Inner));
    EXPECT_FALSE(S.Set.SaveEntryJpg(1, 0, Inner));
    EXPECT_EQ(Rec.Messages().size(), Name.empty() ? 0u : 2u);
    if (!Name.empty()) {
      EXPECT_NE(Rec.Messages()[0].Text.find("refused"), std::string::npos);
    }
  }
  EXPECT_TRUE(std::filesystem::is_empty(Out.Path() + "/inner"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Out.Path()), {}), 1);
  // A slot with a name but no pixels writes nothing either.
  TTextureS Bare;
  Bare.Add("ghost");
  EXPECT_FALSE(Bare.SaveEntryBmp(1, 0, Inner));
  EXPECT_FALSE(FileExists(PathJoin(Inner, "ghost.bmp")));
}

TEST(SaveTextureImages, JpegIsEncodedStraightAndLeavesAUsersBmp) {
  TSavedSet S("brick");
  TTempDir Out;
  fixtures::WriteBmp24(Out.File("brick.bmp"), 2, 2, fixtures::Solid(2, 2, 1, 2, 3));
  const std::vector<uint8_t> UsersBmp = ReadWholeFile(Out.File("brick.bmp"));
  ASSERT_TRUE(S.Set.SaveEntryJpg(1, 0, Out.Path()));
  EXPECT_EQ(ReadWholeFile(Out.File("brick.bmp")), UsersBmp);
  TJpegImage J;
  ASSERT_TRUE(DecodeJpegFile(Out.File("brick.jpg"), J, 3));
  EXPECT_EQ(J.Width, 4);
  EXPECT_EQ(J.Height, 8);
  // The picture the BMP form shows: buffer row 0 at the bottom.
  const TPixelBuffer& P = S.Set.Pixels[1][0];
  EXPECT_NEAR(J.Pixels[(7 * 4) * 3], P[0], 40);
  EXPECT_NEAR(J.Pixels[0], P[(7 * 4) * 4], 40);
}
