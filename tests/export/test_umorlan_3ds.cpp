/*
 * Tests the 3DS writer Export3DS in two ways: by walking its output with the test's own chunk
 * parser, and by importing the file with the Open Asset Import Library. ReadChunk descends through
 * the tree, using ContainerPrefix to learn which ids hold children and how many bytes come before
 * them. It fails when a length runs past its parent or when children do not fill their container
 * exactly. Shape prints a tree as nested hex ids, and Payload opens a reader on the bytes of one
 * chunk. The fixture points the global ExportObject at its object before each write, and
 * TExportStateGuard empties the material table around every test.
 */
#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "export/umorlan.h"
#include "export_fixture.h"
#include "raster/ubinstream.h"
#include "raster/uerrors.h"
#include "raster/ufileutil.h"
#include "support/tempdir.h"

namespace {

// A chunk walker of our own: every chunk's length must match its content
// exactly, containers are filled by their children to the byte.
struct TChunk {
  uint16_t Id = 0;
  // Size of the whole chunk, including its 6-byte header (a 2-byte id and this 4-byte length), as
  // read from the file.
  uint32_t Length = 0;
  size_t Start = 0;  // offset of the header
  std::vector<TChunk> Children;
  // Returns the first child with the id, or null; used where a chunk is expected only once.
  const TChunk* Find(uint16_t Wanted) const {
    for (const TChunk& C : Children)
      if (C.Id == Wanted) return &C;
    return nullptr;
  }
  // Returns every child with the id, in file order; used for chunks that repeat, such as
  // materials, objects, face groups and nodes.
  std::vector<const TChunk*> All(uint16_t Wanted) const {
    std::vector<const TChunk*> R;
    for (const TChunk& C : Children)
      if (C.Id == Wanted) R.push_back(&C);
    return R;
  }
};

// Bytes before the children of a container chunk, or -1 for a leaf.
long ContainerPrefix(uint16_t Id, TBinaryReader& R) {
  switch (Id) {
    case 0x4D4D: case 0x3D3D: case 0x2100: case 0xAFFF: case 0xA010: case 0xA020: case 0xA030:
    case 0xA040: case 0xA041: case 0xA050: case 0xA052: case 0xA053: case 0xA084: case 0xA200:
    case 0xA210: case 0x4100: case 0xB000: case 0xB002:
      // For these ids the children start right after the header.
      return 0;
    case 0x4000: {
      long N = 0;
      while (R.U8() != 0) ++N;
      return N + 1;
    }
    // 0x4120 begins with a 16-bit count and then 8 bytes per entry; two entries give 2 + 16 = 18
    // bytes before the children.
    case 0x4120: return 2 + 8L * R.U16();
    // Every other id is a leaf and is skipped whole, so chunks not listed here need no parsing.
    default: return -1;
  }
}

TChunk ReadChunk(TBinaryReader& R, size_t End) {
  TChunk C;
  C.Start = R.Pos();
  C.Id = R.U16();
  C.Length = R.U32();
  // A length below 6 cannot hold even the header, and a chunk that ends past End would spill out
  // of its parent or out of the file.
  if (C.Length < 6 || C.Start + C.Length > End) R.Fail("chunk length outside its parent");
  const size_t ChunkEnd = C.Start + C.Length;
  const size_t Payload = R.Pos();
  // ContainerPrefix advances the reader while it reads a name or a count, so the position is set
  // again below.
  const long Prefix = ContainerPrefix(C.Id, R);
  if (Prefix < 0) {
    R.Seek(ChunkEnd);
    return C;
  }
  // The reader seeks from the payload start, because for 0x4120 ContainerPrefix has read only the
  // count and not the entries.
  R.Seek(Payload + static_cast<size_t>(Prefix));
  while (R.Pos() < ChunkEnd) C.Children.push_back(ReadChunk(R, ChunkEnd));
  // The loop stops at or past ChunkEnd; any stop other than an exact one fails the read.
  if (R.Pos() != ChunkEnd) R.Fail("children overrun their chunk");
  return C;
}

TChunk ReadFileChunks(const std::vector<uint8_t>& Data) {
  TBinaryReader R(Data, "3ds");
  TChunk Main = ReadChunk(R, Data.size());
  EXPECT_EQ(Main.Id, 0x4D4D);
  // The file must be one 0x4D4D chunk that spans every byte, so nothing may trail it.
  EXPECT_EQ(Main.Length, Data.size());
  return Main;
}

std::string Shape(const TChunk& C) {
  char Buf[8];
  // Prints four upper-case hex digits, to match the literals in the expected shapes.
  snprintf(Buf, sizeof(Buf), "%04X", C.Id);
  std::string S = Buf;
  if (!C.Children.empty()) {
    S += '{';
    // Children are joined by commas inside braces and a leaf prints without braces, so 0x2100 with
    // one child 0x0011 gives "2100{0011}".
    for (size_t I = 0; I < C.Children.size(); ++I) S += (I ? "," : "") + Shape(C.Children[I]);
    S += '}';
  }
  return S;
}

TBinaryReader Payload(const std::vector<uint8_t>& Data, const TChunk& C) {
  // The reader skips the 6-byte header. For a container it starts at the prefix (the name or the
  // count), not at the first child.
  TBinaryReader R(Data.data() + C.Start + 6, C.Length - 6, "chunk");
  return R;
}

class Export3DSTest : public ::testing::Test {
protected:
  TExportStateGuard Guard;
  TTempDir Dir;
  TVogObj Obj;

