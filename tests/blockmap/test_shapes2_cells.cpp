// Every block type in its four directions: what the export capture records
// (face count, bounding box in template units, the texture slot of each face)
// and that drawing puts every vertex, texture and coordinate where the
// capture does.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "support/glrecorder.h"
#include "shapes2_fixture.h"
#include "view/ugldraw.h"

namespace {

using THist = std::array<int, 7>;  // faces showing texture slot 0..6

// Element-wise sum, so a row can build its expectation from parts, e.g. Plain + 3 * Top0 gives
// {3,4,4,4,4,1,4}, which is 24 faces.
THist operator+(THist A, const THist& B) {
  for (int I = 0; I < 7; ++I) A[I] += B[I];
  return A;
}
// Scales every slot count by N, for shapes that repeat one box N times.
THist operator*(int N, THist A) {
  for (int& V : A) V *= N;
  return A;
}
// A box with its own face textures, and one whose top shows slot 0.
constexpr THist Plain{0, 1, 1, 1, 1, 1, 1};
constexpr THist Top0{1, 1, 1, 1, 1, 0, 1};
// A histogram with N faces in a single slot and zero everywhere else, e.g. Quads(6, 5) is
// {0,0,0,0,0,6,0}.
THist Quads(int N, int Slot) {
  THist H{};
  H[Slot] = N;
  return H;
}
// The expectation for codes that export no face at all; the bounds of those rows are never
// checked.
constexpr THist None{};

// tnFixed rows expect the same bounds in every direction; the other two turn the direction-0
// bounds one quarter per step.
enum TTurn { tnFixed, tnClockwise, tnAnticlockwise };

// Per-axis minimum and maximum in template units, where a full cell spans -1 to 1 on each axis.
struct TBox {
  float X0, X1, Y0, Y1, Z0, Z1;
};
constexpr TBox Cube{-1, 1, -1, 1, -1, 1};
constexpr TBox Empty{0, 0, 0, 0, 0, 0};

// One block type's expectations: a face histogram and bounds for direction 0, plus how both carry
// over to the other directions.
struct TRow {
  int Type;
  THist Slots;     // direction 0
  TBox Bounds;     // direction 0, template units of the cell
  TTurn Turn;      // how the bounds follow the direction
  THist OddSlots;  // directions 1 and 3 where they differ, else all zero
};

// A box over the whole cell footprint, with only its bottom and top chosen, e.g. Full(-1, -0.75f)
// for the flat type 1.
const TBox Full(float Y0, float Y1) { return {-1, 1, Y0, Y1, -1, 1}; }

// Also lists codes with no shape (75, 100, 215, 217, -1 and 1000000), which must capture zero
// faces in every direction.
std::vector<TRow> Rows() {
  const THist Plate = Plain;
  // 16/9 - 0.75 is about 1.0278, so type 4's top is about 1.1278 and its near z edge is about
  // -1.0278.
  const float Rung = 2.0f * 8 / 9 - 0.75f;  // top of the ninth rung
  return {
      {0, None, Empty, tnFixed, {}},
      {1, Plate, Full(-1, -0.75f), tnFixed, {}},
      {2, Plain, Cube, tnFixed, {}},
      {3, THist{0, 1, 1, 1, 1, 2, 0}, Full(-1, 1.25f), tnFixed, {}},
      // Ladders: lifted by half a unit, lowered by the ladder frame (0.4).
      {4, 9 * Plain, {-1, 1, -0.9f, Rung + 0.1f, -Rung, 1}, tnClockwise, {}},
      {5, Plate + 9 * Top0, {-1, 1, -1, Rung + 0.1f, -Rung, 1}, tnClockwise, {}},
      {6, THist{0, 1, 1, 1, 1, 2, 0}, Full(-1, 1.25f), tnFixed, {}},
      {7, Top0, Cube, tnFixed, {}},
      {8, Top0, {-1, 1, -1, 1, -1, 0}, tnClockwise, {}},
      {9, Top0, {0, 1, -1, 1, -1, 0}, tnClockwise, {}},
      {10, 4 * Top0, {-1, 1, -1, 1, -1, 0}, tnClockwise, {}},
      {11, Plate + Top0, Cube, tnFixed, {}},
      {12, Plate + Top0, Cube, tnFixed, {}},
      {13, Plate + 4 * Top0, Cube, tnFixed, {}},
      {14, Quads(6, 5), Full(-0.75f, 0.25f), tnFixed, {}},
      {15, Quads(4, 5), Full(-0.75f, 0.25f), tnFixed, {}},
      {16, Quads(2, 5), Full(-0.75f, 0.25f), tnFixed, {}},
      {17, Quads(4, 5), Full(-0.75f, 0.25f), tnFixed, {}},
      {18, Plate + Quads(5, 5), Full(-1, 0.25f), tnFixed, {}},
      {19, THist{0, 1, 1, 1, 1, 2, 0}, Full(-0.75f, 1.25f), tnFixed, {}},
      {20, THist{0, 1, 1, 1, 1, 2, 0}, Full(0, 1), tnFixed, {}},
      {21, THist{0, 1, 1, 1, 1, 2, 0}, Full(-0.75f, 1.25f), tnFixed, {}},
      {22, 5 * Plain, {-1, 1, -0.9f, 1.2f, -1.1f, 1}, tnClockwise, {}},
      {23, Plate + 5 * Top0, {-1, 1, -1, 1.2f, -1.1f, 1}, tnClockwise, {}},
      {24, Plate + Quads(4, 5), Full(-1, 0.25f), tnFixed, {}},
      {25, Quads(4, 5), Cube, tnFixed, {}},
      {26, Quads(5, 5) + Quads(5, 3) + Quads(5, 4), Full(-1, 1.25f), tnFixed,
       Quads(5, 5) + Quads(5, 1) + Quads(5, 2)},
      {27, Quads(25, 5), Full(-1, 1.25f), tnFixed, {}},
      {28, Quads(5, 5) + Quads(5, 3) + Quads(10, 4), {-1, 1, -1.15f, 1, -1.25f, 1}, tnAnticlockwise,
       Quads(5, 5) + Quads(5, 1) + Quads(10, 2)},
      {29, Quads(5, 5) + Quads(5, 3) + Quads(10, 4), Full(-1.1f, 1), tnFixed,
       Quads(5, 5) + Quads(5, 1) + Quads(10, 2)},
      {30, Plain, Full(-1, 0.25f), tnFixed, {}},
      // Ramps in the low frame: lifted by 0.5, lowered by 0.65.
      {31, Plain + 3 * Top0, Full(-1.025f, 0.25f), tnFixed, {}},
      {32, Plain + 3 * Top0, {-1, 1, -1, 1.25f, -(2.0f * 5 / 6 - 0.65f), 1}, tnClockwise, {}},
      {33, Plain + Top0, Full(-1.025f, 0.25f), tnFixed, {}},
      {34, Plain + Top0, {-1, 1, -1, 1.25f, -(10.0f / 6 - 0.65f), 1}, tnClockwise, {}},
      {35, 6 * Top0, {0.8f, 1, -1.025f, 0.975f, -1, 1}, tnClockwise, {}},
      {36, 6 * Top0, {0.8f, 1, -1.025f, 0.475f, -1, 1}, tnClockwise, {}},
      {37, 9 * Top0, {9.0f / 11, 1, -1.025f, 0.975f, -1, 1}, tnClockwise, {}},
      {38, 9 * Top0, {9.0f / 11, 1, -1.025f, 0.6f, -1, 1}, tnClockwise, {}},
      {39, Plate + 6 * Top0, Full(-1.025f, 0.975f), tnFixed, {}},
      {40, Plate + 6 * Top0, Full(-1.025f, 0.475f), tnFixed, {}},
      {41, Plate + 9 * Top0, Full(-1.025f, 0.975f), tnFixed, {}},
      {42, Plate + 9 * Top0, Full(-1.025f, 0.6f), tnFixed, {}},
      {43, Top0, {-1, 1, -1, 1, -1, -0.75f}, tnClockwise, {}},
      {44, Top0, {0.75f, 1, -1, 1, -1, -0.75f}, tnClockwise, {}},
      {45, 4 * Top0, {-1, 1, -1, 1, -1, -0.75f}, tnClockwise, {}},
      {46, Plate + Top0, Cube, tnFixed, {}},
      {47, Plate + Top0, Cube, tnFixed, {}},
      {48, Plate + 4 * Top0, Cube, tnFixed, {}},
      {49, Plate + 5 * Top0, Cube, tnFixed, {}},
      {50, Plate + 4 * Top0, Cube, tnFixed, {}},
      // The closed leaf stands in the wall's opening, not in the cell's middle.
      {51, 4 * Top0, {-1, 1, -1, 1, -1, -0.75f}, tnClockwise, {}},
      {52, Plate + 2 * Top0, Cube, tnFixed, {}},
      {53, 2 * Top0, {-1, 1, -1, 1, -1, -0.75f}, tnClockwise, {}},
      {54, Plate + Plain, Cube, tnFixed, {}},
      {55, Plain, {-1, 1, -1, 1, -0.975f, -0.775f}, tnClockwise, {}},
      {56, Plate + 2 * Top0, Cube, tnFixed, {}},
      {57, 2 * Top0, Cube, tnFixed, {}},
      {58, Plate + Quads(16, 1), Cube, tnFixed, {}},
      {59, Quads(16, 1), Cube, tnFixed, {}},
      {60, Plate + Quads(12, 1), Cube, tnFixed, {}},
      // The base slab gives its sides, and so the rings, the slot-0 texture.
      {61, Plate + THist{5, 0, 0, 0, 0, 0, 1} + Quads(12, 0), Cube, tnFixed, {}},
      {62, Quads(12, 1), {-0.4f, 0.4f, -1, 1, -0.4f, 0.4f}, tnFixed, {}},
      {63, Plate + THist{5, 0, 0, 0, 0, 0, 1} + Quads(12, 0), Cube, tnFixed, {}},
      {64, Quads(12, 1), {-0.45f, 0.45f, -1, 1, -0.45f, 0.45f}, tnFixed, {}},
      {65, Quads(12, 1), {-0.4f, 0.4f, -1, 1, -0.4f, 0.4f}, tnFixed, {}},
      {66, Quads(12, 1) + Quads(12, 0), {-0.45f, 0.45f, -1, 0.1732f, -0.45f, 0.45f}, tnFixed, {}},
      {67, Quads(12, 1) + Quads(12, 0), {-0.375f, 0.375f, -1, 0.1732f, -0.375f, 0.375f}, tnFixed, {}},
      {68, Quads(36, 1), {-0.75f, 0.75f, -1, 1, -0.75f, 0.75f}, tnFixed, {}},
      {69, Top0 + Quads(20, 1), Cube, tnFixed, {}},
      {70, Top0 + Quads(16, 1), Cube, tnFixed, {}},
      {71, Top0 + Quads(20, 1), Cube, tnFixed, {}},
      {72, Plate + THist{5, 0, 0, 0, 0, 0, 1} + Quads(4, 0), Cube, tnFixed, {}},
      {73, Quads(4, 1), {-0.3536f, 0.3536f, -1, 1, -0.3536f, 0.3536f}, tnFixed, {}},
      {74, Quads(4, 1) + Quads(4, 0), {-0.3536f, 0.3536f, -1, 0.3914f, -0.3536f, 0.3536f}, tnFixed, {}},
      {75, None, Empty, tnFixed, {}},
      {100, None, Empty, tnFixed, {}},
      {206, Plate + 5 * Top0, Cube, tnFixed, {}},
      {214, THist{0, 1, 1, 1, 1, 0, 2}, {-1, 1, -1, 0, -1, -0.5f}, tnClockwise, {}},
      {215, None, Empty, tnFixed, {}},
      {216, Plate + THist{0, 1, 1, 1, 1, 0, 2}, Full(-1, 0), tnFixed, {}},
      {217, None, Empty, tnFixed, {}},
      {218, Quads(1, 5), Full(0, 1), tnFixed, {}},
      {219, Plain, Cube, tnFixed, {}},
      {-1, None, Empty, tnFixed, {}},
      {1000000, None, Empty, tnFixed, {}},
  };
}

// Total faces in a histogram; this is compared against the exported face count before any slot is
// counted.
int FaceCount(const THist& H) {
  int N = 0;
  for (int V : H) N += V;
  return N;
}

// The D0 bounds turned by a quarter turn per direction step: clockwise seen
// from above takes north (-z) to east (+x).
TBox Turned(TBox B, TTurn Turn, int D) {
  // Applies D quarter turns and none for tnFixed. Example: type 9's {0,1,-1,1,-1,0} turned
  // clockwise once becomes {0,1,-1,1,0,1}, because x takes the negated z range and z takes the old
  // x range.
  for (int I = 0; I < D && Turn != tnFixed; ++I)
    B = Turn == tnClockwise ? TBox{-B.Z1, -B.Z0, B.Y0, B.Y1, B.X0, B.X1} : TBox{B.Z0, B.Z1, B.Y0, B.Y1, -B.X1, -B.X0};
  return B;
}

// World point of the cell back in the template cube.
TVector3f ToTemplate(const TVector3f& P) { return Vec3Make(2 * (P.X - 0.5f), 2 * (P.Y + 0.5f), 2 * (P.Z - 0.5f)); }

}  // namespace

