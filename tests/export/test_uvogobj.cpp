/*
 * Tests the sub-object table of a TVogObj. BeginObject opens a sub-object named objN, and
 * EndObject records the faces and vertices added since then as its ranges. Welding only reaches
 * vertices of the sub-object that is open. EndObject drops an object without faces, and the table
 * holds at most 200 objects.
 */
#include "export/uvogobj.h"

#include <gtest/gtest.h>

#include "raster/uerrors.h"

namespace {

// Adds the four corners of a unit square in the y=0 plane from X to X+1, then one quad over them.
// Squares placed side by side share an edge that welds.
int32_t AddQuad(TVogObj& O, float X) {
  const int32_t A = O.Dots.Add({X, 0, 0}), B = O.Dots.Add({X, 0, 1}), C = O.Dots.Add({X + 1, 0, 1}),
                D = O.Dots.Add({X + 1, 0, 0});
  return O.Faces.AddFace(A, B, C, D);
}

TEST(TSurfObjEx, EmptyObjectIsDroppedAndItsNameReused) {
  TVogObj O;
  O.SurfObj.BeginObject();
  EXPECT_EQ(O.SurfObj.Object(1).Name, "obj1");
  // With no faces the object is dropped, so Count returns to 0 and the next BeginObject reuses
  // obj1.
  EXPECT_EQ(O.SurfObj.EndObject(), -1);
  EXPECT_EQ(O.SurfObj.Count, 0);
  O.SurfObj.BeginObject();
  EXPECT_EQ(O.SurfObj.Object(1).Name, "obj1");
  AddQuad(O, 0);
  EXPECT_EQ(O.SurfObj.EndObject(), 1);
  const TSurfObjRec& R = O.SurfObj.Object(1);
  EXPECT_TRUE(R.Used);
  EXPECT_EQ(R.FirstFace, 1);
  EXPECT_EQ(R.LastFace, 1);
  EXPECT_EQ(R.FirstVertex, 1);
  EXPECT_EQ(R.LastVertex, 4);
}

TEST(TSurfObjEx, WeldingStaysInsideEachSubObject) {
  TVogObj O;
  O.SurfObj.BeginObjectNamed("walls");
  AddQuad(O, 0);
  // The shared edge at x=1 welds, so the second quad adds only 2 vertices: 4+2 = 6.
  AddQuad(O, 1);  // shares two vertices with the first quad
  EXPECT_EQ(O.Dots.Count, 6);
  EXPECT_EQ(O.SurfObj.EndObject(), 1);
  O.SurfObj.BeginObject();
  // The new object's weld range starts after vertex 6, so the origin is stored again as 7, and the
  // second add welds to 7.
  EXPECT_EQ(O.Dots.Add({0, 0, 0}), 7);  // equal to a vertex of the closed object
  EXPECT_EQ(O.Dots.Add({0, 0, 0}), 7);
  O.Faces.AddFace(7, 7, 7, 7);
  EXPECT_EQ(O.SurfObj.EndObject(), 2);
  EXPECT_EQ(O.SurfObj.Object(1).Name, "walls");
  EXPECT_EQ(O.SurfObj.Object(2).Name, "obj2");
  EXPECT_EQ(O.SurfObj.Object(2).FirstVertex, 7);
  EXPECT_EQ(O.Dots.Add({0, 0, 0}), 8);  // after the end nothing welds to it either
}

TEST(TSurfObjEx, NameIsCutTo64Characters) {
  TVogObj O;
  O.SurfObj.BeginObjectNamed(std::string(80, 'n'));
  EXPECT_EQ(O.SurfObj.Object(1).Name.size(), 64u);
}

TEST(TSurfObjEx, TableHolds200SubObjects) {
  TVogObj O;
  // AddObject returns -1 once the table is full, while BeginObject and Object(201) throw instead.
  for (int I = 1; I <= 200; ++I) ASSERT_EQ(O.SurfObj.AddObject(1, 1, 1, 1), I);
  EXPECT_EQ(O.SurfObj.Object(200).Name, "obj200");
  EXPECT_EQ(O.SurfObj.AddObject(1, 1, 1, 1), -1);
  EXPECT_EQ(O.SurfObj.Count, 200);
  EXPECT_THROW(O.SurfObj.BeginObject(), ERangeError);
  EXPECT_THROW(O.SurfObj.Object(201), ERangeError);
  EXPECT_THROW(O.SurfObj.Object(-2), ERangeError);
  EXPECT_NO_THROW(O.SurfObj.Object(-1));
}

TEST(TVogObj, CreatedEmptyWithWeldingOn) {
  TVogObj O;
  EXPECT_FALSE(O.Dots.AllowDuplicates);
  // The constructor links SurfObj to its own Faces and Faces to its own Dots.
  EXPECT_EQ(O.SurfObj.Faces, &O.Faces);
  EXPECT_EQ(O.Faces.Dots, &O.Dots);
}

}  // namespace
