// The pixel library's state and its initialisation, the colour hooks, the
// palette, and the device conversions of the present step.
#include <algorithm>

#include "raster/uerrors.h"
#include "raster/wgr24.h"

namespace {
int Clamp31(int V) { return V < 0 ? 0 : (V > 31 ? 31 : V); }
int Clamp(int V, int Lo, int Hi) { return V < Lo ? Lo : (V > Hi ? Hi : V); }
}  // namespace

uint16_t GfxPack565(int R, int G, int B) {
  // Channels are clamped to 0-31 first. Green's five bits sit at bit 6, leaving bit 5 clear.
  return static_cast<uint16_t>((Clamp31(R) << 11) | (Clamp31(G) << 6) | Clamp31(B));
}

uint16_t GfxPack555(int R, int G, int B) {
  return static_cast<uint16_t>((Clamp31(R) << 10) | (Clamp31(G) << 5) | Clamp31(B));
}

void GfxUnpack565(uint16_t Color, int& R, int& G, int& B) {
  R = (Color >> 11) & 31;
  G = (Color >> 6) & 31;
  B = Color & 31;
}

void GfxUnpack555(uint16_t Color, int& R, int& G, int& B) {
  R = (Color >> 10) & 31;
  G = (Color >> 5) & 31;
  B = Color & 31;
}

void InitWgr24Unit() {
  GfxClipX1 = GfxClipY1 = 0;
  GfxClipX2 = 320;
  GfxClipY2 = 200;
  GfxCenterX = GfxCenterY = 0;
  GfxSurfaceWidth = 320;
  GfxSurfaceHeight = 200;
  GfxWriteMode = 0;
  GfxBlendMode = 0;
  GfxGouraudDither = 1;
  GfxDitherMode = 1;
  GfxGreyOutput = 0;
  GfxDeviceBits = 16;
  GfxPalette.fill(0);
  GfxPalette16.fill(0);
  GfxDeviceIndex.fill(0);
  GfxDitherCarry.fill(0);
  GfxGouraudCarry.fill(0);
  GfxCurrentPage = 0;
  GfxInitialised = 0;
  GfxResetPages();
  GfxBufferBytes = 0;
  GfxHeaderWords = 16;
  GfxProbeFormat = 1;
  GfxSetPixelFormat(GfxFormat565);
}

// An unknown format is stored but leaves the pack and unpack hooks as they were.
void GfxSetPixelFormat(int16_t Format) {
  GfxPixelFormat = Format;
  if (Format == GfxFormat555) {
    GfxPackColor = GfxPack555;
    GfxUnpackColor = GfxUnpack555;
  } else if (Format == GfxFormat565) {
    GfxPackColor = GfxPack565;
    GfxUnpackColor = GfxUnpack565;
  }
}

void GfxSetPaletteColor(int Index, int R, int G, int B) {
  CheckRange(Index, 0, 255, "palette");
  // Channels outside 0-255 are clamped, so 300 is stored as 255 and packed as 31.
  R = Clamp(R, 0, 255);
  G = Clamp(G, 0, 255);
  B = Clamp(B, 0, 255);
  GfxPalette[Index * 3] = static_cast<uint8_t>(R);
  GfxPalette[Index * 3 + 1] = static_cast<uint8_t>(G);
  GfxPalette[Index * 3 + 2] = static_cast<uint8_t>(B);
  // 8-bit channels become 5-bit ones by dropping their low three bits.
  GfxPalette16[Index] = GfxPackColor(R >> 3, G >> 3, B >> 3);
}

uint16_t GfxGray16(uint16_t Color) {
  if (Color == 0) return 0;
  int R, G, B;
  GfxUnpackColor(Color, R, G, B);
  const int L = (3 * R + 5 * G + 2 * B) / 10;
  // Multiplying by the constant copies L into all three fields. 1057 is 1024 + 32 + 1 for the 555
  // shifts, and 2113 is 2048 + 64 + 1 for 565, so in 565 L = 10 becomes 10 << 11 | 10 << 6 | 10.
  return static_cast<uint16_t>(GfxPixelFormat == GfxFormat555 ? L * 1057 : L * 2113);
}

uint16_t ColorToRgb16(uint32_t Color) {
  const uint32_t R = Color & 0xFF, G = (Color >> 8) & 0xFF, B = (Color >> 16) & 0xFF;
  // Red is the low byte. Each channel is scaled by 31/256 and rounded down, so 128 becomes 15.
  return static_cast<uint16_t>(((R * 31 >> 8) << 11) + ((G * 31 >> 8) << 6) + (B * 31 >> 8));
}

uint16_t Gfx332To16(uint8_t Index) {
  if (Index == 0) return 0;
  const int R = (Index >> 5) & 7, G = (Index >> 2) & 7, B = Index & 3;
  // Red's and green's three bits shift up two places (7 becomes 28), and blue's two bits shift up
  // three (3 becomes 24). Index 0 stays black.
  return static_cast<uint16_t>((std::min(R << 2, 31) << 11) + (std::min(G << 2, 31) << 6) + std::min(B << 3, 31));
}

