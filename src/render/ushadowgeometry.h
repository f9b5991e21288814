// The geometry of the shadow pass's volumes (ushadowvolumes.h): the back
// ends that follow a cell's drawing in the draw loop's frame, one that
// finds where it reaches and one that keeps the quad strips of its shadow
// emission as faces, each volume cut to a box and closed where it is cut;
// and the walls of a chunk that cancel in pairs, left out. Nothing here
// calls GL.
#pragma once

#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "blockmap/ublock3d.h"
#include "view/ugldraw.h"

namespace shadowvol {

constexpr int KSide = Tblock3d::ChunkSize;  // cells of a chunk on each side
constexpr int KCells = KSide * KSide;

using TPoint = std::array<float, 3>;

// A short list kept in place, for the faces of one volume while it is cut:
// what does not fit marks it overfull.
template <class T, size_t Capacity>
struct TFew {
  std::array<T, Capacity> Items{};
  size_t Count = 0;
  bool Overfull = false;
  TFew() = default;
  TFew(std::initializer_list<T> L) {
    for (const T& X : L) push_back(X);
  }
  void push_back(const T& X) {
    if (Count < Capacity)
      Items[Count++] = X;
    else
      Overfull = true;
  }
  size_t size() const { return Count; }
  bool empty() const { return Count == 0; }
  T& operator[](size_t I) { return Items[I]; }
  const T& operator[](size_t I) const { return Items[I]; }
  T* begin() { return Items.data(); }
  T* end() { return Items.data() + Count; }
  const T* begin() const { return Items.data(); }
  const T* end() const { return Items.data() + Count; }
  void erase(T* At) {
    std::move(At + 1, end(), At);
    --Count;
  }
};
using TPolygon = TFew<TPoint, 24>;

// Where a face of a chunk is sent: always with its cell; only when the next
// cell toward -x, +x, -y or +y (of the same chunk), which holds the wall
// that cancels it, is outside the window; never (its opposite is in its own
// cell).
enum TFaceBlock : uint8_t { fbOwn, fbBesideXm, fbBesideXp, fbBesideYm, fbBesideYp, fbNever };
constexpr int KBlocks = 5;

// The faces of captured volumes, corners in the draw loop's frame. A wall
// names the edge of the face it was thrown from, in its own turn; each face
// names the cell of the chunk it came from.
struct TShadowFaces {
  struct TFace {
    uint32_t First = 0, Count = 0;
    bool Wall = false;
    TPoint A{}, B{};
    uint16_t Cell = 0;
    uint8_t Block = fbOwn;
  };
  std::vector<TPoint> Points;
  std::vector<TFace> Faces;
  // Keeps P, unless it covers no pixel.
  void Add(const TPolygon& P, bool Wall, const TPoint& A, const TPoint& B, uint16_t Cell);
};

// What a cell's drawing leaves current, of what its shadow emission may set.
struct TLeftValues {
  enum : uint8_t { lvColour = 1, lvNormal = 2, lvUV = 4, lvTexture = 8, lvBlend = 16 };
  uint8_t Set = 0;
  float Colour[4] = {1, 1, 1, 1};
  float Normal[3] = {0, 0, 1};
  float UV[2] = {0, 0};
  GLuint Texture = 0;
  GLenum BlendSrc = GL_ONE, BlendDst = GL_ZERO;
  bool operator==(const TLeftValues&) const = default;
};

// Follows the modelview matrix of what a cell sends, from the cell's own
// place in the draw loop's frame.
class TPlacing : public TGLDrawNothing {
public:
  TPlacing(float X, float Y, float Z);
  void MatrixMode(GLenum Mode) override { Follow([&] { FTrack.MatrixMode(Mode); }); }
  void PushMatrix() override { FTrack.Push(); }
  void PopMatrix() override { Follow([&] { FTrack.Pop(); }); }
  void LoadIdentity() override { Follow([&] { FTrack.LoadIdentity(); }); }
  void Translatef(float X, float Y, float Z) override { FTrack.Translate(X, Y, Z); }
  void Rotatef(float Deg, float X, float Y, float Z) override { FTrack.Rotate(Deg, X, Y, Z); }
  void Scalef(float X, float Y, float Z) override { FTrack.Scale(X, Y, Z); }

protected:
  // A matrix call that the placing cannot follow.
  virtual void Unfollowed() = 0;
  TPoint Place(float X, float Y, float Z) const {
    const TGLMatrixD& M = FTrack.Top();
    return {static_cast<float>(M[0] * X + M[4] * Y + M[8] * Z + M[12]),
            static_cast<float>(M[1] * X + M[5] * Y + M[9] * Z + M[13]),
            static_cast<float>(M[2] * X + M[6] * Y + M[10] * Z + M[14])};
  }
  bool Balanced() const { return FTrack.Balanced(); }

private:
  template <class Fn>
  void Follow(Fn&& Call) {
    const bool Was = FTrack.Lost();
    Call();
    if (FTrack.Lost() && !Was) Unfollowed();
  }
  // Starting from the cell's place alone, so an identity load loses it.
  TGLMatrixTrack FTrack{KGLIdentityD, false};
};

// Where a cell's drawing reaches: the least and the greatest corner it sends
// in the draw loop's frame; nothing reaches GL.
class TReach final : public TPlacing {
public:
  using TPlacing::TPlacing;
  bool Followed() const { return FFollowed; }
  std::array<double, 6> Box{1e30, 1e30, 1e30, -1e30, -1e30, -1e30};
  void Vertex3f(float X, float Y, float Z) override;

private:
  void Unfollowed() override { FFollowed = false; }
  bool FFollowed = true;
};

// How far the box the volumes are cut to reaches below the lowest surface
// of the window.
constexpr double KFloorGap = 0.25;

// Keeps the quad strips of a cell's shadow emission as faces in the
// frame of the draw loop (the cell's own translation applied), tells
// whether anything else it sent would have changed what GL draws, and
// keeps what it leaves current.
class TShadowCapture final : public TPlacing {
public:
  // Keeps only what lies within Box (min x, y, z, max x, y, z); the faces
  // name Cell. Casters, where given, is widened to hold the faces the
  // volumes are thrown from.
  // ToClip, where given, is a view: a volume that, cut to the box, lies
  // wholly outside it is left out (it would send no fragment in that view),
  // and counted in LeftOutOfView.
  TShadowCapture(TShadowFaces& Out, const std::array<double, 6>& Box, float X, float Y, float Z, uint16_t Cell = 0,
                 std::array<double, 6>* Casters = nullptr, const TGLMatrixD* ToClip = nullptr)
      : TPlacing(X, Y, Z), FOut(Out), FBox(Box), FPoints(Out.Points.size()), FFaces(Out.Faces.size()), FCell(Cell),
        FCasters(Casters), FToClip(ToClip) {}
  size_t LeftOutOfView = 0;
  bool Replayable() const { return FOk && !FInStrip && Balanced(); }
  const TLeftValues& Left() const { return FLeft; }
  void Discard() {
    FOut.Points.resize(FPoints);
    FOut.Faces.resize(FFaces);
  }

