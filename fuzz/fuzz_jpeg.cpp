// Fuzz target: a JPEG file read the way the texture loader reads one, through
// the file reader on a file that holds the input (an in-memory file, written
// anew for each input). A decoded picture must be within the output side with
// exactly its pixels (and opaque for four channels); a refused file must give a
// reason and no pixels. Inputs of odd length are decoded to three channels.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz_memfile.h"
#include "fuzz_samples.h"
#include "raster/ujpeg.h"

namespace {
constexpr size_t Spare = 16;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string& Path = StoreFuzzInput("fuzz-jpeg", Data, Size);
  const int Channels = Size % 2 ? 3 : 4;
  TJpegImage Img;
  std::string Why;
  if (!DecodeJpegFile(Path, Img, Channels, &Why, Spare)) {
    FuzzCheck(!Why.empty(), "a refused JPEG gave no reason");
    FuzzCheck(Img.Pixels.empty() && Img.Width == 0 && Img.Height == 0, "a refused JPEG left pixels");
    return 0;
  }
  FuzzCheck(Img.Width >= 1 && Img.Height >= 1 && Img.Width <= MaxJpegOutputSide && Img.Height <= MaxJpegOutputSide,
            "decoded JPEG sides out of range");
  FuzzCheck(Img.Channels == Channels, "decoded JPEG has other channels than asked");
  const size_t N = static_cast<size_t>(Img.Width) * Img.Height;
  FuzzCheck(Img.Pixels.size() == N * Channels + Spare, "JPEG pixels do not match its sides");
  if (Channels == 4)
    for (size_t I = 0; I < N; ++I) FuzzCheck(Img.Pixels[I * 4 + 3] == 255, "decoded JPEG not opaque");
  return 0;
}
