// The 51-byte header record and the BMP reader. Standard files are read from
// their data offset with padded rows; the legacy layout, recognised by the
// resolution words only its writers put there, is read from offset 51.
// Every size and offset is checked against the file before it is used.
#include "raster/bmp24.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include "raster/ubinstream.h"
#include "raster/uerrors.h"
#include "raster/ufileutil.h"

TBmpHeader51 MakeBmpHeader51(int32_t Width, int32_t Height) {
  TBmpHeader51 H;
  H.Width = Width;
  H.Height = Height;
  return H;
}

void WriteBmpHeader51(TBinaryWriter& W, const TBmpHeader51& H) {
  W.Bytes(H.Type, 2);
  W.U32(H.FileSize);
  W.U16(H.Reserved1);
  W.U16(H.Reserved2);
  W.U32(H.DataOffset);
  W.U32(H.InfoSize);
  W.I32(H.Width);
  W.I32(H.Height);
  W.U16(H.Planes);
  W.U16(H.BitsPerPixel);
  W.U8(H.Compression);
  W.U32(H.ImageSize);
  W.U32(H.XResolutionWord);
  W.U32(H.YResolutionWord);
  W.U32(H.ColorsUsedWord);
  W.U32(H.ColorsImportant);
}

TBmpHeader51 ReadBmpHeader51(TBinaryReader& R) {
  TBmpHeader51 H;
  R.Bytes(H.Type, 2);
  H.FileSize = R.U32();
  H.Reserved1 = R.U16();
  H.Reserved2 = R.U16();
  H.DataOffset = R.U32();
  H.InfoSize = R.U32();
  H.Width = R.I32();
  H.Height = R.I32();
  H.Planes = R.U16();
  H.BitsPerPixel = R.U16();
  H.Compression = R.U8();
  H.ImageSize = R.U32();
  H.XResolutionWord = R.U32();
  H.YResolutionWord = R.U32();
  H.ColorsUsedWord = R.U32();
  H.ColorsImportant = R.U32();
  return H;
}

bool IsLegacyBmpHeader(const TBmpHeader51& H) {
  if (H.Type[0] != 'B' || H.Type[1] != 'M' || H.BitsPerPixel != 24 || H.Compression != 0) return false;
  const bool Dpi300 = H.XResolutionWord == 0x230012FC && H.YResolutionWord == 0x2300002E;
  const bool Dpi360 = H.XResolutionWord == 0x5D007BED && H.YResolutionWord == 0x5D000037;
  return Dpi300 || Dpi360;
}

