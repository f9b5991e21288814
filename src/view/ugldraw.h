// The GL calls of the drawing code go through one small interface, so that
// what a shape draws can be checked without pixels. TGLDirect sends each call
// to the current GL context; TGLRecorder keeps them, with the modelview matrix
// applied to every vertex, for tests.
#pragma once

#include <GL/gl.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "view/uvector.h"

class IGLDraw {
public:
  virtual ~IGLDraw() = default;
  // Primitives.
  virtual void Begin(GLenum Mode) = 0;
  virtual void End() = 0;
  virtual void Vertex3f(float X, float Y, float Z) = 0;
  virtual void Normal3f(float X, float Y, float Z) = 0;
  virtual void TexCoord2f(float U, float V) = 0;
  // Unit is GL_TEXTURE0 + n.
  virtual void MultiTexCoord2f(GLenum Unit, float U, float V) = 0;
  virtual void Color3f(float R, float G, float B) = 0;
  virtual void Color4f(float R, float G, float B, float A) = 0;
  // Textures.
  virtual void BindTexture(GLenum Target, GLuint Name) = 0;
  virtual void ActiveTexture(GLenum Unit) = 0;
  // Matrices (the current matrix mode).
  virtual void MatrixMode(GLenum Mode) = 0;
  virtual void PushMatrix() = 0;
  virtual void PopMatrix() = 0;
  virtual void LoadIdentity() = 0;
  virtual void Translatef(float X, float Y, float Z) = 0;
  virtual void Rotatef(float Deg, float X, float Y, float Z) = 0;
  virtual void Scalef(float X, float Y, float Z) = 0;
  // State.
  virtual void Enable(GLenum Cap) = 0;
  virtual void Disable(GLenum Cap) = 0;
  virtual void BlendFunc(GLenum Src, GLenum Dst) = 0;
  virtual void AlphaFunc(GLenum Func, float Ref) = 0;
  virtual void DepthFunc(GLenum Func) = 0;
  virtual void DepthMask(bool Write) = 0;
  virtual void CullFace(GLenum Mode) = 0;
  virtual void FrontFace(GLenum Mode) = 0;
  virtual void ColorMask(bool R, bool G, bool B, bool A) = 0;
  virtual void StencilFunc(GLenum Func, int Ref, GLuint Mask) = 0;
  virtual void StencilOp(GLenum Fail, GLenum ZFail, GLenum ZPass) = 0;
  virtual void LineWidth(float Width) = 0;
  virtual void TexEnvi(GLenum Target, GLenum Name, int Value) = 0;
  // --- frame clears and texture-coordinate generation (sky, shadows, sea) ---
  virtual void Clear(GLbitfield Mask) = 0;
  virtual void ClearStencil(int Value) = 0;
  virtual void TexGeni(GLenum Coord, GLenum Name, int Value) = 0;
};

// The back end that the drawing code uses; TGLDirect unless a test set another.
IGLDraw& GLDraw();
// Installs Backend (nullptr restores the direct one) and returns the previous.
IGLDraw* SetGLDraw(IGLDraw* Backend);
// True while the calls go straight to the current GL context (no recording
// or other back end installed), so that GL objects such as display lists may
// stand in for what the calls would send.
bool GLDrawIsDirect();

class TGLDirect : public IGLDraw {
public:
  void Begin(GLenum Mode) override;
  void End() override;
  void Vertex3f(float X, float Y, float Z) override;
  void Normal3f(float X, float Y, float Z) override;
  void TexCoord2f(float U, float V) override;
  void MultiTexCoord2f(GLenum Unit, float U, float V) override;
  void Color3f(float R, float G, float B) override;
  void Color4f(float R, float G, float B, float A) override;
  void BindTexture(GLenum Target, GLuint Name) override;
  void ActiveTexture(GLenum Unit) override;
  void MatrixMode(GLenum Mode) override;
  void PushMatrix() override;
  void PopMatrix() override;
  void LoadIdentity() override;
  void Translatef(float X, float Y, float Z) override;
  void Rotatef(float Deg, float X, float Y, float Z) override;
  void Scalef(float X, float Y, float Z) override;
  void Enable(GLenum Cap) override;
  void Disable(GLenum Cap) override;
  void BlendFunc(GLenum Src, GLenum Dst) override;
  void AlphaFunc(GLenum Func, float Ref) override;
  void DepthFunc(GLenum Func) override;
  void DepthMask(bool Write) override;
  void CullFace(GLenum Mode) override;
  void FrontFace(GLenum Mode) override;
  void ColorMask(bool R, bool G, bool B, bool A) override;
  void StencilFunc(GLenum Func, int Ref, GLuint Mask) override;
  void StencilOp(GLenum Fail, GLenum ZFail, GLenum ZPass) override;
  void LineWidth(float Width) override;
  void TexEnvi(GLenum Target, GLenum Name, int Value) override;
  void Clear(GLbitfield Mask) override;
  void ClearStencil(int Value) override;
  void TexGeni(GLenum Coord, GLenum Name, int Value) override;

