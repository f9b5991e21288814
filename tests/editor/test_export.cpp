// The export command on the real main window: the 3DS file read back with
// the Open Asset Import Library, the texture files beside it (one per
// material, safe and distinct names, the slot's pixels), what the capture
// leaves out, refused names, failures that keep the old file, and the
// branches of the other filter indices.
#include <gtest/gtest.h>

#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include <QApplication>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "editor/Unit1.h"
#include "export/umorlan.h"
#include "platform/ufiledialog.h"
#include "platform/uglpanel.h"
#include "raster/bmp24.h"
#include "raster/ubinstream.h"
#include "raster/ufileutil.h"
#include "raster/ujpeg.h"
#include "raster/umessages.h"
#include "support/tempdir.h"
#include "view/uglview.h"
#include "view/utextures.h"
#include "wait_for.h"

namespace fs = std::filesystem;

namespace {

std::set<std::string> FilesIn(const std::string& Dir) {
  std::set<std::string> Names;
  for (const auto& E : fs::directory_iterator(Dir)) Names.insert(E.path().filename().string());
  return Names;
}

// What a reader sees of an exported file: node names, each material's
// texture file, and per texture file the box of its vertices.
struct TReadBack {
  bool Ok = false;
  std::string Error;
  std::set<std::string> Nodes;
  std::map<std::string, std::string> MaterialTexture;  // material name -> texture file
  struct TBox {
    float MinX = 1e9f, MaxX = -1e9f, MinZ = 1e9f, MaxZ = -1e9f;
  };
  std::map<std::string, TBox> ByTexture;
  unsigned Meshes = 0;
};

void CollectNodes(const aiNode* N, std::set<std::string>& Out) {
  Out.insert(N->mName.C_Str());
  for (unsigned I = 0; I < N->mNumChildren; ++I) CollectNodes(N->mChildren[I], Out);
}

TReadBack ReadBack(const std::string& Path) {
  TReadBack R;
  Assimp::Importer Importer;
  const aiScene* S = Importer.ReadFile(Path, 0);
  if (!S) {
    R.Error = Importer.GetErrorString();
    return R;
  }
  R.Ok = true;
  R.Meshes = S->mNumMeshes;
  if (S->mRootNode) CollectNodes(S->mRootNode, R.Nodes);
  std::vector<std::string> Textures(S->mNumMaterials);
  for (unsigned M = 0; M < S->mNumMaterials; ++M) {
    aiString Name, Tex;
    S->mMaterials[M]->Get(AI_MATKEY_NAME, Name);
    if (S->mMaterials[M]->GetTexture(aiTextureType_DIFFUSE, 0, &Tex) == AI_SUCCESS) Textures[M] = Tex.C_Str();
    R.MaterialTexture[Name.C_Str()] = Textures[M];
  }
  for (unsigned M = 0; M < S->mNumMeshes; ++M) {
    const aiMesh* Mesh = S->mMeshes[M];
    TReadBack::TBox& B = R.ByTexture[Textures[Mesh->mMaterialIndex]];
    for (unsigned V = 0; V < Mesh->mNumVertices; ++V) {
      // The 3DS file holds (x, z, y) of the map's frame.
      B.MinX = std::min(B.MinX, Mesh->mVertices[V].x);
      B.MaxX = std::max(B.MaxX, Mesh->mVertices[V].x);
      B.MinZ = std::min(B.MinZ, Mesh->mVertices[V].z);
      B.MaxZ = std::max(B.MaxZ, Mesh->mVertices[V].z);
    }
  }
  return R;
}

// A texture slot's picture as the export writes it: buffer row 0 first.
void ExpectSlotPixels(const TTextureS& Set, int Entry, const std::string& File) {
  TBmpImage Img;
  ASSERT_TRUE(ReadBmpFile(File, Img)) << File;
  const int W = Set.Width[Entry][0], H = Set.Height[Entry][0];
  ASSERT_EQ(Img.Width, W) << File;
  ASSERT_EQ(Img.Height, H) << File;
  const TPixelBuffer& P = Set.Pixels[Entry][0];
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X)
      for (int C = 0; C < 3; ++C)
        ASSERT_EQ(Img.Rgb[(size_t(H - 1 - Y) * W + X) * 3 + C], P[(size_t(Y) * W + X) * 4 + C]) << File;
}

