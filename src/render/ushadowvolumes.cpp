// The renderer's shadow-volume pass (ushadowvolumes.h). Each cell of a
// chunk is captured through a back end that keeps the quad strips of its
// shadow emission as faces placed by its matrix; each volume is cut to the
// box and closed where it is cut. A wall whose opposite lies in the same
// cell is left out; one whose opposite lies in the next cell of its row or
// column is kept apart, and sent only when that cell is outside the window,
// so that the window's cells of a chunk stay ranges of its rows. What each
// cell leaves current, its counted pushes and the shadow direction it hands
// on are kept with it, so that a pass leaves what the loop's would.
#include "render/ushadowvolumes.h"

#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <string>
#include <type_traits>

#include "scene/uiplant.h"
#include "render/uchunkcache.h"
#include "render/uglcalls.h"
#include "view/uglcounter.h"
#include "view/ugldraw.h"
#include "view/uglview.h"

namespace {

constexpr int KSide = Tblock3d::ChunkSize;  // cells of a chunk on each side
constexpr int KCells = KSide * KSide;

using TMatrix = TGLMatrixD;
constexpr const TMatrix& KIdentity = KGLIdentityD;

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

// A face whose corners all lie on one line (a wall cut to nothing, a volume
// of no depth) covers no pixel.
bool HasArea(const TPolygon& P) {
  double N[3] = {0, 0, 0};
  for (size_t I = 1; I + 1 < P.size(); ++I) {
    double U[3], V[3];
    for (size_t K = 0; K < 3; ++K) {
      U[K] = static_cast<double>(P[I][K]) - P[0][K];
      V[K] = static_cast<double>(P[I + 1][K]) - P[0][K];
    }
    N[0] += U[1] * V[2] - U[2] * V[1];
    N[1] += U[2] * V[0] - U[0] * V[2];
    N[2] += U[0] * V[1] - U[1] * V[0];
  }
  return N[0] != 0 || N[1] != 0 || N[2] != 0;
}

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
  void Add(const TPolygon& P, bool Wall, const TPoint& A, const TPoint& B, uint16_t Cell) {
    if (P.size() < 3 || !HasArea(P)) return;
    Faces.push_back({static_cast<uint32_t>(Points.size()), static_cast<uint32_t>(P.size()), Wall, A, B, Cell, fbOwn});
    Points.insert(Points.end(), P.begin(), P.end());
  }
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
class TPlacing : public IGLDraw {
public:
  TPlacing(float X, float Y, float Z) {
    TMatrix T = KIdentity;
    T[12] = X;
    T[13] = Y;
    T[14] = Z;
    FTrack.Restart(T);
  }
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
    const TMatrix& M = FTrack.Top();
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
  TGLMatrixTrack FTrack{KIdentity, false};
};

// Where a cell's drawing reaches: the least and the greatest corner it sends
// in the draw loop's frame; nothing reaches GL.
class TReach final : public TPlacing {
public:
  using TPlacing::TPlacing;
  bool Followed() const { return FFollowed; }
  std::array<double, 6> Box{1e30, 1e30, 1e30, -1e30, -1e30, -1e30};

