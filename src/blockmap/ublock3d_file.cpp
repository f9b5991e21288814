// The map and mark file: the body after the header (dimensions, both grids,
// the two texture-group blocks, the three set blocks, the object store), the
// streaming safe save, and the checked load that decodes straight from the
// stream and swaps a fresh map in only when whole.
#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <type_traits>

#include "blockmap/ublock3d.h"
#include "raster/ufileutil.h"
#include "raster/umessages.h"

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace {
constexpr size_t CellBytes = 72;  // one TBlockCell or TBlockObjCell in the file
// Marks a slot whose images the file did not touch: it keeps the old pixels.
constexpr int32_t UntouchedSize = -1;

inline void Put32(uint8_t* P, uint32_t V) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(P, &V, 4);
  } else {
    for (int I = 0; I < 4; ++I) P[I] = static_cast<uint8_t>(V >> (8 * I));
  }
}
inline uint32_t Get32(const uint8_t* P) {
  uint32_t V;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&V, P, 4);
  } else {
    V = uint32_t(P[0]) | uint32_t(P[1]) << 8 | uint32_t(P[2]) << 16 | uint32_t(P[3]) << 24;
  }
  return V;
}
inline void PutI(uint8_t*& P, int32_t V) {
  Put32(P, static_cast<uint32_t>(V));
  P += 4;
}
inline void PutF(uint8_t*& P, float V) {
  Put32(P, std::bit_cast<uint32_t>(V));
  P += 4;
}
inline int32_t GetI(const uint8_t*& P) {
  const int32_t V = static_cast<int32_t>(Get32(P));
  P += 4;
  return V;
}
inline float GetF(const uint8_t*& P) {
  const float V = std::bit_cast<float>(Get32(P));
  P += 4;
  return V;
}

// In memory a record is its 18 little-endian 32-bit fields without padding, so
// on a little-endian machine it is copied whole.
template <class TRecord>
constexpr bool SameLayout = std::endian::native == std::endian::little && sizeof(TRecord) == CellBytes &&
                            std::is_trivially_copyable_v<TRecord> && std::is_standard_layout_v<TRecord>;

void EncodeCell(uint8_t*& P, const TBlockCell& C) {
  if constexpr (SameLayout<TBlockCell>) {
    std::memcpy(P, &C, CellBytes);
    P += CellBytes;
    return;
  }
  for (int32_t V : C.Reserved) PutI(P, V);
  for (float V : C.Heights) PutF(P, V);
  for (int32_t V : C.TextureIds) PutI(P, V);
  PutI(P, C.Reserved2);
  PutI(P, C.BlockType);
}
void DecodeCell(const uint8_t*& P, TBlockCell& C) {
  if constexpr (SameLayout<TBlockCell>) {
    std::memcpy(&C, P, CellBytes);
    P += CellBytes;
    return;
  }
  for (int32_t& V : C.Reserved) V = GetI(P);
  for (float& V : C.Heights) V = GetF(P);
  for (int32_t& V : C.TextureIds) V = GetI(P);
  C.Reserved2 = GetI(P);
  C.BlockType = GetI(P);
}
void EncodeObj(uint8_t*& P, const TBlockObjCell& O) {
  if constexpr (SameLayout<TBlockObjCell>) {
    std::memcpy(P, &O, CellBytes);
    P += CellBytes;
    return;
  }
  PutI(P, O.Count);
  for (int32_t V : O.Items) PutI(P, V);
  PutI(P, O.Extra);
  for (int32_t V : O.Reserved) PutI(P, V);
}
void DecodeObj(const uint8_t*& P, TBlockObjCell& O) {
  if constexpr (SameLayout<TBlockObjCell>) {
    std::memcpy(&O, P, CellBytes);
    P += CellBytes;
    return;
  }
  O.Count = GetI(P);
  for (int32_t& V : O.Items) V = GetI(P);
  O.Extra = GetI(P);
  for (int32_t& V : O.Reserved) V = GetI(P);
}

