// Fuzz target: a texture set's names block ("texts001") followed by its
// images block ("texts0b1" or "textsnob"), read into a set of five entries
// with images. Each block that is refused must leave the set as it was before
// that block; an accepted pair must save and read back to the same bytes.
#include <cstddef>
#include <cstdint>

#include "fuzz_samples.h"
#include "raster/ubinstream.h"
#include "raster/uerrors.h"
#include "raster/umessages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  TMessageRecorder Messages;
  TTextureS Set;
  FillSampleSet(Set, 5, true);
  TBinaryReader F(Data, Size, "fuzz input");
  std::vector<uint8_t> Before = SnapshotSet(Set);
  try {
    Set.ReadNames(F);
  } catch (const EKavError&) {
    FuzzCheck(SnapshotSet(Set) == Before, "a refused names block changed the set");
    return 0;
  }
  FuzzCheck(Set.Count >= 0 && Set.Count <= MaxTextures, "entry count out of range");
  Before = SnapshotSet(Set);
  try {
    Set.ReadImages(F);
  } catch (const EKavError&) {
    FuzzCheck(SnapshotSet(Set) == Before, "a refused images block changed the set");
    return 0;
  }
  for (int I = 1; I <= Set.Count; ++I)
    for (int S = 0; S < TextureSlotCount; ++S)
      if (!Set.Pixels[I][S].empty())
        FuzzCheck(Set.Pixels[I][S].size() ==
                      static_cast<size_t>(Set.Width[I][S]) * Set.Height[I][S] * 4 + TextureBufferSpare,
                  "pixel buffer does not match its sides");
  TBinaryWriter Out;
  Set.SaveToStream(Out);
  TTextureS Again;
  FillSampleSet(Again, 5, false);
  TBinaryReader Back(Out.Data(), "saved set");
  Again.LoadFromStream(Back);
  FuzzCheck(Back.AtEnd(), "saved set blocks not read to their end");
  TBinaryWriter Out2;
  Again.SaveToStream(Out2);
  FuzzCheck(Out2.Data() == Out.Data(), "set blocks do not read back as saved");
  return 0;
}
