// The in-memory page graphic: raw bits at any device depth, a palette for
// 8-bit bitmaps, and a log of the row strips stored into it.
#include <algorithm>
#include <cstring>

#include "raster/uerrors.h"
#include "raster/wgr24.h"

namespace {
size_t RawBytes(int W, int H, int Bits) {
  const size_t Px = static_cast<size_t>(W) * H;
  switch (Bits) {
    case 32:
      return Px * 4;
    case 24:
      return Px * 3;
    case 16:
      return Px * 2;
    case 8:
      return Px;
    default:
      // Depths 1 and 4 share the planar layout, four plane rows of W div 8 bytes per image row:
      // width 20 gives 8 bytes a row, leaving columns 16..19 unstored.
      return static_cast<size_t>(H) * 4 * (W / 8);
  }
}
}  // namespace

TGfxMemoryBitmap::TGfxMemoryBitmap(int Width, int Height, int DeviceBits, int16_t Format16)
    : FWidth(Width), FHeight(Height), FBits(DeviceBits), FFormat16(Format16) {
  if (Width < 0 || Height < 0) throw ERangeError("Bitmap size " + std::to_string(Width) + " x " + std::to_string(Height));
  if (DeviceBits != 1 && DeviceBits != 4 && DeviceBits != 8 && DeviceBits != 16 && DeviceBits != 24 &&
      DeviceBits != 32)
    throw ERangeError("Bitmap depth of " + std::to_string(DeviceBits) + " bits");
  // All bytes start at 0.
  FRaw.assign(RawBytes(Width, Height, DeviceBits), 0);
}

size_t TGfxMemoryBitmap::GetRawBits(void* Dst, size_t Count) const {
  // Copies are cut at the raw size, and an empty bitmap copies nothing without touching Dst.
  const size_t N = std::min(Count, FRaw.size());
  if (N) std::memcpy(Dst, FRaw.data(), N);
  return N;
}

void TGfxMemoryBitmap::SetRawBits(const void* Src, size_t Count) {
  const size_t N = std::min(Count, FRaw.size());
  if (N) std::memcpy(FRaw.data(), Src, N);
}

void TGfxMemoryBitmap::StoreRows32(int StartLine, int Lines, int TotalLines, int Width, const uint32_t* Rows) {
  // Every call is logged, even at depths other than 32 that then store nothing.
  FStrips.push_back({StartLine, Lines});
  if (FBits != 32) return;
  const int W = std::min(Width, FWidth);
  for (int K = 0; K < Lines; ++K) {
    // Rows count from the bottom, so the strip's top row is TotalLines − StartLine − Lines: with
    // 200, 0 and 10, rows K 0..9 land on Y 190..199.
    const int Y = TotalLines - StartLine - Lines + K;
    if (Y < 0 || Y >= FHeight) continue;
    // Only up to the bitmap's width is copied, the source still stepping by Width a row.
    if (W > 0)
      std::memcpy(&FRaw[static_cast<size_t>(Y) * FWidth * 4], Rows + static_cast<size_t>(K) * Width,
                  static_cast<size_t>(W) * 4);
  }
}

uint32_t TGfxMemoryBitmap::Pixel32(int X, int Y) const {
  uint32_t V = 0;
  if (FBits == 32 && X >= 0 && Y >= 0 && X < FWidth && Y < FHeight)
    std::memcpy(&V, &FRaw[(static_cast<size_t>(Y) * FWidth + X) * 4], 4);
  return V;
}

void TGfxMemoryBitmap::SetPixel(int X, int Y, uint8_t R, uint8_t G, uint8_t B) {
  if (X < 0 || Y < 0 || X >= FWidth || Y >= FHeight) return;
  const size_t I = static_cast<size_t>(Y) * FWidth + X;
  switch (FBits) {
    case 32: {
      const uint32_t V = (uint32_t(R) << 16) | (uint32_t(G) << 8) | B;
      std::memcpy(&FRaw[I * 4], &V, 4);
      break;
    }
    case 24:
      FRaw[I * 3] = R;
      FRaw[I * 3 + 1] = G;
      FRaw[I * 3 + 2] = B;
      break;
    case 16: {
      // 555 goes through the library packer; 565 is packed inline with green taking six bits from
      // bit 5 (G >> 2).
      const uint16_t V = FFormat16 == GfxFormat555 ? GfxPack555(R >> 3, G >> 3, B >> 3)
                                                   : static_cast<uint16_t>(((R >> 3) << 11) | ((G >> 2) << 5) | (B >> 3));
      std::memcpy(&FRaw[I * 2], &V, 2);
      break;
    }
    case 8: {
      // Nearest palette entry by squared RGB distance; ties keep the lowest index.
      int Best = 0;
      long BestDist = -1;
      for (int K = 0; K < 256; ++K) {
        const long DR = long(FPalette[K * 3]) - R, DG = long(FPalette[K * 3 + 1]) - G, DB = long(FPalette[K * 3 + 2]) - B;
        const long D = DR * DR + DG * DG + DB * DB;
        if (BestDist < 0 || D < BestDist) {
          BestDist = D;
          Best = K;
        }
      }
      FRaw[I] = static_cast<uint8_t>(Best);
      break;
    }
    default: {
      const int Whole = FWidth / 8;
      // Columns past the last whole byte are ignored.
      if (X >= Whole * 8) return;
      // A channel of 128 or more sets its plane and a sum of 576 or more sets intensity: (200,
      // 200, 200) sets all four, (200, 0, 0) only red.
      const int Bits[4] = {R >= 128, G >= 128, B >= 128, (R + G + B) >= 3 * 192};
      for (int Plane = 0; Plane < 4; ++Plane) {
        // Row Y's plane p starts at byte (Y × 4 + p) × Whole.
        uint8_t& Byte = FRaw[(static_cast<size_t>(Y) * 4 + Plane) * Whole + X / 8];
        const uint8_t Mask = static_cast<uint8_t>(0x80 >> (X % 8));
        Byte = Bits[Plane] ? (Byte | Mask) : (Byte & ~Mask);
      }
    }
  }
}

bool TGfxMemoryBitmap::SetPalette(const uint8_t* Rgb256) {
  // Any other bitmap keeps its palette and reports false.
  if (!AcceptsPalette || FBits != 8) return false;
  std::memcpy(FPalette.data(), Rgb256, FPalette.size());
  return true;
}
