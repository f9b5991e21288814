// The object pass's capture back end and its state run.
#include "render/uobjectcapture.h"

#include "render/uglcalls.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdlib>

#ifndef GL_TEXTURE0
// Defined here only where the GL header lacks it, so MultiTexCoord2f can compare a unit against
// it.
#define GL_TEXTURE0 0x84C0
#endif

// Values match when both integer words agree and all four floats agree byte for byte. Because
// memcmp compares bits, 0.0 and -0.0 differ, while a NaN equals an identical NaN.
bool TGLItemValue::operator==(const TGLItemValue& O) const {
  return A == O.A && B == O.B && std::memcmp(F, O.F, sizeof F) == 0;
}

// Rolls the block back to a mark. Colours take four floats per vertex, so their size follows from
// the vertex count. Clip indices are cut to the plain index count because End pushes one of each
// per corner.
void TObjectBlock::CutBack(const TMark& M) {
  Vertices.resize(M.Vertices);
  Colours.resize(M.Vertices * 4);
  Indices.resize(M.Indices);
  ClipIndices.resize(M.Indices);
  Steps.resize(M.Steps);
  Batches.resize(M.Batches);
}

namespace {


// Builds a value for items carried in the integer words, such as a cap's 1 or 0, a function enum
// or a texture name.
TGLItemValue Value(uint32_t A, uint32_t B = 0) {
  TGLItemValue V;
  V.A = A;
  V.B = B;
  return V;
}

// Colour items carry their four components in F, so two colours compare by all four.
TGLItemValue ColourValue(float R, float G, float B, float A) {
  TGLItemValue V;
  V.F[0] = R;
  V.F[1] = G;
  V.F[2] = B;
  V.F[3] = A;
  return V;
}

// Items that are not capabilities map to 0, and CapItem never treats 0 as a match.
GLenum CapOf(TGLItem Item) {
  switch (Item) {
    case TGLItem::Blend: return GL_BLEND;
    case TGLItem::AlphaTest: return GL_ALPHA_TEST;
    case TGLItem::CullFace: return GL_CULL_FACE;
    case TGLItem::DepthTest: return GL_DEPTH_TEST;
    case TGLItem::Texture2D: return GL_TEXTURE_2D;
    case TGLItem::Lighting: return GL_LIGHTING;
    case TGLItem::Fog: return GL_FOG;
    default: return 0;
  }
}

}  // namespace

// ---- capture ---------------------------------------------------------------------

TObjectCapture::TObjectCapture(TObjectBlock& Block, const TGLMatrixD& Start)
    : FBlock(Block), FTrack(Start), FFirstStep(Block.Steps.size()) {}

// Scans all KGLItems items for the one whose capability enum is Cap. TGLStateWish uses it too, so
// both sides map caps the same way.
bool TObjectCapture::CapItem(GLenum Cap, TGLItem& Item) {
  for (int I = 0; I < KGLItems; ++I)
    if (CapOf(static_cast<TGLItem>(I)) == Cap && Cap != 0) {
      Item = static_cast<TGLItem>(I);
      return true;
    }
  return false;
}

// Inside Begin/End a state change is refused. Outside, it is recorded as a step unless it repeats
// what this capture already set there, so two Enable(GL_BLEND) in a row give one step.
void TObjectCapture::Set(TGLItem Item, const TGLItemValue& V) {
  if (FInPrimitive) {
    Refuse();
    return;
  }
  const auto I = static_cast<size_t>(Item);
  // What the stretch set itself is what GL has there.
  if (FSetHere[I] && FValueHere[I] == V) return;
  // A state call ends GL's batch; a colour is a vertex value.
  if (Item != TGLItem::Colour) CloseBatch();
  FSetHere[I] = true;
  FValueHere[I] = V;
  TObjectStep S;
  S.Kind = TObjectStep::Set;
  S.Item = Item;
  S.Value = V;
  FBlock.Steps.push_back(S);
}

