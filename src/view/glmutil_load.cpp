// The three uploaders: read the image first, so that a file that yields no
// image leaves no new texture name behind, then bind, set the filters and
// upload on the current GL context.
#include <GL/gl.h>
#include <GL/glu.h>

#include <filesystem>
#include <system_error>

#include "view/glmutil.h"

namespace {

bool OwnNameHasDot(const std::string& FileName) {
  const size_t Sep = FileName.find_last_of("/\\");
  return FileName.find('.', Sep == std::string::npos ? 0 : Sep + 1) != std::string::npos;
}

enum class TUpload { Plain, Mipmapped, WithAlpha };

// Binds TexName or a new name and returns it.
GLuint BindName(TGLTexName TexName) {
  GLuint Name = TexName;
  if (Name == 0) glGenTextures(1, &Name);
  glBindTexture(GL_TEXTURE_2D, Name);
  return Name;
}

// A load that read no image: the name passed in is bound as it is; without
// one, nothing is created and no texture stays bound.
TGLTexName NoImage(TGLTexName TexName) {
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, TexName);
  return 0;
}

TGLTexName Upload(TUpload Kind, const TPixelBuffer& Buffer, int Width, int Height, TGLTexName TexName) {
  glEnable(GL_TEXTURE_2D);
  const GLuint Name = BindName(TexName);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  switch (Kind) {
    case TUpload::Plain:
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
      break;
    case TUpload::Mipmapped:
      // The magnification filter stays what the texture had (linear for a new one).
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);
      gluBuild2DMipmaps(GL_TEXTURE_2D, 4, Width, Height, GL_RGBA, GL_UNSIGNED_BYTE, Buffer.data());
      return Name;
    case TUpload::WithAlpha:
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
      break;
  }
  // The size as read: no resampling to powers of two.
  glTexImage2D(GL_TEXTURE_2D, 0, 4, Width, Height, 0, GL_RGBA, GL_UNSIGNED_BYTE, Buffer.data());
  return Name;
}

TGLTexName LoadWith(TUpload Kind, const std::string& FileName, TGLTexName TexName, int32_t Mode, std::string* Why) {
  TPixelBuffer Buffer;
  int Width = 0, Height = 0;
  if (!ReadTextureImage(FileName, Mode, Buffer, Width, Height, Why)) return NoImage(TexName);
  TransformImage(Buffer, Width, Height, TransformKind(Mode));
  return Upload(Kind, Buffer, Width, Height, TexName);
}

}  // namespace

TGLTexName LoadTexture(const std::string& FileName, TGLTexName TexName, int32_t Mode, std::string* Why) {
  return LoadWith(TUpload::Plain, FileName, TexName, Mode, Why);
}

TGLTexName LoadTextureMipmapped(const std::string& FileName, TGLTexName TexName, int32_t Mode, std::string* Why) {
  return LoadWith(TUpload::Mipmapped, FileName, TexName, Mode, Why);
}

TGLTexName LoadTextureWithAlpha(const std::string& FileName, const std::string& AlphaFileName, TGLTexName TexName,
                                int32_t Mode, std::string* Why) {
  if (!NamesJpeg(FileName) && !NamesBmp(FileName) && OwnNameHasDot(FileName)) return 0;
  // A name that is there but no regular file goes on to the reader, which says what it is.
  std::error_code Ec;
  if (FindImageFile(FileName).empty() && !std::filesystem::exists(std::filesystem::symlink_status(FileName, Ec)))
    return 0;
  TPixelBuffer Buffer;
  int Width = 0, Height = 0;
  if (!ReadTextureImage(FileName, Mode, Buffer, Width, Height, Why)) return NoImage(TexName);
  // A missing alpha image or one of another size keeps the rule's alpha.
  if (!AlphaFileName.empty()) ReadBmpAlphaChannel(AlphaFileName, Buffer, Width, Height, BmpBottomUp(Mode), Why);
  TransformImage(Buffer, Width, Height, TransformKind(Mode));
  return Upload(TUpload::WithAlpha, Buffer, Width, Height, TexName);
}
