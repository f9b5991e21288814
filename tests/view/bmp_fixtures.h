// Small picture files that the image tests write themselves: standard BMP
// files (24-bit with padded rows, 8-bit with a palette), the legacy 51-byte
// layout and solid-colour JPEGs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "raster/bmp24.h"
#include "raster/ubinstream.h"
#include "raster/ujpeg.h"

namespace fixtures {

using TBytes = std::vector<uint8_t>;

// W x H pixels of R, G, B, top row first.
inline TBytes Solid(int W, int H, uint8_t R, uint8_t G, uint8_t B) {
  TBytes P;
  for (int I = 0; I < W * H; ++I) P.insert(P.end(), {R, G, B});
  return P;
}

inline void StandardHeader(TBinaryWriter& F, int W, int H, int Bpp, size_t Stride, uint32_t PaletteBytes) {
  const uint32_t Offset = 54 + PaletteBytes;
  F.Chars("BM");
  F.U32(static_cast<uint32_t>(Offset + Stride * H));
  F.U32(0);
  F.U32(Offset);
  F.U32(40);
  F.I32(W);
  F.I32(H);
  F.U16(1);
  F.U16(static_cast<uint16_t>(Bpp));
  F.Zeros(24);
}

// A standard bottom-up 24-bit BMP of the top-row-first RGB pixels, rows padded.
inline void WriteBmp24(const std::string& Path, int W, int H, const TBytes& Rgb) {
  const size_t Stride = (static_cast<size_t>(W) * 3 + 3) / 4 * 4;
  TBinaryWriter F;
  StandardHeader(F, W, H, 24, Stride, 0);
  for (int K = H - 1; K >= 0; --K) {
    TBytes Row(Stride, 0xEE);  // padding that must not be read as pixels
    for (int X = 0; X < W; ++X)
      for (int C = 0; C < 3; ++C) Row[static_cast<size_t>(X) * 3 + C] = Rgb[(static_cast<size_t>(K) * W + X) * 3 + 2 - C];
    F.Bytes(Row.data(), Row.size());
  }
  F.SaveToFile(Path);
}

// A standard 8-bit BMP with a grey palette (entry i is grey i) of the
// top-row-first grey levels.
inline void WriteBmp8Grey(const std::string& Path, int W, int H, const TBytes& Grey) {
  const size_t Stride = (static_cast<size_t>(W) + 3) / 4 * 4;
  TBinaryWriter F;
  StandardHeader(F, W, H, 8, Stride, 256 * 4);
  for (int I = 0; I < 256; ++I) F.Bytes(TBytes{uint8_t(I), uint8_t(I), uint8_t(I), 0}.data(), 4);
  for (int K = H - 1; K >= 0; --K) {
    TBytes Row(Stride, 0);
    for (int X = 0; X < W; ++X) Row[X] = Grey[static_cast<size_t>(K) * W + X];
    F.Bytes(Row.data(), Row.size());
  }
  F.SaveToFile(Path);
}

// The legacy layout: the 51-byte header, rows back to back, three trailing bytes.
inline void WriteBmpLegacy(const std::string& Path, int W, int H, const TBytes& Rgb) {
  TBinaryWriter F;
  WriteBmpHeader51(F, MakeBmpHeader51(W, H));
  for (int K = H - 1; K >= 0; --K)
    for (int X = 0; X < W; ++X)
      for (int C = 0; C < 3; ++C) F.U8(Rgb[(static_cast<size_t>(K) * W + X) * 3 + 2 - C]);
  F.Bytes(BmpTrailer, 3);
  F.SaveToFile(Path);
}

inline void WriteJpg(const std::string& Path, int W, int H, const TBytes& Rgb) {
  SaveJpegFile(Path, Rgb.data(), W, H, 100);
}

inline void WriteText(const std::string& Path, const std::string& Text) {
  TBinaryWriter F;
  F.Chars(Text);
  F.SaveToFile(Path);
}

}  // namespace fixtures
