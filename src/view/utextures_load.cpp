// Texture images: finding a slot's file in its folder, the JPEG and BMP
// readers with the alpha rule of each mode, the power-of-two resize and the
// GL upload (the only part that needs a current context).
#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <string>
#include <unordered_set>

#include "raster/bmp24.h"
#include "raster/uerrors.h"
#include "raster/ufileutil.h"
#include "raster/ujpeg.h"
#include "raster/umessages.h"
#include "view/utextures.h"

namespace {
constexpr const char* JpegErrorCaption = "BMP Unit";
constexpr const char* JpegErrorText = "Couldn't load JPG - ";
constexpr const char* BmpErrorText = "Couldn't load BMP - ";
constexpr const char* ImageErrorText = "Couldn't load texture - ";
constexpr const char* UnsafeNameText = "Texture name refused, it must name a file inside its folder: ";

inline bool IsMagenta(const uint8_t* P) { return P[0] == 255 && P[1] == 0 && P[2] == 255; }

void NoImage(TPixelBuffer& Pixels, int& Width, int& Height) {
  TPixelBuffer().swap(Pixels);
  Width = Height = 0;
}

// The box of a picture that cannot be read: the text, the file in quotes and
// the reason.
void ShowLoadError(const char* Text, const std::string& FileName, const std::string& Why) {
  ShowMessageBox(std::string(Text) + "\"" + PrintableName(FileName) + "\"" + (Why.empty() ? "" : ": " + Why),
                 JpegErrorCaption);
}

// A slot's file that is there but is no file (a folder) gets the reader's
// message, as a file that fails to read does; a missing one says nothing.
// True when something was there.
bool ReportNoFile(const std::string& Folder, const std::string& Name, const char* Text) {
  const std::string Problem = ChildFileProblem(Folder, Name);
  if (Problem.empty()) return false;
  ShowLoadError(Text, PathJoin(Folder, Name), Problem);
  return true;
}

}  // namespace

void ShowUnsafeTextureName(const std::string& Name) {
  ShowMessageBox(std::string(UnsafeNameText) + "\"" + PrintableName(Name) + "\"");
}

uint8_t TextureAlphaBmp(int Mode, const uint8_t* P, int X, int Row, int W, int H) {
  switch (Mode) {
    case AlphaLumMask: {
      const int L = TextureLuminance(P[0], P[1], P[2]);
      return static_cast<uint8_t>(L >= 128 ? 255 : L * 255 / 128);
    }
    case AlphaLumInverse:
    case AlphaLumInverse2:
      return static_cast<uint8_t>(255 - TextureLuminance(P[0], P[1], P[2]));
    case AlphaMagentaKey:
      return IsMagenta(P) ? 255 : 0;
    case AlphaGradient: {
      // column x from 1 at the left, row k from 1 at the bottom of the picture
      const double Xn = static_cast<double>(X + 1) / W, Kn = static_cast<double>(H - Row) / H;
      const double A = 255.0 - std::nearbyint(std::fabs(Xn - 0.5) * 2.0 * 255.0);
      const double B = std::nearbyint(Kn * 255.0);
      return static_cast<uint8_t>(std::clamp(std::nearbyint(B / 255.0 * A), 0.0, 255.0));
    }
    default:
      return 255;
  }
}

namespace {

// Reads a BMP file into an RGBA buffer; Mode chooses the alpha, or 255 everywhere
// when the reader applies no mode.
bool ReadBmpRgba(const std::string& FileName, int Mode, TPixelBuffer& Pixels, int& Width, int& Height) {
  NoImage(Pixels, Width, Height);
  TBmpImage Image;
  std::string Why;
  if (!ReadBmpFile(FileName, Image, &Why)) {
    ShowLoadError(BmpErrorText, FileName, Why);
    return false;
  }
  const int W = Image.Width, H = Image.Height;
  const size_t N = static_cast<size_t>(W) * H;
  Pixels.assign(N * 4 + TextureBufferSpare, 0);
  const uint8_t* Src = Image.Rgb.data();
  uint8_t* Dst = Pixels.data();
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X, Src += 3, Dst += 4) {
      Dst[0] = Src[0];
      Dst[1] = Src[1];
      Dst[2] = Src[2];
      Dst[3] = TextureAlphaBmp(Mode, Src, X, Y, W, H);
    }
  Width = W;
  Height = H;
  return true;
}

bool HasDot(const std::string& S) { return S.find('.') != std::string::npos; }

// Whether a slot name carries its own extension. The "bump." prefix of a
// second-pass name is no extension: "bump.brick" names "bump.brick.bmp".
bool HasExtension(const std::string& Name) {
  constexpr std::string_view BumpPrefix = "bump.";
  const bool Bump = Name.size() > BumpPrefix.size() &&
                    std::equal(BumpPrefix.begin(), BumpPrefix.end(), Name.begin(), [](char A, char B) {
                      return std::tolower(static_cast<unsigned char>(A)) == std::tolower(static_cast<unsigned char>(B));
                    });
  return HasDot(Bump ? Name.substr(BumpPrefix.size()) : Name);
}