// A shown main window whose map has textured floor cells around the camera
// target: entries 1..4 on cells (x 10..12, layer 2) and (10, layer 3), entry 5
// far outside the draw window. The export dialog is answered with Chosen.
class ExportTest : public ::testing::Test {
protected:
  static constexpr int KGLNameBase = 60000;

  void SetUp() override {
    Form = std::make_unique<TForm1>();
    Form->Timer1->stop();
    Form->PanelScreen->setFixedSize(200, 150);
    Form->show();
    Form->activateWindow();
    ASSERT_TRUE(WaitFor([&] { return Form->PanelScreen->HasContext(); }));
    ASSERT_TRUE(GLReady);
    Tblock3d& M = *Form->MainMap;
    M.SetSize(4, 40, 40);
    M.Clear();
    Form->RebuildLayerLists();
    Form->CameraTarget = TVector3f{11, 1.5f, 10};
    Form->WalkOn = false;
    M.ColorTextures->Clear();
    Group = M.ColorTextures->AddGroup("map00", "", 1, 999, 0);
    for (const char* Name : {"grassland_a.bmp", "Grassland_b.jpg", "stone", "roof.bmp", "faraway.bmp"})
      AddTexture(Name);
    Place(2, 10, 10, 1);
    Place(2, 11, 10, 2);
    Place(2, 12, 10, 3);
    Place(3, 10, 11, 4);
    Place(2, 39, 39, 5);
    OldHook = SetFileDialogHook([this](TFileDialog& D) {
      Asked.push_back(D);
      if (Chosen.empty()) return false;
      D.FileName = Chosen;
      D.FilterIndex = 1;
      return true;
    });
    fs::create_directories(Dir.File("out"));
  }
  void TearDown() override {
    SetFileDialogHook(OldHook);
    Form.reset();
    ClearMaterials();
  }

  TTextureS& Set() { return *Form->MainMap->ColorTextures->Set(Group); }
  // An entry with a 4 x 8 picture of its own colours and a GL name.
  int AddTexture(const std::string& Name) {
    const int E = Set().Add(Name);
    TPixelBuffer P(4 * 8 * 4 + TextureBufferSpare);
    for (int I = 0; I < 32; ++I) {
      P[I * 4] = static_cast<uint8_t>(30 * E);
      P[I * 4 + 1] = static_cast<uint8_t>(I * 8);
      P[I * 4 + 2] = static_cast<uint8_t>(255 - I);
    }
    Set().Pixels[E][0] = std::move(P);
    Set().Width[E][0] = 4;
    Set().Height[E][0] = 8;
    Set().Size[E][0] = 4 * 8 * 4 + TextureBufferSpare;
    Set().Slot(E, 0).TexName = KGLNameBase + E;
    return E;
  }
  void Place(int Layer, int X, int Y, int Texture) {
    Tblock3d& M = *Form->MainMap;
    M.SetBlock(Layer, X, Y, 0, 1);
    for (int S = 0; S <= 6; ++S) M.SetTexture(Layer, X, Y, S, Texture);
  }
  std::string Out(const std::string& Name) const { return Dir.File("out/" + Name); }
  void ExportAs(const std::string& Name) {
    Chosen = Out(Name);
    Form->Export1Click();
  }

  std::unique_ptr<TForm1> Form;
  int Group = 0;
  TTempDir Dir;
  TFileDialogHook OldHook;
  std::string Chosen;
  std::vector<TFileDialog> Asked;
};

}  // namespace

