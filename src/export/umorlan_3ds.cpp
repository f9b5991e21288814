// The 3DS writer: the chunk tree of the export object, built in memory with
// lengths patched as each chunk closes, and saved safely in one piece.
// Sub-objects beyond a 3DS mesh's 16-bit limits become several mesh objects.
// Faces whose texture has no material share one plain default material,
// since some readers drop faces that are in no material group.
#include <string_view>
#include <unordered_map>
#include <vector>

#include "export/umorlan.h"
#include "raster/ubinstream.h"
#include "raster/uerrors.h"
#include "raster/ufileutil.h"

namespace {

// One 3DS mesh object: faces of one sub-object with their vertices renumbered
// from 0 within the piece.
struct TMeshPiece {
  std::string Name;
  std::vector<int32_t> Vertices;               // pool index of local vertex i
  std::vector<int32_t> Faces;                  // face indices, in face order
  std::vector<std::array<uint16_t, 4>> Local;  // local V1..V4 of each face
};

// Write runs the whole export. BuildPieces splits the sub-objects into mesh pieces,
// FindFacesWithoutMaterial decides whether a default material is needed, and only then is the root
// chunk written, because the editor chunk lists both the materials and the pieces.
class T3DSWriter {
public:
  // Clockwise chooses the winding of the two triangles written for each face.
  T3DSWriter(const TVogObj& Obj, bool Clockwise) : FObj(Obj), FClockwise(Clockwise) {}

  std::vector<uint8_t> Write() {
    BuildPieces();
    FindFacesWithoutMaterial();
    const size_t Main = BeginChunk(0x4D4D);
    WriteMainContents();
    EndChunk(Main);
    return std::move(W.Data());
  }

private:
  const TVogObj& FObj;
  bool FClockwise;
  TBinaryWriter W;
  std::vector<TMeshPiece> FPieces;
  // The default material, written when some face's texture has none.
  bool FNeedDefault = false;
  TMaterial FDefault;

  // Chunk header with a zero length; the returned position is patched by
  // EndChunk, which returns the chunk's full length to its parent.
  size_t BeginChunk(uint16_t Id) {
    // A header is 6 bytes, 2 for the id and 4 for the length, and the length counts the header
    // too: a float chunk is 6 + 4 = 10 bytes.
    const size_t At = W.Size();
    W.U16(Id);
    W.U32(0);
    return At;
  }
  uint32_t EndChunk(size_t At) {
    const size_t Len = W.Size() - At;
    if (Len > 0xFFFFFFFFu) throw EInOutError("3DS chunk larger than 4 GiB");
    // The length field sits 2 bytes after the chunk's start, just past the id.
    W.PatchU32(At + 2, static_cast<uint32_t>(Len));
    return static_cast<uint32_t>(Len);
  }
  uint32_t WriteStrZ(std::string_view S) {
    // An embedded 0 would end the string early and shift every later field.
    const size_t Cut = S.find('\0');
    if (Cut != std::string_view::npos) S = S.substr(0, Cut);
    W.Chars(S);
    W.U8(0);
    // The returned size includes the terminator: "obj1" gives 5.
    return static_cast<uint32_t>(S.size() + 1);
  }
  void WriteColor24(uint16_t Id, uint8_t R, uint8_t G, uint8_t B) {
    // The colour sits in its own 3-byte subchunk, so the whole chunk is 6 + 6 + 3 = 15 bytes.
    const size_t At = BeginChunk(Id);
    const size_t C = BeginChunk(0x0011);
    W.U8(R);
    W.U8(G);
    W.U8(B);
    EndChunk(C);
    EndChunk(At);
  }
  void WritePercent(uint16_t Id, uint16_t Value) {
    // This is nested the same way: 6 + 6 + 2 = 14 bytes.
    const size_t At = BeginChunk(Id);
    const size_t P = BeginChunk(0x0030);
    W.U16(Value);
    EndChunk(P);
    EndChunk(At);
  }
  void WriteFloatChunk(uint16_t Id, float V) {
    const size_t At = BeginChunk(Id);
    W.F32(V);
    EndChunk(At);
  }

  void BuildPieces() {
    const TSurfObjEx& S = FObj.SurfObj;
    CheckRange(S.Count, 0, TSurfObjEx::MaxObjects, "export sub-object count");
    // Sub-objects are visited from 1 to Count in order, and each adds one or more pieces to
    // FPieces in that order.
    for (int32_t J = 1; J <= S.Count; ++J) AddSubObject(S.Object(J), J);
  }

