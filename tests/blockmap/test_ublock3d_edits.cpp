/*
 * Tests the editing operations of a Tblock3d map: block placement with table-driven corner
 * heights, texture edits, box copies, crops, clears, rotations, land edits, layer copies and
 * assignment. Each test builds a map with NewMap and usually fills it with MarkCells, so a cell's
 * BlockType equals Tag of its own coordinates. After an edit, the test recomputes Tag for the cell
 * each position should now hold. With history enabled, it also checks the step count and the Undo
 * order.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <vector>

#include "blockmap/ublock3d.h"

namespace {
using TMapPtr = TObjPtr<Tblock3d>;

// SetSize comes before Clear so Clear works on the new grid; the tests below rely on a cleared
// cell having BlockType 0 and corners of -0.75f.
TMapPtr NewMap(int L = 7, int X = 20, int Y = 20) {
  auto M = TObjRoot::Create<Tblock3d>();
  M->SetSize(L, X, Y);
  M->Clear();
  return M;
}

// A cell that tells where it came from.
void MarkCells(Tblock3d& M) {
  // Grid indices are 1-based and run up to D0, D1 and D2 inclusive.
  for (int L = 1; L <= M.Map.D0; ++L)
    for (int X = 1; X <= M.Map.D1; ++X)
      for (int Y = 1; Y <= M.Map.D2; ++Y) {
        TBlockCell& C = M.Map.Cell(L, X, Y);
        // Same formula as Tag, so layer 2, x 3, y 4 becomes 20304; the value stays unique while X
        // and Y are below 100.
        C.BlockType = L * 10000 + X * 100 + Y;
        // The tests read this back through Direction(), so each cell gets a direction of 0 to 3.
        C.Heights[0] = static_cast<float>((X + Y) % 4);
        C.Reserved[1] = L + X;
        C.TextureIds[3] = X * Y;
        // Count and Extra are what ClearBox empties; Items[0] lets a test see whether object cells
        // moved.
        M.Map.Obj(L, X, Y).Count = 2;
        M.Map.Obj(L, X, Y).Extra = 4;
        M.Map.Obj(L, X, Y).Items[0] = L + Y;
      }
}

int Tag(int L, int X, int Y) { return L * 10000 + X * 100 + Y; }

// Heights[0] is left out because it holds the direction.
std::vector<float> Corners(const TBlockCell& C) { return {C.Heights[1], C.Heights[2], C.Heights[3], C.Heights[4]}; }
}  // namespace

TEST(MapEdits, SetBlockCornerTable) {
  const float F = -0.75f, U = 1.25f, K = 0.5f;  // K: the corners the cell held before
  // For ramp types, the pair of U corners moves by one corner per direction step: dir 0 gives
  // {F,U,U,F} and dir 1 gives {F,F,U,U}. Directions outside 0..3 and types the table does not
  // cover keep K.
  struct TCase {
    int Type, Dir;
    std::vector<float> H;
  } Cases[] = {
      {0, 2, {F, F, F, F}},   {1, 0, {F, F, F, F}},   {7, 3, {F, F, F, F}},   {218, 1, {F, F, F, F}},
      {219, 0, {F, F, F, F}}, {2, 0, {F, U, U, F}},   {4, 1, {F, F, U, U}},   {5, 2, {U, F, F, U}},
      {20, 3, {U, U, F, F}},  {22, 0, {F, U, U, F}},  {23, 1, {F, F, U, U}},  {2, 5, {K, K, K, K}},
      {2, -1, {K, K, K, K}},  {3, 0, {F, U, F, F}},   {21, 3, {F, U, F, F}},  {6, 1, {U, U, U, F}},
      {8, 0, {K, K, K, K}},   {74, 2, {K, K, K, K}},  {215, 0, {K, K, K, K}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(testing::Message() << "type " << C.Type << " dir " << C.Dir);
    auto M = NewMap(2, 3, 3);
    for (int I = 1; I <= 4; ++I) M->Map.Cell(1, 2, 2).Heights[I] = K;
    // Set first so the final check proves that SetBlock clears it.
    M->Untouched = true;
    M->SetBlock(1, 2, 2, C.Dir, C.Type);
    const TBlockCell& Cell = M->Map.Cell(1, 2, 2);
    EXPECT_EQ(Cell.BlockType, C.Type);
    EXPECT_EQ(Cell.Direction(), static_cast<float>(C.Dir));
    EXPECT_EQ(Corners(Cell), C.H);
    EXPECT_FALSE(M->Untouched);
  }
}

// Coordinates outside the map are silently ignored, but a bad texture slot throws ERangeError.
TEST(MapEdits, CellEditsOutsideTheMapOrWithABadSlotChangeNothing) {
  auto M = NewMap(2, 3, 3);
  M->EnableHistory();
  const auto Cells = M->Map.Cells;
  M->SetBlock(3, 1, 1, 0, 2);
  M->SetBlock(1, 0, 1, 0, 2);
  M->SetTexture(1, 4, 1, 1, 9);
  M->SetWallTextures(1, 1, 0, 1, 2, 3, 4, 9);
  M->ModifyLand(0, 1, 1, 0.5f, 0.5f, 1);
  EXPECT_FALSE(M->Untouched);
  EXPECT_EQ(M->History->Count(), 0);
  // Slot 7 is past the highest TextureIds index (6) that the file test writes.
  EXPECT_THROW(M->SetTexture(1, 1, 1, 7, 9), ERangeError);
  EXPECT_THROW(M->SetWallTextures(1, 1, 1, 1, 2, 3, -1, 9), ERangeError);
  // The throw must leave no half-open history step behind.
  EXPECT_FALSE(M->History->IsPending());
  EXPECT_EQ(M->History->Count(), 0);
  // A byte compare against the copy taken before the edits proves no cell changed.
  EXPECT_EQ(0, std::memcmp(Cells.data(), M->Map.Cells.data(), Cells.size() * sizeof(TBlockCell)));
}

TEST(MapEdits, CellEditsRecordOneStepEach) {
  auto M = NewMap(2, 3, 3);
  M->EnableHistory();
  M->SetBlock(1, 2, 3, 1, 2);
  M->SetTexture(1, 2, 3, 0, 1005);
  M->SetWallTextures(1, 2, 3, 1, 2, 3, 4, 2007);
  ASSERT_EQ(M->History->Count(), 3);
  const TBlockCell& C = M->Map.Cell(1, 2, 3);
  EXPECT_EQ(C.TextureIds[0], 1005);
  for (int S = 1; S <= 4; ++S) EXPECT_EQ(C.TextureIds[S], 2007);
  // Undo runs newest first: the wall edit reverts while slot 0 keeps 1005, and two more undos
  // revert SetTexture and then SetBlock.
  M->History->Undo(M->Map);
  EXPECT_EQ(M->Map.Cell(1, 2, 3).TextureIds[1], 2);  // all four walls go back in one step
  EXPECT_EQ(M->Map.Cell(1, 2, 3).TextureIds[0], 1005);
  M->History->Undo(M->Map);
  M->History->Undo(M->Map);
  EXPECT_EQ(M->Map.Cell(1, 2, 3).BlockType, 0);
}

TEST(MapEdits, CopyBoxClipsToBothMapsAndRecordsOneBox) {
  auto Source = NewMap(3, 6, 6);
  MarkCells(*Source);
  auto M = NewMap(2, 4, 4);
  M->EnableHistory();
  // Box 2..3 x 1..6 x 1..6 onto (2, 3, 2): only dest layer 2, x 3..4, y 2..4 exist.
  M->CopyBox(*Source, 2, 1, 1, 3, 6, 6, 2, 3, 2);
  // The destination is 2 x 4 x 4, so source layer 3 and source x beyond 2 or y beyond 3 fall
  // outside it. Destination (2, 3, 2) receives source (2, 1, 1).
  for (int L = 1; L <= 2; ++L)
    for (int X = 1; X <= 4; ++X)
      for (int Y = 1; Y <= 4; ++Y) {
        const bool In = L == 2 && X >= 3 && Y >= 2;
        EXPECT_EQ(M->Map.Cell(L, X, Y).BlockType, In ? Tag(2, X - 2, Y - 1) : 0) << L << X << Y;
      }
  // The source's object cells held Count 2, yet the destination's object cells stay empty.
  EXPECT_EQ(M->Map.Obj(2, 3, 2).Count, 0);  // object cells are not copied
  ASSERT_EQ(M->History->Count(), 1);
  // The whole box is recorded as a single hkBox entry, so one Undo reverts it.
  EXPECT_EQ(M->History->Entries[0]->Kind, TblockHistory::hkBox);
  M->History->Undo(M->Map);
  EXPECT_EQ(M->Map.Cell(2, 3, 2).BlockType, 0);

  // A reversed box copies nothing.
  M->CopyBox(*Source, 2, 3, 1, 2, 1, 1, 1, 1, 1);
  // X runs from 3 down to 1; unlike CropToBox, CopyBox does not swap reversed corners.
  EXPECT_EQ(M->Map.Cell(1, 1, 1).BlockType, 0);
}

TEST(MapEdits, CopyBoxInsideOneMapTowardLowerIndices) {
  auto M = NewMap(1, 6, 1);
  MarkCells(*M);
  M->CopyBox(*M, 1, 2, 1, 1, 6, 1, 1, 1, 1);
  // Source x 2..6 overlaps destination x 1..5, yet each destination receives the source's original
  // value.
  for (int X = 1; X <= 5; ++X) EXPECT_EQ(M->Map.Cell(1, X, 1).BlockType, Tag(1, X + 1, 1));
}

TEST(MapEdits, CopyBoxKeepTexturesBringsTheShapeOnly) {
  auto Source = NewMap(1, 2, 2);
  Source->SetBlock(1, 1, 1, 2, 2);
  Source->SetTexture(1, 1, 1, 5, 77);
  auto M = NewMap(1, 2, 2);
  M->SetTexture(1, 2, 2, 5, 3005);
  M->CopyBoxKeepTextures(*Source, 1, 1, 1, 1, 1, 1, 1, 2, 2);
  const TBlockCell& C = M->Map.Cell(1, 2, 2);
  EXPECT_EQ(C.BlockType, 2);
  EXPECT_EQ(C.Direction(), 2.0f);
  EXPECT_EQ(Corners(C), Corners(Source->Map.Cell(1, 1, 1)));
  EXPECT_EQ(C.TextureIds[5], 3005);
  // Both cells were untouched in slot 0, so it stays at its cleared value.
  EXPECT_EQ(C.TextureIds[0], 1);
}

TEST(MapEdits, CropToBoxOrdersAndClampsItsCorners) {
  struct TCase {
    int L1, X1, Y1, L2, X2, Y2;
    int D0, D1, D2;     // expected size
    int FL, FX, FY;     // the first cell of the kept box
  } Cases[] = {
      {2, 3, 4, 3, 5, 8, 2, 3, 5, 2, 3, 4},
      {3, 5, 8, 2, 3, 4, 2, 3, 5, 2, 3, 4},      // reversed
      {3, 3, 8, 2, 5, 4, 2, 3, 5, 2, 3, 4},      // mixed
      {0, -5, 0, 9, 99, 99, 4, 6, 8, 1, 1, 1},   // beyond every edge
      {4, 6, 8, 4, 6, 8, 1, 1, 1, 4, 6, 8},      // one corner cell
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.L1 << "," << C.X1 << "," << C.Y1 << " " << C.L2 << "," << C.X2 << ","
                                    << C.Y2);
    auto M = NewMap(4, 6, 8);
    MarkCells(*M);
    M->CropToBox(C.L1, C.X1, C.Y1, C.L2, C.X2, C.Y2);
    EXPECT_EQ(M->Map.D0, C.D0);
    EXPECT_EQ(M->Map.D1, C.D1);
    EXPECT_EQ(M->Map.D2, C.D2);
    // Corners are ordered per axis and clamped to the 4 x 6 x 8 map. For example, L 3..2 gives D0
    // = 2, and 0..9 clamps to 1..4.
    for (int L = 1; L <= M->Map.D0; ++L)
      for (int X = 1; X <= M->Map.D1; ++X)
        for (int Y = 1; Y <= M->Map.D2; ++Y)
          ASSERT_EQ(M->Map.Cell(L, X, Y).BlockType, Tag(C.FL + L - 1, C.FX + X - 1, C.FY + Y - 1));
    // Object cells stay at their indices.
    EXPECT_EQ(M->Map.Obj(1, 1, 1).Items[0], 1 + 1);
  }
}

TEST(MapEdits, ClearBoxEmptiesOnlyTypeAndObjectCounts) {
  auto M = NewMap(2, 4, 4);
  MarkCells(*M);
  M->ClearBox(5, 3, 9, 2, 0, 3);  // clamps to layer 2, x 1..3, y 3..4
  // Only BlockType, Count and Extra clear inside the box; heights, textures, Reserved and Items
  // stay.
  for (int X = 1; X <= 4; ++X)
    for (int Y = 1; Y <= 4; ++Y) {
      const bool In = X <= 3 && Y >= 3;
      const TBlockCell& C = M->Map.Cell(2, X, Y);
      EXPECT_EQ(C.BlockType, In ? 0 : Tag(2, X, Y));
      EXPECT_EQ(C.TextureIds[3], X * Y);
      EXPECT_EQ(C.Reserved[1], 2 + X);
      EXPECT_EQ(C.Heights[0], static_cast<float>((X + Y) % 4));
      EXPECT_EQ(M->Map.Obj(2, X, Y).Count, In ? 0 : 2);
      EXPECT_EQ(M->Map.Obj(2, X, Y).Extra, In ? 0 : 4);
      EXPECT_EQ(M->Map.Obj(2, X, Y).Items[0], 2 + Y);
      EXPECT_EQ(M->Map.Cell(1, X, Y).BlockType, Tag(1, X, Y));
    }
  // A single-cell clear outside the map throws, where the box form clamps.
  EXPECT_THROW(M->ClearCell(3, 1, 1), ERangeError);
}

TEST(MapEdits, RotationsMoveCellsTurnDirectionsAndEmptyObjects) {
  auto M = NewMap(3, 20, 10);
  MarkCells(*M);
  // Cell (2, 1, 1) is given ramp type 2, direction 3 and an odd corner, so rotation must rebuild
  // its corners.
  M->Map.Cell(2, 1, 1).Heights[0] = 3;
  M->Map.Cell(2, 1, 1).BlockType = 2;
  M->Map.Cell(2, 1, 1).Heights[1] = 0.3f;
  M->ColorTextures->AddGroup("map00", "textures\\", 0, 999, 0);
  M->RotateCW();
  EXPECT_EQ(M->Map.D0, 3);
  EXPECT_EQ(M->Map.D1, 10);
  EXPECT_EQ(M->Map.D2, 20);
  // Clockwise maps (X, Y) to (D2 + 1 - Y, X), where D2 = 10 before the turn. Direction goes 3 to
  // 0, and the corners are recomputed from the table for type 2, dir 0.
  const TBlockCell& Moved = M->Map.Cell(2, 10, 1);
  EXPECT_EQ(Moved.BlockType, 2);
  EXPECT_EQ(Moved.Direction(), 0.0f);
  EXPECT_EQ(Corners(Moved), (std::vector<float>{-0.75f, 1.25f, 1.25f, -0.75f}));  // reset by the table
  // Source (1, 7, 4) lands at (10 + 1 - 4, 7) = (7, 7).
  EXPECT_EQ(M->Map.Cell(1, 10 + 1 - 4, 7).BlockType, Tag(1, 7, 4));
  // Rotation empties every object cell, while texture groups stay.
  for (const TBlockObjCell& O : M->Map.Objects) EXPECT_EQ(O.Count, 0);
  EXPECT_EQ(M->ColorTextures->Count, 1);

  // Counter-clockwise undoes the turn for all cells, directions and textures. Cell (2, 1, 1) is
  // skipped because its corners were reset, but its direction returns to 3.
  M->RotateCCW();
  ASSERT_EQ(M->Map.D1, 20);
  ASSERT_EQ(M->Map.D2, 10);
  for (int L = 1; L <= 3; ++L)
    for (int X = 1; X <= 20; ++X)
      for (int Y = 1; Y <= 10; ++Y) {
        const TBlockCell& C = M->Map.Cell(L, X, Y);
        if (L == 2 && X == 1 && Y == 1) continue;
        ASSERT_EQ(C.BlockType, Tag(L, X, Y));
        ASSERT_EQ(C.Direction(), static_cast<float>((X + Y) % 4));
        ASSERT_EQ(C.TextureIds[3], X * Y);
      }
  EXPECT_EQ(M->Map.Cell(2, 1, 1).Direction(), 3.0f);

  auto Ccw = NewMap(1, 3, 2);
  MarkCells(*Ccw);
  Ccw->RotateCCW();
  // With W = 3, cell (1, 1) moves to (1, 3), and its direction 2 becomes 1.
  EXPECT_EQ(Ccw->Map.Cell(1, 1, 3).BlockType, Tag(1, 1, 1));  // (X, Y) -> (Y, W + 1 - X)
  EXPECT_EQ(Ccw->Map.Cell(1, 1, 3).Direction(), static_cast<float>((2 + 3) % 4));
}

TEST(MapEdits, ModifyLandSharesCornersWithItsNeighbours) {
  auto M = NewMap(2, 3, 3);
  // At fraction (0, 0), the whole amount goes to corner 2: -0.75 + 0.2 = -0.55.
  M->ModifyLand(1, 1, 1, 0, 0, 0.2f);
  const TBlockCell& C = M->Map.Cell(1, 1, 1);
  EXPECT_EQ(Corners(C), (std::vector<float>{-0.75f, -0.55f, -0.75f, -0.75f}));
  EXPECT_EQ(C.BlockType, 0);  // the cell itself keeps its type
  for (int X = 1; X <= 3; ++X)
    for (int Y = 1; Y <= 3; ++Y) {
      // Only the cells sharing a corner become btLand, so they carry the shared height.
      const bool Neighbour = (X <= 2 && Y <= 2) && !(X == 1 && Y == 1);
      EXPECT_EQ(M->Map.Cell(1, X, Y).BlockType, Neighbour ? btLand : 0) << X << Y;
    }
  EXPECT_EQ(M->Map.Cell(1, 2, 1).Heights[2], C.Heights[3]);
  EXPECT_EQ(M->Map.Cell(1, 1, 2).Heights[2], C.Heights[1]);
  EXPECT_EQ(M->Map.Cell(1, 2, 2).Heights[2], C.Heights[4]);

  // Centre cell: every neighbour takes its shared corners.
  auto N = NewMap(1, 3, 3);
  N->ModifyLand(1, 2, 2, 0.25f, 0.75f, 0.8f);
  const TBlockCell& Mid = N->Map.Cell(1, 2, 2);
  auto H = [&](int X, int Y, int K) { return N->Map.Cell(1, X, Y).Heights[K]; };
  // With fractions 0.25 and 0.75, corner 1 weighs 0.75 * 0.75. Then 0.5625 * 0.8 = 0.45, giving
  // -0.3.
  EXPECT_FLOAT_EQ(Mid.Heights[1], -0.75f + 0.75f * 0.8f * 0.75f);
  EXPECT_EQ(H(1, 2, 3), Mid.Heights[2]);
  EXPECT_EQ(H(1, 2, 4), Mid.Heights[1]);
  EXPECT_EQ(H(3, 2, 2), Mid.Heights[3]);
  EXPECT_EQ(H(3, 2, 1), Mid.Heights[4]);
  EXPECT_EQ(H(2, 1, 1), Mid.Heights[2]);
  EXPECT_EQ(H(2, 1, 4), Mid.Heights[3]);
  EXPECT_EQ(H(2, 3, 2), Mid.Heights[1]);
  EXPECT_EQ(H(2, 3, 3), Mid.Heights[4]);
  EXPECT_EQ(H(1, 1, 4), Mid.Heights[2]);
  EXPECT_EQ(H(3, 1, 1), Mid.Heights[3]);
  EXPECT_EQ(H(1, 3, 3), Mid.Heights[1]);
  EXPECT_EQ(H(3, 3, 2), Mid.Heights[4]);
  EXPECT_EQ(H(1, 1, 1), -0.75f);  // corners it does not share stay
}

TEST(MapEdits, ModifyLandClampsByLayer) {
  struct TCase {
    int Layer;
    float Amount, Expected;
  } Cases[] = {{1, 50, 7.25f}, {1, -50, -3.0f}, {2, 50, 1.25f}, {2, -50, -1.0f}, {1, 1, 0.25f}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(testing::Message() << "layer " << C.Layer << " amount " << C.Amount);
    auto M = NewMap(2, 2, 2);
    M->ModifyLand(C.Layer, 1, 1, 1, 1, C.Amount);  // all of it goes to corner 4
    EXPECT_EQ(M->Map.Cell(C.Layer, 1, 1).Heights[4], C.Expected);
    EXPECT_EQ(M->Map.Cell(C.Layer, 1, 1).Heights[1], -0.75f);
  }
}

TEST(MapEdits, CopyLayerCopiesCellsAndObjectCells) {
  auto M = NewMap(3, 4, 4);
  MarkCells(*M);
  const auto Before = M->Map.Cells;
  // Copying a layer onto itself, or from layer 0, or to layer 4 of a 3-layer map, changes nothing.
  M->CopyLayer(3, 3);
  M->CopyLayer(0, 2);
  M->CopyLayer(1, 4);
  EXPECT_EQ(0, std::memcmp(Before.data(), M->Map.Cells.data(), Before.size() * sizeof(TBlockCell)));
  M->CopyLayer(3, 1);
  EXPECT_EQ(M->Map.Cell(1, 2, 3).BlockType, Tag(3, 2, 3));
  // Object cells are copied too: Items[0] = 3 + 3 comes from layer 3, y 3.
  EXPECT_EQ(M->Map.Obj(1, 2, 3).Items[0], 3 + 3);
  EXPECT_EQ(M->Map.Cell(2, 2, 3).BlockType, Tag(2, 2, 3));
}

TEST(MapEdits, AssignCopiesCellsAndTextureNamesNotObjectsOrPixels) {
  auto Source = NewMap(2, 3, 4);
  MarkCells(*Source);
  Source->Untouched = false;
  const int G = Source->ColorTextures->AddGroup("map00", "textures\\", 0, 999, 0);
  Source->ColorTextures->Set(G)->Add("grass");
  Source->ColorTextures->Set(G)->Slot(1, 0).TexName = 12;
  Source->ColorTextures->Set(G)->Pixels[1][0].assign(64 + 1024, 1);
  Source->BumpTextures->AddGroup("map00", "bump\\", 0, 999, 0);
  Source->Textures2->Add("sea");
  Source->Textures2->Slot(1, 0).TexName = 13;
  Source->ObjectStore->Add(5);

  auto M = NewMap();
  // Dimensions, Untouched, cell bytes, texture names and GL names come across. Object cells,
  // pixels and store items do not.
  M->Assign(*Source);
  EXPECT_EQ(M->Map.D0, 2);
  EXPECT_EQ(M->Map.D1, 3);
  EXPECT_EQ(M->Map.D2, 4);
  EXPECT_FALSE(M->Untouched);
  for (int L = 1; L <= 2; ++L)
    for (int X = 1; X <= 3; ++X)
      for (int Y = 1; Y <= 4; ++Y) {
        EXPECT_TRUE(SameCellBytes(M->Map.Cell(L, X, Y), Source->Map.Cell(L, X, Y)));
        EXPECT_EQ(M->Map.Obj(L, X, Y).Count, 0);
      }
  EXPECT_EQ(M->ColorTextures->Count, 1);
  EXPECT_EQ(M->ColorTextures->GetTexName(1, 0), 12u);
  EXPECT_TRUE(M->ColorTextures->Set(1)->Pixels[1][0].empty());
  EXPECT_EQ(M->BumpTextures->Count, 1);
  EXPECT_EQ(M->Textures2->Slot(1, 0).Name, "sea");
  EXPECT_EQ(M->Textures2->GetTexName(1, 0), 13u);
  EXPECT_EQ(M->ObjectStore->Count, 0);

  // Assigning a map to itself keeps its cells and even its object counts.
  Source->Assign(*Source);  // onto itself: nothing lost
  EXPECT_EQ(Source->Map.Cell(2, 3, 4).BlockType, Tag(2, 3, 4));
  EXPECT_EQ(Source->Map.Obj(2, 3, 4).Count, 2);
}
