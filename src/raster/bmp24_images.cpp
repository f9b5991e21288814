// The pixel library's image blocks (TImage16, TImage8), their readers
// LoadBmp16 and LoadPxi, and the 24-bit BMP writers. Reading goes through the
// BMP reader of this unit, so every refused or broken file gives a null image.
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#if defined(__x86_64__) || defined(__i386__)
#include <tmmintrin.h>
#endif

#include "raster/bmp24.h"
#include "raster/ubinstream.h"
#include "raster/uerrors.h"
#include "raster/ufileutil.h"
#include "raster/wgr24.h"

const uint8_t Image16Template[Image16HeaderBytes] = {0, 0, 0, 0, 0xCD, 0xAB, 1, 0};

namespace {

constexpr size_t MaxPxiPixels = size_t(4096) * 4096;

bool Refuse(std::string* Why, const std::string& Text) {
  if (Why) *Why = Text;
  return false;
}

uint16_t Le16(const uint8_t* P) { return static_cast<uint16_t>(P[0] | (P[1] << 8)); }

// File bytes are read over at once, so they are not zeroed first.
template <class T>
struct TUninitialised : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = TUninitialised<U>;
  };
  using std::allocator<T>::allocator;
  template <class U>
  void construct(U* P) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void*>(P)) U;
  }
  template <class U, class... TArgs>
  void construct(U* P, TArgs&&... Args) {
    ::new (static_cast<void*>(P)) U(std::forward<TArgs>(Args)...);
  }
};
using TFileBytes = std::vector<uint8_t, TUninitialised<uint8_t>>;

void CheckSide(int Side, const char* What) {
  if (Side < 0 || Side > 0xFFFF) throw ERangeError(std::string("Image ") + What + " " + std::to_string(Side) + " outside 0..65535");
}

#if defined(__x86_64__) || defined(__i386__)
#define KAV_PACK_SSSE3 1

// Byte shuffle for eight pixels starting at byte Start of 48 bytes of R, G,
// B, drawn from the 16 of them at byte 16 x Vec: 16-bit lane K takes channel
// Lo of pixel K in its low byte and channel Hi (-1: none) in its high byte;
// bytes outside those 16 come out zero.
constexpr std::array<int8_t, 16> PickMask(int Start, int Vec, int Lo, int Hi) {
  std::array<int8_t, 16> M{};
  for (int K = 0; K < 8; ++K)
    for (int Half = 0; Half < 2; ++Half) {
      const int Channel = Half ? Hi : Lo;
      const int Byte = Start + 3 * K + Channel - 16 * Vec;
      M[2 * K + Half] = static_cast<int8_t>(Channel >= 0 && Byte >= 0 && Byte < 16 ? Byte : -128);
    }
  return M;
}
// Pixels 0..7 lie in bytes 0..23 (vectors 0 and 1), pixels 8..15 in 24..47 (1 and 2).
constexpr std::array<int8_t, 16> PickRg[4] = {PickMask(0, 0, 1, 0), PickMask(0, 1, 1, 0), PickMask(24, 1, 1, 0),
                                              PickMask(24, 2, 1, 0)};
constexpr std::array<int8_t, 16> PickB[4] = {PickMask(0, 0, 2, -1), PickMask(0, 1, 2, -1), PickMask(24, 1, 2, -1),
                                             PickMask(24, 2, 2, -1)};

__attribute__((target("ssse3"))) inline __m128i LoadMask(const std::array<int8_t, 16>& M) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(M.data()));
}

// Lanes of R << 8 | G and of B, eight pixels.
template <int RShift, int GShift>
__attribute__((target("ssse3"))) inline __m128i PackLanes(__m128i Rg, __m128i B) {
  const __m128i R = _mm_srli_epi16(_mm_and_si128(Rg, _mm_set1_epi16(static_cast<short>(0xF800))), 11 - RShift);
  const __m128i G = _mm_slli_epi16(_mm_and_si128(Rg, _mm_set1_epi16(0x00F8)), GShift - 3);
  return _mm_or_si128(_mm_or_si128(R, G), _mm_srli_epi16(B, 3));
}

