// The GL calls of the drawing code go through one small interface, so that
// what a shape draws can be checked without pixels. TGLDirect sends each call
// to the current GL context; TGLCapture keeps a stretch of them so that it
// can be sent again from vertex arrays with the same result (tests keep them
// with a recorder of their own, support/glrecorder.h).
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

// A back end that sends nothing and ignores every call: a back end that
// wants only a few of the calls derives from it and overrides those.
class TGLDrawNothing : public IGLDraw {
public:
  void Begin(GLenum) override {}
  void End() override {}
  void Vertex3f(float, float, float) override {}
  void Normal3f(float, float, float) override {}
  void TexCoord2f(float, float) override {}
  void MultiTexCoord2f(GLenum, float, float) override {}
  void Color3f(float, float, float) override {}
  void Color4f(float, float, float, float) override {}
  void BindTexture(GLenum, GLuint) override {}
  void ActiveTexture(GLenum) override {}
  void MatrixMode(GLenum) override {}
  void PushMatrix() override {}
  void PopMatrix() override {}
  void LoadIdentity() override {}
  void Translatef(float, float, float) override {}
  void Rotatef(float, float, float, float) override {}
  void Scalef(float, float, float) override {}
  void Enable(GLenum) override {}
  void Disable(GLenum) override {}
  void BlendFunc(GLenum, GLenum) override {}
  void AlphaFunc(GLenum, float) override {}
  void DepthFunc(GLenum) override {}
  void DepthMask(bool) override {}
  void CullFace(GLenum) override {}
  void FrontFace(GLenum) override {}
  void ColorMask(bool, bool, bool, bool) override {}
  void StencilFunc(GLenum, int, GLuint) override {}
  void StencilOp(GLenum, GLenum, GLenum) override {}
  void LineWidth(float) override {}
  void TexEnvi(GLenum, GLenum, int) override {}
  void Clear(GLbitfield) override {}
  void ClearStencil(int) override {}
  void TexGeni(GLenum, GLenum, int) override {}
};

// The back end that the drawing code of the calling thread uses; TGLDirect
// unless another was installed on that thread.
IGLDraw& GLDraw();
// Installs Backend for the calling thread (nullptr restores the direct one)
// and returns the previous.
IGLDraw* SetGLDraw(IGLDraw* Backend);
// True while the calls go straight to the current GL context (no recording
// or other back end installed), so that GL objects such as display lists, or
// vertex arrays, may stand in for what the calls would send.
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
  // True when MultiTexCoord2f reaches the unit it names; otherwise every
  // unit's coordinates land on unit 0.
  static bool SendsUnitsApart();
  static bool CanSwitchUnits();

private:
  static TMultiTexCoord2fFn FMultiTexCoord;
  static TActiveTextureFn FActiveTexture;
};

// 4x4 column-major matrix, as GL keeps it.
using TGLMatrix = std::array<float, 16>;

// The matrix glRotatef multiplies by (column-major, in double), into R; false
// for an axis of length 0, which turns nothing.
bool GLRotationMatrix(float Deg, float X, float Y, float Z, std::array<double, 16>& R);

