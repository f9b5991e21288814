// Seed corpus of the fuzz targets: small valid blocks and files written by
// the program's own writers into <folder>/<target>/, one file per seed.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

#include "fuzz_samples.h"
#include "raster/ubinstream.h"

namespace {
std::filesystem::path Root;

void Put(const std::string& Target, const std::string& Name, const TBinaryWriter& W) {
  const std::filesystem::path Dir = Root / Target;
  std::filesystem::create_directories(Dir);
  W.SaveToFile((Dir / Name).string());
}

void TextureGroupSeeds() {
  for (int Groups : {0, 1, 3})
    for (bool Pixels : {false, true}) {
      if (Groups == 0 && Pixels) continue;
      TTextureWrapper Wrapper;
      FillSampleWrapper(Wrapper, Groups, Pixels);
      Wrapper.SetEmbedImages(Pixels);
      TBinaryWriter W;
      Wrapper.SaveToStream(W);
      Put("texture_groups", "groups" + std::to_string(Groups) + (Pixels ? "_images" : "_noimages"), W);
    }
}

void TextureSetSeeds() {
  for (int Entries : {0, 1, 5})
    for (bool Pixels : {false, true}) {
      TTextureS Set;
      FillSampleSet(Set, Entries, Pixels);
      Set.EmbedImages = Pixels || Entries == 0;
      TBinaryWriter W;
      Set.SaveToStream(W);
      Put("texture_set", "set" + std::to_string(Entries) + (Pixels ? "_images" : "_noimages"), W);
    }
}

void DataKeeperSeeds() {
  for (int Items : {0, 3, 20}) {
    TDataKeeper Keeper;
    FillSampleKeeper(Keeper, Items);
    TBinaryWriter W;
    Keeper.SaveToStream(W);
    Put("datakeeper", "store" + std::to_string(Items), W);
  }
  // A refused chunk kept in the corpus: its used count sits at the integer limit.
  TDataKeeper Keeper;
  FillSampleKeeper(Keeper, 1);
  TBinaryWriter W;
  Keeper.SaveToStream(W);
  W.PatchU32(40, 0x7fffffffu);
  Put("datakeeper", "store_used_at_limit", W);
}
// Maps and marks as the editor saves them: empty, with textures, with
// embedded images, with placed objects, and a mark cropped out of a map.
void MapSeeds() {
  struct {
    const char* Name;
    int L, W, H;
    bool Pixels;
    int Objects;
  } const Maps[] = {
      {"map_empty", 0, 0, 0, false, 0},       {"map_textures", 2, 3, 2, false, 0},
      {"map_images", 1, 2, 2, true, 0},       {"map_objects", 2, 2, 3, false, 6},
      {"map_flat_plan", 1, 5, 0, false, 0},   {"map_all", 2, 2, 2, true, 3},
  };
  for (const auto& M : Maps) {
    auto Map = TObjRoot::Create<Tblock3d>();
    FillSampleMap(*Map, M.L, M.W, M.H, M.Pixels, M.Objects, false);
    const std::vector<uint8_t> Bytes = SaveMapToBytes(*Map);
    TBinaryWriter W;
    W.Bytes(Bytes.data(), Bytes.size());
    Put("map", M.Name, W);
  }
  auto Map = TObjRoot::Create<Tblock3d>();
  FillSampleMap(*Map, 3, 4, 4, false, 5, false);
  Map->CropToBox(2, 2, 2, 3, 3, 4);
  const std::vector<uint8_t> Bytes = SaveMapToBytes(*Map);
  TBinaryWriter W;
  W.Bytes(Bytes.data(), Bytes.size());
  Put("map", "mark_cropped", W);
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <seed folder>\n", argv[0]);
    return 2;
  }
  try {
    Root = argv[1];
    TextureGroupSeeds();
    TextureSetSeeds();
    DataKeeperSeeds();
    MapSeeds();
  } catch (const std::exception& E) {
    std::fprintf(stderr, "seed generation failed: %s\n", E.what());
    return 1;
  }
  return 0;
}
