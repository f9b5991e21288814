/*
 * Tests ExportX, which writes a pool object as a text DirectX file. It checks the file's lines and
 * also imports it with the Open Asset Import Library. Write returns the file as a string, Lines
 * splits it at CR LF and flags any line lacking that ending, and Occurrences counts lines that
 * match exactly. Unlike the 3DS writer, ExportX takes the object as an argument. Materials come
 * from the object's texture list, and TExportStateGuard empties the module's material table around
 * each test.
 */
#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#include <gtest/gtest.h>

#include <clocale>
#include <locale>
#include <map>
#include <set>
#include <sstream>

#include "export/umorlan.h"
#include "export_fixture.h"
#include "raster/ubinstream.h"
#include "raster/uerrors.h"
#include "raster/ufileutil.h"
#include "support/tempdir.h"
#include "view/utextures.h"

namespace {

class ExportXTest : public ::testing::Test {
protected:
  TExportStateGuard Guard;
  TTempDir Dir;
  TVogObj Obj;

  // Clockwise picks the order in which each face's indices are written.
  std::string Write(bool Clockwise = true) {
    const std::string Path = Dir.File("out.x");
    ExportX(Obj, Path, Clockwise);
    const std::vector<uint8_t> Data = ReadWholeFile(Path);
    return std::string(Data.begin(), Data.end());
  }
  // The file's lines without their CR LF; every line must end with both.
  static std::vector<std::string> Lines(const std::string& Text) {
    std::vector<std::string> R;
    size_t At = 0;
    while (At < Text.size()) {
      // A missing CR LF is reported and ends the split, so the text after it is not returned as a
      // line.
      const size_t End = Text.find("\r\n", At);
      EXPECT_NE(End, std::string::npos) << "line without CR LF at " << At;
      if (End == std::string::npos) break;
      const std::string L = Text.substr(At, End - At);
      // A lone LF inside a line would mean mixed line endings.
      EXPECT_EQ(L.find('\n'), std::string::npos);
      R.push_back(L);
      At = End + 2;
    }
    return R;
  }
  static size_t Occurrences(const std::vector<std::string>& L, const std::string& S) {
    return static_cast<size_t>(std::count(L.begin(), L.end(), S));
  }
  void Quad(const TVector3f& P, int32_t Texture = 0) {
    // One sub-object holding one level unit quad at P, with texture Texture.
    Obj.SurfObj.BeginObject();
    AddTexturedQuad(Obj, {P.X, P.Y, P.Z, Texture});
    Obj.SurfObj.EndObject();
  }
};

TEST_F(ExportXTest, HeaderAndTemplatesInOrder) {
  const std::vector<std::string> L = Lines(Write());
  ASSERT_GE(L.size(), 6u);
  const std::vector<std::string> Head(L.begin(), L.begin() + 6);
  // The format line, then a Header block with the values 1, 0 and 1.
  EXPECT_EQ(Head, (std::vector<std::string>{"xof 0302txt 0032", "Header {", " 1;", " 0;", " 1;", "}"}));
  std::vector<std::string> Names;
  for (size_t I = 0; I < L.size(); ++I) {
    if (L[I].rfind("template ", 0) != 0) continue;
    // Drops "template " (9 characters) and the trailing " {" (2), so "template Mesh {" gives
    // "Mesh".
    Names.push_back(L[I].substr(9, L[I].size() - 11));
    EXPECT_EQ(L[I].substr(L[I].size() - 2), " {");
    // A template's first body line is its identifier in angle brackets.
    EXPECT_EQ(L[I + 1].substr(0, 2), " <");
  }
  EXPECT_EQ(Names, (std::vector<std::string>{
                       "Header", "Vector", "Coords2d", "Matrix4x4", "ColorRGBA", "ColorRGB", "TextureFilename",
                       "Material", "MeshFace", "MeshTextureCoords", "MeshMaterialList", "MeshNormals", "Mesh",
                       "FrameTransformMatrix", "Frame", "FloatKeys", "TimedFloatKeys", "AnimationKey",
                       "AnimationOptions", "Animation", "AnimationSet", "XSkinMeshHeader",
                       "VertexDuplicationIndices", "SkinWeights"}));
  const auto Mesh = std::find(L.begin(), L.end(), "template Mesh {");
  ASSERT_NE(Mesh, L.end());
  EXPECT_EQ(*(Mesh + 1), " <3D82AB44-62DA-11cf-AB39-0020AF71E433>");
  // The sixth line after the template's opening line must be " [...]".
  EXPECT_EQ(*(Mesh + 6), " [...]");
  const auto Frame = std::find(L.begin(), L.end(), "template Frame {");
  EXPECT_EQ(*(Frame + 3), "}");
  EXPECT_EQ(*(Frame + 4), "template FloatKeys {");  // no empty line after Frame
}

TEST_F(ExportXTest, FaceLinesByWindingAndSubObject) {
  // Two quads and a triangle, each in its own sub-object.
  Quad({0, 0, 0});
  Quad({5, 0, 0});
  Obj.SurfObj.BeginObject();
  const int32_t A = Obj.Dots.Add({0, 1, 0}), B = Obj.Dots.Add({1, 1, 0}), C = Obj.Dots.Add({0, 1, 1});
  Obj.Faces.AddFace(A, B, C, C);
  Obj.SurfObj.EndObject();
  const std::vector<std::string> Cw = Lines(Write(true));
  // Every sub-object numbers its vertices from 0: mesh and normals each list it.
  EXPECT_EQ(Occurrences(Cw, "4;0,1,2,3;;"), 4u);
  // The three-corner face is written as a triangle, listed once in its mesh and once in its
  // normals.
  EXPECT_EQ(Occurrences(Cw, "3;0,1,2;;"), 2u);
  // Frames are named objN after the sub-object's position, and the mesh inside a frame adds
  // "_mesh" to that name.
  EXPECT_EQ(Occurrences(Cw, "Frame obj2 {"), 1u);
  EXPECT_EQ(Occurrences(Cw, "Mesh obj3_mesh {"), 1u);
  const std::vector<std::string> Ccw = Lines(Write(false));
  // Counter-clockwise keeps the first index and reverses the rest: 0, 1, 2, 3 becomes 0, 3, 2, 1.
  EXPECT_EQ(Occurrences(Ccw, "4;0,3,2,1;;"), 4u);
  EXPECT_EQ(Occurrences(Ccw, "3;0,2,1;;"), 2u);
}

// A decimal comma for the program's C++ streams.
struct TCommaPunct : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
};