// Only caps with an item can be replayed as steps; any other cap is refused.
void TObjectCapture::Cap(GLenum Cap, bool On) {
  TGLItem Item;
  if (!CapItem(Cap, Item)) {
    Refuse();
    return;
  }
  Set(Item, Value(On ? 1 : 0));
}

// Adds a draw of Count indices from First, counting Count / 3 triangles. A draw extends the
// previous step when that step belongs to this capture (past FFirstStep), uses the same colour
// source, ends where this one starts and is in the newest batch. For example, 0..6 followed by
// 6..12 becomes one step of 12.
void TObjectCapture::Draw(bool OwnColours, uint32_t First, uint32_t Count) {
  if (Count == 0) return;
  FTriangles += Count / 3;
  // Runs that nothing separates are one.
  if (FBlock.Steps.size() > FFirstStep) {
    TObjectStep& P = FBlock.Steps.back();
    if (P.Kind == TObjectStep::Draw && P.OwnColours == OwnColours && P.First + P.Count == First &&
        P.Batch + 1 == FBlock.Batches.size()) {
      P.Count += Count;
      return;
    }
  }
  TObjectStep S;
  S.Kind = TObjectStep::Draw;
  S.OwnColours = OwnColours;
  S.First = First;
  S.Count = Count;
  // Draw is reached from End after Begin has opened or kept a batch, so the newest batch is the
  // one these indices belong to.
  S.Batch = static_cast<uint32_t>(FBlock.Batches.size() - 1);
  FBlock.Steps.push_back(S);
}

// Only triangles, fans and quads are captured. A new batch starts when none is open or the mode
// changes. It records where its vertices begin, and its bounds start empty (low above high) for
// End to widen.
void TObjectCapture::Begin(GLenum Mode) {
  if (FInPrimitive || (Mode != GL_TRIANGLES && Mode != GL_TRIANGLE_FAN && Mode != GL_QUADS)) Refuse();
  FInPrimitive = true;
  FMode = Mode;
  FPrimitive.clear();
  if (!FBatchOpen || FBatchMode != Mode) {
    FBatchOpen = true;
    FBatchMode = Mode;
    FBlock.Batches.emplace_back().FirstVertex = static_cast<uint32_t>(FBlock.Vertices.size());
    for (int K = 0; K < 3; ++K) {
      FBatchLo[K] = 1e300;
      FBatchHi[K] = -1e300;
    }
  }
}

// A vertex takes the current normal, UV and colour. One sent before a normal and a UV are set is
// refused, since the placed vertex needs both.
void TObjectCapture::Vertex3f(float X, float Y, float Z) {
  if (!FInPrimitive || !FHasNormal || !FHasUV) {
    Refuse();
    return;
  }
  TSent V{};
  V.Pos[0] = X;
  V.Pos[1] = Y;
  V.Pos[2] = Z;
  std::copy(FNormal, FNormal + 3, V.Normal);
  std::copy(FUV, FUV + 2, V.UV);
  std::copy(FColour, FColour + 4, V.Colour);
  V.OwnColour = FHasColour;
  FPrimitive.push_back(V);
}