// Packs sixteen pixels at a time and returns how many it packed.
template <int RShift, int GShift>
__attribute__((target("ssse3"))) size_t PackSsse3(const uint8_t* __restrict Rgb, uint16_t* __restrict Out,
                                                  size_t Count) {
  const __m128i Rg0 = LoadMask(PickRg[0]), Rg1 = LoadMask(PickRg[1]), Rg2 = LoadMask(PickRg[2]),
                Rg3 = LoadMask(PickRg[3]);
  const __m128i B0 = LoadMask(PickB[0]), B1 = LoadMask(PickB[1]), B2 = LoadMask(PickB[2]), B3 = LoadMask(PickB[3]);
  size_t I = 0;
  for (; I + 16 <= Count; I += 16, Rgb += 48) {
    const __m128i V0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Rgb));
    const __m128i V1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Rgb + 16));
    const __m128i V2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Rgb + 32));
    const __m128i RgLo = _mm_or_si128(_mm_shuffle_epi8(V0, Rg0), _mm_shuffle_epi8(V1, Rg1));
    const __m128i BLo = _mm_or_si128(_mm_shuffle_epi8(V0, B0), _mm_shuffle_epi8(V1, B1));
    const __m128i RgHi = _mm_or_si128(_mm_shuffle_epi8(V1, Rg2), _mm_shuffle_epi8(V2, Rg3));
    const __m128i BHi = _mm_or_si128(_mm_shuffle_epi8(V1, B2), _mm_shuffle_epi8(V2, B3));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(Out + I), PackLanes<RShift, GShift>(RgLo, BLo));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(Out + I + 8), PackLanes<RShift, GShift>(RgHi, BHi));
  }
  return I;
}

bool HasSsse3() {
  static const bool Has = __builtin_cpu_supports("ssse3");
  return Has;
}
#endif

// Fills a TImage16 from 8-bit R, G, B through the current pack hook; the two
// built-in layouts are packed inline (the channels are 0..31 already, so the
// hook's limits change nothing), sixteen pixels at a time where the
// processor has byte shuffles.
template <int RShift, int GShift>
void PackFixed(const uint8_t* __restrict Rgb, uint16_t* __restrict Out, size_t Count) {
  auto One = [](uint32_t R, uint32_t G, uint32_t B) {
    return static_cast<uint16_t>(((R >> 3) << RShift) | ((G >> 3) << GShift) | (B >> 3));
  };
  size_t I = 0;
#if KAV_PACK_SSSE3
  if (HasSsse3()) {
    I = PackSsse3<RShift, GShift>(Rgb, Out, Count);
    Rgb += 3 * I;
  }
#endif
  // Four pixels from three little-endian words: R0 G0 B0 R1 | G1 B1 R2 G2 | B2 R3 G3 B3.
  for (; I + 4 <= Count; I += 4, Rgb += 12) {
    uint32_t W[3];
    std::memcpy(W, Rgb, 12);
    Out[I] = One(W[0] & 0xFF, (W[0] >> 8) & 0xFF, (W[0] >> 16) & 0xFF);
    Out[I + 1] = One(W[0] >> 24, W[1] & 0xFF, (W[1] >> 8) & 0xFF);
    Out[I + 2] = One((W[1] >> 16) & 0xFF, W[1] >> 24, W[2] & 0xFF);
    Out[I + 3] = One((W[2] >> 8) & 0xFF, (W[2] >> 16) & 0xFF, W[2] >> 24);
  }
  for (; I < Count; ++I, Rgb += 3) Out[I] = One(Rgb[0], Rgb[1], Rgb[2]);
}

void PackRgb(const uint8_t* Rgb, uint16_t* Out, size_t Count) {
  if (GfxPackColor == GfxPack565) {
    PackFixed<11, 6>(Rgb, Out, Count);
  } else if (GfxPackColor == GfxPack555) {
    PackFixed<10, 5>(Rgb, Out, Count);
  } else {
    for (size_t I = 0; I < Count; ++I, Rgb += 3) Out[I] = GfxPackColor(Rgb[0] >> 3, Rgb[1] >> 3, Rgb[2] >> 3);
  }
}

