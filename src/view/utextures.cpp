// Texture sets and groups: entries and slots, the id-to-entry mapping of the
// global texture id, copies, and the names, images and group file blocks.
#include "view/utextures.h"

#include <algorithm>
#include <utility>

#include "raster/ubinstream.h"
#include "raster/uerrors.h"
#include "raster/ufileutil.h"
#include "raster/umessages.h"

// Each tag is eight characters, the length that ReadNames, ScanImages and the list's
// LoadFromStream read with F.Chars(8) before comparing.
const char* const TexturesNamesMagic = "texts001";
const char* const TexturesImagesMagic = "texts0b1";
const char* const TexturesNoImagesMagic = "textsnob";
const char* const TextureGroupsMagic = "warps001";

namespace {
constexpr const char* TexturesCaption = "Textures:";
constexpr const char* MaxTexturesText = "MaxTextures";
// Largest side accepted from an images block; the loaders never make more than 1024.
constexpr int32_t MaxStoredSide = 4096;
}  // namespace

// Puts the "Textures:" caption before Msg, so a full set in Add shows "Textures:MaxTextures".
void TextureMessage(const std::string& Msg) { ShowMessageBox(std::string(TexturesCaption) + Msg); }

// ---------------------------------------------------------------- TTextureS

TTextureS::TTextureS() { Init(); }

TTextureS::~TTextureS() { FreeImages(); }

// Only Count and EmbedImages are reset here; names, GL names and pixel buffers already in the
// arrays stay as they are.
void TTextureS::Init() {
  Touch();
  Count = 0;
  EmbedImages = true;
}

// Touch runs before the reference is handed out, because a write through it goes past every other
// method and would otherwise leave Revision unchanged.
TTextureSlot& TTextureS::Slot(int Entry, int SlotIndex) {
  CheckRange(Entry, 1, MaxTextures, "texture entry");
  CheckRange(SlotIndex, 0, TextureSlotCount - 1, "texture slot");
  Touch();  // the caller may write through the reference
  return Entries[Entry][SlotIndex];
}

const TTextureSlot& TTextureS::Slot(int Entry, int SlotIndex) const {
  CheckRange(Entry, 1, MaxTextures, "texture entry");
  CheckRange(SlotIndex, 0, TextureSlotCount - 1, "texture slot");
  return Entries[Entry][SlotIndex];
}

bool TTextureS::HasPixels(int Entry, int SlotIndex) const {
  CheckRange(Entry, 1, MaxTextures, "texture entry");
  CheckRange(SlotIndex, 0, TextureSlotCount - 1, "texture slot");
  return !Pixels[Entry][SlotIndex].empty();
}

// FreeImages walks entries 1..Count, so it must run before Count drops to 0; in the other order no
// buffer would be freed.
void TTextureS::Clear() {
  Touch();
  FreeImages();
  Count = 0;
}

int TTextureS::Add(const std::string& Name0, const std::string& Name1, const std::string& Name2) {
  // A full set has Count held at 256 and the message shown, and the caller gets 256, the last
  // existing entry, not a new one.
  if (Count >= MaxTextures) {
    Count = MaxTextures;
    TextureMessage(MaxTexturesText);
    return MaxTextures;
  }
  Touch();
  const int I = ++Count;
  // Slot 0 gets the magenta key mode and slots 1 and 2 stay opaque. Names longer than 32
  // characters are cut, and any pixels or GL name that an earlier use of the entry left behind are
  // dropped.
  const std::string* Names[TextureSlotCount] = {&Name0, &Name1, &Name2};
  for (int S = 0; S < TextureSlotCount; ++S) {
    TTextureSlot& Slot = Entries[I][S];
    Slot.Name = Names[S]->substr(0, TextureSlotNameCapacity);
    Slot.Mode = S == 0 ? AlphaMagentaKey : AlphaOpaque;
    Slot.TexName = 0;
    Pixels[I][S] = TPixelBuffer();
    Size[I][S] = Width[I][S] = Height[I][S] = 0;
  }
  return I;
}

void TTextureS::AssignNames(const TTextureS& Source) {
  if (&Source == this) return;
  Touch();
  Count = Source.Count;
  // Only entries 1..Source.Count are copied; entries past it keep whatever this set held.
  for (int I = 1; I <= Count; ++I)
    for (int S = 0; S < TextureSlotCount; ++S) Entries[I][S] = Source.Entries[I][S];
}