TEST_F(ExportXTest, NumbersInTheCLocaleWhateverTheUsersLocale) {
  Obj.SurfObj.BeginObject();
  const int32_t A = Obj.Dots.Add({1, 2, 3}), B = Obj.Dots.Add({1.5f, 2, 3}), C = Obj.Dots.Add({1.5f, 2.25f, 3});
  Obj.Faces.AddFace(A, B, C, C);
  Obj.SurfObj.EndObject();
  // Sets a global C++ locale with a comma decimal point, and below a C numeric locale that also
  // uses commas; both are restored right after the write.
  const std::locale Old = std::locale::global(std::locale(std::locale::classic(), new TCommaPunct));
  const std::string OldC = std::setlocale(LC_NUMERIC, nullptr);
  // The German locale may be missing on this machine, in which case only the C++ side is tested.
  const bool Comma = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
  const std::vector<std::string> L = Lines(Write());
  std::setlocale(LC_NUMERIC, OldC.c_str());
  std::locale::global(Old);
  // Z is negated in the file, so pool (1, 2, 3) is written as 1, 2, -3. The first point ends with
  // ";," and the last one with ";;".
  EXPECT_EQ(Occurrences(L, "1.000000;2.000000;-3.000000;,"), 1u);
  EXPECT_EQ(Occurrences(L, "1.500000;2.250000;-3.000000;;"), 1u);
  if (!Comma) std::cout << "(no de_DE locale here: checked with a comma for C++ streams only)\n";
}

TEST_F(ExportXTest, MaterialIndicesStayWithinTheList) {
  Obj.Textures->Add("grass.bmp");
  Obj.Textures->Add("stone.bmp");
  Obj.Textures->Add("grass.bmp");  // one material per distinct name
  // Slots 1 to 3 bind texture ids 11, 22 and 33, and slot 3 repeats grass.bmp.
  Obj.Textures->Slot(1, 0).TexName = 11;
  Obj.Textures->Slot(2, 0).TexName = 22;
  Obj.Textures->Slot(3, 0).TexName = 33;
  Obj.SurfObj.BeginObject();
  for (int32_t Tex : {22, 99, 11})
    AddTexturedQuad(Obj, {float(Tex), 0, 0, Tex});
  Obj.SurfObj.EndObject();
  const std::vector<std::string> L = Lines(Write());
  // The repeated grass.bmp adds no material, so the table holds two.
  EXPECT_EQ(MaterialCount, 2);
  const auto List = std::find(L.begin(), L.end(), "MeshMaterialList {");
  ASSERT_NE(List, L.end());
  const std::vector<std::string> Head(List, List + 6);
  // Faces without a material share a plain one after the table's.
  EXPECT_EQ(Head, (std::vector<std::string>{"MeshMaterialList {", " 3;", " 3;", " 1,", " 2,", " 0;;"}));
  EXPECT_EQ(Occurrences(L, "  \"grass.bmp\";"), 1u);
  EXPECT_EQ(Occurrences(L, "  \"stone.bmp\";"), 1u);
  EXPECT_EQ(Occurrences(L, "Material { "), 3u);
}

TEST_F(ExportXTest, AllFacesWithMaterialsNeedNoPlainOne) {
  Obj.Textures->Add("a.bmp");
  Obj.Textures->Slot(1, 0).TexName = 5;
  Quad({0, 0, 0}, 5);
  const std::vector<std::string> L = Lines(Write());
  const auto List = std::find(L.begin(), L.end(), "MeshMaterialList {");
  ASSERT_NE(List, L.end());
  // Only the one material is listed, with no plain one, and the single face uses index 0.
  EXPECT_EQ(*(List + 1), " 1;");
  EXPECT_EQ(*(List + 3), " 0;;");
  EXPECT_EQ(Occurrences(L, "Material { "), 1u);
}

