// Fuzz target: the billboard list read the way start-up reads it, through the
// text file reader on a file that holds the input, then parsed. Whatever it
// holds, no entry may pass the last object number, name a file outside the
// list's folder or carry a scale that draws nothing.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_memfile.h"
#include "raster/ubinstream.h"
#include "raster/uerrors.h"
#include "raster/ufileutil.h"
#include "scene/uiplant.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  std::string Text;
  try {
    Text = ReadTextFile(StoreFuzzInput("fuzz-billboards", Data, Size));
  } catch (const EInOutError&) {
    FuzzCheck(Size > MaxTextFileBytes, "a list within its bound was not read");
    return 0;
  }
  const int First = static_cast<int>(Size % 3) * 99;  // objects already loaded: none, some, nearly all
  const TObject2DList List = ParseObjects2DList(Text, First, "fuzz list");
  FuzzCheck(List.Count >= First && List.Count <= MaxObjects2D, "object count outside its range");
  int Last = First;
  for (const TObject2DEntry& E : List.Entries) {
    FuzzCheck(E.Number > Last && E.Number <= List.Count, "entry numbers out of order or range");
    Last = E.Number;
    FuzzCheck(E.Name.size() <= static_cast<size_t>(Object2DNameCapacity), "name longer than its capacity");
    for (const std::string* F : {&E.File, &E.AlphaFile})
      FuzzCheck(F->empty() || IsSafeChildName(*F), "an image name leaves the list's folder");
    for (const float V : {E.ScaleX, E.ScaleY, E.Scale})
      FuzzCheck(std::isfinite(V) && V != 0, "a scale that draws nothing");
  }
  return 0;
}
