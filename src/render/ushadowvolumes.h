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
#include "view/ugldraw.h"

struct TGLRenderCalls;
namespace shadowvol {
class THiddenVolumes;
}
class TWorkers;

class TShadowVolumes {
public:
  TShadowVolumes();
  ~TShadowVolumes();
  TShadowVolumes(const TShadowVolumes&) = delete;
  TShadowVolumes& operator=(const TShadowVolumes&) = delete;

  // Where a volume pass may leave out the volumes of a chunk that lie
  // wholly behind the depth drawn so far: a fragment that fails the depth
  // test changes no stencil value under the volume passes' operations, so
  // the stencil is what drawing every volume makes of it. Never; Test:
  // found now by occlusion queries of bounds that hold each chunk's volumes
  // (the pass waits for their answers); AsTested: as the pass right before
  // found them, for the same view, where nothing that writes depth was drawn
  // since (the back faces' pass after the front faces').
  enum class TLeaveOut { Never, Test, AsTested };

  // One volume pass of Map around Camera, standing for the model's loop in
  // the shadow pass: the volumes count what the emitted ones count on every
  // surface of the window while nothing outside the box (the background
  // below the map) is darkened, and the pass leaves GL's current values and
  // the counted pushes as emitting leaves them. False, drawing nothing,
  // where it does not apply and the loop is to emit: walk transparency (its
  // cells change the depth test), a draw offset, export capture, not on GL
  // itself, inside a display list being compiled, an empty window.
  bool Draw(const Tblock3d& Map, const TVector3f& Camera, bool WalkTransparent, TLeaveOut LeaveOut = TLeaveOut::Never);
  // The queries wait for their answers, which costs about as much as
  // sending a few tens of thousands of volume triangles in both passes on
  // the software rasteriser: a pass asks only where the volumes it could
  // leave out hold this many triangles or more.
  size_t QueryMinTriangles = 32768;
  // Whether the last pass left out the volumes of chunk (L, CX, CY); of its
  // row Row (0 .. ChunkSize - 1, the cells of one y), whole or alone.
  bool LeftOut(int L, int CX, int CY) const;
  bool LeftOut(int L, int CX, int CY, int Row) const;

  // How many threads capture the chunks that changed, the calling one among
  // them: 1 captures them all on it; 0, as many as the machine runs at once.
  // The volumes are the same whatever the number.
  size_t CaptureThreads = 0;

  // The bytes of what chunk (L, CX, CY) keeps of its capture, field by
  // field (its triangles where they stay in memory); empty where it is not
  // kept. Two captures of the same cells for the same light and box give
  // the same bytes.
  std::vector<uint8_t> CapturedBytes(int L, int CX, int CY) const;

  // Bytes the captured volumes and their records hold.
  size_t Bytes() const;
  // Drops every captured chunk and its GL buffer (on the current context);
  // the next pass captures what it draws anew.
  void Release();

  // What the passes so far captured (chunks, their cells), and what the last
  // pass drew: its triangles sent from the arrays, doors captured anew,
  // cells emitted. Whether a chunk changed is read from its revision alone.
  // Of the last pass also: the chunks whose volumes it left out, and those
  // whose volumes were not all found in their hull (their bounds stand for
  // it); of the last pass that did not take what the pass before found:
  // the chunks it asked an occlusion query about, and those whose hull the
  // eye or the near plane met, asked about row by row (a chunk's doors
  // count as one row): the rows asked about and those drawn unasked. Of the
  // last pass also the rows of those chunks it left out.
  // A chunk that changed is captured for the view of its pass (the volumes
  // wholly outside it left out) and made whole in later passes, or at once
  // when another view meets it: after the last pass, the chunks kept for
  // their view alone (of the window's); so far, the chunks made whole (not
  // counted as captured).
  struct TStats {
    size_t ChunksCaptured = 0, CellsCaptured = 0;
    size_t ChunksForView = 0, ChunksMadeWhole = 0;
    size_t Triangles = 0, DoorsCaptured = 0, CellsEmitted = 0;  // the last pass
    size_t ChunksLeftOut = 0, ChunksUnhulled = 0;               // the last pass
    size_t RowsLeftOut = 0;                                     // the last pass
    size_t ChunksQueried = 0, ChunksAtEye = 0;                  // the last pass that tested
    size_t RowsQueried = 0, RowsAtEye = 0;                      // the last pass that tested
    size_t AskableTriangles = 0;  // of the volumes it could ask about: the last pass that tested
  };
  const TStats& Stats() const { return FStats; }

