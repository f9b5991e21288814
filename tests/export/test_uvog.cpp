/*
 * Tests the vertex pool and the face list that make up a Tvog mesh. Adding a vertex to the mesh's
 * pool welds it to an earlier used vertex whose Manhattan distance to it is below the tolerance,
 * while a bare tdot stores every vertex it is given. Vertex and face indices start at 1, and the
 * pools grow in steps of 500 while keeping their contents. Faces refer to vertices by index and
 * get default corner UVs, and their normals come from the positions of their first three corners.
 */
#include "export/uvog.h"

#include <gtest/gtest.h>

namespace {

TEST(Tdot, WeldsWithinToleranceByManhattanDistance) {
  struct Case {
    TVector3f Second;
    bool Welds;
  };
  // The sums show that the tolerance is 0.0024 and that absolute values count: 0.001+0.001 = 0.002
  // welds, while 0.002+0.001 = 0.003 does not.
  const Case Cases[] = {
      {{0, 0, 0}, true},
      {{0.001f, 0.001f, 0}, true},    // distance 0.002
      {{0.002f, 0.001f, 0}, false},   // distance 0.003
      {{0, 0, 0.0024f}, false},       // exactly the tolerance does not weld
      {{-0.001f, 0, -0.001f}, true},
  };
  for (const Case& C : Cases) {
    Tvog Mesh;
    const int32_t A = Mesh.Dots.Add({0, 0, 0});
    const int32_t B = Mesh.Dots.Add(C.Second);
    // The first vertex in an empty pool always gets index 1.
    EXPECT_EQ(A, 1);
    EXPECT_EQ(B == A, C.Welds) << C.Second.X << "," << C.Second.Y << "," << C.Second.Z;
    EXPECT_EQ(Mesh.Dots.Count, C.Welds ? 1 : 2);
  }
}

TEST(Tdot, EqualDistancesPickTheHigherIndex) {
  Tvog Mesh;
  Mesh.Dots.Add({0, 0, 0});
  // Append skips welding, so this point is stored as vertex 2 even though it lies within the
  // tolerance of vertex 1.
  Mesh.Dots.Append({0.001953125f, 0, 0});  // powers of two keep the distances exact
  // The query lies exactly halfway, 0.0009765625 from each vertex, so the tie goes to the higher
  // index. At 0.0005 vertex 1 is nearer, and {5,5,5} is out of range of both.
  EXPECT_EQ(Mesh.Dots.FindNear({0.0009765625f, 0, 0}), 2);
  EXPECT_EQ(Mesh.Dots.FindNear({0.0005f, 0, 0}), 1);
  EXPECT_EQ(Mesh.Dots.FindNear({5, 5, 5}), -1);
}

TEST(Tdot, BarePoolAppendsEveryVertex) {
  tdot Pool;
  EXPECT_TRUE(Pool.AllowDuplicates);
  EXPECT_EQ(Pool.Add({1, 2, 3}), 1);
  EXPECT_EQ(Pool.Add({1, 2, 3}), 2);
}

TEST(Tdot, GrowsBy500KeepingVertices) {
  tdot Pool;
  // Dots holds Capacity+1 entries because slot 0 is unused; the 501st append doubles both Dots and
  // Normals.
  EXPECT_EQ(Pool.Capacity, 500);
  EXPECT_EQ(Pool.Dots.size(), 501u);
  for (int I = 1; I <= 501; ++I) EXPECT_EQ(Pool.Append({float(I), 0, 0}), I);
  EXPECT_EQ(Pool.Capacity, 1000);
  EXPECT_EQ(Pool.Dots.size(), 1001u);
  EXPECT_EQ(Pool.Normals.size(), 1001u);
  TVector3f V;
  for (int I : {1, 250, 500, 501}) {
    Pool.GetDot(I, V);
    EXPECT_EQ(V.X, float(I));
  }
  // Index 0 and any index past Count read as the origin.
  Pool.GetDot(0, V);
  EXPECT_EQ(V, (TVector3f{0, 0, 0}));
  Pool.GetDot(502, V);
  EXPECT_EQ(V, (TVector3f{0, 0, 0}));
  Pool.SetCapacity(0);
  EXPECT_TRUE(Pool.Dots.empty());
}

TEST(Tdot, ScaleMirrorsEveryVertex) {
  tdot Pool;
  Pool.Append({1, 2, 3});
  Pool.Append({-4, 5, 6});
  // Scale mirrors vertex 2 even though it is marked unused.
  Pool.Dots[2].Used = false;
  Pool.Scale(-1, 1, 1);
  EXPECT_EQ(Pool.Dots[1].X, -1);
  EXPECT_EQ(Pool.Dots[2].X, 4);
  EXPECT_EQ(Pool.Dots[2].Y, 5);
}

TEST(Tsurf, AddFaceCornersAndDefaults) {
  Tvog Mesh;
  Mesh.Faces.CurTextureId = 7;
  // A corner of -1 rejects the whole face, and Count stays unchanged.
  EXPECT_EQ(Mesh.Faces.AddFace(5, 6, -1, 7), -1);
  EXPECT_EQ(Mesh.Faces.Count, 0);
  // A repeated last corner (7,7) makes a triangle with three corners.
  const int32_t T = Mesh.Faces.AddFace(5, 6, 7, 7);
  const int32_t Q = Mesh.Faces.AddFace(1, 2, 3, 4);
  EXPECT_EQ(T, 1);
  EXPECT_EQ(Q, 2);
  EXPECT_EQ(Mesh.Faces.Faces[1].CornerCount, 3);
  const TSurfRec& F = Mesh.Faces.Faces[2];
  EXPECT_EQ(F.CornerCount, 4);
  EXPECT_TRUE(F.Used);
  EXPECT_EQ(F.TextureId, 7);
  const float UV[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
  for (int K = 1; K <= 4; ++K) {
    EXPECT_EQ(F.Corners[K].U, UV[K - 1][0]);
    EXPECT_EQ(F.Corners[K].V, UV[K - 1][1]);
  }
  Mesh.Faces.ResetAttributes();
  EXPECT_EQ(Mesh.Faces.Count, 0);
  EXPECT_EQ(Mesh.Faces.CurTextureId, 0);
}

TEST(Tsurf, FullListGrowsKeepingFaces) {
  Tvog Mesh;
  // ASSERT stops at the first wrong index, so the loop does not report 500 failures.
  for (int I = 1; I <= 501; ++I) ASSERT_EQ(Mesh.Faces.AddFace(I, I, I, I), I);
  EXPECT_EQ(Mesh.Faces.Capacity, 1000);
  EXPECT_EQ(Mesh.Faces.Faces[500].V1, 500);
  EXPECT_EQ(Mesh.Faces.Faces[501].V1, 501);
}

TEST(Tsurf, FullListTakesAnUnusedFaceFirst) {
  Tvog Mesh;
  for (int I = 1; I <= 500; ++I) Mesh.Faces.AddFace(I, I, I, I);
  // On a full list AddFace takes this unused slot before it grows, and the slot's old corners stay
  // as they were.
  Mesh.Faces.Faces[3].Used = false;
  Mesh.Faces.Faces[3].Corners[1].U = 0.5f;
  EXPECT_EQ(Mesh.Faces.AddFace(7, 8, 9, 10), 3);
  EXPECT_EQ(Mesh.Faces.Count, 500);
  EXPECT_EQ(Mesh.Faces.Capacity, 500);
  EXPECT_EQ(Mesh.Faces.Faces[3].V4, 10);
  EXPECT_EQ(Mesh.Faces.Faces[3].Corners[1].U, 0.5f);  // corners are left as they were
  EXPECT_EQ(Mesh.Faces.AddFace(1, 2, 3, 4), 501);
}

TEST(Tsurf, ComputeNormalsFromFirstThreeCorners) {
  Tvog Mesh;
  const int32_t A = Mesh.Dots.Add({0, 0, 0}), B = Mesh.Dots.Add({1, 0, 0}), C = Mesh.Dots.Add({0, 1, 0});
  // Nines here show that ComputeNormals zeroes the vertex normals, W included.
  Mesh.Dots.Normals[A] = {9, 9, 9, 9};
  Mesh.Faces.AddFace(A, B, C, C);
  Mesh.Faces.AddFace(A, 99, C, C);  // a corner outside the pool reads as the origin
  Mesh.Faces.ComputeNormals();
  const float* N = Mesh.Faces.Faces[1].Normal;
  // The cross product of the edges (1,0,0) and (0,1,0) is (0,0,1).
  EXPECT_FLOAT_EQ(N[2], 1);
  EXPECT_EQ(N[0], 0);
  EXPECT_EQ(Mesh.Dots.Normals[A].X, 0);
  EXPECT_EQ(Mesh.Dots.Normals[A].W, 0);
  const float* Z = Mesh.Faces.Faces[2].Normal;
  EXPECT_EQ(Z[0] * Z[0] + Z[1] * Z[1] + Z[2] * Z[2], 0);
}

}  // namespace