// For each row and direction, counts texture slots over the captured faces and measures the
// bounding box of their corners after mapping them back to template units.
TEST(Shapes2Cells, CaptureOfEveryTypeAndDirection) {
  TShapeCellFixture F;
  for (const TRow& Row : Rows()) {
    for (int D = 0; D < 4; ++D) {
      SCOPED_TRACE("type " + std::to_string(Row.Type) + " direction " + std::to_string(D));
      F.SetCell(Row.Type, D);
      auto O = F.Capture();
      // Only odd directions with a nonempty OddSlots swap expectations; e.g. type 26 at direction
      // 1 expects its side faces in slots 1 and 2 instead of 3 and 4.
      const THist Expected = (D % 2 == 1 && FaceCount(Row.OddSlots) > 0) ? Row.OddSlots : Row.Slots;
      ASSERT_EQ(O->Faces.Count, FaceCount(Expected));
      THist Got{};
      // The box starts inverted so that the first corner sets both its minimum and its maximum.
      TBox B{1e9f, -1e9f, 1e9f, -1e9f, 1e9f, -1e9f};
      // Faces are stored from index 1 up to and including Count.
      for (int I = 1; I <= O->Faces.Count; ++I) {
        const TSurfRec& Face = O->Faces.Faces[I];
        // Slots are textures relative to the fixture's ColorBase, and a slot outside 0..6 stops
        // the test before it could index past the end of Got.
        const int Slot = Face.TextureId - TShapeCellFixture::ColorBase;
        ASSERT_TRUE(Slot >= 0 && Slot <= 6) << "face " << I << " texture " << Face.TextureId;
        ++Got[Slot];
        for (int V : {Face.V1, Face.V2, Face.V3, Face.V4}) {
          TVector3f P;
          O->Dots.GetDot(V, P);
          P = ToTemplate(P);
          B = {std::min(B.X0, P.X), std::max(B.X1, P.X), std::min(B.Y0, P.Y),
               std::max(B.Y1, P.Y), std::min(B.Z0, P.Z), std::max(B.Z1, P.Z)};
        }
      }
      EXPECT_EQ(Got, Expected);
      // Empty captures leave B at its inverted sentinels, so there are no bounds to compare.
      if (O->Faces.Count == 0) continue;
      const TBox W = Turned(Row.Bounds, Row.Turn, D);
      // The tolerance covers rounded constants in the table such as 0.1732 and 0.3536.
      constexpr float Tol = 2e-3f;
      EXPECT_NEAR(B.X0, W.X0, Tol);
      EXPECT_NEAR(B.X1, W.X1, Tol);
      EXPECT_NEAR(B.Y0, W.Y0, Tol);
      EXPECT_NEAR(B.Y1, W.Y1, Tol);
      EXPECT_NEAR(B.Z0, W.Z0, Tol);
      EXPECT_NEAR(B.Z1, W.Z1, Tol);
    }
  }
}