  void Begin(GLenum) override {}
  void End() override {}
  void Vertex3f(float X, float Y, float Z) override {
    const TPoint P = Place(X, Y, Z);
    for (size_t K = 0; K < 3; ++K) {
      if (!std::isfinite(P[K])) FFollowed = false;
      Box[K] = std::min(Box[K], static_cast<double>(P[K]));
      Box[K + 3] = std::max(Box[K + 3], static_cast<double>(P[K]));
    }
  }
  void Normal3f(float, float, float) override {}
  void TexCoord2f(float, float) override {}
  void MultiTexCoord2f(GLenum, float, float) override {}
  void Color3f(float, float, float) override {}
  void Color4f(float, float, float, float) override {}
  void BindTexture(GLenum, GLuint) override {}
  void ActiveTexture(GLenum) override {}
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
  TShadowCapture(TShadowFaces& Out, const std::array<double, 6>& Box, float X, float Y, float Z, uint16_t Cell = 0,
                 std::array<double, 6>* Casters = nullptr)
      : TPlacing(X, Y, Z), FOut(Out), FBox(Box), FPoints(Out.Points.size()), FFaces(Out.Faces.size()), FCell(Cell),
        FCasters(Casters) {}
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
  void Volume() {
    if (FCasters)
      for (size_t K = 1; K < FStrip.size(); K += 2)
        for (size_t A = 0; A < 3; ++A) {
          (*FCasters)[A] = std::min((*FCasters)[A], static_cast<double>(FStrip[K][A]));
          (*FCasters)[A + 3] = std::max((*FCasters)[A + 3], static_cast<double>(FStrip[K][A]));
        }
    // A volume that lies wholly in the gap below the lowest surfaces (or
    // below it) reaches no sight line from the eye to a surface: none.
    bool Below = true;
    for (const TPoint& V : FStrip) Below = Below && V[1] <= FBox[1] + KFloorGap;
    if (Below) return;
    const size_t N = FStrip.size() / 2 - (FStrip.size() >= 2 ? 1 : 0);
    // Kept across volumes: large enough that setting them up for each would cost.
    thread_local TFaces Work, Spare;
    TFaces& Faces = Work;
    Faces.Count = 0;
    Faces.Overfull = false;
    const bool Closed = FStrip.size() >= 6 && FStrip.size() % 2 == 0 && FStrip[0] == FStrip[2 * N] &&
                        FStrip[1] == FStrip[2 * N + 1];
    auto Wall = [&](size_t K) {
      return TFace{{FStrip[K], FStrip[K + 1], FStrip[K + 3], FStrip[K + 2]}, true, true, FStrip[K + 1], FStrip[K + 3]};
    };
    for (size_t K = 0; K + 3 < FStrip.size(); K += 2) Faces.push_back(Wall(K));
    bool Inside = !Faces.Overfull;
    for (const TPoint& V : FStrip)
      for (size_t A = 0; A < 3; ++A) Inside = Inside && V[A] >= FBox[A] && V[A] <= FBox[A + 3];
    if (Inside || !Closed || Faces.Overfull) {
      for (size_t K = 0; K + 3 < FStrip.size(); K += 2) Put(Wall(K));
      return;
    }
    TFace Near{{}, false}, Far{{}, false};
    for (size_t K = N; K-- > 0;) Near.P.push_back(FStrip[2 * K + 1]);
    for (size_t K = 0; K < N; ++K) Far.P.push_back(FStrip[2 * K]);
    Faces.push_back(Near);
    Faces.push_back(Far);
    TFaces* From = &Faces;
    TFaces* To = &Spare;
    for (int Plane = 0; Plane < 6; ++Plane) {
      const auto Axis = static_cast<size_t>(Plane % 3);
      const double At = FBox[static_cast<size_t>(Plane)];
      bool Crosses = false;
      for (const TFace& F : *From)
        for (const TPoint& V : F.P) Crosses = Crosses || (Plane < 3 ? V[Axis] < At : V[Axis] > At);
      if (!Crosses) continue;
      if (!Cut(*From, *To, Plane % 3, At, Plane < 3)) {
        // A cut that does not close: the walls as emitted.
        for (size_t K = 0; K + 3 < FStrip.size(); K += 2) Put(Wall(K));
        return;
      }
      std::swap(From, To);
    }
    for (const TFace& F : *From)
      if (F.Drawn) Put(F);
  }
  // Keeps what of the faces lies on the kept side of the plane where
  // coordinate Axis is At (Low: what is not below it) and closes the cut
  // with a face of the same turn. An edge meets the plane where the same
  // edge of the neighbouring face does: the point is computed from its ends
  // in one order, whichever way the edge runs. False when the cut edges do
  // not join into one loop.
  static bool Cut(const TFaces& Faces, TFaces& Kept, int Axis, double At, bool Low) {
    const auto K = static_cast<size_t>(Axis);
    auto In = [&](const TPoint& V) { return Low ? V[K] >= At : V[K] <= At; };
    auto Meet = [&](const TPoint& A, const TPoint& B) {
      const TPoint& U = A < B ? A : B;
      const TPoint& V = A < B ? B : A;
      const double T = (At - U[K]) / (static_cast<double>(V[K]) - U[K]);
      TPoint C;
      for (size_t J = 0; J < 3; ++J) C[J] = static_cast<float>(U[J] + T * (static_cast<double>(V[J]) - U[J]));
      C[K] = static_cast<float>(At);
      return C;
    };
    TFew<std::pair<TPoint, TPoint>, 24> Edges;  // of the closing face, each from entry to exit
    Kept.Count = 0;
    Kept.Overfull = false;
    for (const TFace& F : Faces) {
      bool All = true, None = true;
      for (const TPoint& V : F.P) {
        All = All && In(V);
        None = None && !In(V);
      }
      if (All) {
        Kept.push_back(F);
        continue;
      }
      if (None) continue;
      TFace Out{{}, F.Drawn, F.Wall, F.A, F.B};
      TPoint Exit{}, Entry{};
      int Exits = 0, Entries = 0;
      for (size_t I = 0; I < F.P.size(); ++I) {
        const TPoint& A = F.P[I];
        const TPoint& B = F.P[(I + 1) % F.P.size()];
        if (In(A)) Out.P.push_back(A);
        if (In(A) && !In(B)) {
          Exit = Meet(A, B);
          Out.P.push_back(Exit);
          ++Exits;
        } else if (!In(A) && In(B)) {
          Entry = Meet(A, B);
          Out.P.push_back(Entry);
          ++Entries;
        }
      }
      if (Exits != 1 || Entries != 1 || Out.P.Overfull) return false;
      // The face runs along the cut from its exit to its entry; the closing
      // face runs back.
      if (Entry != Exit) Edges.push_back({Entry, Exit});
      Kept.push_back(Out);
    }
    if (Edges.Overfull || Kept.Overfull) return false;
    if (Edges.empty()) return true;
    TFace Cap{{Edges[0].first}, true};
    TPoint At0 = Edges[0].second;
    Edges.erase(Edges.begin());
    while (!Edges.empty()) {
      Cap.P.push_back(At0);
      auto Next = std::find_if(Edges.begin(), Edges.end(), [&](const auto& E) { return E.first == At0; });
      if (Next == Edges.end()) return false;
      At0 = Next->second;
      Edges.erase(Next);
    }
    if (At0 != Cap.P[0] || Cap.P.Overfull) return false;
    Kept.push_back(Cap);
    return !Kept.Overfull;
  }
  TShadowFaces& FOut;
  std::array<double, 6> FBox;
  size_t FPoints, FFaces;
  uint16_t FCell;
  std::array<double, 6>* FCasters;
  std::vector<TPoint> FStrip;
  bool FOk = true, FInStrip = false;
  TLeftValues FLeft;
};

// Where the eye is in the frame of M (column-major modelview), or false when
// M cannot be inverted.
bool EyeOf(const std::array<double, 16>& M, std::array<double, 3>& Eye) {
  const double A = M[0], B = M[4], C = M[8], D = M[1], E = M[5], F = M[9], G = M[2], H = M[6], I = M[10];
  const double Det = A * (E * I - F * H) - B * (D * I - F * G) + C * (D * H - E * G);
  if (!std::isfinite(Det) || std::fabs(Det) < 1e-30) return false;
  const double Inv[9] = {(E * I - F * H) / Det, (C * H - B * I) / Det, (B * F - C * E) / Det,
                         (F * G - D * I) / Det, (A * I - C * G) / Det, (C * D - A * F) / Det,
                         (D * H - E * G) / Det, (B * G - A * H) / Det, (A * E - B * D) / Det};
  for (int R = 0; R < 3; ++R)
    Eye[static_cast<size_t>(R)] = -(Inv[R * 3] * M[12] + Inv[R * 3 + 1] * M[13] + Inv[R * 3 + 2] * M[14]);
  return std::isfinite(Eye[0]) && std::isfinite(Eye[1]) && std::isfinite(Eye[2]);
}

bool InBox(const std::array<double, 6>& Box, const std::array<double, 3>& P) {
  for (size_t K = 0; K < 3; ++K)
    if (!(P[K] > Box[K] && P[K] < Box[K + 3])) return false;
  return true;
}

// Two walls thrown from one edge, run the opposite ways, each as long as the
// other: between them every pixel is counted up by one and down by the
// other, so neither is sent while both cells are drawn. They are equal up
// to the last bits of their ends, which each cell's own matrix placed. Only
// walls of one cell, or of cells next to each other in a row or a column
// of the chunk, are paired: the window takes either both or, at its edge,
// one of them, and that one is sent alone.
void DropOpposedWalls(TShadowFaces& S) {
  struct TKey {
    TPoint A, B;
    bool operator==(const TKey&) const = default;
  };
  struct THash {
    size_t operator()(const TKey& K) const noexcept {
      uint32_t W[6];
      std::memcpy(W, K.A.data(), 12);
      std::memcpy(W + 3, K.B.data(), 12);
      uint64_t H = 0;
      for (uint32_t V : W) {
        // splitmix64 of each word into the running value
        uint64_t Z = (H ^ V) + 0x9e3779b97f4a7c15ull;
        Z = (Z ^ (Z >> 30)) * 0xbf58476d1ce4e5b9ull;
        Z = (Z ^ (Z >> 27)) * 0x94d049bb133111ebull;
        H = Z ^ (Z >> 31);
      }
      return static_cast<size_t>(H);
    }
  };
  std::unordered_multimap<TKey, size_t, THash> Walls;
  Walls.reserve(S.Faces.size());
  for (size_t I = 0; I < S.Faces.size(); ++I)
    if (S.Faces[I].Wall && S.Faces[I].A != S.Faces[I].B) Walls.emplace(TKey{S.Faces[I].A, S.Faces[I].B}, I);
  auto Near = [&](const TPoint& P, const TPoint& Q) {
    for (size_t K = 0; K < 3; ++K)
      if (!(std::fabs(P[K] - Q[K]) <= 1e-4f * std::max(1.0f, std::fabs(P[K])))) return false;
    return true;
  };
  // Every corner of one near a corner of the other, and back.
  auto Covers = [&](const TShadowFaces::TFace& F, const TShadowFaces::TFace& G) {
    for (uint32_t I = 0; I < F.Count; ++I) {
      bool Found = false;
      for (uint32_t J = 0; J < G.Count && !Found; ++J) Found = Near(S.Points[F.First + I], S.Points[G.First + J]);
      if (!Found) return false;
    }
    return true;
  };
  std::vector<bool> Dropped(S.Faces.size(), false);
  for (size_t I = 0; I < S.Faces.size(); ++I) {
    const TShadowFaces::TFace F = S.Faces[I];
    if (!F.Wall || Dropped[I] || F.A == F.B) continue;
    auto [From, To] = Walls.equal_range(TKey{F.B, F.A});
    for (auto It = From; It != To; ++It) {
      const size_t J = It->second;
      TShadowFaces::TFace& G = S.Faces[J];
      const int Step = static_cast<int>(G.Cell) - static_cast<int>(F.Cell);
      const bool Beside = Step == 0 || Step == KSide || Step == -KSide ||
                          ((Step == 1 || Step == -1) && G.Cell / KSide == F.Cell / KSide);
      if (Dropped[J] || !Beside || G.Count != F.Count || !Covers(F, G) || !Covers(G, F)) continue;
      Dropped[I] = Dropped[J] = true;
      auto Toward = [](int D) {
        return D == 0 ? fbNever : D == -1 ? fbBesideXm : D == 1 ? fbBesideXp : D < 0 ? fbBesideYm : fbBesideYp;
      };
      S.Faces[I].Block = Toward(Step);
      G.Block = Toward(-Step);
      break;
    }
  }
  size_t Out = 0;
  for (size_t I = 0; I < S.Faces.size(); ++I)
    if (S.Faces[I].Block != fbNever) S.Faces[Out++] = S.Faces[I];
  S.Faces.resize(Out);
}


void AppendTriangles(const TShadowFaces& Faces, std::vector<float>& Out) {
  for (const TShadowFaces::TFace& F : Faces.Faces)
    for (uint32_t I = 1; I + 1 < F.Count; ++I)
      for (uint32_t K : {0u, I, I + 1}) {
        const TPoint& P = Faces.Points[F.First + K];
        Out.insert(Out.end(), P.begin(), P.end());
      }
}

// Sets the modes of a shape context for a while: the shapes read them to
// choose what they emit. They come back afterwards.
class TModes {
public:
  TModes(TShapeContext& Shape, bool Shadow, bool Bump)
      : FShape(Shape), FShadow(Shape.ShadowPass), FBump(Shape.BumpMode) {
    FShape.ShadowPass = Shadow;
    FShape.BumpMode = Bump;
  }
  ~TModes() {
    FShape.ShadowPass = FShadow;
    FShape.BumpMode = FBump;
  }
  TModes(const TModes&) = delete;
  TModes& operator=(const TModes&) = delete;

private:
  TShapeContext& FShape;
  bool FShadow, FBump;
};

void DrawTriangles(const std::vector<float>& Triangles) {
  if (Triangles.empty()) return;
  glVertexPointer(3, GL_FLOAT, 0, Triangles.data());
  glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(Triangles.size() / 3));
}

}  // namespace

