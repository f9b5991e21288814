// The load mode word, finding image files, the BMP readers with their alpha
// rules, the alpha image, the JPEG reader and the in-place transforms.
#include <algorithm>
#include <cctype>
#include <exception>
#include <filesystem>
#include <system_error>
#include <vector>

#include "raster/bmp24.h"
#include "raster/ubinstream.h"
#include "raster/uerrors.h"
#include "raster/ufileutil.h"
#include "raster/ujpeg.h"
#include "raster/umessages.h"
#include "view/glmutil.h"

namespace {
// Caption and text of the message box that ReadJpegRGBA shows when a JPEG cannot be found or
// decoded; the file's printable name is appended in quotes.
constexpr const char* JpegErrorCaption = "BMP Unit";
constexpr const char* JpegErrorText = "Couldn't load JPG - ";

// BMP alpha rules.
constexpr int RuleOpaque = 0, RuleMask = 1, RuleGrey = 2, RuleColorKey = 7, RuleHalf = 8;

}  // namespace

// Gives the alpha of one BMP pixel from its R, G and B bytes under one of the rules above; an
// unknown rule gives opaque 255. GreyLevel stays within 0..255, so white (255, 255, 255) gives
// (765 + 1275 + 510) / 10 = 255.
uint8_t BmpRuleAlpha(int Rule, const uint8_t* P) {
  const int R = P[0], G = P[1], B = P[2];
  switch (Rule) {
    // A grey level under 64 turns transparent and the rest opaque: (50, 50, 50) has grey level 50,
    // so its alpha is 0.
    case RuleMask:
      return GreyLevel(R, G, B) < 64 ? 0 : 255;
    case RuleGrey:
      return static_cast<uint8_t>(GreyLevel(R, G, B));
    case RuleColorKey:
      // The bands are tested strictest first, because each looser band contains the stricter ones:
      // (250, 5, 250) gives 0, (210, 40, 210) gives 30, (190, 55, 190) gives 60, and anything else
      // stays opaque.
      if (R > 240 && G < 10 && B > 240) return 0;
      if (R > 200 && G < 50 && B > 200) return 30;
      if (R > 180 && G < 60 && B > 180) return 60;
      return 255;
    case RuleHalf:
      return 128;
    default:
      return 255;
  }
}

// JPEG rules weigh blue and red the other way round from the BMP rules.
uint8_t JpegRuleAlpha(int Rule, const uint8_t* P) {
  // Unlike BmpRuleAlpha, an unknown rule here gives 0, which is fully transparent.
  const int R = P[0], G = P[1], B = P[2];
  switch (Rule) {
    // Only pure black is opaque; every other colour becomes transparent.
    case 1:
      return R == 0 && G == 0 && B == 0 ? 255 : 0;
    case 2:
    case 3:
      return static_cast<uint8_t>(GreyLevel(B, G, R));
    case 4:
      // Doubles the grey level and keeps the low eight bits: grey 100 gives 200, and grey 200
      // gives 400 & 255 = 144.
      return static_cast<uint8_t>((2 * GreyLevel(B, G, R)) & 255);
    case 5:
      // Rule 5 keeps only exact magenta (255, 0, 255) opaque; rule 6 widens this to a band of
      // near-magenta colours.
      return R == 255 && G == 0 && B == 255 ? 255 : 0;
    case 6:
      return R >= 170 && G <= 80 && B >= 170 ? 255 : 0;
    case 7:
      return 255;
    case 8:
      return 128;
    default:
      return 0;
  }
}

