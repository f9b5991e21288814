// The export mesh: a vertex pool that welds nearby vertices (tdot), the face
// list over it (tsurf) and the two bound together (Tvog). The block map's
// export capture fills it; the 3DS and DirectX writers read it.
// Every index counts from 1; element 0 of each array exists and is never used.
#pragma once

#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "view/uvector.h"

// One vertex of the pool.
struct TDotRec {
  bool Used = false;  // true for every appended vertex
  float X = 0, Y = 0, Z = 0;
};

// A per-vertex normal record; ComputeNormals zeroes those of used vertices.
struct TDotNormal {
  float X = 0, Y = 0, Z = 0, W = 0;
};

class tdot {
public:
  tdot();
  virtual ~tdot();
  tdot(const tdot&) = delete;
  tdot& operator=(const tdot&) = delete;

  // Reset, welding off (AllowDuplicates), tolerance back to 0.0024.
  virtual void Clear();
  // Resizes both arrays to NewCapacity + 1 records, keeping what fits and
  // zeroing the new ones; 0 frees them. Count is not changed.
  virtual void SetCapacity(int32_t NewCapacity);
  // Count and the weld range back to 0; the arrays stay allocated.
  void Reset();
  // The welded partner of V when welding is on, otherwise a new vertex.
  int32_t Add(const TVector3f& V);
  // The closest vertex of the weld range below the tolerance (Manhattan
  // distance; among equals the highest index), or -1.
  int32_t FindNear(const TVector3f& V) const;
  // Appends V (growing by 500 records when full) and returns its index.
  int32_t Append(const TVector3f& V);
  // The vertex, or (0, 0, 0) for an index outside 1..Count.
  void GetDot(int32_t Index, TVector3f& V) const;
  // Scales every vertex 1..Count, used or not.
  void Scale(float SX, float SY, float SZ);

  int32_t Count = 0;
  int32_t Capacity = 0;
  std::vector<TDotRec> Dots;
  std::vector<TDotNormal> Normals;
  float WeldTolerance = 0.0024f;
  bool AllowDuplicates = true;
  int32_t WeldFirst = 0, WeldLast = 0;

private:
  // The weld search looks only at vertices near V: a grid of cells two
  // tolerances wide, filled lazily with the vertices appended since the last
  // search. Anything that moves vertices (Scale) or renumbers them drops it.
  void DropWeldIndex() const;
  void UpdateWeldIndex() const;
  mutable std::unordered_map<uint64_t, std::vector<int32_t>> FWeldCells;
  mutable int32_t FWeldIndexed = 0;
  mutable float FWeldCellSize = 0;
};

// Texture coordinates of one face corner; the first three values are kept for
// the record's shape and read by nothing.
struct TSurfCorner {
  float Reserved[3] = {0, 0, 0};
  float U = 0, V = 0;
};

// One face: four corners in drawing order (three when V3 = V4).
struct TSurfRec {
  bool Used = false;
  int32_t V1 = 0, V2 = 0, V3 = 0, V4 = 0;
  // Corners[k] belongs to Vk, k = 1..4; Corners[0] is unused.
  std::array<TSurfCorner, 5> Corners{};
  float Normal[3] = {0, 0, 0};
  int32_t CornerCount = 0;
  int32_t TextureId = 0;  // the GL texture name of the face's colour texture, 0 = none
  int32_t Attr = 0;
};

class tsurf {
public:
  tsurf();
  tsurf(const tsurf&) = delete;
  tsurf& operator=(const tsurf&) = delete;

  // CurTextureId and CurAttr to 0, then Clear.
  void ResetAttributes();
  void Clear() { Count = 0; }
  void SetDots(tdot* D) { Dots = D; }
  // Adds a face over four vertex indices and returns its index; -1 (nothing
  // added) when any index is -1. The capture then writes the corners itself.
  int32_t AddFace(int32_t V1, int32_t V2, int32_t V3, int32_t V4);
  // Zeroes the pool's per-vertex normals and sets each used face's normal
  // from its first three corners.
  void ComputeNormals();

  tdot* Dots = nullptr;  // bound pool, not owned
  int32_t Count = 0;
  int32_t Capacity = 0;
  std::vector<TSurfRec> Faces;
  int32_t CurTextureId = 0, CurAttr = 0;
};

class Tvog {
public:
  Tvog();
  virtual ~Tvog() = default;
  Tvog(const Tvog&) = delete;
  Tvog& operator=(const Tvog&) = delete;

  void Reset() { Clear(); }
  void Clear();

  tdot Dots;
  tsurf Faces;
};

// Index arithmetic of the export units: raises ERangeError on overflow.
int32_t CheckedAdd(int32_t A, int32_t B);
