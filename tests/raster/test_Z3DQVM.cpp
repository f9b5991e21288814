// The rasteriser's arithmetic: the cosine/sine table, the limited minima and
// maxima, plane interpolation, the edge side test and the vector helpers.
#include <gtest/gtest.h>

#include "raster/Z3DQVM.h"
#include "raster/uerrors.h"

namespace {

// Z3DMirror is reset in TearDown because the edge test turns it on.
class Z3DQVM : public ::testing::Test {
protected:
  void SetUp() override { InitZ3DQVMUnit(); }
  void TearDown() override {
    FinalizeZ3DQVMUnit();
    Z3DMirror = false;
  }
};

TEST_F(Z3DQVM, TableHoldsCosineAndSineTimes1024) {
  struct TCase {
    int Entry, Cos, Sin;
  } Cases[] = {
      {360, 1024, 0}, {450, 0, 1024}, {0, 1024, 0},    {1080, 1024, 0}, {180, -1024, 0},
      {270, 0, -1024}, {390, 887, 512}, {405, 724, 724}, {300, 512, -887},
  };
  // There are 1081 entries, for angles -360..720 degrees, and Z3DTrig(A) returns the entry A +
  // 360. The values are rounded after multiplying by 1024: cos 30 gives 886.8, stored as 887.
  ASSERT_EQ(Z3DTrigTable.size(), 1081u);
  for (const TCase& C : Cases) {
    EXPECT_EQ(Z3DTrigTable[C.Entry].Cos, C.Cos) << C.Entry;
    EXPECT_EQ(Z3DTrigTable[C.Entry].Sin, C.Sin) << C.Entry;
    EXPECT_EQ(&Z3DTrig(C.Entry - 360), &Z3DTrigTable[C.Entry]);
  }
  EXPECT_THROW(Z3DTrig(721), ERangeError);
  EXPECT_THROW(Z3DTrig(-361), ERangeError);
}

// A nested Init leaves the table alone, and only the second Finalize ends the unit, so the Init
// after it fills the table again.
TEST_F(Z3DQVM, InitialisationRunsOnceUntilItsFinalisation) {
  Z3DTrigTable[360].Cos = 5;
  InitZ3DQVMUnit();  // nested: does nothing
  EXPECT_EQ(Z3DTrigTable[360].Cos, 5);
  FinalizeZ3DQVMUnit();
  FinalizeZ3DQVMUnit();
  InitZ3DQVMUnit();
  EXPECT_EQ(Z3DTrigTable[360].Cos, 1024);
}

TEST_F(Z3DQVM, ThreeValueFormsAreLimitedFourValueFormsAreNot) {
  // The three-value forms hold their result to -32760..32760; the four-value forms return the
  // plain minimum or maximum.
  EXPECT_EQ(Z3DMin3(5, -40000, 7), -32760);
  EXPECT_EQ(Z3DMax3(40000, 1, 2), 32760);
  EXPECT_EQ(Z3DMin3(3, 1, 2), 1);
  EXPECT_EQ(Z3DMax3(-40000, -50000, -60000), -40000);
  EXPECT_EQ(Z3DMin3(40000, 50000, 60000), 40000);
  EXPECT_EQ(Z3DMin4(1, -40000, 3, 4), -40000);
  EXPECT_EQ(Z3DMax4(1, 40000, 3, 4), 40000);
  // The average truncates toward zero: 11 / 4 = 2 and -11 / 4 = -2. Four values of 2e9 give 2e9,
  // even though their sum does not fit 32 bits.
  EXPECT_EQ(Z3DAverage4(1, 2, 3, 5), 2);
  EXPECT_EQ(Z3DAverage4(-1, -2, -3, -5), -2);
  EXPECT_EQ(Z3DAverage4(2000000000, 2000000000, 2000000000, 2000000000), 2000000000);
}

TEST_F(Z3DQVM, PlaneValueFollowsTheThreeCorners) {
  // v = 10 x + 20 y through (0, 0, 0), (10, 0, 100), (0, 10, 200).
  EXPECT_EQ(Z3DPlaneValue(0, 0, 0, 10, 0, 100, 0, 10, 200, 5, 5, 1, -1), 150);
  EXPECT_EQ(Z3DPlaneValue(0, 0, 0, 10, 0, 100, 0, 10, 200, 5, 5, 10, -1), 15);
  // The same plane with the corners in another order gives the same value: 10 * 2 + 20 * 3 = 80.
  EXPECT_EQ(Z3DPlaneValue(0, 10, 200, 0, 0, 0, 10, 0, 100, 2, 3, 1, -1), 80);
  EXPECT_EQ(Z3DPlaneValue(0, 0, 0, 10, 0, 100, 0, 10, 200, 10, 0, 1, -1), 100);
  // Corners on one line have no plane.
  EXPECT_EQ(Z3DPlaneValue(0, 0, 0, 5, 5, 100, 10, 10, 200, 1, 2, 1, -7), -7);
  EXPECT_THROW(Z3DPlaneValue(0, 0, 0, 10, 0, 100, 0, 10, 200, 5, 5, 0, -1), ERangeError);
  // Extreme corners give a limited value, not an overflow.
  EXPECT_EQ(Z3DPlaneValue(INT32_MIN, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN, INT32_MIN + 1,
                          INT32_MAX, INT32_MAX, INT32_MAX, 1, 0),
            INT32_MAX);
}

TEST_F(Z3DQVM, EdgeSideTurnsWithTheMirror) {
  // The result is the sign of the turn from the edge to the third point: +1 one way, -1 the other,
  // and 0 when the point is on the line; Z3DMirror flips the sign.
  EXPECT_EQ(Z3DEdgeSide(0, 0, 10, 0, 0, 10), 1);
  EXPECT_EQ(Z3DEdgeSide(0, 0, 0, 10, 10, 0), -1);
  EXPECT_EQ(Z3DEdgeSide(0, 0, 5, 5, 10, 10), 0);
  Z3DMirror = true;
  EXPECT_EQ(Z3DEdgeSide(0, 0, 10, 0, 0, 10), -1);
  EXPECT_EQ(Z3DEdgeSide(0, 0, 0, 10, 10, 0), 1);
}

TEST_F(Z3DQVM, VectorsNormaliseEvenAtZeroLength) {
  double X = 3, Y = 4, Z = 0;
  Z3DNormalize(X, Y, Z);
  EXPECT_DOUBLE_EQ(X, 0.6);
  EXPECT_DOUBLE_EQ(Y, 0.8);
  X = Y = Z = 0;
  Z3DNormalize(X, Y, Z);
  // A zero vector stays zero instead of being divided by its length.
  EXPECT_EQ(X, 0);
  EXPECT_EQ(Z, 0);
  const TZ3DVector N = Z3DFaceNormal({1, 1, 1}, {3, 1, 1}, {1, 4, 1});
  EXPECT_DOUBLE_EQ(N.Z, 1);
  EXPECT_DOUBLE_EQ(N.X, 0);
  const TZ3DVector Flat = Z3DFaceNormal({1, 1, 1}, {1, 1, 1}, {2, 2, 2});
  EXPECT_EQ(Flat.X, 0);
  EXPECT_DOUBLE_EQ(Z3DDistance({1, 2, 3}, {4, 6, 3}), 5);
}

TEST_F(Z3DQVM, LightRampFollowsTheSine) {
  struct TCase {
    int A, Light;
  } Cases[] = {{0, 512}, {512, 0}, {-512, 1024}, {100, 363}, {2048, 512}, {1024, 512}};
  for (const TCase& C : Cases) EXPECT_EQ(Z3DLightRamp(C.A), C.Light) << C.A;
  EXPECT_THROW(Z3DLightRamp(5000), ERangeError);
}

}  // namespace
