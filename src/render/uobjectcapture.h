// The object pass's capture: a stretch of drawing (one cell's placed objects)
// kept as steps that set GL state and draws of triangles placed in the world
// by their matrices on the CPU, and the state of the pass as the loop would
// have it, sent to GL only where GL does not have it yet.
#pragma once

#include <GL/gl.h>

#include <array>
#include <cstdint>
#include <vector>

#include "view/ugldraw.h"

// The items of GL state a captured stretch may set.
enum class TGLItem : uint8_t {
  Blend,
  AlphaTest,
  CullFace,
  DepthTest,
  Texture2D,
  Lighting,
  Fog,
  BlendFunc,
  AlphaFunc,
  DepthFunc,
  DepthMask,
  CullFaceMode,
  FrontFace,
  Texture,  // bound to GL_TEXTURE_2D of unit 0
  Colour,
  Count
};
inline constexpr int KGLItems = static_cast<int>(TGLItem::Count);

// The value of one item: a cap's on (A), the enums (A, B), the alpha
// reference (F[0]), the depth mask (A), the texture name (A), the colour (F).
struct TGLItemValue {
  uint32_t A = 0, B = 0;
  float F[4] = {0, 0, 0, 0};
  bool operator==(const TGLItemValue& O) const;
};

// A vertex of the placed triangles: in the world, its normal turned as GL
// turns it for the cell's matrix.
struct TPlacedVertex {
  float Pos[3];
  float Normal[3];
  float UV[2];
};
static_assert(sizeof(TPlacedVertex) == 32);

struct TObjectStep {
  enum TKind : uint8_t { Set, Draw } Kind = Set;
  TGLItem Item = TGLItem::Blend;  // Set
  bool OwnColours = false;        // Draw: the vertices carry their colours
  TGLItemValue Value;             // Set
  uint32_t First = 0, Count = 0;  // Draw: a run of the block's indices
  uint32_t Batch = 0;             // Draw: its batch in the block
};

// The corners of one batch of primitives: those GL gets as one draw when
// they are sent one by one (of one mode, with nothing but vertex values
// between them).
struct TObjectBatch {
  float Lo[3] = {0, 0, 0}, Hi[3] = {0, 0, 0};
  bool Bounded = false;
  uint32_t FirstVertex = 0, Vertices = 0;  // its corners in the block
};

// What captures append to: the placed vertices with a colour each, the
// indices of their triangles, and the steps.
struct TObjectBlock {
  std::vector<TPlacedVertex> Vertices;
  std::vector<float> Colours;  // 4 a vertex
  // The triangles: a quad split along (0, 2), as GL splits a batch that lies
  // within the view volume; in ClipIndices, entry for entry, along (1, 3), as
  // it splits a batch of which it clips something.
  std::vector<uint32_t> Indices, ClipIndices;
  std::vector<TObjectStep> Steps;
  std::vector<TObjectBatch> Batches;
  struct TMark {
    size_t Vertices = 0, Indices = 0, Steps = 0, Batches = 0;
  };
  TMark Mark() const { return {Vertices.size(), Indices.size(), Steps.size(), Batches.size()}; }
  void CutBack(const TMark& M);
};

// Capture back end: keeps the state calls of a stretch as Set steps and its
// filled primitives (triangles, fans, quads) as
// Draw steps of triangles, their corners placed by the matrix they were sent under, from
// the starting matrix Start. A primitive of one colour of its own sets the
// colour and draws without colours. A stretch the steps cannot reproduce
// (another call, primitive or texture unit, a vertex before its normal or
// texture coordinates, a colour from before the stretch beside colours of
// its own, an unbalanced or lost matrix) is not replayable.
class TObjectCapture : public IGLDraw {
public:
  TObjectCapture(TObjectBlock& Block, const TGLMatrixD& Start);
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

