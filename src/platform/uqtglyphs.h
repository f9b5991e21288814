// The glyph source of the bitmap fonts on Qt: a bold font at the requested
// pixel height (the system's substitute where the face is not installed),
// each character rasterised to one bit per pixel.
#pragma once

#include "view/uglyphsource.h"

class TQtGlyphSource : public IGlyphSource {
public:
  // Characters taller than this are drawn at this height.
  static constexpr int MaxPixelHeight = 1024;
  std::vector<TGlyphBitmap> BoldGlyphs(const std::string& Face, int Height, int First, int Count) override;
};

// Installs the one Qt source for the GL view unit's fonts (the application
// must exist while fonts are built).
void InstallQtGlyphSource();
