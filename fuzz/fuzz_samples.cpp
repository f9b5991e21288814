// Sample texture sets, groups and object stores for the fuzz targets and the
// seed generator, and the snapshots that compare them field by field.
#include "fuzz_samples.h"

#include <cstdio>
#include <cstdlib>

#include "raster/ubinstream.h"

// Clears Set and adds Entries entries named stone1, stone2 and so on; the even-numbered ones also
// pass a detail file name. Each slot S of entry E gets the texture name 100 + 3 * E + S, so entry
// 2 slot 1 gets 107.
void FillSampleSet(TTextureS& Set, int Entries, bool WithPixels) {
  Set.Clear();
  for (int I = 1; I <= Entries; ++I) {
    const int E = Set.Add("stone" + std::to_string(I), "", I % 2 == 0 ? "detail" + std::to_string(I) + ".bmp" : "");
    Set.Entries[E][2].Mode = AlphaLumMask;
    for (int S = 0; S < TextureSlotCount; ++S) Set.Entries[E][S].TexName = static_cast<TGLTexName>(100 + 3 * E + S);
    if (!WithPixels) continue;
    for (int S : {0, 2}) {
      if (Set.Entries[E][S].Name.empty()) continue;
      // Odd entries are 4 x 2 and even ones 2 x 2. TextureBufferSpare zero bytes follow the
      // pattern, and Size counts them. For entry 1 slot 0 the bytes run 17, 18, 19 and so on,
      // wrapping at 256.
      const int W = 2 << (E % 2), H = 2;
      TPixelBuffer P(static_cast<size_t>(W) * H * 4 + TextureBufferSpare, 0);
      for (int K = 0; K < W * H * 4; ++K) P[static_cast<size_t>(K)] = static_cast<uint8_t>(E * 17 + S * 5 + K);
      Set.Pixels[E][S] = std::move(P);
      Set.Width[E][S] = W;
      Set.Height[E][S] = H;
      Set.Size[E][S] = W * H * 4 + TextureBufferSpare;
    }
  }
}

// Group G covers ids (G - 1) * 256 + 1 to G * 256 with base (G - 1) * 256, so group 2 spans 257 to
// 512. Its set has 1 + G % 3 entries, which gives 2, 3 and 1 for three groups.
void FillSampleWrapper(TTextureWrapper& Wrapper, int Groups, bool WithPixels) {
  Wrapper.Clear();
  for (int G = 1; G <= Groups; ++G) {
    const int N = Wrapper.AddGroup("group" + std::to_string(G), "textures/g" + std::to_string(G),
                                   (G - 1) * 256 + 1, G * 256, (G - 1) * 256);
    FillSampleSet(*Wrapper.Set(N), 1 + G % 3, WithPixels);
  }
}

void FillSampleKeeper(TDataKeeper& Keeper, int Items) {
  Keeper.Clear();
  for (int I = 1; I <= Items; ++I) {
    const int K = Keeper.Add(I * 7);
    TMapItem& R = Keeper.Record(K);
    R.X = 1.5f * I;
    R.Y = -0.25f * I;
    R.Z = 3.0f + I;
    R.Kind = I % 4;
    R.Size = 60 + I % 40;
  }
}

void FillSampleMap(Tblock3d& Map, int Layers, int Width, int Height, bool WithPixels, int Objects, bool History) {
  Map.DisableHistory();
  Map.SetSize(0, 0, 0);  // from no grid: nothing to carry over
  Map.SetSize(Layers, Width, Height);
  Map.Clear();
  int K = 0;
  for (int L = 1; L <= Layers; ++L)
    for (int Y = 1; Y <= Height; ++Y)
      for (int X = 1; X <= Width; ++X, ++K) {
        if (K % 3 == 2) continue;
        Map.SetBlock(L, X, Y, K % 4, 1 + K % 30);
        for (int S = 0; S <= 6; ++S) Map.SetTexture(L, X, Y, S, 1 + (K + S) % 600);
      }
  FillSampleWrapper(*Map.ColorTextures, 3, WithPixels);
  FillSampleWrapper(*Map.BumpTextures, 2, false);
  FillSampleSet(*Map.Textures, 2, WithPixels);
  FillSampleSet(*Map.Textures2, 1, false);
  Map.Textures3->Clear();
  Map.Textures3->Count = 0;
  Map.ObjectStore->Clear();
  // A fixed chooser makes placement repeat exactly, so two maps built alike give the same
  // snapshot.
  Map.RandomInt = [](int Range) { return Range / 2; };
  // Coordinates cycle through the grid: width 3, 2 layers, height 3 and I = 4 give X 2, layer 1, Y
  // 2. A zero side places nothing.
  for (int I = 0; I < Objects && Layers > 0 && Width > 0 && Height > 0; ++I)
    Map.PlaceObject(1 + I % Width, 1 + I % Layers, 1 + (I / Width) % Height, 0.25f, 0.5f, 0.75f, I % 3);
  Map.SetIncludeTextureData(WithPixels);
  // History is cleared after the filling, so when History is set, the SetBlock below is the only
  // recorded edit.
  Map.History->Clear();
  if (History && Layers > 0 && Width > 0 && Height > 0) {
    Map.EnableHistory();
    Map.SetBlock(1, 1, 1, 2, 7);
  }
}

// Writes the header and then the body, the bytes that a map loaded back is compared against.
std::vector<uint8_t> SaveMapToBytes(Tblock3d& Map) {
  TBinaryWriter W;
  Map.WriteHeader(W);
  Map.WriteData(W);
  return W.Data();
}