void Gfx16ToRgb8(uint16_t C, uint8_t* Out3) {
  Out3[0] = static_cast<uint8_t>(((C >> 11) & 31) << 3);
  Out3[1] = static_cast<uint8_t>(((C >> 6) & 31) << 3);
  Out3[2] = static_cast<uint8_t>((C & 31) << 3);
}

namespace {
// The ordered dither's threshold: the first carry walks by the second, the
// third counts the pixels of a row and bumps the second at the row's end.
int OrderedThreshold() {
  GfxDitherCarry[0] += GfxDitherCarry[1];
  if (++GfxDitherCarry[2] > GfxClipX2) {
    GfxDitherCarry[2] = 0;
    ++GfxDitherCarry[1];
  }
  return GfxDitherCarry[0] & 3;
}
}  // namespace

uint8_t GfxTo332(uint16_t Color) {
  if (Color == 0) return 0;
  const int R = (Color >> 11) & 31, G = (Color >> 6) & 31, B = Color & 31;
  int r, g, b;
  // Mode 0 truncates, mode 1 carries each channel's remainder into the next pixel, and any other
  // mode adds the ordered threshold.
  switch (GfxDitherMode) {
    case 0:
      r = R >> 2;
      g = G >> 2;
      b = B >> 3;
      break;
    case 1: {
      auto& C = GfxDitherCarry;
      // With red 5 on every pixel, the carry before the shift runs 5, 6, 7, 8 and r runs 1, 1, 1,
      // 2, since only the remainder is kept.
      C[0] += R;
      C[1] += G;
      C[2] += B;
      r = std::min(C[0] >> 2, 7);
      g = std::min(C[1] >> 2, 7);
      b = std::min(C[2] >> 3, 3);
      C[0] &= 3;
      C[1] &= 3;
      C[2] &= 7;
      break;
    }
    default: {
      const int T = OrderedThreshold();
      r = std::min((R + T) >> 2, 7);
      g = std::min((G + T) >> 2, 7);
      b = std::min((B + T) >> 3, 3);
    }
  }
  // The 332 index becomes the device's own index through the table GfxBuildDeviceIndexMap filled.
  return static_cast<uint8_t>(GfxDeviceIndex[(r << 5) + (g << 2) + b]);
}

int GfxTo4Bpp(uint16_t Color, int Plane) {
  if (Color == 0) return 0;
  int V[3] = {(Color >> 11) & 31, (Color >> 6) & 31, Color & 31};
  const int First = Plane == 3 ? 0 : Plane, Last = Plane == 3 ? 2 : Plane;
  int Level[3] = {0, 0, 0};
  const int T = GfxDitherMode == 2 ? OrderedThreshold() : 0;
  for (int K = First; K <= Last; ++K) {
    int v = V[K];
    // Mode 1 halves the distance from 15, so 31 becomes 23 and 0 becomes 8.
    if (GfxDitherMode == 1) v = Clamp31((v - 15) / 2 + 15);
    switch (GfxDitherMode) {
      case 0:
        Level[K] = v >> 3;
        break;
      case 1:
        GfxDitherCarry[K] += v;
        Level[K] = std::min(GfxDitherCarry[K] >> 3, 3);
        break;
      case 2:
        Level[K] = std::min((v + T) >> 3, 3);
        break;
      default:
        // Other modes keep the raw 0-31 value, so any value of 2 or more sets the plane's bit
        // below.
        Level[K] = v;
    }
  }
  if (GfxDitherMode == 1)
    for (int& C : GfxDitherCarry) C &= 7;
  if (Plane != 3) return Level[Plane] >= 2 ? 1 : 0;
  const int Sum = Level[0] + Level[1] + Level[2];
  // The fourth plane is set for a level sum of 7 or more, or for any channel at the full level 3.
  return Sum >= 7 || Level[0] >= 3 || Level[1] >= 3 || Level[2] >= 3 ? 1 : 0;
}

void GfxSetup332Palette(IGfxGraphic& Bitmap) {
  uint8_t Logical[256 * 3];
  for (int I = 0; I < 256; ++I) {
    // Index bits are RRRGGGBB, each field stretched to 0-255. Index 100 gives red 3 * 255 / 7 =
    // 109, green 36 and blue 0.
    const int R = ((I >> 5) & 7) * 255 / 7, G = ((I >> 2) & 7) * 255 / 7, B = (I & 3) * 255 / 3;
    Logical[I * 3] = static_cast<uint8_t>(R);
    Logical[I * 3 + 1] = static_cast<uint8_t>(G);
    Logical[I * 3 + 2] = static_cast<uint8_t>(B);
    GfxSetPaletteColor(I, R, G, B);
  }
  Bitmap.SetPalette(Logical);
  GfxBuildDeviceIndexMap(Bitmap);
}

void GfxBuildDeviceIndexMap(IGfxGraphic& Bitmap) {
  for (int I = 0; I < 256; ++I) {
    // Each palette colour is drawn at pixel (0, 0) and read back, and the first byte is the index
    // the device chose. That pixel is left holding the last colour.
    Bitmap.SetPixel(0, 0, GfxPalette[I * 3], GfxPalette[I * 3 + 1], GfxPalette[I * 3 + 2]);
    uint8_t First[2] = {0, 0};
    Bitmap.GetRawBits(First, 2);
    GfxDeviceIndex[I] = First[0];
  }
}