// ---- chunks ---------------------------------------------------------------------------

// One cell of a chunk: how it is drawn, its counted pushes (its own, below
// the loop's) and their deepest nesting, what it leaves current and the
// shadow direction it hands on to the next cell.
struct TShadowVolumes::TCell {
  enum : uint8_t { ckCaptured, ckDoor, ckEmitted };
  uint8_t Kind = ckCaptured;
  uint16_t Pushes = 0, Depth = 0;
  uint16_t Left = 0;  // in the chunk's distinct left values
  TVector3f Direction{};
  bool Now = false;  // a door captured in this pass
};

struct TShadowVolumes::TChunk {
  // Where its cells reach (min x, y, z, max x, y, z) as drawn in the cell
  // pass, for the revision of its cells; all space when not followed.
  uint64_t ReachRevision = 0;
  bool Reached = false, Followed = true;
  std::array<double, 6> Reach{};
  // Whether a cell of it holds placed objects, for the revision of its objects.
  uint64_t ObjectRevision = 0;
  bool ObjectsRead = false, Objects = false;
  // The volumes, for the revision of its cells and the stamp of the light
  // and the box: three floats a corner, each block cell after cell;
  // Start[b][k] is the first vertex of cell k in block b, Start[b][256] its end.
  uint64_t Revision = 0, Stamp = 0;
  bool Captured = false;
  std::vector<float> Triangles;
  std::array<std::array<uint32_t, KCells + 1>, KBlocks> Start{};
  std::vector<TCell> Cells;  // KCells once captured
  std::vector<TLeftValues> Lefts;
  GLuint Buffer = 0;  // holds the triangles where buffer objects serve
  // Cells that set each of the left values, and the shadow direction: a bit
  // per cell of each row.
  enum { sbColour, sbNormal, sbUV, sbTexture, sbBlend, sbDirection, sbCount };
  std::array<std::array<uint16_t, KSide>, sbCount> Sets{};
  // Doors and emitted cells (their index), in row-major order.
  std::vector<uint16_t> Direct;
  size_t Bytes = 0;
  // Where its triangles lie (min x, y, z, max x, y, z; empty: min above max).
  std::array<double, 6> Bounds{};
  // Its doors' triangles as this pass captured them, and where they lie.
  std::vector<float> Doors;
  std::array<double, 6> DoorBounds{};
  // A convex hull of its volumes: where the faces they are thrown from lie
  // (of each row of cells, of the doors as this pass captured them), swept
  // along its layer's shadow vector; whether every corner of the row's
  // triangles (of the doors') was found inside it. Not found: its bounds
  // stand for it.
  std::array<std::array<double, 6>, KSide> RowCasters{};
  std::array<double, 6> DoorCasters{};
  std::array<double, 3> Sweep{};
  uint16_t RowsHulled = 0;
  bool DoorsHulled = true;
  // The pass that last left its volumes out; the pass that last found them
  uint64_t LeftOutPass = 0, HiddenPass = 0;
  // wholly behind the depth or outside the view, with what holds them: the
  // box that bounds them where they lay outside it, else the hull queried
  // (its box and sweep).
  std::array<double, 6> HiddenBox{};
  std::array<double, 3> HiddenSweep{};
  bool HiddenOutside = false;
};

// ---- the window -----------------------------------------------------------------------

// The window's chunks on its visible layers, where their cells reach, and
// the last cells before a place in the loop's order that set what a pass
// leaves current.
struct TShadowVolumes::TWindow {
  TWindow(const Tblock3d& Map, const Tblock3d::TDrawWindow& W)
      : Map(Map), W(W), QX1(W.X1 / KSide), QX2(W.X2 / KSide), QY1(W.Y1 / KSide), QY2(W.Y2 / KSide),
        NQX(QX2 - QX1 + 1), NQY(QY2 - QY1 + 1),
        In(static_cast<size_t>(W.L2 - W.L1 + 1) * static_cast<size_t>(NQX) * static_cast<size_t>(NQY), nullptr) {}
  const Tblock3d& Map;
  const Tblock3d::TDrawWindow W;
  const int QX1, QX2, QY1, QY2, NQX, NQY;
  std::vector<TChunk*> In;  // each chunk of a visible layer, else null
  int LastL = 0;            // the last visible layer, 0 where none is
  // Where the chunks' cells reach; whether every cell's drawing could be
  // followed; whether a cell holds placed objects.
  std::array<double, 6> Base{1e30, 1e30, 1e30, -1e30, -1e30, -1e30};
  bool Followed = true, Objects = false;

  size_t Index(int L, int QX, int QY) const {
    return (static_cast<size_t>(L - W.L1) * static_cast<size_t>(NQY) + static_cast<size_t>(QY - QY1)) *
               static_cast<size_t>(NQX) +
           static_cast<size_t>(QX - QX1);
  }
  TChunk*& Slot(int L, int QX, int QY) { return In[Index(L, QX, QY)]; }
  TChunk* At(int L, int QX, int QY) const {
    if (L < W.L1 || L > W.L2 || QX < QX1 || QX > QX2 || QY < QY1 || QY > QY2) return nullptr;
    return In[Index(L, QX, QY)];
  }
  // The window's cells of chunk (QX, QY) in its own cells: XA..XB, YA..YB.
  struct TSpan {
    int XA, XB, YA, YB;
  };
  TSpan Span(int QX, int QY) const {
    return {std::max(W.X1, QX * KSide) - QX * KSide, std::min(W.X2, QX * KSide + KSide - 1) - QX * KSide,
            std::max(W.Y1, QY * KSide) - QY * KSide, std::min(W.Y2, QY * KSide + KSide - 1) - QY * KSide};
  }
  // The window's doors and emitted cells, in the loop's order.
  struct TDirectAt {
    int L, Y, X;
    TChunk* C;
    uint16_t K;
    bool operator<(const TDirectAt& O) const { return L != O.L ? L < O.L : Y != O.Y ? Y < O.Y : X < O.X; }
  };
  std::vector<TDirectAt> Direct;
  // F(L, QX, QY, chunk) for each chunk, in the loop's order.
  template <class Fn>
  void ForEach(Fn&& F) const {
    for (int L = W.L1; L <= W.L2; ++L)
      for (int QY = QY1; QY <= QY2; ++QY)
        for (int QX = QX1; QX <= QX2; ++QX)
          if (TChunk* C = At(L, QX, QY)) F(L, QX, QY, *C);
  }

  // The last cell before (L, Y, XEnd) in the loop's order, of the visible
  // layers, that sets what bit Which tells; null when none does.
  struct TFound {
    const TChunk* C = nullptr;
    const TCell* Cell = nullptr;
    explicit operator bool() const { return Cell != nullptr; }
    const TLeftValues& Left() const { return C->Lefts[Cell->Left]; }
  };
  TFound Before(int Which, int L, int Y, int XEnd) const {
    for (; L >= W.L1; --L, Y = W.Y2, XEnd = W.X2 + 1) {
      if (!Map.IsLayerVisible(L)) continue;
      for (; Y >= W.Y1; --Y, XEnd = W.X2 + 1)
        for (int QX = (XEnd - 1) / KSide; XEnd - 1 >= W.X1 && QX >= QX1; --QX) {
          const TChunk* C = At(L, QX, Y / KSide);
          if (!C) continue;
          const int XA = std::max(W.X1, QX * KSide) - QX * KSide;
          const int XB = std::min(XEnd - 1, QX * KSide + KSide - 1) - QX * KSide;
          if (XB < XA) continue;
          const unsigned Mask = C->Sets[static_cast<size_t>(Which)][static_cast<size_t>(Y % KSide)] &
                                ((2u << XB) - (1u << XA));
          if (Mask) return {C, &C->Cells[static_cast<size_t>((Y % KSide) * KSide + 31 - __builtin_clz(Mask))]};
        }
    }
    return {};
  }
  // The shadow direction cell (L, Y, X) takes: the one the cell before it
  // left, or Entry, what the pass started from.
  TVector3f DirectionBefore(int L, int Y, int X, const TVector3f& Entry) const {
    const TFound F = Before(TChunk::sbDirection, L, Y, X);
    return F ? F.Cell->Direction : Entry;
  }
};

