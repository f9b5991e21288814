// The hidden volumes of the shadow pass (ushadowvolumes.h): a convex hull
// of each chunk's volumes (the boxes of the faces they are thrown from,
// swept along the shadow vector), and the chunks whose hulls lie wholly
// outside the view or behind the depth drawn so far, found by occlusion
// queries, so that the pass can leave out their volumes with the stencil
// unchanged.
#pragma once

#include <GL/gl.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "render/ushadowgeometry.h"
#include "render/ushadowvolumes.h"

struct TGLRenderCalls;

namespace shadowvol {

// Whether point P lies in box B swept along D: in B + t D for some t in
// [0, 1] (the box's slabs give an interval of t on each axis), B widened by
// Tol on each side.
bool InSweep(const std::array<double, 6>& B, const std::array<double, 3>& D, const double* P, double Tol = 0);

// Whether the corners of Triangles (three floats each) from float From to
// float To lie in box B swept along D, up to their rounding.
bool SweepHolds(const std::array<double, 6>& B, const std::array<double, 3>& D, const std::vector<float>& Triangles,
                size_t From, size_t To);

// The parts of a chunk that are asked about apart where its whole hull
// cannot be: its rows, and its doors as part KDoorsPart (bit KDoorsPart of
// a mask of parts); KWholeChunk names the whole chunk.
constexpr int KDoorsPart = KSide, KParts = KSide + 1, KWholeChunk = -1;

// What holds the volumes of a chunk, and what the passes found of them.
struct THullRecord {
  // Where its triangles lie (min x, y, z, max x, y, z; empty: min above max).
  std::array<double, 6> Bounds{};
  // Where its doors' triangles lie as this pass captured them.
  std::array<double, 6> DoorBounds{};
  // A convex hull of its volumes: where the faces they are thrown from lie
  // (of each row of cells, of the doors as this pass captured them), swept
  // along its layer's shadow vector; whether every corner of the row's
  // triangles (of the doors') was found inside it. Not found: its bounds
  // stand for it.
  std::array<std::array<double, 6>, KSide> RowCasters{};
  std::array<double, 6> DoorCasters{};
  std::array<double, 3> Sweep{};
  uint16_t RowsHulled = 0;
  bool DoorsHulled = true;
  // The pass that last left its volumes out; the pass that last found them
  // wholly behind the depth or outside the view, with what holds them: the
  // box that bounds them where they lay outside it, else the hull queried
  // (its box and sweep).
  uint64_t LeftOutPass = 0, HiddenPass = 0;
  std::array<double, 6> HiddenBox{};
  std::array<double, 3> HiddenSweep{};
  bool HiddenOutside = false;
  // The parts the pass sends (the window's rows, and the doors where it
  // has any), and the triangles of each part; set by the pass before it asks.
  uint32_t PartsInWindow = 0;
  std::array<uint32_t, KParts> PartTriangles{};
  // The parts whose volumes pass PartsPass leaves out; the parts the pass
  // HiddenPartsPass found behind the depth, with the hulls queried (each
  // swept along HiddenPartSweep).
  uint64_t PartsPass = 0, HiddenPartsPass = 0;
  uint32_t PartsLeftOut = 0, HiddenParts = 0;
  std::array<std::array<double, 6>, KParts> HiddenPartBox{};
  std::array<double, 3> HiddenPartSweep{};
};

// Finds, pass by pass, the chunks whose volumes can be left out, and keeps
// the query names and the view of the pass that last asked.
class THiddenVolumes {
public:
  // What a pass found: the chunks left out, those whose volumes were not
  // all in their hull, those asked about and those whose hull the eye or
  // the near plane met (asked about part by part); of the parts of those:
  // the parts left out, asked about and drawn unasked.
  struct TCounts {
    size_t LeftOut = 0, Unhulled = 0, Queried = 0, AtEye = 0;
    size_t PartsLeftOut = 0, PartsQueried = 0, PartsAtEye = 0;
    // The triangles of the volumes that could be asked about.
    size_t AskableTriangles = 0;
  };
  // Marks the chunks of pass Pass (in the loop's order) whose volumes lie
  // wholly outside the view or behind the depth drawn so far, as LeaveOut
  // allows, around the eye Eye, on the current context. Queries are made
  // only where what they could leave out holds MinTriangles or more.
  TCounts Find(const std::vector<THullRecord*>& Chunks, TShadowVolumes::TLeaveOut LeaveOut,
               const std::array<double, 3>& Eye, uint64_t Pass, const TGLRenderCalls& Calls, size_t MinTriangles);
  // Drops the query names (on the current context); the next pass asks anew.
  void Release(const TGLRenderCalls& Calls);

private:
  // A box swept along a vector, to ask about for a chunk or a part of it.
  struct THullQuery {
    std::array<double, 6> Box;
    std::array<double, 3> Sweep;
    THullRecord* Chunk;
    int Part;
  };
  // Turn: how the view turns the hulls' faces (ViewTurn), 0 to draw them all.
  void Query(const std::vector<THullQuery>& Hulls, uint64_t Pass, const TGLRenderCalls& Calls, int Turn, TCounts& Found);
  // At least N query names.
  void Reserve(size_t N, const TGLRenderCalls& Calls);
  std::vector<GLuint> FNames;
  // The pass that last tested which chunks to leave out, and its view.
  uint64_t FTestedPass = 0;
  TGLMatrixD FTestedClip{};
};

}  // namespace shadowvol