bool ContainsJpgUpper(const std::string& S) {
  std::string U = S;
  for (char& C : U) C = static_cast<char>(std::toupper(static_cast<unsigned char>(C)));
  return U.find(".JPG") != std::string::npos;
}

// The folder as a real path: "/" separators, no closing separator.
std::string FolderOf(const std::string& Dir) {
  std::string D = Dir;
  std::replace(D.begin(), D.end(), '\\', '/');
  while (D.size() > 1 && D.back() == '/') D.pop_back();
  return D.empty() ? std::string(".") : D;
}
}  // namespace

// The decoded blue weighs most in the JPEG luminance.
uint8_t TextureAlphaJpg(int Mode, const uint8_t* P) {
  switch (Mode) {
    case AlphaLumMask:
      return (P[0] | P[1] | P[2]) == 0 ? 255 : 0;
    case AlphaLumInverse:
    case AlphaLumInverse2:
      return static_cast<uint8_t>(TextureLuminance(P[2], P[1], P[0]));
    case AlphaMagentaKey:
      return IsMagenta(P) ? 255 : 0;
    case AlphaGradient:
      return static_cast<uint8_t>((TextureLuminance(P[2], P[1], P[0]) * 2) % 256);
    default:
      return 0;
  }
}

int TextureLuminance(int A, int B, int C) { return std::clamp((3 * A + 5 * B + 2 * C) / 10, 0, 255); }

int NextPowerOfTwo(int N) {
  for (int P = 1; P <= 512; P *= 2)
    if (P >= N) return P;
  return MaxTextureSide;
}

void ResizeToPowerOfTwo(TPixelBuffer& Pixels, int& Width, int& Height) {
  if (Pixels.empty() || Width < 1 || Height < 1) return;
  const int W = Width, H = Height;
  const int W2 = NextPowerOfTwo(W), H2 = NextPowerOfTwo(H);
  if (W2 == W && H2 == H) return;
  TPixelBuffer Out(static_cast<size_t>(W2) * H2 * 4 + TextureBufferSpare, 0);
  std::vector<int> Sx(static_cast<size_t>(W2));
  for (int X = 0; X < W2; ++X)
    Sx[X] = std::clamp(static_cast<int>(static_cast<double>(X + 1) / W2 * (W - 1)), 0, W - 1);
  uint8_t* Dst = Out.data();
  for (int Y = 0; Y < H2; ++Y) {
    const int Sy = std::clamp(static_cast<int>(static_cast<double>(Y + 1) / H2 * (H - 1)), 0, H - 1);
    const uint8_t* Row = Pixels.data() + static_cast<size_t>(Sy) * W * 4;
    for (int X = 0; X < W2; ++X, Dst += 4) std::copy_n(Row + static_cast<size_t>(Sx[X]) * 4, 4, Dst);
  }
  Pixels.swap(Out);
  Width = W2;
  Height = H2;
}

bool LoadJpgRgba(const std::string& FileName, int Mode, TPixelBuffer& Pixels, int& Width, int& Height) {
  NoImage(Pixels, Width, Height);
  TJpegImage Image;
  std::string Why;
  if (!DecodeJpegFile(FileName, Image, 4, &Why, TextureBufferSpare)) {
    ShowLoadError(JpegErrorText, FileName, Why);
    return false;
  }
  const size_t N = static_cast<size_t>(Image.Width) * Image.Height;
  uint8_t* P = Image.Pixels.data();
  for (size_t I = 0; I < N; ++I, P += 4) {
    P[3] = TextureAlphaJpg(Mode, P);
  }
  Pixels.swap(Image.Pixels);
  Width = Image.Width;
  Height = Image.Height;
  return true;
}

bool LoadBmpRgba(const std::string& FileName, TPixelBuffer& Pixels, int& Width, int& Height) {
  return ReadBmpRgba(FileName, AlphaOpaque, Pixels, Width, Height);
}

bool LoadBmpRgbaLum(const std::string& FileName, int Mode, TPixelBuffer& Pixels, int& Width, int& Height) {
  const bool Lum = Mode == AlphaLumMask || Mode == AlphaLumInverse || Mode == AlphaLumInverse2;
  return ReadBmpRgba(FileName, Lum ? Mode : AlphaOpaque, Pixels, Width, Height);
}

bool LoadBmpRgbaKey(const std::string& FileName, int Mode, TPixelBuffer& Pixels, int& Width, int& Height) {
  return ReadBmpRgba(FileName, Mode, Pixels, Width, Height);
}