void TObjectCapture::End() {
  if (!FInPrimitive) {
    Refuse();
    return;
  }
  FInPrimitive = false;
  // A quad becomes the triangles (0, 1, 2) and (0, 2, 3), as GL splits the
  // quads sent one by one in a batch it clips nothing of, and (0, 1, 3),
  // (1, 2, 3), as it splits them in a batch it clips (a quad that is not
  // flat folds along that diagonal); a fan the triangles around its first
  // corner.
  std::vector<uint32_t> Corners;
  const size_t N = FPrimitive.size();
  std::vector<uint32_t> ClipCorners;
  if (FMode == GL_QUADS) {
    // Quads are taken four vertices at a time; a trailing group of fewer than four gives no
    // corners. With 8 vertices, Q takes 0 and 4.
    for (size_t Q = 0; Q + 3 < N; Q += 4) {
      for (size_t K : {Q, Q + 1, Q + 2, Q, Q + 2, Q + 3}) Corners.push_back(static_cast<uint32_t>(K));
      for (size_t K : {Q, Q + 1, Q + 3, Q + 1, Q + 2, Q + 3}) ClipCorners.push_back(static_cast<uint32_t>(K));
    }
  } else if (FMode == GL_TRIANGLE_FAN) {
    // A fan of N vertices gives N - 2 triangles. For 5 these are (0,1,2), (0,2,3) and (0,3,4).
    for (size_t K = 2; K < N; ++K)
      for (size_t V : {size_t{0}, K - 1, K}) Corners.push_back(static_cast<uint32_t>(V));
  } else {
    // A trailing partial triangle is dropped, so 7 vertices give 6 corners.
    for (size_t K = 0; K < N / 3 * 3; ++K) Corners.push_back(static_cast<uint32_t>(K));
  }
  // The colours the corners take: all from before the stretch, all one
  // colour of its own (set, then drawn without colours), or each its own.
  bool Inherited = false, Own = false, OneColour = true;
  for (uint32_t K : Corners) {
    const TSent& V = FPrimitive[K];
    (V.OwnColour ? Own : Inherited) = true;
    // Each corner's colour is compared with the first corner's.
    if (std::memcmp(V.Colour, FPrimitive[Corners[0]].Colour, sizeof V.Colour) != 0) OneColour = false;
  }
  // A primitive that mixes corners with their own colour and corners with the inherited colour is
  // refused.
  if (Own && Inherited) Refuse();
  if (Corners.empty()) {
    // Nothing drawn; what it made current stays so.
    if (FHasColour) Set(TGLItem::Colour, ColourValue(FColour[0], FColour[1], FColour[2], FColour[3]));
    return;
  }
  // Per-vertex colours are used only when the own colours differ. A single own colour becomes a
  // Colour step, and the draw then uses the current colour.
  const bool PerVertex = Own && !OneColour;
  if (Own && OneColour) {
    const float* C = FPrimitive[Corners[0]].Colour;
    Set(TGLItem::Colour, ColourValue(C[0], C[1], C[2], C[3]));
  }
  // The corners placed by the current matrix, each sent once.
  const TGLMatrixD& M = FTrack.Top();
  // Normals go through the normal matrix derived from M, not through M itself.
  const std::array<double, 9> NM = GLNormalMatrix(M);
  // Corner K becomes index Base + K. Every vertex sent is placed, even one that no corner uses.
  const auto Base = static_cast<uint32_t>(FBlock.Vertices.size());
  for (const TSent& In : FPrimitive) {
    TPlacedVertex Out;
    for (int Row = 0; Row < 3; ++Row) {
      // M is indexed column-major, as GL lays it out. A translation by (1,2,3) has M[12..14] =
      // 1,2,3 and moves (0,0,0) to (1,2,3).
      const double W = M[Row] * In.Pos[0] + M[4 + Row] * In.Pos[1] + M[8 + Row] * In.Pos[2] + M[12 + Row];
      Out.Pos[Row] = static_cast<float>(W);
      // FLo/FHi bound the whole capture for Bounds; FBatchLo/FBatchHi bound only this batch.
      FLo[Row] = std::min(FLo[Row], W);
      FHi[Row] = std::max(FHi[Row], W);
      FBatchLo[Row] = std::min(FBatchLo[Row], W);
      FBatchHi[Row] = std::max(FBatchHi[Row], W);
      Out.Normal[Row] = static_cast<float>(NM[Row * 3] * In.Normal[0] + NM[Row * 3 + 1] * In.Normal[1] +
                                           NM[Row * 3 + 2] * In.Normal[2]);
    }
    Out.UV[0] = In.UV[0];
    Out.UV[1] = In.UV[1];
    FBlock.Vertices.push_back(Out);
    FBlock.Colours.insert(FBlock.Colours.end(), In.Colour, In.Colour + 4);
  }
  TObjectBatch& Batch = FBlock.Batches.back();
  // Recounted after each primitive, so the count covers every vertex appended since the batch's
  // Begin.
  Batch.Vertices = static_cast<uint32_t>(FBlock.Vertices.size()) - Batch.FirstVertex;
  Batch.Bounded = true;
  for (int K = 0; K < 3; ++K) {
    // The negated comparisons also catch NaN. A batch is unbounded if any coordinate's size
    // reaches 1e6, and its box is widened by 1e-3 on each side.
    if (!(std::fabs(FBatchLo[K]) < 1e6) || !(std::fabs(FBatchHi[K]) < 1e6)) Batch.Bounded = false;
    Batch.Lo[K] = static_cast<float>(FBatchLo[K] - 1e-3);
    Batch.Hi[K] = static_cast<float>(FBatchHi[K] + 1e-3);
  }
  const auto First = static_cast<uint32_t>(FBlock.Indices.size());
  for (uint32_t K : Corners) FBlock.Indices.push_back(Base + K);
  // Quads take their clip split here; other modes repeat the plain corners.
  for (uint32_t K : (ClipCorners.empty() ? Corners : ClipCorners)) FBlock.ClipIndices.push_back(Base + K);
  Draw(PerVertex, First, static_cast<uint32_t>(Corners.size()));
  if (PerVertex) {
    // GL leaves the colour open after a colour array: the one current now.
    FSetHere[static_cast<size_t>(TGLItem::Colour)] = false;
  }
  // After a primitive with its own colours, the last colour given is set again, since GL keeps the
  // last glColor current after glEnd.
  if (Own) Set(TGLItem::Colour, ColourValue(FColour[0], FColour[1], FColour[2], FColour[3]));
}

