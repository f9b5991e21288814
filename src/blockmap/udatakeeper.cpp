// Growth, search and the file chunk of the object store.
#include "blockmap/udatakeeper.h"

#include <string>

#include "raster/uerrors.h"

namespace {
// A store saved by the program has at most max(1000, Count + 100) items
// allocated; far more than that is a broken chunk, not a big map, and a
// few bytes of it must not make the loader allocate and clear megabytes.
constexpr long long MaxSpareCapacity = 65536;
}  // namespace

void TBaseDataKeeper::Clear() {
  Capacity = 0;
  // The virtual call resizes a TDataKeeper's records too, once that override is reachable.
  SetCapacity(InitialCapacity);
  Reset();
}

void TBaseDataKeeper::Reset() {
  Count = 0;
  AllowDuplicates = false;
  // First 1 above Last 0 is an empty search window, so FindValue returns -1 until Add widens it.
  SearchFirst = 1;
  SearchLast = 0;
}

void TBaseDataKeeper::SetCapacity(int N) {
  if (N < 0) N = 0;
  Capacity = N;
  // One extra element, because index 0 is never used. Shrinking below Count cuts Count down to the
  // new capacity.
  Items.resize(static_cast<size_t>(N) + 1);
  if (Count > Capacity) Count = Capacity;
}

void TBaseDataKeeper::Assign(const TBaseDataKeeper& Source) {
  SetCapacity(Source.Capacity);
  for (int I = 1; I <= Source.Capacity; ++I) Items[I] = Source.Items[I];
  Count = Source.Count;
  AllowDuplicates = Source.AllowDuplicates;
  SearchFirst = Source.SearchFirst;
  SearchLast = Source.SearchLast;
}

// Searches backward through the window and returns the highest used index holding Value. With
// values 7, 5, 7 at indices 1..3, it returns 3. Deleted slots never match.
int TBaseDataKeeper::FindValue(int Value) const {
  if (SearchLast > Count || SearchFirst == 0 || SearchFirst > SearchLast) return -1;
  for (int I = SearchLast; I >= SearchFirst && I >= 1; --I)
    if (Items[I].Used && Items[I].Value == Value) return I;
  return -1;
}

int TBaseDataKeeper::Add(int Value) {
  // Grows by GrowStep when full, so 1000 items become a capacity of 1100. Indices only grow: a
  // deleted slot is never reused.
  if (Capacity <= Count) SetCapacity(Capacity + GrowStep);
  ++Count;
  ++UsedCount;
  Items[Count].Used = 1;
  Items[Count].Value = Value;
  if (SearchFirst == 0 && Count > 0) SearchFirst = 1;
  // The window follows Count, so each new item can be found by FindValue.
  if (Count > SearchLast) SearchLast = Count;
  return Count;
}

int TBaseDataKeeper::AddUnique(int Value) {
  // When duplicates are not allowed, a value already present returns its index instead of adding a
  // new one.
  if (AllowDuplicates) return Add(Value);
  int Found = FindValue(Value);
  return Found == -1 ? Add(Value) : Found;
}

int TBaseDataKeeper::Delete(int Index) {
  CheckRange(Index, 1, Count, "object store item");
  // Count stays the same, so the indices of the other items remain valid.
  Items[Index].Used = 0;
  Items[Index].Value = 0;
  --UsedCount;
  return 0;
}

void TBaseDataKeeper::SaveToStream(TBinaryWriter& F) const {
  // The header is 32 signature bytes plus five I32 values and a bool: 32 + 20 + 1 = 53, which is
  // ChunkHeaderSize.
  F.Chars(DataKeeperSignature);
  F.I32(Capacity);
  F.I32(Count);
  F.I32(UsedCount);
  F.Bool(AllowDuplicates);
  F.I32(SearchFirst);
  F.I32(SearchLast);
  // Only items 1..Count are written, not up to Capacity. Each takes 8 bytes in TKeeperItem's
  // layout.
  for (int I = 1; I <= Count; ++I) {
    F.U8(Items[I].Used ? 1 : 0);
    F.Zeros(3);
    F.I32(Items[I].Value);
  }
  SaveRecords(F);
}

