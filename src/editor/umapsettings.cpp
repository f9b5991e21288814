// The per-map settings file.
#include "editor/umapsettings.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>

#include "raster/ubinstream.h"
#include "raster/uerrors.h"
#include "raster/ufileutil.h"
#include "raster/umessages.h"

namespace {
// LoadMapSettings appends the quoted file name and the failure reason to this text.
const char* const SettingsUnreadableText = "The camera keeps its defaults: cannot read the settings file ";

std::string FloatText(float V) {
  // A single widened to double, general format with 15 significant digits.
  char Buf[64];
  // Fifteen significant digits bring a float back unchanged on reading. For example, 0.1f is
  // written as 0.100000001490116 and 5 as 5.
  const auto R = std::to_chars(Buf, Buf + sizeof Buf, static_cast<double>(V), std::chars_format::general, 15);
  return std::string(Buf, R.ptr);
}

std::string Trim(std::string_view S) {
  size_t A = 0, B = S.size();
  while (A < B && static_cast<unsigned char>(S[A]) <= ' ') ++A;
  while (B > A && static_cast<unsigned char>(S[B - 1]) <= ' ') --B;
  return std::string(S.substr(A, B - A));
}

bool SameText(const std::string& A, const char* B) {
  // Lengths must match, then bytes are compared through tolower, so "VIEWSCALE" matches
  // "ViewScale".
  if (A.size() != std::strlen(B)) return false;
  for (size_t I = 0; I < A.size(); ++I)
    if (std::tolower(static_cast<unsigned char>(A[I])) != std::tolower(static_cast<unsigned char>(B[I])))
      return false;
  return true;
}

std::optional<float> ParseFloat(const std::string& S) {
  double V = 0;
  const char* Begin = S.data();
  const char* End = S.data() + S.size();
  // from_chars refuses a leading '+', so one is skipped, and a lone "+" is empty afterward and
  // rejected. "inf", "nan" and values that overflow a float, such as 1e39, are rejected too.
  if (Begin != End && *Begin == '+') ++Begin;
  const auto [Ptr, Ec] = std::from_chars(Begin, End, V);
  if (Begin == End || Ec != std::errc() || Ptr != End || !std::isfinite(V)) return std::nullopt;
  const float F = static_cast<float>(V);
  if (!std::isfinite(F)) return std::nullopt;
  return F;
}

std::optional<int> ParseInt(const std::string& S) {
  int V = 0;
  const char* Begin = S.data();
  const char* End = S.data() + S.size();
  if (Begin != End && *Begin == '+') ++Begin;
  const auto [Ptr, Ec] = std::from_chars(Begin, End, V);
  // Trailing text like "3.5" or a value out of int range gives no value.
  if (Begin == End || Ec != std::errc() || Ptr != End) return std::nullopt;
  return V;
}

}  // namespace

std::string MapSettingsPath(const std::string& MapPath) { return ChangeFileExt(MapPath, ".ini"); }

std::string FormatMapSettings(const TMapSettings& S) {
  std::string T = "[Camera]\n";
  T += "x=" + FloatText(S.X) + "\n";
  T += "y=" + FloatText(S.Y) + "\n";
  T += "z=" + FloatText(S.Z) + "\n";
  T += "ViewScale=" + FloatText(S.ViewScale) + "\n";
  T += "gx=" + FloatText(S.Gx) + "\n";
  T += "gy=" + FloatText(S.Gy) + "\n";
  T += "fov=" + FloatText(S.Fov) + "\n";
  T += "Layer=" + std::to_string(S.Layer) + "\n";
  return T;
}

TMapSettings ParseMapSettings(std::string_view Text) {
  TMapSettings S;
  const TMapSettings Defaults;
  bool InCamera = false;
  size_t At = 0;
  // A last line without '\n' ends at the text's end.
  while (At < Text.size()) {
    size_t End = Text.find('\n', At);
    if (End == std::string_view::npos) End = Text.size();
    const std::string Line = Trim(Text.substr(At, End - At));
    At = End + 1;
    if (Line.empty() || Line[0] == ';') continue;
    if (Line.front() == '[') {
      const size_t Close = Line.find(']');
      // Any other header, or one without ']', leaves the Camera section, so keys under it are
      // ignored. "[ camera ]" also matches.
      InCamera = Close != std::string::npos && SameText(Trim(Line.substr(1, Close - 1)), "Camera");
      continue;
    }
    if (!InCamera) continue;
    const size_t Eq = Line.find('=');
    if (Eq == std::string::npos) continue;
    const std::string Key = Trim(Line.substr(0, Eq));
    const std::string Value = Trim(Line.substr(Eq + 1));
    struct TKey {
      const char* Name;
      float TMapSettings::*Field;
    };
    static const TKey Floats[] = {{"x", &TMapSettings::X},     {"y", &TMapSettings::Y},
                                  {"z", &TMapSettings::Z},     {"ViewScale", &TMapSettings::ViewScale},
                                  {"gx", &TMapSettings::Gx},   {"gy", &TMapSettings::Gy},
                                  {"fov", &TMapSettings::Fov}};
    bool Done = false;
    for (const TKey& K : Floats) {
      if (!SameText(Key, K.Name)) continue;
      // A bad value resets the key to its default rather than keeping an earlier line's value; if
      // a key repeats, the last line wins.
      S.*K.Field = ParseFloat(Value).value_or(Defaults.*K.Field);
      Done = true;
      break;
    }
    if (!Done && SameText(Key, "Layer")) S.Layer = ParseInt(Value).value_or(Defaults.Layer);
  }
  // A scale of 0 or below has no inverse for picking; a field of view must
  // open the view.
  if (!(S.ViewScale > 0)) S.ViewScale = Defaults.ViewScale;
  // For example, fov=0.5 or fov=180 reads as 45.
  if (!(S.Fov >= 1 && S.Fov <= 179)) S.Fov = Defaults.Fov;
  return S;
}

void SaveMapSettings(const std::string& Path, const TMapSettings& S) {
  const std::string Text = FormatMapSettings(S);
  SafeSaveFile(Path, Text.data(), Text.size());
}

TMapSettings LoadMapSettings(const std::string& Path) {
  if (!FileExists(Path)) {
    // A name that is there but no regular file is reported; a missing one is not.
    std::error_code Ec;
    // When the existence check itself fails, the defaults are returned without a message.
    if (!std::filesystem::exists(Path, Ec)) return TMapSettings();
  }
  try {
    // Any failure while reading or parsing, including a file over MaxTextFileBytes, ends with one
    // warning and the defaults.
    return ParseMapSettings(ReadTextFile(Path, MaxTextFileBytes));
  } catch (...) {
    ShowMessageBox(std::string(SettingsUnreadableText) + "\"" + PrintableName(Path) + "\": " +
                       FailureReason(std::current_exception()),
                   "", TMsgKind::Warning);
    return TMapSettings();
  }
}
