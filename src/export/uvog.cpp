// The vertex pool with its weld search, the face list and the mesh that binds
// them.
#include "export/uvog.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "raster/uerrors.h"

int32_t CheckedAdd(int32_t A, int32_t B) {
  int32_t R;
  if (__builtin_add_overflow(A, B, &R))
    throw ERangeError("Integer overflow: " + std::to_string(A) + " + " + std::to_string(B));
  return R;
}

namespace {
constexpr int32_t GrowStep = 500;
constexpr float DefaultWeldTolerance = 0.0024f;

// Capacity grows in steps of 500 records; the storage below it grows
// geometrically so that a large capture does not copy its arrays over and over.
template <typename T>
void ResizeRecords(std::vector<T>& V, size_t N) {
  if (N > V.capacity()) V.reserve(std::max(N, 2 * V.capacity()));
  V.resize(N);
}
}  // namespace

tdot::tdot() {
  SetCapacity(GrowStep);
  Clear();
}

tdot::~tdot() = default;

void tdot::Clear() {
  Reset();
  AllowDuplicates = true;
  WeldTolerance = DefaultWeldTolerance;
}

void tdot::SetCapacity(int32_t NewCapacity) {
  if (NewCapacity < 0) throw ERangeError("Vertex pool capacity " + std::to_string(NewCapacity));
  if (NewCapacity == Capacity) return;
  if (NewCapacity == 0) {
    DropWeldIndex();
    Capacity = 0;
    Dots = {};
    Normals = {};
    return;
  }
  // Records up to the new capacity keep their places; the index forgets
  // any it held beyond it.
  if (NewCapacity < FWeldIndexed) DropWeldIndex();
  const size_t N = static_cast<size_t>(NewCapacity) + 1;
  // resize keeps records 0..min(N, Capacity) and value-initialises the rest.
  ResizeRecords(Dots, N);
  ResizeRecords(Normals, N);
  Capacity = NewCapacity;
}

void tdot::Reset() {
  Count = 0;
  WeldFirst = 0;
  WeldLast = 0;
  DropWeldIndex();
}

int32_t tdot::Add(const TVector3f& V) {
  if (!AllowDuplicates) {
    const int32_t I = FindNear(V);
    if (I != -1) return I;
  }
  return Append(V);
}

namespace {
// Cell coordinate of one axis; far-away and non-finite values share the
// outermost cells, which only adds candidates that the distance test drops.
int64_t CellOf(float V, float Size) {
  const double C = std::floor(static_cast<double>(V) / Size);
  if (!(C > -1e15)) return -1000000000000000LL;
  if (C > 1e15) return 1000000000000000LL;
  return static_cast<int64_t>(C);
}

uint64_t Mix(uint64_t H) {
  H ^= H >> 30;
  H *= 0xBF58476D1CE4E5B9ull;
  H ^= H >> 27;
  H *= 0x94D049BB133111EBull;
  return H ^ (H >> 31);
}

uint64_t CellKey(int64_t X, int64_t Y, int64_t Z) {
  return Mix(Mix(Mix(static_cast<uint64_t>(X)) ^ static_cast<uint64_t>(Y)) ^ static_cast<uint64_t>(Z));
}
}  // namespace

void tdot::DropWeldIndex() const {
  FWeldCells.clear();
  FWeldIndexed = 0;
}

void tdot::UpdateWeldIndex() const {
  if (FWeldCellSize != 2 * WeldTolerance) {
    DropWeldIndex();
    // Two tolerances wide, so that rounding in the cell arithmetic can never
    // put a vertex within the tolerance two cells away.
    FWeldCellSize = 2 * WeldTolerance;
  }
  const int32_t Last = std::min(Count, Capacity);
  if (FWeldIndexed > Last) DropWeldIndex();
  for (int32_t I = FWeldIndexed + 1; I <= Last; ++I) {
    const TDotRec& D = Dots[static_cast<size_t>(I)];
    FWeldCells[CellKey(CellOf(D.X, FWeldCellSize), CellOf(D.Y, FWeldCellSize), CellOf(D.Z, FWeldCellSize))]
        .push_back(I);
  }
  FWeldIndexed = Last;
}