  void Begin(GLenum Mode) override {
    if (Mode != GL_QUAD_STRIP || FInStrip) FOk = false;
    FInStrip = true;
    FStrip.clear();
  }
  void End() override {
    if (!FInStrip) FOk = false;
    FInStrip = false;
    Volume();
  }
  void Vertex3f(float X, float Y, float Z) override {
    if (!FInStrip) {
      FOk = false;
      return;
    }
    FStrip.push_back(Place(X, Y, Z));
  }
  // What the cell leaves current is kept, for the pass to leave it so.
  void Normal3f(float X, float Y, float Z) override {
    FLeft.Set |= TLeftValues::lvNormal;
    FLeft.Normal[0] = X;
    FLeft.Normal[1] = Y;
    FLeft.Normal[2] = Z;
  }
  void TexCoord2f(float S, float T) override {
    FLeft.Set |= TLeftValues::lvUV;
    FLeft.UV[0] = S;
    FLeft.UV[1] = T;
  }
  void MultiTexCoord2f(GLenum, float, float) override {}
  void Color3f(float R, float G, float B) override { Color4f(R, G, B, 1); }
  void Color4f(float R, float G, float B, float A) override {
    FLeft.Set |= TLeftValues::lvColour;
    FLeft.Colour[0] = R;
    FLeft.Colour[1] = G;
    FLeft.Colour[2] = B;
    FLeft.Colour[3] = A;
  }
  void BindTexture(GLenum Target, GLuint Name) override {
    if (Target != GL_TEXTURE_2D) {
      FOk = false;
      return;
    }
    FLeft.Set |= TLeftValues::lvTexture;
    FLeft.Texture = Name;
  }
  void ActiveTexture(GLenum) override { FOk = false; }
  // The loop keeps culling and the depth test on through the pass; blending
  // and the blend function do nothing while colour writes are off, and what
  // the pass leaves of them is taken from GL.
  void Enable(GLenum Cap) override {
    if (Cap != GL_BLEND && Cap != GL_CULL_FACE && Cap != GL_DEPTH_TEST) FOk = false;
  }
  void Disable(GLenum Cap) override {
    if (Cap != GL_BLEND) FOk = false;
  }
  void BlendFunc(GLenum Src, GLenum Dst) override {
    FLeft.Set |= TLeftValues::lvBlend;
    FLeft.BlendSrc = Src;
    FLeft.BlendDst = Dst;
  }
  void AlphaFunc(GLenum, float) override { FOk = false; }
  void DepthFunc(GLenum) override { FOk = false; }
  void DepthMask(bool) override { FOk = false; }
  void CullFace(GLenum) override { FOk = false; }
  void FrontFace(GLenum) override { FOk = false; }
  void ColorMask(bool, bool, bool, bool) override { FOk = false; }
  void StencilFunc(GLenum, int, GLuint) override { FOk = false; }
  void StencilOp(GLenum, GLenum, GLenum) override { FOk = false; }
  void LineWidth(float) override { FOk = false; }
  void TexEnvi(GLenum, GLenum, int) override { FOk = false; }
  void Clear(GLbitfield) override { FOk = false; }
  void ClearStencil(int) override { FOk = false; }
  void TexGeni(GLenum, GLenum, int) override { FOk = false; }

private:
  void Unfollowed() override { FOk = false; }
  struct TFace {
    TPolygon P;
    bool Drawn;
    bool Wall = false;
    TPoint A{}, B{};
  };
  using TFaces = TFew<TFace, 24>;
  void Put(const TFace& F) { FOut.Add(F.P, F.Wall, F.A, F.B, FCell); }
  // The strip is the side walls of a volume: corners P0..Pn-1 of the face
  // it is thrown from, each with its end Ei, and the first pair again. Quad
  // k of a strip runs through its vertices 2k, 2k+1, 2k+3, 2k+2. The walls
  // with the face (not drawn: the face itself stands there) and the far end
  // (left open, as emitted) bound the volume; cut to the box, it is closed
  // where the box cut it, so that nothing outside the box is counted in.
  void Volume();
  // Keeps what of the faces lies on the kept side of the plane where
  // coordinate Axis is At (Low: what is not below it) and closes the cut
  // with a face of the same turn. An edge meets the plane where the same
  // edge of the neighbouring face does: the point is computed from its ends
  // in one order, whichever way the edge runs. False when the cut edges do
  // not join into one loop.
  static bool Cut(const TFaces& Faces, TFaces& Kept, int Axis, double At, bool Low);
  // Whether the volume of the strip (walls thrown all along one vector),
  // where the box holds it, lies wholly outside the view of FToClip; false
  // where that cannot be told cheaply.
  bool OutsideView() const;
  TShadowFaces& FOut;
  std::array<double, 6> FBox;
  size_t FPoints, FFaces;
  uint16_t FCell;
  std::array<double, 6>* FCasters;
  const TGLMatrixD* FToClip;
  std::vector<TPoint> FStrip;
  bool FOk = true, FInStrip = false;
  TLeftValues FLeft;
};

// Two walls thrown from one edge, run the opposite ways, each as long as the
// other: between them every pixel is counted up by one and down by the
// other, so neither is sent while both cells are drawn. They are equal up
// to the last bits of their ends, which each cell's own matrix placed. Only
// walls of one cell, or of cells next to each other in a row or a column
// of the chunk, are paired: the window takes either both or, at its edge,
// one of them, and that one is sent alone.
void DropOpposedWalls(TShadowFaces& S);

// The faces as triangles (three floats a corner), appended to Out.
void AppendTriangles(const TShadowFaces& Faces, std::vector<float>& Out);

// The empty bounds (min above max), and B widened to hold the points of
// Triangles (three floats each) from float From on.
constexpr std::array<double, 6> KNoBounds{1e30, 1e30, 1e30, -1e30, -1e30, -1e30};
void Widen(std::array<double, 6>& B, const std::vector<float>& Triangles, size_t From = 0);

}  // namespace shadowvol