namespace {

// Upper-cases byte by byte; the cast to unsigned char keeps bytes above 127 from reaching toupper
// as negative values.
std::string Upper(std::string S) {
  for (char& C : S) C = static_cast<char>(std::toupper(static_cast<unsigned char>(C)));
  return S;
}

// The file's own name: what follows the last \ or /.
std::string OwnName(const std::string& FileName) {
  // Both separators count on every platform, so "tex\\a.bmp" and "tex/a.bmp" both give "a.bmp"; a
  // name with neither separator comes back whole.
  const size_t Sep = FileName.find_last_of("/\\");
  return Sep == std::string::npos ? FileName : FileName.substr(Sep + 1);
}

// Read means Image holds the picture; NotOpened means no file was found or reading it failed;
// Refused means the bytes were read but DecodeBmp rejected them.
enum class TBmpResult { Read, NotOpened, Refused };

// Decodes the BMP FileName to RGB, top row first. A name that is there but is
// no regular file, a file too large for its picture and one the decoder
// refuses put the reason in Why; a missing file is only missing.
TBmpResult DecodeBmpFile(const std::string& FileName, TBmpImage& Image, std::string* Why) {
  // An empty Path means no file matched, not even case-insensitively.
  const std::string Path = FindImageFile(FileName);
  std::vector<uint8_t> Data;
  try {
    if (Path.empty()) {
      // With the error_code form, symlink_status does not throw, and a failed status counts as not
      // existing. If constructing TFileSource throws, the catch below turns that exception into
      // Why.
      std::error_code Ec;
      // A name that is there as no file (a looping link too) says what it is instead.
      if (std::filesystem::exists(std::filesystem::symlink_status(FileName, Ec))) TFileSource Refused(FileName);
      return TBmpResult::NotOpened;
    }
    // Any exception thrown while reading lands in the catch and is reported as NotOpened with its
    // reason.
    Data = ReadBmpFileBytes(Path);
  } catch (...) {
    if (Why) *Why = FailureReason(std::current_exception());
    return TBmpResult::NotOpened;
  }
  std::string Reason;
  // Reason reaches Why only when decoding fails; on success Why is left as it was.
  if (DecodeBmp(Data.data(), Data.size(), Image, &Reason)) return TBmpResult::Read;
  if (Why) *Why = Reason;
  return TBmpResult::Refused;
}

// The decoded row that goes to buffer row Row.
const uint8_t* SourceRow(const TBmpImage& Image, int Row, bool BottomUp) {
  // With BottomUp the decoded rows are taken in reverse order: for Height 4, buffer row 0 reads
  // decoded row 3. Decoded rows are Width * 3 bytes apart.
  const int K = BottomUp ? Image.Height - 1 - Row : Row;
  return Image.Rgb.data() + static_cast<size_t>(K) * Image.Width * 3;
}

// Builds a Width x Height RGBA buffer from the BMP, with each pixel's alpha set by Rule. A file
// that was not opened empties Buffer; a refused file leaves Buffer, Width and Height as they were.
bool ReadBmpRule(int Rule, const std::string& FileName, TPixelBuffer& Buffer, int& Width, int& Height,
                 bool BottomUp, std::string* Why = nullptr) {
  TBmpImage Image;
  switch (DecodeBmpFile(FileName, Image, Why)) {
    case TBmpResult::NotOpened:
      TPixelBuffer().swap(Buffer);
      return false;
    case TBmpResult::Refused:
      return false;
    case TBmpResult::Read:
      break;
  }
  const int W = Image.Width, H = Image.Height;
  // The whole picture is built in Out and swapped in only at the end, so the caller's buffer is
  // never half written.
  TPixelBuffer Out(static_cast<size_t>(W) * H * 4);
  uint8_t* Dst = Out.data();
  for (int Y = 0; Y < H; ++Y) {
    const uint8_t* Src = SourceRow(Image, Y, BottomUp);
    for (int X = 0; X < W; ++X, Src += 3, Dst += 4) {
      Dst[0] = Src[0];
      Dst[1] = Src[1];
      Dst[2] = Src[2];
      Dst[3] = BmpRuleAlpha(Rule, Src);
    }
  }
  Buffer.swap(Out);
  Width = W;
  Height = H;
  return true;
}

// Pixels take four bytes each, in rows Width pixels long; the size_t cast keeps Y * Width from
// overflowing int on large pictures.
uint8_t* PixelAt(TPixelBuffer& Buffer, int Width, int X, int Y) {
  return Buffer.data() + (static_cast<size_t>(Y) * Width + X) * 4;
}

void SwapPixels(uint8_t* A, uint8_t* B) { std::swap_ranges(A, A + 4, B); }

// Swaps the left and right halves of every row; with an odd width the middle column stays in
// place.
void Mirror(TPixelBuffer& Buffer, int Width, int Height) {
  for (int Y = 0; Y < Height; ++Y)
    for (int X = 0; X < Width / 2; ++X)
      SwapPixels(PixelAt(Buffer, Width, X, Y), PixelAt(Buffer, Width, Width - 1 - X, Y));
}

void Flip(TPixelBuffer& Buffer, int Width, int Height) {
  // Swaps whole rows, each of the top Height / 2 rows with its mirror row at the bottom; with an
  // odd height the middle row stays.
  for (int Y = 0; Y < Height / 2; ++Y)
    std::swap_ranges(PixelAt(Buffer, Width, 0, Y), PixelAt(Buffer, Width, 0, Y + 1),
                     PixelAt(Buffer, Width, 0, Height - 1 - Y));
}

// Source pixel (X, Y) goes to (Y, Width - 1 - X) of a Height x Width picture:
// the top row becomes the left column, read from the bottom up.
void QuarterTurn(TPixelBuffer& Buffer, int& Width, int& Height) {
  // Writes into a second buffer because source and target positions overlap; for a 3 x 2 picture,
  // pixel (0, 0) goes to (0, 2) of the 2 x 3 result.
  const int W = Width, H = Height;
  TPixelBuffer Out(Buffer.size());
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X) std::copy_n(PixelAt(Buffer, W, X, Y), 4, PixelAt(Out, H, Y, W - 1 - X));
  Buffer.swap(Out);
  Width = H;
  Height = W;
}
}  // namespace

