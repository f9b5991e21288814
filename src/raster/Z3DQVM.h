// The CPU rasteriser's arithmetic: limited minima and maxima, plane
// interpolation, the edge side test, averages, vectors, and the cosine/sine
// table of the whole degrees -360..720 scaled by 1024. The table is built by
// the unit's initialisation, called once from the program block.
#pragma once

#include <array>
#include <cstdint>

// Angles of the table: entry I is the angle I - 360 degrees.
constexpr int Z3DAngleFirst = -360, Z3DAngleLast = 720;
constexpr int Z3DTableEntries = Z3DAngleLast - Z3DAngleFirst + 1;  // 1081
constexpr int Z3DTrigScale = 1024;
// The limits of the three-value minimum and maximum.
constexpr int Z3DCoordLimit = 32760;

struct TZ3DTrig {
  int32_t Cos = 0, Sin = 0;  // x 1024, rounded to the nearest (halves to even)
};
inline std::array<TZ3DTrig, Z3DTableEntries> Z3DTrigTable{};

// Builds the table; a second call before the finalisation does nothing.
void InitZ3DQVMUnit();
void FinalizeZ3DQVMUnit();

// The table entry of a whole angle (ERangeError outside -360..720).
const TZ3DTrig& Z3DTrig(int Degrees);

// The three-value forms limit the result: the minimum to at least -32760,
// the maximum to at most 32760.
int Z3DMin3(int A, int B, int C);
int Z3DMax3(int A, int B, int C);
int Z3DMin4(int A, int B, int C, int D);
int Z3DMax4(int A, int B, int C, int D);

// Value at (X, Y) of the linear attribute that takes V1, V2 and V3 at the
// three corners, divided by Divisor (ERangeError for 0): the point (X, Y, V)
// makes the 3 x 3 determinant of the corner differences vanish. Corners on
// one line give Fallback.
int Z3DPlaneValue(int X1, int Y1, int V1, int X2, int Y2, int V2, int X3, int Y3, int V3, int X, int Y,
                  int Divisor, int Fallback);

// Mirrored drawing reverses the sense of the edge side test.
inline bool Z3DMirror = false;
// Sign (-1, 0, 1) of the cross product of the edges 1-2 and 1-3 in screen
// coordinates, reversed when Z3DMirror is set; the back-face test keeps faces
// whose side is positive.
int Z3DEdgeSide(int X1, int Y1, int X2, int Y2, int X3, int Y3);

// (A + B + C + D) div 4, truncating towards zero.
int Z3DAverage4(int A, int B, int C, int D);

struct TZ3DVector {
  double X = 0, Y = 0, Z = 0;
};
// Divides by the length; a length of 0 divides by 0.00001.
void Z3DNormalize(double& X, double& Y, double& Z);
// The normalised cross product of the edges P1-P2 and P1-P3.
TZ3DVector Z3DFaceNormal(const TZ3DVector& P1, const TZ3DVector& P2, const TZ3DVector& P3);
double Z3DDistance(const TZ3DVector& A, const TZ3DVector& B);

// 512 - (S x 512) div 1024, S the table's sine of (A x 90) div 512 degrees.
int Z3DLightRamp(int A);
