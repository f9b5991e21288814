// Building and writing an export mesh of 200,000 vertices and 100,000 faces
// with four materials as 3DS and as DirectX text, beside the Open Asset Import
// Library's own exporters writing the same mesh to the same formats.
#include <benchmark/benchmark.h>

#include <memory>

#include "export/umorlan.h"
#include "support/tempdir.h"

#ifdef KAV_HAVE_ASSIMP
#include <assimp/Exporter.hpp>
#include <assimp/scene.h>
#endif

namespace {

constexpr int32_t Columns = 100000;  // a strip of 2 x Columns vertices
constexpr int32_t FaceCount = Columns;  // Columns - 1 quads and one triangle
constexpr int32_t MaterialsUsed = 4;

// The product stays under 400,000, so it fits int32_t; faces 0 to 24999 give 0, 25000 gives 1, and
// 99999 gives 3.
int32_t MaterialOfFace(int32_t F) { return F * MaterialsUsed / FaceCount; }  // 0-based, in runs

// Cycles through eight heights, 0 to 0.75 in steps of 0.125.
float Height(int32_t I) { return static_cast<float>(I % 7) * 0.125f; }

// Vertices 2i+1 and 2i+2 sit at column i; quad i joins columns i and i + 1.
// Welding is off: the strip's vertices are distinct by construction.
std::unique_ptr<TVogObj> BuildMesh() {
  auto O = std::make_unique<TVogObj>();
  O->Dots.AllowDuplicates = true;
  O->SurfObj.BeginObjectNamed("strip");
  for (int32_t I = 0; I < Columns; ++I) {
    O->Dots.Add({static_cast<float>(I), Height(I), 0});
    O->Dots.Add({static_cast<float>(I), Height(I), 1});
  }
  for (int32_t I = 0; I < FaceCount; ++I) {
    // Set before AddFace; 100 + material is the id that FillMaterials gives both the material and
    // the texture slot.
    O->Faces.CurTextureId = 100 + MaterialOfFace(I);
    const int32_t A = 2 * I + 1;
    // The last column has no next one: for I = 99999, A = 199999, and the face is (199999, 200000,
    // 1, 1).
    const int32_t F = I + 1 < Columns ? O->Faces.AddFace(A, A + 1, A + 3, A + 2) : O->Faces.AddFace(A, A + 1, 1, 1);
    TSurfRec& Face = O->Faces.Faces[F];
    // Corners 1 to 4 get UV (0,0), (0,1), (1,1) and (1,0).
    for (int K = 1; K <= 4; ++K) {
      Face.Corners[K].U = (K == 3 || K == 4) ? 1.0f : 0.0f;
      Face.Corners[K].V = (K == 2 || K == 3) ? 1.0f : 0.0f;
    }
  }
  O->SurfObj.EndObject();
  // The mirror comes before ComputeNormals, so the normals follow the final positions.
  O->Dots.Scale(-1, 1, 1);
  O->Faces.ComputeNormals();
  return O;
}

void FillMaterials(TVogObj& O) {
  ClearMaterials();
  for (int32_t M = 0; M < MaterialsUsed; ++M) {
    const std::string Name = "mat" + std::to_string(M);
    AddMaterial(Name, Name + ".bmp", "", 100 + M);
    O.Textures->Add(Name + ".bmp");
    // Slot M + 1 holds texture id 100 + M, which matches the faces' CurTextureId.
    O.Textures->Slot(M + 1, 0).TexName = static_cast<uint32_t>(100 + M);
  }
}

void BM_BuildMesh(benchmark::State& State) {
  for (auto _ : State) benchmark::DoNotOptimize(BuildMesh());
}
BENCHMARK(BM_BuildMesh)->Unit(benchmark::kMillisecond);

void BM_Export3DS(benchmark::State& State) {
  TTempDir Dir;
  auto O = BuildMesh();
  FillMaterials(*O);
  // Export3DS reads the global ExportObject; it is reset before O is destroyed.
  ExportObject = O.get();
  for (auto _ : State) Export3DS(Dir.File("bench.3ds"), true);
  ExportObject = nullptr;
}
BENCHMARK(BM_Export3DS)->Unit(benchmark::kMillisecond);

void BM_ExportX(benchmark::State& State) {
  TTempDir Dir;
  auto O = BuildMesh();
  FillMaterials(*O);
  for (auto _ : State) ExportX(*O, Dir.File("bench.x"), true);
}
BENCHMARK(BM_ExportX)->Unit(benchmark::kMillisecond);

#ifdef KAV_HAVE_ASSIMP
// The same strip as the library's scene: one mesh per material, triangles,
// positions, normals and one texture coordinate per vertex.
std::unique_ptr<aiScene> BuildScene(const TVogObj& O) {
  auto S = std::make_unique<aiScene>();
  S->mRootNode = new aiNode("strip");
  S->mNumMeshes = MaterialsUsed;
  S->mMeshes = new aiMesh*[MaterialsUsed];
  S->mNumMaterials = MaterialsUsed;
  S->mMaterials = new aiMaterial*[MaterialsUsed];
  S->mRootNode->mNumMeshes = MaterialsUsed;
  S->mRootNode->mMeshes = new unsigned[MaterialsUsed];
  for (int32_t M = 0; M < MaterialsUsed; ++M) {
    auto* Mat = new aiMaterial;
    aiString Name(("mat" + std::to_string(M)).c_str());
    Mat->AddProperty(&Name, AI_MATKEY_NAME);
    aiString Tex(("mat" + std::to_string(M) + ".bmp").c_str());
    Mat->AddProperty(&Tex, AI_MATKEY_TEXTURE_DIFFUSE(0));
    S->mMaterials[M] = Mat;
    S->mRootNode->mMeshes[M] = static_cast<unsigned>(M);

    // The 1-based face run of material M: 1 to 25000 for M = 0, and 75001 to 100000 for M = 3.
    const int32_t First = M * FaceCount / MaterialsUsed + 1, Last = (M + 1) * FaceCount / MaterialsUsed;
    // M = 0 gives vertices 1 to 50002; for M = 3, HiV is clamped to 200000, so the range is 150001
    // to 200000.
    const int32_t LoV = 2 * (First - 1) + 1, HiV = std::min(2 * Last + 2, O.Dots.Count);
    auto* Mesh = new aiMesh;
    Mesh->mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
    Mesh->mMaterialIndex = static_cast<unsigned>(M);
    // The last mesh adds two vertices for vertices 1 and 2, which its closing triangle uses; each
    // mesh ends up with 50002.
    Mesh->mNumVertices = static_cast<unsigned>(HiV - LoV + 1 + (M == MaterialsUsed - 1 ? 2 : 0));
    Mesh->mVertices = new aiVector3D[Mesh->mNumVertices];
    Mesh->mNormals = new aiVector3D[Mesh->mNumVertices];
    Mesh->mTextureCoords[0] = new aiVector3D[Mesh->mNumVertices];
    Mesh->mNumUVComponents[0] = 2;
    for (unsigned V = 0; V < Mesh->mNumVertices; ++V) {
      // Past the range, V maps back to the start: for M = 3, HiV - LoV = 49999, so V = 50000 reads
      // vertex 1 and V = 50001 reads vertex 2.
      const int32_t Src = V <= static_cast<unsigned>(HiV - LoV) ? LoV + static_cast<int32_t>(V) : static_cast<int32_t>(V) - (HiV - LoV);
      const TDotRec& D = O.Dots.Dots[static_cast<size_t>(Src)];
      Mesh->mVertices[V] = aiVector3D(D.X, D.Y, D.Z);
      Mesh->mNormals[V] = aiVector3D(0, 1, 0);
      Mesh->mTextureCoords[0][V] = aiVector3D(static_cast<float>(V % 2), static_cast<float>((V / 2) % 2), 0);
    }
    Mesh->mNumFaces = static_cast<unsigned>(2 * (Last - First + 1));
    Mesh->mFaces = new aiFace[Mesh->mNumFaces];
    unsigned Out = 0;
    for (int32_t F = First; F <= Last; ++F) {
      const unsigned A = static_cast<unsigned>(2 * (F - First));
      const unsigned N = Mesh->mNumVertices;
      // Local indices split each quad in the same corner order as BuildMesh; the first face gives
      // (0, 1, 3) and (0, 3, 2).
      const unsigned Tri[2][3] = {{A, A + 1, (A + 3) % N}, {A, (A + 3) % N, (A + 2) % N}};
      for (const auto& T : Tri) {
        aiFace& Face = Mesh->mFaces[Out++];
        Face.mNumIndices = 3;
        Face.mIndices = new unsigned[3]{T[0], T[1], T[2]};
      }
    }
    S->mMeshes[M] = Mesh;
  }
  return S;
}

void AssimpExport(benchmark::State& State, const char* Format, const char* File) {
  TTempDir Dir;
  auto O = BuildMesh();
  // The scene is built once, outside the timed loop, so only the library's Export is measured.
  const auto Scene = BuildScene(*O);
  Assimp::Exporter Exporter;
  for (auto _ : State) {
    // On the first failure the benchmark reports the library's error and stops.
    if (Exporter.Export(Scene.get(), Format, Dir.File(File)) != AI_SUCCESS) {
      State.SkipWithError(Exporter.GetErrorString());
      break;
    }
  }
}
void BM_AssimpExport3DS(benchmark::State& State) { AssimpExport(State, "3ds", "assimp.3ds"); }
void BM_AssimpExportX(benchmark::State& State) { AssimpExport(State, "x", "assimp.x"); }
BENCHMARK(BM_AssimpExport3DS)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AssimpExportX)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

BENCHMARK_MAIN();
