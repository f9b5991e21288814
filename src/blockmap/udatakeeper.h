// The object store: a growable 1-based list of integers with used flags
// (TBaseDataKeeper) and, in TDataKeeper, one 60-byte TMapItem per item. Both
// save themselves as a chunk into a stream that is already open.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "raster/ubinstream.h"

struct TKeeperItem {
  uint8_t Used = 0;
  uint8_t Pad[3] = {0, 0, 0};
  int32_t Value = 0;
};
static_assert(sizeof(TKeeperItem) == 8);
static_assert(offsetof(TKeeperItem, Value) == 4);

// The record of one placed object: its position, kind and size.
struct TMapItem {
  float X = 0, Y = 0, Z = 0;
  int32_t Unused1[3] = {0, 0, 0};
  int32_t Kind = 0;
  int32_t Size = 0;
  int32_t Unused2[7] = {0, 0, 0, 0, 0, 0, 0};
};
static_assert(sizeof(TMapItem) == 60);
static_assert(offsetof(TMapItem, Y) == 4 && offsetof(TMapItem, Z) == 8);
static_assert(offsetof(TMapItem, Kind) == 24 && offsetof(TMapItem, Size) == 28);

inline constexpr std::string_view DataKeeperSignature = "DKP0010__01234567890123456789012";
static_assert(DataKeeperSignature.size() == 32);

class TBaseDataKeeper {
public:
  static constexpr int InitialCapacity = 1000;
  static constexpr int GrowStep = 100;
  // Header bytes of a chunk before its items.
  static constexpr size_t ChunkHeaderSize = 53;

  std::vector<TKeeperItem> Items;  // [0..Capacity]; index 0 is never used
  int Count = 0;
  int UsedCount = 0;
  int Capacity = 0;
  bool AllowDuplicates = false;
  int SearchFirst = 1;
  int SearchLast = 0;

  TBaseDataKeeper() { TBaseDataKeeper::Clear(); }
  virtual ~TBaseDataKeeper() = default;

  virtual void Clear();
  virtual void Reset();
  virtual void SetCapacity(int N);
  virtual void Assign(const TBaseDataKeeper& Source);
  virtual int FindValue(int Value) const;
  virtual int Add(int Value);
  virtual int AddUnique(int Value);
  // The caller passes an index 1..Count; returns 0.
  virtual int Delete(int Index);
  virtual void SaveToStream(TBinaryWriter& F) const;
  // Reads a chunk from outside input. Returns false, reading only the 32
  // signature bytes and keeping the store as it was, when the signature is
  // foreign; raises EInOutError, keeping the store, when the counts do not fit
  // the capacity or the stream.
  [[nodiscard]] virtual bool LoadFromStream(TBinaryReader& F);
  virtual void Spare() {}

protected:
  // Bytes per item in the chunk after the header (8, plus 60 for TDataKeeper).
  virtual size_t ChunkBytesPerItem() const { return sizeof(TKeeperItem); }
  virtual void SaveRecords(TBinaryWriter&) const {}
  virtual void LoadRecords(TBinaryReader&) {}
};

class TDataKeeper : public TBaseDataKeeper {
public:
  std::vector<TMapItem> Records;  // [0..Capacity], resized with Items

  // Runs Clear again so that the records get their capacity as well.
  TDataKeeper() { TDataKeeper::Clear(); }

  void SetCapacity(int N) override;
  void Assign(const TBaseDataKeeper& Source) override;
  int Add(int Value) override;

  // Range-tested access to the record of item Index (0..Capacity).
  TMapItem& Record(int Index);
  const TMapItem& Record(int Index) const;

protected:
  size_t ChunkBytesPerItem() const override { return sizeof(TKeeperItem) + sizeof(TMapItem); }
  void SaveRecords(TBinaryWriter& F) const override;
  void LoadRecords(TBinaryReader& F) override;
};
