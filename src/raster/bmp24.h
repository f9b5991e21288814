// The program's BMP layout (the 51-byte header record TBmpHeader51, rows from
// offset 51, three trailing bytes) and the reader of BMP files into RGB
// buffers or row by row: standard BMP files of the common depths and the
// legacy layout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class TBinaryReader;
class TBinaryWriter;
class TFileSource;

constexpr size_t BmpHeader51Size = 51;
constexpr size_t BmpStandardHeaderSize = 54;
// The three bytes behind the last row of the program's layout.
constexpr uint8_t BmpTrailer[3] = {0x1F, 0x30, 0x70};
// Largest side the reader accepts; larger pictures are refused before any allocation.
constexpr int MaxBmpSide = 16384;
// Most pixels a picture may have (4096 x 4096): no picture file may make the
// program hold more than a small multiple of 4096 x 4096 x 4 bytes.
constexpr long long MaxBmpPixels = 4096LL * 4096;

// The published file and information headers with a one-byte compression
// field, so every field behind it sits three bytes lower.
struct TBmpHeader51 {
  uint8_t Type[2] = {'B', 'M'};
  uint32_t FileSize = 0;
  uint16_t Reserved1 = 0;
  uint16_t Reserved2 = 0;
  uint32_t DataOffset = 54;
  uint32_t InfoSize = 40;
  int32_t Width = 0;
  int32_t Height = 0;  // positive: rows stored bottom row first
  uint16_t Planes = 1;
  uint16_t BitsPerPixel = 24;
  uint8_t Compression = 0;
  uint32_t ImageSize = 0;
  uint32_t XResolutionWord = 0x230012FC;
  uint32_t YResolutionWord = 0x2300002E;
  uint32_t ColorsUsedWord = 0x0000002E;
  uint32_t ColorsImportant = 0;
};

// The header every writer writes for a Width x Height picture.
TBmpHeader51 MakeBmpHeader51(int32_t Width, int32_t Height);
void WriteBmpHeader51(TBinaryWriter& W, const TBmpHeader51& H);
TBmpHeader51 ReadBmpHeader51(TBinaryReader& R);
// True for the header words that only the program's own writers produce.
bool IsLegacyBmpHeader(const TBmpHeader51& H);

// A decoded picture: Width x Height pixels of R, G, B, row 0 the top row.
struct TBmpImage {
  int Width = 0;
  int Height = 0;
  std::vector<uint8_t> Rgb;
};

// Decodes a BMP held in memory: standard files (1, 4, 8, 16, 24 or 32 bits,
// uncompressed or bit fields, bottom-up or top-down, rows padded; 12-byte
// core, 16..64-byte OS/2 and 40..124-byte information headers) and the legacy
// 51-byte layout. Pictures of more than MaxBmpPixels pixels are refused before
// anything is allocated. On failure returns false with the reason in Why.
bool DecodeBmp(const uint8_t* Data, size_t Size, TBmpImage& Out, std::string* Why = nullptr);
// The same for a file; a file that cannot be read gives false.
bool ReadBmpFile(const std::string& Path, TBmpImage& Out, std::string* Why = nullptr);

// A BMP file may hold what its headers need (the end of its pixel rows, the
// legacy layout's trailer included) and this much more.
constexpr uint64_t BmpFileSlackBytes = 64 << 10;
// The most any BMP file may hold: the largest picture's rows behind the
// largest headers and palette.
constexpr uint64_t MaxBmpFileBytes = uint64_t(MaxBmpPixels) * 4 + 14 + 124 + 16 + 1024;
// The bytes a BMP's headers say its file needs, from its first HeadSize bytes
// and the file's length; 0 when they are no headers the reader accepts.
uint64_t BmpBytesNeeded(const uint8_t* Head, size_t HeadSize, uint64_t FileSize);
// Checks the open file's size against what its headers need (read from its
// first bytes) before the file is read whole: raises EInOutError naming the
// file and its size when it holds more. Returns how many bytes to read: up to
// the end of its pixels (the slack behind is not needed), or only its first
// bytes when the reader does not accept its headers (the decoder then gives
// its reason).
size_t CheckBmpFileSize(TFileSource& Source);
// The bytes of a BMP file, read when CheckBmpFileSize allows; EInOutError
// when it cannot be opened or read, is not a regular file or is too large.
std::vector<uint8_t> ReadBmpFileBytes(const std::string& Path);

// Takes a picture from the reader row by row, for readers that convert the
// pixels further without holding the whole picture in R, G, B first.
class TBmpRowSink {
public:
  virtual ~TBmpRowSink() = default;
  // Called once every check has passed, before the first row: the picture's
  // size and the file's depth in bits (24 for the legacy layout).
  virtual void Begin(int Width, int Height, int BitsPerPixel) = 0;
  // For files of 8 bits or fewer, just before Begin: the file's Count palette
  // entries as R, G, B bytes.
  virtual void Palette(const uint8_t* Rgb, int Count) {
    (void)Rgb;
    (void)Count;
  }
  // Where row Y (0 the top row) is to be decoded: Width x 3 bytes of R, G, B.
  // Null leaves the row undecoded; only its file bytes are passed on.
  virtual uint8_t* RowBuffer(int Y) = 0;
  // Row Y is complete. Raw points to its bytes in the file: Width pixels of
  // BitsPerPixel bits each, stored as the file stores them.
  virtual void RowDone(int Y, const uint8_t* Raw) = 0;
};
// Decodes as DecodeBmp does, with the same checks and reasons, handing the
// rows to Sink in the file's order. Nothing reaches Sink for a refused file.
bool DecodeBmpRows(const uint8_t* Data, size_t Size, TBmpRowSink& Sink, std::string* Why = nullptr);

