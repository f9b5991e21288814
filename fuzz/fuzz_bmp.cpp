// Fuzz target: a BMP file decoded from a byte buffer. A decoded picture must
// be within the pixel bound with exactly its pixels; a refused file must give
// a reason and no pixels.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_samples.h"
#include "raster/bmp24.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  TBmpImage Img;
  std::string Why;
  if (!DecodeBmp(Data, Size, Img, &Why)) {
    FuzzCheck(!Why.empty(), "a refused BMP gave no reason");
    FuzzCheck(Img.Rgb.empty() && Img.Width == 0 && Img.Height == 0, "a refused BMP left pixels");
    return 0;
  }
  FuzzCheck(Img.Width >= 1 && Img.Height >= 1 && Img.Width <= MaxBmpSide && Img.Height <= MaxBmpSide,
            "decoded BMP sides out of range");
  FuzzCheck(static_cast<long long>(Img.Width) * Img.Height <= MaxBmpPixels, "decoded BMP beyond the pixel bound");
  FuzzCheck(Img.Rgb.size() == static_cast<size_t>(Img.Width) * Img.Height * 3, "BMP pixels do not match its sides");
  return 0;
}