// The low byte of Mode, modulo 100, picks the BMP rule, and any Mode of 100 or more reads rows
// bottom-up: Mode 107 gives rule 7, bottom-up. Mode 0x1002 gives rule 2, bottom-up, with transform
// kind 1.
int BmpAlphaRule(int32_t Mode) { return (Mode & 255) % 100; }
bool BmpBottomUp(int32_t Mode) { return Mode >= 100; }
// JPEG rules take the whole low byte with no modulo, so Mode 107 is rule 107 and falls to
// JpegRuleAlpha's default.
int JpegAlphaRule(int32_t Mode) { return Mode & 255; }
// Takes bits 12 to 15 of Mode; the unsigned cast keeps a negative Mode from shifting in sign bits.
// For example, 0x5000 gives kind 5.
int TransformKind(int32_t Mode) { return static_cast<int>((static_cast<uint32_t>(Mode) & 0xF000u) >> 12); }

// The weights are 3, 5 and 2 tenths and sum to one, so the level stays within the range of the
// inputs; each caller decides which channel gets which weight.
int GreyLevel(int A, int B, int C) { return (3 * A + 5 * B + 2 * C) / 10; }

// ".JPG" anywhere in the file's own name, in any case, counts: "a.jpg.bak" matches, "a.jpeg" does
// not, and a folder named "x.jpg" is never looked at.
bool NamesJpeg(const std::string& FileName) { return Upper(OwnName(FileName)).find(".JPG") != std::string::npos; }
bool NamesBmp(const std::string& FileName) { return Upper(OwnName(FileName)).find(".BMP") != std::string::npos; }