TGLTexName TTextureS::GetTexName(int Entry, int SlotIndex) const {
  if (Entry < 1 || Entry > MaxTextures || SlotIndex < 0 || SlotIndex >= TextureSlotCount) return 0;
  return Entries[Entry][SlotIndex].TexName;
}

// Searches entries 1..Count only, slot 0 before slots 1 and 2, and returns the entry rather than
// the slot.
int TTextureS::IndexOfTexName(TGLTexName TexName) const {
  for (int I = 1; I <= Count; ++I)
    for (int S = 0; S < TextureSlotCount; ++S)
      if (Entries[I][S].TexName == TexName) return I;
  return -1;
}

void TTextureS::CollectTexNames(std::vector<TGLTexName>& Out) const {
  for (const auto& Entry : Entries)
    for (const TTextureSlot& Slot : Entry)
      if (Slot.TexName != 0) Out.push_back(Slot.TexName);
}

void TTextureS::RenameTextures(const TTexNameMap& Map) {
  bool Changed = false;
  for (auto& Entry : Entries)
    for (TTextureSlot& Slot : Entry) {
      // A GL name of 0 never stands for a texture, and a name mapped to itself is skipped, so
      // Touch runs only when a name really changes. With Map {5→9, 7→7}, a slot holding 5 becomes
      // 9, a slot holding 7 stays, and the set is touched once.
      if (Slot.TexName == 0) continue;
      const auto It = Map.find(Slot.TexName);
      if (It == Map.end() || It->second == Slot.TexName) continue;
      Slot.TexName = It->second;
      Changed = true;
    }
  if (Changed) Touch();
}

void TTextureS::FreeEntryImages(int Entry) {
  CheckRange(Entry, 1, MaxTextures, "texture entry");
  Touch();
  for (int S = 0; S < TextureSlotCount; ++S) {
    // Swapping with an empty buffer releases the capacity, which clear() would keep.
    TPixelBuffer().swap(Pixels[Entry][S]);
    Size[Entry][S] = Width[Entry][S] = Height[Entry][S] = 0;
  }
}

void TTextureS::FreeImages() {
  Touch();
  // Entries past Count keep their buffers.
  for (int I = 1; I <= Count; ++I) FreeEntryImages(I);
}

void TTextureS::StoreImage(int Entry, int SlotIndex, TPixelBuffer&& Buffer, int W, int H) {
  Touch();
  // An empty buffer empties the slot and zeroes its sizes, whatever W and H say.
  if (Buffer.empty()) {
    TPixelBuffer().swap(Pixels[Entry][SlotIndex]);
    Size[Entry][SlotIndex] = Width[Entry][SlotIndex] = Height[Entry][SlotIndex] = 0;
    return;
  }
  Pixels[Entry][SlotIndex] = std::move(Buffer);
  Width[Entry][SlotIndex] = W;
  Height[Entry][SlotIndex] = H;
  // Size counts the spare bytes too: a 256 x 128 picture gives 256*128*4 + 1024 = 132096.
  Size[Entry][SlotIndex] = W * H * 4 + TextureBufferSpare;
}

// ---------------------------------------------------------------- set blocks

void TTextureS::LoadFromStream(TBinaryReader& F) {
  // Names come first because ScanImages checks the images block's count against the Count that
  // ReadNames has just set.
  ReadNames(F);
  ReadImages(F);
}

void TTextureS::SaveToStream(TBinaryWriter& F) const {
  WriteNames(F);
  WriteImages(F);
}

void TTextureS::WriteNames(TBinaryWriter& F) const {
  F.Chars(TexturesNamesMagic);
  F.I32(Count);
  // Each slot record is one of the TextureSlotRecordSize-byte records that ReadNames asks for
  // through Need. The GL name is written even though a reader skips it.
  for (int I = 1; I <= Count; ++I)
    for (int S = 0; S < TextureSlotCount; ++S) {
      const TTextureSlot& Slot = Entries[I][S];
      F.ShortString(Slot.Name, TextureSlotNameCapacity);
      F.I32(Slot.Mode);
      F.U32(Slot.TexName);
    }
}