// Builds the TImage16 of LoadBmp16 from the reader's rows: each decoded
// row is packed straight into the image's pixels, and the rows of a 16-bit
// file are taken word for word without being decoded.
class TPackSink final : public TBmpRowSink {
public:
  void Begin(int Width, int Height, int BitsPerPixel) override {
    Image = TImage16::ForOverwrite(Width, Height);
    FWords = BitsPerPixel == 16;
    if (!FWords) FRow.resize(static_cast<size_t>(Width) * 3);
  }
  void Palette(const uint8_t* Rgb, int Count) override { FilePalette.assign(Rgb, Rgb + 3 * Count); }
  uint8_t* RowBuffer(int) override { return FWords ? nullptr : FRow.data(); }
  void RowDone(int Y, const uint8_t* Raw) override {
    const size_t W = static_cast<size_t>(Image->Width());
    uint16_t* Dst = Image->Pixels() + static_cast<size_t>(Y) * W;
    if (FWords)
      for (size_t X = 0; X < W; ++X) Dst[X] = Le16(Raw + X * 2);
    else
      PackRgb(FRow.data(), Dst, W);
  }
  PImage16 Image;
  // The file's palette (R, G, B each entry); empty above 8 bits.
  std::vector<uint8_t> FilePalette;

private:
  bool FWords = false;
  std::vector<uint8_t> FRow;
};

// 8-bit channel of a 5-bit one.
uint8_t Expand5(int C) { return static_cast<uint8_t>(std::clamp(C * 255 / 31, 0, 255)); }

uint32_t PixelsPerMetre(int Dpi) { return Dpi == 360 ? 14173 : 11811; }

// A standard 24-bit file for Width x Height pixels; Row(Index, Out) fills
// the Index-th row written (bottom row first) as B, G, R bytes.
template <class TRowFn>
void SaveBmp24(int Width, int Height, const std::string& FileName, uint32_t Ppm, TRowFn Row) {
  if (Width < 1 || Height < 1)
    throw ERangeError("BMP picture size " + std::to_string(Width) + " x " + std::to_string(Height) +
                      " cannot be written");
  const uint64_t RowBytes = static_cast<uint64_t>(Width) * 3, Stride = (RowBytes + 3) / 4 * 4;
  const uint64_t Image = Stride * static_cast<uint64_t>(Height);
  if (Image + BmpStandardHeaderSize > 0xFFFFFFFFull)
    throw ERangeError("BMP picture size " + std::to_string(Width) + " x " + std::to_string(Height) + " too large");
  TBinaryWriter F;
  F.Reserve(static_cast<size_t>(Image + BmpStandardHeaderSize));
  F.Chars("BM");
  F.U32(static_cast<uint32_t>(Image + BmpStandardHeaderSize));
  F.U16(0);
  F.U16(0);
  F.U32(static_cast<uint32_t>(BmpStandardHeaderSize));
  F.U32(40);
  F.I32(Width);
  F.I32(Height);
  F.U16(1);
  F.U16(24);
  F.U32(0);
  F.U32(static_cast<uint32_t>(Image));
  F.U32(Ppm);
  F.U32(Ppm);
  F.U32(0);
  F.U32(0);
  std::vector<uint8_t>& D = F.Data();
  D.resize(static_cast<size_t>(Image + BmpStandardHeaderSize), 0);
  for (int K = 0; K < Height; ++K) Row(K, D.data() + BmpStandardHeaderSize + static_cast<size_t>(K) * Stride);
  SafeSaveFile(FileName, D.data(), D.size());
}

void SaveRgb(int Width, int Height, const std::string& FileName, const uint8_t* Buffer, int Channels, bool FlipRows) {
  if (Width >= 1 && Height >= 1 && !Buffer) throw ERangeError("No pixels to write to \"" + FileName + "\"");
  SaveBmp24(Width, Height, FileName, PixelsPerMetre(300), [&](int K, uint8_t* Out) {
    const size_t Row = FlipRows ? static_cast<size_t>(Height - 1 - K) : static_cast<size_t>(K);
    const uint8_t* Src = Buffer + Row * Width * Channels;
    for (int X = 0; X < Width; ++X, Src += Channels, Out += 3) {
      Out[0] = Src[2];
      Out[1] = Src[1];
      Out[2] = Src[0];
    }
  });
}

}  // namespace

