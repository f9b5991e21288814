// The per-map settings file: the camera a map was saved with, kept beside
// the map as "<map>.ini", section "Camera". Numbers are C-locale text
// whatever the user's locale.
#pragma once

#include <string>
#include <string_view>

struct TMapSettings {
  float X = 5, Y = 0.5f, Z = 5;
  float ViewScale = 1;
  float Gx = 30, Gy = 30;
  float Fov = 45;
  int Layer = 2;
};

// The settings file of a map file: the same name with the extension ".ini".
std::string MapSettingsPath(const std::string& MapPath);

// The file's text: section "Camera", keys "x", "y", "z", "ViewScale", "gx",
// "gy", "fov", "Layer" in that order.
std::string FormatMapSettings(const TMapSettings& S);

// Reads the text; a missing section or key, a value that is not a number or
// not finite, a view scale of 0 or below or a field of view outside 1..179
// reads as the default.
TMapSettings ParseMapSettings(std::string_view Text);

// Writes the file through the safe save; raises EInOutError when it cannot.
void SaveMapSettings(const std::string& Path, const TMapSettings& S);

// Reads the file; a missing file gives the defaults, and so does one that
// cannot be read or is larger than a settings file may be (MaxTextFileBytes),
// with one message naming it and the reason.
TMapSettings LoadMapSettings(const std::string& Path);
