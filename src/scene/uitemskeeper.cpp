// The image list: sizing, clearing, lookup by key and the checked reader of
// its part of the animator file.
#include "scene/uitemskeeper.h"

#include <algorithm>
#include <utility>

#include "raster/uerrors.h"

namespace {

// A 32-bit field; a file that ends inside it names the field.
int32_t ReadInt(TBinaryReader& F, const std::string& What) {
  // The remaining length is checked before the read, so a short file fails with a message that
  // names the field rather than somewhere inside I32.
  if (F.Remaining() < 4) F.Fail("the file ends inside " + What);
  return F.I32();
}

uint8_t ReadByte(TBinaryReader& F, const std::string& What) {
  if (F.Remaining() < 1) F.Fail("the file ends inside " + What);
  return F.U8();
}

// The bounds are inclusive and compared as long long, so any 32-bit value can be checked against
// limits beyond the int range.
void CheckField(TBinaryReader& F, const std::string& What, long long Value, long long Lo, long long Hi) {
  if (Value < Lo || Value > Hi)
    F.Fail(What + " " + std::to_string(Value) + " outside " + std::to_string(Lo) + ".." + std::to_string(Hi));
}

}  // namespace

// A negative capacity becomes 0; slot 0 is never filled, so records are numbered from 1 and an
// index of 0 can mean "not found".
TItemsKeeper::TItemsKeeper(int32_t Capacity) : Capacity(std::max(Capacity, 0)) {
  Items.resize(static_cast<size_t>(this->Capacity) + 1);
}

TItemsKeeper::~TItemsKeeper() { Clear(); }

void TItemsKeeper::SetCapacity(int32_t N) {
  // The upper bound keeps N + 1 within a 32-bit int.
  CheckRange(N, 0, 0x7ffffffe, "image list capacity");
  Items.resize(static_cast<size_t>(N) + 1);
  // Records beyond the old capacity start zero even when the vector kept them.
  for (size_t I = static_cast<size_t>(std::max(Capacity, 0)) + 1; I < Items.size(); ++I) Items[I] = TItemsKeeperItem{};
}

void TItemsKeeper::Clear() {
  for (TItemsKeeperItem& It : Items) {
    // Swapping with an empty vector releases the pixel memory, not only the pixel count.
    std::vector<uint8_t>().swap(It.Pixels);
    It.Size = 0;
    It.Used = 0;
  }
  Count = 0;
  Spare2 = 1;
}

int TItemsKeeper::IndexOfKey(int32_t Key) const {
  // Count is bounded by the last slot, so a Count larger than the vector cannot index past it; the
  // first used record with the key wins.
  const int N = std::min<int>(Count, static_cast<int>(Items.size()) - 1);
  for (int I = 1; I <= N; ++I) {
    const TItemsKeeperItem& It = Items[static_cast<size_t>(I)];
    if (It.Used != 0 && It.Key == Key) return I;
  }
  return 0;
}

void TItemsKeeper::SwapContents(TItemsKeeper& Other) noexcept {
  std::swap(Capacity, Other.Capacity);
  Items.swap(Other.Items);
  std::swap(Count, Other.Count);
  std::swap(Spare1, Other.Spare1);
  std::swap(Spare2, Other.Spare2);
}

void TItemsKeeper::LoadFromStream(TBinaryReader& F) {
  // The list is read into a fresh keeper, so the current contents are replaced only after ReadList
  // returns.
  TItemsKeeper Fresh(0);
  Fresh.ReadList(F);
  SwapContents(Fresh);
}

void TItemsKeeper::ReadList(TBinaryReader& F) {
  if (F.Remaining() < HeaderLength) F.Fail("the file ends inside the image list header");
  F.Skip(HeaderLength);
  const int32_t FileCapacity = ReadInt(F, "the image list Capacity");
  // A capacity costs memory without costing file bytes, so beyond the usual
  // one it must be within what the file could fill.
  const long long CapacityLimit =
      std::min<long long>(MaxFileCapacity, std::max<long long>(DefaultCapacity, static_cast<long long>(F.Size())));
  CheckField(F, "image list Capacity", FileCapacity, 0, CapacityLimit);
  const int32_t FileCount = ReadInt(F, "the image list Count");
  // Count can be at most Capacity, so records 1..Count all fit in the slots that SetCapacity
  // makes.
  CheckField(F, "image list Count", FileCount, 0, FileCapacity);
  const int32_t FileSpare = ReadInt(F, "the image list header");

  // SetCapacity zeroes slots beyond the old Capacity, so Capacity is assigned only after it.
  SetCapacity(FileCapacity);
  Capacity = FileCapacity;
  Spare2 = FileSpare;
  for (int32_t I = 1; I <= FileCount; ++I) {
    const std::string Rec = "image " + std::to_string(I) + " ";
    TItemsKeeperItem& It = Items[static_cast<size_t>(I)];
    It.Used = ReadByte(F, Rec + "Used");
    It.Spare1 = ReadByte(F, Rec + "spare byte");
    It.Spare2 = ReadByte(F, Rec + "spare byte");
    It.Width = ReadInt(F, Rec + "Width");
    CheckField(F, Rec + "Width", It.Width, 0, MaxImageSide);
    It.Height = ReadInt(F, Rec + "Height");
    CheckField(F, Rec + "Height", It.Height, 0, MaxImageSide);
    ReadInt(F, Rec + "TexName");  // a name of another session means nothing here
    It.TexName = 0;
    It.SpareInt = ReadInt(F, Rec + "spare field");
    // The name field takes NameLength + 1 bytes in the file.
    if (F.Remaining() < NameLength + 1) F.Fail("the file ends inside " + Rec + "Name");
    It.Name = F.ShortString(NameLength);
    It.Key = ReadInt(F, Rec + "Key");
    It.Size = ReadInt(F, Rec + "Size");
    // The product is formed in long long; for example, 100 × 50 gives 20000 bytes. Since Size must
    // be 0 or this value, a negative Size fails here.
    const long long Pixels = 4LL * It.Width * It.Height;
    if (It.Size != 0 && It.Size != Pixels)
      F.Fail(Rec + "Size " + std::to_string(It.Size) + " is neither 0 nor Width x Height x 4 = " +
             std::to_string(Pixels));
    if (It.Size > 0) {
      if (F.Remaining() < static_cast<size_t>(It.Size)) F.Fail("the file ends inside " + Rec + "pixels");
      It.Pixels.resize(static_cast<size_t>(It.Size));
      F.Bytes(It.Pixels.data(), It.Pixels.size());
    }
  }
  // Count is set only after every record has been read.
  Count = FileCount;
}
