// The renderer's pass of placed objects: the cells of the draw window that
// hold objects, found per chunk of the map, each drawn in the loop's order
// and state. A cell's objects are captured once, placed by their matrices
// into the chunk's vertex arrays with the state steps between their runs,
// and drawn from them; cells wholly outside the view volume draw nothing.
// Cells whose drawing follows the view (billboards) or the sway while it
// moves, and cells the capture cannot reproduce, are drawn by the plant
// drawer every pass, in their place in the order.
#pragma once

#include <GL/gl.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "blockmap/ublock3d.h"
#include "render/uchunkcache.h"
#include "render/uobjectcapture.h"

class TObjectPass {
public:
  // Cells of one layer a chunk spans along x and y.
  static constexpr int ChunkSide = Tblock3d::ChunkSize;

  TObjectPass();
  ~TObjectPass();
  TObjectPass(const TObjectPass&) = delete;
  TObjectPass& operator=(const TObjectPass&) = delete;

  // Whether Draw stands for the model's object pass of Map: on GL itself,
  // for the map's own cells in their own places, outside export capture.
  static bool Applies(const Tblock3d& Map, bool Ghost);
  // The object pass of Map around Camera as the model's loop draws it: the
  // same cells in the same order, states, matrices and current values left.
  // With Cull, what lies wholly outside the view volume is left out.
  void Draw(const Tblock3d& Map, const TVector3f& Camera, bool WalkTransparent, bool Cull);
  // Triangles the last pass left out: of captured cells outside the view,
  // and of the primitives outside it that the drawer sent.
  size_t CulledTriangles() const { return FCulled; }
  // The model's loop drew the objects: it leaves nothing out.
  void NoteDrawnByModel() { FCulled = 0; }
  // Chunks whose cells were looked at (and captured) again in the last
  // pass: those the model published a change of since they were last
  // looked at, of their objects or of the cells their objects stand on.
  size_t RebuiltChunks() const { return FRebuilt; }
  // In the last pass: cells captured, and cells drawn by the plant drawer.
  size_t CapturedCells() const { return FCaptured; }
  size_t DrawnCells() const { return FDrawnLive; }
  // Draw calls of captured runs in the last pass.
  size_t Draws() const { return FDraws; }
  // Bytes held by the captured chunks.
  size_t Bytes() const;
  // Drops every chunk and its GL buffers (on the current context).
  void Release();

  struct TChunk;
  struct TCalls;

private:
  struct TAt;
  struct TFrame;
  // Lays the chunks out anew for another map, another layout of its grids,
  // another plant drawer or object store, or other plant textures or sway.
  void Sync(const Tblock3d& Map);
  TChunk& ChunkAt(const Tblock3d& Map, int L, int CX, int CY);
  void Build(const Tblock3d& Map, TChunk& C, int L, int CX, int CY);
  void Upload(TChunk& C);
  void Drop(TChunk& C);
  static bool Clips(const TGLMatrixD& ToClip, const TChunk& C, const TObjectBatch& B);
  // A pass: the state the loop opens with; what to draw (the window and the
  // view, and the cells of each band of rows from its chunks, captured again
  // where the model's revisions changed); sending it (a cell's captured
  // runs, or its drawing by the drawer, and the runs not drawn yet); and the
  // state the loop leaves after its last cell.
  void Open(TFrame& F);
  void Look(TFrame& F, const TVector3f& Camera);
  void Band(TFrame& F, int L, int QY);
  void Send(TFrame& F, int L, const TAt& At);
  void Play(TFrame& F, const TAt& At);
  void DrawLive(TFrame& F, int L, int X, int Y);
  void Flush(TFrame& F);
  void Close(TFrame& F);
  const Tblock3d* FMap = nullptr;
  uint64_t FLayout = 0;
  const void* FPlants = nullptr;
  const void* FStore = nullptr;
  std::array<GLuint, 8> FPlantTextures{};
  float FSwayX = 0, FSwayZ = 0;
  // The sway moved in the last two passes: the trees are drawn every pass.
  bool FSwaying = false, FSwayMoved = false;
  int FD0 = 0, FD1 = 0, FD2 = 0;
  TChunkCache<TChunk> FChunks;
  std::unique_ptr<TCalls> FCalls;
  TGLStateRun FRun;
  // The chunk the arrays point at in this pass, if any.
  const TChunk* FPointed = nullptr;
  size_t FCulled = 0, FRebuilt = 0, FCaptured = 0, FDrawnLive = 0, FDraws = 0;
};
