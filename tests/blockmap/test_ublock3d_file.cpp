#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "blockmap/ublock3d.h"
#include "raster/ufileutil.h"
#include "raster/umessages.h"
#include "support/tempdir.h"

namespace {
using TMapPtr = TObjPtr<Tblock3d>;
using TBytes = std::vector<uint8_t>;

TMapPtr NewMap() { return TObjRoot::Create<Tblock3d>(); }

// Little-endian bytes of the file layout, built by hand.
void PutU32(TBytes& B, uint32_t V) {
  for (int I = 0; I < 4; ++I) B.push_back(static_cast<uint8_t>(V >> (8 * I)));
}
void PutF32(TBytes& B, float V) { PutU32(B, std::bit_cast<uint32_t>(V)); }
void PutChars(TBytes& B, const std::string& S) { B.insert(B.end(), S.begin(), S.end()); }
int32_t GetI32(const TBytes& B, size_t At) {
  uint32_t V = 0;
  for (int I = 0; I < 4; ++I) V |= uint32_t(B[At + I]) << (8 * I);
  return static_cast<int32_t>(V);
}
void PatchI32(TBytes& B, size_t At, int32_t V) {
  for (int I = 0; I < 4; ++I) B[At + I] = static_cast<uint8_t>(uint32_t(V) >> (8 * I));
}
size_t Find(const TBytes& B, const std::string& S, size_t From = 0) {
  auto It = std::search(B.begin() + static_cast<long>(From), B.end(), S.begin(), S.end());
  EXPECT_NE(It, B.end()) << S;
  return static_cast<size_t>(It - B.begin());
}

TBytes SaveBytes(Tblock3d& M) {
  TBinaryWriter W;
  M.WriteHeader(W);
  M.WriteData(W);
  return W.Data();
}

// Every field of every cell differs, reserved fields and stale items included.
void MarkCells(Tblock3d& M, int Salt) {
  for (int L = 1; L <= M.Map.D0; ++L)
    for (int X = 1; X <= M.Map.D1; ++X)
      for (int Y = 1; Y <= M.Map.D2; ++Y) {
        TBlockCell& C = M.Map.Cell(L, X, Y);
        const int K = Salt + L * 1000 + X * 31 + Y;
        for (int I = 0; I < 4; ++I) C.Reserved[I] = K + I;
        for (int I = 0; I < 5; ++I) C.Heights[I] = 0.25f * static_cast<float>(K % 7) - static_cast<float>(I);
        for (int I = 0; I < 7; ++I) C.TextureIds[I] = K * 7 + I;
        C.Reserved2 = -K;
        C.BlockType = K % 75;
        TBlockObjCell& O = M.Map.Obj(L, X, Y);
        O.Count = K % 9;
        for (int I = 0; I < 8; ++I) O.Items[I] = K + 100 * I;
        O.Extra = K ^ 5;
        for (int I = 0; I < 8; ++I) O.Reserved[I] = K - I;
      }
}

TPixelBuffer Picture(int W, int H, uint8_t Seed) {
  TPixelBuffer P(static_cast<size_t>(W) * H * 4 + TextureBufferSpare);
  for (size_t I = 0; I < static_cast<size_t>(W) * H * 4; ++I) P[I] = static_cast<uint8_t>(Seed + I * 13);
  return P;
}

void GiveImage(TTextureS& S, int Entry, int Slot, int W, int H, uint8_t Seed) {
  S.Pixels[Entry][Slot] = Picture(W, H, Seed);
  S.Width[Entry][Slot] = W;
  S.Height[Entry][Slot] = H;
  S.Size[Entry][Slot] = W * H * 4 + TextureBufferSpare;
}

// A map with groups, sets, embedded images and placed objects.
TMapPtr RichMap() {
  auto M = NewMap();
  M->SetSize(3, 4, 5);
  MarkCells(*M, 0);
  M->ColorTextures->AddGroup("map00", "textures\\", 0, 999, 0);
  M->ColorTextures->AddGroup("map01", "textures\\map01\\", 1000, 1999, 1000);
  M->BumpTextures->AddGroup("map00", "bump\\", 0, 999, 0);
  TTextureS& G1 = *M->ColorTextures->Set(1);
  G1.Add("grass.bmp");
  G1.Add("stone", "stone_b");
  GiveImage(G1, 1, 0, 4, 2, 7);
  GiveImage(G1, 2, 1, 2, 2, 9);
  M->ColorTextures->Set(2)->Add("roof.jpg");
  M->BumpTextures->Set(1)->Add("grass_n.bmp");
  M->Textures->Add("a", "b", "c");
  M->Textures->Slot(1, 2).Mode = 144;
  GiveImage(*M->Textures, 1, 2, 8, 1, 3);
  M->Textures2->Add("plain");
  for (int I = 0; I < 3; ++I) {
    const int Item = M->ObjectStore->Add(20 + I);
    M->ObjectStore->Record(Item).X = 1.5f + I;
    M->ObjectStore->Record(Item).Kind = 1000 + I;
    M->ObjectStore->Record(Item).Size = 60 + I;
  }
  M->SetIncludeTextureData(true);
  return M;
}

void ExpectSameSets(const TTextureS& A, const TTextureS& B) {
  ASSERT_EQ(A.Count, B.Count);
  for (int I = 1; I <= A.Count; ++I)
    for (int S = 0; S < 3; ++S) {
      EXPECT_EQ(A.Entries[I][S].Name, B.Entries[I][S].Name);
      EXPECT_EQ(A.Entries[I][S].Mode, B.Entries[I][S].Mode);
      EXPECT_EQ(A.Width[I][S], B.Width[I][S]);
      EXPECT_EQ(A.Height[I][S], B.Height[I][S]);
      const size_t N = static_cast<size_t>(A.Width[I][S]) * A.Height[I][S] * 4;
      ASSERT_EQ(A.Pixels[I][S].empty(), B.Pixels[I][S].empty());
      if (N && !A.Pixels[I][S].empty()) {
        EXPECT_TRUE(std::equal(A.Pixels[I][S].begin(), A.Pixels[I][S].begin() + long(N), B.Pixels[I][S].begin()));
      }
    }
}

void ExpectSameMaps(const Tblock3d& A, const Tblock3d& B) {
  ASSERT_EQ(A.Map.D0, B.Map.D0);
  ASSERT_EQ(A.Map.D1, B.Map.D1);
  ASSERT_EQ(A.Map.D2, B.Map.D2);
  ASSERT_EQ(A.Map.Cells.size(), B.Map.Cells.size());
  EXPECT_EQ(0, std::memcmp(A.Map.Cells.data(), B.Map.Cells.data(), A.Map.Cells.size() * sizeof(TBlockCell)));
  EXPECT_EQ(0, std::memcmp(A.Map.Objects.data(), B.Map.Objects.data(), A.Map.Objects.size() * 72));
  for (auto [WA, WB] : {std::pair{A.ColorTextures.get(), B.ColorTextures.get()},
                        std::pair{A.BumpTextures.get(), B.BumpTextures.get()}}) {
    ASSERT_EQ(WA->Count, WB->Count);
    for (int G = 1; G <= WA->Count; ++G) {
      EXPECT_EQ(WA->Groups[G].Name, WB->Groups[G].Name);
      EXPECT_EQ(WA->Groups[G].Dir, WB->Groups[G].Dir);
      EXPECT_EQ(WA->Groups[G].Active, WB->Groups[G].Active);
      EXPECT_EQ(WA->Groups[G].FirstId, WB->Groups[G].FirstId);
      EXPECT_EQ(WA->Groups[G].LastId, WB->Groups[G].LastId);
      EXPECT_EQ(WA->Groups[G].BaseId, WB->Groups[G].BaseId);
      ExpectSameSets(*WA->Set(G), *WB->Set(G));
    }
  }
  ExpectSameSets(*A.Textures, *B.Textures);
  ExpectSameSets(*A.Textures2, *B.Textures2);
  ExpectSameSets(*A.Textures3, *B.Textures3);
  const TDataKeeper &SA = *A.ObjectStore, &SB = *B.ObjectStore;
  EXPECT_EQ(SA.Capacity, SB.Capacity);
  ASSERT_EQ(SA.Count, SB.Count);
  EXPECT_EQ(SA.UsedCount, SB.UsedCount);
  EXPECT_EQ(SA.SearchFirst, SB.SearchFirst);
  EXPECT_EQ(SA.SearchLast, SB.SearchLast);
  for (int I = 1; I <= SA.Count; ++I) {
    EXPECT_EQ(SA.Items[I].Value, SB.Items[I].Value);
    EXPECT_EQ(0, std::memcmp(&SA.Records[I], &SB.Records[I], sizeof(TMapItem)));
  }
}
}  // namespace

