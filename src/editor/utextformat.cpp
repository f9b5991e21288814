// Numbers shown in the forms, in the C locale.
#include "editor/utextformat.h"

#include <charconv>
#include <cmath>

std::string FormatFixed(double V, int Width, int Precision) {
  char Buf[512];
  std::string S;
  // Non-finite values are spelled the way printf spells them.
  if (!std::isfinite(V)) {
    S = std::isnan(V) ? "nan" : (V < 0 ? "-inf" : "inf");
  } else {
    const auto R = std::to_chars(Buf, Buf + sizeof Buf, V, std::chars_format::fixed, Precision);
    S.assign(Buf, R.ptr);
  }
  // Padding only lengthens: FormatFixed(3.14159, 7, 2) gives "   3.14", and a longer result is
  // returned whole.
  if (static_cast<int>(S.size()) < Width) S.insert(0, Width - S.size(), ' ');
  return S;
}
