// The weld search finds exactly the vertex a scan of the whole weld range
// would find: the closest within the tolerance, the highest index among equals.
#include <gtest/gtest.h>

#include <cstdint>

#include "export/uvog.h"

namespace {
int32_t ScanNear(const tdot& D, const TVector3f& V) {
  const int32_t Hi = std::min({D.WeldLast, D.Count, D.Capacity});
  float Best = D.WeldTolerance;
  int32_t Result = -1;
  for (int32_t I = Hi; I >= std::max(D.WeldFirst, 1); --I) {
    const TDotRec& R = D.Dots[static_cast<size_t>(I)];
    if (!R.Used) continue;
    const float Dist = ManhattanCapped(R.X, R.Y, R.Z, V.X, V.Y, V.Z, D.WeldTolerance);
    if (Dist < Best) {
      Best = Dist;
      Result = I;
    }
  }
  return Result;
}

// A lattice of cell corners (as the capture produces) with small jitters.
TVector3f Point(uint32_t& Seed) {
  auto Next = [&] {
    Seed = Seed * 1664525u + 1013904223u;
    return Seed >> 8;
  };
  const float Jitter[] = {0, 0, 0.001f, -0.001f, 0.0012f, 0.0023f, -0.0024f, 0.01f};
  return TVector3f{static_cast<float>(Next() % 8) * 0.5f + Jitter[Next() % 8],
                   static_cast<float>(Next() % 4) * 0.5f + Jitter[Next() % 8],
                   static_cast<float>(Next() % 8) * 0.5f + Jitter[Next() % 8]};
}
}  // namespace

TEST(WeldSearch, AgreesWithAScanOfTheWeldRange) {
  tdot D;
  D.AllowDuplicates = false;
  uint32_t Seed = 12345;
  for (int I = 0; I < 3000; ++I) {
    const TVector3f V = Point(Seed);
    const int32_t Expect = ScanNear(D, V);
    ASSERT_EQ(D.FindNear(V), Expect) << "vertex " << I;
    const int32_t Got = D.Add(V);
    if (Expect != -1) {
      EXPECT_EQ(Got, Expect);
    }
    if (I == 1500) {
      // A new sub-object: only vertices from here on weld.
      D.WeldFirst = D.WeldLast = D.Count + 1;
    }
  }
  EXPECT_LT(D.Count, 3000);
}

TEST(WeldSearch, FollowsScalingToleranceAndReset) {
  tdot D;
  D.AllowDuplicates = false;
  const int32_t A = D.Add(TVector3f{1, 1, 1});
  EXPECT_EQ(D.Add(TVector3f{1.001f, 1, 1}), A);
  D.Scale(2, 2, 2);
  EXPECT_EQ(D.FindNear(TVector3f{1, 1, 1}), -1);
  EXPECT_EQ(D.FindNear(TVector3f{2, 2, 2}), A);
  D.WeldTolerance = 0.5f;
  EXPECT_EQ(D.FindNear(TVector3f{2.3f, 2, 2}), A);
  D.WeldTolerance = 0;
  EXPECT_EQ(D.FindNear(TVector3f{2, 2, 2}), -1);
  D.WeldTolerance = 0.0024f;
  D.Reset();
  EXPECT_EQ(D.FindNear(TVector3f{2, 2, 2}), -1);
  EXPECT_EQ(D.Add(TVector3f{5, 5, 5}), 1);
  EXPECT_EQ(D.Add(TVector3f{5, 5, 5.002f}), 1);
}
