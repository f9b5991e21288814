/*
 * Unit tests for the vector helpers: normalisation with its zero-length fallbacks, guarded scalar
 * division, triangle normals, axis rotations whose outputs may alias their inputs, conversions
 * between azimuth/elevation angles and directions, a 2D angle, distances and a capped Manhattan
 * sum. Each test calls a helper with fixed inputs and checks every result against expected numbers
 * within a tolerance, so the tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "view/uvector.h"

namespace {
constexpr float Eps = 1e-5f;
constexpr float Pi = 3.14159265f;

// Checks each component separately, so a failure names the axis that is off.
void ExpectVec(float X, float Y, float Z, float EX, float EY, float EZ, float Tol = Eps) {
  EXPECT_NEAR(X, EX, Tol);
  EXPECT_NEAR(Y, EY, Tol);
  EXPECT_NEAR(Z, EZ, Tol);
}
}  // namespace

// A zero vector becomes (1,0,0) under NormalizeXYZ but stays zero under the 0-suffixed forms,
// which also zero a vector of length 1e-6; (3,0,4) has length 5 and gives (0.6,0,0.8).
TEST(Vector, NormalisationFallbacks) {
  float X = 0, Y = 0, Z = 0;
  NormalizeXYZ(X, Y, Z);
  ExpectVec(X, Y, Z, 1, 0, 0);
  X = Y = Z = 0;
  NormalizeXYZ0(X, Y, Z);
  ExpectVec(X, Y, Z, 0, 0, 0);
  TVector3f V = Vec3Make(3, 0, 4);
  Vec3Normalize(V);
  ExpectVec(V.X, V.Y, V.Z, 0.6f, 0, 0.8f);
  V = Vec3Make(0.000001f, 0, 0);
  Vec3Normalize0(V);
  ExpectVec(V.X, V.Y, V.Z, 0, 0, 0);
}

TEST(Vector, DivScalarGuard) {
  const TVector3f A = Vec3Make(2, 4, 6);
  struct Case {
    float S;
    TVector3f Expect;
  } Cases[] = {{0, A}, {0.00005f, A}, {-0.00005f, A}, {0.0002f, Vec3Make(10000, 20000, 30000)}, {2, Vec3Make(1, 2, 3)}};
  for (const auto& C : Cases) {
    TVector3f R;
    Vec3DivScalar(A, R, C.S);
    ExpectVec(R.X, R.Y, R.Z, C.Expect.X, C.Expect.Y, C.Expect.Z, 0.05f);
  }
}

TEST(Vector, TriangleNormals) {
  float NX, NY, NZ;
  TriangleNormal(NX, NY, NZ, 0, 0, 0, 1, 0, 0, 0, 1, 0);
  ExpectVec(NX, NY, NZ, 0, 0, 1);
  // Coincident and collinear points both give a zero normal, not the normalisation fallback.
  TriangleNormal(NX, NY, NZ, 1, 1, 1, 1, 1, 1, 1, 1, 1);
  ExpectVec(NX, NY, NZ, 0, 0, 0);
  TriangleNormal(NX, NY, NZ, 0, 0, 0, 1, 1, 1, 2, 2, 2);
  ExpectVec(NX, NY, NZ, 0, 0, 0);
}

TEST(Vector, RotationsAndAliasing) {
  float X, Y, Z;
  RotateX(X, Y, Z, 0, 1, 0, 90);
  ExpectVec(X, Y, Z, 0, 0, -1);
  RotateY(X, Y, Z, 0, 0, 1, 90);
  ExpectVec(X, Y, Z, 1, 0, 0);
  RotateZ(X, Y, Z, 1, 0, 0, 90);
  ExpectVec(X, Y, Z, 0, 1, 0);
  // Outputs may be the inputs.
  X = 0, Y = 0, Z = 1;
  RotateY(X, Y, Z, X, Y, Z, 90);
  ExpectVec(X, Y, Z, 1, 0, 0);
  TVector3f V = Vec3Make(0, 1, 0);
  Vec3RotateX(V, V, 90);
  ExpectVec(V.X, V.Y, V.Z, 0, 0, -1);
  V = Vec3Make(1, 2, 3);
  Vec3Add(V, V, V);
  ExpectVec(V.X, V.Y, V.Z, 2, 4, 6);
  Vec3Sub(V, Vec3Make(1, 1, 1), V);
  ExpectVec(V.X, V.Y, V.Z, 1, 3, 5);
  Vec3Scale(V, V, 2);
  ExpectVec(V.X, V.Y, V.Z, 2, 6, 10);
  EXPECT_FLOAT_EQ(Vec3Dot(V, Vec3Make(1, 0, 1)), 12);
}

TEST(Vector, AnglesToDirection) {
  float X, Y, Z, X90, Y90, Z90;
  AnglesToDirection(X90, Y90, Z90, 90, 0);
  ExpectVec(X90, Y90, Z90, 0, 0, -1);
  AnglesToDirection(X, Y, Z, 450, 0);  // 360 taken off once
  ExpectVec(X, Y, Z, X90, Y90, Z90);
  AnglesToDirection(X, Y, Z, 810, 0);  // 450 is the same direction as 90
  ExpectVec(X, Y, Z, X90, Y90, Z90, 1e-4f);
  AnglesToDirection(X, Y, Z, 30, 45);
  const float C = std::cos(Pi / 4);
  ExpectVec(X, Y, Z, C * std::cos(Pi / 6), std::sin(Pi / 4), -C * std::sin(Pi / 6));
}

TEST(Vector, DirectionToAngles) {
  struct Case {
    float X, Y, Z, Az, El, Tol;
  } Cases[] = {
      {1, 0, 0, 360, 0, 1e-4f},       {0, 0, 0, 360, 0, 1e-4f},       {1, 0, -1, 45, 0, 1e-3f},
      {-1, 0, 0, 180, 0, 1e-4f},      {0, 0, -1, 90.0057f, 0, 2e-3f}, {0, 1, 0, 180, 89.9943f, 2e-3f},
  };
  // +X and the zero vector both report azimuth 360 rather than 0; the straight-ahead and
  // straight-up cases come out near, not exactly at, 90, so they use a 2e-3 tolerance.
  for (const auto& C : Cases) {
    float A, E;
    DirectionToAngles(A, E, C.X, C.Y, C.Z);
    EXPECT_NEAR(A, C.Az, C.Tol) << C.X << "," << C.Y << "," << C.Z;
    EXPECT_NEAR(E, C.El, C.Tol) << C.X << "," << C.Y << "," << C.Z;
  }
  // Round trip through a general direction.
  float X, Y, Z, A, E;
  AnglesToDirection(X, Y, Z, 123, 20);
  DirectionToAngles(A, E, X, Y, Z);
  EXPECT_NEAR(A, 123, 1e-3f);
  EXPECT_NEAR(E, 20, 1e-3f);
  // In-place use as the program makes it.
  A = 0;
  E = 0;
  DirectionToAngles(A, E, 0, 0, 1);
  // The azimuth stays within (0, 360].
  EXPECT_GT(A, 0);
  EXPECT_LE(A, 360);
}

TEST(Vector, Angle2DAndDistances) {
  struct Case {
    float X2, Y2, Expect;
  } Cases[] = {{0, 0, 4.712389f}, {1, 0, 0}, {-1, 0, Pi}, {1, -1, 7 * Pi / 4}, {0.00005f, 1, 1.5707964f}};
  // Angles are in radians from 0 up to 2π: coincident points give 3π/2 (4.712389), and (1,-1)
  // gives 7π/4.
  for (const auto& C : Cases) EXPECT_NEAR(Angle2D(0, 0, C.X2, C.Y2), C.Expect, 1e-5f) << C.X2 << "," << C.Y2;
  EXPECT_FLOAT_EQ(Distance2D(1, 1, 4, 5), 5);
  EXPECT_FLOAT_EQ(ManhattanCapped(0, 0, 0, 1, 1, 1, 3), 3);      // equal to the cap: the total
  EXPECT_FLOAT_EQ(ManhattanCapped(0, 0, 0, 5, 0, 0, 1), 1);      // first term alone above the cap
  EXPECT_FLOAT_EQ(ManhattanCapped(0, 0, 0, 0.5f, 0.6f, 0, 1), 1);  // second partial sum
  // The sum 0.5 + 0 + 0.5 = 1 stays under the cap of 10, so the plain total comes back.
  EXPECT_FLOAT_EQ(ManhattanCapped(1, 2, 3, 1.5f, 2, 2.5f, 10), 1);
}
