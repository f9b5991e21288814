// Fuzz target: a map's settings file read the way Load reads it, through the
// file reader on a file that holds the input. Whatever it holds, the camera
// must come out usable (finite numbers, a positive scale, a field of view
// that opens the view), and what is read must write and read back the same.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "editor/umapsettings.h"
#include "fuzz_memfile.h"
#include "raster/umessages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  static const TMessageSink Quiet = SetMessageSink([](const TMessageBox&) {});
  const TMapSettings S = LoadMapSettings(StoreFuzzInput("fuzz-settings", Data, Size));
  for (const float V : {S.X, S.Y, S.Z, S.ViewScale, S.Gx, S.Gy, S.Fov})
    FuzzCheck(std::isfinite(V), "a camera value is not a finite number");
  FuzzCheck(S.ViewScale > 0, "the view scale is not positive");
  FuzzCheck(S.Fov >= 1 && S.Fov <= 179, "the field of view does not open the view");
  const TMapSettings Back = ParseMapSettings(FormatMapSettings(S));
  FuzzCheck(Back.X == S.X && Back.Y == S.Y && Back.Z == S.Z && Back.ViewScale == S.ViewScale && Back.Gx == S.Gx &&
                Back.Gy == S.Gy && Back.Fov == S.Fov && Back.Layer == S.Layer,
            "the settings do not read back as written");
  return 0;
}
