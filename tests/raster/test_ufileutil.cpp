#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "raster/ufileutil.h"
#include "support/tempdir.h"

TEST(Paths, SafeChildNames) {
  struct Case {
    const char* Name;
    bool Safe;
  } Cases[] = {{"stone.bmp", true},       {"map01\\stone.bmp", true}, {"a/b/c.jpg", true}, {"", false},
               {"/etc/passwd", false},     {"\\x.bmp", false},         {"C:\\x.bmp", false}, {"../x.bmp", false},
               {"a\\..\\..\\x.bmp", false}, {"a/../b.bmp", false},      {"..", false}};
  for (const auto& C : Cases) EXPECT_EQ(IsSafeChildName(C.Name), C.Safe) << C.Name;
}

TEST(Paths, ResolvesCaseInsensitivelyInsideTheFolder) {
  TTempDir Dir;
  std::filesystem::create_directories(Dir.File("Map01"));
  std::ofstream(Dir.File("Map01/Stone.BMP")) << "x";
  EXPECT_EQ(ResolveChildFile(Dir.Path(), "Map01/Stone.BMP"), Dir.File("Map01/Stone.BMP"));
  EXPECT_EQ(ResolveChildFile(Dir.Path(), "map01\\stone.bmp"), Dir.File("Map01/Stone.BMP"));
  EXPECT_EQ(ResolveChildFile(Dir.Path(), "map01/missing.bmp"), std::nullopt);
  EXPECT_EQ(ResolveChildFile(Dir.Path(), "../" + ExtractFileName(Dir.Path()) + "/Map01/Stone.BMP"), std::nullopt);
  EXPECT_EQ(ResolveChildFile(Dir.Path(), "map01"), std::nullopt);  // a folder is not a file
}

TEST(Paths, NameParts) {
  EXPECT_EQ(TrimLineEnd("stone.bmp \r\n"), "stone.bmp");
  EXPECT_EQ(ExtractFileDir("/a/b/c.vog"), "/a/b");
  EXPECT_EQ(ExtractFileDir("c.vog"), ".");
  EXPECT_EQ(ExtractFileName("/a/b/c.vog"), "c.vog");
  EXPECT_EQ(ChangeFileExt("/a/b.c/map.vog", ".ini"), "/a/b.c/map.ini");
  EXPECT_EQ(ChangeFileExt("/a/b.c/map", ".ini"), "/a/b.c/map.ini");
  EXPECT_EQ(ExtractFileExt("x/y.JPG"), ".JPG");
}

TEST(Paths, StartFolderFollowsTheEnvironment) {
  const char* Old = std::getenv("KAVROSMITH_HOME");
  const std::string Saved = Old ? Old : "";
  setenv("KAVROSMITH_HOME", "/tmp/kavhome/", 1);
  EXPECT_EQ(StartFolder(), "/tmp/kavhome");
  unsetenv("KAVROSMITH_HOME");
  EXPECT_FALSE(StartFolder().empty());
  if (Old) setenv("KAVROSMITH_HOME", Saved.c_str(), 1);
}
