// The DirectX text (.x) writer: header, the standard templates, then one
// frame with one mesh per sub-object. Numbers are written in the C locale;
// vertices are split where face corners give them different coordinates.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

#include "export/umorlan.h"
#include "raster/uerrors.h"
#include "raster/ufileutil.h"

namespace {

// Every line the writer emits, through Line or directly, ends in CR LF.
constexpr const char* Eol = "\r\n";

// The format's standard templates in the order the file lists them.
struct TXTemplate {
  const char* Name;
  const char* Guid;
  std::initializer_list<const char*> Members;
};

// WriteXHeader declares these in table order, each as its name, its GUID in angle brackets and its
// member lines, all copied into the file unchanged.
const TXTemplate XTemplates[] = {
    {"Header", "3D82AB43-62DA-11cf-AB39-0020AF71E433", {"WORD major;", "WORD minor;", "DWORD flags;"}},
    {"Vector", "3D82AB5E-62DA-11cf-AB39-0020AF71E433", {"FLOAT x;", "FLOAT y;", "FLOAT z;"}},
    {"Coords2d", "F6F23F44-7686-11cf-8F52-0040333594A3", {"FLOAT u;", "FLOAT v;"}},
    {"Matrix4x4", "F6F23F45-7686-11cf-8F52-0040333594A3", {"array FLOAT matrix[16];"}},
    {"ColorRGBA", "35FF44E0-6C7C-11cf-8F52-0040333594A3", {"FLOAT red;", "FLOAT green;", "FLOAT blue;", "FLOAT alpha;"}},
    {"ColorRGB", "D3E16E81-7835-11cf-8F52-0040333594A3", {"FLOAT red;", "FLOAT green;", "FLOAT blue;"}},
    {"TextureFilename", "A42790E1-7810-11cf-8F52-0040333594A3", {"STRING filename;"}},
    {"Material",
     "3D82AB4D-62DA-11cf-AB39-0020AF71E433",
     {"ColorRGBA faceColor;", "FLOAT power;", "ColorRGB specularColor;", "ColorRGB emissiveColor;", "[...]"}},
    {"MeshFace",
     "3D82AB5F-62DA-11cf-AB39-0020AF71E433",
     {"DWORD nFaceVertexIndices;", "array DWORD faceVertexIndices[nFaceVertexIndices];"}},
    {"MeshTextureCoords",
     "F6F23F40-7686-11cf-8F52-0040333594A3",
     {"DWORD nTextureCoords;", "array Coords2d textureCoords[nTextureCoords];"}},
    {"MeshMaterialList",
     "F6F23F42-7686-11cf-8F52-0040333594A3",
     {"DWORD nMaterials;", "DWORD nFaceIndexes;", "array DWORD faceIndexes[nFaceIndexes];", "[Material]"}},
    {"MeshNormals",
     "F6F23F43-7686-11cf-8F52-0040333594A3",
     {"DWORD nNormals;", "array Vector normals[nNormals];", "DWORD nFaceNormals;",
      "array MeshFace faceNormals[nFaceNormals];"}},
    {"Mesh",
     "3D82AB44-62DA-11cf-AB39-0020AF71E433",
     {"DWORD nVertices;", "array Vector vertices[nVertices];", "DWORD nFaces;", "array MeshFace faces[nFaces];",
      "[...]"}},
    {"FrameTransformMatrix", "F6F23F41-7686-11cf-8F52-0040333594A3", {"Matrix4x4 frameMatrix;"}},
    {"Frame", "3D82AB46-62DA-11cf-AB39-0020AF71E433", {"[...]"}},
    {"FloatKeys", "10DD46A9-775B-11cf-8F52-0040333594A3", {"DWORD nValues;", "array FLOAT values[nValues];"}},
    {"TimedFloatKeys", "F406B180-7B3B-11cf-8F52-0040333594A3", {"DWORD time;", "FloatKeys tfkeys;"}},
    {"AnimationKey",
     "10DD46A8-775B-11cf-8F52-0040333594A3",
     {"DWORD keyType;", "DWORD nKeys;", "array TimedFloatKeys keys[nKeys];"}},
    {"AnimationOptions", "E2BF56C0-840F-11cf-8F52-0040333594A3", {"DWORD openclosed;", "DWORD positionquality;"}},
    {"Animation", "3D82AB4F-62DA-11cf-AB39-0020AF71E433", {"[...]"}},
    {"AnimationSet", "3D82AB50-62DA-11cf-AB39-0020AF71E433", {"[Animation]"}},
    {"XSkinMeshHeader",
     "3CF169CE-FF7C-44ab-93C0-F78F62D172E2",
     {"WORD nMaxSkinWeightsPerVertex;", "WORD nMaxSkinWeightsPerFace;", "WORD nBones;"}},
    {"VertexDuplicationIndices",
     "B8D65549-D7C9-4995-89CF-53A9A8B031E3",
     {"DWORD nIndices;", "DWORD nOriginalVertices;", "array DWORD indices[nIndices];"}},
    {"SkinWeights",
     "6F0D123B-BAD2-4167-A0D0-80224F25FABB",
     {"STRING transformNodeName;", "DWORD nWeights;", "array DWORD vertexIndices[nWeights];",
      "array FLOAT weights[nWeights];", "Matrix4x4 matrixOffset;"}},
};

// "%4.6f" in the C locale: to_chars ignores the user's decimal separator.
// A value that is not finite would make the file unreadable; it becomes 0.
void PutFloat(std::string& Out, float V) {
  // The largest finite float has 39 integer digits, so sign, digits, point and six decimals fit in
  // 64 chars and to_chars cannot run short; 0.5f is written as 0.500000.
  char Buf[64];
  const double D = std::isfinite(V) ? static_cast<double>(V) : 0.0;
  const auto R = std::to_chars(Buf, Buf + sizeof(Buf), D, std::chars_format::fixed, 6);
  Out.append(Buf, R.ptr);
}

// std::to_string prints plain decimal digits with no grouping, so indices and counts do not depend
// on the locale either.
void PutInt(std::string& Out, long long V) { Out += std::to_string(V); }

void Line(std::string& Out, std::string_view S) {
  Out += S;
  Out += Eol;
}

// Frame and mesh names are identifiers of the format.
std::string XIdentifier(const std::string& Name) {
  // Each byte outside ASCII letters, digits and underscore becomes one underscore, and one is
  // prefixed when the result is empty or starts with a digit: "my obj.2" gives "my_obj_2", "3d"
  // gives "_3d", "" gives "_".
  std::string R;
  for (char C : Name) {
    const bool Ok = (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z') || (C >= '0' && C <= '9') || C == '_';
    R += Ok ? C : '_';
  }
  if (R.empty() || (R[0] >= '0' && R[0] <= '9')) R.insert(0, "_");
  return R;
}

// A texture name inside a quoted string: no quote or line break may end it.
std::string XQuoted(const std::string& Name) {
  std::string R;
  // Only quote, CR, LF and NUL bytes are replaced; every other byte passes unchanged.
  for (char C : Name) R += (C == '"' || C == '\r' || C == '\n' || C == '\0') ? '_' : C;
  return R;
}

}  // namespace

void WriteXHeader(std::string& Out) {
  // The magic line declares format version 3.2 as text with 32-bit floats; the Header object
  // follows with the values 1, 0 and 1.
  for (const char* S : {"xof 0302txt 0032", "Header {", " 1;", " 0;", " 1;", "}"}) Line(Out, S);
  for (const TXTemplate& T : XTemplates) {
    Line(Out, std::string("template ") + T.Name + " {");
    Line(Out, std::string(" <") + T.Guid + ">");
    for (const char* M : T.Members) Line(Out, std::string(" ") + M);
    Line(Out, "}");
    // Every template is followed by a blank line except Frame.
    if (std::string_view(T.Name) != "Frame") Line(Out, "");
  }
}

void WriteXFrameMatrix(std::string& Out) {
  // An identity transform, so each sub-object's frame leaves its mesh coordinates as they are; the
  // sixteen values end in ";;".
  for (const char* S :
       {"FrameTransformMatrix {", "1.000000,0.000000,0.000000,0.000000,", "0.000000,1.000000,0.000000,0.000000,",
        "0.000000,0.000000,1.000000,0.000000,", "0.000000,0.000000,0.000000,1.000000;;", "}"})
    Line(Out, S);
}

// Every material of the table is written with a TextureFilename block.
void WriteXMaterial(std::string& Out, const std::string& TextureName) { WriteXMaterialBlock(Out, TextureName, true); }

void WriteXMaterialBlock(std::string& Out, const std::string& TextureName, bool WithTexture) {
  // Every material gets the same fixed face colour with alpha 1, power 4, the same specular colour
  // and a black emissive colour; only the texture block differs.
  for (const char* S : {"Material { ", " 0.588235;0.588235;0.588235;1.000000;; ", "  4.000000; ",
                        " 0.898039;0.898039;0.898039;; ", " 0.000000;0.000000;0.000000;; "})
    Line(Out, S);
  // Without a texture the block holds colours only; WriteSubObject uses this form for the shared
  // default material.
  if (WithTexture) {
    Line(Out, "  TextureFilename {");
    // The name goes through XQuoted so that a quote or line break in it cannot end the string
    // early.
    Line(Out, "  \"" + XQuoted(TextureName) + "\";");
    Line(Out, "  }");
  }
  Line(Out, " }");
}

namespace {

// The vertices of one mesh as the file holds them: every pool vertex of the
// sub-object once (index = pool index - FirstVertex), plus a copy for each
// further pair of corner coordinates that faces give it.
struct TXMesh {
  std::vector<int32_t> Source;             // pool index of each file vertex
  std::vector<std::array<float, 2>> UV;    // its texture coordinates
  std::vector<std::array<float, 3>> Norm;  // summed face normals, file axes
  std::vector<std::array<int32_t, 4>> Corners;  // file vertex of each face corner
};

TXMesh BuildXMesh(const TVogObj& Obj, const TSurfObjRec& R) {
  TXMesh M;
  // An empty vertex range (LastVertex below FirstVertex) gives V of 0 or less; Base clamps it to 0
  // and the bounds checks are skipped.
  const int32_t V = R.LastVertex - R.FirstVertex + 1;
  if (V > 0) {
    CheckRange(R.FirstVertex, 1, Obj.Dots.Count, "export sub-object first vertex");
    CheckRange(R.LastVertex, 1, Obj.Dots.Count, "export sub-object last vertex");
  }
  const int32_t Base = V > 0 ? V : 0;
  M.Source.resize(static_cast<size_t>(Base));
  for (int32_t I = 0; I < Base; ++I) M.Source[static_cast<size_t>(I)] = R.FirstVertex + I;
  M.UV.assign(static_cast<size_t>(Base), {0.0f, 0.0f});
  // Named marks the base vertices that already took their UV from a corner.
  std::vector<bool> Named(static_cast<size_t>(Base), false);
  std::vector<int32_t> NextCopy(static_cast<size_t>(Base), -1);  // chain of copies of a vertex
  // The first corner to reach a base vertex gives it its UV; a later corner walks the chain and
  // reuses the first entry whose coordinates compare exactly equal (==), else appends a copy at
  // the chain's end. Example: with Base 5, local vertex 0 seen with (0,0) then (1,0) gets copy 5
  // and NextCopy[0] = 5; a third corner with (1,0) walks 0 to 5 and returns 5.
  auto FileVertex = [&](int32_t Local, float U, float Vv) -> int32_t {
    if (!Named[static_cast<size_t>(Local)]) {
      Named[static_cast<size_t>(Local)] = true;
      M.UV[static_cast<size_t>(Local)] = {U, Vv};
      return Local;
    }
    int32_t I = Local;
    while (true) {
      const auto& T = M.UV[static_cast<size_t>(I)];
      if (T[0] == U && T[1] == Vv) return I;
      if (NextCopy[static_cast<size_t>(I)] < 0) break;
      I = NextCopy[static_cast<size_t>(I)];
    }
    const int32_t New = static_cast<int32_t>(M.Source.size());
    NextCopy[static_cast<size_t>(I)] = New;
    // The copy shares its base's pool index, so it has the same position but its own UV and
    // normal.
    M.Source.push_back(M.Source[static_cast<size_t>(Local)]);
    M.UV.push_back({U, Vv});
    NextCopy.push_back(-1);
    Named.push_back(true);
    return New;
  };
  // The face range is checked only when non-empty; with LastFace below FirstFace the loop runs
  // zero times and the mesh has no faces.
  if (R.LastFace >= R.FirstFace) {
    CheckRange(R.FirstFace, 1, Obj.Faces.Count, "export sub-object first face");
    CheckRange(R.LastFace, 1, Obj.Faces.Count, "export sub-object last face");
  }
  for (int32_t F = R.FirstFace; F <= R.LastFace; ++F) {
    const TSurfRec& Face = Obj.Faces.Faces[static_cast<size_t>(F)];
    const int32_t Vs[4] = {Face.V1, Face.V2, Face.V3, Face.V4};
    std::array<int32_t, 4> C{};
    // Any CornerCount other than 4 is treated as a triangle.
    const int N = Face.CornerCount == 4 ? 4 : 3;
    for (int K = 0; K < 4; ++K) {
      // All four indices are checked against the sub-object's vertex range, V4 included for a
      // triangle, before Vs[K] - FirstVertex serves as a local index.
      CheckRange(Vs[K], R.FirstVertex, R.LastVertex, "export face vertex");
      if (K < N)
        C[static_cast<size_t>(K)] = FileVertex(Vs[K] - R.FirstVertex, Face.Corners[static_cast<size_t>(K + 1)].U,
                                               Face.Corners[static_cast<size_t>(K + 1)].V);
    }
    // A triangle's fourth slot repeats the third so every entry holds four indices; WriteFaceLines
    // reads only three for triangles.
    if (N == 3) C[3] = C[2];
    M.Corners.push_back(C);
  }
  // Normals: each face's geometric normal, mirrored in Z like the points, summed
  // over the faces a file vertex belongs to.
  M.Norm.assign(M.Source.size(), {0.0f, 0.0f, 0.0f});
  for (size_t F = 0; F < M.Corners.size(); ++F) {
    // Corners holds one entry per face in face order, so entry F is face FirstFace + F.
    const TSurfRec& Face = Obj.Faces.Faces[static_cast<size_t>(R.FirstFace) + F];
    TVector3f P1, P2, P3;
    Obj.Dots.GetDot(Face.V1, P1);
    Obj.Dots.GetDot(Face.V2, P2);
    Obj.Dots.GetDot(Face.V3, P3);
    float NX, NY, NZ;
    // The normal comes from the face's first three pool positions, so a quad's fourth corner does
    // not affect it.
    TriangleNormal(NX, NY, NZ, P1.X, P1.Y, P1.Z, P2.X, P2.Y, P2.Z, P3.X, P3.Y, P3.Z);
    const int N = Face.CornerCount == 4 ? 4 : 3;
    // Each corner adds the normal to the file vertex it uses, so a split copy sums only the faces
    // using that copy; a vertex no face uses keeps a zero sum.
    for (int K = 0; K < N; ++K) {
      auto& S = M.Norm[static_cast<size_t>(M.Corners[F][static_cast<size_t>(K)])];
      S[0] += NX;
      S[1] += NY;
      S[2] -= NZ;
    }
  }
  for (auto& S : M.Norm) NormalizeXYZ0(S[0], S[1], S[2]);
  return M;
}

// One line per face: corner count, file vertex indices, then ";," between faces and ";;" after the
// last; no faces write nothing. Clockwise keeps the stored order, otherwise the order reverses
// from the first corner (quad 0,3,2,1, triangle 0,2,1): C {4,7,9,9} as last face gives
// "3;4,9,7;;".
void WriteFaceLines(std::string& Out, const TVogObj& Obj, const TSurfObjRec& R, const TXMesh& M, bool Clockwise) {
  for (size_t F = 0; F < M.Corners.size(); ++F) {
    const TSurfRec& Face = Obj.Faces.Faces[static_cast<size_t>(R.FirstFace) + F];
    const auto& C = M.Corners[F];
    const bool Last = F + 1 == M.Corners.size();
    // The quad test matches BuildXMesh's, so a triangle never reads the repeated fourth slot.
    if (Face.CornerCount == 4) {
      Out += "4;";
      const int32_t Order[4] = {C[0], Clockwise ? C[1] : C[3], C[2], Clockwise ? C[3] : C[1]};
      for (int K = 0; K < 4; ++K) {
        if (K) Out += ',';
        PutInt(Out, Order[K]);
      }
    } else {
      Out += "3;";
      const int32_t Order[3] = {C[0], Clockwise ? C[1] : C[2], Clockwise ? C[2] : C[1]};
      for (int K = 0; K < 3; ++K) {
        if (K) Out += ',';
        PutInt(Out, Order[K]);
      }
    }
    Out += Last ? ";;" : ";,";
    Out += Eol;
  }
}

// Each vector is written as "x;y;z;" plus "," or, after the last, ";": {1,2,3} alone gives
// "1.000000;2.000000;3.000000;;".
void WriteVectorLines(std::string& Out, const std::vector<std::array<float, 3>>& Values) {
  for (size_t I = 0; I < Values.size(); ++I) {
    for (float V : Values[I]) {
      PutFloat(Out, V);
      Out += ';';
    }
    Out += I + 1 == Values.size() ? ";" : ",";
    Out += Eol;
  }
}

void WriteSubObject(std::string& Out, const TVogObj& Obj, const TSurfObjRec& R, int32_t Index, bool Clockwise) {
  // An unnamed sub-object is called obj plus its table index; either name goes through
  // XIdentifier, and the mesh takes the frame's name plus "_mesh".
  const std::string N = XIdentifier(R.Name.empty() ? "obj" + std::to_string(Index) : R.Name);
  const TXMesh M = BuildXMesh(Obj, R);
  // V counts file vertices, split copies included, and is the count of the point, normal and
  // texture coordinate lists alike, so their entries line up by index.
  const size_t V = M.Source.size();
  const size_t F = M.Corners.size();

  Line(Out, "Frame " + N + " {");
  WriteXFrameMatrix(Out);
  Line(Out, "Mesh " + N + "_mesh {");
  Line(Out, " " + std::to_string(V) + ";");
  std::vector<std::array<float, 3>> Points(V);
  for (size_t I = 0; I < V; ++I) {
    TVector3f P, Q;
    // Positions are read through Source, so a copy repeats its base's point.
    Obj.Dots.GetDot(M.Source[I], P);
    FlipZ(P, Q);
    Points[I] = {Q.X, Q.Y, Q.Z};
  }
  WriteVectorLines(Out, Points);
  Line(Out, " ");
  Line(Out, " " + std::to_string(F) + ";");
  // The Mesh body takes points then faces first; the material list, normals and texture
  // coordinates follow inside it.
  WriteFaceLines(Out, Obj, R, M, Clockwise);
  Line(Out, " ");

  // Material indices stay within the list: faces whose texture has no
  // material share one plain material added after the table's.
  std::vector<int32_t> MatOf(F);
  bool NeedDefault = false;
  for (size_t I = 0; I < F; ++I) {
    const int32_t Found = FindMaterialByTexture(Obj.Faces.Faces[static_cast<size_t>(R.FirstFace) + I].TextureId);
    // A positive result becomes a 0-based list index, anything else index MaterialCount, one past
    // the table. With 3 materials, a face found at 2 gets 1, an unmatched face gets 3 and the list
    // grows to 4.
    MatOf[I] = Found > 0 ? Found - 1 : MaterialCount;
    NeedDefault = NeedDefault || Found <= 0;
  }
  Line(Out, "MeshMaterialList {");
  Line(Out, " " + std::to_string(MaterialCount + (NeedDefault ? 1 : 0)) + ";");
  Line(Out, " " + std::to_string(F) + ";");
  // One index per line, "," between and ";;" after the last; no faces write no index lines.
  for (size_t I = 0; I < F; ++I) Line(Out, " " + std::to_string(MatOf[I]) + (I + 1 == F ? ";;" : ","));
  Line(Out, " ");
  for (int32_t I = 1; I <= MaterialCount; ++I) WriteXMaterial(Out, MaterialName(I));
  if (NeedDefault) WriteXMaterialBlock(Out, "", false);
  Line(Out, "}");
  Line(Out, " ");

  Line(Out, " MeshNormals {");
  Line(Out, " " + std::to_string(V) + ";");
  WriteVectorLines(Out, M.Norm);
  Line(Out, " ");
  Line(Out, " " + std::to_string(F) + ";");
  // The normal face list repeats the mesh face list because each file vertex has its normal at the
  // same index.
  WriteFaceLines(Out, Obj, R, M, Clockwise);
  Line(Out, "} ");
  Line(Out, " ");

  Line(Out, "MeshTextureCoords {");
  Line(Out, " " + std::to_string(V) + ";");
  // One UV pair per file vertex, in the order of the points.
  for (size_t I = 0; I < V; ++I) {
    PutFloat(Out, M.UV[I][0]);
    Out += ';';
    PutFloat(Out, M.UV[I][1]);
    Out += I + 1 == V ? ";;" : ";,";
    Out += Eol;
  }
  // These close MeshTextureCoords, Mesh and Frame in that order.
  Line(Out, " } ");
  Line(Out, " } ");
  Line(Out, "} ");
  Line(Out, " ");
}

}  // namespace

void ExportX(TVogObj& Obj, const std::string& FileName, bool Clockwise) {
  std::string Out;
  // At most about 200 characters per vertex (point, normal, coordinates, a
  // copy for split corners) and 100 per face (two face lines and a material
  // index): one allocation for the file; pages never written cost nothing.
  Out.reserve(16384 + 256 * static_cast<size_t>(std::max(Obj.Dots.Count, 0)) +
              128 * static_cast<size_t>(std::max(Obj.Faces.Count, 0)));
  // The header and templates precede every frame.
  WriteXHeader(Out);
  // Runs before any sub-object is written, so MaterialCount and MaterialName are read after it.
  BuildMaterialsFromTextures(Obj);
  const TSurfObjEx& S = Obj.SurfObj;
  CheckRange(S.Count, 0, TSurfObjEx::MaxObjects, "export sub-object count");
  // Each sub-object 1..Count becomes its own Frame with one Mesh, all with the same winding
  // choice.
  for (int32_t I = 1; I <= S.Count; ++I) WriteSubObject(Out, Obj, S.Object(I), I, Clockwise);
  // The whole file is built in memory and handed over in one SafeSaveFile call.
  SafeSaveFile(FileName, Out.data(), Out.size());
}
