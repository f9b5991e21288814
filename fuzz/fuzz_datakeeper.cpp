// Fuzz target: the object store chunk read into a store with placed objects.
// A foreign or refused chunk must leave the store as it was; an accepted one
// must keep the store's invariants, take a further object as the editor
// places one, and save and read back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_samples.h"
#include "raster/ubinstream.h"
#include "raster/uerrors.h"

namespace {
const std::vector<uint8_t>& Before() {
  static const std::vector<uint8_t> Snapshot = [] {
    TDataKeeper Keeper;
    FillSampleKeeper(Keeper, 5);
    return SnapshotKeeper(Keeper);
  }();
  return Snapshot;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  TDataKeeper Keeper;
  FillSampleKeeper(Keeper, 5);
  TBinaryReader F(Data, Size, "fuzz input");
  bool Loaded = false;
  try {
    Loaded = Keeper.LoadFromStream(F);
  } catch (const EKavError&) {
    FuzzCheck(SnapshotKeeper(Keeper) == Before(), "a refused chunk changed the store");
    return 0;
  }
  if (!Loaded) {
    FuzzCheck(SnapshotKeeper(Keeper) == Before(), "a foreign chunk changed the store");
    FuzzCheck(F.Pos() == DataKeeperSignature.size(), "a foreign chunk was read past its signature");
    return 0;
  }
  FuzzCheck(Keeper.Count >= 0 && Keeper.Count <= Keeper.Capacity, "count outside the capacity");
  FuzzCheck(Keeper.Items.size() == static_cast<size_t>(Keeper.Capacity) + 1 &&
                Keeper.Records.size() == Keeper.Items.size(),
            "arrays do not match the capacity");
  TBinaryWriter Out;
  Keeper.SaveToStream(Out);
  TDataKeeper Again;
  TBinaryReader Back(Out.Data(), "saved store");
  FuzzCheck(Again.LoadFromStream(Back) && Back.AtEnd(), "saved chunk does not read back");
  TBinaryWriter Out2;
  Again.SaveToStream(Out2);
  FuzzCheck(Out2.Data() == Out.Data(), "chunk does not read back as saved");
  // What placing an object does with the loaded store.
  const int Index = Keeper.Add(42);
  FuzzCheck(Index == Keeper.Count && Keeper.Record(Index).Kind == 0, "add after load");
  FuzzCheck(Keeper.FindValue(42) >= -1, "search after load");
  return 0;
}