// Column-major 4 x 4 matrices in double, for following GL's matrices on the
// CPU: the identity, and A := A * B as glMultMatrix makes it.
using TGLMatrixD = std::array<double, 16>;
inline constexpr TGLMatrixD KGLIdentityD{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
void GLMultiplyRight(TGLMatrixD& A, const TGLMatrixD& B);
// Adds to Beyond[2k] and Beyond[2k + 1] whether the point Clip (x, y, z, w in
// clip space) lies beyond the planes k = w and k = -w of the view volume
// (k = x, y, z), by more than GL's rounding in float could move it.
void GLCountBeyondPlanes(const double Clip[4], int Beyond[6]);

// The modelview matrix followed in double through the matrix calls a back end
// gets, from a starting matrix. A call it cannot follow loses it: one on
// another matrix, a pop below the start, and an identity load unless the
// start is the whole modelview (Whole).
class TGLMatrixTrack {
public:
  explicit TGLMatrixTrack(const TGLMatrixD& Start = KGLIdentityD, bool Whole = false);
  // Starts again from Start alone, followed, on the modelview.
  void Restart(const TGLMatrixD& Start);
  void MatrixMode(GLenum Mode);
  void Push();
  void Pop();
  void LoadIdentity();
  void Translate(float X, float Y, float Z);
  void Rotate(float Deg, float X, float Y, float Z);
  void Scale(float X, float Y, float Z);
  const TGLMatrixD& Top() const { return FStack.back(); }
  bool Lost() const { return FLost; }
  bool Balanced() const { return FStack.size() == 1; }

private:
  std::vector<TGLMatrixD> FStack;
  bool FWhole, FLost = false, FOnModelview = true;
};

// Draws through Backend while it lives, then through the one before.
class TGLDrawScope {
public:
  explicit TGLDrawScope(IGLDraw* Backend) : FPrevious(SetGLDraw(Backend)) {}
  ~TGLDrawScope() { SetGLDraw(FPrevious); }
  TGLDrawScope(const TGLDrawScope&) = delete;
  TGLDrawScope& operator=(const TGLDrawScope&) = delete;

private:
  IGLDraw* FPrevious;
};

// Direct back end that leaves out each filled primitive (triangles, strips,
// fans, quads, polygons) whose every vertex lies beyond one plane of the
// view volume: GL would clip it whole and no fragment would come of it.
// Everything else goes to GL as sent, and what a primitive left out sets
// (normal, texture coordinates, colour) is still made current, in its order.
// It reads the projection when made and follows the modelview through its
// own calls from the one Start gives (GL's own when made); while it cannot
// follow it, it leaves nothing out.
class TGLViewCulling : public TGLDirect {
public:
  TGLViewCulling();
  void Start(const TGLMatrixD& Modelview) { FTrack.Restart(Modelview); }
  // The modelview GL had when this was made.
  const TGLMatrixD& Origin() const { return FOrigin; }
  void Begin(GLenum Mode) override;
  void End() override;
  void Vertex3f(float X, float Y, float Z) override;
  void Normal3f(float X, float Y, float Z) override;
  void TexCoord2f(float U, float V) override;
  void MultiTexCoord2f(GLenum Unit, float U, float V) override;
  void Color3f(float R, float G, float B) override;
  void Color4f(float R, float G, float B, float A) override;
  void MatrixMode(GLenum Mode) override;
  void PushMatrix() override;
  void PopMatrix() override;
  void LoadIdentity() override;
  void Translatef(float X, float Y, float Z) override;
  void Rotatef(float Deg, float X, float Y, float Z) override;
  void Scalef(float X, float Y, float Z) override;
  // The triangles of the primitives left out so far.
  size_t LeftOut() const { return FLeftOut; }

private:
  struct TCall {
    enum TKind : uint8_t { Vertex, Normal, TexCoord, MultiTexCoord, Colour3, Colour4 } Kind;
    GLenum Unit;
    float F[4];
  };
  bool FUsable = false, FInPrimitive = false;
  GLenum FMode = 0;
  TGLMatrixD FProjection{}, FOrigin{};
  TGLMatrixTrack FTrack{KGLIdentityD, true};
  std::vector<TCall> FCalls;
  int FBeyond[6] = {0, 0, 0, 0, 0, 0};
  size_t FVertices = 0, FLeftOut = 0;
};

// ---- captured drawing, sent again from vertex arrays ---------------------------

// A vertex of a captured stretch: position as sent, normal and unit-0
// texture coordinates. Its colour, where the stretch gave the vertex one of
// its own, is the entry of the same index in the colour block.
struct TGLCapturedVertex {
  float Pos[3];
  float Normal[3];
  float UV0[2];
};
using TGLCapturedColour = std::array<float, 4>;

// One step of a captured stretch. Triangles name a run of the vertex block
// and the path of their matrix (Translate, Rotate and Scale steps in a block
// of their own, applied to the stretch's starting matrix); with OwnColours
// their vertices carry colours, else the current colour holds.
struct TGLCapturedStep {
  enum TKind : uint8_t { Translate, Rotate, Scale, Bind, ActiveUnit, Colour, Triangles };
  TKind Kind = Translate;
  bool OwnColours = false;
  uint32_t A = 0, B = 0;  // Bind: target, name; ActiveUnit: unit; Triangles: first vertex, count
  uint32_t PathFirst = 0, PathCount = 0;  // Triangles: into the path block
  // Translate, Scale: x, y, z; Rotate: angle, axis; Colour: the colour;
  // Triangles with OwnColours: the colour current at their end.
  float F[4] = {0, 0, 0, 0};
};

// What a captured stretch leaves current: the last normal, texture
// coordinates and colour it sent.
struct TGLCapturedCurrent {
  float Normal[3] = {0, 0, 1};
  float UV0[2] = {0, 0}, UV1[2] = {0, 0};
  float Color[4] = {1, 1, 1, 1};
  bool HasColour = false;
};

// The blocks that captures append to and replays read: vertices, their
// colours, steps and matrix paths.
struct TGLCapturedBlock {
  std::vector<TGLCapturedVertex> Vertices;
  std::vector<TGLCapturedColour> Colours;
  std::vector<TGLCapturedStep> Steps, PathOps;
  void Clear();
  // Keeps the first entries of each block, dropping what came later.
  struct TMark {
    size_t Vertices = 0, Steps = 0, PathOps = 0;
  };
  TMark Mark() const { return {Vertices.size(), Steps.size(), PathOps.size()}; }
  void CutBack(const TMark& M);
};

// Capture back end: keeps the texture and colour calls and the primitives of
// a stretch of drawing as steps and vertices appended to the caller's
// blocks, fans and triangles both as triangles, each run with the path of
// its matrix, so that GLReplaySteps sends the same triangles under the same
// matrices again (fewer matrix changes: runs under equal paths follow each
// other without one). A
// stretch that the steps cannot reproduce (any other call or primitive, a
// vertex before its normal or texture coordinates, a primitive whose vertices
// take both colours of their own and the colour current before the stretch)
// is not replayable.
class TGLCapture : public IGLDraw {
public:
  explicit TGLCapture(TGLCapturedBlock& Block);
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

  // True when the steps reproduce everything the stretch sent and its
  // matrix pushes and pops are balanced.
  bool Replayable() const { return FReplayable && !FInPrimitive && FSaved.empty(); }
  const TGLCapturedCurrent& Current() const { return FCurrent; }

private:
  void Refuse() { FReplayable = false; }
  void Step(const TGLCapturedStep& S);
  void PathOp(TGLCapturedStep::TKind Kind, float A, float B, float C, float D);
  void CurrentPath(uint32_t& First, uint32_t& Count);
  TGLCapturedBlock& FBlock;
  size_t FFirstStep;
  std::vector<TGLCapturedStep> FPath;  // the current matrix's path
  std::vector<size_t> FSaved;          // path lengths at each push
  TGLCapturedCurrent FCurrent;
  bool FHasNormal = false, FHasUV0 = false;
  bool FReplayable = true, FInPrimitive = false;
  GLenum FMode = 0;
  size_t FPrimitiveStart = 0;
  bool FPrimitiveColoured = false;  // a colour call inside the primitive
  bool FOutsideColourUsed = false;  // a vertex took the colour current before the stretch
};

// Sends Count steps of Block from First again on the current context, the
// current matrix being the stretch's starting one (it stays so). A
// TGLArrayScope must point at Block. Unit 1 gets no coordinates from the
// arrays: replay only while it is off.
void GLReplaySteps(const TGLCapturedBlock& Block, size_t First, size_t Count);
// Makes Current current again after a replay: what sending the stretch
// immediately would have left.
void GLRestoreCurrent(const TGLCapturedCurrent& Current);
// True when some texture target is on for texture unit Unit (GL_TEXTURE0 + n)
// of the current context; only unit 0 exists without multitexturing.
bool GLTextureUnitOn(GLenum Unit);

// Turns the client arrays of a vertex block on for GLReplaySteps while it
// lives and puts the client array state back afterwards.
class TGLArrayScope {
public:
  TGLArrayScope();
  ~TGLArrayScope();
  TGLArrayScope(const TGLArrayScope&) = delete;
  TGLArrayScope& operator=(const TGLArrayScope&) = delete;
  // Points the arrays at Block (again after its blocks moved).
  void Point(const TGLCapturedBlock& Block);

private:
  const TGLCapturedVertex* FBase = nullptr;
  const TGLCapturedColour* FColours = nullptr;
};
