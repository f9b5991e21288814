// The renderer's pass of placed objects: the cells of the draw window that
// hold objects, found per chunk of the map, each drawn in the loop's order
// and state with the primitives outside the view volume left out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "blockmap/ublock3d.h"

class TObjectPass {
public:
  // Cells of one layer a chunk spans along x and y.
  static constexpr int ChunkSide = Tblock3d::ChunkSize;

  // Whether Draw stands for the model's object pass of Map: on GL itself,
  // for the map's own cells in their own places, outside export capture.
  static bool Applies(const Tblock3d& Map, bool Ghost);
  // The object pass of Map around Camera as the model's loop draws it: the
  // same cells in the same order, states, matrices and current values left.
  void Draw(const Tblock3d& Map, const TVector3f& Camera, bool WalkTransparent, bool Cull);
  // Triangles the last pass left out.
  size_t CulledTriangles() const { return FCulled; }
  // The model's loop drew the objects: it leaves nothing out.
  void NoteDrawnByModel() { FCulled = 0; }
  // Chunks whose cells were looked at again in the last pass: those the
  // model published a change of since they were last looked at.
  size_t RebuiltChunks() const { return FRebuilt; }
  void Release();

private:
  struct TChunk {
    // The model's revision of the chunk's objects when last looked at; 0, never.
    uint64_t Revision = 0;
    // The cells holding objects, row by row (y, then x).
    std::vector<std::pair<int, int>> Cells;
  };
  // Lays the chunks out anew for another map or another layout of its grids.
  void Sync(const Tblock3d& Map);
  const TChunk& ChunkAt(const Tblock3d& Map, int L, int CX, int CY);
  const Tblock3d* FMap = nullptr;
  uint64_t FLayout = 0;
  int FD0 = 0, FD1 = 0, FD2 = 0, FChunksX = 0, FChunksY = 0;
  std::vector<TChunk> FChunks;
  std::vector<std::pair<int, int>> FRow;
  size_t FCulled = 0, FRebuilt = 0;
};