  bool Replayable() const { return FReplayable && !FInPrimitive && FTrack.Balanced() && !FTrack.Lost(); }
  // The least and greatest placed corner; false when nothing was drawn.
  bool Bounds(float Lo[3], float Hi[3]) const;
  size_t Triangles() const { return FTriangles; }
  // The normal and texture coordinates the stretch left current, where it sent them.
  bool HasNormal() const { return FHasNormal; }
  bool HasUV() const { return FHasUV; }
  const float* Normal() const { return FNormal; }
  const float* UV() const { return FUV; }

  // The cap's item; false for a cap the steps do not keep.
  static bool CapItem(GLenum Cap, TGLItem& Item);

private:
  void Refuse() { FReplayable = false; }
  void Set(TGLItem Item, const TGLItemValue& V);
  void Cap(GLenum Cap, bool On);
  void Draw(bool OwnColours, uint32_t First, uint32_t Count);
  TObjectBlock& FBlock;
  TGLMatrixTrack FTrack;
  size_t FFirstStep;
  // What the stretch set of each item so far (so that it sets nothing twice).
  std::array<bool, KGLItems> FSetHere{};
  std::array<TGLItemValue, KGLItems> FValueHere{};
  bool FReplayable = true, FInPrimitive = false;
  GLenum FMode = 0;
  // The batch the next primitive of FBatchMode joins, while one is open.
  bool FBatchOpen = false;
  GLenum FBatchMode = 0;
  double FBatchLo[3] = {0, 0, 0}, FBatchHi[3] = {0, 0, 0};
  void CloseBatch() { FBatchOpen = false; }
  struct TSent {
    float Pos[3];
    float Normal[3];
    float UV[2];
    float Colour[4];
    bool OwnColour;
  };
  std::vector<TSent> FPrimitive;
  float FNormal[3] = {0, 0, 1}, FUV[2] = {0, 0}, FColour[4] = {1, 1, 1, 1};
  bool FHasNormal = false, FHasUV = false, FHasColour = false;
  double FLo[3] = {1e300, 1e300, 1e300}, FHi[3] = {-1e300, -1e300, -1e300};
  size_t FTriangles = 0;
};

// The pass's GL state: what the loop would have set of each item by now
// (wanted) and what GL has (sent, or not known). Sync sends the wanted
// values GL does not have, through the current back end.
class TGLStateRun {
public:
  void Want(TGLItem Item, const TGLItemValue& V);
  // GL got V for Item by a call of its own.
  void Sent(TGLItem Item, const TGLItemValue& V);
  // What GL has of Item is no longer known.
  void Forget(TGLItem Item);
  bool InSync() const { return FDirty == 0; }
  void Sync();
  // Nothing known of GL or wanted.
  void Reset();

private:
  std::array<TGLItemValue, KGLItems> FWanted{}, FHas{};
  uint32_t FWantedSet = 0, FKnown = 0, FDirty = 0;
};
static_assert(KGLItems <= 32);

