// Texture image loading for the plants, the billboard objects and the sky and
// sea backgrounds: BMP and JPEG files become RGBA buffers with an alpha rule
// chosen by a load mode, are optionally mirrored, flipped or turned, and are
// uploaded as GL textures. These readers are not the texture sets' readers
// (utextures): their mode numbers mean other things.
//
// Only the three uploaders need a current GL context.
#pragma once

#include <cstdint>
#include <string>

#include "view/utextures.h"  // TGLTexName, TPixelBuffer

// The load mode word:
//   (Mode and 255) mod 100    BMP alpha rule 0..8 (others read no image)
//   Mode >= 100               BMP rows bottom-up (the picture's bottom row first)
//   Mode and 255              JPEG alpha rule (no modulo, no row flag)
//   (Mode and 0xF000) shr 12  transform kind applied after reading (0: none)
int BmpAlphaRule(int32_t Mode);
bool BmpBottomUp(int32_t Mode);
int JpegAlphaRule(int32_t Mode);
int TransformKind(int32_t Mode);

// (3 A + 5 B + 2 C) div 10.
int GreyLevel(int A, int B, int C);

// The alpha of one pixel (R, G, B at Rgb) under a BMP rule (255 for a rule
// without a reader) or a JPEG rule.
uint8_t BmpRuleAlpha(int Rule, const uint8_t* Rgb);
uint8_t JpegRuleAlpha(int Rule, const uint8_t* Rgb);

// BMP readers, one per alpha rule: 0 opaque, 1 mask (0 below grey 64), 2 grey,
// 7 graded magenta key, 8 half alpha. The colour bytes stay as read.
// Each reads FileName into a new Width x Height RGBA buffer and returns true.
// A file that cannot be found or opened empties Buffer (and returns false); a
// file the BMP decoder refuses leaves Buffer, Width and Height as they were.
bool ReadBmpOpaque(const std::string& FileName, TPixelBuffer& Buffer, int& Width, int& Height, bool BottomUp);
bool ReadBmpMask(const std::string& FileName, TPixelBuffer& Buffer, int& Width, int& Height, bool BottomUp);
bool ReadBmpGreyAlpha(const std::string& FileName, TPixelBuffer& Buffer, int& Width, int& Height, bool BottomUp);
bool ReadBmpColorKey(const std::string& FileName, TPixelBuffer& Buffer, int& Width, int& Height, bool BottomUp);
bool ReadBmpHalfAlpha(const std::string& FileName, TPixelBuffer& Buffer, int& Width, int& Height, bool BottomUp);
// The reader of a BMP alpha rule, with that rule's semantics; false (and
// Buffer left alone) for a rule without a reader. A file that is there but
// yields no image puts the reason in Why (a missing file is only missing).
bool ReadBmpByRule(int Rule, const std::string& FileName, TPixelBuffer& Buffer, int& Width, int& Height,
                   bool BottomUp, std::string* Why = nullptr);

// Replaces the alpha of every pixel of Buffer (Width x Height) by the grey
// level of the matching pixel of the BMP FileName. Does nothing, and returns
// false, when Buffer is empty, the file yields no image or its size differs;
// then Why names the alpha image and the reason, unless it is only missing.
bool ReadBmpAlphaChannel(const std::string& FileName, TPixelBuffer& Buffer, int Width, int Height, bool BottomUp,
                         std::string* Why = nullptr);

// Decodes a JPEG into a new RGBA buffer (top row first) with the JPEG alpha
// rule Mode and 255. A file that cannot be decoded shows
// "Couldn't load JPG - \"<FileName>\"" under the caption "BMP Unit", leaves
// Buffer as it was and returns false.
bool ReadJpegRGBA(const std::string& FileName, int32_t Mode, TPixelBuffer& Buffer, int& Width, int& Height);

// Transform kinds: 1 mirror, 2 flip, 3 half turn, 5 quarter turn, 7 quarter
// turn then mirror, 8 quarter turn then flip; every other kind changes
// nothing. Quarter turns exchange Width and Height.
void TransformImage(TPixelBuffer& Buffer, int& Width, int& Height, int Kind);

// The upper-cased file name (not its folder) names a JPEG, a BMP.
bool NamesJpeg(const std::string& FileName);
bool NamesBmp(const std::string& FileName);
// The file FileName names (\ or / as separators), matched case-insensitively
// when the exact name does not exist; empty when there is no such regular file.
std::string FindImageFile(const std::string& FileName);
// Reads FileName by Mode: the JPEG reader when the file's name contains
// ".JPG", else the BMP reader of the mode's rule. No transform. Why as for
// ReadBmpByRule (the JPEG reader shows its own box).
bool ReadTextureImage(const std::string& FileName, int32_t Mode, TPixelBuffer& Buffer, int& Width, int& Height,
                      std::string* Why = nullptr);

// Uploaders. Each loads FileName into TexName, or into a new texture name when
// TexName is 0, and returns the name; 0 when no image was read, and then no
// new texture name is left behind (a name passed in stays bound, unchanged).
// Linear filtering, the size as read. Why, when given, gets the reason a
// file that is there gave no image (as ReadTextureImage).
TGLTexName LoadTexture(const std::string& FileName, TGLTexName TexName, int32_t Mode, std::string* Why = nullptr);
// Mipmapped (GLU scales to powers of two), minification nearest-mipmap-nearest.
TGLTexName LoadTextureMipmapped(const std::string& FileName, TGLTexName TexName, int32_t Mode,
                                std::string* Why = nullptr);
// Magnification linear, minification nearest; the alpha replaced from the BMP
// AlphaFileName when that is given, exists and has the colour image's size.
// A name with a dot but neither ".JPG" nor ".BMP", or a missing file, gives 0
// before any GL call. Why as above, for the alpha image too (whose failure
// still leaves the texture with the rule's alpha).
TGLTexName LoadTextureWithAlpha(const std::string& FileName, const std::string& AlphaFileName, TGLTexName TexName,
                                int32_t Mode, std::string* Why = nullptr);