TEST_F(ExportTest, MenuWritesTheMeshWithOneTextureFilePerMaterial) {
  TMessageRecorder Rec;
  Tblock3d& M = *Form->MainMap;
  M.DrawBlocks = false;
  M.DrawObjects = true;
  M.ShadowPass = false;
  ExportAs("scene.3ds");
  // The capture's passes were its own.
  EXPECT_FALSE(M.DrawBlocks);
  EXPECT_TRUE(M.DrawObjects);
  EXPECT_FALSE(M.ShadowPass);
  ASSERT_EQ(Asked.size(), 1u);
  EXPECT_TRUE(Asked[0].Save);
  EXPECT_EQ(Asked[0].FileName, "kavrosmithEx");
  EXPECT_EQ(Asked[0].DefaultExt, "3ds");
  EXPECT_EQ(Asked[0].InitialDir, PathJoin(StartFolder(), "userdata"));
  EXPECT_TRUE(Rec.Messages().empty());

  const TReadBack R = ReadBack(Out("scene.3ds"));
  ASSERT_TRUE(R.Ok) << R.Error;
  EXPECT_TRUE(R.Nodes.count("obj1"));
  // Two names sharing their first 8 characters get two files; each material
  // names the file written for it.
  const std::map<std::string, std::string> Want = {
      {"mat0", "grasslan.bmp"}, {"mat1", "Grassl~1.bmp"}, {"mat2", "stone.bmp"}, {"mat3", "roof.bmp"}};
  for (const auto& [Mat, File] : Want)
    EXPECT_EQ(R.MaterialTexture.count(Mat) ? R.MaterialTexture.at(Mat) : "", File) << Mat;
  EXPECT_EQ(FilesIn(Dir.File("out")),
            (std::set<std::string>{"scene.3ds", "grasslan.bmp", "Grassl~1.bmp", "stone.bmp", "roof.bmp"}));
  ExpectSlotPixels(Set(), 1, Out("grasslan.bmp"));
  ExpectSlotPixels(Set(), 2, Out("Grassl~1.bmp"));
  ExpectSlotPixels(Set(), 3, Out("stone.bmp"));
  ExpectSlotPixels(Set(), 4, Out("roof.bmp"));

  // Mirrored in x: the cell at x 10 lies at -11..-10, the one at x 12 at
  // -13..-12; the far cell is not there.
  ASSERT_TRUE(R.ByTexture.count("grasslan.bmp"));
  ASSERT_TRUE(R.ByTexture.count("stone.bmp"));
  EXPECT_NEAR(R.ByTexture.at("grasslan.bmp").MinX, -11, 1e-3);
  EXPECT_NEAR(R.ByTexture.at("grasslan.bmp").MaxX, -10, 1e-3);
  EXPECT_NEAR(R.ByTexture.at("stone.bmp").MinX, -13, 1e-3);
  EXPECT_NEAR(R.ByTexture.at("stone.bmp").MaxX, -12, 1e-3);
  for (const auto& [Tex, Box] : R.ByTexture) EXPECT_GE(Box.MinX, -13.001f) << Tex;
  EXPECT_FALSE(FileExists(Out("faraway.bmp")));
  EXPECT_EQ(Form->MainMap->ExportTarget, nullptr);
  EXPECT_FALSE(Form->MainMap->ExportMode);
  EXPECT_EQ(ExportObject, nullptr);

  // Exporting again writes the same names over its own files.
  ExportAs("scene.3ds");
  EXPECT_EQ(FilesIn(Dir.File("out")).size(), 5u);
}

TEST_F(ExportTest, HiddenLayersAndAnEmptyMapAreLeftOut) {
  Form->MainMap->SetLayerVisible(3, false);
  ExportAs("low.3ds");
  TReadBack R = ReadBack(Out("low.3ds"));
  ASSERT_TRUE(R.Ok) << R.Error;
  EXPECT_FALSE(FileExists(Out("roof.bmp")));
  EXPECT_EQ(R.MaterialTexture.count("mat3"), 0u);
  for (const auto& [Tex, Box] : R.ByTexture) EXPECT_LE(Box.MaxZ, 2.001f) << Tex;

  // Nothing to capture: a file without a mesh, no texture files.
  Form->MainMap->Clear();
  ExportAs("empty.3ds");
  ASSERT_TRUE(FileExists(Out("empty.3ds")));
  R = ReadBack(Out("empty.3ds"));
  EXPECT_EQ(R.Meshes, 0u);
  EXPECT_EQ(FilesIn(Dir.File("out")).size(), 5u);  // low.3ds and its three textures, empty.3ds
}

