// Loading plant textures and a billboard list with its images on a real GL
// context, from folders the tests write themselves.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <vector>

#include "raster/ufileutil.h"
#include "raster/umessages.h"
#include "scene/uiplant.h"
#include "support/headless_gl.h"
#include "support/tempdir.h"
#include "view/bmp_fixtures.h"
#include "view/ugldraw.h"

namespace {
using namespace fixtures;

// The alpha of texel (0, 0) of the texture Name.
int TexelAlpha(GLuint Name, int W, int H) {
  std::vector<uint8_t> Px(static_cast<size_t>(W) * H * 4);
  glBindTexture(GL_TEXTURE_2D, Name);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, Px.data());
  return Px[3];
}

class PlantLoad : public HeadlessGLTest {
protected:
  void SetUp() override {
    HeadlessGLTest::SetUp();
    Obj = Dir.File("obj2d");
    std::filesystem::create_directories(Obj + "/sub");
    WriteBmp24(Obj + "/sub/tree.bmp", 4, 4, Solid(4, 4, 200, 200, 200));
    WriteBmp24(Obj + "/sub/bush.bmp", 4, 4, Solid(4, 4, 0, 255, 0));
    WriteBmp24(Obj + "/sub/bush_a.bmp", 4, 4, Solid(4, 4, 128, 128, 128));
    WriteJpg(Obj + "/sub/sign.jpg", 8, 8, Solid(8, 8, 255, 255, 255));
    WriteBmp24(Obj + "/sub/man.bmp", 4, 4, Solid(4, 4, 10, 20, 30));
    WriteText(Obj + "/obj2dlist.txt",
              "; billboard objects\r\n"
              "dir=\"Sub\\\"\r\n"
              "<0,tree,Tree,1,1,0>\r\n"
              "<1,BUSH,bush_a.bmp,Bush,1,2,1>\r\n"
              "<7,sign.jpg,Sign,1,1,1>\r\n"
              "<0,missing,Gone,1,1,1>\r\n"
              "<0,/etc/hosts,Outside,1,1,1>\r\n"
              "<2,man,man_a,Man,1,1,1>\r\n");
  }
  TTempDir Dir;
  std::string Obj;
};
}  // namespace

