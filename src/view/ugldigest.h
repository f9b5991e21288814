// A back end that draws nothing and keeps a digest of every call sent to it
// with its arguments, so that a caller can tell whether drawing something
// again would send exactly what it sent last time.
#pragma once

#include <bit>
#include <cstdint>

#include "view/ugldraw.h"

class TGLDigest : public IGLDraw {
public:
  void Begin(GLenum Mode) override { Fold(1, Mode); }
  void End() override { Fold(2); }
  void Vertex3f(float X, float Y, float Z) override { Fold(3, X, Y, Z); }
  void Normal3f(float X, float Y, float Z) override { Fold(4, X, Y, Z); }
  void TexCoord2f(float U, float V) override { Fold(5, U, V); }
  void MultiTexCoord2f(GLenum Unit, float U, float V) override { Fold(6, Unit, U, V); }
  void Color3f(float R, float G, float B) override { Fold(7, R, G, B); }
  void Color4f(float R, float G, float B, float A) override { Fold(8, R, G, B, A); }
  void BindTexture(GLenum Target, GLuint Name) override { Fold(9, Target, Name); }
  void ActiveTexture(GLenum Unit) override { Fold(10, Unit); }
  void MatrixMode(GLenum Mode) override { Fold(11, Mode); }
  void PushMatrix() override { Fold(12); }
  void PopMatrix() override { Fold(13); }
  void LoadIdentity() override { Fold(14); }
  void Translatef(float X, float Y, float Z) override { Fold(15, X, Y, Z); }
  void Rotatef(float Deg, float X, float Y, float Z) override { Fold(16, Deg, X, Y, Z); }
  void Scalef(float X, float Y, float Z) override { Fold(17, X, Y, Z); }
  void Enable(GLenum Cap) override { Fold(18, Cap); }
  void Disable(GLenum Cap) override { Fold(19, Cap); }
  void BlendFunc(GLenum Src, GLenum Dst) override { Fold(20, Src, Dst); }
  void AlphaFunc(GLenum Func, float Ref) override { Fold(21, Func, Ref); }
  void DepthFunc(GLenum Func) override { Fold(22, Func); }
  void DepthMask(bool Write) override { Fold(23, Write); }
  void CullFace(GLenum Mode) override { Fold(24, Mode); }
  void FrontFace(GLenum Mode) override { Fold(25, Mode); }
  void ColorMask(bool R, bool G, bool B, bool A) override { Fold(26, R, G, B, A); }
  void StencilFunc(GLenum Func, int Ref, GLuint Mask) override { Fold(27, Func, Ref, Mask); }
  void StencilOp(GLenum Fail, GLenum ZFail, GLenum ZPass) override { Fold(28, Fail, ZFail, ZPass); }
  void LineWidth(float Width) override { Fold(29, Width); }
  void TexEnvi(GLenum Target, GLenum Name, int Value) override { Fold(30, Target, Name, Value); }
  void Clear(GLbitfield Mask) override { Fold(31, Mask); }
  void ClearStencil(int Value) override { Fold(32, Value); }
  void TexGeni(GLenum Coord, GLenum Name, int Value) override { Fold(33, Coord, Name, Value); }

  // Folds a value of the caller's own (a size, a flag) into the digest.
  void Add(uint64_t Value) { Word(Value); }
  uint64_t Value() const { return FHash; }

private:
  // FNV-1a over whole words; floats by their bits, so that -0 and 0 and
  // every rounding step count as different.
  void Word(uint64_t W) {
    FHash ^= W;
    FHash *= 0x100000001b3ULL;
  }
  static uint64_t Bits(float F) { return std::bit_cast<uint32_t>(F); }
  static uint64_t Bits(bool V) { return V ? 1 : 0; }
  static uint64_t Bits(int V) { return static_cast<uint32_t>(V); }
  static uint64_t Bits(unsigned V) { return V; }
  template <class... T>
  void Fold(uint64_t Tag, T... Args) {
    Word(Tag);
    (Word(Bits(Args)), ...);
  }
  uint64_t FHash = 0xcbf29ce484222325ULL;
};