TEST_F(ExportTest, ANameClimbingOutIsRefusedAndWritesNothingOutside) {
  Set().Slot(3, 0).Name = "../escape.bmp";
  Set().Slot(4, 0).Name = "/tmp/kav_export_abs.bmp";
  TMessageRecorder Rec;
  ExportAs("scene.3ds");
  EXPECT_EQ(Rec.Messages().size(), 2u);
  for (const TMessageBox& M : Rec.Messages()) EXPECT_NE(M.Text.find("refused"), std::string::npos) << M.Text;
  EXPECT_FALSE(FileExists(Dir.File("escape.bmp")));
  EXPECT_FALSE(FileExists(Out("escape.bmp")));
  EXPECT_FALSE(FileExists("/tmp/kav_export_abs.bmp"));
  const TReadBack R = ReadBack(Out("scene.3ds"));
  ASSERT_TRUE(R.Ok) << R.Error;
  EXPECT_EQ(R.MaterialTexture.count("mat2"), 0u);
  EXPECT_EQ(FilesIn(Dir.File("out")), (std::set<std::string>{"scene.3ds", "grasslan.bmp", "Grassl~1.bmp"}));
}

TEST_F(ExportTest, AFailedExportKeepsTheOldFileAndShowsTheError) {
  ExportAs("scene.3ds");
  const std::vector<uint8_t> Old = ReadWholeFile(Out("scene.3ds"));
  ASSERT_FALSE(Old.empty());
  Place(2, 13, 10, 3);  // the next export would differ
  // A folder no file can be written into; as root, where permission bits do
  // not hold, a folder in the place of the first texture file.
  const bool Root = ::geteuid() == 0;
  if (Root) {
    fs::remove(Out("grasslan.bmp"));
    fs::create_directories(Out("grasslan.bmp"));
  } else {
    ASSERT_EQ(::chmod(Dir.File("out").c_str(), 0555), 0);
  }
  TMessageRecorder Rec;
  ExportAs("scene.3ds");
  if (!Root) ::chmod(Dir.File("out").c_str(), 0755);
  EXPECT_EQ(Rec.Messages().size(), 1u);
  EXPECT_EQ(ReadWholeFile(Out("scene.3ds")), Old);
  EXPECT_EQ(ExportObject, nullptr);
  EXPECT_FALSE(Form->MainMap->ExportMode);
}

// An export to a name as long as the folder takes writes the mesh and its
// texture files beside it; one into a folder that is not there is refused
// before anything is written, as Save refuses it, and makes no folder.
TEST_F(ExportTest, ALongNameExportsAndAMissingFolderIsRefused) {
  TMessageRecorder Rec;
  const std::string Name = std::string(251, 'e') + ".3ds";
  ExportAs(Name);
  EXPECT_TRUE(Rec.Messages().empty()) << Rec.Messages()[0].Text;
  EXPECT_EQ(FilesIn(Dir.File("out")), (std::set<std::string>{Name, "grasslan.bmp", "Grassl~1.bmp", "stone.bmp", "roof.bmp"}));
  const TReadBack R = ReadBack(Out(Name));
  ASSERT_TRUE(R.Ok) << R.Error;
  EXPECT_EQ(R.MaterialTexture.size(), 4u);

  Chosen = Dir.File("newdir/sub/x.3ds");
  Form->Export1Click();
  ASSERT_EQ(Rec.Messages().size(), 1u);
  EXPECT_EQ(Rec.Messages()[0].Text,
            "Cannot write file \"" + Chosen + "\": the folder \"" + Dir.File("newdir/sub") + "\" does not exist");
  EXPECT_FALSE(fs::exists(Dir.File("newdir")));
  EXPECT_EQ(FilesIn(Dir.File("out")).size(), 5u);
}

TEST_F(ExportTest, PastTwoHundredAndFiftyMaterialsNothingMoreIsWritten) {
  Tblock3d& M = *Form->MainMap;
  M.Clear();
  Set().Clear();
  Set().Count = 0;
  for (int I = 1; I <= 256; ++I) AddTexture("t" + std::to_string(I));
  for (int I = 0; I < 256; ++I) Place(2, 1 + I % 16, 2 + I / 16, I + 1);
  Form->CameraTarget = TVector3f{9, 1.5f, 10};
  ExportAs("many.3ds");
  EXPECT_EQ(MaterialCount, MaxMaterials);
  EXPECT_EQ(FilesIn(Dir.File("out")).size(), size_t(MaxMaterials) + 1);
  EXPECT_FALSE(FileExists(Out("t256.bmp")));
}