namespace {

// Whether a cell of chunk (L, CX, CY) holds placed objects.
bool HoldsObjects(const Tblock3d& Map, int L, int CX, int CY) {
  for (int K = 0; K < KCells; ++K) {
    const int X = CX * KSide + K % KSide, Y = CY * KSide + K / KSide;
    if (Map.IsInside(L, X, Y) && Map.Map.Obj(L, X, Y).Count > 0) return true;
  }
  return false;
}

// The vertex ranges of chunk C that send its cells XA..XB x YA..YB: its own
// faces row by row, and the walls kept apart for the cells beside them
// where those are outside the span. Ranges that meet are joined.
void RowRanges(const TShadowVolumes::TChunk& C, const TShadowVolumes::TWindow::TSpan& S, std::vector<GLint>& Firsts,
               std::vector<GLsizei>& Counts) {
  Firsts.clear();
  Counts.clear();
  auto Range = [&](int Block, int From, int To) {
    const uint32_t A = C.Start[static_cast<size_t>(Block)][static_cast<size_t>(From)];
    const uint32_t B = C.Start[static_cast<size_t>(Block)][static_cast<size_t>(To)];
    if (B <= A) return;
    if (!Counts.empty() && static_cast<uint32_t>(Firsts.back() + Counts.back()) == A) {
      Counts.back() += static_cast<GLsizei>(B - A);
      return;
    }
    Firsts.push_back(static_cast<GLint>(A));
    Counts.push_back(static_cast<GLsizei>(B - A));
  };
  for (int Y = S.YA; Y <= S.YB; ++Y) {
    const int Row = Y * KSide;
    Range(fbOwn, Row + S.XA, Row + S.XB + 1);
    Range(fbBesideXm, Row + S.XA, Row + S.XA + 1);
    Range(fbBesideXp, Row + S.XB, Row + S.XB + 1);
    if (Y == S.YA) Range(fbBesideYm, Row + S.XA, Row + S.XB + 1);
    if (Y == S.YB) Range(fbBesideYp, Row + S.XA, Row + S.XB + 1);
  }
}

constexpr std::array<double, 6> KNoBounds{1e30, 1e30, 1e30, -1e30, -1e30, -1e30};

// B widened to hold the points of Triangles (three floats each) from float From on.
void Widen(std::array<double, 6>& B, const std::vector<float>& Triangles, size_t From = 0) {
  for (size_t I = From; I + 2 < Triangles.size(); I += 3)
    for (size_t A = 0; A < 3; ++A) {
      B[A] = std::min(B[A], static_cast<double>(Triangles[I + A]));
      B[A + 3] = std::max(B[A + 3], static_cast<double>(Triangles[I + A]));
    }
}

// Whether point P lies in box B swept along D: in B + t D for some t in
// [0, 1] (the box's slabs give an interval of t on each axis), B widened by
// Tol on each side.
bool InSweep(const std::array<double, 6>& B, const std::array<double, 3>& D, const double* P, double Tol = 0) {
  double T0 = 0, T1 = 1;
  for (size_t A = 0; A < 3; ++A) {
    const double Lo = B[A] - Tol, Hi = B[A + 3] + Tol;
    if (D[A] == 0) {
      if (!(P[A] >= Lo && P[A] <= Hi)) return false;
      continue;
    }
    double TA = (P[A] - Hi) / D[A], TB = (P[A] - Lo) / D[A];
    if (TA > TB) std::swap(TA, TB);
    T0 = std::max(T0, TA);
    T1 = std::min(T1, TB);
  }
  return T0 <= T1;
}

// Whether the corners of Triangles (three floats each) from float From to
// float To lie in box B swept along D, up to their rounding.
bool SweepHolds(const std::array<double, 6>& B, const std::array<double, 3>& D, const std::vector<float>& Triangles,
                size_t From, size_t To) {
  for (size_t I = From; I + 2 < To; I += 3) {
    const double P[3] = {Triangles[I], Triangles[I + 1], Triangles[I + 2]};
    const double Tol = 1e-4 * (1 + std::max({std::fabs(P[0]), std::fabs(P[1]), std::fabs(P[2])}));
    if (!InSweep(B, D, P, Tol)) return false;
  }
  return true;
}

// Chunk C's triangles from Faces: the blocks, each cell after cell (the
// faces came cell after cell), and the bytes it holds.
void StoreBlocks(TShadowVolumes::TChunk& C, const TShadowFaces& Faces) {
  uint32_t Vertices = 0;
  for (int B = 0; B < KBlocks; ++B) {
    size_t F = 0;
    for (int K = 0; K <= KCells; ++K) {
      C.Start[static_cast<size_t>(B)][static_cast<size_t>(K)] = Vertices;
      if (K == KCells) break;
      for (; F < Faces.Faces.size() && Faces.Faces[F].Cell == K; ++F) {
        const TShadowFaces::TFace& Face = Faces.Faces[F];
        if (Face.Block != B) continue;
        for (uint32_t I = 1; I + 1 < Face.Count; ++I)
          for (uint32_t V : {0u, I, I + 1}) {
            const TPoint& P = Faces.Points[Face.First + V];
            C.Triangles.insert(C.Triangles.end(), P.begin(), P.end());
          }
        Vertices += 3 * (Face.Count - 2);
      }
    }
  }
  C.Triangles.shrink_to_fit();
  C.Bounds = KNoBounds;
  Widen(C.Bounds, C.Triangles);
  // Which rows' triangles lie in their hull.
  C.RowsHulled = 0;
  for (int R = 0; R < KSide; ++R) {
    bool Held = true;
    for (size_t B = 0; B < KBlocks && Held; ++B)
      Held = SweepHolds(C.RowCasters[static_cast<size_t>(R)], C.Sweep, C.Triangles, 3 * size_t{C.Start[B][static_cast<size_t>(R * KSide)]},
                        3 * size_t{C.Start[B][static_cast<size_t>(R * KSide + KSide)]});
    if (Held) C.RowsHulled |= static_cast<uint16_t>(1u << R);
  }
  C.Bytes = sizeof(TShadowVolumes::TChunk) + C.Triangles.size() * sizeof(float) + C.Cells.capacity() * sizeof(TShadowVolumes::TCell) +
            C.Lefts.capacity() * sizeof(TLeftValues) + C.Direct.capacity() * sizeof(uint16_t);
}

// Vertex arrays on (client state) and nothing else while it lasts.
struct TVertexArrays {
  TVertexArrays() {
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    glEnableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_INDEX_ARRAY);
    glDisableClientState(GL_EDGE_FLAG_ARRAY);
  }
  ~TVertexArrays() { glPopClientAttrib(); }
  TVertexArrays(const TVertexArrays&) = delete;
  TVertexArrays& operator=(const TVertexArrays&) = delete;
};

// Captures door (L, X, Y) into Faces as it stands now, cut to Box, as
// Capture captures a cell: false where it cannot be captured (then nothing
// of it is kept), else what its drawing pushed and how deep kept in Cell.
bool CaptureDoor(const Tblock3d& Map, TShapeContext& Shape, TShadowFaces& Faces, const std::array<double, 6>& Box,
                 int L, int X, int Y, TShadowVolumes::TCell& Cell, std::array<double, 6>& Casters) {
  const TKeptCounters Counters;
  const int32_t Open = PushCount - PopCount;
  MaxPushDepth = Open;
  Shape.CurrentLayer = static_cast<float>(L);
  Shape.ShadowDirectionSet = false;
  Shape.ShadowDirectionInherited = false;
  TShadowCapture Capture(Faces, Box, static_cast<float>(X), static_cast<float>(L), static_cast<float>(Y), 0, &Casters);
  bool Captured = false;
  try {
    const TGLDrawScope Scope(&Capture);
    Map.DrawCell(Shape, L, X, Y);
    Captured = Capture.Replayable() && !Shape.ShadowDirectionInherited && PushCount - PopCount == Open;
  } catch (...) {
    Captured = false;
  }
  Shape.ShadowDirectionSet = true;
  if (!Captured) {
    Capture.Discard();
    return false;
  }
  Cell.Pushes = static_cast<uint16_t>(std::clamp(PushCount - Counters.Pushes, 0, 65535));
  Cell.Depth = static_cast<uint16_t>(std::clamp(MaxPushDepth - Open, 0, 65535));
  return true;
}

// The box B (min x, y, z, max x, y, z) as the 24 corners of its six faces.
void AppendBoxFaces(const std::array<double, 6>& B, std::vector<float>& Out) {
  static constexpr int Faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  for (const auto& F : Faces)
    for (int Corner : F)
      for (size_t A = 0; A < 3; ++A) Out.push_back(static_cast<float>((Corner >> A) & 1 ? B[A + 3] : B[A]));
}

// Whether every point of box B lies beyond the near plane of ToClip (no
// part of it cut there or behind the eye).
bool BeyondNearPlane(const TGLMatrixD& ToClip, const std::array<double, 6>& B) {
  for (int Corner = 0; Corner < 8; ++Corner) {
    const double P[3] = {(Corner & 1) ? B[3] : B[0], (Corner & 2) ? B[4] : B[1], (Corner & 4) ? B[5] : B[2]};
    double Clip[4];
    for (int K = 0; K < 4; ++K)
      Clip[K] = ToClip[K] * P[0] + ToClip[4 + K] * P[1] + ToClip[8 + K] * P[2] + ToClip[12 + K];
    if (!(Clip[3] > 0 && Clip[2] + Clip[3] > 1e-6 * Clip[3])) return false;
  }
  return true;
}

