// Fuzz target: the texture group block ("warps001" with the names and images
// blocks of every group's set) read into a list of four groups with images.
// A refused block must leave every group and set as it was; an accepted one
// must save and read back to the same bytes.
#include <cstddef>
#include <cstdint>

#include "fuzz_samples.h"
#include "raster/ubinstream.h"
#include "raster/uerrors.h"
#include "raster/umessages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  TMessageRecorder Messages;
  TTextureWrapper Wrapper;
  FillSampleWrapper(Wrapper, 4, true);
  const std::vector<uint8_t> Before = SnapshotWrapper(Wrapper);
  TBinaryReader F(Data, Size, "fuzz input");
  try {
    Wrapper.LoadFromStream(F);
  } catch (const EKavError&) {
    FuzzCheck(SnapshotWrapper(Wrapper) == Before, "a refused group block changed the groups");
    return 0;
  }
  FuzzCheck(Wrapper.Count >= 0 && Wrapper.Count <= MaxTextureGroups, "group count out of range");
  TBinaryWriter Out;
  Wrapper.SaveToStream(Out);
  TTextureWrapper Again;
  FillSampleWrapper(Again, 4, false);
  TBinaryReader Back(Out.Data(), "saved groups");
  Again.LoadFromStream(Back);
  FuzzCheck(Back.AtEnd(), "saved group block not read to its end");
  TBinaryWriter Out2;
  Again.SaveToStream(Out2);
  FuzzCheck(Out2.Data() == Out.Data(), "group block does not read back as saved");
  return 0;
}
