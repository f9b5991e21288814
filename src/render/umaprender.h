// The map renderer: draws a map model's passes (cells, placed objects,
// shadow volumes) from meshes and caches of its own, which it rebuilds from
// the changes the model publishes. It owns every GL object it makes; the
// model itself makes no GL call.
#pragma once

#include <cstddef>
#include <memory>

#include "blockmap/ublock3d.h"

class TCellMeshes;

class TMapRenderer {
public:
  TMapRenderer();
  ~TMapRenderer();
  TMapRenderer(const TMapRenderer&) = delete;
  TMapRenderer& operator=(const TMapRenderer&) = delete;

  // One pass of Map as Tblock3d::Draw draws it with Pass: the same window,
  // passes, order and GL state.
  void Draw(const Tblock3d& Map, const TVector3f& Camera, const Tblock3d::TDrawPass& Pass, bool WalkTransparent,
            bool Ghost);

  // Bytes held by the cell meshes, and by the shadow volumes.
  size_t MeshBytes() const;
  size_t ShadowBytes() const;

  // Drops every mesh and cache (their GL objects with them, on the current
  // context); the next pass builds what it draws anew.
  void Release();

  // The block pass's meshes of many cells (umaprender_cells.h).
  TCellMeshes& Cells() { return *FCells; }

private:
  std::unique_ptr<TCellMeshes> FCells;
};