// Written from the layout: header, dimensions, grids in L, Y, X order, two
// empty group blocks, three set blocks, the store chunk.
TEST(MapFile, GoldenBytesOfASmallMap) {
  auto M = NewMap();
  M->SetSize(2, 3, 2);
  TBlockCell& C = M->Map.Cell(2, 3, 1);
  C = TBlockCell{};
  C.Reserved[0] = 1;
  C.Reserved[3] = -2;
  C.Heights[0] = 3;
  C.Heights[1] = -0.75f;
  C.Heights[4] = 1.25f;
  C.TextureIds[0] = 5;
  C.TextureIds[6] = 1006;
  C.Reserved2 = 77;
  C.BlockType = 218;
  M->Map.Obj(1, 1, 1).Count = 2;
  M->Map.Obj(1, 1, 1).Items[1] = 9;
  TTempDir Dir;
  M->SaveToFile(Dir.File("small.vog"));
  const TBytes B = ReadWholeFile(Dir.File("small.vog"));

  TBytes Header;
  PutChars(Header, "BLOCK3D" + std::string(25, ' '));
  Header.insert(Header.end(), {0xCD, 0xCC, 0x8C, 0x3F});
  PutU32(Header, 2);
  PutU32(Header, 3);
  PutU32(Header, 2);
  ASSERT_GE(B.size(), 48u);
  EXPECT_TRUE(std::equal(Header.begin(), Header.end(), B.begin()));

  const size_t Cells = 2 * 3 * 2, Grid = 48, Objects = Grid + Cells * 72, Textures = Objects + Cells * 72;
  // Cell (L 2, X 3, Y 1): layer 2 starts after 6 cells, x 3 is the third.
  TBytes Cell;
  for (int32_t V : {1, 0, 0, -2}) PutU32(Cell, uint32_t(V));
  for (float V : {3.0f, -0.75f, 0.0f, 0.0f, 1.25f}) PutF32(Cell, V);
  for (int32_t V : {5, 0, 0, 0, 0, 0, 1006}) PutU32(Cell, uint32_t(V));
  PutU32(Cell, 77);
  PutU32(Cell, 218);
  const size_t CellAt = Grid + (6 + 0 * 3 + 2) * 72;
  EXPECT_TRUE(std::equal(Cell.begin(), Cell.end(), B.begin() + long(CellAt)));
  EXPECT_EQ(GetI32(B, Objects), 2);      // object cell (1, 1, 1): Count
  EXPECT_EQ(GetI32(B, Objects + 8), 9);  // its second item

  TBytes Tail;
  for (int I = 0; I < 2; ++I) {
    PutChars(Tail, "warps001");
    PutU32(Tail, 0);
  }
  for (int I = 0; I < 3; ++I) {
    PutChars(Tail, "texts001");
    PutU32(Tail, 0);
    PutChars(Tail, "texts0b1");
    PutU32(Tail, 0);
  }
  PutChars(Tail, "DKP0010__01234567890123456789012");
  for (int32_t V : {1000, 0, 0}) PutU32(Tail, uint32_t(V));
  Tail.push_back(0);
  PutU32(Tail, 1);
  PutU32(Tail, 0);
  ASSERT_EQ(B.size(), Textures + Tail.size());
  EXPECT_TRUE(std::equal(Tail.begin(), Tail.end(), B.begin() + long(Textures)));
}

