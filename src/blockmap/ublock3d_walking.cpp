// Walking: the cell of a world position, the walkable height of a point of a
// cell by block type, the ground under it and one collision-tested step.
#include <cmath>
#include <string>

#include "blockmap/ublock3d.h"

namespace {
// Bilinear height of a cell from corners in the order (A, B, C, D), in cell
// units (-1..+1); A sits at (0, 1), B at (0, 0), C at (1, 0), D at (1, 1).
float Bilinear(float A, float B, float C, float D, float FX, float FZ) {
  // P runs along the FZ=0 edge from B to C and Q along the FZ=1 edge from A to D, then the two are
  // blended by FZ. FX=0.5 and FZ=0 give (B+C)/2.
  const float P = B + (C - B) * FX;
  const float Q = A + (D - A) * FX;
  return P + (Q - P) * FZ;
}

float PlainHeight(const TBlockCell& C, float FX, float FZ) {
  return Bilinear(C.Heights[1], C.Heights[2], C.Heights[3], C.Heights[4], FX, FZ);
}

// The corners turned by the cell's direction; directions outside 0..3 wrap.
float RotatedHeight(const TBlockCell& C, float FX, float FZ) {
  // C++ % keeps the sign, so direction -1 gives -1 and becomes 3. Each step turns the corner list
  // by one place.
  int D = static_cast<int>(C.Direction()) % 4;
  if (D < 0) D += 4;
  const float* H = C.Heights;
  switch (D) {
    case 1:
      return Bilinear(H[4], H[1], H[2], H[3], FX, FZ);
    case 2:
      return Bilinear(H[3], H[4], H[1], H[2], FX, FZ);
    case 3:
      return Bilinear(H[2], H[3], H[4], H[1], FX, FZ);
    default:
      return Bilinear(H[1], H[2], H[3], H[4], FX, FZ);
  }
}

// World height of cell-unit height R in storage layer L.
float World(float R, int L) { return R / 2 + static_cast<float>(L - 1) + 0.5f; }

// Above 0 the height sinks by FallStep on each call; at 0 or below it stays put.
float Falling(float H) { return H > 0 ? H - Tblock3d::FallStep : H; }

bool IsPlainSlope(int T) {
  return T == 2 || T == 4 || T == 5 || T == 20 || T == 22 || T == 23 || T == 218 || T == 219;
}

int TruncToCell(float V, const char* What) {
  // Truncating in double lets the value be compared with the int range without undefined
  // behaviour. NaN fails both comparisons and also throws.
  const double T = std::trunc(static_cast<double>(V));
  if (!(T >= -2147483648.0 && T <= 2147483647.0))
    throw ERangeError(std::string("Range check error: ") + What + " coordinate does not fit a cell index");
  return static_cast<int>(T);
}
}  // namespace

void Tblock3d::PointToCell(const TVector3f& Pos, int& X, int& Layer, int& Y, float& FracX, float& FracLayer,
                           float& FracY) {
  X = TruncToCell(Pos.X, "x");
  const int LayerBase = TruncToCell(Pos.Y, "height");
  // LayerBase + 1 would overflow, so the largest int is turned away here.
  if (LayerBase == INT32_MAX) throw ERangeError("Range check error: height coordinate does not fit a layer index");
  Layer = LayerBase + 1;
  Y = TruncToCell(Pos.Z, "z");
  FracX = Pos.X - static_cast<float>(X);
  // Truncation goes toward zero, so fractions can be negative. Y=2.3 gives layer 3 and FracLayer
  // -0.7; X=-0.5 gives cell 0 and FracX -0.5.
  FracLayer = Pos.Y - static_cast<float>(Layer);
  FracY = Pos.Z - static_cast<float>(Y);
}

