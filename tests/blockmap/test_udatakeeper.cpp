/*
 * Tests a store of values indexed from 1, each with a record beside it: adding and finding,
 * deleting without reuse, growth past capacity, and the byte layout of its saved chunk, which a
 * load must read back exactly or reject while leaving the store as it was.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "blockmap/udatakeeper.h"
#include "raster/uerrors.h"

namespace {
// Values 10, 20, 10 make one duplicate; record fields derive from the index, so item 2 carries X
// 2.0, Kind 102, Size 62.
TDataKeeper ThreeItems() {
  TDataKeeper K;
  for (int V : {10, 20, 10}) {
    int I = K.Add(V);
    K.Record(I).X = static_cast<float>(I);
    K.Record(I).Kind = 100 + I;
    K.Record(I).Size = 60 + I;
  }
  return K;
}

int32_t I32At(const std::vector<uint8_t>& B, size_t Off) {
  int32_t V;
  std::memcpy(&V, &B[Off], 4);
  return V;
}
}  // namespace

TEST(DataKeeper, AddFindDeleteAndGrowth) {
  TDataKeeper K;
  EXPECT_EQ(K.Capacity, 1000);
  EXPECT_EQ(K.FindValue(5), -1);
  EXPECT_EQ(K.Add(7), 1);
  EXPECT_EQ(K.SearchFirst, 1);
  EXPECT_EQ(K.SearchLast, 1);
  EXPECT_EQ(K.Add(7), 2);
  EXPECT_EQ(K.FindValue(7), 2);  // the higher of two equal values
  EXPECT_EQ(K.AddUnique(7), 2);
  EXPECT_EQ(K.AddUnique(8), 3);

  // Filling to 1000 reaches capacity; the next add grows it by 100, and Records holds Capacity + 1
  // entries, its new ones zeroed.
  for (int I = 4; I <= 1000; ++I) K.Record(K.Add(I)).Kind = I;
  EXPECT_EQ(K.Capacity, 1000);
  EXPECT_EQ(K.Add(1001), 1001);
  EXPECT_EQ(K.Capacity, 1100);
  EXPECT_EQ(K.Records.size(), 1101u);
  EXPECT_EQ(K.Items[500].Value, 500);
  EXPECT_EQ(K.Record(500).Kind, 500);
  EXPECT_EQ(K.Record(1001).Kind, 0);

  EXPECT_EQ(K.Delete(5), 0);
  EXPECT_FALSE(K.Items[5].Used);
  EXPECT_EQ(K.UsedCount, 1000);
  EXPECT_EQ(K.Add(9), 1002);  // a deleted index is never reused
  EXPECT_THROW(K.Delete(5000), ERangeError);
}

TEST(DataKeeper, ChunkLayoutAndRoundTrip) {
  TDataKeeper K = ThreeItems();
  TBinaryWriter W;
  K.SaveToStream(W);
  const std::vector<uint8_t>& B = W.Data();
  // 53 header bytes, then 8 bytes per item, then a 60-byte record per item.
  ASSERT_EQ(B.size(), 53u + 3 * 8 + 3 * 60);
  EXPECT_EQ(std::string(B.begin(), B.begin() + 32), "DKP0010__01234567890123456789012");
  EXPECT_EQ(I32At(B, 32), 1000);  // capacity
  EXPECT_EQ(I32At(B, 36), 3);     // count
  EXPECT_EQ(I32At(B, 40), 3);     // used
  EXPECT_EQ(B[44], 0);            // duplicates allowed
  EXPECT_EQ(I32At(B, 45), 1);     // search range
  EXPECT_EQ(I32At(B, 49), 3);
  EXPECT_EQ((std::vector<uint8_t>(B.begin() + 53, B.begin() + 61)),
            (std::vector<uint8_t>{1, 0, 0, 0, 10, 0, 0, 0}));
  // Records begin with item 1's after the 24 item bytes, so item 2's starts 60 bytes later.
  const size_t Rec2 = 53 + 3 * 8 + 60;  // record of item 2
  float X;
  std::memcpy(&X, &B[Rec2], 4);
  EXPECT_EQ(X, 2.0f);
  EXPECT_EQ(I32At(B, Rec2 + 24), 102);
  EXPECT_EQ(I32At(B, Rec2 + 28), 62);

  TDataKeeper L;
  L.Add(99);
  TBinaryReader R(B);
  ASSERT_TRUE(L.LoadFromStream(R));
  EXPECT_TRUE(R.AtEnd());
  EXPECT_EQ(L.Count, 3);
  EXPECT_EQ(L.Items[3].Value, 10);
  EXPECT_EQ(L.Record(3).Kind, 103);
  EXPECT_EQ(L.FindValue(20), 2);
}

TEST(DataKeeper, BadChunksAreRefusedAndTheStoreStaysAsItWas) {
  TBinaryWriter W;
  ThreeItems().SaveToStream(W);
  const std::vector<uint8_t> Good = W.Data();

  struct TCase {
    const char* Name;
    size_t Offset;
    int32_t Value;
    size_t Cut;  // bytes removed from the end
  };
  // A count of 900 fits the capacity but runs past the bytes present.
  const TCase Cases[] = {
      {"count above capacity", 36, 1001, 0},
      {"negative count", 36, -1, 0},
      {"negative capacity", 32, -5, 0},
      {"capacity far beyond any store", 32, 2000000000, 0},
      {"capacity a quarter million beyond its items", 32, 256035, 0},
      {"count beyond the file", 36, 900, 0},
      {"records cut short", 36, 3, 10},
      // Placing an object on such a store once overflowed the used count.
      {"used count at the integer limit", 40, 2147483647, 0},
      {"negative used count", 40, -2147483647 - 1, 0},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    std::vector<uint8_t> Bad = Good;
    std::memcpy(&Bad[C.Offset], &C.Value, 4);
    Bad.resize(Bad.size() - C.Cut);
    TDataKeeper K;
    K.Record(K.Add(5)).Kind = 42;
    TBinaryReader R(Bad);
    EXPECT_THROW((void)K.LoadFromStream(R), EInOutError);
    EXPECT_EQ(K.Count, 1);
    EXPECT_EQ(K.Capacity, 1000);
    EXPECT_EQ(K.Record(1).Kind, 42);
  }

  std::vector<uint8_t> Foreign = Good;
  Foreign[0] = 'X';
  TDataKeeper K;
  K.Record(K.Add(5)).Kind = 42;
  TBinaryReader R(Foreign);
  // A wrong tag returns false rather than throwing, reading only the 32-byte tag.
  EXPECT_FALSE(K.LoadFromStream(R));
  EXPECT_EQ(R.Pos(), 32u);
  EXPECT_EQ(K.Count, 1);
  EXPECT_EQ(K.Record(1).Kind, 42);
}