// ===========================================================================
// Pixel-library images and their files: the 16-bit image block TImage16, the
// 8-bit indexed TImage8 (= PXI file), their readers, and the five 24-bit BMP
// writers every picture file of the program goes through. The writers write
// standard BMP files (54-byte header, rows padded with zeros) through the safe
// save; the readers give a null image for any file they refuse.

#include <memory>

// The TImage16 block: 32 header bytes (words 0, 0, 0xABCD, 1, width, height,
// block size and pixel bytes as 32-bit values, the byte 8, zeros), then
// width x height 16-bit pixels in the library's current format, top row
// first, no padding, then 1024 spare bytes. Pixel (X, Y) is word
// GfxHeaderWords + Y x width + X of the block.
constexpr int Image16HeaderBytes = 32;
constexpr int Image16SpareBytes = 1024;
extern const uint8_t Image16Template[Image16HeaderBytes];

class TImage16 {
public:
  // A block of zero pixels. ERangeError when a side lies outside 0..65535 or
  // the block size does not fit its 32-bit field.
  TImage16(int Width, int Height);
  // The same with the pixels left for the caller to fill.
  static std::unique_ptr<TImage16> ForOverwrite(int Width, int Height);
  // Copies hold a block of their own.
  TImage16(const TImage16& Other);
  TImage16& operator=(const TImage16& Other);
  TImage16(TImage16&&) noexcept = default;
  TImage16& operator=(TImage16&&) noexcept = default;
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  // The whole block, header first (for GfxPutImage).
  const void* Block() const { return FWords.get(); }
  uint16_t* Words() { return FWords.get(); }
  const uint16_t* Words() const { return FWords.get(); }
  uint16_t* Pixels() { return FWords.get() + Image16HeaderBytes / 2; }
  const uint16_t* Pixels() const { return FWords.get() + Image16HeaderBytes / 2; }
  uint16_t Pixel(int X, int Y) const { return Pixels()[static_cast<size_t>(Y) * FWidth + X]; }
  void SetPixel(int X, int Y, uint16_t Color) { Pixels()[static_cast<size_t>(Y) * FWidth + X] = Color; }
  // Block size as its header gives it: width x height x 2 + 32 + 1024.
  uint32_t BlockSize() const;

private:
  TImage16(int Width, int Height, bool ZeroPixels);
  size_t WordCount() const { return (BlockSize() + 1) / 2; }
  int FWidth, FHeight;
  std::unique_ptr<uint16_t[]> FWords;
};
using PImage16 = std::unique_ptr<TImage16>;

// The TImage8 block, identical to a PXI file: width (u16), height (u16), then
// width x height palette indices, top row first, no padding.
class TImage8 {
public:
  TImage8(int Width, int Height);  // ERangeError outside 0..65535
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  const void* Block() const { return FBytes.data(); }
  uint8_t* Indices() { return FBytes.data() + 4; }
  const uint8_t* Indices() const { return FBytes.data() + 4; }
  // Header and indices as a PXI file holds them.
  size_t FileSize() const { return 4 + static_cast<size_t>(FWidth) * FHeight; }

private:
  int FWidth, FHeight;
  std::vector<uint8_t> FBytes;
};
using PImage8 = std::unique_ptr<TImage8>;

// Resolution of SaveRectBmp in dots per inch: 360 writes 14173 pixels per
// metre, every other value 11811 (300 dots per inch), as the other writers do.
inline int BmpDpi = 300;
// The unit's initialisation, called once from the program block.
void InitBmp24Unit();

// Reads a BMP file (standard or legacy layout, by the reader above) into a
// new TImage16 in the library's current pixel format; 16-bit files are taken
// word for word, files of 8 bits or fewer are decoded through their palette,
// which also becomes the library's palette (GfxSetPaletteColor of each entry).
// A file that cannot be read or is refused gives a null Image and false, the
// reason in Why; nothing else changes.
bool LoadBmp16(const std::string& FileName, PImage16& Image, std::string* Why = nullptr);
// Reads a PXI file into a new TImage8. A missing, short or oversized file
// (more than 4096 x 4096 pixels) gives a null Image and false.
bool LoadPxi(const std::string& FileName, PImage8& Image, std::string* Why = nullptr);

// Writers. Each raises ERangeError for a width or height below 1 (before any
// file exists) and EInOutError when the file cannot be saved (the previous
// file then stays as it was).
// The back buffer's rectangle, both corners included, in either order; the
// bottom row is written first. Pixels outside the clip are black.
void SaveRectBmp(int X1, int Y1, int X2, int Y2, const std::string& FileName);
// The image, bottom row first; a null Image writes nothing and creates no file.
void SaveImageBmp(const std::string& FileName, const TImage16* Image);
// Buffer: Width x Height pixels of R, G, B bytes, no row padding. Buffer row 0
// becomes the file's first (bottom) row.
void SaveRgbBmpBottomUp(int Width, int Height, const std::string& FileName, const uint8_t* Buffer);
// As above, buffer row Height - 1 becoming the file's first row.
void SaveRgbBmpTopDown(int Width, int Height, const std::string& FileName, const uint8_t* Buffer);
// Buffer: Width x Height pixels of R, G, B, A bytes (alpha dropped); buffer
// row 0 becomes the file's first row.
void SaveRgbaBmp(int Width, int Height, const std::string& FileName, const uint8_t* Buffer);
