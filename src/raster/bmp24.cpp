// The 51-byte header record and the BMP reader. Standard files are read from
// their data offset with padded rows; the legacy layout, recognised by the
// resolution words only its writers put there, is read from offset 51.
#include "raster/bmp24.h"

#include <algorithm>
#include <array>

#include "raster/ubinstream.h"
#include "raster/uerrors.h"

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

// One channel out of a bit-field pixel, scaled to 8 bits.
struct TField {
  uint32_t Mask = 0;
  int Shift = 0;
  int Bits = 0;
  void Set(uint32_t M) {
    Mask = M;
    Shift = Bits = 0;
    if (!M) return;
    while (!((M >> Shift) & 1)) ++Shift;
    while (Shift + Bits < 32 && ((M >> (Shift + Bits)) & 1)) ++Bits;
  }
  uint8_t Get(uint32_t V) const {
    if (!Mask) return 0;
    const uint32_t X = (V & Mask) >> Shift;
    if (Bits >= 8) return static_cast<uint8_t>(X >> (Bits - 8));
    const uint32_t Max = (1u << Bits) - 1;
    return static_cast<uint8_t>((X * 255 + Max / 2) / Max);
  }
};

bool DecodeLegacy(const uint8_t* Data, size_t Size, const TBmpHeader51& H, TBmpImage& Out, std::string* Why) {
  if (H.Width < 1 || H.Height < 1 || H.Width > MaxBmpSide || H.Height > MaxBmpSide)
    return Refuse(Why, "BMP picture size " + std::to_string(H.Width) + " x " + std::to_string(H.Height) +
                           " not supported");
  const size_t W = static_cast<size_t>(H.Width), Rows = static_cast<size_t>(H.Height);
  const size_t RowBytes = W * 3, Padded = (RowBytes + 3) / 4 * 4;
  size_t Stride;
  if (Size >= BmpHeader51Size + Rows * Padded)
    Stride = Padded;
  else if (Size >= BmpHeader51Size + Rows * RowBytes)
    Stride = RowBytes;  // rows written back to back
  else
    return Refuse(Why, "BMP file too short for its " + std::to_string(W) + " x " + std::to_string(Rows) + " pixels");
  Out.Width = H.Width;
  Out.Height = H.Height;
  Out.Rgb.assign(W * Rows * 3, 0);
  for (size_t K = 0; K < Rows; ++K) {
    const uint8_t* Src = Data + BmpHeader51Size + K * Stride;
    uint8_t* Dst = Out.Rgb.data() + (Rows - 1 - K) * RowBytes;
    for (size_t X = 0; X < W; ++X, Src += 3, Dst += 3) {
      Dst[0] = Src[2];
      Dst[1] = Src[1];
      Dst[2] = Src[0];
    }
  }
  return true;
}

