// The map renderer: draws a map model's passes (cells, placed objects,
// shadow volumes) from meshes and caches of its own, which it rebuilds from
// the changes the model publishes. It owns every GL object it makes; the
// model itself makes no GL call.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

#include "blockmap/ublock3d.h"

class TCellMeshes;
class TObjectPass;
class TShadowVolumes;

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

  // The frame's shadow pass of Map: lighting, blending and texturing off,
  // the volumes counted into the stencil (front faces, then back faces),
  // then the pixels in shadow multiplied by one minus Shade; texturing and
  // lighting on again. The volumes come from the captured ones
  // (ushadowvolumes.h) where they apply, else the model's loop emits them.
  void DrawShadows(const Tblock3d& Map, const TVector3f& Camera, bool WalkTransparent, const TVector3f& Shade);
  // Called in DrawShadows with "volumes" once the volume passes' state is
  // set, right before their first volume, and with "darken" once both
  // passes are drawn and their state is left, right before the darkening:
  // between the two, GL gets the volumes' fragments alone (a benchmark
  // counts them there).
  std::function<void(const char* Step)> OnShadowStep;
  // The translucent grey preview of Ghost added to the frame, its cell
  // (L, X, Y) drawn at (L + Layer, X + X0, Y + Y0); Ghost's draw offset is
  // zero afterwards.
  void DrawGhost(Tblock3d& Ghost, const TVector3f& Camera, int Layer, int X0, int Y0);

  // Bytes held by the cell meshes, and by the shadow volumes.
  size_t MeshBytes() const;
  size_t ShadowBytes() const;

  // Drops every mesh and cache (their GL objects with them, on the current
  // context); the next pass builds what it draws anew.
  void Release();

  // Each filled primitive of the placed objects that lies wholly outside the
  // view volume is left out, on GL itself: no fragment would come of it.
  bool CullObjects = true;
  // The volume passes send the captured volumes; off, the model's loop
  // emits them every pass.
  bool CacheShadowVolumes = true;
  // The volume passes leave out the chunks whose volumes lie wholly behind
  // the depth the frame drew before them, found by occlusion queries.
  bool LeaveOutHiddenVolumes = true;
  // Figures of the last passes, read by tests and benchmarks: the triangles
  // of objects the last object pass left out.
  size_t CulledObjectTriangles() const;

  // The block pass's meshes of many cells (umaprender_cells.h).
  TCellMeshes& Cells() { return *FCells; }
  // The object pass (uobjectpass.h).
  const TObjectPass& Objects() const { return *FObjects; }
  // The captured shadow volumes (ushadowvolumes.h).
  const TShadowVolumes& ShadowVolumes() const { return *FShadows; }
  TShadowVolumes& ShadowVolumes() { return *FShadows; }

private:
  std::unique_ptr<TCellMeshes> FCells;
  std::unique_ptr<TObjectPass> FObjects;
  std::unique_ptr<TShadowVolumes> FShadows;
  // What the model's loop hands on from cell to cell where it draws a pass.
  TShapeContext FShape;
  // One volume pass: from the captured volumes where they apply; the front
  // faces' pass finds what both leave out.
  void DrawShadowVolumes(const Tblock3d& Map, const TVector3f& Camera, bool WalkTransparent, bool FrontFaces);
};