  // Export3DS writes the global ExportObject, so that is pointed at Obj first; Clockwise picks the
  // corner order of the triangles.
  std::vector<uint8_t> Write(bool Clockwise = true) {
    ExportObject = &Obj;
    const std::string Path = Dir.File("out.3ds");
    Export3DS(Path, Clockwise);
    return ReadWholeFile(Path);
  }
  void OneQuad() {
    // One sub-object with one quad of four distinct points and no material, whose bytes the first
    // test checks one by one.
    Obj.SurfObj.BeginObject();
    const int32_t A = Obj.Dots.Add({1, 2, 3}), B = Obj.Dots.Add({4, 5, 6}), C = Obj.Dots.Add({7, 8, 9}),
                  D = Obj.Dots.Add({10, 11, 12});
    Obj.Faces.AddFace(A, B, C, D);
    Obj.SurfObj.EndObject();
  }
};

TEST_F(Export3DSTest, OneQuadGivesTheWholeChunkTree) {
  OneQuad();
  const std::vector<uint8_t> Data = Write();
  const TChunk Main = ReadFileChunks(Data);
  // Pins the order and nesting of every chunk: the top-level 0x0002, an editor block with one
  // material and one object, then a keyframe block with one node.
  EXPECT_EQ(Shape(Main),
            "4D4D{0002,3D3D{0100,2100{0011},"
            "AFFF{A000,A010{0011},A020{0011},A030{0011},A040{0030},A041{0030},A050{0030},A052{0030},A053{0030},"
            "A100,A084{0030}},"
            "4000{4100{4110,4160,4140,4120{4130,4150}}}},"
            "B000{B00A,B008,B009,B002{B030,B010,B014,B020,B022,B021}}}");
  const TChunk& Editor = *Main.Find(0x3D3D);
  const TChunk& Obj4000 = *Editor.Find(0x4000);
  const TChunk& Mesh = *Obj4000.Find(0x4100);
  const TChunk& Kf = *Main.Find(0xB000);
  const TChunk& Node = *Kf.Find(0xB002);
  // Each expected length includes the 6-byte header. 0x4110 is 8 + 12 * 4: the header, a 2-byte
  // count, then four points of three 4-byte floats. 0x4120 holds its count, two triangles of 8
  // bytes, a face group (header, "default\0", count and two indices: 6 + 8 + 2 + 4) and a 14-byte
  // 0x4150.
  const std::pair<const TChunk*, uint32_t> Sizes[] = {
      {Main.Find(0x0002), 10}, {Editor.Find(0x0100), 10}, {Editor.Find(0x2100), 15},
      {Mesh.Find(0x4110), 8 + 12 * 4}, {Mesh.Find(0x4160), 54}, {Mesh.Find(0x4140), 8 + 8 * 4},
      {Mesh.Find(0x4120), 6 + 2 + 8 * 2 + (6 + 8 + 2 + 4) + 6 + 4 * 2}, {Kf.Find(0xB00A), 20}, {Kf.Find(0xB008), 14},
      {Kf.Find(0xB009), 10}, {Node.Find(0xB030), 8}, {Node.Find(0xB010), 4 + 13}, {Node.Find(0xB014), 30},
      {Node.Find(0xB020), 38}, {Node.Find(0xB022), 38}, {Node.Find(0xB021), 42}};
  for (const auto& [C, Len] : Sizes) EXPECT_EQ(C->Length, Len) << std::hex << C->Id;

  TBinaryReader Ver = Payload(Data, *Main.Find(0x0002));
  EXPECT_EQ(Ver.U32(), 3u);
  TBinaryReader Name = Payload(Data, Obj4000);
  EXPECT_EQ(Name.Chars(5), std::string("obj1\0", 5));
  TBinaryReader Pts = Payload(Data, *Mesh.Find(0x4110));
  EXPECT_EQ(Pts.U16(), 4);
  // The pool's Y goes third: (1, 2, 3) is written as 1, 3, 2.
  for (float V : {1, 3, 2, 4, 6, 5, 7, 9, 8, 10, 12, 11}) EXPECT_EQ(Pts.F32(), V);
  TBinaryReader Faces = Payload(Data, *Mesh.Find(0x4120));
  EXPECT_EQ(Faces.U16(), 2);
  // Each quad becomes two triangles, each written as three vertex indices plus a fourth value of
  // 7. Clockwise order gives (0, 1, 2) and (0, 2, 3).
  for (int V : {0, 1, 2, 7, 0, 2, 3, 7}) EXPECT_EQ(Faces.U16(), V);
  // The face has no material: it is in the group of the default material.
  TBinaryReader Group = Payload(Data, *Mesh.Find(0x4120)->Find(0x4130));
  EXPECT_EQ(Group.Chars(8), std::string("default\0", 8));
  // The group lists both triangles, 0 and 1.
  EXPECT_EQ(Group.U16(), 2);
  EXPECT_EQ(Group.U16(), 0);
  EXPECT_EQ(Group.U16(), 1);
  TBinaryReader Smooth = Payload(Data, *Mesh.Find(0x4120)->Find(0x4150));
  // One 32-bit value per triangle.
  EXPECT_EQ(Smooth.U32(), 1u);
  EXPECT_EQ(Smooth.U32(), 1u);
  TBinaryReader UV = Payload(Data, *Mesh.Find(0x4140));
  EXPECT_EQ(UV.U16(), 4);
  // One (U, V) pair per vertex: these are the values written for a quad whose corners were left as
  // AddFace set them.
  for (float V : {0, 0, 0, 1, 1, 1, 1, 0}) EXPECT_EQ(UV.F32(), V);
  TBinaryReader Hdr = Payload(Data, *Node.Find(0xB010));
  EXPECT_EQ(Hdr.Chars(5), std::string("obj1\0", 5));
  // After the node's name come the values 0, 0 and 0xFFFF.
  EXPECT_EQ(Hdr.U16(), 0);
  EXPECT_EQ(Hdr.U16(), 0);
  EXPECT_EQ(Hdr.U16(), 0xFFFF);
  TBinaryReader Id = Payload(Data, *Node.Find(0xB030));
  EXPECT_EQ(Id.U16(), 0);
  TBinaryReader Kfh = Payload(Data, *Kf.Find(0xB00A));
  // This payload is 20 bytes: a 16-bit value, an 8-byte zero-terminated string and a 32-bit value.
  EXPECT_EQ(Kfh.U16(), 1);
  EXPECT_EQ(Kfh.Chars(8), std::string("KV Labs\0", 8));
  EXPECT_EQ(Kfh.U32(), 30u);
}

TEST_F(Export3DSTest, CounterClockwiseAndThreeCornerFaces) {
  OneQuad();
  Obj.SurfObj.BeginObject();
  const int32_t A = Obj.Dots.Add({0, 0, 0}), B = Obj.Dots.Add({1, 0, 0}), C = Obj.Dots.Add({0, 0, 1});
  // Repeating C as the fourth vertex makes a three-corner face.
  Obj.Faces.AddFace(A, B, C, C);
  Obj.SurfObj.EndObject();
  const std::vector<uint8_t> Data = Write(false);
  const TChunk Main = ReadFileChunks(Data);
  const auto Objects = Main.Find(0x3D3D)->All(0x4000);
  ASSERT_EQ(Objects.size(), 2u);
  TBinaryReader Q = Payload(Data, *Objects[0]->Find(0x4100)->Find(0x4120));
  Q.U16();
  // With Clockwise false, the second and third index of each triangle swap: (0, 1, 2) becomes (0,
  // 2, 1), and (0, 2, 3) becomes (0, 3, 2).
  for (int V : {0, 2, 1, 7, 0, 3, 2, 7}) EXPECT_EQ(Q.U16(), V);
  // The second sub-object numbers its vertices from 0; a triangle still gives
  // two triangles, the second without area.
  TBinaryReader T = Payload(Data, *Objects[1]->Find(0x4100)->Find(0x4120));
  EXPECT_EQ(T.U16(), 2);
  for (int V : {0, 2, 1, 7, 0, 2, 2, 7}) EXPECT_EQ(T.U16(), V);
  // Nodes are numbered in object order, so the second node carries 1.
  TBinaryReader Node = Payload(Data, *Main.Find(0xB000)->All(0xB002)[1]->Find(0xB030));
  EXPECT_EQ(Node.U16(), 1);
}

TEST_F(Export3DSTest, VertexTakesTheCoordinatesOfItsLastCorner) {
  Obj.SurfObj.BeginObject();
  const int32_t F1 = AddTexturedQuad(Obj, {0, 0, 0, 0});
  // Dots.Add welds equal points, so the shared edge makes the pool hold 6 points rather than 8.
  const int32_t F2 = AddTexturedQuad(Obj, {1, 0, 0, 0});  // its corners 1 and 2 are corners 4 and 3 of F1
  Obj.Faces.Faces[F1].Corners[4] = {{0, 0, 0}, 0.25f, 0.5f};
  // A vertex shared by two faces has one UV slot, and whichever corner is written last fills it.
  Obj.Faces.Faces[F2].Corners[1] = {{0, 0, 0}, 0.75f, 0.125f};
  Obj.SurfObj.EndObject();
  ASSERT_EQ(Obj.Dots.Count, 6);
  const std::vector<uint8_t> Data = Write();
  const TChunk Main = ReadFileChunks(Data);
  TBinaryReader UV = Payload(Data, *Main.Find(0x3D3D)->Find(0x4000)->Find(0x4100)->Find(0x4140));
  ASSERT_EQ(UV.U16(), 6);
  // Skips the first three pairs, 8 bytes each, so the next pair belongs to the fourth vertex.
  UV.Skip(3 * 8);
  EXPECT_EQ(UV.F32(), 0.75f);  // vertex 4: corner 4 of F1, then corner 1 of F2
  EXPECT_EQ(UV.F32(), 0.125f);
}

TEST_F(Export3DSTest, MaterialsAndFaceGroups) {
  AddMaterial("mat0", "tex0.bmp", "", 10);
  AddMaterial("mat1", "", "", 20);
  AddMaterial("mat2", "tex2.bmp", "alpha2.bmp", 30);
  Obj.SurfObj.BeginObject();
  // Textures 20, 99, 20 and 30 give faces 0 to 3, each at X equal to its texture so that no points
  // are shared.
  for (int32_t Tex : {20, 99, 20, 30}) AddTexturedQuad(Obj, {float(Tex), 0, 0, Tex});
  Obj.SurfObj.EndObject();
  const std::vector<uint8_t> Data = Write();
  const TChunk Editor = *ReadFileChunks(Data).Find(0x3D3D);
  EXPECT_TRUE(Shape(Editor).starts_with("3D3D{0100,2100{0011},AFFF{")) << Shape(Editor);
  const auto Mats = Editor.All(0xAFFF);
  ASSERT_EQ(Mats.size(), 4u);  // the table's three and the default for texture 99
  // A material without maps is its 6-byte header, its name chunk (6 + "mat1\0" = 11) and
  // fixed-size chunks of 45, 70, 8 and 14 bytes.
  const uint32_t Plain = 6 + (4 + 7) + 45 + 70 + 8 + 14;
  EXPECT_EQ(Mats[1]->Length, Plain);
  EXPECT_EQ(Mats[1]->Find(0xA200), nullptr);
  // A texture adds 8 + 69 bytes, and an alpha map adds another 10 + 69.
  EXPECT_EQ(Mats[0]->Length, Plain + 8 + 69);
  EXPECT_EQ(Mats[2]->Length, Plain + 8 + 69 + 10 + 69);
  ASSERT_NE(Mats[2]->Find(0xA210), nullptr);
  // The default material's name chunk is 6 + 8 bytes for "default\0", 3 more than for a
  // four-letter name.
  EXPECT_EQ(Mats[3]->Length, 6 + (7 + 7) + 45 + 70 + 8 + 14u);
  TBinaryReader MapName = Payload(Data, *Mats[2]->Find(0xA210)->Find(0xA300));
  EXPECT_EQ(MapName.Chars(11), std::string("alpha2.bmp\0", 11));

  const TChunk& Faces = *Editor.Find(0x4000)->Find(0x4100)->Find(0x4120);
  const auto Groups = Faces.All(0x4130);
  ASSERT_EQ(Groups.size(), 3u);  // mat0 is used by no face; texture 99 has only the default
  // The header, "mat1\0", a count, and four 2-byte triangle indices.
  EXPECT_EQ(Groups[0]->Length, 6u + 5 + 2 + 4 * 2);
  TBinaryReader G = Payload(Data, *Groups[0]);
  EXPECT_EQ(G.Chars(5), std::string("mat1\0", 5));
  EXPECT_EQ(G.U16(), 4);
  // Faces 0 and 2 have texture 20, and face N becomes triangles 2N and 2N + 1, which gives 0, 1, 4
  // and 5.
  for (int T : {0, 1, 4, 5}) EXPECT_EQ(G.U16(), T);
  TBinaryReader G2 = Payload(Data, *Groups[1]);
  EXPECT_EQ(G2.Chars(5), std::string("mat2\0", 5));
  EXPECT_EQ(G2.U16(), 2);
  for (int T : {6, 7}) EXPECT_EQ(G2.U16(), T);
  TBinaryReader G3 = Payload(Data, *Groups[2]);
  EXPECT_EQ(G3.Chars(8), std::string("default\0", 8));
  EXPECT_EQ(G3.U16(), 2);
  // The default group, last, holds face 1, which has texture 99.
  for (int T : {2, 3}) EXPECT_EQ(G3.U16(), T);
}

TEST(MaterialTable, AddFindAndNames) {
  TExportStateGuard Guard;
  // AddMaterial returns indices from 1, in the order of the calls.
  EXPECT_EQ(AddMaterial("a", "a.bmp", "", 5), 1);
  EXPECT_EQ(AddMaterial("b", "", "", 6), 2);
  EXPECT_EQ(AddMaterial("B", "", "", 5), 3);
  // Two materials have texture 5, and the lookup gives the first one added.
  EXPECT_EQ(FindMaterialByTexture(5), 1);
  EXPECT_EQ(FindMaterialByTexture(7), -1);
  // Name lookup tells "B" from "b".
  EXPECT_EQ(FindMaterialByName("B"), 3);
  EXPECT_EQ(FindMaterialByName("c"), -1);
  EXPECT_EQ(MaterialName(2), "b");
  // An index outside 1 to MaterialCount gives "unknown_" followed by the number.
  EXPECT_EQ(MaterialName(0), "unknown_0");
  EXPECT_EQ(MaterialName(4), "unknown_4");
  for (int I = 4; I <= 250; ++I) ASSERT_EQ(AddMaterial("m" + std::to_string(I), "", "", I), I);
  // The table holds 250 entries: the next add returns -1 and leaves the count unchanged.
  EXPECT_EQ(AddMaterial("one too many", "", "", 1000), -1);
  EXPECT_EQ(MaterialCount, 250);
  EXPECT_EQ(MaterialName(251), "unknown_251");
}

TEST_F(Export3DSTest, NoExportObjectWritesNoFile) {
  ExportObject = nullptr;
  Export3DS(Dir.File("none.3ds"), true);
  EXPECT_FALSE(FileExists(Dir.File("none.3ds")));
}

TEST_F(Export3DSTest, FailedExportKeepsTheOldFileAndLeavesNoOther) {
  const std::string Path = Dir.File("keep.3ds");
  SafeSaveFile(Path, "old", 3);
  OneQuad();
  // V3 99 refers to a vertex outside the sub-object's four, which makes Export3DS throw
  // ERangeError before the old file is replaced.
  Obj.Faces.Faces[1].V3 = 99;  // outside the sub-object
  ExportObject = &Obj;
  EXPECT_THROW(Export3DS(Path, true), ERangeError);
  EXPECT_EQ(ReadWholeFile(Path), (std::vector<uint8_t>{'o', 'l', 'd'}));
  // V3 is restored so that the second export fails only on its path, which lies in a directory
  // that does not exist.
  Obj.Faces.Faces[1].V3 = 3;
  EXPECT_THROW(Export3DS(Dir.File("missing/x.3ds"), true), EInOutError);
  EXPECT_FALSE(FileExists(Dir.File("missing/x.3ds")));
}

// ---- Read back with the Open Asset Import Library ----

struct TReadCorner {
  float X, Y, Z, U, V;
  auto operator<=>(const TReadCorner&) const = default;
};

const aiScene* Import(Assimp::Importer& Importer, const std::string& Path) {
  // Flags 0 request no post-processing, so the meshes come back as the file holds them. EXPECT
  // rather than ASSERT lets the caller check for null.
  const aiScene* Scene = Importer.ReadFile(Path, 0);
  EXPECT_NE(Scene, nullptr) << Importer.GetErrorString();
  return Scene;
}

std::string TextureOf(const aiScene* S, unsigned Material) {
  aiString T;
  // Returns an empty string when the material has no diffuse texture, so such meshes are grouped
  // under "".
  if (S->mMaterials[Material]->GetTexture(aiTextureType_DIFFUSE, 0, &T) != AI_SUCCESS) return "";
  return T.C_Str();
}

TEST_F(Export3DSTest, ReaderSeesMeshesMaterialsAndCoordinates) {
  AddMaterial("mat0", "grass.bmp", "", 11);
  AddMaterial("mat1", "stone.bmp", "", 22);
  Obj.SurfObj.BeginObjectNamed("ground");
  const int32_t F = AddTexturedQuad(Obj, {1, 2, 3, 11});
  const float UV[5][2] = {{0, 0}, {0.125f, 0.25f}, {0.125f, 0.75f}, {0.875f, 0.75f}, {0.875f, 0.25f}};
  // Corners count from 1, so UV[0] goes unused and corners 1 to 4 each get a different (U, V).
  for (int K = 1; K <= 4; ++K) Obj.Faces.Faces[F].Corners[K] = {{0, 0, 0}, UV[K][0], UV[K][1]};
  AddTexturedQuad(Obj, {5, 2, 3, 22});
  Obj.SurfObj.EndObject();
  Write();
  Assimp::Importer Importer;
  const aiScene* S = Import(Importer, Dir.File("out.3ds"));
  ASSERT_NE(S, nullptr);
  // One reader mesh per material of the object; every triangle's corners carry
  // the file's points (X, Z, Y) and coordinates.
  std::map<std::string, std::multiset<TReadCorner>> ByTexture;
  unsigned Triangles = 0;
  for (unsigned M = 0; M < S->mNumMeshes; ++M) {
    const aiMesh* Mesh = S->mMeshes[M];
    ASSERT_NE(Mesh->mTextureCoords[0], nullptr);
    Triangles += Mesh->mNumFaces;
    for (unsigned V = 0; V < Mesh->mNumVertices; ++V)
      ByTexture[TextureOf(S, Mesh->mMaterialIndex)].insert({Mesh->mVertices[V].x, Mesh->mVertices[V].y,
                                                            Mesh->mVertices[V].z, Mesh->mTextureCoords[0][V].x,
                                                            Mesh->mTextureCoords[0][V].y});
  }
  // Two quads, two triangles each.
  EXPECT_EQ(Triangles, 4u);
  // The grass quad's pool points, (1..2, 2, 3..4), come back as (X, Z, Y). The corners on the
  // diagonal appear in both triangles, which is why the multiset holds them twice.
  const std::multiset<TReadCorner> Grass = {{1, 3, 2, 0.125f, 0.25f},  {1, 4, 2, 0.125f, 0.75f},
                                            {2, 4, 2, 0.875f, 0.75f},  {1, 3, 2, 0.125f, 0.25f},
                                            {2, 4, 2, 0.875f, 0.75f},  {2, 3, 2, 0.875f, 0.25f}};
  EXPECT_EQ(ByTexture["grass.bmp"], Grass);
  EXPECT_EQ(ByTexture["stone.bmp"].size(), 6u);
  // The stone quad starts at X 5, the smallest X among its corners.
  EXPECT_EQ(ByTexture["stone.bmp"].begin()->X, 5);
}

// Faces of textures without a material, in two sub-objects, beside faces of a
// material that is itself named "default": one more material, written once,
// holds them, and every triangle is in exactly one group.
TEST_F(Export3DSTest, FacesWithoutAMaterialShareOneDefaultMaterial) {
  // The table's one material is already named "default", so the material made for textures 98 and
  // 99 becomes "default_".
  AddMaterial("default", "grass.bmp", "", 11);
  for (const auto& Textures : {std::vector<int32_t>{11, 99, 11}, std::vector<int32_t>{98, 99}}) {
    Obj.SurfObj.BeginObject();
    // Y is the face count so far, so even two quads with the same texture share no points.
    for (int32_t Tex : Textures) AddTexturedQuad(Obj, {float(Tex), float(Obj.Faces.Count), 0, Tex});
    Obj.SurfObj.EndObject();
  }
  const std::vector<uint8_t> Data = Write();
  const TChunk Editor = *ReadFileChunks(Data).Find(0x3D3D);
  std::vector<std::string> MaterialNames;
  for (const TChunk* M : Editor.All(0xAFFF)) {
    TBinaryReader N = Payload(Data, *M->Find(0xA000));
    std::string Name;
    // Reads the zero-terminated name byte by byte.
    for (char C; (C = static_cast<char>(N.U8())) != 0;) Name += C;
    MaterialNames.push_back(Name);
  }
  EXPECT_EQ(MaterialNames, (std::vector<std::string>{"default", "default_"}));
  for (const TChunk* O : Editor.All(0x4000)) {
    const TChunk& Faces = *O->Find(0x4100)->Find(0x4120);
    TBinaryReader F = Payload(Data, Faces);
    std::multiset<int> Grouped;
    for (const TChunk* G : Faces.All(0x4130)) {
      TBinaryReader R = Payload(Data, *G);
      // Skips the group's name.
      while (R.U8() != 0) {
      }
      for (int K = R.U16(); K > 0; --K) Grouped.insert(R.U16());
    }
    std::multiset<int> All;
    // Builds 0 to n - 1 from the triangle count, so every triangle must appear in exactly one
    // group.
    for (int T = F.U16() - 1; T >= 0; --T) All.insert(T);
    EXPECT_EQ(Grouped, All);
  }

  Assimp::Importer Importer;
  const aiScene* S = Import(Importer, Dir.File("out.3ds"));
  ASSERT_NE(S, nullptr);
  unsigned Triangles = 0;
  for (unsigned M = 0; M < S->mNumMeshes; ++M) {
    Triangles += S->mMeshes[M]->mNumFaces;
    aiString Name;
    S->mMaterials[S->mMeshes[M]->mMaterialIndex]->Get(AI_MATKEY_NAME, Name);
    EXPECT_TRUE(Name == aiString("default") || Name == aiString("default_")) << Name.C_Str();
  }
  // Five quads in the two sub-objects, two triangles each.
  EXPECT_EQ(Triangles, 10u);
}

TEST_F(Export3DSTest, LargeSubObjectIsSplitIntoMeshesWithinTheLimits) {
  // A strip of quads with unshared vertices: 40,000 faces and 160,000
  // vertices, beyond both limits of one 3DS mesh.
  AddMaterial("mat0", "a.bmp", "", 1);
  AddMaterial("mat1", "b.bmp", "", 2);
  Obj.Dots.AllowDuplicates = true;  // unshared vertices need no weld search
  Obj.SurfObj.BeginObject();
  const int32_t Count = 40000;
  // X steps by 2, so the unit quads never touch; the textures alternate between 1 and 2.
  for (int32_t I = 0; I < Count; ++I) AddTexturedQuad(Obj, {float(I) * 2, 0, 0, 1 + I % 2});
  Obj.SurfObj.EndObject();
  ASSERT_EQ(Obj.Dots.Count, 4 * Count);
  const std::vector<uint8_t> Data = Write();
  const TChunk Main = ReadFileChunks(Data);
  const auto Objects = Main.Find(0x3D3D)->All(0x4000);
  // The one sub-object is written as three objects, each with its own node.
  ASSERT_EQ(Objects.size(), 3u);
  EXPECT_EQ(Main.Find(0xB000)->All(0xB002).size(), 3u);
  long Faces = 0, Vertices = 0;
  std::set<std::string> Names;
  for (const TChunk* O : Objects) {
    TBinaryReader Pts = Payload(Data, *O->Find(0x4100)->Find(0x4110));
    const int V = Pts.U16();
    TBinaryReader F = Payload(Data, *O->Find(0x4100)->Find(0x4120));
    const int T = F.U16();
    EXPECT_LE(V, 65535);
    EXPECT_LE(T, 65535);
    Vertices += V;
    // The count covers triangles, and each face makes two.
    Faces += T / 2;
    TBinaryReader N = Payload(Data, *O);
    std::string Name;
    for (char C; (C = static_cast<char>(N.U8())) != 0;) Name += C;
    Names.insert(Name);
  }
  EXPECT_EQ(Faces, Count);
  EXPECT_EQ(Vertices, 4 * Count);
  // The extra meshes take the name of the first with "_2" and "_3" added.
  EXPECT_EQ(Names, (std::set<std::string>{"obj1", "obj1_2", "obj1_3"}));

  Assimp::Importer Importer;
  const aiScene* S = Import(Importer, Dir.File("out.3ds"));
  ASSERT_NE(S, nullptr);
  unsigned Triangles = 0;
  float MaxX = 0;
  for (unsigned M = 0; M < S->mNumMeshes; ++M) {
    Triangles += S->mMeshes[M]->mNumFaces;
    for (unsigned V = 0; V < S->mMeshes[M]->mNumVertices; ++V) MaxX = std::max(MaxX, S->mMeshes[M]->mVertices[V].x);
  }
  EXPECT_EQ(Triangles, 2u * Count);
  // The last quad starts at 2 * 39999 and is 1 wide, so the largest X is 79999.
  EXPECT_EQ(MaxX, float(Count - 1) * 2 + 1);
}

}  // namespace