namespace {

bool Refuse(std::string* Why, const std::string& Text) {
  if (Why) *Why = Text;
  return false;
}

uint32_t Le32(const uint8_t* P) { return P[0] | (P[1] << 8) | (P[2] << 16) | (uint32_t(P[3]) << 24); }
uint16_t Le16(const uint8_t* P) { return static_cast<uint16_t>(P[0] | (P[1] << 8)); }

std::string Hex(uint32_t V) {
  static const char Digits[] = "0123456789ABCDEF";
  std::string S;
  do {
    S.insert(S.begin(), Digits[V & 15]);
    V >>= 4;
  } while (V);
  while (S.size() < 4) S.insert(S.begin(), '0');
  return "0x" + S;
}

// Sides below 1, above MaxBmpSide or more than MaxBmpPixels pixels in all.
bool CheckPictureSize(int64_t W, int64_t H, std::string* Why) {
  const std::string Size = std::to_string(W) + " x " + std::to_string(H);
  if (W < 1 || H < 1) return Refuse(Why, "BMP picture size " + Size + " not supported");
  if (W > MaxBmpSide || H > MaxBmpSide || W * H > MaxBmpPixels)
    return Refuse(Why, "BMP picture " + Size + " is too large (more than 4096 x 4096 pixels)");
  return true;
}

// One channel out of a bit-field pixel, scaled to 8 bits with rounding.
struct TField {
  uint32_t Mask = 0;
  int Shift = 0;
  int Bits = 0;
  // False for a mask whose bits are not contiguous.
  bool Set(uint32_t M) {
    Mask = M;
    Shift = Bits = 0;
    if (!M) return true;
    while (!((M >> Shift) & 1)) ++Shift;
    while (Shift + Bits < 32 && ((M >> (Shift + Bits)) & 1)) ++Bits;
    return (uint64_t(M) >> Shift) == (uint64_t(1) << Bits) - 1;
  }
  uint8_t Get(uint32_t V) const {
    if (!Mask) return 0;
    const uint64_t X = (V & Mask) >> Shift;
    const uint64_t Max = (uint64_t(1) << Bits) - 1;
    return static_cast<uint8_t>((X * 255 + Max / 2) / Max);
  }
};

// Count pixels of B, G, R bytes as R, G, B.
void BgrToRgb(const uint8_t* __restrict Src, uint8_t* __restrict Dst, size_t Count) {
  for (size_t X = 0; X < Count; ++X, Src += 3, Dst += 3) {
    Dst[0] = Src[2];
    Dst[1] = Src[1];
    Dst[2] = Src[0];
  }
}

// The legacy layout: 51 header bytes, rows of 24-bit pixels bottom row first,
// three trailing bytes. Its writers pad the rows; rows written back to back
// are taken only when the file's length fits them and not the padded ones.
bool DecodeLegacy(const uint8_t* Data, size_t Size, const TBmpHeader51& H, TBmpRowSink& Sink, std::string* Why) {
  if (!CheckPictureSize(H.Width, H.Height, Why)) return false;
  const size_t W = static_cast<size_t>(H.Width), Rows = static_cast<size_t>(H.Height);
  const size_t RowBytes = W * 3, Padded = (RowBytes + 3) / 4 * 4;
  const size_t PaddedSize = BmpHeader51Size + Rows * Padded, PackedSize = BmpHeader51Size + Rows * RowBytes;
  const size_t Trailer = sizeof BmpTrailer;
  size_t Stride;
  if (Size == PaddedSize + Trailer)
    Stride = Padded;
  else if (Size == PackedSize + Trailer)
    Stride = RowBytes;
  else if (Size == PaddedSize)
    Stride = Padded;
  else if (Size == PackedSize)
    Stride = RowBytes;
  else if (Size >= PaddedSize)
    Stride = Padded;  // with more bytes behind
  else if (Size >= PackedSize)
    Stride = RowBytes;
  else
    return Refuse(Why, "BMP file too short for its " + std::to_string(W) + " x " + std::to_string(Rows) + " pixels");
  Sink.Begin(H.Width, H.Height, 24);
  for (size_t K = 0; K < Rows; ++K) {
    const uint8_t* Row = Data + BmpHeader51Size + K * Stride;
    const int Y = static_cast<int>(Rows - 1 - K);
    if (uint8_t* Dst = Sink.RowBuffer(Y)) BgrToRgb(Row, Dst, W);
    Sink.RowDone(Y, Row);
  }
  return true;
}

// Information header sizes: 12 the old core header (16-bit sides, 3-byte
// palette entries); 16..39 and 64 the OS/2 header, whose compression 3 and 4
// are Huffman and RLE; 40 and above the Windows headers (masks inside from 52).
constexpr size_t InfoMax = 124;

// Where a standard file keeps its pixels and how to read them, as its headers
// give it.
struct TStandardLayout {
  size_t Width = 0, Rows = 0, Stride = 0;
  uint32_t Bpp = 0, Offset = 0;
  bool TopDown = false;
  TField R, G, B;
  std::array<uint8_t, 256 * 3> Palette{};
  size_t PaletteCount = 0;  // entries the file gives (8 bits or fewer)
};

// Reads and checks the headers and the palette of a standard file; the pixel
// rows themselves are not looked at.
bool ParseStandard(const uint8_t* Data, size_t Size, TStandardLayout& L, std::string* Why) {
  if (Size < 14 + 4) return Refuse(Why, "BMP file too short");
  const uint32_t Offset = Le32(Data + 10);
  const uint32_t InfoSize = Le32(Data + 14);
  if (InfoSize < 12 || (InfoSize > 12 && InfoSize < 16) || InfoSize > Size - 14)
    return Refuse(Why, "BMP information header broken");
  const bool Core = InfoSize == 12;
  const bool Os2 = (InfoSize >= 16 && InfoSize < 40) || InfoSize == 64;
  uint8_t I[InfoMax] = {};  // fields a short header lacks read as 0
  std::copy_n(Data + 14, std::min<size_t>(InfoSize, InfoMax), I);
  int64_t W, Hgt;
  uint32_t Bpp, Compression = 0, ColorsUsed = 0;
  if (Core) {
    W = Le16(I + 4);
    Hgt = static_cast<int16_t>(Le16(I + 6));
    Bpp = Le16(I + 10);
  } else {
    W = static_cast<int32_t>(Le32(I + 4));
    Hgt = static_cast<int32_t>(Le32(I + 8));
    Bpp = Le16(I + 14);
    Compression = Le32(I + 16);
    ColorsUsed = Le32(I + 32);
  }
  const bool Fields = !Os2 && (Compression == 3 || Compression == 6);
  if (Compression != 0 && !Fields)
    return Refuse(Why, "compression " + std::to_string(Compression) + " is not supported");
  if (Bpp != 1 && Bpp != 4 && Bpp != 8 && Bpp != 16 && Bpp != 24 && Bpp != 32)
    return Refuse(Why, "BMP depth of " + std::to_string(Bpp) + " bits not supported");
  if (Fields && Bpp != 16 && Bpp != 32) return Refuse(Why, "BMP bit fields need 16 or 32 bits");
  const bool TopDown = Hgt < 0;
  if (TopDown) Hgt = -Hgt;
  if (!CheckPictureSize(W, Hgt, Why)) return false;

  // Headers end after the information header and the masks that a 40-byte
  // header keeps behind it; the pixel data may not start before that.
  size_t HeaderEnd = 14 + InfoSize;
  TField &R = L.R, &G = L.G, &B = L.B;
  if (Fields) {
    const uint8_t* M = I + 40;
    if (InfoSize < 52) {
      HeaderEnd += Compression == 6 ? 16 : 12;
      if (HeaderEnd > Size) return Refuse(Why, "BMP bit fields missing");
      M = Data + 14 + InfoSize;
    }
    const std::pair<TField*, int> Channels[] = {{&R, 0}, {&G, 4}, {&B, 8}};
    for (const auto& [F, K] : Channels)
      if (!F->Set(Le32(M + K))) return Refuse(Why, "BMP bit field mask " + Hex(Le32(M + K)) + " is not contiguous");
  } else if (Bpp == 16) {
    R.Set(0x7C00);
    G.Set(0x03E0);
    B.Set(0x001F);
  } else if (Bpp == 32) {
    R.Set(0x00FF0000);
    G.Set(0x0000FF00);
    B.Set(0x000000FF);
  }
  if (Offset < HeaderEnd)
    return Refuse(Why, "BMP pixel data offset " + std::to_string(Offset) + " lies inside the headers");

  // The palette lies between the headers and the pixel data. A count given in
  // the header must fit there; without a count the palette has what fits.
  auto& Palette = L.Palette;
  if (Bpp <= 8) {
    const size_t EntrySize = Core ? 3 : 4;
    const size_t Room = (Offset - HeaderEnd) / EntrySize;
    if (ColorsUsed > Room)
      return Refuse(Why, "BMP pixel data offset " + std::to_string(Offset) + " lies inside the palette of " +
                             std::to_string(ColorsUsed) + " colours");
    const size_t Avail = (std::min<size_t>(Offset, Size) - HeaderEnd) / EntrySize;
    const size_t N = std::min({ColorsUsed ? size_t(ColorsUsed) : size_t(1) << Bpp, size_t(1) << Bpp, Avail});
    L.PaletteCount = N;
    for (size_t K = 0; K < N; ++K) {
      const uint8_t* P = Data + HeaderEnd + K * EntrySize;
      Palette[K * 3] = P[2];
      Palette[K * 3 + 1] = P[1];
      Palette[K * 3 + 2] = P[0];
    }
  }
  L.Width = static_cast<size_t>(W);
  L.Rows = static_cast<size_t>(Hgt);
  L.Stride = (L.Width * Bpp + 31) / 32 * 4;
  L.Bpp = Bpp;
  L.Offset = Offset;
  L.TopDown = TopDown;
  return true;
}

bool DecodeStandard(const uint8_t* Data, size_t Size, TBmpRowSink& Sink, std::string* Why) {
  TStandardLayout L;
  if (!ParseStandard(Data, Size, L, Why)) return false;
  const size_t Width = L.Width, Rows = L.Rows, Stride = L.Stride, Offset = L.Offset;
  const uint32_t Bpp = L.Bpp;
  const bool TopDown = L.TopDown;
  const TField &R = L.R, &G = L.G, &B = L.B;
  const auto& Palette = L.Palette;
  if (Offset > Size || (Size - Offset) / Stride < Rows)
    return Refuse(Why, "BMP file too short for its " + std::to_string(Width) + " x " + std::to_string(Rows) +
                           " pixels");
  if (Bpp <= 8) Sink.Palette(Palette.data(), static_cast<int>(L.PaletteCount));
  Sink.Begin(static_cast<int>(Width), static_cast<int>(Rows), static_cast<int>(Bpp));
  for (size_t K = 0; K < Rows; ++K) {
    const uint8_t* Src = Data + Offset + K * Stride;
    const int Y = static_cast<int>(TopDown ? K : Rows - 1 - K);
    if (uint8_t* Dst = Sink.RowBuffer(Y)) {
      switch (Bpp) {
        case 24:
          BgrToRgb(Src, Dst, Width);
          break;
        case 32:
          for (size_t X = 0; X < Width; ++X, Dst += 3) {
            const uint32_t V = Le32(Src + X * 4);
            Dst[0] = R.Get(V);
            Dst[1] = G.Get(V);
            Dst[2] = B.Get(V);
          }
          break;
        case 16:
          for (size_t X = 0; X < Width; ++X, Dst += 3) {
            const uint32_t V = Le16(Src + X * 2);
            Dst[0] = R.Get(V);
            Dst[1] = G.Get(V);
            Dst[2] = B.Get(V);
          }
          break;
        default:
          for (size_t X = 0; X < Width; ++X, Dst += 3) {
            const size_t Bit = X * Bpp;
            const unsigned Index = (Src[Bit / 8] >> (8 - Bpp - Bit % 8)) & ((1u << Bpp) - 1);
            std::copy_n(Palette.data() + Index * 3, 3, Dst);
          }
      }
    }
    Sink.RowDone(Y, Src);
  }
  return true;
}

// A legacy header read the published way gives an image size of 1244160
// (or 8121600) bytes at offset 54: a file whose 24-bit rows need exactly that
// is a valid standard file and is read as one.
bool ReadsAsStandardFile(const uint8_t* Data, size_t Size, const TBmpHeader51& H) {
  const int64_t Rows = H.Height < 0 ? -int64_t(H.Height) : H.Height;
  const int64_t Stride = (int64_t(H.Width) * 24 + 31) / 32 * 4;
  const uint32_t ImageSize = Le32(Data + 34);
  // Stride x Rows == ImageSize, without a product that could overflow.
  const bool Fits = Rows == 0 ? ImageSize == 0 : ImageSize % Rows == 0 && int64_t(ImageSize / Rows) == Stride;
  return H.DataOffset == 54 && H.InfoSize == 40 && H.Width > 0 && Fits && Size >= 54 + size_t(ImageSize);
}

// Fills a TBmpImage in place: each row is decoded straight into the picture.
class TBmpImageSink final : public TBmpRowSink {
public:
  explicit TBmpImageSink(TBmpImage& Out) : FOut(Out) {}
  void Begin(int Width, int Height, int) override {
    FOut.Width = Width;
    FOut.Height = Height;
    FOut.Rgb.assign(static_cast<size_t>(Width) * Height * 3, 0);
  }
  uint8_t* RowBuffer(int Y) override { return FOut.Rgb.data() + static_cast<size_t>(Y) * FOut.Width * 3; }
  void RowDone(int, const uint8_t*) override {}

private:
  TBmpImage& FOut;
};

}  // namespace