TEST_F(ExportTest, OtherFilterIndicesHaveTheirBranches) {
  const std::string Folder = Dir.File("out") + "/";
  // The DirectX text mesh.
  Form->ExportByFilter(efMeshX, Folder, "mesh.x");
  const TReadBack X = ReadBack(Out("mesh.x"));
  ASSERT_TRUE(X.Ok) << X.Error;
  EXPECT_GT(X.Meshes, 0u);

  // Screenshots of the view's size; the JPEG form writes no BMP.
  Form->RenderNow();
  Form->ExportByFilter(efScreenBmp, Folder, "shot.png");
  Form->ExportByFilter(efScreenJpg, Folder, "snap.png");
  TBmpImage Shot;
  ASSERT_TRUE(ReadBmpFile(Out("shot.bmp"), Shot));
  EXPECT_EQ(Shot.Width, Form->PanelScreen->PixelWidth());
  EXPECT_EQ(Shot.Height, Form->PanelScreen->PixelHeight());
  TJpegImage Snap;
  ASSERT_TRUE(DecodeJpegFile(Out("snap.jpg"), Snap, 3));
  EXPECT_EQ(Snap.Width, Form->PanelScreen->PixelWidth());
  EXPECT_FALSE(FileExists(Out("snap.bmp")));

  // A picture of 640 x 480 through the tiled render, the frame clock still.
  const int Frames = Form->FrameCounter;
  Form->ExportByFilter(efImage640, Folder, "big.3ds");
  TBmpImage Big;
  ASSERT_TRUE(ReadBmpFile(Out("big.bmp"), Big));
  EXPECT_EQ(Big.Width, 640);
  EXPECT_EQ(Big.Height, 480);
  EXPECT_EQ(Form->FrameCounter, Frames);
  EXPECT_FALSE(Form->FrameFrozen);
  EXPECT_EQ(MainWidth, Form->PanelScreen->PixelWidth());

  // The six cube faces as BMP and as JPEG.
  Form->ExportByFilter(efCubeBmp, Folder, "cube.bmp");
  Form->ExportByFilter(efCubeJpg, Folder, "sky.jpg");
  for (const char* Face : {"0RT", "1LT", "2UP", "3DN", "4FR", "5BK"}) {
    TBmpImage F;
    ASSERT_TRUE(ReadBmpFile(Out(std::string("cube") + Face + ".bmp"), F)) << Face;
    EXPECT_EQ(F.Width, TForm1::KCubeFaceSize);
    EXPECT_TRUE(FileExists(Out(std::string("sky") + Face + ".jpg"))) << Face;
    EXPECT_FALSE(FileExists(Out(std::string("sky") + Face + ".bmp"))) << Face;
  }

  // An index without a branch writes nothing.
  const size_t Before = FilesIn(Dir.File("out")).size();
  for (int Index : {0, 3, 5, 12, 20}) Form->ExportByFilter(Index, Folder, "none.3ds");
  EXPECT_EQ(FilesIn(Dir.File("out")).size(), Before);
}

TEST_F(ExportTest, CancelWritesNothing) {
  Chosen.clear();
  Form->Export1Click();
  EXPECT_EQ(Asked.size(), 1u);
  EXPECT_TRUE(FilesIn(Dir.File("out")).empty());
}

TEST(ExportTextureNames, SafeShortAndDistinct) {
  TExportTextureNames N;
  const std::pair<const char*, const char*> Cases[] = {
      {"grassland_a.bmp", "grasslan"}, {"Grassland_b.jpg", "Grassl~1"}, {"sub\\my stone.JPG", "my_stone"},
      {"dir/a.b.c", "a_b_c"},           {".bmp", "tex"},                 {"GRASSLAND", "GRASSL~2"},
      {"wall", "wall"},                 {"w\xc3\xa4ll", "w__ll"},        {"wall.jpeg", "wall~1"},
  };
  for (const auto& [In, Name] : Cases) EXPECT_EQ(N.Take(In), Name) << In;
  TExportTextureNames Many;
  for (int I = 0; I < 10; ++I) Many.Take("abcdefghij");
  EXPECT_EQ(Many.Take("abcdefghij"), "abcde~10");
}
