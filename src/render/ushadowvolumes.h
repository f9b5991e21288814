// The renderer's shadow-volume pass: what the cells of a chunk (ChunkSize x
// ChunkSize cells of one storage layer) emit in the shadow pass, captured
// once, placed by their cell matrices on the CPU, cut to a box that holds
// every surface of the draw window and the eye and closed there, walls that
// cancel in pairs left out, and sent again from vertex arrays, the window's
// cells of a chunk as ranges of its rows. A chunk is captured again when the
// model publishes a change of its cells, or the light or the box changes;
// swinging doors are captured anew every pass, and cells the capture cannot
// reproduce emit every pass as the model's loop emits them.
#pragma once

#include <GL/gl.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "blockmap/ublock3d.h"
#include "render/uchunkcache.h"

class TShadowVolumes {
public:
  TShadowVolumes();
  ~TShadowVolumes();
  TShadowVolumes(const TShadowVolumes&) = delete;
  TShadowVolumes& operator=(const TShadowVolumes&) = delete;

  // One volume pass of Map around Camera, standing for the model's loop in
  // the shadow pass: the volumes count what the emitted ones count on every
  // surface of the window while nothing outside the box (the background
  // below the map) is darkened, and the pass leaves GL's current values and
  // the counted pushes as emitting leaves them. False, drawing nothing,
  // where it does not apply and the loop is to emit: walk transparency (its
  // cells change the depth test), a draw offset, export capture, not on GL
  // itself, inside a display list being compiled, an empty window.
  bool Draw(const Tblock3d& Map, const TVector3f& Camera, bool WalkTransparent);

  // Bytes the captured volumes and their records hold.
  size_t Bytes() const;
  // Drops every captured chunk and its GL buffer (on the current context);
  // the next pass captures what it draws anew.
  void Release();

  // What the passes so far captured (chunks, their cells), and what the last
  // pass drew: its triangles sent from the arrays, doors captured anew,
  // cells emitted. Whether a chunk changed is read from its revision alone.
  struct TStats {
    size_t ChunksCaptured = 0, CellsCaptured = 0;
    size_t Triangles = 0, DoorsCaptured = 0, CellsEmitted = 0;  // the last pass
  };
  const TStats& Stats() const { return FStats; }

  struct TChunk;
  struct TCell;
  struct TCalls;
  struct TWindow;

private:
  TChunkCache<TChunk> FChunks;
  uint64_t FLayout = 0, FTextures = 0;
  bool FBump = false, FAny = false;
  // What the chunks' volumes were captured for: the light and the box
  // (min x, y, z, max x, y, z) they are cut to; Stamp moves on with either.
  TVector3f FLight{};
  std::array<double, 6> FBaseBox{}, FBox{};
  uint64_t FStamp = 0;
  TStats FStats;
  // The shape state the pass's cells are captured and emitted through.
  TShapeContext FShape;
  std::unique_ptr<TCalls> FCalls;

  // What to draw: every chunk anew where the grids, the textures or the
  // bump mode changed; the window's chunks, the box their volumes are cut
  // to, and each chunk captured again where its cells, the light or the
  // box changed.
  void FollowRevisions(const Tblock3d& Map);
  void Gather(const Tblock3d& Map, TWindow& Win);
  void FitBox(const Tblock3d& Map, const TWindow& Win, const std::array<double, 3>& Eye);
  void CaptureChanged(const Tblock3d& Map, const TWindow& Win);
  void Reach(const Tblock3d& Map, TChunk& C, int L, int CX, int CY);
  void Capture(const Tblock3d& Map, TChunk& C, int L, int CX, int CY);
  // Sending it: the window's rows of each chunk from its arrays, then the
  // doors and the cells that emit, in the loop's order.
  void SendArrays(const TWindow& Win);
  void SendDirect(const Tblock3d& Map, const TWindow& Win, const TVector3f& Entry);
  // The state it leaves: what the last cells that set them left current.
  void Leave(const TWindow& Win, const TVector3f& Entry);
  // Drops a chunk's GL buffer.
  void Drop(TChunk& C);
};