void TObjectCapture::Normal3f(float X, float Y, float Z) {
  FNormal[0] = X;
  FNormal[1] = Y;
  FNormal[2] = Z;
  FHasNormal = true;
}

void TObjectCapture::TexCoord2f(float U, float V) {
  FUV[0] = U;
  FUV[1] = V;
  FHasUV = true;
}

// As the direct back end sends them: without units apart every unit's
// coordinates are unit 0's.
void TObjectCapture::MultiTexCoord2f(GLenum Unit, float U, float V) {
  // Units other than 0 are refused only when the direct back end sends units apart.
  if (Unit == GL_TEXTURE0 || !TGLDirect::SendsUnitsApart())
    TexCoord2f(U, V);
  else
    Refuse();
}

void TObjectCapture::Color3f(float R, float G, float B) { Color4f(R, G, B, 1); }

void TObjectCapture::Color4f(float R, float G, float B, float A) {
  FColour[0] = R;
  FColour[1] = G;
  FColour[2] = B;
  FColour[3] = A;
  FHasColour = true;
  // Inside a primitive the colour only reaches later vertices; outside, it is a Set step.
  if (!FInPrimitive) Set(TGLItem::Colour, ColourValue(R, G, B, A));
}

void TObjectCapture::BindTexture(GLenum Target, GLuint Name) {
  if (Target != GL_TEXTURE_2D) {
    Refuse();
    return;
  }
  // The texture name travels in A and is rebound to GL_TEXTURE_2D on replay.
  Set(TGLItem::Texture, Value(Name));
}

void TObjectCapture::ActiveTexture(GLenum) { Refuse(); }
void TObjectCapture::MatrixMode(GLenum) { Refuse(); }

// Each matrix change first closes the open batch, then updates FTrack, which End reads for
// placement.
void TObjectCapture::PushMatrix() {
  CloseBatch();
  if (FInPrimitive) Refuse();
  FTrack.Push();
}

void TObjectCapture::PopMatrix() {
  CloseBatch();
  if (FInPrimitive) Refuse();
  FTrack.Pop();
}