// Big buffers ask for huge pages where the kernel offers them: touching tens
// of MiB of fresh memory in 4 KiB pages costs more than writing it to disk.
void AdviseHugePages([[maybe_unused]] const void* Data, [[maybe_unused]] size_t Bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr uintptr_t Huge = uintptr_t(1) << 21;
  if (Bytes < 4 * Huge) return;
  const uintptr_t From = (reinterpret_cast<uintptr_t>(Data) + Huge - 1) & ~(Huge - 1);
  const uintptr_t To = (reinterpret_cast<uintptr_t>(Data) + Bytes) & ~(Huge - 1);
  if (To > From) ::madvise(reinterpret_cast<void*>(From), To - From, MADV_HUGEPAGE);  // only advice
#endif
}

template <class T>
void AllocateGrid(std::vector<T>& Grid, size_t Count) {
  Grid.reserve(Count);
  AdviseHugePages(Grid.data(), Count * sizeof(T));
  Grid.assign(Count, T{});
}

// Both grids in file order: L outer, then Y, X innermost.
template <class TRecord, class Fn>
void ForFileOrder(const Tblock3dmap& M, std::vector<TRecord>& Grid, Fn&& Visit) {
  // Index(L, X, Y) without its range checks: the loops stay inside the grid.
  const size_t RowStride = static_cast<size_t>(M.D2) + 1, LayerStride = (static_cast<size_t>(M.D1) + 1) * RowStride;
  for (int L = 1; L <= M.D0; ++L)
    for (int Y = 1; Y <= M.D2; ++Y) {
      TRecord* Row = Grid.data() + L * LayerStride + static_cast<size_t>(Y);
      for (int X = 1; X <= M.D1; ++X) Visit(Row[X * RowStride]);
    }
}

// A set to read into: the old set's names, modes, GL names and counts, but no
// images; every slot marked untouched until the file's images block says more.
std::unique_ptr<TTextureS> FreshSet(const TTextureS* Old) {
  auto S = std::make_unique<TTextureS>();
  if (Old) {
    S->Entries = Old->Entries;
    S->Count = Old->Count;
    S->EmbedImages = Old->EmbedImages;
  }
  for (auto& Row : S->Size) Row.fill(UntouchedSize);
  return S;
}

// Gives a read set the images of the old set in every slot the file left
// alone: those it does not name and those whose record holds no picture.
void TakeUntouchedImages(TTextureS& Fresh, TTextureS* Old) noexcept {
  for (int E = 0; E <= MaxTextures; ++E)
    for (int S = 0; S < TextureSlotCount; ++S) {
      if (Fresh.Size[E][S] != UntouchedSize) continue;
      if (Old) {
        Fresh.Pixels[E][S].swap(Old->Pixels[E][S]);
        Fresh.Size[E][S] = Old->Size[E][S];
        Fresh.Width[E][S] = Old->Width[E][S];
        Fresh.Height[E][S] = Old->Height[E][S];
      } else {
        Fresh.Size[E][S] = Fresh.Width[E][S] = Fresh.Height[E][S] = 0;
      }
    }
}

std::unique_ptr<TTextureWrapper> FreshWrapper(const TTextureWrapper& Old) {
  auto W = std::make_unique<TTextureWrapper>();
  W->Groups = Old.Groups;
  W->Count = Old.Count;
  // Every group gets a set, so a file may bring groups this list lacks.
  for (int G = 1; G <= MaxTextureGroups; ++G) W->Sets[G] = FreshSet(Old.Sets[G].get());
  return W;
}

void FinishWrapper(TTextureWrapper& Fresh, TTextureWrapper& Old) noexcept {
  for (int G = 1; G <= MaxTextureGroups; ++G) {
    if (!Fresh.Sets[G]) continue;
    if (G > Fresh.Count && !Old.Sets[G]) {
      Fresh.Sets[G].reset();  // a spare that no group took
      continue;
    }
    TakeUntouchedImages(*Fresh.Sets[G], Old.Sets[G].get());
  }
}