// The whole block is checked before the set changes, so a broken block leaves
// the set as it was and the stream is never read out of step.
void TTextureS::ReadNames(TBinaryReader& F) {
  const std::string Magic = F.Chars(8);
  if (Magic != TexturesNamesMagic) F.Fail("texture names block expected (\"texts001\"), found \"" + PrintableText(Magic) + "\"");
  const int32_t N = F.I32();
  if (N < 0 || N > MaxTextures)
    F.Fail("texture names block holds " + std::to_string(N) + " entries, at most " + std::to_string(MaxTextures) +
           " allowed");
  // Need asks for the whole block at once, N * 3 * 41 bytes (246 for N = 2), before any slot is
  // parsed.
  F.Need(static_cast<size_t>(N) * TextureSlotCount * TextureSlotRecordSize);
  std::vector<TTextureSlot> Read(static_cast<size_t>(N) * TextureSlotCount);
  for (auto& Slot : Read) {
    Slot.Name = F.ShortString(TextureSlotNameCapacity);
    Slot.Mode = F.I32();
    F.U32();  // GL names in a file mean nothing in this process
  }
  Touch();
  Count = N;
  // Only Name and Mode are copied, so each slot keeps its GL name, and entries past N keep
  // everything they held.
  for (int I = 1; I <= N; ++I)
    for (int S = 0; S < TextureSlotCount; ++S) {
      TTextureSlot& Slot = Entries[I][S];
      // Read is flat, three slots per entry starting from entry 1: entry 2, slot 1 sits at (2 - 1)
      // * 3 + 1 = 4.
      const TTextureSlot& From = Read[static_cast<size_t>(I - 1) * TextureSlotCount + S];
      Slot.Name = From.Name;
      Slot.Mode = From.Mode;
    }
}

void TTextureS::WriteImages(TBinaryWriter& F) const {
  // With embedding off, the block is just the eight-character tag with no count, and ScanImages
  // returns nothing for it.
  if (!EmbedImages) {
    F.Chars(TexturesNoImagesMagic);
    return;
  }
  F.Chars(TexturesImagesMagic);
  F.I32(Count);
  for (int I = 1; I <= Count; ++I)
    for (int S = 0; S < TextureSlotCount; ++S) {
      // A slot without a name gets no record at all. ScanImages skips the same slots, so both
      // sides line up as long as the names block written just before is read back first.
      if (Entries[I][S].Name.empty()) continue;
      const TPixelBuffer& P = Pixels[I][S];
      const int32_t W = Width[I][S], H = Height[I][S];
      // A slot without pixels still writes its width and height, with a byte count of 0.
      if (P.empty()) {
        F.I32(0);
        F.I32(W);
        F.I32(H);
        continue;
      }
      const size_t PixelBytes = static_cast<size_t>(W) * H * 4;
      // The count includes the spare bytes: 64 x 32 pixels give 8192 + 1024 = 9216. The spare is
      // written as zeros rather than copied from the buffer.
      F.I32(static_cast<int32_t>(PixelBytes + TextureBufferSpare));
      F.I32(W);
      F.I32(H);
      F.Bytes(P.data(), PixelBytes);
      F.Zeros(TextureBufferSpare);
    }
}

// Pixels are taken from the block only after every size in it has been
// checked; a block cut short by the end of the file keeps the slots read
// before the cut, as files cut by a failed old save still hold useful images.
void TTextureS::ReadImages(TBinaryReader& F) {
  std::vector<TPendingImage> Found = ScanImages(F);
  ApplyImages(Found);
}