  void CheckFace(const TSurfRec& F, int32_t Lo, int32_t Hi) const {
    // All four corners must lie in [Lo, Hi]; any corner outside stops the export through
    // CheckRange.
    for (int32_t V : {F.V1, F.V2, F.V3, F.V4}) CheckRange(V, Lo, Hi, "export face vertex");
  }

  void AddSubObject(const TSurfObjRec& R, int32_t J) {
    // An unnamed sub-object is named by its number: the third becomes "obj3".
    const std::string Name = R.Name.empty() ? "obj" + std::to_string(J) : R.Name;
    const tsurf& Faces = FObj.Faces;
    const tdot& Dots = FObj.Dots;
    // Ranges are checked only when they are not empty; an empty face range passes through the
    // single-mesh path below and gives a piece with no faces.
    if (R.LastFace >= R.FirstFace) {
      CheckRange(R.FirstFace, 1, Faces.Count, "export sub-object first face");
      CheckRange(R.LastFace, 1, Faces.Count, "export sub-object last face");
    }
    // The counts are taken in 64 bits so that extreme ranges cannot overflow int32.
    const int64_t V = int64_t(R.LastVertex) - R.FirstVertex + 1;
    const int64_t F = int64_t(R.LastFace) - R.FirstFace + 1;
    if (V > 0) {
      CheckRange(R.FirstVertex, 1, Dots.Count, "export sub-object first vertex");
      CheckRange(R.LastVertex, 1, Dots.Count, "export sub-object last vertex");
    }
    // On this path a local index is the pool index minus FirstVertex, and a limit of 65535
    // vertices keeps it within uint16: FirstVertex 101 and V1 105 give local 4.
    if (V <= Max3DSVertices && F <= Max3DSFaces) {
      // Within one mesh's limits: its vertex range as it stands.
      TMeshPiece P;
      P.Name = Name;
      for (int32_t I = R.FirstVertex; I <= R.LastVertex; ++I) P.Vertices.push_back(I);
      for (int32_t I = R.FirstFace; I <= R.LastFace; ++I) {
        const TSurfRec& Face = Faces.Faces[static_cast<size_t>(I)];
        CheckFace(Face, R.FirstVertex, R.LastVertex);
        P.Faces.push_back(I);
        P.Local.push_back({static_cast<uint16_t>(Face.V1 - R.FirstVertex), static_cast<uint16_t>(Face.V2 - R.FirstVertex),
                           static_cast<uint16_t>(Face.V3 - R.FirstVertex),
                           static_cast<uint16_t>(Face.V4 - R.FirstVertex)});
      }
      FPieces.push_back(std::move(P));
      return;
    }
    // Too large for one mesh: consecutive runs of faces, each with the
    // vertices it uses, every run within both limits.
    std::vector<int32_t> LocalOf(static_cast<size_t>(Dots.Count) + 1, -1);
    // LocalOf maps a pool index to its local index in the piece being built, or -1 when absent;
    // its size of Dots.Count + 1 lets pool indices index it directly.
    TMeshPiece P;
    int Part = 1;
    auto Flush = [&] {
      // Only the flushed piece's entries are reset, which leaves LocalOf all -1 again without a
      // full clear.
      for (int32_t Pv : P.Vertices) LocalOf[static_cast<size_t>(Pv)] = -1;
      // The first piece keeps the plain name and later ones get a suffix: "hill", "hill_2",
      // "hill_3".
      P.Name = Part == 1 ? Name : Name + "_" + std::to_string(Part);
      ++Part;
      FPieces.push_back(std::move(P));
      P = TMeshPiece{};
    };
    for (int32_t I = R.FirstFace; I <= R.LastFace; ++I) {
      const TSurfRec& Face = Faces.Faces[static_cast<size_t>(I)];
      CheckFace(Face, R.FirstVertex, R.LastVertex);
      const int32_t Vs[4] = {Face.V1, Face.V2, Face.V3, Face.V4};
      int NewCount = 0;
      // NewCount is the number of the face's distinct corners that are not yet in the piece; a
      // corner repeated within the face counts once, so a face with V3 equal to V4 and no known
      // corners adds 3.
      for (int K = 0; K < 4; ++K) {
        bool Seen = LocalOf[static_cast<size_t>(Vs[K])] >= 0;
        for (int L = 0; L < K && !Seen; ++L) Seen = Vs[L] == Vs[K];
        if (!Seen) ++NewCount;
      }
      // The piece is flushed before the face is added whenever adding it would pass either limit,
      // so no piece exceeds them and no face is split across pieces.
      if (static_cast<int32_t>(P.Faces.size()) >= Max3DSFaces ||
          static_cast<int64_t>(P.Vertices.size()) + NewCount > Max3DSVertices)
        Flush();
      std::array<uint16_t, 4> L{};
      for (int K = 0; K < 4; ++K) {
        int32_t& Lv = LocalOf[static_cast<size_t>(Vs[K])];
        // Each corner that is new to the piece takes the next local number.
        if (Lv < 0) {
          Lv = static_cast<int32_t>(P.Vertices.size());
          P.Vertices.push_back(Vs[K]);
        }
        L[static_cast<size_t>(K)] = static_cast<uint16_t>(Lv);
      }
      P.Faces.push_back(I);
      P.Local.push_back(L);
    }
    // The last run is written if it has faces; on this path, a sub-object whose face range is
    // empty yields no piece.
    if (!P.Faces.empty()) Flush();
  }