TEST(MapFile, DefaultMapWritesItsGridsBeforeTheFirstTextureBlock) {
  auto M = NewMap();
  const TBytes B = SaveBytes(*M);
  EXPECT_EQ(Find(B, "warps001"), 48u + 2 * 2800 * 72);
}

TEST(MapFile, RoundTripKeepsEveryFieldTexturesImagesAndObjects) {
  auto M = RichMap();
  M->EnableHistory();
  M->SetBlock(1, 1, 1, 0, 2);
  ASSERT_EQ(M->History->Count(), 1);
  TTempDir Dir;
  const std::string Path = Dir.File("world.vog");
  M->SaveToFile(Path);
  EXPECT_EQ(M->History->Count(), 0);

  auto Back = NewMap();
  Back->EnableHistory();
  Back->SetBlock(1, 1, 1, 0, 1);
  Back->LightVector = Vec3Make(4, 5, 6);
  Back->LoadFromFile(Path);
  EXPECT_TRUE(Back->HeaderValid);
  EXPECT_EQ(Back->History->Count(), 0);
  EXPECT_EQ(Back->LightVector, Vec3Make(4, 5, 6));  // loading does not clear the map's settings
  ExpectSameMaps(*M, *Back);
  // Saved again, the file is the same byte for byte.
  Back->SetIncludeTextureData(true);
  EXPECT_EQ(SaveBytes(*Back), ReadWholeFile(Path));
}

TEST(MapFile, MarkFileHasTheMapLayout) {
  auto Clip = RichMap();
  Clip->CropToBox(2, 2, 2, 3, 4, 3);
  TTempDir Dir;
  Clip->SaveToFile(Dir.File("piece.kez"));
  auto Back = NewMap();
  Back->LoadFromFile(Dir.File("piece.kez"));
  EXPECT_EQ(Back->Map.D0, 2);
  EXPECT_EQ(Back->Map.D1, 3);
  EXPECT_EQ(Back->Map.D2, 2);
  ExpectSameMaps(*Clip, *Back);
}

TEST(MapFile, WithoutEmbeddedImagesTheLoadedMapKeepsItsOwnPixelsAndGLNames) {
  auto M = RichMap();
  M->SetIncludeTextureData(false);
  const TBytes B = SaveBytes(*M);
  const std::string Images = "texts0b1";
  EXPECT_EQ(std::search(B.begin(), B.end(), Images.begin(), Images.end()), B.end()) << "no block may carry pixels";

  auto Target = RichMap();  // as the catalogue left it: pixels and GL names
  Target->ColorTextures->Set(1)->Slot(1, 0).TexName = 41;
  Target->Textures->Slot(1, 0).TexName = 42;
  M->ColorTextures->Set(1)->Slot(1, 0).Name = "renamed";
  const TBytes Renamed = SaveBytes(*M);
  Target->LoadFromMemory(Renamed.data(), Renamed.size(), "x.vog");
  EXPECT_EQ(Target->ColorTextures->Set(1)->Slot(1, 0).Name, "renamed");
  EXPECT_EQ(Target->ColorTextures->Set(1)->Slot(1, 0).TexName, 41u);
  EXPECT_EQ(Target->Textures->Slot(1, 0).TexName, 42u);
  EXPECT_EQ(Target->ColorTextures->Set(1)->Width[1][0], 4);
  EXPECT_FALSE(Target->ColorTextures->Set(1)->Pixels[1][0].empty());
  EXPECT_FALSE(Target->Textures->Pixels[1][2].empty());
}

