// Bezier curves: points along a curve, the parameter range, and the shape
// rules of the matrix product.
#include <gtest/gtest.h>

#include "scene/uspline.h"

namespace {
constexpr float Tol = 1e-5f;

// Builds a curve whose four control points are evenly spaced on one line: x steps by 0.1 and y by
// 0.33, with z always 0. The point at t is therefore (0.3 t, 0.99 t, 0).
Tspline3d CoconutTrunk() {
  Tspline3d S;
  S.SetPoints(0, 0, 0, 0.1, 0.33, 0, 0.2, 0.66, 0, 0.3, 0.99, 0);
  return S;
}

// Fills a Rows x Cols matrix row by row with First, First + 1, and so on, using 1-based indices.
// For example, Filled(2, 2, 1) gives (1 2; 3 4).
TSplineMatrix Filled(uint8_t Rows, uint8_t Cols, double First) {
  TSplineMatrix M;
  MatrixInit(M, Rows, Cols);
  double V = First;
  for (uint8_t I = 1; I <= Rows; ++I)
    for (uint8_t J = 1; J <= Cols; ++J) MatrixSet(M, I, J, V++);
  return M;
}
}  // namespace

TEST(Spline3d, PointsAlongTheCurve) {
  struct Case {
    float T, X, Y;
  };
  // Because the trunk is a straight, evenly spaced line, each expected point is t times the last
  // control point. For example, t = 0.25 gives 0.075 and 0.2475.
  const Case Cases[] = {{0, 0, 0}, {0.5f, 0.15f, 0.495f}, {1, 0.3f, 0.99f}, {0.25f, 0.075f, 0.2475f}};
  Tspline3d S = CoconutTrunk();
  for (const Case& C : Cases) {
    float X = -1, Y = -1, Z = -1;
    S.GetPoint(C.T, X, Y, Z);
    EXPECT_NEAR(X, C.X, Tol) << "t = " << C.T;
    EXPECT_NEAR(Y, C.Y, Tol) << "t = " << C.T;
    EXPECT_EQ(Z, 0.0f) << "t = " << C.T;  // a zero column reads exactly 0
  }
}

TEST(Spline3d, MatchesTheBernsteinFormAndExtrapolatesOutsideTheRange) {
  Tspline3d S;
  S.SetPoints(1, -2, 3, 4, 0.5, -1, -3, 2, 2, 0.25, 5, -4);
  const double P[4][3] = {{1, -2, 3}, {4, 0.5, -1}, {-3, 2, 2}, {0.25, 5, -4}};
  for (const float T : {-0.5f, 0.1f, 0.7f, 1.5f}) {
    // These are the cubic Bernstein weights. T = -0.5 and T = 1.5 check that GetPoint keeps
    // following the polynomial past the ends instead of clamping.
    const double U = 1 - T, W[4] = {U * U * U, 3 * T * U * U, 3 * T * T * U, double(T) * T * T};
    double E[3] = {0, 0, 0};
    for (int K = 0; K < 4; ++K)
      for (int A = 0; A < 3; ++A) E[A] += W[K] * P[K][A];
    float X, Y, Z;
    S.GetPoint(T, X, Y, Z);
    EXPECT_NEAR(X, E[0], 1e-4) << "t = " << T;
    EXPECT_NEAR(Y, E[1], 1e-4) << "t = " << T;
    EXPECT_NEAR(Z, E[2], 1e-4) << "t = " << T;
  }
}

TEST(Spline3d, ScaleSetsTheParameterRangeAndZeroActsAsOne) {
  Tspline3d S = CoconutTrunk();
  float X, Y, Z;
  // With Scale 2, parameter 1 maps to the curve's midpoint: 1 / 2 gives (0.15, 0.495).
  S.Scale = 2;
  S.GetPoint(1, X, Y, Z);
  EXPECT_NEAR(X, 0.15f, Tol);
  EXPECT_NEAR(Y, 0.495f, Tol);
  // The test expects GetPoint to replace a zero Scale by 1, so parameter 1 reaches the last
  // control point.
  S.Scale = 0;
  S.GetPoint(1, X, Y, Z);
  EXPECT_NEAR(X, 0.3f, Tol);
  EXPECT_NEAR(Y, 0.99f, Tol);
  EXPECT_EQ(S.Scale, 1.0);
}

