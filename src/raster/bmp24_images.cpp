// The pixel library's image blocks (TImage16, TImage8), their readers
// LoadBmp16 and LoadPxi, and the 24-bit BMP writers. Reading goes through the
// BMP reader of this unit, so every refused or broken file gives a null image.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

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

uint32_t Le32(const uint8_t* P) { return P[0] | (P[1] << 8) | (P[2] << 16) | (uint32_t(P[3]) << 24); }
uint16_t Le16(const uint8_t* P) { return static_cast<uint16_t>(P[0] | (P[1] << 8)); }

// Reads up to Max bytes from the start of a regular file (Max = 0: all of
// it). False, with the reason, for anything that is not a readable regular file.
bool ReadRegularFile(const std::string& Path, std::vector<uint8_t>& Out, size_t Max, std::string* Why,
                     size_t* FileSize = nullptr) {
  Out.clear();
  // Non-blocking, so a FIFO cannot stall the open.
  const int Fd = ::open(Path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (Fd < 0) return Refuse(Why, "Cannot open file \"" + Path + "\"");
  struct stat St;
  if (::fstat(Fd, &St) != 0 || !S_ISREG(St.st_mode)) {
    ::close(Fd);
    return Refuse(Why, "\"" + Path + "\" is not a regular file");
  }
  const size_t Size = static_cast<size_t>(St.st_size);
  if (FileSize) *FileSize = Size;
  const size_t Want = Max ? std::min(Max, Size) : Size;
  Out.resize(Want);
  size_t Got = 0;
  while (Got < Want) {
    const ssize_t N = ::read(Fd, Out.data() + Got, Want - Got);
    if (N < 0 && errno == EINTR) continue;
    if (N <= 0) break;
    Got += static_cast<size_t>(N);
  }
  ::close(Fd);
  if (Got < Want) {
    Out.clear();
    return Refuse(Why, "Cannot read file \"" + Path + "\"");
  }
  return true;
}

void CheckSide(int Side, const char* What) {
  if (Side < 0 || Side > 0xFFFF) throw ERangeError(std::string("Image ") + What + " " + std::to_string(Side) + " outside 0..65535");
}

// Fills a TImage16 from 8-bit R, G, B through the current pack hook; the two
// built-in layouts are packed inline (the channels are 0..31 already, so the
// hook's limits change nothing).
template <int RShift, int GShift>
void PackFixed(const uint8_t* __restrict Rgb, uint16_t* __restrict Out, size_t Count) {
  auto One = [](uint32_t R, uint32_t G, uint32_t B) {
    return static_cast<uint16_t>(((R >> 3) << RShift) | ((G >> 3) << GShift) | (B >> 3));
  };
  size_t I = 0;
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

// The words of a standard 16-bit file, copied unchanged. False when the file
// is not one or does not hold its rows.
bool Copy16BitWords(const std::vector<uint8_t>& Data, TImage16& Img) {
  if (Data.size() < 30) return false;
  const uint32_t InfoSize = Le32(&Data[14]);
  const bool Core = InfoSize == 12;
  const int Bpp = Core ? Le16(&Data[24]) : Le16(&Data[28]);
  if (Bpp != 16) return false;
  const int64_t H = Core ? static_cast<int16_t>(Le16(&Data[22])) : static_cast<int32_t>(Le32(&Data[22]));
  const bool TopDown = H < 0;
  const size_t W = static_cast<size_t>(Img.Width()), Rows = static_cast<size_t>(Img.Height());
  const size_t Stride = (W * 16 + 31) / 32 * 4, Offset = Le32(&Data[10]);
  if (Offset > Data.size() || (Data.size() - Offset) / Stride < Rows) return false;
  for (size_t K = 0; K < Rows; ++K) {
    const uint8_t* Src = Data.data() + Offset + K * Stride;
    uint16_t* Dst = Img.Pixels() + (TopDown ? K : Rows - 1 - K) * W;
    for (size_t X = 0; X < W; ++X) Dst[X] = Le16(Src + X * 2);
  }
  return true;
}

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
    // Only regular files: a folder or FIFO is refused before the reader opens it.
    std::vector<uint8_t> Head;
    if (!ReadRegularFile(FileName, Head, 30, Why)) return false;
    TBmpImage Rgb;
    if (!ReadBmpFile(FileName, Rgb, Why)) return false;
    auto Img = TImage16::ForOverwrite(Rgb.Width, Rgb.Height);
    // The legacy layout is 24 bits only, so a 16-bit file is a standard one.
    const bool Is16 = Head.size() >= 30 && Le16(Le32(&Head[14]) == 12 ? &Head[24] : &Head[28]) == 16;
    if (Is16) {
      std::vector<uint8_t> Data;
      if (!ReadRegularFile(FileName, Data, 0, Why)) return false;
      if (!Copy16BitWords(Data, *Img)) return Refuse(Why, "BMP file \"" + FileName + "\" changed while it was read");
    } else {
      PackRgb(Rgb.Rgb.data(), Img->Pixels(), static_cast<size_t>(Rgb.Width) * Rgb.Height);
    }
    Image = std::move(Img);
    return true;
  } catch (const EKavError& E) {
    return Refuse(Why, E.what());
  } catch (const std::bad_alloc&) {
    return Refuse(Why, "Not enough memory for \"" + FileName + "\"");
  }
}

bool LoadPxi(const std::string& FileName, PImage8& Image, std::string* Why) {
  Image.reset();
  std::vector<uint8_t> Head;
  size_t FileSize = 0;
  if (!ReadRegularFile(FileName, Head, 4, Why, &FileSize)) return false;
  if (Head.size() < 4) return Refuse(Why, "PXI file \"" + FileName + "\" too short");
  const int W = Le16(&Head[0]), H = Le16(&Head[2]);
  const size_t Pixels = static_cast<size_t>(W) * H;
  if (Pixels > MaxPxiPixels)
    return Refuse(Why, "PXI picture size " + std::to_string(W) + " x " + std::to_string(H) + " not supported");
  if (FileSize < 4 + Pixels)
    return Refuse(Why, "PXI file \"" + FileName + "\" too short for its " + std::to_string(W) + " x " +
                           std::to_string(H) + " pixels");
  std::vector<uint8_t> Data;
  if (!ReadRegularFile(FileName, Data, 4 + Pixels, Why)) return false;
  if (Data.size() < 4 + Pixels || Le16(&Data[0]) != W || Le16(&Data[2]) != H)
    return Refuse(Why, "PXI file \"" + FileName + "\" changed while it was read");
  auto Img = std::make_unique<TImage8>(W, H);
  if (Pixels) std::memcpy(Img->Indices(), Data.data() + 4, Pixels);
  Image = std::move(Img);
  return true;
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