std::string FindImageFile(const std::string& FileName) {
  if (FileName.empty()) return {};
  std::string Path = FileName;
  std::replace(Path.begin(), Path.end(), '\\', '/');
  // Backslashes have already been turned into slashes, so a name written with either separator is
  // found when it exists as written.
  if (FileExists(Path)) return Path;
  // Match the components case-insensitively below the last ".." (which only
  // has a meaning as it stands).
  std::string Folder = Path[0] == '/' ? "/" : ".";
  std::string Rest = Path;
  const size_t Up = Path.rfind("../");
  // Only a ".." that is a whole path component splits the path, so "a../b" is not split. For
  // "a/../b/c.bmp", Folder is "a/.." and Rest is "b/c.bmp"; for "../t/a.bmp", Folder is "..".
  if (Up != std::string::npos && (Up == 0 || Path[Up - 1] == '/')) {
    Folder = Path.substr(0, Up + 2);
    Rest = Path.substr(Up + 3);
  } else if (Path[0] == '/') {
    Rest = Path.substr(1);
  }
  const auto Found = ResolveChildFile(Folder, Rest);
  // The found path is checked once more, and a path that was not found or no longer exists gives
  // an empty string.
  return Found && FileExists(*Found) ? *Found : std::string();
}

bool ReadBmpOpaque(const std::string& FileName, TPixelBuffer& Buffer, int& Width, int& Height, bool BottomUp) {
  return ReadBmpRule(RuleOpaque, FileName, Buffer, Width, Height, BottomUp);
}
bool ReadBmpMask(const std::string& FileName, TPixelBuffer& Buffer, int& Width, int& Height, bool BottomUp) {
  return ReadBmpRule(RuleMask, FileName, Buffer, Width, Height, BottomUp);
}
bool ReadBmpGreyAlpha(const std::string& FileName, TPixelBuffer& Buffer, int& Width, int& Height, bool BottomUp) {
  return ReadBmpRule(RuleGrey, FileName, Buffer, Width, Height, BottomUp);
}
bool ReadBmpColorKey(const std::string& FileName, TPixelBuffer& Buffer, int& Width, int& Height, bool BottomUp) {
  return ReadBmpRule(RuleColorKey, FileName, Buffer, Width, Height, BottomUp);
}
bool ReadBmpHalfAlpha(const std::string& FileName, TPixelBuffer& Buffer, int& Width, int& Height, bool BottomUp) {
  return ReadBmpRule(RuleHalf, FileName, Buffer, Width, Height, BottomUp);
}

// Only the five BMP rules go through; any other Rule returns false without touching Buffer, Width,
// Height or Why.
bool ReadBmpByRule(int Rule, const std::string& FileName, TPixelBuffer& Buffer, int& Width, int& Height,
                   bool BottomUp, std::string* Why) {
  switch (Rule) {
    case RuleOpaque:
    case RuleMask:
    case RuleGrey:
    case RuleColorKey:
    case RuleHalf:
      return ReadBmpRule(Rule, FileName, Buffer, Width, Height, BottomUp, Why);
    default:
      return false;
  }
}

// Replaces only the alpha byte of each pixel in an existing Width x Height RGBA buffer with the
// grey level of the matching pixel of another BMP, leaving the colour bytes alone. BottomUp means
// the same as for the readers.
bool ReadBmpAlphaChannel(const std::string& FileName, TPixelBuffer& Buffer, int Width, int Height, bool BottomUp,
                         std::string* Why) {
  if (Buffer.empty() || Width < 1 || Height < 1) return false;
  if (Buffer.size() < static_cast<size_t>(Width) * Height * 4) return false;
  TBmpImage Image;
  std::string Reason;
  // A file that simply is not there leaves Reason empty, so in that case Why is not touched.
  if (DecodeBmpFile(FileName, Image, &Reason) != TBmpResult::Read) {
    if (Why && !Reason.empty()) *Why = "alpha image \"" + PrintableName(FileName) + "\": " + Reason;
    return false;
  }
  // An alpha image of another size would be addressed outside one of the two.
  if (Image.Width != Width || Image.Height != Height) {
    if (Why)
      *Why = "alpha image \"" + PrintableName(FileName) + "\" is " + std::to_string(Image.Width) + " x " +
             std::to_string(Image.Height) + ", not " + std::to_string(Width) + " x " + std::to_string(Height);
    return false;
  }
  uint8_t* Dst = Buffer.data();
  for (int Y = 0; Y < Height; ++Y) {
    const uint8_t* Src = SourceRow(Image, Y, BottomUp);
    for (int X = 0; X < Width; ++X, Src += 3, Dst += 4) Dst[3] = static_cast<uint8_t>(GreyLevel(Src[0], Src[1], Src[2]));
  }
  return true;
}

