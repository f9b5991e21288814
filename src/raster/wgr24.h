// The 16-bit pixel library. Drawing goes into the current page's 16-bit back
// buffer in memory; a page is a bitmap graphic to which the buffer is handed,
// converted to the graphic's device depth, when it is presented.
//
// Sections: colours and hooks; the page graphic; library state; pages and the
// present step; device conversions; drawing primitives; small helpers.
// Implementation: wgr24_state.cpp (state, hooks, palette, conversions),
// wgr24_pages.cpp (pages, present, read-back), wgr24_draw.cpp (primitives),
// wgr24_bitmap.cpp (the in-memory page graphic).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// ---------------------------------------------------------------------------
// Colours: 16-bit words in the 565 layout (red 11..15, green 6..10 with bit 5
// always 0, blue 0..4) or the 555 layout (red 10..14, green 5..9, blue 0..4).
// All channel arithmetic works on 5-bit channels through the two hooks.

using TGfxPackFn = uint16_t (*)(int R, int G, int B);
using TGfxUnpackFn = void (*)(uint16_t Color, int& R, int& G, int& B);

// Each channel is limited to 0..31 before packing.
uint16_t GfxPack565(int R, int G, int B);
uint16_t GfxPack555(int R, int G, int B);
void GfxUnpack565(uint16_t Color, int& R, int& G, int& B);
void GfxUnpack555(uint16_t Color, int& R, int& G, int& B);

constexpr int16_t GfxFormat565 = 565;
constexpr int16_t GfxFormat555 = 555;

// ---------------------------------------------------------------------------
// The page graphic: the bitmap a page presents into. The library needs its
// size, its device depth, raw access to its bits, a row-strip store for 32-bit
// devices, a pixel setter and (for 8-bit devices) a palette.
class IGfxGraphic {
public:
  virtual ~IGfxGraphic() = default;
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  // Bits per pixel of the graphic's drawing surface: 1, 4, 8, 16, 24 or 32.
  virtual int DeviceBits() const = 0;
  // Copies up to Count bytes of the raw bits out; returns the bytes copied.
  virtual size_t GetRawBits(void* Dst, size_t Count) const = 0;
  // Stores up to Count bytes into the raw bits (the rest stays).
  virtual void SetRawBits(const void* Src, size_t Count) = 0;
  // Stores Lines rows of Width 32-bit pixels (0x00RRGGBB, top row first) of a
  // picture TotalLines rows high; StartLine counts from the bottom row.
  virtual void StoreRows32(int StartLine, int Lines, int TotalLines, int Width, const uint32_t* Rows) = 0;
  // Sets one pixel to the device colour nearest to (R, G, B), 8 bits each.
  virtual void SetPixel(int X, int Y, uint8_t R, uint8_t G, uint8_t B) = 0;
  // Assigns a 256-entry palette (R, G, B bytes); false when the graphic has none.
  virtual bool SetPalette(const uint8_t* Rgb256) = 0;
};

// A page graphic in memory at any device depth; tests and off-screen work
// use it. Raw layouts: 32 bits 0x00RRGGBB words; 24 bits R, G, B bytes; 16 bits
// words in the 565 or 555 layout; 8 bits palette indices; 4 (and 1) bits rows
// of four planes (red, green, blue, intensity) of Width div 8 bytes each, the
// first pixel in the highest bit. All rows unpadded.
class TGfxMemoryBitmap : public IGfxGraphic {
public:
  TGfxMemoryBitmap(int Width, int Height, int DeviceBits, int16_t Format16 = GfxFormat565);
  int Width() const override { return FWidth; }
  int Height() const override { return FHeight; }
  int DeviceBits() const override { return FBits; }
  size_t GetRawBits(void* Dst, size_t Count) const override;
  void SetRawBits(const void* Src, size_t Count) override;
  void StoreRows32(int StartLine, int Lines, int TotalLines, int Width, const uint32_t* Rows) override;
  void SetPixel(int X, int Y, uint8_t R, uint8_t G, uint8_t B) override;
  bool SetPalette(const uint8_t* Rgb256) override;

  std::vector<uint8_t>& Raw() { return FRaw; }
  const std::vector<uint8_t>& Raw() const { return FRaw; }
  const std::array<uint8_t, 768>& Palette() const { return FPalette; }
  // The 32-bit pixel at (X, Y) of a 32-bit bitmap.
  uint32_t Pixel32(int X, int Y) const;
  // Every row-strip store so far: start line and line count.
  struct TStripStore {
    int StartLine, Lines;
  };
  const std::vector<TStripStore>& Strips() const { return FStrips; }
  void ClearStrips() { FStrips.clear(); }
  // When false, SetPalette refuses (a device without a palette).
  bool AcceptsPalette = true;

private:
  int FWidth, FHeight, FBits;
  int16_t FFormat16;
  std::vector<uint8_t> FRaw;
  std::array<uint8_t, 768> FPalette{};
  std::vector<TStripStore> FStrips;
};

