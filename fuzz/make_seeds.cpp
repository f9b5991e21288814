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
  } catch (const std::exception& E) {
    std::fprintf(stderr, "seed generation failed: %s\n", E.what());
    return 1;
  }
  return 0;
}
