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

// Largest side the decoder accepts; larger pictures are refused before any allocation.
constexpr int MaxJpegSide = 16384;

// Decodes with best quality (accurate DCT, smooth upsampling). Channels is 3 or
// 4; SpareBytes are added (zeroed) after the last pixel. On failure returns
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