// Box B (min x, y, z, max x, y, z) moved by D.
std::array<double, 6> Moved(const std::array<double, 6>& B, const std::array<double, 3>& D) {
  return {B[0] + D[0], B[1] + D[1], B[2] + D[2], B[3] + D[0], B[4] + D[1], B[5] + D[2]};
}

// Quads that cover the boundary of box B swept along D: the box's six
// faces at either end, and what each of its twelve edges sweeps.
void AppendSweepFaces(const std::array<double, 6>& B, const std::array<double, 3>& D, std::vector<float>& Out) {
  AppendBoxFaces(B, Out);
  AppendBoxFaces(Moved(B, D), Out);
  auto Corner = [&](int C, double T, size_t A) { return static_cast<float>(((C >> A) & 1 ? B[A + 3] : B[A]) + T * D[A]); };
  for (int From = 0; From < 8; ++From)
    for (int Bit = 1; Bit < 8; Bit <<= 1) {
      if (From & Bit) continue;
      const int To = From | Bit;
      for (const auto& [C, T] : {std::pair{From, 0.0}, std::pair{To, 0.0}, std::pair{To, 1.0}, std::pair{From, 1.0}})
        for (size_t A = 0; A < 3; ++A) Out.push_back(Corner(C, T, A));
    }
}
constexpr size_t KSweepCorners = 2 * 24 + 12 * 4;

// Whether the fragments the volume passes send change the stencil only where
// they pass the depth test, so that those that fail it can be left out:
// depth writes off, a depth function under which what fails LEQUAL fails
// too, the stencil kept where the depth test fails and where the stencil
// test fails (or that test passes always, or is off), no polygon offset (it
// would move the volumes and not the bounds alike) and no clipping planes.
bool OnlyPassingCount(bool BackStencil) {
  GLboolean DepthWrites = GL_TRUE;
  glGetBooleanv(GL_DEPTH_WRITEMASK, &DepthWrites);
  GLint Depth = 0;
  glGetIntegerv(GL_DEPTH_FUNC, &Depth);
  if (DepthWrites || !glIsEnabled(GL_DEPTH_TEST) || (Depth != GL_LEQUAL && Depth != GL_LESS && Depth != GL_EQUAL))
    return false;
  if (glIsEnabled(GL_POLYGON_OFFSET_FILL)) return false;
  for (GLenum Plane = GL_CLIP_PLANE0; Plane <= GL_CLIP_PLANE5; ++Plane)
    if (glIsEnabled(Plane)) return false;
  if (!glIsEnabled(GL_STENCIL_TEST)) return true;
  // The back faces' stencil state, where the context has one of its own.
  const std::array<GLenum, 3> Sides[2] = {{GL_STENCIL_FUNC, GL_STENCIL_FAIL, GL_STENCIL_PASS_DEPTH_FAIL},
                                          {GL_STENCIL_BACK_FUNC, GL_STENCIL_BACK_FAIL, GL_STENCIL_BACK_PASS_DEPTH_FAIL}};
  for (int Side = 0; Side < (BackStencil ? 2 : 1); ++Side) {
    const auto& [Func, Fail, DepthFail] = Sides[Side];
    GLint F = 0, SF = 0, DF = 0;
    glGetIntegerv(Func, &F);
    glGetIntegerv(Fail, &SF);
    glGetIntegerv(DepthFail, &DF);
    if (DF != GL_KEEP || (F != GL_ALWAYS && SF != GL_KEEP)) return false;
  }
  return true;
}

}  // namespace

// ---- GL entry points ----------------------------------------------------------------

// The renderer's entry points, and the query names made so far.
struct TShadowVolumes::TCalls : TGLRenderCalls {
  std::vector<GLuint> Names;
  void LoadAll() { Load(); }
  // At least N query names.
  void Reserve(size_t N) {
    if (Names.size() >= N) return;
    const size_t Had = Names.size();
    Names.resize(N);
    GenQueries(static_cast<GLsizei>(N - Had), Names.data() + Had);
  }
  void DropQueries() {
    if (!Names.empty() && DeleteQueries) DeleteQueries(static_cast<GLsizei>(Names.size()), Names.data());
    Names.clear();
  }
};

TShadowVolumes::TShadowVolumes() : FCalls(std::make_unique<TCalls>()) { FShape.ResetCubeTemplate(); }
TShadowVolumes::~TShadowVolumes() = default;

size_t TShadowVolumes::Bytes() const {
  size_t N = 0;
  FChunks.ForEach([&](const TChunk& C) { N += C.Bytes; });
  return N;
}

void TShadowVolumes::Release() {
  FChunks.Clear([&](TChunk& C) { Drop(C); });
  FCalls->DropQueries();
  FAny = false;
  FTestedPass = 0;
  *FCalls = TCalls{};
}

bool TShadowVolumes::LeftOut(int L, int CX, int CY) const {
  const TChunk* C = FChunks.Find(L, CX, CY);
  return C && C->LeftOutPass == FChunks.Pass() && FChunks.Pass() != 0;
}

void TShadowVolumes::Drop(TChunk& C) {
  if (C.Buffer && FCalls->Buffers) FCalls->DeleteBuffers(1, &C.Buffer);
  C.Buffer = 0;
}

// ---- what to draw ---------------------------------------------------------------------

void TShadowVolumes::FollowRevisions(const Tblock3d& Map) {
  // Other grids (or another map: revisions are unique to the process),
  // other textures or the other bump mode: every chunk anew.
  const uint64_t Layout = Map.LayoutRevision(), Textures = Map.TextureRevision();
  if (Layout != FLayout || Textures != FTextures || Map.BumpMode != FBump) {
    FChunks.Clear([&](TChunk& C) { Drop(C); });
    FLayout = Layout;
    FTextures = Textures;
    FBump = Map.BumpMode;
  }
  const TVector3f& Light = Map.LightVector;
  if (!FAny || Light.X != FLight.X || Light.Y != FLight.Y || Light.Z != FLight.Z) {
    FLight = Light;
    ++FStamp;
  }
}

void TShadowVolumes::Gather(const Tblock3d& Map, TWindow& Win) {
  const Tblock3d::TDrawWindow& W = Win.W;
  for (int L = W.L1; L <= W.L2; ++L) {
    if (!Map.IsLayerVisible(L)) continue;
    Win.LastL = L;
    for (int QY = Win.QY1; QY <= Win.QY2; ++QY)
      for (int QX = Win.QX1; QX <= Win.QX2; ++QX) {
        TChunk& C = FChunks.Use(L, QX, QY);
        Win.Slot(L, QX, QY) = &C;
        const uint64_t Cells = Map.CellRevision(L, QX, QY), Objs = Map.ObjectRevision(L, QX, QY);
        if (!C.Reached || C.ReachRevision != Cells) {
          Reach(Map, C, L, QX, QY);
          C.ReachRevision = Cells;
        }
        if (!C.ObjectsRead || C.ObjectRevision != Objs) {
          C.Objects = HoldsObjects(Map, L, QX, QY);
          C.ObjectsRead = true;
          C.ObjectRevision = Objs;
        }
        Win.Followed = Win.Followed && C.Followed;
        Win.Objects = Win.Objects || C.Objects;
        for (size_t A = 0; A < 3; ++A) {
          Win.Base[A] = std::min(Win.Base[A], C.Reach[A]);
          Win.Base[A + 3] = std::max(Win.Base[A + 3], C.Reach[A + 3]);
        }
      }
  }
}