namespace {

// Describes one face as plain integers, so faces can be sorted and compared exactly despite float
// noise.
struct TFaceKey {
  std::vector<long> Key;  // positions and coordinates rounded, then texture
  bool operator<(const TFaceKey& O) const { return Key < O.Key; }
  bool operator==(const TFaceKey& O) const { return Key == O.Key; }
};

// Snaps a value to a grid of 0.002, e.g. 0.3464 becomes 173. Values closer together than that
// usually share a key, but not when they fall on either side of a rounding boundary.
long Round3(float V) { return std::lround(V * 500.0f); }

// Builds 21 entries: position and texture coordinates for each of the four corners in order, five
// values each, then the texture. Corner order therefore matters but face order does not.
TFaceKey Key(const TVector3f (&P)[4], const float (&U)[4], const float (&V)[4], long Texture) {
  TFaceKey K;
  for (int I = 0; I < 4; ++I) {
    for (float C : {P[I].X, P[I].Y, P[I].Z, U[I], V[I]}) K.Key.push_back(Round3(C));
  }
  K.Key.push_back(Texture);
  return K;
}

}  // namespace

// The recorded drawn polygons, with the recorded matrices applied, are the
// captured faces: same corners in the same order, same texture and the same
// texture coordinates.
TEST(Shapes2Cells, DrawingMatchesCaptureForEveryType) {
  TShapeCellFixture F;
  for (const TRow& Row : Rows()) {
    for (int D = 0; D < 4; ++D) {
      SCOPED_TRACE("type " + std::to_string(Row.Type) + " direction " + std::to_string(D));
      F.SetCell(Row.Type, D);
      // The same nonzero animation phase is set before both the capture and the drawing, so both
      // see one pose.
      F.Map->AnimPhase = 0.3f;
      auto O = F.Capture();
      std::vector<TFaceKey> Captured, Drawn;
      for (int I = 1; I <= O->Faces.Count; ++I) {
        const TSurfRec& Face = O->Faces.Faces[I];
        TVector3f P[4];
        float U[4], V[4];
        const int Vs[4] = {Face.V1, Face.V2, Face.V3, Face.V4};
        for (int K = 0; K < 4; ++K) {
          O->Dots.GetDot(Vs[K], P[K]);
          // The corner array is indexed from 1, so capture corner K+1 pairs with vertex K.
          U[K] = Face.Corners[K + 1].U;
          V[K] = Face.Corners[K + 1].V;
        }
        Captured.push_back(Key(P, U, V, Face.TextureId));
      }
      TGLRecording Rec;
      F.Map->DrawCell(1, 1, 1);
      // A depth of one after drawing means every matrix push made for the cell was popped again.
      EXPECT_EQ(Rec.Recorder.ModelviewDepth(), 1u);
      for (const TRecordedPrimitive& Prim : Rec.Recorder.Primitives) {
        // Only four-vertex fans can match a captured four-corner face one to one.
        ASSERT_EQ(Prim.Mode, static_cast<GLenum>(GL_TRIANGLE_FAN));
        ASSERT_EQ(Prim.Vertices.size(), 4u);
        TVector3f P[4];
        float U[4], V[4];
        for (int K = 0; K < 4; ++K) {
          P[K] = Prim.Vertices[K].Pos;
          U[K] = Prim.Vertices[K].U0;
          V[K] = Prim.Vertices[K].V0;
        }
        Drawn.push_back(Key(P, U, V, Prim.Vertices[0].Texture));
      }
      // Sorting both lists removes any difference in the order faces were emitted; equal sizes and
      // equal keys are then required.
      std::sort(Captured.begin(), Captured.end());
      std::sort(Drawn.begin(), Drawn.end());
      EXPECT_TRUE(Captured == Drawn) << Captured.size() << " captured, " << Drawn.size() << " drawn";
    }
  }
}
