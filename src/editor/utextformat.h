// Numbers shown in the forms, always in the C locale ("%W.Pf" as printf
// formats it there), whatever the user's locale.
#pragma once

#include <string>

// The value with Precision decimals, padded with blanks on the left to Width.
std::string FormatFixed(double V, int Width, int Precision);