void TShadowVolumes::FitBox(const Tblock3d& Map, const TWindow& Win, const std::array<double, 3>& Eye) {
  // The box the volumes are cut to: where the chunks' cells reach (drawing
  // that cannot be followed: no cut); placed objects stand on the cells and
  // reach further, trees and billboards as large as their scale makes them;
  // and the eye, with room to turn about the camera target without leaving
  // the box at once. Kept while the chunks' reach and the eye allow.
  std::array<double, 6> Base = Win.Base;
  if (!Win.Followed) Base = {-1e30, -1e30, -1e30, 1e30, 1e30, 1e30};
  if (Win.Objects) {
    constexpr double ObjectMargin = 8, ObjectBelow = 0.5;
    double Margin = ObjectMargin;
    if (Map.Plants)
      for (int K = 1; K <= std::min(Map.Plants->Obj2DCount, MaxObjects2D); ++K) {
        const double S = std::fabs(Map.Plants->Obj2DScale[static_cast<size_t>(K)]) *
                         std::max(std::fabs(Map.Plants->Obj2DScaleX[static_cast<size_t>(K)]),
                                  std::fabs(Map.Plants->Obj2DScaleY[static_cast<size_t>(K)]));
        // A billboard's quad spans 2.05 of its scales up and one to each side.
        Margin = std::max(Margin, std::isfinite(S) ? 2.1 * S + 1 : 1e30);
      }
    const Tblock3d::TDrawWindow& W = Win.W;
    const std::array<double, 6> Around{Win.QX1 * KSide - Margin,       W.L1 - 1 - ObjectBelow, Win.QY1 * KSide - Margin,
                                       (Win.QX2 + 1) * KSide + Margin, W.L2 + Margin,          (Win.QY2 + 1) * KSide + Margin};
    for (size_t A = 0; A < 3; ++A) {
      Base[A] = std::min(Base[A], Around[A]);
      Base[A + 3] = std::max(Base[A + 3], Around[A + 3]);
    }
  }
  if (!FAny || Base != FBaseBox || !InBox(FBox, Eye)) {
    constexpr double EyeRoom = 8;
    FBaseBox = Base;
    FBox = Base;
    // The floor a gap below the lowest surfaces: a face closing a volume
    // in their plane would tie in depth with them.
    FBox[1] -= KFloorGap;
    for (size_t A = 0; A < 3; ++A) {
      if (!(Eye[A] > FBox[A])) FBox[A] = Eye[A] - EyeRoom;
      if (!(Eye[A] < FBox[A + 3])) FBox[A + 3] = Eye[A] + EyeRoom;
    }
    ++FStamp;
  }
  FAny = true;
}

void TShadowVolumes::CaptureChanged(const Tblock3d& Map, const TWindow& Win) {
  Win.ForEach([&](int L, int QX, int QY, TChunk& C) {
    const uint64_t Cells = Map.CellRevision(L, QX, QY);
    if (C.Captured && C.Revision == Cells && C.Stamp == FStamp) return;
    Capture(Map, C, L, QX, QY);
    C.Revision = Cells;
    C.Stamp = FStamp;
  });
}

void TShadowVolumes::Reach(const Tblock3d& Map, TChunk& C, int L, int CX, int CY) {
  // Each cell drawn as the cell pass draws it, but into nothing. A swinging
  // door reaches as far as it swings: its cell and one around it.
  const TModes Modes(FShape, false, false);
  const TKeptCounters Counters;
  const TShapeContext Kept = FShape;
  std::array<double, 6> Box{1e30, 1e30, 1e30, -1e30, -1e30, -1e30};
  bool Followed = true;
  for (int K = 0; K < KCells && Followed; ++K) {
    const int X = CX * KSide + K % KSide, Y = CY * KSide + K / KSide;
    if (!Map.IsInside(L, X, Y)) continue;
    const int Type = Map.Map.Cell(L, X, Y).BlockType;
    if (Type == 0) continue;
    TReach R(static_cast<float>(X), static_cast<float>(L), static_cast<float>(Y));
    FShape.CurrentLayer = static_cast<float>(L);
    try {
      const TGLDrawScope Scope(&R);
      Map.DrawCell(FShape, L, X, Y);
    } catch (...) {
      Followed = false;
    }
    Followed = Followed && R.Followed();
    if (Tblock3d::IsSwingingDoorType(Type)) {
      const std::array<double, 6> Around{X - 1.0, L - 1.0, Y - 1.0, X + 2.0, L + 0.0, Y + 2.0};
      for (size_t A = 0; A < 3; ++A) {
        R.Box[A] = std::min(R.Box[A], Around[A]);
        R.Box[A + 3] = std::max(R.Box[A + 3], Around[A + 3]);
      }
    }
    for (size_t A = 0; A < 3; ++A) {
      Box[A] = std::min(Box[A], R.Box[A]);
      Box[A + 3] = std::max(Box[A + 3], R.Box[A + 3]);
    }
  }
  FShape = Kept;
  C.Reach = Box;
  C.Followed = Followed;
  C.Reached = true;
}

void TShadowVolumes::Capture(const Tblock3d& Map, TChunk& C, int L, int CX, int CY) {
  ++FStats.ChunksCaptured;
  C.Captured = true;
  Drop(C);
  C.Triangles.clear();
  C.Lefts.clear();
  C.Cells.assign(KCells, TCell{});
  C.Sets = {};
  C.Direct.clear();
  C.RowCasters.fill(KNoBounds);
  // The shapes throw each volume along the light scaled by ten times the layer.
  const double Scale = 10.0 * std::fabs(static_cast<double>(L));
  C.Sweep = {Scale * FLight.X, Scale * FLight.Y, Scale * FLight.Z};
  TShadowFaces Faces;
  for (int K = 0; K < KCells; ++K) {
    const int X = CX * KSide + K % KSide, Y = CY * KSide + K / KSide;
    if (!Map.IsInside(L, X, Y)) continue;
    TCell& Cell = C.Cells[static_cast<size_t>(K)];
    const int Type = Map.Map.Cell(L, X, Y).BlockType;
    if (Type != 0) ++FStats.CellsCaptured;
    const bool Door = Tblock3d::IsSwingingDoorType(Type);
    FShape.CurrentLayer = static_cast<float>(L);
    // Whether a quad of the cell takes the direction the cell before it
    // left: then the cell emits, after that cell.
    FShape.ShadowDirectionSet = false;
    FShape.ShadowDirectionInherited = false;
    // What the cell pushes is kept with it, not counted in this frame.
    const TKeptCounters Counters;
    const int32_t Open = PushCount - PopCount;
    MaxPushDepth = Open;
    TShadowCapture Capture(Faces, FBox, static_cast<float>(X), static_cast<float>(L), static_cast<float>(Y),
                           static_cast<uint16_t>(K), &C.RowCasters[static_cast<size_t>(K / KSide)]);
    bool Ok = true;
    try {
      const TGLDrawScope Scope(&Capture);
      Map.DrawCell(FShape, L, X, Y);
    } catch (...) {
      Ok = false;
    }
    Ok = Ok && Capture.Replayable() && !FShape.ShadowDirectionInherited && PushCount - PopCount == Open;
    const auto Row = static_cast<size_t>(K / KSide);
    const auto Bit = static_cast<uint16_t>(1u << (K % KSide));
    const TLeftValues& Left = Capture.Left();
    const auto Same = std::find(C.Lefts.begin(), C.Lefts.end(), Left);
    Cell.Left = static_cast<uint16_t>(Same - C.Lefts.begin());
    if (Same == C.Lefts.end()) C.Lefts.push_back(Left);
    if (Left.Set & TLeftValues::lvColour) C.Sets[TChunk::sbColour][Row] |= Bit;
    if (Left.Set & TLeftValues::lvNormal) C.Sets[TChunk::sbNormal][Row] |= Bit;
    if (Left.Set & TLeftValues::lvUV) C.Sets[TChunk::sbUV][Row] |= Bit;
    if (Left.Set & TLeftValues::lvTexture) C.Sets[TChunk::sbTexture][Row] |= Bit;
    if (Left.Set & TLeftValues::lvBlend) C.Sets[TChunk::sbBlend][Row] |= Bit;
    if (FShape.ShadowDirectionSet) {
      C.Sets[TChunk::sbDirection][Row] |= Bit;
      Cell.Direction = FShape.ShadowDirection;
    }
    if (Door || !Ok) {
      // A door's shape follows its phase: captured anew every pass, as the
      // cells the capture cannot reproduce emit. Either hands on what it
      // leaves in that pass.
      Capture.Discard();
      Cell.Kind = Door && Ok ? TCell::ckDoor : TCell::ckEmitted;
      C.Sets[TChunk::sbDirection][Row] |= Bit;
      C.Direct.push_back(static_cast<uint16_t>(K));
    } else {
      Cell.Pushes = static_cast<uint16_t>(std::clamp(PushCount - Counters.Pushes, 0, 65535));
      Cell.Depth = static_cast<uint16_t>(std::clamp(MaxPushDepth - Open, 0, 65535));
    }
  }
  FShape.ShadowDirectionSet = true;  // outside a capture every quad counts as taking a computed direction
  DropOpposedWalls(Faces);
  StoreBlocks(C, Faces);
  if (C.Triangles.empty() || !FCalls->Buffers) return;  // without buffer objects the array stays here
  C.Buffer = FCalls->Upload(GL_ARRAY_BUFFER, C.Triangles.data(), C.Triangles.size() * sizeof(float));
  // What the buffer holds is not kept twice.
  ReleaseVector(C.Triangles);
}