  // Multitexture coordinates need the ARB entry point of the current context;
  // without it only unit 0 gets coordinates. Looked up once per context by the
  // GL view code.
  using TMultiTexCoord2fFn = void (*)(GLenum, GLfloat, GLfloat);
  using TActiveTextureFn = void (*)(GLenum);
  static void SetMultiTextureEntryPoints(TMultiTexCoord2fFn MultiTexCoord, TActiveTextureFn Active);

private:
  static TMultiTexCoord2fFn FMultiTexCoord;
  static TActiveTextureFn FActiveTexture;
};

// 4x4 column-major matrix, as GL keeps it.
using TGLMatrix = std::array<float, 16>;

// A recorded vertex: where it lands (modelview applied), with the normal,
// texture coordinates of units 0 and 1, colour and texture bound at the time.
struct TRecordedVertex {
  TVector3f Pos;      // after the modelview matrix
  TVector3f Local;    // as sent
  TVector3f Normal;   // as sent
  float U0 = 0, V0 = 0, U1 = 0, V1 = 0;
  std::array<float, 4> Color{1, 1, 1, 1};
  GLuint Texture = 0;  // bound on unit 0
};

struct TRecordedPrimitive {
  GLenum Mode = 0;
  std::vector<TRecordedVertex> Vertices;
};

// One recorded call that is not part of a primitive, e.g. "Enable 3042".
struct TRecordedCall {
  std::string Name;
  std::vector<double> Args;
};

class TGLRecorder : public IGLDraw {
public:
  TGLRecorder();
  void Begin(GLenum Mode) override;
  void End() override;
  void Vertex3f(float X, float Y, float Z) override;
  void Normal3f(float X, float Y, float Z) override;
  void TexCoord2f(float U, float V) override;
  void MultiTexCoord2f(GLenum Unit, float U, float V) override;
  void Color3f(float R, float G, float B) override;
  void Color4f(float R, float G, float B, float A) override;
  void BindTexture(GLenum Target, GLuint Name) override;
  void ActiveTexture(GLenum Unit) override;
  void MatrixMode(GLenum Mode) override;
  void PushMatrix() override;
  void PopMatrix() override;
  void LoadIdentity() override;
  void Translatef(float X, float Y, float Z) override;
  void Rotatef(float Deg, float X, float Y, float Z) override;
  void Scalef(float X, float Y, float Z) override;
  void Enable(GLenum Cap) override;
  void Disable(GLenum Cap) override;
  void BlendFunc(GLenum Src, GLenum Dst) override;
  void AlphaFunc(GLenum Func, float Ref) override;
  void DepthFunc(GLenum Func) override;
  void DepthMask(bool Write) override;
  void CullFace(GLenum Mode) override;
  void FrontFace(GLenum Mode) override;
  void ColorMask(bool R, bool G, bool B, bool A) override;
  void StencilFunc(GLenum Func, int Ref, GLuint Mask) override;
  void StencilOp(GLenum Fail, GLenum ZFail, GLenum ZPass) override;
  void LineWidth(float Width) override;
  void TexEnvi(GLenum Target, GLenum Name, int Value) override;
  void Clear(GLbitfield Mask) override;
  void ClearStencil(int Value) override;
  void TexGeni(GLenum Coord, GLenum Name, int Value) override;

  std::vector<TRecordedPrimitive> Primitives;
  std::vector<TRecordedCall> Calls;
  // Texture bound per unit (index 0 = GL_TEXTURE0), and the enabled caps.
  std::array<GLuint, 8> Bound{};
  bool IsEnabled(GLenum Cap) const;
  const TGLMatrix& Modelview() const { return FModelview.back(); }
  size_t ModelviewDepth() const { return FModelview.size(); }
  void Reset();

private:
  std::vector<TGLMatrix>& Stack();
  std::vector<TGLMatrix> FModelview, FProjection, FTexture;
  GLenum FMatrixMode = GL_MODELVIEW;
  GLenum FActiveUnit = 0;
  bool FInPrimitive = false;
  TRecordedVertex FCurrent;
  std::vector<GLenum> FEnabled;
};

// Records while it lives: installs a TGLRecorder as the back end and restores
// the previous one afterwards.
class TGLRecording {
public:
  TGLRecording() : FPrevious(SetGLDraw(&Recorder)) {}
  ~TGLRecording() { SetGLDraw(FPrevious); }
  TGLRecording(const TGLRecording&) = delete;
  TGLRecording& operator=(const TGLRecording&) = delete;
  TGLRecorder Recorder;

private:
  IGLDraw* FPrevious;
};