bool DecodeBmpRows(const uint8_t* Data, size_t Size, TBmpRowSink& Sink, std::string* Why) {
  if (Data == nullptr || Size < 2 || Data[0] != 'B' || Data[1] != 'M') return Refuse(Why, "not a BMP file");
  TBmpHeader51 H;
  if (Size >= BmpHeader51Size) {
    TBinaryReader R(Data, Size, "BMP");
    H = ReadBmpHeader51(R);
  }
  if (Size >= BmpHeader51Size && IsLegacyBmpHeader(H) && !ReadsAsStandardFile(Data, Size, H))
    return DecodeLegacy(Data, Size, H, Sink, Why);
  return DecodeStandard(Data, Size, Sink, Why);
}

bool DecodeBmp(const uint8_t* Data, size_t Size, TBmpImage& Out, std::string* Why) {
  Out = TBmpImage();
  TBmpImageSink Sink(Out);
  const bool Ok = DecodeBmpRows(Data, Size, Sink, Why);
  if (!Ok) Out = TBmpImage();
  return Ok;
}

uint64_t BmpBytesNeeded(const uint8_t* Head, size_t HeadSize, uint64_t FileSize) {
  if (Head == nullptr || HeadSize < 2 || Head[0] != 'B' || Head[1] != 'M') return 0;
  if (HeadSize >= BmpHeader51Size) {
    TBinaryReader R(Head, HeadSize, "BMP");
    const TBmpHeader51 H = ReadBmpHeader51(R);
    const size_t Size = static_cast<size_t>(std::min<uint64_t>(FileSize, SIZE_MAX));
    if (IsLegacyBmpHeader(H) && !ReadsAsStandardFile(Head, Size, H)) {
      if (!CheckPictureSize(H.Width, H.Height, nullptr)) return 0;
      const uint64_t Padded = (uint64_t(H.Width) * 3 + 3) / 4 * 4;
      return BmpHeader51Size + Padded * uint64_t(H.Height) + sizeof BmpTrailer;
    }
  }
  TStandardLayout L;
  if (!ParseStandard(Head, HeadSize, L, nullptr)) return 0;
  return uint64_t(L.Offset) + uint64_t(L.Stride) * L.Rows;
}