  // Material numbers start at 1, so any positive result means the texture has a material.
  static bool HasMaterial(int32_t TextureId) { return FindMaterialByTexture(TextureId) > 0; }

  void FindFacesWithoutMaterial() {
    // Only faces that ended up in pieces are checked, which are the same faces WriteFaceArray
    // groups.
    for (const TMeshPiece& P : FPieces)
      for (int32_t F : P.Faces)
        if (!HasMaterial(FObj.Faces.Faces[static_cast<size_t>(F)].TextureId)) FNeedDefault = true;
    if (!FNeedDefault) return;
    // Underscores are appended until the name matches no table material: with "default" and
    // "default_" taken, it becomes "default__".
    FDefault.Name = "default";
    while (FindMaterialByName(FDefault.Name) > 0) FDefault.Name += "_";
  }

  void WriteMainContents() {
    WriteVersionChunk();
    WriteEditorChunk();
    WriteKeyframer();
  }

  void WriteVersionChunk() {
    const size_t At = BeginChunk(0x0002);
    W.U32(3);
    EndChunk(At);
  }

  void WriteEditorChunk() {
    const size_t At = BeginChunk(0x3D3D);
    WriteFloatChunk(0x0100, 1.0f);
    WriteColor24(0x2100, 0, 0, 0);
    // The count is range-checked before it bounds the index into Materials; table materials go
    // first in number order, the default material last, and then each piece as its own named
    // object.
    CheckRange(MaterialCount, 0, MaxMaterials, "material count");
    for (int32_t M = 1; M <= MaterialCount; ++M) WriteMaterialChunk(Materials[static_cast<size_t>(M)]);
    if (FNeedDefault) WriteMaterialChunk(FDefault);
    for (const TMeshPiece& P : FPieces) WriteNamedObject(P);
    EndChunk(At);
  }

  void WriteMapBlock(uint16_t Id, const std::string& File) {
    const size_t At = BeginChunk(Id);
    const size_t P = BeginChunk(0x0030);
    W.U16(100);
    EndChunk(P);
    const size_t N = BeginChunk(0xA300);
    WriteStrZ(File);
    EndChunk(N);
    WriteFloatChunk(0xA354, 1.0f);
    WriteFloatChunk(0xA356, 1.0f);
    WriteFloatChunk(0xA358, 1.0f);
    WriteFloatChunk(0xA35A, 1.0f);
    const size_t T = BeginChunk(0xA351);
    W.U16(0);
    EndChunk(T);
    EndChunk(At);
  }

  void WriteMaterialChunk(const TMaterial& M) {
    const size_t At = BeginChunk(0xAFFF);
    const size_t N = BeginChunk(0xA000);
    WriteStrZ(M.Name);
    EndChunk(N);
    WriteColor24(0xA010, 60, 60, 60);
    WriteColor24(0xA020, 128, 128, 128);
    WriteColor24(0xA030, 255, 255, 255);
    WritePercent(0xA040, 50);
    WritePercent(0xA041, 5);
    WritePercent(0xA050, 0);
    WritePercent(0xA052, 0);
    WritePercent(0xA053, 0);
    const size_t Sh = BeginChunk(0xA100);
    W.U16(3);
    EndChunk(Sh);
    WritePercent(0xA084, 0);
    // A map block is written only for a non-empty file name; materials from
    // BuildMaterialsFromTextures and the default material carry none.
    if (!M.TextureFile.empty()) WriteMapBlock(0xA200, M.TextureFile);
    if (!M.OpacityFile.empty()) WriteMapBlock(0xA210, M.OpacityFile);
    EndChunk(At);
  }