std::vector<TTextureS::TPendingImage> TTextureS::ScanImages(TBinaryReader& F) const {
  std::vector<TPendingImage> Found;
  const std::string Magic = F.Chars(8);
  if (Magic == TexturesNoImagesMagic) return Found;
  if (Magic != TexturesImagesMagic)
    F.Fail("texture images block expected (\"texts0b1\" or \"textsnob\"), found \"" + PrintableText(Magic) + "\"");
  // A tag with no count after it counts as a file cut short: the reader is moved to its end and no
  // image is taken.
  if (F.Remaining() < 4) {
    F.Seek(F.Size());
    return Found;
  }
  const int32_t N = F.I32();
  // The count must equal the names block's Count, since records are matched to entries by position
  // alone.
  if (N < 0 || N > MaxTextures || N != Count)
    F.Fail("texture images block holds " + std::to_string(N) + " entries where the names block holds " +
           std::to_string(Count));
  for (int I = 1; I <= N; ++I)
    for (int S = 0; S < TextureSlotCount; ++S) {
      if (Entries[I][S].Name.empty()) continue;
      // The twelve bytes are one record's size, width and height fields; fewer than that is
      // treated as a cut, and the slots read before it are kept.
      if (F.Remaining() < 12) {
        F.Seek(F.Size());
        return Found;
      }
      // Braced initialisation evaluates its elements left to right, so Size, W and H are read in
      // the file's order.
      TPendingImage P{I, S, F.I32(), F.I32(), F.I32(), {}};
      const std::string Where = "texture image of entry " + std::to_string(I) + " slot " + std::to_string(S);
      if (P.W < 0 || P.H < 0 || P.W > MaxStoredSide || P.H > MaxStoredSide)
        F.Fail(Where + ": size " + std::to_string(P.W) + " x " + std::to_string(P.H) + " out of range");
      if (P.Size != 0) {
        const int64_t Expected = int64_t(P.W) * P.H * 4 + TextureBufferSpare;
        // A non-zero size must match the stated sides exactly. Together with the side limit, this
        // bounds one read to 4096 * 4096 * 4 + 1024 = 67109888 bytes.
        if (P.W == 0 || P.H == 0 || P.Size != Expected)
          F.Fail(Where + ": " + std::to_string(P.Size) + " bytes do not match " + std::to_string(P.W) + " x " +
                 std::to_string(P.H) + " pixels");
        if (F.Remaining() < static_cast<size_t>(P.Size)) {
          F.Seek(F.Size());
          return Found;
        }
        const size_t PixelBytes = static_cast<size_t>(P.W) * P.H * 4;
        P.Pixels.resize(PixelBytes + TextureBufferSpare);  // the spare bytes stay zero
        F.Bytes(P.Pixels.data(), PixelBytes);
        // The file's spare bytes are skipped, not read; the buffer's own spare bytes come from
        // resize.
        F.Skip(TextureBufferSpare);
      }
      // Size 0: the writer had no picture for the slot, which says nothing
      // about the picture the slot holds here; the slot stays as it is.
      if (P.Size != 0) Found.push_back(std::move(P));
    }
  return Found;
}

void TTextureS::ApplyImages(std::vector<TPendingImage>& Found) noexcept {
  // One Touch covers the whole batch before StoreImage moves each buffer into its slot.
  if (!Found.empty()) Touch();
  for (TPendingImage& P : Found) StoreImage(P.Entry, P.Slot, std::move(P.Pixels), P.W, P.H);
}

// ---------------------------------------------------------------- TTextureWrapper

TTextureWrapper::TTextureWrapper() = default;

TTextureWrapper::~TTextureWrapper() { Clear(); }

uint64_t TTextureWrapper::Revision() const {
  // The list counts as changed whenever any set it holds has changed, so callers can watch one
  // number.
  uint64_t R = FRevision;
  for (const auto& S : Sets)
    if (S) R = std::max(R, S->Revision());
  return R;
}

// Group must lie in 1..16. A group never added, or one cleared since, gives nullptr.
TTextureS* TTextureWrapper::Set(int Group) const {
  CheckRange(Group, 1, MaxTextureGroups, "texture group");
  return Sets[Group].get();
}

void TTextureWrapper::Clear() {
  Touch();
  // Only groups 1..Count are cleared. Destroying a set frees its pixel buffers, while the group's
  // name, folder and id range stay in Groups with Active false.
  for (int G = 1; G <= Count; ++G)
    if (Sets[G]) {
      Groups[G].Active = false;
      Sets[G].reset();
    }
  Count = 0;
}

int TTextureWrapper::AddGroup(const std::string& Name, const std::string& Dir, int FirstId, int LastId,
                              int BaseId) {
  // A full list returns 0 without a Touch.
  if (Count >= MaxTextureGroups) return 0;
  Touch();
  const int G = ++Count;
  TTextureGroup& Group = Groups[G];
  Group.Active = true;
  Group.Name = Name.substr(0, TextureGroupNameCapacity);
  Group.Dir = Dir.substr(0, TextureGroupDirCapacity);
  Group.FirstId = FirstId;
  Group.LastId = LastId;
  Group.BaseId = BaseId;
  Sets[G] = std::make_unique<TTextureS>();
  return G;
}

int TTextureWrapper::GroupOfId(int Id, int& Entry) const {
  for (int G = 1; G <= Count; ++G) {
    const TTextureGroup& Group = Groups[G];
    // Groups are tried in number order, so where ranges overlap the lowest active group wins. With
    // FirstId 1000, LastId 1255 and BaseId 999, id 1000 maps to entry 1 and id 1255 to entry 256.
    if (Group.Active && Group.FirstId <= Id && Id <= Group.LastId) {
      Entry = static_cast<int>(int64_t(Id) - Group.BaseId);
      // The difference is taken in 64 bits; if it does not fit an int, Entry becomes -1 while the
      // group is still returned.
      if (int64_t(Id) - Group.BaseId != Entry) Entry = -1;  // no entry that far away
      return G;
    }
  }
  Entry = -1;
  return 0;
}