// Reads a grid of Allocated records with the file's records of M in it.
// Where a whole layer fits in one take of the stream, the grid is built in
// memory order, each record written once (the slots of index 0 as defaults);
// otherwise it is cleared first and filled in file order in runs.
template <class TRecord, class Fn>
void ReadGrid(TBinaryReader& F, const Tblock3dmap& M, std::vector<TRecord>& Grid, size_t Allocated, Fn&& Decode) {
  const size_t Layer = static_cast<size_t>(M.D1) * M.D2;
  if (Layer * CellBytes <= F.MaxTake()) {
    Grid.clear();
    Grid.reserve(Allocated);
    AdviseHugePages(Grid.data(), Allocated * sizeof(TRecord));
    const TRecord Empty{};
    for (size_t I = 0; I < (static_cast<size_t>(M.D1) + 1) * (M.D2 + 1); ++I) Grid.push_back(Empty);  // layer 0
    for (int L = 1; L <= M.D0; ++L) {
      const uint8_t* Records = F.Take(Layer * CellBytes);
      for (int I = 0; I <= M.D2; ++I) Grid.push_back(Empty);  // x 0
      for (int X = 1; X <= M.D1; ++X) {
        Grid.push_back(Empty);  // y 0
        const uint8_t* P = Records + static_cast<size_t>(X - 1) * CellBytes;
        for (int Y = 1; Y <= M.D2; ++Y, P += static_cast<size_t>(M.D1) * CellBytes) {
          TRecord R;
          const uint8_t* Q = P;
          Decode(Q, R);
          Grid.push_back(R);
        }
      }
    }
    return;
  }
  AllocateGrid(Grid, Allocated);
  size_t Count = static_cast<size_t>(M.D0) * Layer;
  const size_t PerTake = std::max<size_t>(1, std::min<size_t>(F.MaxTake() / CellBytes, size_t(1) << 16));
  size_t Left = 0;
  const uint8_t* P = nullptr;
  ForFileOrder(M, Grid, [&](TRecord& R) {
    if (Left == 0) {
      Left = std::min(Count, PerTake);
      Count -= Left;
      P = F.Take(Left * CellBytes);
    }
    --Left;
    Decode(P, R);
  });
}
// A cell holds at most MaxObjects items: a count outside 0..MaxObjects is
// refused, naming the first such record by its place in the file. Stale item
// numbers are no fault of the file (drawing skips them) and stay.
void CheckObjectCounts(TBinaryReader& F, const Tblock3dmap& M, size_t ObjectsAt) {
  size_t Record = 0;
  for (int L = 1; L <= M.D0; ++L)
    for (int Y = 1; Y <= M.D2; ++Y)
      for (int X = 1; X <= M.D1; ++X, ++Record) {
        const int32_t Count = M.Obj(L, X, Y).Count;
        if (Count >= 0 && Count <= TBlockObjCell::MaxObjects) continue;
        F.Seek(ObjectsAt + Record * CellBytes);
        F.Fail("object cell (layer " + std::to_string(L) + ", x " + std::to_string(X) + ", y " +
               std::to_string(Y) + "): field Count holds " + std::to_string(Count) + ", a cell holds 0.." +
               std::to_string(TBlockObjCell::MaxObjects) + " objects");
      }
}

// A texture name of a set that is absolute or climbs out of its folder: the
// slot is emptied once the whole file has been read (its pixels were read as
// the layout demands), keeping its place so that the ids after it stay.
struct TRefusedName {
  TTextureS* Set;
  int Entry, Slot;
  std::string Text;
};

void FindRefusedNames(TTextureS& Set, const std::string& Where, std::vector<TRefusedName>& Out) {
  for (int E = 1; E <= Set.Count && E <= MaxTextures; ++E)
    for (int S = 0; S < TextureSlotCount; ++S) {
      const std::string& Name = Set.Entries[E][S].Name;
      if (Name.empty() || IsSafeChildName(Name)) continue;
      Out.push_back({&Set, E, S,
                     "\"" + PrintableName(Name) + "\" (" + Where + ", entry " + std::to_string(E) + ", slot " +
                         std::to_string(S) + ")"});
    }
}

void FindRefusedNames(TTextureWrapper& W, const std::string& Kind, std::vector<TRefusedName>& Out) {
  for (int G = 1; G <= W.Count && G <= MaxTextureGroups; ++G)
    if (W.Sets[G]) FindRefusedNames(*W.Sets[G], Kind + " group " + std::to_string(G), Out);
}

