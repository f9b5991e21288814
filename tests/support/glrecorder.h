// A back end that keeps the drawing code's calls for tests and benchmarks:
// TGLRecorder stores every primitive with the modelview matrix applied to
// its vertices and every other call by name; TGLRecording installs one while
// it lives.
#pragma once

#include <string>
#include <vector>

#include "view/ugldraw.h"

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