int32_t tdot::FindNear(const TVector3f& V) const {
  const int32_t Hi = std::min({WeldLast, Count, Capacity});
  const int32_t Lo = std::max(WeldFirst, 1);
  if (Hi < Lo || !(WeldTolerance > 0)) return -1;
  UpdateWeldIndex();
  // Within the tolerance in Manhattan distance means within half a cell on
  // each axis, so the 27 cells around V hold every candidate.
  float Best = WeldTolerance;
  int32_t Result = -1;
  const int64_t CX = CellOf(V.X, FWeldCellSize), CY = CellOf(V.Y, FWeldCellSize), CZ = CellOf(V.Z, FWeldCellSize);
  for (int64_t DX = -1; DX <= 1; ++DX)
    for (int64_t DY = -1; DY <= 1; ++DY)
      for (int64_t DZ = -1; DZ <= 1; ++DZ) {
        const auto It = FWeldCells.find(CellKey(CX + DX, CY + DY, CZ + DZ));
        if (It == FWeldCells.end()) continue;
        for (const int32_t I : It->second) {
          if (I < Lo || I > Hi) continue;
          const TDotRec& D = Dots[static_cast<size_t>(I)];
          if (!D.Used) continue;
          const float Dist = ManhattanCapped(D.X, D.Y, D.Z, V.X, V.Y, V.Z, WeldTolerance);
          // The closest wins; among equals the highest index.
          if (Dist < Best || (Dist == Best && Result != -1 && I > Result)) {
            Best = Dist;
            Result = I;
          }
        }
      }
  return Result;
}

int32_t tdot::Append(const TVector3f& V) {
  if (Count >= Capacity) SetCapacity(CheckedAdd(Capacity, GrowStep));
  Count = CheckedAdd(Count, 1);
  Dots[Count] = TDotRec{true, V.X, V.Y, V.Z};
  if (WeldFirst == 0) WeldFirst = 1;
  if (WeldLast < Count) WeldLast = Count;
  return Count;
}

void tdot::GetDot(int32_t Index, TVector3f& V) const {
  if (Index < 1 || Index > Count) {
    V = TVector3f{};
    return;
  }
  const TDotRec& D = Dots[Index];
  V = TVector3f{D.X, D.Y, D.Z};
}

void tdot::Scale(float SX, float SY, float SZ) {
  DropWeldIndex();
  for (int32_t I = 1; I <= Count; ++I) {
    Dots[I].X *= SX;
    Dots[I].Y *= SY;
    Dots[I].Z *= SZ;
  }
}

tsurf::tsurf() {
  Capacity = GrowStep;
  Faces.resize(static_cast<size_t>(Capacity) + 1);
  ResetAttributes();
}

void tsurf::ResetAttributes() {
  CurTextureId = 0;
  CurAttr = 0;
  Clear();
}

int32_t tsurf::AddFace(int32_t V1, int32_t V2, int32_t V3, int32_t V4) {
  if (V1 == -1 || V2 == -1 || V3 == -1 || V4 == -1) return -1;
  auto Fill = [&](TSurfRec& F) {
    F.Used = true;
    F.V1 = V1;
    F.V2 = V2;
    F.V3 = V3;
    F.V4 = V4;
    F.CornerCount = V3 == V4 ? 3 : 4;
    F.TextureId = CurTextureId;
    F.Attr = CurAttr;
  };
  if (Count >= Capacity) {
    // A face never marked used is taken again before the list grows.
    for (int32_t I = 1; I <= Count; ++I) {
      if (Faces[I].Used) continue;
      Fill(Faces[I]);
      return I;
    }
    Capacity = CheckedAdd(Capacity, GrowStep);
    ResizeRecords(Faces, static_cast<size_t>(Capacity) + 1);
  }
  Count = CheckedAdd(Count, 1);
  TSurfRec& F = Faces[Count];
  Fill(F);
  static constexpr float DefaultUV[5][2] = {{0, 0}, {0, 0}, {0, 1}, {1, 1}, {1, 0}};
  for (int K = 1; K <= 4; ++K) {
    F.Corners[K].U = DefaultUV[K][0];
    F.Corners[K].V = DefaultUV[K][1];
  }
  return Count;
}

void tsurf::ComputeNormals() {
  if (Dots) {
    for (int32_t I = 1; I <= Dots->Count; ++I)
      if (Dots->Dots[I].Used) Dots->Normals[I] = TDotNormal{};
  }
  TVector3f P1, P2, P3;
  for (int32_t I = 1; I <= Count; ++I) {
    TSurfRec& F = Faces[I];
    if (!F.Used) continue;
    if (Dots) {
      Dots->GetDot(F.V1, P1);
      Dots->GetDot(F.V2, P2);
      Dots->GetDot(F.V3, P3);
    } else {
      P1 = P2 = P3 = TVector3f{};
    }
    TriangleNormal(F.Normal[0], F.Normal[1], F.Normal[2], P1.X, P1.Y, P1.Z, P2.X, P2.Y, P2.Z, P3.X, P3.Y, P3.Z);
  }
}

Tvog::Tvog() {
  Faces.SetDots(&Dots);
  Dots.AllowDuplicates = false;
  Reset();
}

void Tvog::Clear() {
  Dots.Reset();
  Faces.Clear();
}
