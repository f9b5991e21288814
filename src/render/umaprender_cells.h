// The renderer's block pass: the cells of a chunk (ChunkSize x ChunkSize
// cells of one storage layer) captured from the shape code once, placed by
// their cell matrices on the CPU into one vertex array per texture, and drawn
// as about one draw per texture and chunk in view. Rebuilt from the model's
// change revisions; what a capture cannot reproduce, and swinging doors, are
// emitted every pass as the model's loop emits them.
#pragma once

#include <GL/gl.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "blockmap/ublock3d.h"
#include "render/uchunkcache.h"

class TCellMeshes {
public:
  TCellMeshes();
  ~TCellMeshes();
  TCellMeshes(const TCellMeshes&) = delete;
  TCellMeshes& operator=(const TCellMeshes&) = delete;

  // The plain block pass of Map (no walk transparency, ghost, offset, bump
  // mode, export or recording): false, drawing nothing, where it does not
  // apply and the model's loop is to draw.
  bool Draw(const Tblock3d& Map, const TVector3f& Camera);

  size_t Bytes() const;
  // Drops every chunk and its GL buffer (on the current context).
  void Release();

  // What the passes so far did: cells captured to build chunks, chunks
  // built; and in the last pass the chunks drawn, the draw calls and the
  // cells emitted. Whether a chunk changed is read from its revision alone.
  struct TStats {
    size_t CellsCaptured = 0, ChunksBuilt = 0;
    size_t ChunksDrawn = 0, Draws = 0, CellsEmitted = 0;  // the last pass
    size_t Triangles = 0;      // of the meshes and doors, in the last pass
    size_t DoorsCaptured = 0;  // swinging doors captured in the last pass
    size_t DoorsTurned = 0;    // and those only turned by the phase, placed from a capture
  };
  const TStats& Stats() const { return FStats; }

  struct TChunk;
  struct TCalls;
  // What a texture can give the alpha test: whether it is complete, and its
  // texels' greatest alpha.
  struct TTextureAlpha {
    bool Complete = false;
    uint8_t Highest = 255;
  };

private:
  // What a pass draws (Plan) and what GL holds as it sends it.
  struct TPlan;
  struct TSend;

  TChunkCache<TChunk> FChunks;
  std::unique_ptr<TCalls> FCalls;
  uint64_t FLayout = 0, FTextures = 0;
  TStats FStats;
  // What each texture can give the alpha test, for the textures' revision
  // the chunks were built in.
  std::unordered_map<GLuint, TTextureAlpha> FTextureAlpha;
  // The shape state the pass's cells are captured and emitted through.
  TShapeContext FShape;

  TChunk& Chunk(const Tblock3d& Map, int L, int CX, int CY);
  void Build(const Tblock3d& Map, TChunk& C, int L, int CX, int CY);
  void Upload(TChunk& C);
  void Drop(TChunk& C);
  const TTextureAlpha& TextureAlpha(GLuint Texture);

  // What to draw: the chunks and their rows in the window and the view, in
  // the order they are sent, the doors to place and the cells to emit.
  void Plan(const Tblock3d& Map, const TVector3f& Camera, TPlan& P);
  // Sending it: the chunks' ranges, the doors in their phase, the emitted cells.
  void SendChunks(const TPlan& P, TSend& S);
  void SendDoors(const Tblock3d& Map, TPlan& P, TSend& S);
  void SendEmitted(const Tblock3d& Map, TPlan& P);
  // The state it leaves: what the model's loop leaves current after the window.
  void Leave(const Tblock3d& Map, const TPlan& P);
};
