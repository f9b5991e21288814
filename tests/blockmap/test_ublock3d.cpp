/*
 * Checks the block map model: a new map's defaults, resizing that keeps overlapping cells,
 * refusals of bad sizes and indices, layer fills, inside tests, layer visibility, the block name
 * table, object placement and walking heights. MarkAll writes into every cell values built from
 * its own indices, so after SetSize each surviving cell can be compared with Marked at the same
 * place. Object tests give the map a scripted RandomInt. Walking tests set corner heights by hand
 * and read back SurfaceHeight, GroundHeight and WalkStep.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <string>

#include "blockmap/ublock3d.h"

namespace {
using TMapPtr = TObjPtr<Tblock3d>;

TMapPtr NewMap() { return TObjRoot::Create<Tblock3d>(); }

// A cell whose every field tells where it came from.
TBlockCell Marked(int L, int X, int Y) {
  TBlockCell C;
  C.Reserved[0] = L;
  C.Heights[0] = 1;
  C.Heights[1] = static_cast<float>(X);
  C.TextureIds[6] = Y;
  C.Reserved2 = 9;
  // BlockType packs all three indices, e.g. (2, 5, 6) gives 20000 + 500 + 6 = 20506, so each
  // marked cell of a 20 by 20 map differs from every other one and from a zeroed cell.
  C.BlockType = L * 10000 + X * 100 + Y;
  return C;
}

void MarkAll(Tblock3d& M) {
  // Indices run from 1 to each dimension, so index-0 planes keep what the map made. Object cells
  // get Count 3 and item 2 = L + X + Y, so object data can be traced too, as (3, 1, 1) keeping
  // item 5 after FillLayer.
  for (int L = 1; L <= M.Map.D0; ++L)
    for (int X = 1; X <= M.Map.D1; ++X)
      for (int Y = 1; Y <= M.Map.D2; ++Y) {
        M.Map.Cell(L, X, Y) = Marked(L, X, Y);
        M.Map.Obj(L, X, Y).Count = 3;
        M.Map.Obj(L, X, Y).Item(2) = L + X + Y;
      }
}

// Replays a fixed sequence of "random" numbers, each taken modulo its range.
struct TScriptedRandom {
  std::deque<int> Values;
  int operator()(int Range) {
    // An exhausted script yields 0, and each value is reduced modulo the range the caller passes.
    int V = Values.empty() ? 0 : Values.front();
    if (!Values.empty()) Values.pop_front();
    return V % Range;
  }
};
}  // namespace

TEST(Block3dModel, NewMapDefaults) {
  auto M = NewMap();
  EXPECT_EQ(M->Map.D0, 7);
  EXPECT_EQ(M->Map.D1, 20);
  EXPECT_EQ(M->Map.D2, 20);
  // Each dimension also stores an index-0 plane, so 7 by 20 by 20 holds 8 * 21 * 21 = 3528 cells.
  EXPECT_EQ(M->Map.Cells.size(), 8u * 21 * 21);
  EXPECT_EQ(M->LightVector, Vec3Make(1, -2, -3));
  EXPECT_EQ(M->AnimPhase, 1.0f);
  EXPECT_TRUE(M->BumpMode);
  EXPECT_FALSE(M->RecordHistory);
  EXPECT_TRUE(M->DrawBlocks && M->DrawObjects && M->Untouched);
  EXPECT_FALSE(M->ShadowPass || M->ExportMode);
  EXPECT_EQ(M->ObjectStore->Capacity, 1000);
  EXPECT_EQ(M->History->Count(), 0);
  EXPECT_TRUE(M->IsLayerVisible(1) && M->IsLayerVisible(100));
  const TBlockCell& C = M->Map.Cell(3, 4, 5);
  EXPECT_EQ(C.BlockType, 0);
  EXPECT_EQ(C.Heights[1], -0.75f);
  EXPECT_EQ(C.TextureIds[0], 1);
  EXPECT_EQ(C.TextureIds[5], 1);
  EXPECT_EQ(C.TextureIds[6], 3);
  EXPECT_EQ(M->Map.Cell(0, 4, 5).TextureIds[0], 0);  // index 0 stays empty
  EXPECT_EQ(M->GetSignature(), "BLOCK3D" + std::string(25, ' '));
}

TEST(Block3dModel, SetSizeKeepsTheOverlap) {
  struct TCase {
    int L, X, Y;
  };
  const TCase Cases[] = {{7, 20, 20}, {3, 10, 25}, {13, 30, 5}, {1, 1, 1}, {9, 20, 21}};
  for (const TCase& S : Cases) {
    SCOPED_TRACE(std::to_string(S.L) + "x" + std::to_string(S.X) + "x" + std::to_string(S.Y));
    auto M = NewMap();
    MarkAll(*M);
    M->SetSize(S.L, S.X, S.Y);
    ASSERT_EQ(M->Map.D0, S.L);
    ASSERT_EQ(M->Map.Cells.size(), static_cast<size_t>(S.L + 1) * (S.X + 1) * (S.Y + 1));
    for (int L = 0; L <= S.L; ++L)
      for (int X = 0; X <= S.X; ++X)
        for (int Y = 0; Y <= S.Y; ++Y) {
          // A cell survives only inside both the old 7 by 20 by 20 box and the new one, never on
          // an index-0 plane. For 3 by 10 by 25, (3, 10, 20) keeps its mark and (3, 10, 21) is
          // zero with Count 0.
          const bool Kept = L >= 1 && X >= 1 && Y >= 1 && L <= 7 && X <= 20 && Y <= 20;
          const TBlockCell Want = Kept ? Marked(L, X, Y) : TBlockCell{};
          ASSERT_TRUE(SameCellBytes(M->Map.Cell(L, X, Y), Want)) << L << "," << X << "," << Y;
          ASSERT_EQ(M->Map.Obj(L, X, Y).Count, Kept ? 3 : 0);
        }
  }
}

TEST(Block3dModel, SetSizeEdgesAndRefusals) {
  auto M = NewMap();
  // A zero size leaves no cells at all, so GetBlockType gives its outside value -1.
  M->SetSize(0, 0, 0);
  EXPECT_TRUE(M->Map.Cells.empty());
  EXPECT_FALSE(M->IsInside(1, 1, 1));
  EXPECT_EQ(M->GetBlockType(1, 1, 1), -1);
  // Growing from an empty map gives zeroed cells, without the textures a new map's cells get.
  M->SetSize(2, 3, 4);  // from nothing: all zero
  EXPECT_EQ(M->Map.Cell(2, 3, 4).TextureIds[6], 0);

  MarkAll(*M);
  for (auto [L, X, Y] : {std::tuple{-1, 3, 4}, {2, -3, 4}, {2, 3, -1}}) {
    // A negative dimension throws before anything changes: sizes and marks stay.
    EXPECT_THROW(M->SetSize(L, X, Y), ERangeError);
    EXPECT_EQ(M->Map.D0, 2);
    EXPECT_EQ(M->Map.D1, 3);
    EXPECT_EQ(M->Map.D2, 4);
    EXPECT_TRUE(SameCellBytes(M->Map.Cell(2, 3, 4), Marked(2, 3, 4)));
  }
  // Cell checks each index against its dimension: layer 3 exceeds D0 = 2 and X 4 exceeds D1 = 3.
  EXPECT_THROW(M->Map.Cell(3, 1, 1), ERangeError);
  EXPECT_THROW(M->Map.Cell(1, 4, 1), ERangeError);

  // Shrinking one dimension to 0 keeps nothing and raises nothing.
  for (auto [L, X, Y] : {std::tuple{1, 5, 0}, {0, 3, 4}, {2, 0, 4}}) {
    auto S = NewMap();
    S->SetSize(2, 3, 4);
    MarkAll(*S);
    EXPECT_NO_THROW(S->SetSize(L, X, Y));
    EXPECT_EQ(S->Map.D0, L);
    EXPECT_EQ(S->Map.D2, Y);
    EXPECT_FALSE(S->IsInside(1, 1, 1));
  }
  // Corner and Item check their index as well.
  EXPECT_THROW((void)M->Map.Cell(1, 1, 1).Corner(5), ERangeError);
  EXPECT_THROW((void)M->Map.Obj(1, 1, 1).Item(9), ERangeError);
}

TEST(Block3dModel, FillLayerAndFillEmptyCells) {
  auto M = NewMap();
  MarkAll(*M);
  M->Map.Cell(2, 5, 5).BlockType = 0;
  // Only cells of layer 2 with BlockType 0 change: they get type 5 and their Count is cleared.
  M->FillEmptyCells(2, 5);
  EXPECT_EQ(M->Map.Cell(2, 5, 5).BlockType, 5);
  EXPECT_EQ(M->Map.Obj(2, 5, 5).Count, 0);
  EXPECT_TRUE(SameCellBytes(M->Map.Cell(2, 5, 6), Marked(2, 5, 6)));  // not empty: untouched
  EXPECT_EQ(M->Map.Obj(2, 5, 6).Count, 3);

  M->Map.Obj(3, 1, 1).Extra = 4;
  // FillLayer overwrites every cell of the layer whatever it held, setting type, corner heights
  // and textures. It keeps Heights[0], Reserved and the item numbers, and zeroes Count and Extra.
  M->FillLayer(3, 1);
  const TBlockCell& C = M->Map.Cell(3, 1, 1);
  EXPECT_EQ(C.BlockType, 1);
  EXPECT_EQ(C.Heights[0], 1.0f);  // direction kept
  EXPECT_EQ(C.Reserved[0], 3);    // reserved kept
  for (int K = 1; K <= 4; ++K) EXPECT_EQ(C.Heights[K], -0.75f);
  const int Want[7] = {1, 2, 2, 2, 2, 1, 3};
  for (int S = 0; S < 7; ++S) EXPECT_EQ(C.TextureIds[S], Want[S]);
  EXPECT_EQ(M->Map.Obj(3, 1, 1).Count, 0);
  EXPECT_EQ(M->Map.Obj(3, 1, 1).Extra, 0);
  EXPECT_EQ(M->Map.Obj(3, 1, 1).Item(2), 5);  // item numbers stay
  // Layers outside 1..D0 are ignored without an exception.
  M->FillLayer(0, 1);                         // outside: nothing
  M->FillLayer(8, 1);
  EXPECT_EQ(M->Map.Cell(0, 1, 1).BlockType, 0);
}

TEST(Block3dModel, InsideTestsAndBlockTypes) {
  auto M = NewMap();
  M->Map.Cell(7, 20, 20).BlockType = 42;
  struct TCase {
    int L, X, Y;
    bool In;
  };
  const TCase Cases[] = {{1, 1, 1, true},   {7, 20, 20, true},  {0, 1, 1, false}, {8, 1, 1, false},
                         {1, 0, 1, false},  {1, 21, 1, false},  {1, 1, 0, false}, {1, 1, 21, false},
                         {-1, -1, -1, false}};
  for (const TCase& C : Cases) {
    EXPECT_EQ(M->IsInside(C.L, C.X, C.Y), C.In);
    EXPECT_EQ(M->IsInsideXLY(C.X, C.L, C.Y), C.In);
    if (!C.In) {
      EXPECT_EQ(M->GetBlockType(C.L, C.X, C.Y), -1);
    }
  }
  EXPECT_EQ(M->GetBlockType(7, 20, 20), 42);
}

TEST(Block3dModel, LayersAboveTheFlagsAreVisible) {
  auto M = NewMap();
  M->SetSize(120, 2, 2);
  // Visibility flags reach only layer 100: hiding 100 works, hiding 110 has no effect and layers
  // above 100 read as visible, while layer 0 throws.
  M->SetLayerVisible(100, false);
  M->SetLayerVisible(110, false);
  EXPECT_FALSE(M->IsLayerVisible(100));
  EXPECT_TRUE(M->IsLayerVisible(110));
  EXPECT_THROW((void)M->IsLayerVisible(0), ERangeError);
  EXPECT_THROW(M->FaceUVAt(7, 0), ERangeError);
  EXPECT_THROW(M->FaceUVAt(1, 9), ERangeError);
  EXPECT_TRUE(M->IsLayerVisible(101));
  EXPECT_TRUE(M->IsLayerVisible(120));
  M->FillLayer(120, 1);
  EXPECT_EQ(M->GetBlockType(120, 2, 2), 1);
}

TEST(Block3dModel, BlockListTexts) {
  // One text per block code 0..50, pinned exactly with their carriage returns, trailing spaces and
  // newlines.
  EXPECT_EQ(BlockListTexts.size(), 51u);
  EXPECT_EQ(BlockListTexts[0], "0-None");
  EXPECT_EQ(BlockListTexts[3], "3-Slope_conner");
  EXPECT_EQ(BlockListTexts[25], "\r25-Pyramid2");
  EXPECT_EQ(BlockListTexts[31], "\r31-Ladder to HalfPlate");
  EXPECT_EQ(BlockListTexts[32], "32-HalfPlate to Ladder ");
  EXPECT_EQ(BlockListTexts[33], "\r33-Slope to HalfPlate");
  EXPECT_EQ(BlockListTexts[39], "\r39-Fence1\r+Plate\n");
  EXPECT_EQ(BlockListTexts[40], "40-Fence2+Plate ");
  EXPECT_EQ(BlockListTexts[42], "42-Fence4+Plate\n");
  EXPECT_EQ(BlockListTexts[50], "50-VThinWallDoor2+Plate");
  // Every text starts with its code (after an optional carriage return).
  for (int I = 0; I < 51; ++I) {
    std::string_view T = BlockListTexts[I];
    // One leading carriage return is dropped, so "\r25-Pyramid2" is checked for the prefix "25-".
    if (!T.empty() && T[0] == '\r') T.remove_prefix(1);
    EXPECT_EQ(T.substr(0, std::to_string(I).size() + 1), std::to_string(I) + "-") << I;
  }
}

TEST(Block3dObjects, PlaceRemoveAndFullCells) {
  auto M = NewMap();
  TScriptedRandom R;
  // value, size for the first eight; then slot 3 (random 2), value, size.
  for (int I = 0; I < 8; ++I) R.Values.insert(R.Values.end(), {100 + I, I});
  // The ninth placement finds all eight slots taken. Its first number picks the slot to reuse, 2
  // giving slot 3, hence record 9 third in Expected. Then come value 777 and size 60 + 39 = 99.
  R.Values.insert(R.Values.end(), {2, 777, 39});
  // std::ref makes the map call this very R, so the numbers it takes leave this deque.
  M->RandomInt = std::ref(R);

  const TVector3f Centre = Vec3Make(5.5f, 1.5f, 7.5f);  // cell (2, 5, 7), fractions 0.5, -0.5, 0.5
  for (int I = 0; I < 9; ++I) M->AddObjectAt(Centre, 21);
  const TBlockObjCell& O = M->Map.Obj(2, 5, 7);
  // The cell keeps at most eight items while the store keeps all nine records.
  EXPECT_EQ(O.Count, 8);
  EXPECT_EQ(M->ObjectStore->Count, 9);
  const int Expected[8] = {1, 2, 9, 4, 5, 6, 7, 8};
  for (int S = 1; S <= 8; ++S) EXPECT_EQ(O.Item(S), Expected[S - 1]);
  const TMapItem& First = M->ObjectStore->Record(1);
  EXPECT_EQ(First.X, 5.0f);
  EXPECT_EQ(First.Y, 2.5f);
  EXPECT_EQ(First.Z, 7.0f);
  EXPECT_EQ(First.Kind, 21);
  EXPECT_EQ(First.Size, 60);
  EXPECT_EQ(M->ObjectStore->Items[1].Value, 100);
  EXPECT_EQ(M->ObjectStore->Record(9).Size, 99);
  EXPECT_EQ(M->ObjectStore->Items[9].Value, 777);

  // Removal clears only the cell's Count; records and item numbers remain, so the next placement
  // writes new record 10 into slot 1.
  M->RemoveObjectsAt(Centre, 0);
  EXPECT_EQ(O.Count, 0);
  EXPECT_EQ(O.Item(3), 9);  // items and store stay
  EXPECT_EQ(M->ObjectStore->Count, 9);
  M->AddObjectAt(Centre, 1001);
  EXPECT_EQ(O.Count, 1);
  EXPECT_EQ(O.Item(1), 10);

  // Outside the map nothing is placed or removed.
  for (TVector3f P : {Vec3Make(-0.5f, 1.5f, 1.5f), Vec3Make(21.5f, 1.5f, 1.5f), Vec3Make(1.5f, 7.5f, 1.5f)}) {
    M->AddObjectAt(P, 2);
    M->RemoveObjectsAt(P, 2);
  }
  // The points lie in column 0, column 21 and layer 8, all outside, so the store still holds ten
  // records.
  EXPECT_EQ(M->ObjectStore->Count, 10);
}

TEST(Block3dObjects, DefaultRandomStaysInItsRanges) {
  auto M = NewMap();
  for (int I = 0; I < 40; ++I) M->PlaceObject(1, 1, 1, 0.25f, -0.5f, 0.75f, 4);
  for (int I = 1; I <= 40; ++I) {
    EXPECT_GE(M->ObjectStore->Record(I).Size, 60);
    EXPECT_LE(M->ObjectStore->Record(I).Size, 99);
    EXPECT_GE(M->ObjectStore->Items[I].Value, 0);
    EXPECT_LE(M->ObjectStore->Items[I].Value, 11110);
  }
  EXPECT_FLOAT_EQ(M->ObjectStore->Record(1).X, 0.5f);
  EXPECT_FLOAT_EQ(M->ObjectStore->Record(1).Z, 1.5f);
}

namespace {
void SetCorners(TBlockCell& C, int Type, float Dir, float H1, float H2, float H3, float H4) {
  C.BlockType = Type;
  C.Heights[0] = Dir;
  C.Heights[1] = H1;
  C.Heights[2] = H2;
  C.Heights[3] = H3;
  C.Heights[4] = H4;
}

// Column (2, 2) with vertical fraction 0. Passable is set true first, so a false afterwards comes
// from this call.
float Surface(const Tblock3d& M, int L, float FX, float FZ, float H, bool& Passable) {
  Passable = true;
  return M.SurfaceHeight(2, L, 2, M.Map.Cell(L, 2, 2).BlockType, FX, 0, FZ, H, Passable);
}
}  // namespace

TEST(Block3dWalking, CornerHeightsPlainAndTurned) {
  auto M = NewMap();
  // Corner k at its fractions: (0, 1), (0, 0), (1, 0), (1, 1).
  const float CornerFX[5] = {0, 0, 0, 1, 1}, CornerFZ[5] = {0, 1, 0, 0, 1};
  // Turned corners: the height found at corner position k for direction d.
  const int Turned[4][5] = {{0, 1, 2, 3, 4}, {0, 4, 1, 2, 3}, {0, 3, 4, 1, 2}, {0, 2, 3, 4, 1}};
  // Type 2 reads each corner's own height; a layer-3 surface is height / 2 + 2.5, so corner 1 at
  // -1 gives 2.0. Type 3 turns corners by the direction: for d 1 corner 1 reads corner 4, giving 1
  // / 2 + 2.5 = 3.0.
  for (int D = 0; D < 4; ++D)
    for (int K = 1; K <= 4; ++K) {
      SCOPED_TRACE("d " + std::to_string(D) + " corner " + std::to_string(K));
      bool P;
      SetCorners(M->Map.Cell(3, 2, 2), 2, static_cast<float>(D), -1, -0.5f, 0.5f, 1);
      const float Plain[5] = {0, -1, -0.5f, 0.5f, 1};
      EXPECT_FLOAT_EQ(Surface(*M, 3, CornerFX[K], CornerFZ[K], 0, P), Plain[K] / 2 + 2.5f);
      M->Map.Cell(3, 2, 2).BlockType = 3;
      EXPECT_FLOAT_EQ(Surface(*M, 3, CornerFX[K], CornerFZ[K], 0, P), Plain[Turned[D][K]] / 2 + 2.5f);
      EXPECT_TRUE(P);
    }
  // The middle of a cell is the mean of its corners.
  SetCorners(M->Map.Cell(3, 2, 2), 219, 0, -1, -0.5f, 0.5f, 1);
  bool P;
  // Type 219 at the centre averages -1, -0.5, 0.5 and 1 to 0, giving 2.5.
  EXPECT_FLOAT_EQ(Surface(*M, 3, 0.5f, 0.5f, 0, P), 0 / 2.0f + 2.5f);
}

TEST(Block3dWalking, SurfaceHeightByBlockType) {
  auto M = NewMap();
  struct TCase {
    const char* Name;
    int Type;
    float Dir, FX, FZ, H;
    float Want;  // layer 2
    bool Passable;
  };
  // A layer-2 surface is height / 2 + 1.5, so corners -0.75 and 1.25 give 1.125 and 2.125.
  // Blocking types leave H unchanged and clear Passable. Thin walls, corners and quarter bands
  // block only the part beyond their 0.5 or 0.25 line; the line itself passes.
  const TCase Cases[] = {
      {"flat lifts a low walker onto its plate", 1, 0, .5f, .5f, 0.5f, 1.125f, true},
      {"flat drops a high walker by the fall step", 1, 0, .5f, .5f, 1.3f, 1.2f, true},
      {"flat keeps a walker near its plate", 1, 0, .5f, .5f, 1.2f, 1.2f, true},
      {"slope at its low-z edge", 2, 0, .3f, 0, 0, 2.125f, true},
      {"slope at its high-z edge", 2, 0, .9f, 1, 0, 1.125f, true},
      {"wall", 7, 0, .5f, .5f, 1.3f, 1.3f, false},
      {"walking-only block", 215, 0, .5f, .5f, 1.3f, 1.3f, false},
      {"thin wall d1 blocks fx > 0.5", 8, 1, .6f, .5f, 1.3f, 1.3f, false},
      {"thin wall d1 passes on the line", 8, 1, .5f, .5f, 1.3f, 1.3f, true},
      {"thin wall d0 blocks fz < 0.5", 11, 0, .5f, .4f, 1.3f, 1.3f, false},
      {"thin wall d2 passes fz < 0.5", 13, 2, .5f, .4f, 1.3f, 1.3f, true},
      {"window d3 blocks fx < 0.5", 10, 3, .4f, .9f, 1.3f, 1.3f, false},
      {"corner d0 blocks high x low z", 9, 0, .6f, .4f, 1.3f, 1.3f, false},
      {"corner d0 passes low x", 9, 0, .4f, .4f, 1.3f, 1.3f, true},
      {"corner d1 blocks high x high z", 12, 1, .6f, .6f, 1.3f, 1.3f, false},
      {"corner d2 blocks low x high z", 9, 2, .4f, .6f, 1.3f, 1.3f, false},
      {"corner d3 blocks low x low z", 12, 3, .4f, .4f, 1.3f, 1.3f, false},
      {"corner d3 passes high z", 12, 3, .4f, .6f, 1.3f, 1.3f, true},
      {"quarter band d0", 214, 0, .5f, .2f, 1.3f, 1.3f, false},
      {"quarter band d0 on its line", 214, 0, .5f, .25f, 1.3f, 1.3f, true},
      {"quarter band d1", 216, 1, .8f, .5f, 1.3f, 1.3f, false},
      {"quarter band d2", 216, 2, .5f, .8f, 1.3f, 1.3f, false},
      {"quarter band d3", 214, 3, .2f, .5f, 1.3f, 1.3f, false},
      {"opening blocks nothing", 206, 0, .5f, .5f, 1.3f, 1.3f, true},
      {"unknown code", 99, 0, .5f, .5f, 1.3f, 1.3f, true},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    SetCorners(M->Map.Cell(2, 2, 2), C.Type, C.Dir, -0.75f, 1.25f, 1.25f, -0.75f);
    bool P;
    EXPECT_FLOAT_EQ(Surface(*M, 2, C.FX, C.FZ, C.H, P), C.Want);
    EXPECT_EQ(P, C.Passable);
  }
}

TEST(Block3dWalking, EmptyCellsFollowTheLayerBelowOrFall) {
  auto M = NewMap();
  bool P;
  SetCorners(M->Map.Cell(3, 2, 2), 2, 0, -0.75f, 1.25f, 1.25f, -0.75f);
  // Empty layer 4 takes the slope below: 1.25 / 2 + 2.5 = 3.125 at fz 0.
  EXPECT_FLOAT_EQ(Surface(*M, 4, .3f, 0, 9, P), 3.125f);  // slope below
  SetCorners(M->Map.Cell(3, 2, 2), 3, 1, -1, -1, 1, -1);  // slope corner below, turned
  EXPECT_FLOAT_EQ(Surface(*M, 4, 0, 0, 9, P), 2.0f);      // corner B = h1 = -1
  EXPECT_FLOAT_EQ(Surface(*M, 4, 1, 1, 9, P), 3.0f);      // corner D = h3 = 1
  M->Map.Cell(3, 2, 2).BlockType = 7;                     // a wall below holds nothing
  // Over a wall the walker falls by 0.1, from 3.05 to 2.95, and stays passable.
  EXPECT_FLOAT_EQ(Surface(*M, 4, .5f, .5f, 3.05f, P), 2.95f);
  EXPECT_TRUE(P);

  // Down to the ground layer: 0.1 per step until 0 or below.
  const float Falls[][2] = {{0.35f, 0.25f}, {0.05f, -0.05f}, {0, 0}, {-0.5f, -0.5f}};
  // On layer 1 a walker above 0 falls 0.1 per call, e.g. 0.35 to 0.25; 0 and below stay.
  for (auto [H, Want] : Falls) EXPECT_FLOAT_EQ(Surface(*M, 1, .5f, .5f, H, P), Want);
}

TEST(Block3dWalking, GroundLandHoldsUpTheLayersAbove) {
  auto M = NewMap();
  // Type 218 on the ground layer with corners 7.25 stands at 7.25 / 2 + 0.5 = 4.125, above layers
  // 2 and 3 themselves.
  SetCorners(M->Map.Cell(1, 2, 2), 218, 0, 7.25f, 7.25f, 7.25f, 7.25f);
  bool P = true;
  EXPECT_FLOAT_EQ(M->GroundHeight(2, 3, 2, 0, .3f, 0, .6f, 1.0f, P), 4.125f);
  EXPECT_FLOAT_EQ(M->GroundHeight(2, 3, 2, 0, .3f, 0, .6f, 4.5f, P), 4.4f);  // higher walker falls
  EXPECT_TRUE(P);
  // On the ground layer itself no second look is taken.
  EXPECT_FLOAT_EQ(M->GroundHeight(2, 1, 2, 218, .3f, 0, .6f, 0, P), 4.125f);
}

TEST(Block3dWalking, WalkStepClimbLimitAndRefusals) {
  auto M = NewMap();
  M->FillLayer(2, 1);  // floors at 1.125
  // Surfaces in layer 2 at world 1.7 and 1.6: R / 2 + 1.5.
  SetCorners(M->Map.Cell(2, 5, 2), 2, 0, 0.4f, 0.4f, 0.4f, 0.4f);
  SetCorners(M->Map.Cell(2, 6, 2), 2, 0, 0.2f, 0.2f, 0.2f, 0.2f);
  M->Map.Cell(2, 7, 2).BlockType = 215;
  struct TCase {
    const char* Name;
    TVector3f Pos, Move, Want;
  };
  // From 4.9 a step of 0.2 enters cell 5 with a rise of 0.575 and is refused. From 5.9 it enters
  // cell 6 with a rise of 0.475 and is taken. From Start6 it tries the blocked cell 7.
  const TVector3f Start4 = Vec3Make(4.9f, 1.125f, 2.5f), Start6 = Vec3Make(6.9f, 1.6f, 2.5f);
  const TCase Cases[] = {
      {"onto a floor", Vec3Make(3.5f, 1.125f, 2.5f), Vec3Make(0.1f, 0, 0), Vec3Make(3.6f, 1.125f, 2.5f)},
      {"rise of 0.575 refused", Start4, Vec3Make(0.2f, 0, 0), Start4},
      {"rise of 0.475 taken", Vec3Make(5.9f, 1.125f, 2.5f), Vec3Make(0.2f, 0, 0), Vec3Make(6.1f, 1.6f, 2.5f)},
      {"blocked cell refused", Start6, Vec3Make(0.2f, 0, 0), Start6},
      {"leaving the map refused", Vec3Make(0.5f, 1.125f, 2.5f), Vec3Make(-0.6f, 0, 0),
       Vec3Make(0.5f, 1.125f, 2.5f)},
      {"above the top layer refused", Vec3Make(3.5f, 7.1f, 2.5f), Vec3Make(0, 0, 0), Vec3Make(3.5f, 7.1f, 2.5f)},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TVector3f Out;
    // A refused step leaves Out equal to the start.
    M->WalkStep(C.Pos, C.Move, Out);
    EXPECT_NEAR(Out.X, C.Want.X, 1e-5f);
    EXPECT_NEAR(Out.Y, C.Want.Y, 1e-5f);
    EXPECT_NEAR(Out.Z, C.Want.Z, 1e-5f);
  }
  // The new position may be the very variable of the old one.
  TVector3f P = Vec3Make(3.5f, 1.125f, 2.5f);
  M->WalkStep(P, Vec3Make(0, 0, 0.25f), P);
  EXPECT_NEAR(P.Z, 2.75f, 1e-6f);
}

TEST(Block3dWalking, PointToCell) {
  int X, L, Y;
  float FX, FL, FY;
  // X and Z split into whole part and fraction; Y 1.5 gives layer 2 with fraction 1.5 - 2 = -0.5.
  Tblock3d::PointToCell(Vec3Make(3.25f, 1.5f, 7.75f), X, L, Y, FX, FL, FY);
  EXPECT_EQ(X, 3);
  EXPECT_EQ(L, 2);
  EXPECT_EQ(Y, 7);
  EXPECT_FLOAT_EQ(FX, 0.25f);
  EXPECT_FLOAT_EQ(FL, -0.5f);
  EXPECT_FLOAT_EQ(FY, 0.75f);
  // Truncation goes toward zero, so -0.5 lands in column 0, not -1.
  Tblock3d::PointToCell(Vec3Make(-0.5f, 0, 0), X, L, Y, FX, FL, FY);  // toward zero
  EXPECT_EQ(X, 0);
  EXPECT_FLOAT_EQ(FX, -0.5f);
  // Coordinates that do not fit an int, and NaN, throw rather than give a cell.
  EXPECT_THROW(Tblock3d::PointToCell(Vec3Make(3e9f, 0, 0), X, L, Y, FX, FL, FY), ERangeError);
  EXPECT_THROW(Tblock3d::PointToCell(Vec3Make(0, NAN, 0), X, L, Y, FX, FL, FY), ERangeError);
}
