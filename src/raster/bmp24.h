// The program's BMP layout (the 51-byte header record TBmpHeader51, rows from
// offset 51, three trailing bytes) and the reader of BMP files into RGB
// buffers: standard BMP files of the common depths and the legacy layout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class TBinaryReader;
class TBinaryWriter;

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