void TShadowVolumes::ListDirect(TWindow& Win) const {
  Win.ForEach([&](int L, int QX, int QY, TChunk& C) {
    const TWindow::TSpan S = Win.Span(QX, QY);
    for (uint16_t K : C.Direct) {
      const int X = K % KSide, Y = K / KSide;
      if (X >= S.XA && X <= S.XB && Y >= S.YA && Y <= S.YB)
        Win.Direct.push_back({L, QY * KSide + Y, QX * KSide + X, &C, K});
    }
  });
  std::sort(Win.Direct.begin(), Win.Direct.end());
}

void TShadowVolumes::CaptureDoors(const Tblock3d& Map, const TWindow& Win, const TVector3f& Entry) {
  // Each door as it stands now, before anything is sent, in the loop's
  // order: a door takes no shadow direction from the cell before it, and
  // hands on its own. One that cannot be captured emits in its turn.
  Win.ForEach([&](int, int, int, TChunk& C) {
    C.Doors.clear();
    C.DoorBounds = C.DoorCasters = KNoBounds;
    C.DoorsHulled = true;
  });
  TShadowFaces Faces;
  for (const TWindow::TDirectAt& D : Win.Direct) {
    TCell& Cell = D.C->Cells[D.K];
    Cell.Now = false;
    if (Cell.Kind != TCell::ckDoor) continue;
    Faces.Points.clear();
    Faces.Faces.clear();
    FShape.ShadowDirection = Win.DirectionBefore(D.L, D.Y, D.X, Entry);
    if (!CaptureDoor(Map, FShape, Faces, FBox, D.L, D.X, D.Y, Cell, D.C->DoorCasters)) continue;
    Cell.Now = true;
    Cell.Direction = FShape.ShadowDirection;
    ++FStats.DoorsCaptured;
    const size_t From = D.C->Doors.size();
    AppendTriangles(Faces, D.C->Doors);
    Widen(D.C->DoorBounds, D.C->Doors, From);
  }
  Win.ForEach([&](int, int, int, TChunk& C) {
    if (!C.Doors.empty()) C.DoorsHulled = SweepHolds(C.DoorCasters, C.Sweep, C.Doors, 0, C.Doors.size());
  });
}

// ---- what can be left out ---------------------------------------------------------------

void TShadowVolumes::FindHidden(const TWindow& Win, TLeaveOut LeaveOut, const std::array<double, 3>& Eye) {
  // A convex hull of each chunk's volumes and its doors' (a box swept along
  // a vector), widened a little so that their fragments lie behind the
  // hull's own wherever that covers a pixel; a chunk whose volumes were not
  // all found in its hull takes the box that bounds them (swept along
  // nothing). None where the eye is inside, nor where the near plane cuts
  // it unless the queries keep what lies in front of that plane. What
  // lies wholly outside the view makes no fragment and is left out as it is.
  const uint64_t Pass = FChunks.Pass();
  if (LeaveOut == TLeaveOut::Never || !FCalls->Queries || !OnlyPassingCount(FCalls->BackStencil)) return;
  const TGLMatrixD ToClip = GLViewToClip();
  if (ToClip == TGLMatrixD{}) return;
  if (LeaveOut == TLeaveOut::AsTested && (FTestedPass == 0 || FTestedPass + 1 != Pass || ToClip != FTestedClip))
    return;
  std::vector<TChunk*> Asked;
  std::vector<THullQuery> Hulls;
  Win.ForEach([&](int, int, int, TChunk& C) {
    std::array<double, 6> B = C.Bounds;
    for (size_t A = 0; A < 3; ++A) {
      B[A] = std::min(B[A], C.DoorBounds[A]);
      B[A + 3] = std::max(B[A + 3], C.DoorBounds[A + 3]);
    }
    if (!(B[0] <= B[3] && B[1] <= B[4] && B[2] <= B[5])) return;  // nothing to send
    const bool Hulled = C.RowsHulled == 0xFFFF && C.DoorsHulled;
    if (!Hulled) ++FStats.ChunksUnhulled;
    std::array<double, 6> H = B;
    std::array<double, 3> D{};
    if (Hulled) {
      H = C.DoorCasters;
      for (const auto& R : C.RowCasters)
        for (size_t A = 0; A < 3; ++A) {
          H[A] = std::min(H[A], R[A]);
          H[A + 3] = std::max(H[A + 3], R[A + 3]);
        }
      D = C.Sweep;
    }
    double Far = 0;
    for (size_t A = 0; A < 3; ++A)
      Far = std::max({Far, std::fabs(B[A] - Eye[A]), std::fabs(B[A + 3] - Eye[A])});
    const double Pad = 1.0 / 32 + Far / 512;
    for (size_t A = 0; A < 3; ++A) {
      B[A] -= Pad;
      B[A + 3] += Pad;
      H[A] -= Pad;
      H[A + 3] += Pad;
    }
    if (LeaveOut == TLeaveOut::AsTested) {
      // What holds the volumes now lies within what was found hidden: the
      // bounds, where they lay outside the view, else the hull queried.
      const bool Outside = C.HiddenOutside;
      const std::array<double, 6>& Now = Outside ? B : H;
      bool Within = C.HiddenPass == FTestedPass && (Outside || D == C.HiddenSweep);
      for (size_t A = 0; A < 3 && Within; ++A) Within = Now[A] >= C.HiddenBox[A] && Now[A + 3] <= C.HiddenBox[A + 3];
      if (Within) {
        C.LeftOutPass = Pass;
        ++FStats.ChunksLeftOut;
      }
      return;
    }
    const float Lo[3] = {static_cast<float>(B[0]), static_cast<float>(B[1]), static_cast<float>(B[2])};
    const float Hi[3] = {static_cast<float>(B[3]), static_cast<float>(B[4]), static_cast<float>(B[5])};
    if (GLPlaceBox(ToClip, Lo, Hi) == TGLBoxPlace::Outside) {
      C.LeftOutPass = C.HiddenPass = Pass;
      C.HiddenBox = B;
      C.HiddenOutside = true;
      ++FStats.ChunksLeftOut;
    } else if (!InSweep(H, D, Eye.data()) &&
               (FCalls->DepthClamp || (BeyondNearPlane(ToClip, H) && BeyondNearPlane(ToClip, Moved(H, D))))) {
      Asked.push_back(&C);
      Hulls.push_back({H, D});
    } else {
      ++FStats.ChunksAtEye;
    }
  });
  if (LeaveOut == TLeaveOut::AsTested) return;
  FTestedPass = Pass;
  FTestedClip = ToClip;
  Query(Asked, Hulls);
}

void TShadowVolumes::Query(const std::vector<TChunk*>& Chunks, const std::vector<THullQuery>& Hulls) {
  // The hulls' fragments against the depth drawn so far as the volumes'
  // meet it (LEQUAL), drawn pulled toward the eye by a few depth steps so
  // that a rounding of the volumes' depth cannot pass where the bounds'
  // failed; nothing written. A chunk none of whose fragments passed is left
  // out.
  if (Chunks.empty()) return;
  FStats.ChunksQueried = Chunks.size();
  FCalls->Reserve(Chunks.size());
  std::vector<float> Corners;
  std::vector<GLint> Firsts;
  std::vector<GLsizei> Counts;
  Corners.reserve(Hulls.size() * KSweepCorners * 3);
  for (const THullQuery& H : Hulls) {
    Firsts.push_back(static_cast<GLint>(Corners.size() / 3));
    // Swept along nothing, a box's own faces.
    if (H.Sweep == std::array<double, 3>{})
      AppendBoxFaces(H.Box, Corners);
    else
      AppendSweepFaces(H.Box, H.Sweep, Corners);
    Counts.push_back(static_cast<GLsizei>(Corners.size() / 3) - Firsts.back());
  }
  glPushAttrib(GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT | GL_POLYGON_BIT | GL_COLOR_BUFFER_BIT);
  glDisable(GL_STENCIL_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_ALPHA_TEST);
  glDisable(GL_TEXTURE_2D);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glDepthMask(GL_FALSE);
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glEnable(GL_POLYGON_OFFSET_FILL);
  glPolygonOffset(0, -16);
  // What of a hull lies between the eye and the near plane is drawn there,
  // not cut away: a volume's fragment beyond the plane on a ray that enters
  // the hull in front of it finds the hull's fragment there.
  if (FCalls->DepthClamp) glEnable(GL_DEPTH_CLAMP);
  {
    const TVertexArrays Arrays;
    if (FCalls->Buffers) FCalls->BindBuffer(GL_ARRAY_BUFFER, 0);
    glVertexPointer(3, GL_FLOAT, 0, Corners.data());
    for (size_t I = 0; I < Chunks.size(); ++I) {
      FCalls->BeginQuery(GL_SAMPLES_PASSED, FCalls->Names[I]);
      glDrawArrays(GL_QUADS, Firsts[I], Counts[I]);
      FCalls->EndQuery(GL_SAMPLES_PASSED);
    }
  }
  glPopAttrib();
  const uint64_t Pass = FChunks.Pass();
  for (size_t I = 0; I < Chunks.size(); ++I) {
    GLuint Passed = 1;
    FCalls->GetQueryObjectuiv(FCalls->Names[I], GL_QUERY_RESULT, &Passed);
    if (Passed != 0) continue;
    Chunks[I]->LeftOutPass = Chunks[I]->HiddenPass = Pass;
    Chunks[I]->HiddenBox = Hulls[I].Box;
    Chunks[I]->HiddenSweep = Hulls[I].Sweep;
    Chunks[I]->HiddenOutside = false;
    ++FStats.ChunksLeftOut;
  }
}