TGLTexName TTextureWrapper::GetTexName(int Id, int SlotIndex) const {
  int Entry = -1;
  const int G = GroupOfId(Id, Entry);
  // An Entry outside 1..256, including -1, gives 0 through the set's own GetTexName.
  if (G == 0 || !Sets[G]) return 0;
  return Sets[G]->GetTexName(Entry, SlotIndex);
}

int TTextureWrapper::FindTexName(TGLTexName TexName, int& Group) const {
  // Groups are tried in number order and entries within each group, so the first match wins.
  for (int G = 1; G <= Count; ++G) {
    if (!Sets[G]) continue;
    const int Entry = Sets[G]->IndexOfTexName(TexName);
    if (Entry != -1) {
      Group = G;
      return Entry;
    }
  }
  Group = -1;
  return -1;
}

void TTextureWrapper::Assign(const TTextureWrapper& Source) {
  // The guard is needed because Clear would destroy the very sets the copy reads from.
  if (&Source == this) return;
  Clear();
  Count = Source.Count;
  for (int G = 1; G <= Count; ++G) {
    Groups[G] = Source.Groups[G];
    // An inactive group gets no set, even when the source holds one for it.
    if (Groups[G].Active) {
      Sets[G] = std::make_unique<TTextureS>();
      if (Source.Sets[G]) Sets[G]->AssignNames(*Source.Sets[G]);
    }
  }
}

void TTextureWrapper::CollectTexNames(std::vector<TGLTexName>& Out) const {
  // All seventeen places of Sets are walked, groups past Count included.
  for (const auto& S : Sets)
    if (S) S->CollectTexNames(Out);
}

void TTextureWrapper::RenameTextures(const TTexNameMap& Map) {
  for (const auto& S : Sets)
    if (S) S->RenameTextures(Map);
}

namespace {
// 257 entries (entry 0 included) times 3 slots gives 771 places per set.
constexpr size_t SlotsPerSet = static_cast<size_t>(MaxTextures + 1) * TextureSlotCount;
}

TTexNamePlaces TexNamePlaces(const TTextureWrapper& List) {
  TTexNamePlaces P;
  // Group 0's block stays zero. The place of group G, entry E, slot K is G * 771 + E * 3 + K:
  // group 2, entry 5, slot 1 sits at 1542 + 15 + 1 = 1558.
  P.Names.assign(static_cast<size_t>(MaxTextureGroups + 1) * SlotsPerSet, 0);
  for (int G = 1; G <= MaxTextureGroups; ++G) {
    const TTextureS* S = List.Sets[G].get();
    if (!S) continue;
    for (int E = 0; E <= MaxTextures; ++E)
      for (int K = 0; K < TextureSlotCount; ++K)
        P.Names[G * SlotsPerSet + static_cast<size_t>(E) * TextureSlotCount + K] = S->Entries[E][K].TexName;
  }
  return P;
}

void MapTexNamesByPlace(const TTexNamePlaces& Old, const TTexNamePlaces& New, TTexNameMap& Map) {
  for (size_t I = 0; I < Old.Names.size(); ++I)
    if (Old.Names[I] != 0) Map.emplace(Old.Names[I], I < New.Names.size() ? New.Names[I] : 0);
}

void TTextureWrapper::SetEmbedImages(bool Value) {
  Touch();
  // The list is touched even when no set changes.
  for (int G = 1; G <= Count; ++G)
    if (Groups[G].Active && Sets[G]) Sets[G]->EmbedImages = Value;
}

void TTextureWrapper::SaveToStream(TBinaryWriter& F) const {
  F.Chars(TextureGroupsMagic);
  F.I32(Count);
  // All group records are written first, then each set's blocks behind its group number, the order
  // LoadFromStream reads them in.
  for (int G = 1; G <= Count; ++G) {
    const TTextureGroup& Group = Groups[G];
    F.I32(G);
    F.Bool(Group.Active);
    F.I32(Group.FirstId);
    F.I32(Group.LastId);
    F.I32(Group.BaseId);
    F.ShortString(Group.Dir, TextureGroupDirCapacity);
    F.ShortString(Group.Name, TextureGroupNameCapacity);
  }
  for (int G = 1; G <= Count; ++G) {
    F.I32(G);
    if (!Sets[G]) throw EInOutError("Texture group " + std::to_string(G) + " has no texture set to write");
    Sets[G]->SaveToStream(F);
  }
}