// ---------------------------------------------------------------------------
// Library state: one set for the whole program, reset by InitWgr24Unit. The
// clip and the surface size are written directly by their users.

constexpr int GfxMaxPages = 21;
constexpr int GfxBackBufferSlack = 2048;  // bytes beyond the pixels of every back buffer

inline int GfxClipX1 = 0, GfxClipY1 = 0;      // inclusive
inline int GfxClipX2 = 320, GfxClipY2 = 200;  // exclusive
inline int GfxCenterX = 0, GfxCenterY = 0;
inline int GfxSurfaceWidth = 320, GfxSurfaceHeight = 200;
// The current page's back buffer, GfxSurfaceWidth pixels a row, and the
// pixels it holds (every page owns one sized for its graphic).
inline uint16_t* GfxBackBuffer = nullptr;
inline size_t GfxBackBufferPixels = 0;
inline int GfxBufferBytes = 0;
inline int16_t GfxPixelFormat = GfxFormat565;
inline TGfxPackFn GfxPackColor = GfxPack565;
inline TGfxUnpackFn GfxUnpackColor = GfxUnpack565;
inline uint8_t GfxWriteMode = 0;
inline uint8_t GfxBlendMode = 0;
inline uint8_t GfxGouraudDither = 1;
inline uint8_t GfxDitherMode = 1;  // 0 truncate, 1 error carry, 2 ordered
inline uint8_t GfxGreyOutput = 0;
inline uint8_t GfxProbeFormat = 1;
inline uint8_t GfxDeviceBits = 16;
inline int GfxHeaderWords = 16;
inline std::array<uint8_t, 256 * 3> GfxPalette{};
inline std::array<uint32_t, 256> GfxPalette16{};
inline std::array<uint32_t, 256> GfxDeviceIndex{};
// Remainders of the 4- and 8-bit conversions, reset at each present.
inline std::array<int, 3> GfxDitherCarry{};
// Fraction carries of the dithered Gouraud span, kept from span to span.
inline std::array<int, 3> GfxGouraudCarry{};
inline int16_t GfxCurrentPage = 0;
inline int16_t GfxPageCount = 0;
inline uint8_t GfxInitialised = 0;

// The unit's initialisation, called once from the program block: the
// defaults above, GfxResetPages, GfxHeaderWords 16, GfxProbeFormat 1, 565.
void InitWgr24Unit();

// ---------------------------------------------------------------------------
// Pages.

struct TGfxPageRecord {
  uint8_t Active = 0;
  IGfxGraphic* Graphic = nullptr;
  int PreviousPage = 0;
  uint8_t BlendMode = 0, WriteMode = 0, GouraudDither = 0, DitherMode = 0, Grey = 0;
  int ClipX2 = 0, ClipY2 = 0;
  int CenterX = 0, CenterY = 0;
  int SurfaceWidth = 0, SurfaceHeight = 0;
  std::vector<uint16_t> Buffer;  // the page's back buffer
};

// The record of page Index (0..20; ERangeError outside).
const TGfxPageRecord& GfxPage(int Index);

// First call: binds Graphic as page 0 with its own back buffer, probes the
// 16-bit layout, clears. Later calls while initialised: GfxAddPage.
void GfxInit(IGfxGraphic& Graphic);
// Drops the current page and returns to the one it was added over; the last
// page frees every buffer and leaves the library uninitialised.
void GfxDone();
// Binds Graphic to the first free record with a back buffer of its own and
// makes it current. ERangeError when all 21 records are in use.
void GfxAddPage(IGfxGraphic& Graphic);
// Makes a bound page current (ERangeError outside 0..20; an unbound page
// changes nothing beyond saving the current settings).
void GfxSelectPage(int16_t Page);
void GfxResetPages();
void GfxResetClip();
int GfxBufferSize();
void GfxSetPixelFormat(int16_t Format);
// Index 0..255 (ERangeError outside); channels 8 bits each, limited to 0..255.
void GfxSetPaletteColor(int Index, int R, int G, int B);
// Converts the back buffer into the current page's graphic at its depth.
void GfxPresent();
// Reads the current page's graphic back into the back buffer.
void GfxReadBack();