// A file whose writer had the names but no pictures: with embedding on, each
// named slot's record says Size 0. Such a record leaves the open slot as it
// was; a slot the file does embed takes the file's picture.
TEST(MapFile, SlotsWhoseRecordsHoldNoPictureKeepTheOpenMapsPixelsSizesAndGLNames) {
  auto Writer = RichMap();
  std::vector<TTextureS*> WriterSets = {Writer->ColorTextures->Set(1), Writer->ColorTextures->Set(2),
                                        Writer->BumpTextures->Set(1), Writer->Textures.get()};
  for (TTextureS* S : WriterSets) S->FreeImages();
  GiveImage(*Writer->ColorTextures->Set(1), 2, 1, 2, 4, 200);  // the one picture the file embeds
  Writer->SetIncludeTextureData(true);
  const TBytes B = SaveBytes(*Writer);

  // Every named slot of the open map has a picture and a GL name.
  auto Open = RichMap();
  std::vector<TTextureS*> OpenSets = {Open->ColorTextures->Set(1), Open->ColorTextures->Set(2),
                                      Open->BumpTextures->Set(1), Open->Textures.get(), Open->Textures2.get()};
  uint32_t NextName = 500;
  for (TTextureS* S : OpenSets)
    for (int E = 1; E <= S->Count; ++E)
      for (int K = 0; K < 3; ++K)
        if (!S->Entries[E][K].Name.empty()) {
          if (S->Pixels[E][K].empty()) GiveImage(*S, E, K, 2, 2, static_cast<uint8_t>(NextName));
          S->Entries[E][K].TexName = NextName++;
        }
  struct TKept {
    TTextureS* Set;
    int E, K;
    TPixelBuffer Pixels;
    int32_t W, H, Size;
    uint32_t Name;
  };
  std::vector<TKept> Before;
  for (size_t I = 0; I < OpenSets.size(); ++I)
    for (int E = 1; E <= OpenSets[I]->Count; ++E)
      for (int K = 0; K < 3; ++K) {
        TTextureS& S = *OpenSets[I];
        if (S.Entries[E][K].Name.empty()) continue;
        Before.push_back({OpenSets[I], E, K, S.Pixels[E][K], S.Width[E][K], S.Height[E][K], S.Size[E][K],
                          S.Entries[E][K].TexName});
      }
  ASSERT_GE(Before.size(), 8u);

  Open->LoadFromMemory(B.data(), B.size(), "names-only.vog");
  // The load replaced the sets: find each slot again by its place.
  std::vector<TTextureS*> Now = {Open->ColorTextures->Set(1), Open->ColorTextures->Set(2),
                                 Open->BumpTextures->Set(1), Open->Textures.get(), Open->Textures2.get()};
  size_t Checked = 0;
  for (const TKept& K : Before) {
    const size_t I = static_cast<size_t>(std::find(OpenSets.begin(), OpenSets.end(), K.Set) - OpenSets.begin());
    const TTextureS& S = *Now[I];
    SCOPED_TRACE("set " + std::to_string(I) + " entry " + std::to_string(K.E) + " slot " + std::to_string(K.K));
    EXPECT_EQ(S.Entries[K.E][K.K].TexName, K.Name);
    if (I == 0 && K.E == 2 && K.K == 1) {
      EXPECT_EQ(S.Pixels[2][1], Picture(2, 4, 200));
      EXPECT_EQ(S.Width[2][1], 2);
      EXPECT_EQ(S.Height[2][1], 4);
      EXPECT_EQ(S.Size[2][1], 2 * 4 * 4 + TextureBufferSpare);
      continue;
    }
    EXPECT_EQ(S.Pixels[K.E][K.K], K.Pixels);
    EXPECT_EQ(S.Width[K.E][K.K], K.W);
    EXPECT_EQ(S.Height[K.E][K.K], K.H);
    EXPECT_EQ(S.Size[K.E][K.K], K.Size);
    ++Checked;
  }
  EXPECT_EQ(Checked, Before.size() - 1);

  // A fresh map has nothing to keep: only the embedded picture comes in.
  auto Fresh = NewMap();
  Fresh->LoadFromMemory(B.data(), B.size(), "names-only.vog");
  for (TTextureWrapper* W : {Fresh->ColorTextures.get(), Fresh->BumpTextures.get()})
    for (int G = 1; G <= W->Count; ++G)
      for (int E = 1; E <= W->Set(G)->Count; ++E)
        for (int K = 0; K < 3; ++K) {
          const bool Embedded = W == Fresh->ColorTextures.get() && G == 1 && E == 2 && K == 1;
          EXPECT_EQ(W->Set(G)->HasPixels(E, K), Embedded) << G << " " << E << " " << K;
          if (!Embedded) {
            EXPECT_EQ(W->Set(G)->Width[E][K], 0);
          }
        }
  for (TTextureS* S : {Fresh->Textures.get(), Fresh->Textures2.get()})
    for (int E = 1; E <= S->Count; ++E)
      for (int K = 0; K < 3; ++K) EXPECT_FALSE(S->HasPixels(E, K));
}

