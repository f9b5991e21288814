// The built-in 5 x 5 bitmap font of the raster library: 256 glyphs of five
// rows, top row first, one byte a row, bit 7 the leftmost of the five columns
// (bits 7..3). The printable characters have shapes; the others are empty.
// The settings are set by the unit's initialisation, called once from the
// program block; nothing in the editor draws with the font.
#pragma once

#include <array>
#include <cstdint>

constexpr int Font5x5Glyphs = 256;
constexpr int Font5x5Rows = 5;
using TFont5x5Glyph = std::array<uint8_t, Font5x5Rows>;
using TFont5x5Table = std::array<TFont5x5Glyph, Font5x5Glyphs>;

// The built-in table, indexed by character code.
extern const TFont5x5Table Font5x5BuiltIn;

// Settings with their start-up values.
inline int16_t Font5x5Mode = 0;
inline const TFont5x5Table* Font5x5Table = nullptr;       // the table drawn with
inline const TFont5x5Table* Font5x5BaseTable = nullptr;   // the table it returns to
inline int Font5x5ScaleX = 0, Font5x5ScaleY = 0;
inline uint32_t Font5x5Color = 0;                          // 0x00BBGGRR
inline std::array<int, 3> Font5x5Layout{};                 // 0, 24, 1

// Runs once until the matching finalisation (a counter guards both).
void InitFont5x5Unit();
void FinalizeFont5x5Unit();
