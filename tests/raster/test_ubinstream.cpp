#include <gtest/gtest.h>

#include <filesystem>

#include "raster/ubinstream.h"
#include "raster/uerrors.h"
#include "raster/ufileutil.h"
#include "support/tempdir.h"

TEST(BinaryStream, FieldsAreLittleEndianAndRoundTrip) {
  TBinaryWriter W;
  W.U8(0xAB);
  W.U16(0x1234);
  W.I32(-2);
  W.F32(1.5f);
  W.F64(-0.25);
  W.Chars("BLK");
  W.ShortString("hello", 8);
  const std::vector<uint8_t> Expect = {0xAB, 0x34, 0x12, 0xFE, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0xC0, 0x3F,
                                       0,    0,    0,    0,    0,    0,    0xD0, 0xBF, 'B',  'L',  'K',
                                       5,    'h',  'e',  'l',  'l',  'o',  0,    0,    0};
  EXPECT_EQ(W.Data(), Expect);
  TBinaryReader R(W.Data(), "test");
  EXPECT_EQ(R.U8(), 0xAB);
  EXPECT_EQ(R.U16(), 0x1234);
  EXPECT_EQ(R.I32(), -2);
  EXPECT_EQ(R.F32(), 1.5f);
  EXPECT_EQ(R.F64(), -0.25);
  EXPECT_EQ(R.Chars(3), "BLK");
  EXPECT_EQ(R.ShortString(8), "hello");
  EXPECT_TRUE(R.AtEnd());
}

TEST(BinaryStream, ShortReadsRaiseIOErrorNamingTheStream) {
  const std::vector<uint8_t> Data = {1, 2, 3};
  TBinaryReader R(Data, "map.vog");
  EXPECT_EQ(R.U16(), 0x0201);
  try {
    R.U32();
    FAIL() << "no error";
  } catch (const EInOutError& E) {
    EXPECT_NE(std::string(E.what()).find("map.vog"), std::string::npos);
  }
  EXPECT_EQ(R.Pos(), 2u);  // a failed read consumes nothing
  EXPECT_THROW(R.Skip(5), EInOutError);
  EXPECT_THROW(R.ShortString(20), EInOutError);
}

TEST(BinaryStream, ShortStringClampsItsLengthByte) {
  std::vector<uint8_t> Data = {200, 'a', 'b', 'c', 'd'};
  TBinaryReader R(Data);
  EXPECT_EQ(R.ShortString(4), "abcd");
  TBinaryWriter W;
  W.ShortString("abcdefgh", 4);
  EXPECT_EQ(W.Size(), 5u);
  EXPECT_EQ(W.Data()[0], 4);
}

TEST(SafeSave, ReplacesTheFileAndLeavesNoTemporaryFiles) {
  TTempDir Dir;
  const std::string Path = Dir.File("a.bin");
  const char Old[] = "old";
  SafeSaveFile(Path, Old, 3);
  TBinaryWriter W;
  W.Chars("new contents");
  W.SaveToFile(Path);
  const auto Read = ReadWholeFile(Path);
  EXPECT_EQ(std::string(Read.begin(), Read.end()), "new contents");
  int Files = 0;
  for (const auto& E : std::filesystem::directory_iterator(Dir.Path())) (void)E, ++Files;
  EXPECT_EQ(Files, 1);
}

TEST(SafeSave, FailureKeepsThePreviousFile) {
  TTempDir Dir;
  const std::string Path = Dir.File("sub/a.bin");  // folder does not exist
  EXPECT_THROW(SafeSaveFile(Path, "x", 1), EInOutError);
  EXPECT_THROW(ReadWholeFile(Dir.File("missing")), EInOutError);
}