void EmptyRefusedSlots(const std::vector<TRefusedName>& Refused) noexcept {
  for (const TRefusedName& R : Refused) {
    TTextureS& S = *R.Set;
    S.Entries[R.Entry][R.Slot].Name.clear();
    TPixelBuffer().swap(S.Pixels[R.Entry][R.Slot]);
    S.Size[R.Entry][R.Slot] = S.Width[R.Entry][R.Slot] = S.Height[R.Entry][R.Slot] = 0;
    S.Touch();
  }
}

// One box for all refused names of a file, the first few of them by name.
std::string RefusedNamesText(const std::string& File, const std::vector<TRefusedName>& Refused) {
  constexpr size_t Shown = 10;
  std::string Text = PrintableName(File) + ": " + std::to_string(Refused.size()) +
                     (Refused.size() == 1 ? " texture name was" : " texture names were") +
                     " refused, a name must name a file inside its folder; the entries are left empty:";
  for (size_t I = 0; I < Refused.size() && I < Shown; ++I) Text += "\n" + Refused[I].Text;
  if (Refused.size() > Shown) Text += "\n(and " + std::to_string(Refused.size() - Shown) + " more)";
  return Text;
}
}  // namespace

void Tblock3d::SetIncludeTextureData(bool Value) {
  IncludeTextureData = Value;
  ColorTextures->SetEmbedImages(Value);
  BumpTextures->SetEmbedImages(Value);
  Textures->EmbedImages = Value;
  Textures2->EmbedImages = Value;
  Textures3->EmbedImages = Value;
}

void Tblock3d::WriteData(TBinaryWriter& F) {
  F.I32(Map.D0);
  F.I32(Map.D1);
  F.I32(Map.D2);
  // Records are encoded in small batches, so the big stream is written once.
  uint8_t Batch[256 * CellBytes];
  uint8_t* P = Batch;
  auto Flush = [&] {
    F.Bytes(Batch, static_cast<size_t>(P - Batch));
    P = Batch;
  };
  auto Room = [&] {
    if (P == Batch + sizeof Batch) Flush();
  };
  ForFileOrder(Map, Map.Cells, [&](const TBlockCell& C) {
    Room();
    EncodeCell(P, C);
  });
  ForFileOrder(Map, Map.Objects, [&](const TBlockObjCell& O) {
    Room();
    EncodeObj(P, O);
  });
  Flush();
  ColorTextures->SaveToStream(F);
  BumpTextures->SaveToStream(F);
  Textures->SaveToStream(F);
  Textures2->SaveToStream(F);
  Textures3->SaveToStream(F);
  ObjectStore->SaveToStream(F);
}

void Tblock3d::SaveToFile(const std::string& FileName) {
  TObjRoot::SaveToFile(FileName);
  History->Clear();
  MarkUnmodified();
}

