// JPEG images through libjpeg: decoding to RGB or RGBA buffers (top row
// first, rows back to back) and encoding RGB buffers to JPEG files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct TJpegImage {
  int Width = 0;
  int Height = 0;
  int Channels = 0;             // 3: R, G, B; 4: R, G, B, 255
  std::vector<uint8_t> Pixels;  // Width x Height x Channels bytes, then the spare bytes asked for
};

// Largest side decoded at full size; larger pictures are decoded at 1/2, 1/4
// or 1/8 of their size, the first that brings both sides within it.
constexpr int MaxJpegOutputSide = 4096;
// Largest side the decoder accepts (and the encoder writes): 1/8 of it fits
// MaxJpegOutputSide. Larger pictures are refused before any allocation.
constexpr int MaxJpegSide = 8 * MaxJpegOutputSide;
// Memory libjpeg may use for one picture besides the decoded pixels; a file
// that needs more (a huge progressive picture) is refused.
constexpr long JpegMemoryLimit = 256L << 20;
// Most scans a progressive file may have before it is refused.
constexpr int MaxJpegScans = 1000;

// Decodes with best quality (accurate DCT, smooth upsampling). Channels is 3 or
// 4; SpareBytes are added (zeroed) after the last pixel. CMYK and YCCK files
// (Adobe's inverted values included) are converted to RGB. On failure returns
// false, leaves Out empty and puts the reason in Why (when given).
bool DecodeJpegMemory(const uint8_t* Data, size_t Size, TJpegImage& Out, int Channels, std::string* Why = nullptr,
                      size_t SpareBytes = 0);
// The same for a file; a file that cannot be read is a failure too.
bool DecodeJpegFile(const std::string& Path, TJpegImage& Out, int Channels, std::string* Why = nullptr,
                    size_t SpareBytes = 0);

// Encodes Width x Height RGB pixels (top row first) at Quality 1..100.
// Raises EInOutError when libjpeg fails.
std::vector<uint8_t> EncodeJpeg(const uint8_t* Rgb, int Width, int Height, int Quality = 90);
// EncodeJpeg, then a safe save to Path (EInOutError on failure).
void SaveJpegFile(const std::string& Path, const uint8_t* Rgb, int Width, int Height, int Quality = 90);
