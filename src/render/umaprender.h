// The map renderer: draws a map model's passes (cells, placed objects,
// shadow volumes) from meshes and caches of its own, which it rebuilds from
// the changes the model publishes. It owns every GL object it makes; the
// model itself makes no GL call.
#pragma once

#include <cstddef>
#include <memory>

#include "blockmap/ublock3d.h"

class TObjectPass;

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

  // Each filled primitive of the placed objects that lies wholly outside the
  // view volume is left out, on GL itself: no fragment would come of it.
  bool CullObjects = true;
  // Figures of the last passes, read by tests and benchmarks: the triangles
  // of objects the last object pass left out.
  size_t CulledObjectTriangles() const;

private:
  std::unique_ptr<TObjectPass> FObjects;
};
