// Fuzz target: the texture group block ("warps001" with the names and images
// blocks of every group's set) read into a list of four groups with images.
// A refused block must leave every group and set as it was; an accepted one
// must save and read back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "fuzz_samples.h"
#include "raster/ubinstream.h"
#include "raster/uerrors.h"
#include "raster/umessages.h"

namespace {
// The list lives across inputs; one that a block changed is built anew.
std::unique_ptr<TTextureWrapper> Open;
std::vector<uint8_t> Before;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  TMessageRecorder Messages;
  if (!Open) {
    Open = std::make_unique<TTextureWrapper>();
    FillSampleWrapper(*Open, 4, true);
    Before = SnapshotWrapper(*Open);
  }
  TBinaryReader F(Data, Size, "fuzz input");
  try {
    Open->LoadFromStream(F);
  } catch (const EKavError&) {
    FuzzCheck(SnapshotWrapper(*Open) == Before, "a refused group block changed the groups");
    return 0;
  }
  const std::unique_ptr<TTextureWrapper> Loaded = std::move(Open);
  TTextureWrapper& Wrapper = *Loaded;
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