void TObjectCapture::LoadIdentity() { Refuse(); }

void TObjectCapture::Translatef(float X, float Y, float Z) {
  CloseBatch();
  if (FInPrimitive) Refuse();
  FTrack.Translate(X, Y, Z);
}

void TObjectCapture::Rotatef(float Deg, float X, float Y, float Z) {
  CloseBatch();
  if (FInPrimitive) Refuse();
  FTrack.Rotate(Deg, X, Y, Z);
}

void TObjectCapture::Scalef(float X, float Y, float Z) {
  CloseBatch();
  if (FInPrimitive) Refuse();
  FTrack.Scale(X, Y, Z);
}

void TObjectCapture::Enable(GLenum C) { Cap(C, true); }
void TObjectCapture::Disable(GLenum C) { Cap(C, false); }
void TObjectCapture::BlendFunc(GLenum Src, GLenum Dst) { Set(TGLItem::BlendFunc, Value(Src, Dst)); }

void TObjectCapture::AlphaFunc(GLenum Func, float Ref) {
  TGLItemValue V = Value(Func);
  V.F[0] = Ref;
  Set(TGLItem::AlphaFunc, V);
}

void TObjectCapture::DepthFunc(GLenum Func) { Set(TGLItem::DepthFunc, Value(Func)); }
void TObjectCapture::DepthMask(bool Write) { Set(TGLItem::DepthMask, Value(Write ? 1 : 0)); }
void TObjectCapture::CullFace(GLenum Mode) { Set(TGLItem::CullFaceMode, Value(Mode)); }
void TObjectCapture::FrontFace(GLenum Mode) { Set(TGLItem::FrontFace, Value(Mode)); }

// Calls the steps do not reproduce.
void TObjectCapture::ColorMask(bool, bool, bool, bool) { Refuse(); }
void TObjectCapture::StencilFunc(GLenum, int, GLuint) { Refuse(); }
void TObjectCapture::StencilOp(GLenum, GLenum, GLenum) { Refuse(); }
void TObjectCapture::LineWidth(float) { Refuse(); }
void TObjectCapture::TexEnvi(GLenum, GLenum, int) { Refuse(); }
void TObjectCapture::Clear(GLbitfield) { Refuse(); }
void TObjectCapture::ClearStencil(int) { Refuse(); }
void TObjectCapture::TexGeni(GLenum, GLenum, int) { Refuse(); }

// Returns false with nothing written when the x range is empty or NaN. Otherwise it fills a box
// widened by 1e-3 and reports whether every bound stayed below 1e6 in size.
bool TObjectCapture::Bounds(float Lo[3], float Hi[3]) const {
  if (!(FLo[0] <= FHi[0])) return false;
  bool Sane = true;
  for (int K = 0; K < 3; ++K) {
    if (!(std::fabs(FLo[K]) < 1e6) || !(std::fabs(FHi[K]) < 1e6)) Sane = false;
    Lo[K] = static_cast<float>(FLo[K] - 1e-3);
    Hi[K] = static_cast<float>(FHi[K] + 1e-3);
  }
  return Sane;
}

// ---- the state run ------------------------------------------------------------------

void TGLStateRun::Reset() {
  // Clears all three masks, so Sync sends nothing until Want or Sent marks items again.
  FWantedSet = FKnown = FDirty = 0;
}

// An item is dirty unless GL is known to hold the same value. Want(Blend, 1) after Sent(Blend, 1)
// leaves Blend clean.
void TGLStateRun::Want(TGLItem Item, const TGLItemValue& V) {
  const auto I = static_cast<size_t>(Item);
  const uint32_t Bit = 1u << I;
  FWanted[I] = V;
  FWantedSet |= Bit;
  if ((FKnown & Bit) && FHas[I] == V)
    FDirty &= ~Bit;
  else
    FDirty |= Bit;
}