namespace {
// Writes the count and the embed flag, then every slot from index 0 through MaxTextures that
// differs from a fresh one, tagged with its flat index I * TextureSlotCount + S.
void PutSet(TBinaryWriter& W, const TTextureS& Set) {
  W.I32(Set.Count);
  W.Bool(Set.EmbedImages);
  for (int I = 0; I <= MaxTextures; ++I)
    for (int S = 0; S < TextureSlotCount; ++S) {
      const TTextureSlot& Slot = Set.Entries[I][S];
      // Slots as a new set has them are left out, which keeps a snapshot small.
      if (Slot.Name.empty() && Slot.Mode == AlphaOpaque && Slot.TexName == 0 && Set.Size[I][S] == 0 &&
          Set.Width[I][S] == 0 && Set.Height[I][S] == 0 && Set.Pixels[I][S].empty())
        continue;
      W.I32(I * TextureSlotCount + S);
      // Each length comes before its name or its pixels, so adjacent fields cannot run together.
      W.U32(static_cast<uint32_t>(Slot.Name.size()));
      W.Chars(Slot.Name);
      W.I32(Slot.Mode);
      W.U32(Slot.TexName);
      W.I32(Set.Size[I][S]);
      W.I32(Set.Width[I][S]);
      W.I32(Set.Height[I][S]);
      const TPixelBuffer& P = Set.Pixels[I][S];
      W.U64(P.size());
      if (!P.empty()) W.Bytes(P.data(), P.size());
    }
}
}  // namespace

std::vector<uint8_t> SnapshotSet(const TTextureS& Set) {
  TBinaryWriter W;
  PutSet(W, Set);
  return W.Data();
}

// Every group from 0 to MaxTextureGroups is written, active or not, together with its set's
// contents wherever a set exists.
std::vector<uint8_t> SnapshotWrapper(const TTextureWrapper& Wrapper) {
  TBinaryWriter W;
  W.I32(Wrapper.Count);
  for (int G = 0; G <= MaxTextureGroups; ++G) {
    const TTextureGroup& Group = Wrapper.Groups[G];
    W.Bool(Group.Active);
    W.I32(Group.FirstId);
    W.I32(Group.LastId);
    W.I32(Group.BaseId);
    W.U32(static_cast<uint32_t>(Group.Dir.size()));
    W.Chars(Group.Dir);
    W.U32(static_cast<uint32_t>(Group.Name.size()));
    W.Chars(Group.Name);
    // The set object itself must stay, not only its contents.
    W.U64(reinterpret_cast<uintptr_t>(Wrapper.Sets[G].get()));
    if (Wrapper.Sets[G]) PutSet(W, *Wrapper.Sets[G]);
  }
  return W.Data();
}

// The counters come first, then the items as raw memory. Records follow only when Keeper is a
// TDataKeeper.
std::vector<uint8_t> SnapshotKeeper(const TBaseDataKeeper& Keeper) {
  TBinaryWriter W;
  W.I32(Keeper.Count);
  W.I32(Keeper.UsedCount);
  W.I32(Keeper.Capacity);
  W.Bool(Keeper.AllowDuplicates);
  W.I32(Keeper.SearchFirst);
  W.I32(Keeper.SearchLast);
  // Both record types are fixed layouts without padding: compared as memory.
  W.U64(Keeper.Items.size());
  W.Bytes(Keeper.Items.data(), Keeper.Items.size() * sizeof(TKeeperItem));
  if (auto* Data = dynamic_cast<const TDataKeeper*>(&Keeper)) {
    W.U64(Data->Records.size());
    W.Bytes(Data->Records.data(), Data->Records.size() * sizeof(TMapItem));
  }
  return W.Data();
}

// Covers what a refused load must leave alone: version and flags, dimensions, both grids, the
// history's count, position and rows, and the addresses and contents of the six owned objects.
std::vector<uint8_t> SnapshotMap(Tblock3d& Map) {
  TBinaryWriter W;
  W.F32(Map.FileVersion);
  W.Bool(Map.HeaderValid);
  W.Bool(Map.IncludeTextureData);
  W.I32(Map.Map.D0);
  W.I32(Map.Map.D1);
  W.I32(Map.Map.D2);
  W.U64(Map.Map.Cells.size());
  W.U64(Map.Map.Objects.size());
  // Every cell of the grids, index-0 planes included.
  for (const TBlockCell& C : Map.Map.Cells) W.Bytes(&C, sizeof C);
  for (const TBlockObjCell& O : Map.Map.Objects) W.Bytes(&O, sizeof O);
  W.I32(Map.History->Count());
  W.I32(Map.History->Position);
  THistoryList List;
  Map.History->FillList(List);
  for (const std::string& Row : List.Items) W.Chars(Row);
  W.U64(reinterpret_cast<uintptr_t>(Map.ColorTextures.get()));
  W.U64(reinterpret_cast<uintptr_t>(Map.BumpTextures.get()));
  W.U64(reinterpret_cast<uintptr_t>(Map.Textures.get()));
  W.U64(reinterpret_cast<uintptr_t>(Map.Textures2.get()));
  W.U64(reinterpret_cast<uintptr_t>(Map.Textures3.get()));
  W.U64(reinterpret_cast<uintptr_t>(Map.ObjectStore.get()));
  for (const auto& Part : {SnapshotWrapper(*Map.ColorTextures), SnapshotWrapper(*Map.BumpTextures),
                           SnapshotSet(*Map.Textures), SnapshotSet(*Map.Textures2), SnapshotSet(*Map.Textures3),
                           SnapshotKeeper(*Map.ObjectStore)})
    W.Bytes(Part.data(), Part.size());
  return W.Data();
}

// Names the failed check and then aborts, so the fuzzer records the input as a crash.
void FuzzFail(const std::string& What) {
  std::fprintf(stderr, "fuzz check failed: %s\n", What.c_str());
  std::abort();
}
