// Names read from a map reach the texture loader's messages as printable
// text: control bytes and bytes that are no UTF-8 as \xNN, a NUL ending the name.
#include <gtest/gtest.h>

#include <string>

#include "raster/umessages.h"
#include "raster/ufileutil.h"
#include "support/tempdir.h"
#include "view/utextures.h"

TEST(TextureMessages, NamesFromTheFileAreShownPrintable) {
  using namespace std::string_literals;
  TTempDir Dir;
  const std::string Odd = "odd\x01\xFF.bmp"s;
  SafeSaveFile(Dir.File(Odd), "BM", 2);  // a picture too short to read
  TMessageRecorder Rec;
  TTextureS T;
  T.Add("../up\x1B[2J\0hidden.bmp"s);  // refused: climbs out of the folder
  T.Add(Odd);
  T.LoadImages(Dir.Path());
  ASSERT_EQ(Rec.Messages().size(), 2u);
  const std::string& Refused = Rec.Messages()[0].Text;
  EXPECT_NE(Refused.find("\"../up\\x1B[2J\""), std::string::npos) << Refused;
  EXPECT_EQ(Refused.find("hidden"), std::string::npos) << Refused;
  const std::string& Broken = Rec.Messages()[1].Text;
  EXPECT_NE(Broken.find("odd\\x01\\xFF.bmp\""), std::string::npos) << Broken;
  for (const auto& M : Rec.Messages())
    for (char C : M.Text) EXPECT_TRUE(static_cast<unsigned char>(C) >= 0x20 || C == '\n') << M.Text;
}