TImage16::TImage16(int Width, int Height) : TImage16(Width, Height, true) {}

std::unique_ptr<TImage16> TImage16::ForOverwrite(int Width, int Height) {
  return std::unique_ptr<TImage16>(new TImage16(Width, Height, false));
}

TImage16::TImage16(int Width, int Height, bool ZeroPixels) : FWidth(Width), FHeight(Height) {
  CheckSide(Width, "width");
  CheckSide(Height, "height");
  const uint64_t PixelBytes = static_cast<uint64_t>(Width) * Height * 2;
  if (PixelBytes + Image16HeaderBytes + Image16SpareBytes > 0xFFFFFFFFull)
    throw ERangeError("Image of " + std::to_string(Width) + " x " + std::to_string(Height) + " pixels too large");
  const size_t Words = static_cast<size_t>((PixelBytes + Image16HeaderBytes + Image16SpareBytes) / 2);
  FWords = std::make_unique_for_overwrite<uint16_t[]>(Words);
  std::memcpy(FWords.get(), Image16Template, Image16HeaderBytes);
  if (ZeroPixels) std::memset(Pixels(), 0, static_cast<size_t>(PixelBytes));
  std::memset(Pixels() + PixelBytes / 2, 0, Image16SpareBytes);
  const uint32_t Size = BlockSize(), Pixels = static_cast<uint32_t>(PixelBytes);
  FWords[4] = static_cast<uint16_t>(Width);
  FWords[5] = static_cast<uint16_t>(Height);
  FWords[6] = static_cast<uint16_t>(Size & 0xFFFF);
  FWords[7] = static_cast<uint16_t>(Size >> 16);
  FWords[8] = static_cast<uint16_t>(Pixels & 0xFFFF);
  FWords[9] = static_cast<uint16_t>(Pixels >> 16);
  FWords[10] = 8;
}

TImage16::TImage16(const TImage16& Other) : FWidth(Other.FWidth), FHeight(Other.FHeight) {
  FWords = std::make_unique_for_overwrite<uint16_t[]>(Other.WordCount());
  std::memcpy(FWords.get(), Other.FWords.get(), Other.WordCount() * 2);
}

TImage16& TImage16::operator=(const TImage16& Other) {
  if (this != &Other) *this = TImage16(Other);
  return *this;
}

uint32_t TImage16::BlockSize() const {
  return static_cast<uint32_t>(static_cast<uint64_t>(FWidth) * FHeight * 2 + Image16HeaderBytes + Image16SpareBytes);
}

TImage8::TImage8(int Width, int Height) : FWidth(Width), FHeight(Height) {
  CheckSide(Width, "width");
  CheckSide(Height, "height");
  // Eight spare zero bytes: a block read as a TImage16 header stays inside.
  FBytes.assign(FileSize() + 8, 0);
  FBytes[0] = static_cast<uint8_t>(Width);
  FBytes[1] = static_cast<uint8_t>(Width >> 8);
  FBytes[2] = static_cast<uint8_t>(Height);
  FBytes[3] = static_cast<uint8_t>(Height >> 8);
}

void InitBmp24Unit() { BmpDpi = 300; }

bool LoadBmp16(const std::string& FileName, PImage16& Image, std::string* Why) {
  Image.reset();
  try {
    // Only regular files: a folder or FIFO is refused before anything is read.
    TFileSource Source(FileName);
    TFileBytes Data(CheckBmpFileSize(Source));
    Source.ReadExact(0, Data.data(), Data.size());
    TPackSink Sink;
    if (!DecodeBmpRows(Data.data(), Data.size(), Sink, Why)) return false;
    // The library takes the palette of a file read whole, so a blit of an
    // 8-bit image after the load uses the file's colours.
    for (size_t I = 0; I * 3 < Sink.FilePalette.size(); ++I)
      GfxSetPaletteColor(static_cast<int>(I), Sink.FilePalette[I * 3], Sink.FilePalette[I * 3 + 1], Sink.FilePalette[I * 3 + 2]);
    Image = std::move(Sink.Image);
    return true;
  } catch (...) {
    return Refuse(Why, FailureReason(std::current_exception()));
  }
}