TEST(MapFile, EmptyMapRoundTrip) {
  auto M = NewMap();
  M->SetSize(0, 0, 0);
  const TBytes B = SaveBytes(*M);
  EXPECT_EQ(GetI32(B, 36), 0);
  EXPECT_EQ(Find(B, "warps001"), 48u);
  auto Back = NewMap();
  Back->LoadFromMemory(B.data(), B.size(), "empty.vog");
  EXPECT_EQ(Back->Map.D0, 0);
  EXPECT_TRUE(Back->Map.Cells.empty());
  EXPECT_EQ(Back->GetBlockType(1, 1, 1), -1);
}

TEST(MapFile, ForeignHeaderIsReadOnlyWhenTheBodyIsAMap) {
  auto M = RichMap();
  TBytes B = SaveBytes(*M);
  B[0] = 'X';
  auto Back = NewMap();
  Back->LoadFromMemory(B.data(), B.size(), "other.vog");
  EXPECT_FALSE(Back->HeaderValid);
  ExpectSameMaps(*M, *Back);

  B.push_back(0);  // a body that does not end with the store is no map
  auto Target = RichMap();
  Target->HeaderValid = true;
  const TBytes Before = SaveBytes(*Target);
  try {
    Target->LoadFromMemory(B.data(), B.size(), "other.vog");
    FAIL() << "accepted";
  } catch (const EInOutError& E) {
    EXPECT_NE(std::string(E.what()).find("other.vog is not a map file"), std::string::npos) << E.what();
  }
  EXPECT_TRUE(Target->HeaderValid);
  EXPECT_EQ(SaveBytes(*Target), Before);
}

TEST(MapFile, FailedSaveKeepsTheHistoryAndNothingIsLeftBehind) {
  auto M = RichMap();
  M->EnableHistory();
  M->SetBlock(1, 1, 1, 0, 2);
  TTempDir Dir;
  EXPECT_THROW(M->SaveToFile(Dir.File("missing/folder/world.vog")), EInOutError);
  EXPECT_EQ(M->History->Count(), 1);

  const std::string Path = Dir.File("world.vog");
  SafeSaveFile(Path, "old", 3);
  M->SaveToFile(Path);
  EXPECT_EQ(ReadWholeFile(Path), SaveBytes(*M));
  int Files = 0;
  for ([[maybe_unused]] auto& E : std::filesystem::directory_iterator(Dir.Path())) ++Files;
  EXPECT_EQ(Files, 1);
}

// Each broken file is refused with an error naming it, and the open map, its
// history, its textures and its header fields stay exactly as they were.
TEST(MapFile, BrokenFilesAreRefusedAndTheOpenMapStays) {
  auto Source = RichMap();
  const TBytes Good = SaveBytes(*Source);
  const size_t Cells = 3 * 4 * 5;
  const size_t Warps = Find(Good, "warps001"), Bump = Find(Good, "warps001", Warps + 8);
  const size_t Names = Find(Good, "texts001", Bump), Images = Find(Good, "texts0b1", Names);
  const size_t Store = Find(Good, "DKP0010");

  // A small map whose block offsets follow from the layout.
  auto Plain = NewMap();
  Plain->SetSize(1, 2, 2);
  const TBytes Small = SaveBytes(*Plain);
  const size_t G = 48 + 2 * 4 * 72;  // first group block
  const size_t T = G + 24;           // first set block
  const size_t S = T + 3 * 24;       // store chunk

  struct TCase {
    const char* What;
    const TBytes* Base;
    size_t Cut;  // keep this many bytes (SIZE_MAX: all)
    size_t At;   // patch a 32-bit value here (SIZE_MAX: none)
    int32_t Value;
  };
  constexpr size_t All = SIZE_MAX, None = SIZE_MAX;
  const TCase Cases[] = {
      {"empty file", &Good, 0, None, 0},
      {"inside the signature", &Good, 20, None, 0},
      {"inside the dimensions", &Good, 42, None, 0},
      {"inside the cell grid", &Good, 48 + 72 * 5 + 3, None, 0},
      {"inside the object grid", &Good, 48 + Cells * 72 + 100, None, 0},
      {"at the first group block", &Good, Warps + 4, None, 0},
      {"inside the group records", &Good, Warps + 12 + 50, None, 0},
      {"inside the bump groups", &Good, Bump + 30, None, 0},
      {"inside a names block", &Good, Names + 20, None, 0},
      {"inside embedded pixels", &Good, Images + 30, None, 0},
      {"inside the store header", &Good, Store + 40, None, 0},
      {"inside the store records", &Good, Good.size() - 10, None, 0},
      {"negative layers", &Small, All, 36, -1},
      {"absurd width", &Small, All, 40, 2000000000},
      {"grids larger than the file", &Small, All, 36, 1000},
      {"huge empty planes", &Small, All, 36, 0},
      {"group count 17", &Small, All, G + 8, 17},
      {"group count -1", &Small, All, G + 8, -1},
      {"names count 300", &Small, All, T + 8, 300},
      {"names count past the file", &Small, All, T + 8, 200},
      {"images count unlike names", &Small, All, T + 20, 3},
      {"broken names magic", &Small, All, T, 0x41414141},
      {"store count above capacity", &Small, All, S + 36, 5000},
      {"store count negative", &Small, All, S + 36, -4},
      {"store count past the file", &Small, All, S + 32, 900},
      {"foreign store signature", &Small, All, S, 0x41414141},
  };
  TTempDir Dir;
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    TBytes B = *C.Base;
    if (C.Cut != All) B.resize(C.Cut);
    if (C.At != None) PatchI32(B, C.At, C.Value);
    if (std::string(C.What) == "huge empty planes") {
      PatchI32(B, 40, 100000);
      PatchI32(B, 44, 100000);
    }
    if (std::string(C.What) == "store count past the file") PatchI32(B, S + 36, 900);

    auto Open = RichMap();
    Open->EnableHistory();
    Open->SetBlock(2, 2, 2, 1, 5);
    Open->ColorTextures->Set(1)->Slot(1, 0).TexName = 17;
    Open->HeaderValid = true;
    Open->FileVersion = 1.1f;
    const TBytes Before = SaveBytes(*Open);
    // From memory, and streamed from a file.
    const std::string Path = Dir.File("broken.vog");
    SafeSaveFile(Path, B.data(), B.size());
    for (bool FromFile : {false, true}) {
      SCOPED_TRACE(FromFile ? "file" : "memory");
      try {
        if (FromFile) Open->LoadFromFile(Path);
        else Open->LoadFromMemory(B.data(), B.size(), "broken.vog");
        ADD_FAILURE() << "accepted";
      } catch (const EInOutError& E) {
        EXPECT_NE(std::string(E.what()).find("broken.vog"), std::string::npos) << E.what();
      }
      EXPECT_EQ(SaveBytes(*Open), Before);
      EXPECT_EQ(Open->History->Count(), 1);
      EXPECT_FALSE(Open->History->IsPending());
      EXPECT_EQ(Open->ColorTextures->Set(1)->Slot(1, 0).TexName, 17u);
      EXPECT_TRUE(Open->HeaderValid);
      EXPECT_EQ(Open->FileVersion, 1.1f);
    }
  }
}