// Sends every state call it gets to GL and tells Run what GL got.
// TBase is TGLDirect or TGLViewCulling.
template <class TBase>
class TGLStateFollower : public TBase {
public:
  explicit TGLStateFollower(TGLStateRun& Run) : FRun(Run) {}
  void Enable(GLenum Cap) override {
    TBase::Enable(Cap);
    Note(Cap, true);
  }
  void Disable(GLenum Cap) override {
    TBase::Disable(Cap);
    Note(Cap, false);
  }
  void BlendFunc(GLenum Src, GLenum Dst) override {
    TBase::BlendFunc(Src, Dst);
    TGLItemValue V;
    V.A = Src;
    V.B = Dst;
    FRun.Sent(TGLItem::BlendFunc, V);
  }
  void AlphaFunc(GLenum Func, float Ref) override {
    TBase::AlphaFunc(Func, Ref);
    TGLItemValue V;
    V.A = Func;
    V.F[0] = Ref;
    FRun.Sent(TGLItem::AlphaFunc, V);
  }
  void DepthFunc(GLenum Func) override {
    TBase::DepthFunc(Func);
    TGLItemValue V;
    V.A = Func;
    FRun.Sent(TGLItem::DepthFunc, V);
  }
  void DepthMask(bool Write) override {
    TBase::DepthMask(Write);
    TGLItemValue V;
    V.A = Write ? 1 : 0;
    FRun.Sent(TGLItem::DepthMask, V);
  }
  void CullFace(GLenum Mode) override {
    TBase::CullFace(Mode);
    TGLItemValue V;
    V.A = Mode;
    FRun.Sent(TGLItem::CullFaceMode, V);
  }
  void FrontFace(GLenum Mode) override {
    TBase::FrontFace(Mode);
    TGLItemValue V;
    V.A = Mode;
    FRun.Sent(TGLItem::FrontFace, V);
  }
  void ActiveTexture(GLenum Unit) override {
    TBase::ActiveTexture(Unit);
    FUnit0 = Unit == 0x84C0;  // GL_TEXTURE0
  }
  void BindTexture(GLenum Target, GLuint Name) override {
    TBase::BindTexture(Target, Name);
    if (Target != GL_TEXTURE_2D) return;
    if (!FUnit0) {
      FRun.Forget(TGLItem::Texture);
      return;
    }
    TGLItemValue V;
    V.A = Name;
    FRun.Sent(TGLItem::Texture, V);
  }
  void Color3f(float R, float G, float B) override {
    TBase::Color3f(R, G, B);
    Colour(R, G, B, 1);
  }
  void Color4f(float R, float G, float B, float A) override {
    TBase::Color4f(R, G, B, A);
    Colour(R, G, B, A);
  }
  void Normal3f(float X, float Y, float Z) override {
    TBase::Normal3f(X, Y, Z);
    Normal = {X, Y, Z};
    HasNormal = true;
  }
  void TexCoord2f(float U, float V) override {
    TBase::TexCoord2f(U, V);
    UV = {U, V};
    HasUV = true;
  }
  void MultiTexCoord2f(GLenum Unit, float U, float V) override {
    TBase::MultiTexCoord2f(Unit, U, V);
    if (Unit == 0x84C0 || !TGLDirect::SendsUnitsApart()) {
      UV = {U, V};
      HasUV = true;
    }
  }
  // The normal and texture coordinates last sent through it.
  std::array<float, 3> Normal{0, 0, 1};
  std::array<float, 2> UV{0, 0};
  bool HasNormal = false, HasUV = false;

private:
  void Note(GLenum Cap, bool On) {
    TGLItem Item;
    if (!TObjectCapture::CapItem(Cap, Item)) return;
    TGLItemValue V;
    V.A = On ? 1 : 0;
    FRun.Sent(Item, V);
  }
  void Colour(float R, float G, float B, float A) {
    TGLItemValue V;
    V.F[0] = R;
    V.F[1] = G;
    V.F[2] = B;
    V.F[3] = A;
    FRun.Sent(TGLItem::Colour, V);
  }
  TGLStateRun& FRun;
  bool FUnit0 = true;
};

// A back end that sends nothing and makes the state calls it gets wanted in
// Run: the loop's own calls between cells, sent only where they matter.
// It keeps the items of TGLItem alone (other caps, textures and the rest are
// dropped): for the cell state and the pass's own calls.
class TGLStateWish : public TGLDrawNothing {
public:
  explicit TGLStateWish(TGLStateRun& Run) : FRun(Run) {}
  void Color3f(float R, float G, float B) override { Color4f(R, G, B, 1); }
  void Color4f(float R, float G, float B, float A) override;
  void Enable(GLenum Cap) override;
  void Disable(GLenum Cap) override;
  void BlendFunc(GLenum Src, GLenum Dst) override;
  void AlphaFunc(GLenum Func, float Ref) override;
  void DepthFunc(GLenum Func) override;
  void DepthMask(bool Write) override;
  void CullFace(GLenum Mode) override;
  void FrontFace(GLenum Mode) override;

private:
  TGLStateRun& FRun;
};