bool LoadBmpTexture(const std::string& FileName, int Mode, TPixelBuffer& Pixels, int& Width, int& Height) {
  NoImage(Pixels, Width, Height);
  switch (Mode) {
    case AlphaLumMask:
    case AlphaLumInverse:
    case AlphaLumInverse2:
      return LoadBmpRgbaLum(FileName, Mode, Pixels, Width, Height);
    case AlphaMagentaKey:
    case AlphaGradient:
      return LoadBmpRgbaKey(FileName, Mode, Pixels, Width, Height);
    default:
      return LoadBmpRgba(FileName, Pixels, Width, Height);
  }
}

void TTextureS::LoadImages(const std::string& Dir) {
  for (int I = 1; I <= Count; ++I) LoadEntryImages(I, Dir);
}

// Only the name's own dot chooses the reader: a dot in the folder's path says
// nothing about the file, so it must not stop ".jpg" or ".bmp" being tried.
// A slot whose picture cannot be read stays empty with a message naming the
// file; whatever goes wrong, the other slots and entries still load.
void TTextureS::LoadEntryImages(int Entry, const std::string& Dir) {
  CheckRange(Entry, 1, MaxTextures, "texture entry");
  const std::string Folder = FolderOf(Dir);
  for (int S = 0; S < TextureSlotCount; ++S) {
    const TTextureSlot& Slot = Entries[Entry][S];
    TPixelBuffer Buffer;
    int W = 0, H = 0;
    std::string File = Folder + "/" + Slot.Name;
    const char* Failure = ImageErrorText;  // the reader's own text once it is chosen
    try {
      if (!Slot.Name.empty()) {
        if (!IsSafeChildName(Slot.Name)) {
          ShowUnsafeTextureName(Slot.Name);
        } else if (HasExtension(Slot.Name)) {
          if (const auto F = ResolveChildFile(Folder, Slot.Name)) {
            File = *F;
            const bool Jpg = ContainsJpgUpper(Slot.Name);
            Failure = Jpg ? JpegErrorText : BmpErrorText;
            if (Jpg)
              LoadJpgRgba(File, Slot.Mode, Buffer, W, H);
            else
              LoadBmpTexture(File, Slot.Mode, Buffer, W, H);
          } else {
            ReportNoFile(Folder, Slot.Name, ContainsJpgUpper(Slot.Name) ? JpegErrorText : BmpErrorText);
          }
        } else if (const auto Jpg = ResolveChildFile(Folder, Slot.Name + ".jpg")) {
          File = *Jpg;
          Failure = JpegErrorText;
          LoadJpgRgba(File, Slot.Mode, Buffer, W, H);
        } else if (const auto Bmp = ResolveChildFile(Folder, Slot.Name + ".bmp")) {
          File = *Bmp;
          Failure = BmpErrorText;
          LoadBmpTexture(File, Slot.Mode, Buffer, W, H);
        } else if (!ReportNoFile(Folder, Slot.Name + ".jpg", JpegErrorText)) {
          ReportNoFile(Folder, Slot.Name + ".bmp", BmpErrorText);
        }
      }
      ResizeToPowerOfTwo(Buffer, W, H);
    } catch (...) {
      NoImage(Buffer, W, H);
      ShowLoadError(Failure, File, FailureReason(std::current_exception()));
    }
    StoreImage(Entry, S, std::move(Buffer), W, H);
  }
}

namespace {
// The textures UploadTexture made and DeleteTextures has not deleted: the
// share group is one for the whole process.
std::unordered_set<TGLTexName>& MadeTextures() {
  static std::unordered_set<TGLTexName> Made;
  return Made;
}
}  // namespace

void DeleteTextures(const std::vector<TGLTexName>& Names) {
  std::vector<GLuint> Doomed;
  for (const TGLTexName N : Names)
    if (N != 0 && MadeTextures().erase(N) != 0) Doomed.push_back(N);
  if (!Doomed.empty()) glDeleteTextures(static_cast<GLsizei>(Doomed.size()), Doomed.data());
}

size_t LiveTextureCount() { return MadeTextures().size(); }

TGLTexName UploadTexture(const uint8_t* Pixels, int Width, int Height) {
  glEnable(GL_TEXTURE_2D);
  GLuint Name = 0;
  glGenTextures(1, &Name);
  glBindTexture(GL_TEXTURE_2D, Name);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  gluBuild2DMipmaps(GL_TEXTURE_2D, 4, Width, Height, GL_RGBA, GL_UNSIGNED_BYTE, Pixels);
  if (Name != 0) MadeTextures().insert(Name);
  return Name;
}

void TTextureS::UploadImages() {
  Touch();  // new GL names
  for (int I = 1; I <= Count; ++I)
    for (int S = 0; S < TextureSlotCount; ++S)
      if (!Pixels[I][S].empty()) Entries[I][S].TexName = UploadTexture(Pixels[I][S].data(), Width[I][S], Height[I][S]);
}