TEST(MapFile, MissingFileIsAnInOutErrorNamingIt) {
  auto M = NewMap();
  TTempDir Dir;
  try {
    M->LoadFromFile(Dir.File("nowhere.vog"));
    FAIL();
  } catch (const EInOutError& E) {
    EXPECT_NE(std::string(E.what()).find("nowhere.vog"), std::string::npos);
  }
  EXPECT_EQ(M->Map.D0, 7);
}

// Damaged copies of a good file (bytes overwritten, cut short) either load
// whole or leave the open map exactly as it was; none reads out of bounds.
TEST(MapFile, DamagedFilesLoadWholeOrNotAtAll) {
  auto Source = RichMap();
  const TBytes Good = SaveBytes(*Source);
  auto Open = RichMap();
  std::mt19937 Random(12345);
  for (int Round = 0; Round < 120; ++Round) {
    TBytes B = Good;
    const int Flips = 1 + static_cast<int>(Random() % 4);
    for (int I = 0; I < Flips; ++I) B[Random() % B.size()] = static_cast<uint8_t>(Random());
    if (Round % 3 == 0) B.resize(Random() % B.size());
    const TBytes Before = SaveBytes(*Open);
    try {
      Open->LoadFromMemory(B.data(), B.size(), "damaged.vog");
      Open = RichMap();  // a load that succeeded starts the next round afresh
    } catch (const EInOutError&) {
      ASSERT_EQ(SaveBytes(*Open), Before) << "round " << Round;
    }
  }
}

// Files that fuzzing found, kept beside the fuzz targets: each is refused
// with an error naming it, and the open map stays as it was.
TEST(MapFile, FuzzerFindsAreRefusedAndTheOpenMapStays) {
  const std::string Dir = std::string(KAV_TEST_SOURCE_DIR) + "/fuzz/regressions/map/";
  // A 3 KB map whose object store claims a quarter million spare items: it
  // once made every load allocate and clear 17 MB.
  for (const char* Name : {"store-capacity-far-beyond-its-items", "object-cell-counting-nine"}) {
    SCOPED_TRACE(Name);
    const TBytes B = ReadWholeFile(Dir + Name);
    auto Open = RichMap();
    Open->EnableHistory();
    Open->SetBlock(2, 2, 2, 1, 5);
    const TBytes Before = SaveBytes(*Open);
    try {
      Open->LoadFromMemory(B.data(), B.size(), Name);
      ADD_FAILURE() << "accepted";
    } catch (const EInOutError& E) {
      EXPECT_NE(std::string(E.what()).find(Name), std::string::npos) << E.what();
    }
    EXPECT_EQ(SaveBytes(*Open), Before);
    EXPECT_EQ(Open->History->Count(), 1);
  }

  // Texture names that leave their folder load with their slots emptied,
  // pixels and all, and save back without them.
  const TBytes B = ReadWholeFile(Dir + "texture-names-leaving-their-folder");
  auto Open = NewMap();
  TMessageRecorder Messages;
  Open->LoadFromMemory(B.data(), B.size(), "names");
  EXPECT_EQ(Messages.Messages().size(), 1u);
  const TTextureS& S = *Open->Textures;
  ASSERT_EQ(S.Count, 2);
  EXPECT_EQ(S.Entries[1][0].Name, "");
  EXPECT_TRUE(S.Pixels[1][0].empty());
  EXPECT_EQ(S.Entries[2][0].Name, "");
  EXPECT_EQ(S.Entries[2][1].Name, "ok");
  EXPECT_EQ(S.Width[2][1], 2);
  EXPECT_FALSE(S.Pixels[2][1].empty());
}