// ---------------------------------------------------------------------------
// Conversions. Those named "(565)" assume the 565 layout whatever the format.

uint16_t GfxGray16(uint16_t Color);
// Platform colour, red in the low byte (565).
uint16_t ColorToRgb16(uint32_t Color);
uint16_t Gfx332To16(uint8_t Index);               // (565)
inline uint32_t Gfx16To32(uint16_t C) {            // (565) 0x00RRGGBB
  return (static_cast<uint32_t>(C & 31) << 3) | (static_cast<uint32_t>((C >> 6) & 31) << 11) |
         (static_cast<uint32_t>((C >> 11) & 31) << 19);
}
void Gfx16ToRgb8(uint16_t Color, uint8_t* Out3);  // (565) R, G, B bytes
uint8_t GfxTo332(uint16_t Color);                 // (565) device index, dithered
int GfxTo4Bpp(uint16_t Color, int Plane);         // (565) plane bit 0 or 1, dithered
void GfxSetup332Palette(IGfxGraphic& Bitmap);
void GfxBuildDeviceIndexMap(IGfxGraphic& Bitmap);

// ---------------------------------------------------------------------------
// Drawing primitives. Every one clips against the clip rectangle, limited to
// the current back buffer, and addresses (X, Y) as
// GfxBackBuffer[Y x GfxSurfaceWidth + X].

void GfxPutPixel(int X, int Y, uint16_t Color);      // write mode applies
void GfxPutPixelFast(int X, int Y, uint16_t Color);  // stored as is
uint16_t GfxGetPixel(int X, int Y);                  // 0 outside the clip
void GfxLine(int X1, int Y1, int X2, int Y2, uint16_t Color);
void GfxDrawLine(int X1, int Y1, int X2, int Y2, uint16_t Color);
void GfxRectangle(int X1, int Y1, int X2, int Y2, uint16_t Color);
void GfxHLine(int X1, int X2, int Y, uint16_t Color);
void GfxHLineGouraud(int X1, int X2, int Y, uint16_t Color1, uint16_t Color2);
void GfxHLineGouraudDither(int X1, int X2, int Y, uint16_t Color1, uint16_t Color2);
// One pixel of the dithered Gouraud span: adds the channel accumulators (8.8
// fixed point) to the library's carries, advances them by Step and returns
// the next pixel's colour.
uint16_t GfxGouraudDitherStep(int Acc[3], const int Step[3]);
// Orders a span's ends and limits them to the clip (and the buffer) as
// GfxHLine does; false when GfxHLine would draw nothing. Count is the number
// of pixels GfxHLine would write from X1.
bool GfxClipSpan(int& X1, int& X2, int Y, int& Count);

struct TGfxPoint {
  int X = 0, Y = 0;
};
void GfxFillTriangle(TGfxPoint P1, TGfxPoint P2, TGfxPoint P3, uint16_t Color);
// One half of a triangle: long edge A from (X0, Y0) to (X1, Y1), walked from
// row Y; short edge B from (S, R) to (Q, P), walked from row YB. Draws until
// either edge reaches its end row; returns the row after the last one drawn.
int GfxFillTriangleSpans(int X0, int Y0, int X1, int Y1, int S, int R, int Q, int P, int Y, int YB, uint16_t Color);
// Sets GfxBufferBytes bytes of the back buffer (at most the buffer) to 0.
void GfxClear();
// Blits a TImage16 block (first two words 0) or a TImage8 block (width,
// height, index bytes); null draws nothing. The block must hold what its
// header says.
void GfxPutImage(int X, int Y, const void* Image);
void GfxPutImage16(int X, int Y, const void* Image);

uint16_t GfxBlendColor(uint16_t Src, uint16_t Dst);
uint16_t GfxAddColor(uint16_t A, uint16_t B);
uint16_t GfxSubColor(uint16_t A, uint16_t B);
uint16_t GfxAverageColor(uint16_t A, uint16_t B);
uint16_t GfxBrighter(uint16_t A, uint16_t B);
// (3 r + 5 g + 2 b) div 10 of the unpacked channels, 0..31.
int GfxLuminance5(uint16_t Color);

// ---------------------------------------------------------------------------
// Small helpers.

std::string ZeroPad(const std::string& S, int Len);
std::string UpStr(const std::string& S);
void GfxSwapInt(int& A, int& B);
int GfxDiv(int A, int B);  // truncating towards zero; ERangeError for B = 0
int GfxMul(int A, int B);  // the low 32 bits of the product