bool LoadPxi(const std::string& FileName, PImage8& Image, std::string* Why) {
  Image.reset();
  try {
    // Only regular files: a folder or FIFO is refused before anything is read.
    TFileSource Source(FileName);
    if (Source.Size() < 4) return Refuse(Why, "PXI file \"" + FileName + "\" too short");
    uint8_t Head[4];
    Source.ReadExact(0, Head, sizeof Head);
    const int W = Le16(&Head[0]), H = Le16(&Head[2]);
    const size_t Pixels = static_cast<size_t>(W) * H;
    if (Pixels > MaxPxiPixels)
      return Refuse(Why, "PXI picture size " + std::to_string(W) + " x " + std::to_string(H) + " not supported");
    if (Source.Size() < 4 + Pixels)
      return Refuse(Why, "PXI file \"" + FileName + "\" too short for its " + std::to_string(W) + " x " +
                             std::to_string(H) + " pixels");
    auto Img = std::make_unique<TImage8>(W, H);
    if (Pixels) Source.ReadExact(4, Img->Indices(), Pixels);
    Image = std::move(Img);
    return true;
  } catch (...) {
    return Refuse(Why, FailureReason(std::current_exception()));
  }
}

void SaveRectBmp(int X1, int Y1, int X2, int Y2, const std::string& FileName) {
  if (X1 > X2) std::swap(X1, X2);
  if (Y1 > Y2) std::swap(Y1, Y2);
  const int64_t W = static_cast<int64_t>(X2) - X1 + 1, H = static_cast<int64_t>(Y2) - Y1 + 1;
  if (W > 0x7FFFFFFF || H > 0x7FFFFFFF)
    throw ERangeError("BMP picture size " + std::to_string(W) + " x " + std::to_string(H) + " too large");
  const int Width = static_cast<int>(W), Height = static_cast<int>(H);
  SaveBmp24(Width, Height, FileName, PixelsPerMetre(BmpDpi), [&](int K, uint8_t* Out) {
    const int Y = Y1 + Height - 1 - K;
    for (int X = 0; X < Width; ++X, Out += 3) {
      int R, G, B;
      GfxUnpackColor(GfxGetPixel(X1 + X, Y), R, G, B);
      Out[0] = Expand5(B);
      Out[1] = Expand5(G);
      Out[2] = Expand5(R);
    }
  });
}

void SaveImageBmp(const std::string& FileName, const TImage16* Image) {
  if (!Image) return;
  const int Width = Image->Width(), Height = Image->Height();
  const uint16_t* Words = Image->Words();
  SaveBmp24(Width, Height, FileName, PixelsPerMetre(300), [&](int K, uint8_t* Out) {
    const uint16_t* Src = Words + GfxHeaderWords + static_cast<size_t>(Height - 1 - K) * Width;
    for (int X = 0; X < Width; ++X, Out += 3) {
      int R, G, B;
      GfxUnpackColor(Src[X], R, G, B);
      Out[0] = Expand5(B);
      Out[1] = Expand5(G);
      Out[2] = Expand5(R);
    }
  });
}

void SaveRgbBmpBottomUp(int Width, int Height, const std::string& FileName, const uint8_t* Buffer) {
  SaveRgb(Width, Height, FileName, Buffer, 3, false);
}

void SaveRgbBmpTopDown(int Width, int Height, const std::string& FileName, const uint8_t* Buffer) {
  SaveRgb(Width, Height, FileName, Buffer, 3, true);
}

void SaveRgbaBmp(int Width, int Height, const std::string& FileName, const uint8_t* Buffer) {
  SaveRgb(Width, Height, FileName, Buffer, 4, false);
}