  void WriteNamedObject(const TMeshPiece& P) {
    const size_t At = BeginChunk(0x4000);
    WriteStrZ(P.Name);
    WriteTriMesh(P);
    EndChunk(At);
  }

  void WriteTriMesh(const TMeshPiece& P) {
    const size_t At = BeginChunk(0x4100);
    WritePointArray(P);
    WriteMeshMatrix();
    WriteTexVerts(P);
    WriteFaceArray(P);
    EndChunk(At);
  }

  void WritePointArray(const TMeshPiece& P) {
    const size_t At = BeginChunk(0x4110);
    // Pieces hold at most 65535 vertices, so the count fits in 16 bits.
    W.U16(static_cast<uint16_t>(P.Vertices.size()));
    for (int32_t I : P.Vertices) {
      const TDotRec& D = FObj.Dots.Dots[static_cast<size_t>(I)];
      // 3DS is Z-up: the pool's height goes third.
      W.F32(D.X);
      W.F32(D.Z);
      W.F32(D.Y);
    }
    EndChunk(At);
  }

  void WriteMeshMatrix() {
    const size_t At = BeginChunk(0x4160);
    // These are three axis rows forming the identity, followed by a zero offset.
    static constexpr float Axes[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    for (float A : Axes) W.F32(A);
    EndChunk(At);
  }

  void WriteTexVerts(const TMeshPiece& P) {
    // One (U, V) per vertex: the last corner in face and corner order that
    // names the vertex wins.
    std::vector<std::array<float, 2>> UV(P.Vertices.size(), {0.0f, 0.0f});
    // Corners are numbered 1 to 4 while Local is 0-based, hence K - 1. A vertex shared by faces
    // with different coordinates keeps only the last pair, and a vertex named by no face keeps (0,
    // 0).
    for (size_t F = 0; F < P.Faces.size(); ++F) {
      const TSurfRec& Face = FObj.Faces.Faces[static_cast<size_t>(P.Faces[F])];
      for (int K = 1; K <= 4; ++K)
        UV[P.Local[F][static_cast<size_t>(K - 1)]] = {Face.Corners[static_cast<size_t>(K)].U,
                                                      Face.Corners[static_cast<size_t>(K)].V};
    }
    const size_t At = BeginChunk(0x4140);
    W.U16(static_cast<uint16_t>(P.Vertices.size()));
    for (const auto& T : UV) {
      W.F32(T[0]);
      W.F32(T[1]);
    }
    EndChunk(At);
  }

  void WriteFaceArray(const TMeshPiece& P) {
    // Each face becomes two triangles; pieces hold at most 32767 faces, so T is at most 65534 and
    // fits in 16 bits.
    const size_t T = 2 * P.Faces.size();
    const size_t At = BeginChunk(0x4120);
    W.U16(static_cast<uint16_t>(T));
    for (const auto& L : P.Local) {
      const uint16_t A = L[0], B = L[1], C = L[2], D = L[3];
      if (FClockwise) {
        // The quad A B C D is cut along its A–C diagonal into A B C and A C D, and the other
        // winding reverses each triangle; each triangle ends with the flag word 7.
        W.U16(A), W.U16(B), W.U16(C), W.U16(7);
        W.U16(A), W.U16(C), W.U16(D), W.U16(7);
      } else {
        W.U16(A), W.U16(C), W.U16(B), W.U16(7);
        W.U16(A), W.U16(D), W.U16(C), W.U16(7);
      }
    }
    // Faces by texture, so that each material lists its faces in face order.
    std::unordered_map<int32_t, std::vector<uint16_t>> ByTexture;
    // Face numbers are pushed in ascending order, so each group lists its faces in face order; the
    // map only collects them, and the groups are written in material number order.
    for (size_t F = 0; F < P.Faces.size(); ++F)
      ByTexture[FObj.Faces.Faces[static_cast<size_t>(P.Faces[F])].TextureId].push_back(static_cast<uint16_t>(F));
    for (int32_t M = 1; M <= MaterialCount; ++M) {
      const TMaterial& Mat = Materials[static_cast<size_t>(M)];
      const auto It = ByTexture.find(Mat.TextureId);
      if (It != ByTexture.end()) WriteFaceGroup(Mat.Name, It->second);
    }
    // Faces whose texture has no material go to the default group; FindFacesWithoutMaterial saw
    // these same faces, so FDefault.Name is already set whenever Plain is not empty.
    std::vector<uint16_t> Plain;
    for (size_t F = 0; F < P.Faces.size(); ++F)
      if (!HasMaterial(FObj.Faces.Faces[static_cast<size_t>(P.Faces[F])].TextureId))
        Plain.push_back(static_cast<uint16_t>(F));
    if (!Plain.empty()) WriteFaceGroup(FDefault.Name, Plain);
    const size_t Sm = BeginChunk(0x4150);
    // One 32-bit value of 1 is written for every triangle.
    for (size_t I = 0; I < T; ++I) W.U32(1);
    EndChunk(Sm);
    EndChunk(At);
  }

  // Both triangles of each face, in face order.
  void WriteFaceGroup(const std::string& Name, const std::vector<uint16_t>& Faces) {
    const size_t G = BeginChunk(0x4130);
    WriteStrZ(Name);
    // Face F of the piece owns triangles 2F and 2F + 1, so face 3 lists 6 and 7.
    W.U16(static_cast<uint16_t>(2 * Faces.size()));
    for (uint16_t F : Faces) {
      W.U16(static_cast<uint16_t>(2 * F));
      W.U16(static_cast<uint16_t>(2 * F + 1));
    }
    EndChunk(G);
  }

  void WriteKeyframer() {
    const size_t At = BeginChunk(0xB000);
    WriteKeyframerHeader();
    WriteKeyframerSegment();
    WriteKeyframerTime();
    // Node numbers are written as uint16, so the piece count must fit in 0..65535.
    CheckRange(static_cast<long long>(FPieces.size()), 0, 0xFFFF, "3DS object node");
    for (size_t I = 0; I < FPieces.size(); ++I) WriteObjectNode(FPieces[I], static_cast<uint16_t>(I));
    EndChunk(At);
  }

  void WriteKeyframerHeader() {
    const size_t At = BeginChunk(0xB00A);
    W.U16(1);
    WriteStrZ("KV Labs");
    W.U32(30);
    EndChunk(At);
  }

  void WriteKeyframerSegment() {
    const size_t At = BeginChunk(0xB008);
    W.U32(0);
    W.U32(0);
    EndChunk(At);
  }

  void WriteKeyframerTime() {
    const size_t At = BeginChunk(0xB009);
    W.U32(0);
    EndChunk(At);
  }

  // A track holds one key at frame 0 carrying the given floats; its flag and key fields are zero.
  void WriteTrack(uint16_t Id, std::initializer_list<float> Values) {
    const size_t At = BeginChunk(Id);
    W.U16(0);     // flags
    W.Zeros(8);   // unused
    W.U32(1);     // key count
    W.U32(0);     // frame of the key
    W.U16(0);     // key flags
    for (float V : Values) W.F32(V);
    EndChunk(At);
  }

  void WriteObjectNode(const TMeshPiece& P, uint16_t Node) {
    const size_t At = BeginChunk(0xB002);
    const size_t Id = BeginChunk(0xB030);
    // The node number is the piece's position in FPieces, which matches the order in which the
    // named objects were written.
    W.U16(Node);
    EndChunk(Id);
    const size_t H = BeginChunk(0xB010);
    WriteStrZ(P.Name);
    W.U16(0);
    W.U16(0);
    W.U16(0xFFFF);  // no parent
    EndChunk(H);
    const size_t Box = BeginChunk(0xB014);
    // The box is the same for every piece, from (0, 0, 0) to (1, 1, 1).
    for (float V : {0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f}) W.F32(V);
    EndChunk(Box);
    WriteTrack(0xB020, {0, 0, 0});
    WriteTrack(0xB022, {1, 1, 1});
    WriteTrack(0xB021, {0, 1, 0, 0});
    EndChunk(At);
  }
};

}  // namespace

void Export3DS(const std::string& FileName, bool Clockwise) {
  // With no export object, no file is written at all.
  if (!ExportObject) return;
  // The whole file is built before SafeSaveFile is called, so an error raised while building
  // leaves the target file untouched.
  const std::vector<uint8_t> Data = T3DSWriter(*ExportObject, Clockwise).Write();
  SafeSaveFile(FileName, Data.data(), Data.size());
}
