// Fuzz target: a map or mark file (header and body) loaded from a byte buffer
// into an open map that has blocks, textures with images, placed objects and
// an undo history. A refused file must leave all of that as it was; a loaded
// one must have consistent grids, save and load back to the same bytes, and
// take edits as the editor makes them.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_samples.h"
#include "raster/uerrors.h"
#include "raster/umessages.h"

namespace {
// The open map lives across inputs (building one costs more than most loads);
// an input that changes it gets a new one built for the next.
TObjPtr<Tblock3d> Open, Again;
std::vector<uint8_t> Before;

void BuildOpenMap() {
  Open = TObjRoot::Create<Tblock3d>();
  FillSampleMap(*Open, 2, 3, 3, true, 4, true);
  Before = SnapshotMap(*Open);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  TMessageRecorder Messages;
  if (!Open) BuildOpenMap();
  try {
    Open->LoadFromMemory(Data, Size, "fuzz input");
  } catch (const EKavError&) {
    FuzzCheck(SnapshotMap(*Open) == Before, "a refused file changed the open map");
    return 0;
  }
  TObjPtr<Tblock3d> Map = std::move(Open);
  const Tblock3dmap& M = Map->Map;
  FuzzCheck(M.D0 >= 0 && M.D1 >= 0 && M.D2 >= 0, "negative dimension");
  const size_t Planes = (static_cast<size_t>(M.D0) + 1) * (M.D1 + 1) * (M.D2 + 1);
  FuzzCheck((M.Cells.empty() && M.D0 == 0 && M.D1 == 0 && M.D2 == 0) ||
                (M.Cells.size() == Planes && M.Objects.size() == Planes),
            "grids do not match the dimensions");
  FuzzCheck(Map->History->Count() == 0, "a load left history entries");

  const std::vector<uint8_t> Saved = SaveMapToBytes(*Map);
  if (!Again) {
    Again = TObjRoot::Create<Tblock3d>();
    FillSampleMap(*Again, 1, 1, 1, false, 0, false);
    Again->SetIncludeTextureData(true);
  }
  Again->LoadFromMemory(Saved.data(), Saved.size(), "saved map");
  Again->SetIncludeTextureData(true);
  FuzzCheck(SaveMapToBytes(*Again) == Saved, "map does not load back as saved");

  // Edits the editor makes on a loaded map.
  Map->RandomInt = [](int Range) { return Range - 1; };
  Map->EnableHistory();
  const int Layer = M.D0, X = M.D1, Y = M.D2;
  Map->PlaceObject(X, Layer, Y, 0.5f, 0.5f, 0.5f, 1);
  Map->SetBlock(Layer, X, Y, 1, 2);
  Map->History->Undo(Map->Map);
  return 0;
}