TEST_F(PlantLoad, BillboardListLoadsItsImages) {
  TiPlant Plant;
  TMessageRecorder Msgs;
  Plant.LoadObjects2D(Obj, "obj2dlist.txt");
  ASSERT_EQ(Plant.Obj2DCount, 6);
  const char* Names[] = {"", "Tree", "Bush", "Sign", "Gone", "Outside", "Man"};
  for (int K = 1; K <= 6; ++K) EXPECT_EQ(Plant.Obj2DName[K], Names[K]);
  for (const int K : {1, 2, 3, 6}) EXPECT_TRUE(glIsTexture(Plant.Obj2DTexture[K])) << "object " << K;
  EXPECT_NE(Plant.Obj2DTexture[1], Plant.Obj2DTexture[2]);
  EXPECT_EQ(Plant.Obj2DTexture[4], 0u);  // no such image
  EXPECT_EQ(Plant.Obj2DTexture[5], 0u);  // refused: outside the folder
  EXPECT_EQ(Plant.Obj2DScale[1], 1.0f);
  EXPECT_EQ(Plant.Obj2DScaleY[2], 2.0f);
  EXPECT_EQ(Plant.Obj2DKind[6], Object2DBlended);
  // The alpha image beside the colour one gives the bush its alpha; the man,
  // whose alpha image is missing, keeps the grey level of its own colours.
  EXPECT_EQ(TexelAlpha(Plant.Obj2DTexture[2], 4, 4), 128);
  EXPECT_EQ(TexelAlpha(Plant.Obj2DTexture[6], 4, 4), (3 * 10 + 5 * 20 + 2 * 30) / 10);
  ASSERT_EQ(Msgs.Messages().size(), 1u);
  EXPECT_NE(Msgs.Messages()[0].Text.find("/etc/hosts"), std::string::npos);

  // A second list is appended after the first.
  Msgs.Clear();
  Plant.LoadObjects2D(Obj, "OBJ2DLIST.TXT");
  EXPECT_EQ(Plant.Obj2DCount, 12);
  EXPECT_EQ(Plant.Obj2DName[7], "Tree");
  EXPECT_TRUE(glIsTexture(Plant.Obj2DTexture[7]));

  // The loaded objects draw on the context without a GL error.
  for (const int Kind : {1001, 1002, 1003, 1004, 1005, 1006}) Plant.Draw(Vec3Make(0, 0, 0), Kind, 70);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(PlantLoad, MissingListOrFolderGivesAnEmptyListAndOneMessage) {
  for (const std::string& Folder : {Obj, Dir.File("nowhere")}) {
    TiPlant Plant;
    TMessageRecorder Msgs;
    EXPECT_NO_THROW(Plant.LoadObjects2D(Folder, "nolist.txt"));
    EXPECT_EQ(Plant.Obj2DCount, 0);
    ASSERT_EQ(Msgs.Messages().size(), 1u);
    EXPECT_NE(Msgs.Messages()[0].Text.find("nolist.txt"), std::string::npos);
  }
  // A folder in place of the list is refused the same way.
  TiPlant Plant;
  TMessageRecorder Msgs;
  Plant.LoadObjects2D(Dir.Path(), "obj2d");
  EXPECT_EQ(Plant.Obj2DCount, 0);
  EXPECT_EQ(Msgs.Messages().size(), 1u);
}

TEST_F(PlantLoad, PlantTexturesFromTheirFolder) {
  const std::string Plants = Dir.File("iplants");
  std::filesystem::create_directories(Plants);
  WriteBmp24(Plants + "/coconut_tree.bmp", 4, 4, Solid(4, 4, 90, 60, 30));
  WriteBmp24(Plants + "/GLS1C.BMP", 4, 4, Solid(4, 4, 0, 200, 0));
  WriteBmp24(Plants + "/gls1a.bmp", 4, 4, Solid(4, 4, 255, 255, 255));
  WriteBmp24(Plants + "/pine_leaf.bmp", 4, 4, Solid(4, 4, 0, 90, 0));
  TiPlant Plant;
  TMessageRecorder Msgs;
  Plant.LoadTextures(Plants + "/");
  EXPECT_TRUE(glIsTexture(Plant.TexCoconutTree));
  EXPECT_TRUE(glIsTexture(Plant.TexGrass));
  EXPECT_TRUE(glIsTexture(Plant.TexPineLeaf));  // its alpha image is missing
  EXPECT_EQ(TexelAlpha(Plant.TexGrass, 4, 4), 255);
  for (const GLuint Name : {Plant.TexCoconutLeaf, Plant.TexPalmTree, Plant.TexPalmLeaf, Plant.TexPineTree,
                            Plant.TexUnused})
    EXPECT_EQ(Name, 0u);
  EXPECT_TRUE(Msgs.Messages().empty());
  for (const int Kind : {2, 4, 20, 21}) Plant.Draw(Vec3Make(0, 0, 0), Kind, 80);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Whatever is wrong with a list's entries is told in one message that names
// the list and the count; a list far larger than a list may be is refused by
// its size before it is read.
TEST_F(PlantLoad, AListWithManyBrokenEntriesGivesOneMessageNamingTheCount) {
  std::string Text = "<0,sub/tree,Tree,1,1,1>\n";
  for (int I = 0; I < 200; ++I) Text += "<0,broken>\n";
  WriteText(Obj + "/broken.txt", Text);
  TiPlant Plant;
  TMessageRecorder Msgs;
  Plant.LoadObjects2D(Obj, "broken.txt");
  ASSERT_EQ(Msgs.Messages().size(), 1u);
  const std::string M = Msgs.Messages()[0].Text;
  EXPECT_EQ(M.rfind("Billboard list \"" + Obj + "/broken.txt\": 200 entries could not be used; the first 3:\n", 0),
            0u)
      << M;
  EXPECT_NE(M.find("line 2: the object line is broken"), std::string::npos) << M;
  EXPECT_NE(M.find("line 4: the object line is broken"), std::string::npos) << M;
  EXPECT_EQ(M.find("line 5:"), std::string::npos) << M;
  EXPECT_NE(M.find("(and 197 more)"), std::string::npos) << M;
  EXPECT_EQ(Plant.Obj2DCount, 200);  // the 201st line is past the last number
  EXPECT_TRUE(glIsTexture(Plant.Obj2DTexture[1]));

  const std::string Huge = Obj + "/huge.txt";
  WriteText(Huge, "<0,tree,Tree,1,1,1>\n");
  std::filesystem::resize_file(Huge, uint64_t(64) << 30);  // sparse: no disk
  Msgs.Clear();
  TiPlant Other;
  Other.LoadObjects2D(Obj, "huge.txt");
  EXPECT_EQ(Other.Obj2DCount, 0);
  ASSERT_EQ(Msgs.Messages().size(), 1u);
  EXPECT_NE(Msgs.Messages()[0].Text.find(Huge), std::string::npos) << Msgs.Messages()[0].Text;
  EXPECT_NE(Msgs.Messages()[0].Text.find("64.0 GiB"), std::string::npos) << Msgs.Messages()[0].Text;
}

// Images that are there but give no picture are named with the reason; a
// name holding a NUL is shown whole, the NUL as \x00.
TEST_F(PlantLoad, ImagesThatFailAndOddNamesGiveReadableMessages) {
  ASSERT_EQ(::mkfifo((Obj + "/sub/pipe.bmp").c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/null", Obj + "/sub/null.bmp");  // links in the folder are followed
  WriteText(Obj + "/sub/text.bmp", "this is no picture");
  WriteBmp24(Obj + "/sub/small_a.bmp", 2, 2, Solid(2, 2, 128, 128, 128));
  const struct {
    std::string Line;
    std::vector<std::string> Said;
  } Cases[] = {
      {"<0,sub/pipe,Pipe,1,1,1>", {"Billboard object 1 image \"" + Obj + "/sub/pipe.bmp\"", "it is a FIFO, not a file"}},
      {"<7,sub/null,Null,1,1,1>", {"/sub/null.bmp\"", "it is a device, not a file"}},
      {"<7,sub/text.bmp,Text,1,1,1>", {"/sub/text.bmp\"", "not a BMP file"}},
      {"<1,sub/tree,sub/small_a,Tree,1,1,1>", {"alpha image \"" + Obj + "/sub/small_a.bmp\" is 2 x 2, not 4 x 4"}},
      {std::string("<0,tr\0ee1,Tree,1,1,1>", 21), {"\"tr\\x00ee1.bmp\" does not name a file"}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(PrintableText(C.Line));
    WriteText(Obj + "/one.txt", C.Line);
    TiPlant Plant;
    TMessageRecorder Msgs;
    Plant.LoadObjects2D(Obj, "one.txt");
    ASSERT_EQ(Msgs.Messages().size(), 1u);
    for (const std::string& S : C.Said)
      EXPECT_NE(Msgs.Messages()[0].Text.find(S), std::string::npos) << Msgs.Messages()[0].Text;
  }
}