size_t CheckBmpFileSize(TFileSource& Source) {
  // The headers, the bit fields and the largest palette lie well inside this.
  constexpr size_t HeadBytes = 4096;
  uint8_t Head[HeadBytes];
  const size_t HeadSize = static_cast<size_t>(std::min<uint64_t>(Source.Size(), HeadBytes));
  Source.ReadExact(0, Head, HeadSize);
  const uint64_t Needed = BmpBytesNeeded(Head, HeadSize, Source.Size());
  // Headers the reader refuses: their first bytes are enough for the reason.
  if (Needed == 0) return HeadSize;
  Source.CheckSize(std::min(Needed, MaxBmpFileBytes) + BmpFileSlackBytes,
                   "its picture may take (the " + ByteSizeText(Needed) + " its headers need and a slack)");
  // What lies behind the pixels is never looked at, so it is not read.
  return static_cast<size_t>(std::min(Source.Size(), Needed));
}

std::vector<uint8_t> ReadBmpFileBytes(const std::string& Path) {
  TFileSource Source(Path);
  std::vector<uint8_t> Data(CheckBmpFileSize(Source));
  Source.ReadExact(0, Data.data(), Data.size());
  return Data;
}

bool ReadBmpFile(const std::string& Path, TBmpImage& Out, std::string* Why) {
  std::vector<uint8_t> Data;
  try {
    Data = ReadBmpFileBytes(Path);
  } catch (...) {
    Out = TBmpImage();
    return Refuse(Why, FailureReason(std::current_exception()));
  }
  return DecodeBmp(Data.data(), Data.size(), Out, Why);
}