namespace {
// The bytes of a file, as a file descriptor would give them, failing with an
// I/O error from FailAt on.
struct TFailingSource : TByteSource {
  TBytes Bytes;
  size_t FailAt = SIZE_MAX;
  uint64_t Size() const override { return Bytes.size(); }
  ssize_t ReadAt(uint64_t Offset, void* Out, size_t Count) override {
    if (Offset >= FailAt) return -EIO;
    Count = std::min<size_t>({Count, Bytes.size() - Offset, FailAt - Offset});
    std::memcpy(Out, Bytes.data() + Offset, Count);
    return static_cast<ssize_t>(Count);
  }
};

// A map whose file holds several grids' worth of stream buffers below.
TMapPtr BiggerRichMap() {
  auto M = RichMap();
  M->SetSize(3, 9, 8);
  MarkCells(*M, 5);
  return M;
}
}  // namespace

// Streamed through buffers smaller than a record run, an image, the store or
// a layer of the grids, or holding a layer, the map loads as from memory.
TEST(MapFile, StreamedThroughSmallBuffersLoadsTheSameMap) {
  auto M = BiggerRichMap();
  TTempDir Dir;
  M->SaveToFile(Dir.File("world.vog"));
  for (size_t Buffer : {256, 700, 4096, 9 * 8 * 72, 1 << 20}) {
    SCOPED_TRACE(Buffer);
    TFileSource Source(Dir.File("world.vog"));
    TBinaryReader F(Source, "world.vog", Buffer);
    auto Back = NewMap();
    Back->LoadFromReader(F);
    ExpectSameMaps(*M, *Back);
  }
}

// What only a stream can meet: a file that is shorter when read than when it
// was opened, and a read error in the middle. Both are refused, naming the
// file, with the open map as it was.
TEST(MapFile, FileCutWhileOpenOrFailingMidwayIsRefusedAndTheOpenMapStays) {
  auto Source = BiggerRichMap();
  const TBytes Good = SaveBytes(*Source);
  const size_t Pixels = Find(Good, "texts0b1") + 40;
  TTempDir Dir;
  const std::string Path = Dir.File("cut.vog");
  for (size_t At : {size_t(48 + 100), Good.size() / 2, Pixels, Good.size() - 3}) {
    for (bool Cut : {true, false}) {
      SCOPED_TRACE(std::to_string(At) + (Cut ? " cut" : " read error"));
      auto Open = RichMap();
      Open->EnableHistory();
      Open->SetBlock(2, 2, 2, 1, 5);
      Open->HeaderValid = true;
      const TBytes Before = SaveBytes(*Open);
      try {
        if (Cut) {
          SafeSaveFile(Path, Good.data(), Good.size());
          TFileSource File(Path);
          ASSERT_EQ(::truncate(Path.c_str(), static_cast<off_t>(At)), 0);
          TBinaryReader F(File, Path, 256);
          Open->LoadFromReader(F);
        } else {
          TFailingSource Failing;
          Failing.Bytes = Good;
          Failing.FailAt = At;
          TBinaryReader F(Failing, Path, 256);
          Open->LoadFromReader(F);
        }
        ADD_FAILURE() << "accepted";
      } catch (const EInOutError& E) {
        const std::string Msg = E.what();
        EXPECT_NE(Msg.find("cut.vog"), std::string::npos) << Msg;
        EXPECT_NE(Msg.find(Cut ? "ended at byte " + std::to_string(At) : "Input/output error"), std::string::npos)
            << Msg;
      }
      EXPECT_EQ(SaveBytes(*Open), Before);
      EXPECT_EQ(Open->History->Count(), 1);
      EXPECT_TRUE(Open->HeaderValid);
    }
  }
}

TEST(MapFile, FolderOrDeviceIsRefusedByNameAndTheOpenMapStays) {
  TTempDir Dir;
  std::filesystem::create_directories(Dir.File("maps.vog"));
  for (const std::string& Path : {Dir.File("maps.vog"), Dir.File("maps.vog/."), std::string("/dev/zero")}) {
    SCOPED_TRACE(Path);
    auto Open = RichMap();
    const TBytes Before = SaveBytes(*Open);
    try {
      Open->LoadFromFile(Path);
      ADD_FAILURE() << "accepted";
    } catch (const EInOutError& E) {
      EXPECT_NE(std::string(E.what()).find(Path), std::string::npos) << E.what();
    }
    EXPECT_EQ(SaveBytes(*Open), Before);
  }
}

// Block signatures that are not text are shown as text in the error.
TEST(MapFile, BrokenSignatureBytesAreShownPrintable) {
  auto Plain = NewMap();
  Plain->SetSize(1, 2, 2);
  TBytes B = SaveBytes(*Plain);
  const size_t Names = Find(B, "texts001");
  const uint8_t Bad[8] = {'t', 0x01, 0xFF, 0, '\n', 'x', 0x7F, 'y'};
  std::copy(std::begin(Bad), std::end(Bad), B.begin() + long(Names));
  auto Open = NewMap();
  try {
    Open->LoadFromMemory(B.data(), B.size(), "odd.vog");
    FAIL() << "accepted";
  } catch (const EInOutError& E) {
    EXPECT_NE(std::string(E.what()).find("found \"t\\x01\\xFF\\x00\\x0Ax\\x7Fy\""), std::string::npos) << E.what();
  }
}