  struct TChunk;
  struct TCell;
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
  // When the last two passes began, and the time from the one before the
  // last to this one (a frame: front and back faces), in nanoseconds of the
  // monotonic clock: the chunks kept for the view are made whole within a
  // share of it.
  std::array<int64_t, 2> FPassStarts{};
  int64_t FPassPeriodNs = 0;
  // Whether the last pass captured a chunk for its view.
  bool FForViewLastPass = false;
  TStats FStats;
  // The shape state the pass's cells are captured and emitted through.
  TShapeContext FShape;
  std::unique_ptr<TGLRenderCalls> FCalls;
  // The chunks found hidden, and the queries that find them.
  std::unique_ptr<shadowvol::THiddenVolumes> FHidden;
  // The threads beside this one that capture chunks, made when first needed.
  std::unique_ptr<TWorkers> FWorkers;

  // What to draw: every chunk anew where the grids, the textures or the
  // bump mode changed; the window's chunks, the box their volumes are cut
  // to, each chunk captured again where its cells, the light or the box
  // changed, its doors captured anew; the chunks whose volumes can be left
  // out.
  void FollowRevisions(const Tblock3d& Map);
  void Gather(const Tblock3d& Map, TWindow& Win);
  void FitBox(const Tblock3d& Map, const TWindow& Win, const std::array<double, 3>& Eye);
  // A chunk whose cells, the light or the box changed is captured for the
  // view ToClip: the volumes wholly outside it left out, since they send no
  // fragment; a chunk kept so for another view is captured whole, and the
  // chunks kept for this view are made whole in later passes (not one that
  // takes what the pass before found hidden) while the pass's time for it
  // lasts.
  void CaptureChanged(const Tblock3d& Map, const TWindow& Win, const TGLMatrixD& ToClip, TLeaveOut LeaveOut);
  // Where chunk C's cells reach as drawn through Shape (in the cell pass's
  // modes); touches nothing but the chunk and Shape.
  void Reach(const Tblock3d& Map, TShapeContext& Shape, TChunk& C, int L, int CX, int CY) const;
  // Captures the chunk's volumes, those wholly outside the view of ToClip
  // left out where it is given; counted as captured where it Changed, else
  // as made whole.
  // Touches nothing but the chunk, Shape and CellsCaptured (the cells
  // counted as captured): chunks are captured on several threads at once.
  void Capture(const Tblock3d& Map, TShapeContext& Shape, TChunk& C, int L, int CX, int CY, const TGLMatrixD* ToClip,
               bool Changed, size_t& CellsCaptured) const;
  // Captures each chunk of Jobs, on as many lanes as CaptureThreads allows,
  // and stores them in their order: the volumes and the GL calls are those
  // of capturing them one after another.
  struct TCaptureJob {
    TChunk* C;
    int L, CX, CY;
    const TGLMatrixD* ToClip;
    bool Changed;
  };
  void CaptureAll(const Tblock3d& Map, const std::vector<TCaptureJob>& Jobs);
  size_t Lanes() const;
  // The lanes a batch of Jobs jobs runs on, the workers started where it
  // takes more than one.
  size_t StartWorkers(size_t Jobs);
  // Follows where each chunk of Jobs reaches, as CaptureAll captures them.
  void ReachAll(const Tblock3d& Map, const std::vector<TCaptureJob>& Jobs);
  // Sends a captured chunk's triangles to its GL buffer, where buffers serve.
  void Store(TChunk& C);
  void ListDirect(TWindow& Win) const;
  void CaptureDoors(const Tblock3d& Map, const TWindow& Win, const TVector3f& Entry);
  void FindHidden(const TWindow& Win, TLeaveOut LeaveOut, const std::array<double, 3>& Eye);
  // Sending it: the window's rows of each chunk from its arrays and its
  // doors (but for the chunks left out), then the cells that emit, in the
  // loop's order.
  void SendArrays(const TWindow& Win);
  void SendDirect(const Tblock3d& Map, const TWindow& Win, const TVector3f& Entry);
  // The state it leaves: what the last cells that set them left current.
  void Leave(const TWindow& Win, const TVector3f& Entry);
  // Drops a chunk's GL buffer.
  void Drop(TChunk& C);
};