TEST(Spline3d, SetPointsAgainRebuildsTheCurve) {
  Tspline3d S = CoconutTrunk();
  S.SetPoints(0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1);
  float X, Y, Z;
  S.GetPoint(0.3f, X, Y, Z);
  EXPECT_EQ(X, 0.0f);
  EXPECT_EQ(Y, 0.0f);
  EXPECT_NEAR(Z, 1.0f, Tol);
}

TEST(SplineMatrix, ProductShapes) {
  const TSplineMatrix Row = Filled(1, 4, 1);     // (1 2 3 4)
  const TSplineMatrix Square = Filled(4, 4, 1);  // 1..16 row by row
  TSplineMatrix C;
  MatrixMultiply(Row, Square, C);
  ASSERT_EQ(C.Rows, 1);
  ASSERT_EQ(C.Cols, 4);
  // (1 2 3 4) x column j of 1..16 = 80 + 10 j for j = 1..4.
  for (uint8_t J = 1; J <= 4; ++J) EXPECT_DOUBLE_EQ(MatrixGet(C, 1, J), 80.0 + 10 * J);

  // Sizes that do not fit leave C as it was.
  TSplineMatrix Kept = Filled(2, 3, 7);
  MatrixMultiply(Row, Row, Kept);
  EXPECT_EQ(Kept.Rows, 2);
  EXPECT_EQ(Kept.Cols, 3);
  // Filled(2, 3, 7) holds 7..12 row by row, so entry (2, 3) keeps 12.
  EXPECT_DOUBLE_EQ(MatrixGet(Kept, 2, 3), 12);

  // A zero factor clears C, whatever the sizes.
  TSplineMatrix Zero;
  MatrixInit(Zero, 4, 1);
  // Zero is a 4 x 1 matrix that the test expects MatrixInit to leave all zero.
  MatrixMultiply(Row, Zero, Kept);
  EXPECT_EQ(Kept.Rows, 0);
  EXPECT_EQ(Kept.Cols, 0);
  EXPECT_DOUBLE_EQ(MatrixGet(Kept, 1, 1), 0);
}

TEST(SplineMatrix, ProductMayWriteOverAFactor) {
  TSplineMatrix A = Filled(2, 2, 1);  // (1 2; 3 4)
  // A serves as both factors and the result. The product is right only if the sums are taken
  // before any entry of A is overwritten.
  MatrixMultiply(A, A, A);            // (7 10; 15 22)
  EXPECT_DOUBLE_EQ(MatrixGet(A, 1, 1), 7);
  EXPECT_DOUBLE_EQ(MatrixGet(A, 1, 2), 10);
  EXPECT_DOUBLE_EQ(MatrixGet(A, 2, 1), 15);
  EXPECT_DOUBLE_EQ(MatrixGet(A, 2, 2), 22);
}

TEST(SplineMatrix, IsZeroClearsAZeroMatrix) {
  TSplineMatrix M;
  MatrixInit(M, 4, 1);
  EXPECT_TRUE(MatrixIsZero(M));
  EXPECT_EQ(M.Rows, 0);
  EXPECT_EQ(M.Cols, 0);

  // Only the used part counts, and a matrix that is not zero stays as it was.
  TSplineMatrix N;
  MatrixInit(N, 2, 2);
  MatrixSet(N, 2, 2, -0.5);
  EXPECT_FALSE(MatrixIsZero(N));
  EXPECT_EQ(N.Rows, 2);
  EXPECT_DOUBLE_EQ(MatrixGet(N, 2, 2), -0.5);
}

TEST(SplineMatrix, ProductSumsInExtendedPrecision) {
  // 1e16 + 1 - 1e16 is 0 in double but 1 with a 64-bit mantissa.
  TSplineMatrix A, B, C;
  MatrixInit(A, 1, 3);
  MatrixSet(A, 1, 1, 1e16);
  MatrixSet(A, 1, 2, 1);
  MatrixSet(A, 1, 3, -1e16);
  MatrixInit(B, 3, 1);
  for (uint8_t K = 1; K <= 3; ++K) MatrixSet(B, K, 1, 1);
  MatrixMultiply(A, B, C);
  // Where long double is no wider than double, the exact result is not guaranteed, so the check is
  // skipped.
  if (sizeof(long double) > sizeof(double)) {
    EXPECT_DOUBLE_EQ(MatrixGet(C, 1, 1), 1);
  }
}