void Tblock3d::ReadData(TBinaryReader& F) {
  std::string RefusedText;
  try {
    const int32_t D0 = F.I32(), D1 = F.I32(), D2 = F.I32();
    const std::string Dims = std::to_string(D0) + " x " + std::to_string(D1) + " x " + std::to_string(D2);
    if (D0 < 0 || D1 < 0 || D2 < 0 || D0 > MaxFileDimension || D1 > MaxFileDimension || D2 > MaxFileDimension)
      F.Fail("map dimensions " + Dims + " out of range (each 0.." + std::to_string(MaxFileDimension) + ")");
    const unsigned long long Cells = static_cast<unsigned long long>(D0) * D1 * D2;
    const unsigned long long Allocated = (D0 + 1ull) * (D1 + 1ull) * (D2 + 1ull);
    if (Cells > F.Remaining() / (2 * CellBytes))
      F.Fail("a map of " + Dims + " cells needs " + std::to_string(Cells * 2 * CellBytes) +
             " bytes of grids, the file holds only " + std::to_string(F.Remaining()) + " more");
    if (Allocated > 8 * Cells + static_cast<unsigned long long>(MaxEmptyGridCells))
      F.Fail("map dimensions " + Dims + " are not a map that holds cells");

    Tblock3dmap Fresh;
    Fresh.D0 = D0;
    Fresh.D1 = D1;
    Fresh.D2 = D2;
    // All three zero: no grids at all, as sizing to 0 x 0 x 0 leaves them.
    if (D0 != 0 || D1 != 0 || D2 != 0) {
      ReadGrid(F, Fresh, Fresh.Cells, Allocated, DecodeCell);
      const size_t ObjectsAt = F.Pos();
      ReadGrid(F, Fresh, Fresh.Objects, Allocated, DecodeObj);
      CheckObjectCounts(F, Fresh, ObjectsAt);
    }

    auto Color = FreshWrapper(*ColorTextures);
    auto Bump = FreshWrapper(*BumpTextures);
    auto T1 = FreshSet(Textures.get());
    auto T2 = FreshSet(Textures2.get());
    auto T3 = FreshSet(Textures3.get());
    auto Store = std::make_unique<TDataKeeper>();
    Color->LoadFromStream(F);
    Bump->LoadFromStream(F);
    T1->LoadFromStream(F);
    T2->LoadFromStream(F);
    T3->LoadFromStream(F);
    const size_t StoreAt = F.Pos();
    if (!Store->LoadFromStream(F)) {
      F.Seek(StoreAt);
      F.Fail("object store chunk expected (\"" + std::string(DataKeeperSignature) + "\")");
    }
    if (!HeaderValid && !F.AtEnd())
      F.Fail(std::to_string(F.Remaining()) + " bytes follow the object store");
    std::vector<TRefusedName> Refused;
    FindRefusedNames(*Color, "colour", Refused);
    FindRefusedNames(*Bump, "bump", Refused);
    FindRefusedNames(*T1, "map set 1", Refused);
    FindRefusedNames(*T2, "map set 2", Refused);
    FindRefusedNames(*T3, "map set 3", Refused);
    if (!Refused.empty()) RefusedText = RefusedNamesText(F.Name(), Refused);

    // Everything is read and checked: from here on nothing can fail.
    FinishWrapper(*Color, *ColorTextures);
    FinishWrapper(*Bump, *BumpTextures);
    TakeUntouchedImages(*T1, Textures.get());
    TakeUntouchedImages(*T2, Textures2.get());
    TakeUntouchedImages(*T3, Textures3.get());
    EmptyRefusedSlots(Refused);
    std::swap(Map, Fresh);
    ColorTextures.swap(Color);
    BumpTextures.swap(Bump);
    Textures.swap(T1);
    Textures2.swap(T2);
    Textures3.swap(T3);
    ObjectStore.swap(Store);
    NoteAllChanged();
    NoteTextureListsChanged();
  } catch (const EInOutError& E) {
    if (HeaderValid) throw;
    throw EInOutError(F.Name() + " is not a map file: its header is not \"BLOCK3D\" " + "1.1 and its body (" +
                      E.what() + ") is not a map either");
  }
  History->Clear();
  MarkUnmodified();
  AfterResize();
  if (!RefusedText.empty()) ShowMessageBox(RefusedText, "", TMsgKind::Warning);
}

void Tblock3d::LoadFromReader(TBinaryReader& F) {
  const float OldVersion = FileVersion;
  const bool OldValid = HeaderValid;
  try {
    if (F.Size() < SignatureLength + 4 + 12) F.Fail("too short for a map file (" + std::to_string(F.Size()) + " bytes)");
    ReadHeader(F);
    ReadData(F);
  } catch (...) {
    FileVersion = OldVersion;
    HeaderValid = OldValid;
    throw;
  }
}

void Tblock3d::LoadFromMemory(const uint8_t* Data, size_t Size, const std::string& Name) {
  TBinaryReader F(Data, Size, Name);
  LoadFromReader(F);
}

// The file is decoded as it is read, through the stream's buffer: no copy of
// the whole file is held beside the open and the fresh map.
void Tblock3d::LoadFromFile(const std::string& FileName) {
  TFileSource Source(FileName);
  TBinaryReader F(Source, FileName);
  LoadFromReader(F);
}