TEST_F(ExportXTest, NamesFromOutsideCannotBreakTheFile) {
  Obj.Textures->Add("we\"ird.bmp");
  Obj.Textures->Slot(1, 0).TexName = 3;
  Obj.SurfObj.BeginObjectNamed("my house {1}");
  AddTexturedQuad(Obj, {0, 0, 0, 3});
  Obj.SurfObj.EndObject();
  const std::vector<std::string> L = Lines(Write());
  // The space and the braces become underscores in the frame name, and the quote in the texture
  // name does too.
  EXPECT_EQ(Occurrences(L, "Frame my_house__1_ {"), 1u);
  EXPECT_EQ(Occurrences(L, "  \"we_ird.bmp\";"), 1u);
  Assimp::Importer Importer;
  // The reader accepts the file with these names.
  EXPECT_NE(Importer.ReadFile(Dir.File("out.x"), 0), nullptr) << Importer.GetErrorString();
}

// ---- Read back with the Open Asset Import Library ----

struct TCorner {
  float X, Y, Z, U, V;
  auto operator<=>(const TCorner&) const = default;
};

TEST_F(ExportXTest, ReaderSeesEveryCornersOwnCoordinates) {
  Obj.Textures->Add("grass.bmp");
  Obj.Textures->Slot(1, 0).TexName = 7;
  Obj.SurfObj.BeginObjectNamed("ground");
  const int32_t F1 = AddTexturedQuad(Obj, {0, 0, 0, 7});
  const int32_t F2 = AddTexturedQuad(Obj, {1, 0, 0, 0});  // shares two vertices with F1
  // F2's corner 1 sits on a vertex shared with F1 but gets its own UV, so the file must keep
  // coordinates per corner.
  Obj.Faces.Faces[F2].Corners[1] = {{0, 0, 0}, 0.5f, 0.25f};
  Obj.SurfObj.EndObject();
  Obj.SurfObj.BeginObject();
  const int32_t A = Obj.Dots.Add({0, 1, 0}), B = Obj.Dots.Add({0, 1, 1}), C = Obj.Dots.Add({1, 1, 0});
  Obj.Faces.AddFace(A, B, C, C);
  Obj.SurfObj.EndObject();
  // F1 gives 4 points, F2 adds 2, and the triangle adds 3.
  ASSERT_EQ(Obj.Dots.Count, 9);
  Write();
  Assimp::Importer Importer;
  const aiScene* S = Importer.ReadFile(Dir.File("out.x"), 0);
  ASSERT_NE(S, nullptr) << Importer.GetErrorString();

  // Expected corners in pool coordinates; the reader turns the file back into
  // right-handed axes and flips V.
  std::multiset<TCorner> Want;
  for (int32_t F : {F1, F2}) {
    const TSurfRec& Face = Obj.Faces.Faces[F];
    const int32_t Vs[4] = {Face.V1, Face.V2, Face.V3, Face.V4};
    for (int K = 0; K < 4; ++K) {
      const TDotRec& D = Obj.Dots.Dots[Vs[K]];
      Want.insert({D.X, D.Y, D.Z, Face.Corners[K + 1].U, 1 - Face.Corners[K + 1].V});
    }
  }
  std::multiset<TCorner> Got;
  std::map<std::string, unsigned> FacesByMesh;
  std::set<std::string> Textures;
  for (unsigned M = 0; M < S->mNumMeshes; ++M) {
    const aiMesh* Mesh = S->mMeshes[M];
    ASSERT_NE(Mesh->mTextureCoords[0], nullptr);
    ASSERT_NE(Mesh->mNormals, nullptr);
    FacesByMesh[Mesh->mName.C_Str()] += Mesh->mNumFaces;
    aiString T;
    if (S->mMaterials[Mesh->mMaterialIndex]->GetTexture(aiTextureType_DIFFUSE, 0, &T) == AI_SUCCESS)
      Textures.insert(T.C_Str());
    // Corners are compared for ground only, since Want lists just F1 and F2.
    if (std::string(Mesh->mName.C_Str()) != "ground") continue;
    for (unsigned V = 0; V < Mesh->mNumVertices; ++V) {
      Got.insert({Mesh->mVertices[V].x, Mesh->mVertices[V].y, Mesh->mVertices[V].z, Mesh->mTextureCoords[0][V].x,
                  Mesh->mTextureCoords[0][V].y});
      // Every face is level and its normal points up.
      EXPECT_NEAR(Mesh->mNormals[V].y, 1, 1e-5);
    }
  }
  EXPECT_EQ(Got, Want);
  // Without post-processing the reader keeps quads whole, so ground has two faces and the
  // triangle's object has one.
  EXPECT_EQ(FacesByMesh, (std::map<std::string, unsigned>{{"ground", 2}, {"obj2", 1}}));
  // F2 has texture 0 and the triangle has no material texture, so grass.bmp is the only texture
  // the reader finds.
  EXPECT_EQ(Textures, (std::set<std::string>{"grass.bmp"}));
}

}  // namespace