// ---- sending it -----------------------------------------------------------------------

void TShadowVolumes::SendArrays(const TWindow& Win) {
  // The loop's state of a plain cell; the counted pushes of the loop around
  // each cell, and of the captured cells and doors within.
  Tblock3d::SetCellState(false, 0, 0, 0, 0, 0, 0);
  const TVertexArrays Arrays;
  const int32_t Open = PushCount - PopCount;
  int32_t Pushes = 0, Deepest = MaxPushDepth;
  std::vector<GLint> Firsts;
  std::vector<GLsizei> Counts;
  const uint64_t Pass = FChunks.Pass();
  Win.ForEach([&](int, int QX, int QY, TChunk& C) {
    const TWindow::TSpan S = Win.Span(QX, QY);
    for (int Y = S.YA; Y <= S.YB; ++Y)
      for (int X = S.XA; X <= S.XB; ++X) {
        const TCell& Cell = C.Cells[static_cast<size_t>(Y * KSide + X)];
        if (Cell.Kind != TCell::ckCaptured && !(Cell.Kind == TCell::ckDoor && Cell.Now)) continue;
        Deepest = std::max(Deepest, Open + 1 + Cell.Depth);
        Pushes += 1 + Cell.Pushes;
      }
    if (C.LeftOutPass == Pass) return;
    RowRanges(C, S, Firsts, Counts);
    if (!Counts.empty()) {
      if (C.Buffer) {
        FCalls->BindBuffer(GL_ARRAY_BUFFER, C.Buffer);
        glVertexPointer(3, GL_FLOAT, 0, nullptr);
      } else {
        if (FCalls->Buffers) FCalls->BindBuffer(GL_ARRAY_BUFFER, 0);
        glVertexPointer(3, GL_FLOAT, 0, C.Triangles.data());
      }
      if (FCalls->MultiDrawArrays && Counts.size() > 1) {
        FCalls->MultiDrawArrays(GL_TRIANGLES, Firsts.data(), Counts.data(), static_cast<GLsizei>(Counts.size()));
      } else {
        for (size_t I = 0; I < Counts.size(); ++I) glDrawArrays(GL_TRIANGLES, Firsts[I], Counts[I]);
      }
      for (GLsizei N : Counts) FStats.Triangles += static_cast<size_t>(N) / 3;
    }
    if (!C.Doors.empty()) {
      if (FCalls->Buffers) FCalls->BindBuffer(GL_ARRAY_BUFFER, 0);
      DrawTriangles(C.Doors);
      FStats.Triangles += C.Doors.size() / 9;
    }
  });
  if (FCalls->Buffers) FCalls->BindBuffer(GL_ARRAY_BUFFER, 0);
  PushCount += Pushes;
  PopCount += Pushes;
  MaxPushDepth = Deepest;
}

void TShadowVolumes::SendDirect(const Tblock3d& Map, const TWindow& Win, const TVector3f& Entry) {
  // The cells that emit and the doors not captured, each with the loop's
  // state, taking the shadow direction the cell before it left.
  IGLDraw& G = GLDraw();
  for (const TWindow::TDirectAt& D : Win.Direct) {
    TCell& Cell = D.C->Cells[D.K];
    if (Cell.Now) continue;
    Tblock3d::SetCellState(false, D.L, D.X, D.Y, 0, 0, 0);
    CountedPushMatrix();
    G.Translatef(static_cast<float>(D.X), static_cast<float>(D.L), static_cast<float>(D.Y));
    FShape.CurrentLayer = static_cast<float>(D.L);
    FShape.ShadowDirection = Win.DirectionBefore(D.L, D.Y, D.X, Entry);
    Map.DrawCell(FShape, D.L, D.X, D.Y);
    ++FStats.CellsEmitted;
    CountedPopMatrix();
    Cell.Direction = FShape.ShadowDirection;
  }
}

// ---- the state it leaves --------------------------------------------------------------

void TShadowVolumes::Leave(const TWindow& Win, const TVector3f& Entry) {
  // The shadow direction and the values of the last cells that set them,
  // the colour of the last cell (the loop's white before each); the blend
  // function as the loop opened where no cell set it.
  IGLDraw& G = GLDraw();
  const Tblock3d::TDrawWindow& W = Win.W;
  const int LastL = Win.LastL;
  const TWindow::TFound Last = Win.Before(TChunk::sbColour, LastL, W.Y2, W.X2 + 1);
  const TChunk* LastChunk = Win.At(LastL, W.X2 / KSide, W.Y2 / KSide);
  const TCell* LastCell =
      LastChunk ? &LastChunk->Cells[static_cast<size_t>((W.Y2 % KSide) * KSide + W.X2 % KSide)] : nullptr;
  if (Last && Last.Cell == LastCell)
    glColor4fv(Last.Left().Colour);
  else
    G.Color3f(1, 1, 1);
  if (const auto F = Win.Before(TChunk::sbNormal, LastL, W.Y2, W.X2 + 1)) glNormal3fv(F.Left().Normal);
  if (const auto F = Win.Before(TChunk::sbUV, LastL, W.Y2, W.X2 + 1)) glTexCoord2f(F.Left().UV[0], F.Left().UV[1]);
  if (const auto F = Win.Before(TChunk::sbTexture, LastL, W.Y2, W.X2 + 1))
    glBindTexture(GL_TEXTURE_2D, F.Left().Texture);
  if (const auto F = Win.Before(TChunk::sbBlend, LastL, W.Y2, W.X2 + 1)) G.BlendFunc(F.Left().BlendSrc, F.Left().BlendDst);
  FShape.ShadowDirection = Win.DirectionBefore(LastL, W.Y2, W.X2 + 1, Entry);
}

// ---- the pass -------------------------------------------------------------------------

bool TShadowVolumes::Draw(const Tblock3d& Map, const TVector3f& Camera, bool WalkTransparent, TLeaveOut LeaveOut) {
  if (WalkTransparent || Map.ExportMode || Map.HasDrawOffset() || !GLDrawIsDirect()) return false;
  const Tblock3d::TDrawWindow W = Map.DrawWindow(Camera);
  if (W.Empty) return false;
  GLint Compiling = 0;
  glGetIntegerv(GL_LIST_INDEX, &Compiling);
  if (Compiling != 0) return false;
  std::array<double, 16> Modelview{};
  glGetDoublev(GL_MODELVIEW_MATRIX, Modelview.data());
  std::array<double, 3> Eye{};
  if (!EyeOf(Modelview, Eye)) return false;
  if (!FCalls->Loaded) FCalls->LoadAll();

  FollowRevisions(Map);
  FChunks.BeginPass();
  FStats.Triangles = FStats.DoorsCaptured = FStats.CellsEmitted = 0;
  FStats.ChunksLeftOut = FStats.ChunksUnhulled = 0;
  if (LeaveOut != TLeaveOut::AsTested) FStats.ChunksQueried = FStats.ChunksAtEye = 0;
  TWindow Win(Map, W);
  Gather(Map, Win);
  FitBox(Map, Win, Eye);
  // The shadow direction the pass starts from: what the last pass left.
  const TVector3f Entry = FShape.ShadowDirection;
  const TModes Modes(FShape, true, Map.BumpMode);
  CaptureChanged(Map, Win);
  ListDirect(Win);
  CaptureDoors(Map, Win, Entry);
  FindHidden(Win, LeaveOut, Eye);

  Tblock3d::OpenDrawLoop();
  if (Win.LastL != 0) {
    SendArrays(Win);
    SendDirect(Map, Win, Entry);
    Leave(Win, Entry);
  }
  Tblock3d::CloseDrawLoop();
  FChunks.EndPass([&](TChunk& C) { Drop(C); });
  return true;
}