bool TBaseDataKeeper::LoadFromStream(TBinaryReader& F) {
  if (F.Chars(DataKeeperSignature.size()) != DataKeeperSignature) return false;
  // Every header value goes into a local and is checked before any member changes. A failure
  // therefore leaves the store as it was.
  const int32_t NewCapacity = F.I32();
  const int32_t NewCount = F.I32();
  const int32_t NewUsed = F.I32();
  const bool NewAllow = F.Bool();
  const int32_t NewFirst = F.I32();
  const int32_t NewLast = F.I32();
  if (NewCapacity < 0 || NewCount < 0 || NewCount > NewCapacity)
    F.Fail("object store: " + std::to_string(NewCount) + " items do not fit its capacity of " +
           std::to_string(NewCapacity));
  // With 10 items, a capacity above 65546 fails here.
  if (static_cast<long long>(NewCapacity) > static_cast<long long>(NewCount) + MaxSpareCapacity)
    F.Fail("object store: capacity " + std::to_string(NewCapacity) + " is too large for " +
           std::to_string(NewCount) + " items");
  // Add and Delete count on from here: a count past the items would overflow.
  if (NewUsed < 0 || NewUsed > NewCapacity)
    F.Fail("object store: " + std::to_string(NewUsed) + " used items do not fit its capacity of " +
           std::to_string(NewCapacity));
  // The product is computed in 64 bits, so even 2^31 items times 68 bytes cannot overflow. It
  // counts the item bytes and any record bytes together, before either is read.
  if (static_cast<unsigned long long>(NewCount) * ChunkBytesPerItem() > F.Remaining())
    F.Fail("object store: " + std::to_string(NewCount) + " items do not fit in the file");

  SetCapacity(NewCapacity);
  Count = NewCount;
  UsedCount = NewUsed;
  AllowDuplicates = NewAllow;
  SearchFirst = NewFirst;
  SearchLast = NewLast;
  for (int I = 1; I <= Count; ++I) {
    // Any nonzero byte counts as used. The three padding bytes are skipped.
    Items[I].Used = F.U8() ? 1 : 0;
    F.Skip(3);
    Items[I].Value = F.I32();
  }
  LoadRecords(F);
  return true;
}

void TDataKeeper::SetCapacity(int N) {
  TBaseDataKeeper::SetCapacity(N);
  // Follows the base's already-clamped Capacity, so Records and Items always have the same length.
  Records.resize(static_cast<size_t>(Capacity) + 1);
}

void TDataKeeper::Assign(const TBaseDataKeeper& Source) {
  TBaseDataKeeper::Assign(Source);
  // Records are copied only from another TDataKeeper. Any other source leaves the records as they
  // were, at the new size.
  if (auto* Keeper = dynamic_cast<const TDataKeeper*>(&Source))
    for (int I = 1; I <= Keeper->Capacity; ++I) Records[I] = Keeper->Records[I];
}

int TDataKeeper::Add(int Value) {
  int Index = TBaseDataKeeper::Add(Value);
  // A slot that grew in, or that held an earlier record, starts from a default record.
  Records[Index] = TMapItem{};
  return Index;
}

TMapItem& TDataKeeper::Record(int Index) {
  // Index 0 is accepted too, unlike Delete's range of 1..Count.
  CheckRange(Index, 0, Capacity, "object store record");
  return Records[Index];
}

const TMapItem& TDataKeeper::Record(int Index) const {
  CheckRange(Index, 0, Capacity, "object store record");
  return Records[Index];
}

namespace {
// Writes 15 four-byte fields in the struct's order: 60 bytes, matching sizeof(TMapItem) as used by
// ChunkBytesPerItem.
void WriteRecord(TBinaryWriter& F, const TMapItem& R) {
  F.F32(R.X);
  F.F32(R.Y);
  F.F32(R.Z);
  for (int32_t V : R.Unused1) F.I32(V);
  F.I32(R.Kind);
  F.I32(R.Size);
  for (int32_t V : R.Unused2) F.I32(V);
}

void ReadRecord(TBinaryReader& F, TMapItem& R) {
  R.X = F.F32();
  R.Y = F.F32();
  R.Z = F.F32();
  for (int32_t& V : R.Unused1) V = F.I32();
  R.Kind = F.I32();
  R.Size = F.I32();
  for (int32_t& V : R.Unused2) V = F.I32();
}
}  // namespace

void TDataKeeper::SaveRecords(TBinaryWriter& F) const {
  // The records follow all the items in one block; they are not interleaved with them.
  for (int I = 1; I <= Count; ++I) WriteRecord(F, Records[I]);
}

void TDataKeeper::LoadRecords(TBinaryReader& F) {
  for (int I = 1; I <= Count; ++I) ReadRecord(F, Records[I]);
}
