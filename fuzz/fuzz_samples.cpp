// Sample texture sets, groups and object stores for the fuzz targets and the
// seed generator, and the snapshots that compare them field by field.
#include "fuzz_samples.h"

#include <cstdio>
#include <cstdlib>

#include "raster/ubinstream.h"

void FillSampleSet(TTextureS& Set, int Entries, bool WithPixels) {
  Set.Clear();
  for (int I = 1; I <= Entries; ++I) {
    const int E = Set.Add("stone" + std::to_string(I), "", I % 2 == 0 ? "detail" + std::to_string(I) + ".bmp" : "");
    Set.Entries[E][2].Mode = AlphaLumMask;
    for (int S = 0; S < TextureSlotCount; ++S) Set.Entries[E][S].TexName = static_cast<TGLTexName>(100 + 3 * E + S);
    if (!WithPixels) continue;
    for (int S : {0, 2}) {
      if (Set.Entries[E][S].Name.empty()) continue;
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

namespace {
void PutSet(TBinaryWriter& W, const TTextureS& Set) {
  W.I32(Set.Count);
  W.Bool(Set.EmbedImages);
  for (int I = 0; I <= MaxTextures; ++I)
    for (int S = 0; S < TextureSlotCount; ++S) {
      const TTextureSlot& Slot = Set.Entries[I][S];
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

std::vector<uint8_t> SnapshotKeeper(const TBaseDataKeeper& Keeper) {
  TBinaryWriter W;
  W.I32(Keeper.Count);
  W.I32(Keeper.UsedCount);
  W.I32(Keeper.Capacity);
  W.Bool(Keeper.AllowDuplicates);
  W.I32(Keeper.SearchFirst);
  W.I32(Keeper.SearchLast);
  W.U64(Keeper.Items.size());
  for (const TKeeperItem& Item : Keeper.Items) {
    W.U8(Item.Used);
    W.Bytes(Item.Pad, sizeof Item.Pad);
    W.I32(Item.Value);
  }
  if (auto* Data = dynamic_cast<const TDataKeeper*>(&Keeper)) {
    W.U64(Data->Records.size());
    for (const TMapItem& R : Data->Records) {
      W.F32(R.X);
      W.F32(R.Y);
      W.F32(R.Z);
      for (int32_t V : R.Unused1) W.I32(V);
      W.I32(R.Kind);
      W.I32(R.Size);
      for (int32_t V : R.Unused2) W.I32(V);
    }
  }
  return W.Data();
}

void FuzzFail(const std::string& What) {
  std::fprintf(stderr, "fuzz check failed: %s\n", What.c_str());
  std::abort();
}
