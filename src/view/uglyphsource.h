// Where the bitmap fonts of the GL view unit get their glyphs: the view links
// no window system, so the platform layer installs a source that rasterises
// a font's characters to 1-bit bitmaps. Tests install a fake one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One character as glBitmap takes it: rows bottom-first, each row
// (Width + 7) / 8 bytes, the most significant bit the leftmost pixel.
struct TGlyphBitmap {
  int Width = 0;
  int Height = 0;
  float XOrig = 0;    // the glyph's origin inside the bitmap, in pixels
  float YOrig = 0;
  float Advance = 0;  // how far the raster position moves after the glyph
  std::vector<uint8_t> Bits;
};

class IGlyphSource {
public:
  virtual ~IGlyphSource() = default;
  // The glyphs of character codes First .. First + Count - 1 (ANSI codes) of
  // the bold face Face. Height is signed as fonts are asked for on the
  // original platform: negative the character height, positive the cell
  // height, in pixels. Always Count entries; a missing glyph is empty.
  virtual std::vector<TGlyphBitmap> BoldGlyphs(const std::string& Face, int Height, int First, int Count) = 0;
};

// The installed source (none at start: fonts then get empty lists).
IGlyphSource* GlyphSource();
// Installs Source (nullptr for none) and returns the previous one.
IGlyphSource* SetGlyphSource(IGlyphSource* Source);