bool DecodeStandard(const uint8_t* Data, size_t Size, TBmpImage& Out, std::string* Why) {
  if (Size < 14 + 12) return Refuse(Why, "BMP file too short");
  const uint32_t Offset = Le32(Data + 10);
  const uint32_t InfoSize = Le32(Data + 14);
  if (InfoSize < 12 || InfoSize > Size - 14) return Refuse(Why, "BMP information header broken");
  int64_t W, Hgt;
  uint16_t Bpp;
  uint32_t Compression = 0, ColorsUsed = 0;
  const uint8_t* I = Data + 14;
  if (InfoSize == 12) {  // the old core header
    W = Le16(I + 4);
    Hgt = static_cast<int16_t>(Le16(I + 6));
    Bpp = Le16(I + 10);
  } else {
    if (InfoSize < 40) return Refuse(Why, "BMP information header broken");
    W = static_cast<int32_t>(Le32(I + 4));
    Hgt = static_cast<int32_t>(Le32(I + 8));
    Bpp = Le16(I + 14);
    Compression = Le32(I + 16);
    ColorsUsed = Le32(I + 32);
  }
  const bool TopDown = Hgt < 0;
  if (TopDown) Hgt = -Hgt;
  if (W < 1 || Hgt < 1 || W > MaxBmpSide || Hgt > MaxBmpSide)
    return Refuse(Why, "BMP picture size " + std::to_string(W) + " x " + std::to_string(Hgt) + " not supported");
  if (Bpp != 1 && Bpp != 4 && Bpp != 8 && Bpp != 16 && Bpp != 24 && Bpp != 32)
    return Refuse(Why, "BMP depth of " + std::to_string(Bpp) + " bits not supported");
  TField R, G, B;
  if (Compression == 3 || Compression == 6) {  // bit fields
    if (Bpp != 16 && Bpp != 32) return Refuse(Why, "BMP bit fields need 16 or 32 bits");
    const uint8_t* M = I + 40;
    if (InfoSize < 52 && static_cast<size_t>(14 + 40 + 12) > Size) return Refuse(Why, "BMP bit fields missing");
    R.Set(Le32(M));
    G.Set(Le32(M + 4));
    B.Set(Le32(M + 8));
  } else if (Compression != 0) {
    return Refuse(Why, "compressed BMP files are not supported");
  } else if (Bpp == 16) {
    R.Set(0x7C00);
    G.Set(0x03E0);
    B.Set(0x001F);
  } else if (Bpp == 32) {
    R.Set(0x00FF0000);
    G.Set(0x0000FF00);
    B.Set(0x000000FF);
  }
  std::array<uint8_t, 256 * 3> Palette{};
  if (Bpp <= 8) {
    const size_t EntrySize = InfoSize == 12 ? 3 : 4;
    size_t N = ColorsUsed ? ColorsUsed : (size_t(1) << Bpp);
    N = std::min<size_t>(N, size_t(1) << Bpp);
    const size_t Start = 14 + InfoSize;
    const size_t Avail = Size > Start ? (Size - Start) / EntrySize : 0;
    N = std::min(N, Avail);
    for (size_t K = 0; K < N; ++K) {
      const uint8_t* P = Data + Start + K * EntrySize;
      Palette[K * 3] = P[2];
      Palette[K * 3 + 1] = P[1];
      Palette[K * 3 + 2] = P[0];
    }
  }
  const size_t Width = static_cast<size_t>(W), Rows = static_cast<size_t>(Hgt);
  const size_t Stride = (Width * Bpp + 31) / 32 * 4;
  if (Offset > Size || (Size - Offset) / Stride < Rows)
    return Refuse(Why, "BMP file too short for its " + std::to_string(Width) + " x " + std::to_string(Rows) +
                           " pixels");
  Out.Width = static_cast<int>(Width);
  Out.Height = static_cast<int>(Rows);
  Out.Rgb.assign(Width * Rows * 3, 0);
  for (size_t K = 0; K < Rows; ++K) {
    const uint8_t* Src = Data + Offset + K * Stride;
    uint8_t* Dst = Out.Rgb.data() + (TopDown ? K : Rows - 1 - K) * Width * 3;
    for (size_t X = 0; X < Width; ++X, Dst += 3) {
      switch (Bpp) {
        case 24:
          Dst[0] = Src[X * 3 + 2];
          Dst[1] = Src[X * 3 + 1];
          Dst[2] = Src[X * 3];
          break;
        case 32: {
          const uint32_t V = Le32(Src + X * 4);
          Dst[0] = R.Get(V);
          Dst[1] = G.Get(V);
          Dst[2] = B.Get(V);
          break;
        }
        case 16: {
          const uint32_t V = Le16(Src + X * 2);
          Dst[0] = R.Get(V);
          Dst[1] = G.Get(V);
          Dst[2] = B.Get(V);
          break;
        }
        default: {
          const size_t Bit = X * Bpp;
          const unsigned Index = (Src[Bit / 8] >> (8 - Bpp - Bit % 8)) & ((1u << Bpp) - 1);
          std::copy_n(Palette.data() + Index * 3, 3, Dst);
        }
      }
    }
  }
  return true;
}

}  // namespace

bool DecodeBmp(const uint8_t* Data, size_t Size, TBmpImage& Out, std::string* Why) {
  Out = TBmpImage();
  if (Data == nullptr || Size < BmpHeader51Size || Data[0] != 'B' || Data[1] != 'M')
    return Refuse(Why, "not a BMP file");
  TBinaryReader R(Data, Size, "BMP");
  const TBmpHeader51 H = ReadBmpHeader51(R);
  const bool Ok = IsLegacyBmpHeader(H) ? DecodeLegacy(Data, Size, H, Out, Why) : DecodeStandard(Data, Size, Out, Why);
  if (!Ok) Out = TBmpImage();
  return Ok;
}

bool ReadBmpFile(const std::string& Path, TBmpImage& Out, std::string* Why) {
  std::vector<uint8_t> Data;
  try {
    Data = ReadWholeFile(Path);
  } catch (const EInOutError& E) {
    Out = TBmpImage();
    return Refuse(Why, E.what());
  }
  return DecodeBmp(Data.data(), Data.size(), Out, Why);
}