// For a value already sent to GL directly: it is recorded as both wanted and held, so Sync skips
// it.
void TGLStateRun::Sent(TGLItem Item, const TGLItemValue& V) {
  const auto I = static_cast<size_t>(Item);
  const uint32_t Bit = 1u << I;
  FWanted[I] = FHas[I] = V;
  FWantedSet |= Bit;
  FKnown |= Bit;
  FDirty &= ~Bit;
}

// GL's value is no longer known, so a wanted value is resent at the next Sync.
void TGLStateRun::Forget(TGLItem Item) {
  const auto I = static_cast<size_t>(Item);
  const uint32_t Bit = 1u << I;
  FKnown &= ~Bit;
  if (FWantedSet & Bit) FDirty |= Bit;
}

// Sends each dirty item, in item order, through GLDraw and records it as held. Items are bits of a
// uint32_t, so only the first 32 items can be tracked.
void TGLStateRun::Sync() {
  if (FDirty == 0) return;
  IGLDraw& G = GLDraw();
  for (int I = 0; I < KGLItems; ++I) {
    const uint32_t Bit = 1u << I;
    if (!(FDirty & Bit)) continue;
    const TGLItemValue& V = FWanted[static_cast<size_t>(I)];
    const auto Item = static_cast<TGLItem>(I);
    switch (Item) {
      case TGLItem::BlendFunc: G.BlendFunc(V.A, V.B); break;
      case TGLItem::AlphaFunc: G.AlphaFunc(V.A, V.F[0]); break;
      case TGLItem::DepthFunc: G.DepthFunc(V.A); break;
      case TGLItem::DepthMask: G.DepthMask(V.A != 0); break;
      case TGLItem::CullFaceMode: G.CullFace(V.A); break;
      case TGLItem::FrontFace: G.FrontFace(V.A); break;
      case TGLItem::Texture: G.BindTexture(GL_TEXTURE_2D, V.A); break;
      case TGLItem::Colour: G.Color4f(V.F[0], V.F[1], V.F[2], V.F[3]); break;
      // The remaining items are capabilities; a nonzero A enables.
      default:
        if (V.A)
          G.Enable(CapOf(Item));
        else
          G.Disable(CapOf(Item));
        break;
    }
    FHas[static_cast<size_t>(I)] = V;
    FKnown |= Bit;
  }
  FDirty = 0;
}

// ---- wishes ---------------------------------------------------------------------------

void TGLStateWish::Color4f(float R, float G, float B, float A) { FRun.Want(TGLItem::Colour, ColourValue(R, G, B, A)); }

// Caps with no item are ignored here, whereas the capture refuses them.
void TGLStateWish::Enable(GLenum Cap) {
  TGLItem Item;
  if (TObjectCapture::CapItem(Cap, Item)) FRun.Want(Item, Value(1));
}

void TGLStateWish::Disable(GLenum Cap) {
  TGLItem Item;
  if (TObjectCapture::CapItem(Cap, Item)) FRun.Want(Item, Value(0));
}

void TGLStateWish::BlendFunc(GLenum Src, GLenum Dst) { FRun.Want(TGLItem::BlendFunc, Value(Src, Dst)); }

void TGLStateWish::AlphaFunc(GLenum Func, float Ref) {
  TGLItemValue V = Value(Func);
  V.F[0] = Ref;
  FRun.Want(TGLItem::AlphaFunc, V);
}

void TGLStateWish::DepthFunc(GLenum Func) { FRun.Want(TGLItem::DepthFunc, Value(Func)); }
void TGLStateWish::DepthMask(bool Write) { FRun.Want(TGLItem::DepthMask, Value(Write ? 1 : 0)); }
void TGLStateWish::CullFace(GLenum Mode) { FRun.Want(TGLItem::CullFaceMode, Value(Mode)); }
void TGLStateWish::FrontFace(GLenum Mode) { FRun.Want(TGLItem::FrontFace, Value(Mode)); }