// A cell holds at most eight objects: a file whose object cell counts more,
// or less than none, is refused with the field, the value and the record's
// byte, and the open map stays. Stale item numbers still round-trip.
TEST(MapFile, ObjectCountsOutsideZeroToEightAreRefusedWhereTheyStand) {
  auto Source = RichMap();  // 3 x 4 x 5
  const TBytes Good = SaveBytes(*Source);
  // Record (layer 2, x 4, y 3) of the object grid, which follows the cells.
  const size_t At = 48 + 60 * 72 + ((2 - 1) * 20 + (3 - 1) * 4 + (4 - 1)) * 72;
  auto Open = RichMap();
  Open->SetBlock(1, 1, 1, 0, 3);
  const TBytes OpenBefore = SaveBytes(*Open);
  for (int32_t Count : {9, -1, 1000000}) {
    SCOPED_TRACE(Count);
    TBytes B = Good;
    PatchI32(B, At, Count);
    try {
      Open->LoadFromMemory(B.data(), B.size(), "counted.vog");
      ADD_FAILURE() << "loaded";
    } catch (const EInOutError& E) {
      const std::string Text = E.what();
      for (const std::string& Part : {std::string("counted.vog"), std::string("layer 2, x 4, y 3"),
                                      std::string("Count holds ") + std::to_string(Count),
                                      std::string("at byte ") + std::to_string(At)})
        EXPECT_NE(Text.find(Part), std::string::npos) << Text;
    }
    EXPECT_EQ(SaveBytes(*Open), OpenBefore);
  }

  // The bound itself and stale item numbers load and save back as they were.
  for (int32_t Count : {0, 8}) {
    TBytes B = Good;
    PatchI32(B, At, Count);
    PatchI32(B, At + 4, 999999);
    PatchI32(B, At + 8, -5);
    auto Back = NewMap();
    Back->LoadFromMemory(B.data(), B.size(), "bound.vog");
    EXPECT_EQ(Back->Map.Obj(2, 4, 3).Count, Count);
    EXPECT_EQ(SaveBytes(*Back), B);
  }
}

// Texture names that are absolute or climb out of their folder, in any set
// the file holds: the file is read as its layout says (pixels follow the named
// slots), then each such slot is emptied in place and one box names them all;
// a save writes those slots empty.
TEST(MapFile, TextureNamesThatLeaveTheirFolderAreEmptiedAtLoad) {
  for (bool Images : {true, false}) {
    SCOPED_TRACE(Images ? "with images" : "without images");
    auto Source = RichMap();
    Source->SetIncludeTextureData(Images);
    TTextureS& G1 = *Source->ColorTextures->Set(1);
    G1.Slot(1, 0).Name = "/etc/grass.bmp";  // has pixels
    Source->BumpTextures->Set(1)->Slot(1, 0).Name = "../grass_n.bmp";
    Source->Textures->Slot(1, 2).Name = "c/../../c";  // has pixels
    Source->Textures2->Slot(1, 0).Name = "..";
    const TBytes B = SaveBytes(*Source);

    // What the load should leave: the same map with those slots empty.
    auto Expected = RichMap();
    Expected->SetIncludeTextureData(Images);
    TTextureS& E1 = *Expected->ColorTextures->Set(1);
    E1.Slot(1, 0).Name.clear();
    E1.FreeEntryImages(1);
    Expected->BumpTextures->Set(1)->Slot(1, 0).Name.clear();
    Expected->Textures->Slot(1, 2).Name.clear();
    Expected->Textures->FreeEntryImages(1);
    Expected->Textures2->Slot(1, 0).Name.clear();
    if (!Images) {  // pixels come only from the file
      for (TTextureS* S : {Expected->ColorTextures->Set(1), Expected->Textures.get()}) S->FreeImages();
    }

    auto Target = NewMap();
    TMessageRecorder Messages;
    Target->LoadFromMemory(B.data(), B.size(), "names.vog");
    ASSERT_EQ(Messages.Messages().size(), 1u);
    const std::string Text = Messages.Messages()[0].Text;
    for (const char* Part : {"names.vog", "4 texture names", "\"/etc/grass.bmp\" (colour group 1, entry 1, slot 0)",
                             "\"../grass_n.bmp\" (bump group 1, entry 1, slot 0)",
                             "\"c/../../c\" (map set 1, entry 1, slot 2)", "\"..\" (map set 2, entry 1, slot 0)"})
      EXPECT_NE(Text.find(Part), std::string::npos) << Part << "\n" << Text;
    ExpectSameMaps(*Target, *Expected);
    EXPECT_EQ(Target->ColorTextures->Set(1)->Slot(2, 0).Name, "stone");  // the ids after them stay

    // Saved empty: a second load refuses nothing and gives the same map.
    Target->SetIncludeTextureData(Images);
    const TBytes Saved = SaveBytes(*Target);
    Messages.Clear();
    auto Again = NewMap();
    Again->LoadFromMemory(Saved.data(), Saved.size(), "again.vog");
    EXPECT_TRUE(Messages.Messages().empty());
    ExpectSameMaps(*Again, *Expected);
  }
}