// Decodes a JPEG to RGBA and then rewrites every fourth byte from the three before it, using the
// rule in the low byte of Mode. On failure it shows a message box instead of filling in a reason.
bool ReadJpegRGBA(const std::string& FileName, int32_t Mode, TPixelBuffer& Buffer, int& Width, int& Height) {
  const std::string Path = FindImageFile(FileName);
  TJpegImage Image;
  if (Path.empty() || !DecodeJpegFile(Path, Image, 4)) {
    ShowMessageBox(std::string(JpegErrorText) + "\"" + PrintableName(FileName) + "\"", JpegErrorCaption);
    return false;
  }
  const int Rule = JpegAlphaRule(Mode);
  const size_t N = static_cast<size_t>(Image.Width) * Image.Height;
  uint8_t* P = Image.Pixels.data();
  // Pixels are four bytes each here, so P steps by 4 and the alpha is the fourth byte.
  for (size_t I = 0; I < N; ++I, P += 4) P[3] = JpegRuleAlpha(Rule, P);
  // Sizes Pixels to exactly N * 4 bytes before handing it over, so that Buffer matches Width x
  // Height.
  Image.Pixels.resize(N * 4);
  Buffer.swap(Image.Pixels);
  Width = Image.Width;
  Height = Image.Height;
  return true;
}

// Kind 1 mirrors left to right, kind 2 flips top to bottom and kind 3 does both (a half turn).
// Kind 5 is a quarter turn, and kinds 7 and 8 are a quarter turn followed by a mirror or a flip.
// Any other kind changes nothing; kinds 5, 7 and 8 swap Width and Height.
void TransformImage(TPixelBuffer& Buffer, int& Width, int& Height, int Kind) {
  // An empty buffer or a size under one pixel is left alone silently, while a buffer too small for
  // its stated size throws.
  if (Buffer.empty() || Width < 1 || Height < 1) return;
  if (Buffer.size() < static_cast<size_t>(Width) * Height * 4)
    throw ERangeError("Range check error: image buffer smaller than its " + std::to_string(Width) + " x " +
                      std::to_string(Height) + " pixels");
  switch (Kind) {
    case 1:
      Mirror(Buffer, Width, Height);
      break;
    case 2:
      Flip(Buffer, Width, Height);
      break;
    case 3:
      Mirror(Buffer, Width, Height);
      Flip(Buffer, Width, Height);
      break;
    case 5:
      QuarterTurn(Buffer, Width, Height);
      break;
    case 7:
      QuarterTurn(Buffer, Width, Height);
      Mirror(Buffer, Width, Height);
      break;
    case 8:
      QuarterTurn(Buffer, Width, Height);
      Flip(Buffer, Width, Height);
      break;
    default:
      break;
  }
}

bool ReadTextureImage(const std::string& FileName, int32_t Mode, TPixelBuffer& Buffer, int& Width, int& Height,
                      std::string* Why) {
  // The JPEG branch never writes Why and uses the low byte of Mode without reducing it modulo 100.
  if (NamesJpeg(FileName)) return ReadJpegRGBA(FileName, Mode, Buffer, Width, Height);
  return ReadBmpByRule(BmpAlphaRule(Mode), FileName, Buffer, Width, Height, BmpBottomUp(Mode), Why);
}
