// A list of named RGBA images identified by integer keys, as the sprite
// animator's file holds them (the first part of an ".animator" file).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "raster/ubinstream.h"

struct TItemsKeeperItem {
  uint8_t Used = 0;
  uint8_t Spare1 = 0, Spare2 = 0;  // read from the file, not used
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t TexName = 0;             // GL texture name, 0 until uploaded
  int32_t SpareInt = 0;            // read from the file, not used
  std::string Name;                // at most 32 characters
  int32_t Key = 0;
  std::vector<uint8_t> Pixels;     // Size bytes of RGBA pixels
  int32_t Size = 0;
};
using TItemsKeeperData = std::vector<TItemsKeeperItem>;

class TItemsKeeper {
public:
  // Limits of what a file may give; anything beyond is refused before it is
  // allocated or indexed.
  static constexpr int32_t MaxFileCapacity = 65536;
  // A capacity up to this needs no justification by the file's length.
  static constexpr int32_t DefaultCapacity = 1000;
  static constexpr int32_t MaxImageSide = 4096;
  static constexpr size_t NameLength = 32;
  static constexpr size_t HeaderLength = 32;

  int32_t Capacity = 0;
  TItemsKeeperData Items;  // Capacity + 1 records; 1..Count are valid
  int32_t Count = 0;
  int32_t Spare1 = 0;      // nothing uses it
  int32_t Spare2 = 0;      // 1 after Clear, else as the file gives it

  explicit TItemsKeeper(int32_t Capacity);
  virtual ~TItemsKeeper();
  TItemsKeeper(const TItemsKeeper&) = delete;
  TItemsKeeper& operator=(const TItemsKeeper&) = delete;

  // Items becomes N + 1 records keeping the first min(N, Capacity) + 1;
  // Capacity itself is the caller's to set. A negative N raises ERangeError.
  void SetCapacity(int32_t N);
  // Frees every pixel block; Count := 0.
  void Clear();
  // Reads the image list from F. Counts and sizes are checked before
  // anything is allocated; a short or invalid list raises EInOutError naming
  // the stream and the field, and the keeper stays as it was.
  void LoadFromStream(TBinaryReader& F);
  // The first used record 1..Count with Key; 0 when none.
  int IndexOfKey(int32_t Key) const;

protected:
  // Reads the list into this keeper, which the caller has just made empty.
  void ReadList(TBinaryReader& F);
  void SwapContents(TItemsKeeper& Other) noexcept;
};