// Reads every group's blocks into fresh sets and finds their images without
// touching any set; only when the whole block has been read do the fresh sets
// take over the old sets' GL names and images and the images found. A broken
// block, also one that breaks off after some groups, leaves every group and
// set exactly as it was.
void TTextureWrapper::LoadFromStream(TBinaryReader& F) {
  const std::string Magic = F.Chars(8);
  if (Magic != TextureGroupsMagic) F.Fail("texture group block expected (\"warps001\"), found \"" + PrintableText(Magic) + "\"");
  const int32_t N = F.I32();
  if (N < 0 || N > MaxTextureGroups)
    F.Fail("texture group block holds " + std::to_string(N) + " groups, at most " +
           std::to_string(MaxTextureGroups) + " allowed");
  // Sets are never made here: each group 1..N must already hold one, so the list being loaded must
  // already have at least N groups with sets.
  for (int G = 1; G <= N; ++G)
    if (!Sets[G])
      F.Fail("texture group block holds " + std::to_string(N) + " groups, but group " + std::to_string(G) +
             " has no texture set to read into");
  F.Need(static_cast<size_t>(N) * TextureGroupRecordSize);
  std::array<TTextureGroup, MaxTextureGroups + 1> Read{};
  for (int G = 1; G <= N; ++G) {
    F.I32();  // the stored group number plays no part
    TTextureGroup& Group = Read[G];
    Group.Active = F.Bool();
    Group.FirstId = F.I32();
    Group.LastId = F.I32();
    Group.BaseId = F.I32();
    Group.Dir = F.ShortString(TextureGroupDirCapacity);
    Group.Name = F.ShortString(TextureGroupNameCapacity);
  }
  std::array<std::unique_ptr<TTextureS>, MaxTextureGroups + 1> Fresh{};
  std::array<std::vector<TTextureS::TPendingImage>, MaxTextureGroups + 1> Found{};
  for (int G = 1; G <= N; ++G) {
    Fresh[G] = std::make_unique<TTextureS>();
    // Copying the old entries lets ReadNames, which writes only Name and Mode, leave each slot's
    // GL name as it was. EmbedImages is carried over because neither ReadNames nor ScanImages sets
    // it.
    Fresh[G]->Entries = Sets[G]->Entries;
    Fresh[G]->Count = Sets[G]->Count;
    Fresh[G]->EmbedImages = Sets[G]->EmbedImages;
  }
  for (int G = 1; G <= N; ++G) {
    // The group number stored before each set's blocks is read and dropped.
    F.I32();
    Fresh[G]->ReadNames(F);
    Found[G] = Fresh[G]->ScanImages(F);
  }
  // Every buffer is made before any set changes.
  std::array<std::unique_ptr<TTextureS>, MaxTextureGroups + 1> Images{};
  for (int G = 1; G <= N; ++G) {
    // ApplyImages is noexcept, so the only step here that can throw is making the new set, and
    // that happens before any group changes.
    Images[G] = std::make_unique<TTextureS>();
    Images[G]->Count = Fresh[G]->Count;
    Images[G]->ApplyImages(Found[G]);
  }
  for (int G = 1; G <= N; ++G) {
    TTextureS& New = *Fresh[G];
    // The fresh set takes over all the old buffers, so slots with no record in the file keep their
    // pictures, and the old set is left with the fresh set's empty arrays.
    New.Pixels.swap(Sets[G]->Pixels);
    New.Size.swap(Sets[G]->Size);
    New.Width.swap(Sets[G]->Width);
    New.Height.swap(Sets[G]->Height);
    for (const TTextureS::TPendingImage& P : Found[G]) {
      // The swap puts the slot's old buffer into Images[G], which frees it when this function
      // returns.
      New.Pixels[P.Entry][P.Slot].swap(Images[G]->Pixels[P.Entry][P.Slot]);
      New.Size[P.Entry][P.Slot] = Images[G]->Size[P.Entry][P.Slot];
      New.Width[P.Entry][P.Slot] = Images[G]->Width[P.Entry][P.Slot];
      New.Height[P.Entry][P.Slot] = Images[G]->Height[P.Entry][P.Slot];
    }
    // Groups past N keep their records and sets, but setting Count to N leaves them out of every
    // loop bounded by Count.
    Groups[G] = Read[G];
    // Replacing the pointer destroys the old set, which by now holds only empty arrays.
    Sets[G] = std::move(Fresh[G]);
  }
  Count = N;
  Touch();
}