float Tblock3d::SurfaceHeight(int X, int L, int Y, int BlockType, float FX, float, float FZ, float H,
                              bool& Passable) const {
  const TBlockCell& C = Map.Cell(L, X, Y);
  // D is truncated but not wrapped, so only 0 to 3 can match the side tests below; any other value
  // passes.
  const int D = static_cast<int>(C.Direction());
  auto Blocked = [&]() {
    Passable = false;
    return H;
  };
  switch (BlockType) {
    // An empty cell rests on the sloped surface of the block below if that block is one of the
    // listed types; in layer 1, or over an empty or other block, it falls.
    case 0: {
      if (L <= 1) return Falling(H);
      const TBlockCell& Below = Map.Cell(L - 1, X, Y);
      if (Below.BlockType <= 0) return Falling(H);
      if (Below.BlockType == 3) return World(RotatedHeight(Below, FX, FZ), L - 1);
      switch (Below.BlockType) {
        case 2: case 4: case 5: case 22: case 23: case 218: case 219:
          return World(PlainHeight(Below, FX, FZ), L - 1);
        default:
          return Falling(H);
      }
    }
    case 1: {
      // The floor sits 0.125 above the layer bottom. A lower H snaps up to it, and a higher H
      // sinks by at most FallStep per call.
      const float F = static_cast<float>(L - 1) + 0.125f;
      if (H < F) return F;
      if (H > F + FallStep) return H - FallStep;
      return H;
    }
    case 3:
    case 21:
      return World(RotatedHeight(C, FX, FZ), L);
    case 7:
    case 215:
      // Blocked clears Passable and returns H unchanged.
      return Blocked();
    // One half of the cell, chosen by direction, is solid; for D=0, FZ=0.3 is blocked.
    case 8: case 10: case 11: case 13:
      if ((D == 0 && FZ < 0.5f) || (D == 1 && FX > 0.5f) || (D == 2 && FZ > 0.5f) || (D == 3 && FX < 0.5f))
        return Blocked();
      return H;
    // One quarter of the cell, chosen by direction, is solid.
    case 9: case 12:
      if ((D == 0 && FX > 0.5f && FZ < 0.5f) || (D == 1 && FX > 0.5f && FZ > 0.5f) ||
          (D == 2 && FX < 0.5f && FZ > 0.5f) || (D == 3 && FX < 0.5f && FZ < 0.5f))
        return Blocked();
      return H;
    // A strip 0.25 wide along one side is solid.
    case 214: case 216:
      if ((D == 0 && FZ < 0.25f) || (D == 1 && FX > 0.75f) || (D == 2 && FZ > 0.75f) || (D == 3 && FX < 0.25f))
        return Blocked();
      return H;
    default:
      if (IsPlainSlope(BlockType)) return World(PlainHeight(C, FX, FZ), L);
      return H;
  }
}

float Tblock3d::GroundHeight(int X, int L, int Y, int BlockType, float FX, float FL, float FZ, float H,
                             bool& Passable) const {
  // The land in layer 1 below is tested too, with R as its height; the higher result wins, and
  // Passable from both calls carries through.
  float R = SurfaceHeight(X, L, Y, BlockType, FX, FL, FZ, H, Passable);
  if (L != 1 && Map.Cell(1, X, Y).BlockType == btLand) {
    const float R2 = SurfaceHeight(X, 1, Y, btLand, FX, FL, FZ, R, Passable);
    if (R2 > R) R = R2;
  }
  return R;
}

void Tblock3d::WalkStep(const TVector3f& Pos, const TVector3f& Move, TVector3f& NewPos) const {
  const TVector3f Start = Pos;  // NewPos may be the very variable Pos
  TVector3f Next;
  Vec3Add(Start, Move, Next);
  int X, L, Y;
  float FX, FL, FZ;
  PointToCell(Next, X, L, Y, FX, FL, FZ);
  // IsInside is checked first, so Map.Cell is never read for a point outside the map.
  bool Ok = IsInside(L, X, Y);
  if (Ok) Next.Y = GroundHeight(X, L, Y, Map.Cell(L, X, Y).BlockType, FX, FL, FZ, Next.Y, Ok);
  // A climb of more than ClimbLimit throws the whole move away. A drop of any size is allowed.
  if (Ok && Next.Y - Start.Y > ClimbLimit) Ok = false;
  NewPos = Ok ? Next : Start;
}
