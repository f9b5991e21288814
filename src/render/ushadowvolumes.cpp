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

// Keeps the quad strips of a cell's shadow emission as faces in the
// frame of the draw loop (the cell's own translation applied), tells
// whether anything else it sent would have changed what GL draws, and
// keeps what it leaves current.
class TShadowCapture final : public TPlacing {
public:
  // Keeps only what lies within Box (min x, y, z, max x, y, z); the faces
  // name Cell.
  TShadowCapture(TShadowFaces& Out, const std::array<double, 6>& Box, float X, float Y, float Z, uint16_t Cell = 0)
      : TPlacing(X, Y, Z), FOut(Out), FBox(Box), FPoints(Out.Points.size()), FFaces(Out.Faces.size()), FCell(Cell) {}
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
  uint64_t LastPass = 0;
  size_t Bytes = 0;
};

// ---- GL entry points ----------------------------------------------------------------

struct TShadowVolumes::TCalls : TGLRenderCalls {};

TShadowVolumes::TShadowVolumes() : FCalls(std::make_unique<TCalls>()) { FShape.ResetCubeTemplate(); }
TShadowVolumes::~TShadowVolumes() = default;

size_t TShadowVolumes::Bytes() const {
  size_t N = 0;
  for (const auto& [Key, C] : FChunks) N += C->Bytes;
  return N;
}

void TShadowVolumes::Release() {
  DropAll();
  FAny = false;
  *FCalls = TCalls{};
}

void TShadowVolumes::DropOld() {
  for (auto It = FChunks.begin(); It != FChunks.end();)
    if (It->second->LastPass + KRenderKeepPasses < FPass) {
      Drop(*It->second);
      It = FChunks.erase(It);
    } else {
      ++It;
    }
}

TShadowVolumes::TChunk& TShadowVolumes::Chunk(int L, int CX, int CY) {
  auto& Slot = FChunks[TChunkCache<TChunk>::Key(L, CX, CY)];
  if (!Slot) Slot = std::make_unique<TChunk>();
  return *Slot;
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
  TShadowFaces Faces;
  const TKeptCounters Counters;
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
    const int32_t Pushes = PushCount, Pops = PopCount, Open = PushCount - PopCount;
    MaxPushDepth = Open;
    TShadowCapture Capture(Faces, FBox, static_cast<float>(X), static_cast<float>(L), static_cast<float>(Y),
                           static_cast<uint16_t>(K));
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
      Cell.Pushes = static_cast<uint16_t>(std::clamp(PushCount - Pushes, 0, 65535));
      Cell.Depth = static_cast<uint16_t>(std::clamp(MaxPushDepth - Open, 0, 65535));
    }
    PushCount = Pushes;
    PopCount = Pops;
  }
  FShape.ShadowDirectionSet = true;  // outside a capture every quad counts as taking a computed direction
  DropOpposedWalls(Faces);
  // The blocks, each cell after cell (the faces came cell after cell).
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
  C.Bytes = sizeof(TChunk) + C.Triangles.size() * sizeof(float) + C.Cells.capacity() * sizeof(TCell) +
            C.Lefts.capacity() * sizeof(TLeftValues) + C.Direct.capacity() * sizeof(uint16_t);
  if (C.Triangles.empty() || !FCalls->Buffers) return;  // without buffer objects the array stays here
  C.Buffer = FCalls->Upload(GL_ARRAY_BUFFER, C.Triangles.data(), C.Triangles.size() * sizeof(float));
  // What the buffer holds is not kept twice.
  ReleaseVector(C.Triangles);
}

void TShadowVolumes::Drop(TChunk& C) {
  if (C.Buffer && FCalls->Buffers) FCalls->DeleteBuffers(1, &C.Buffer);
  C.Buffer = 0;
}

void TShadowVolumes::DropAll() {
  for (auto& [Key, C] : FChunks) Drop(*C);
  FChunks.clear();
}

// ---- the pass -------------------------------------------------------------------------

bool TShadowVolumes::Draw(const Tblock3d& Map, const TVector3f& Camera, bool WalkTransparent) {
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

  if (!FCalls->Loaded) FCalls->Load();
  // Other grids (or another map: revisions are unique to the process),
  // other textures or the other bump mode: every chunk anew.
  const uint64_t Layout = Map.LayoutRevision(), Textures = Map.TextureRevision();
  if (Layout != FLayout || Textures != FTextures || Map.BumpMode != FBump) {
    DropAll();
    FLayout = Layout;
    FTextures = Textures;
    FBump = Map.BumpMode;
  }
  const TVector3f& Light = Map.LightVector;
  if (!FAny || Light.X != FLight.X || Light.Y != FLight.Y || Light.Z != FLight.Z) {
    FLight = Light;
    ++FStamp;
  }
  ++FPass;
  FStats.Triangles = FStats.DoorsCaptured = FStats.CellsEmitted = 0;

  // The window's chunks on its visible layers.
  const int QX1 = W.X1 / KSide, QX2 = W.X2 / KSide, QY1 = W.Y1 / KSide, QY2 = W.Y2 / KSide;
  const int NQX = QX2 - QX1 + 1, NQY = QY2 - QY1 + 1;
  std::vector<TChunk*> In(static_cast<size_t>(W.L2 - W.L1 + 1) * static_cast<size_t>(NQX * NQY), nullptr);
  auto At = [&](int L, int QX, int QY) -> TChunk* {
    if (L < W.L1 || L > W.L2 || QX < QX1 || QX > QX2 || QY < QY1 || QY > QY2) return nullptr;
    return In[(static_cast<size_t>(L - W.L1) * static_cast<size_t>(NQY) + static_cast<size_t>(QY - QY1)) *
                  static_cast<size_t>(NQX) +
              static_cast<size_t>(QX - QX1)];
  };
  int LastL = 0;
  std::array<double, 6> Base{1e30, 1e30, 1e30, -1e30, -1e30, -1e30};
  bool Followed = true, Objects = false;
  for (int L = W.L1; L <= W.L2; ++L) {
    if (!Map.IsLayerVisible(L)) continue;
    LastL = L;
    for (int QY = QY1; QY <= QY2; ++QY)
      for (int QX = QX1; QX <= QX2; ++QX) {
        TChunk& C = Chunk(L, QX, QY);
        C.LastPass = FPass;
        In[(static_cast<size_t>(L - W.L1) * static_cast<size_t>(NQY) + static_cast<size_t>(QY - QY1)) *
               static_cast<size_t>(NQX) +
           static_cast<size_t>(QX - QX1)] = &C;
        const uint64_t Cells = Map.CellRevision(L, QX, QY), Objs = Map.ObjectRevision(L, QX, QY);
        if (!C.Reached || C.ReachRevision != Cells) {
          Reach(Map, C, L, QX, QY);
          C.ReachRevision = Cells;
        }
        if (!C.ObjectsRead || C.ObjectRevision != Objs) {
          C.Objects = false;
          for (int K = 0; K < KCells && !C.Objects; ++K) {
            const int X = QX * KSide + K % KSide, Y = QY * KSide + K / KSide;
            C.Objects = Map.IsInside(L, X, Y) && Map.Map.Obj(L, X, Y).Count > 0;
          }
          C.ObjectsRead = true;
          C.ObjectRevision = Objs;
        }
        Followed = Followed && C.Followed;
        Objects = Objects || C.Objects;
        for (size_t A = 0; A < 3; ++A) {
          Base[A] = std::min(Base[A], C.Reach[A]);
          Base[A + 3] = std::max(Base[A + 3], C.Reach[A + 3]);
        }
      }
  }

  // The box the volumes are cut to: where the chunks' cells reach (drawing
  // that cannot be followed: no cut); placed objects stand on the cells and
  // reach further, trees and billboards as large as their scale makes them;
  // and the eye, with room to turn about the camera target without leaving
  // the box at once. Kept while the chunks' reach and the eye allow.
  if (!Followed) Base = {-1e30, -1e30, -1e30, 1e30, 1e30, 1e30};
  if (Objects) {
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
    const std::array<double, 6> Around{QX1 * KSide - Margin,       W.L1 - 1 - ObjectBelow, QY1 * KSide - Margin,
                                       (QX2 + 1) * KSide + Margin, W.L2 + Margin,          (QY2 + 1) * KSide + Margin};
    for (size_t A = 0; A < 3; ++A) {
      Base[A] = std::min(Base[A], Around[A]);
      Base[A + 3] = std::max(Base[A + 3], Around[A + 3]);
    }
  }
  if (!FAny || Base != FBaseBox || !InBox(FBox, Eye)) {
    constexpr double EyeRoom = 8;
    FBaseBox = Base;
    FBox = Base;
    for (size_t A = 0; A < 3; ++A) {
      if (!(Eye[A] > FBox[A])) FBox[A] = Eye[A] - EyeRoom;
      if (!(Eye[A] < FBox[A + 3])) FBox[A + 3] = Eye[A] + EyeRoom;
    }
    ++FStamp;
  }
  FAny = true;

  // The shadow direction the pass starts from: what the last pass left.
  const TVector3f Entry = FShape.ShadowDirection;
  const TModes Modes(FShape, true, Map.BumpMode);
  for (int L = W.L1; L <= W.L2; ++L)
    for (int QY = QY1; QY <= QY2; ++QY)
      for (int QX = QX1; QX <= QX2; ++QX) {
        TChunk* C = At(L, QX, QY);
        if (!C) continue;
        const uint64_t Cells = Map.CellRevision(L, QX, QY);
        if (!C->Captured || C->Revision != Cells || C->Stamp != FStamp) {
          Capture(Map, *C, L, QX, QY);
          C->Revision = Cells;
          C->Stamp = FStamp;
        }
      }

  IGLDraw& G = GLDraw();
  if (LastL == 0) {
    // No visible layer: the loop's colour before its first cell.
    G.Enable(GL_CULL_FACE);
    G.BlendFunc(GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR);
    G.Color3f(0.8f, 0.85f, 0.9f);
    G.Disable(GL_BLEND);
    G.Enable(GL_DEPTH_TEST);
    if (FPass % 64 == 0) DropOld();
    return true;
  }
  G.Enable(GL_CULL_FACE);
  G.Disable(GL_BLEND);
  G.Enable(GL_DEPTH_TEST);

  // The window's cells of each chunk as ranges of its rows, and the cells
  // drawn one by one; the counted pushes of the loop and the captured cells.
  struct TDirectAt {
    int L, Y, X;
    TChunk* C;
    uint16_t K;
    bool operator<(const TDirectAt& O) const { return L != O.L ? L < O.L : Y != O.Y ? Y < O.Y : X < O.X; }
  };
  std::vector<TDirectAt> Direct;
  std::vector<GLint> Firsts;
  std::vector<GLsizei> Counts;
  glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
  glEnableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisableClientState(GL_INDEX_ARRAY);
  glDisableClientState(GL_EDGE_FLAG_ARRAY);
  const int32_t Open = PushCount - PopCount;
  int32_t Pushes = 0, Deepest = MaxPushDepth;
  for (int L = W.L1; L <= W.L2; ++L)
    for (int QY = QY1; QY <= QY2; ++QY)
      for (int QX = QX1; QX <= QX2; ++QX) {
        TChunk* C = At(L, QX, QY);
        if (!C) continue;
        const int XA = std::max(W.X1, QX * KSide) - QX * KSide, XB = std::min(W.X2, QX * KSide + KSide - 1) - QX * KSide;
        const int YA = std::max(W.Y1, QY * KSide) - QY * KSide, YB = std::min(W.Y2, QY * KSide + KSide - 1) - QY * KSide;
        for (uint16_t K : C->Direct) {
          const int X = K % KSide, Y = K / KSide;
          if (X >= XA && X <= XB && Y >= YA && Y <= YB) Direct.push_back({L, QY * KSide + Y, QX * KSide + X, C, K});
        }
        Firsts.clear();
        Counts.clear();
        auto Range = [&](int Block, int From, int To) {
          const uint32_t A = C->Start[static_cast<size_t>(Block)][static_cast<size_t>(From)];
          const uint32_t B = C->Start[static_cast<size_t>(Block)][static_cast<size_t>(To)];
          if (B <= A) return;
          if (!Counts.empty() && static_cast<uint32_t>(Firsts.back() + Counts.back()) == A) {
            Counts.back() += static_cast<GLsizei>(B - A);
            return;
          }
          Firsts.push_back(static_cast<GLint>(A));
          Counts.push_back(static_cast<GLsizei>(B - A));
        };
        for (int Y = YA; Y <= YB; ++Y) {
          const int Row = Y * KSide;
          Range(fbOwn, Row + XA, Row + XB + 1);
          Range(fbBesideXm, Row + XA, Row + XA + 1);
          Range(fbBesideXp, Row + XB, Row + XB + 1);
          if (Y == YA) Range(fbBesideYm, Row + XA, Row + XB + 1);
          if (Y == YB) Range(fbBesideYp, Row + XA, Row + XB + 1);
          for (int X = XA; X <= XB; ++X) {
            const TCell& Cell = C->Cells[static_cast<size_t>(Row + X)];
            if (Cell.Kind != TCell::ckCaptured) continue;
            Deepest = std::max(Deepest, Open + 1 + Cell.Depth);
            Pushes += 1 + Cell.Pushes;
          }
        }
        if (Counts.empty()) continue;
        if (C->Buffer) {
          FCalls->BindBuffer(GL_ARRAY_BUFFER, C->Buffer);
          glVertexPointer(3, GL_FLOAT, 0, nullptr);
        } else {
          if (FCalls->Buffers) FCalls->BindBuffer(GL_ARRAY_BUFFER, 0);
          glVertexPointer(3, GL_FLOAT, 0, C->Triangles.data());
        }
        if (FCalls->MultiDrawArrays && Counts.size() > 1) {
          FCalls->MultiDrawArrays(GL_TRIANGLES, Firsts.data(), Counts.data(), static_cast<GLsizei>(Counts.size()));
        } else {
          for (size_t I = 0; I < Counts.size(); ++I) glDrawArrays(GL_TRIANGLES, Firsts[I], Counts[I]);
        }
        for (GLsizei N : Counts) FStats.Triangles += static_cast<size_t>(N) / 3;
      }
  if (FCalls->Buffers) FCalls->BindBuffer(GL_ARRAY_BUFFER, 0);
  PushCount += Pushes;
  PopCount += Pushes;
  MaxPushDepth = Deepest;

  // The last cell before (L, Y, XEnd) in the loop's order, of the window's
  // visible layers, that sets what bit Which tells; null when none does.
  struct TFound {
    const TChunk* C = nullptr;
    const TCell* Cell = nullptr;
    explicit operator bool() const { return Cell != nullptr; }
    const TLeftValues& Left() const { return C->Lefts[Cell->Left]; }
  };
  auto Before = [&](int Which, int L, int Y, int XEnd) -> TFound {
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
  };
  auto DirectionBefore = [&](int L, int Y, int X) {
    const TFound F = Before(TChunk::sbDirection, L, Y, X);
    return F ? F.Cell->Direction : Entry;
  };

  // Doors captured anew and the cells that emit, in the loop's order and
  // with its state, each taking the shadow direction the cell before it left.
  std::sort(Direct.begin(), Direct.end());
  TShadowFaces DoorFaces;
  for (const TDirectAt& D : Direct) {
    TCell& Cell = D.C->Cells[D.K];
    G.Disable(GL_BLEND);
    G.Enable(GL_DEPTH_TEST);
    G.Color3f(1, 1, 1);
    CountedPushMatrix();
    G.Translatef(static_cast<float>(D.X), static_cast<float>(D.L), static_cast<float>(D.Y));
    FShape.CurrentLayer = static_cast<float>(D.L);
    FShape.ShadowDirection = DirectionBefore(D.L, D.Y, D.X);
    bool Captured = false;
    if (Cell.Kind == TCell::ckDoor) {
      const int32_t Pushed = PushCount, Popped = PopCount, Deep = MaxPushDepth;
      TShadowCapture Capture(DoorFaces, FBox, static_cast<float>(D.X), static_cast<float>(D.L),
                             static_cast<float>(D.Y));
      try {
        const TGLDrawScope Scope(&Capture);
        Map.DrawCell(FShape, D.L, D.X, D.Y);
        Captured = Capture.Replayable();
      } catch (...) {
        Captured = false;
      }
      if (!Captured) {
        Capture.Discard();
        PushCount = Pushed;
        PopCount = Popped;
        MaxPushDepth = Deep;
        FShape.ShadowDirection = DirectionBefore(D.L, D.Y, D.X);
      } else {
        ++FStats.DoorsCaptured;
      }
    }
    if (!Captured) {
      Map.DrawCell(FShape, D.L, D.X, D.Y);
      ++FStats.CellsEmitted;
    }
    CountedPopMatrix();
    Cell.Direction = FShape.ShadowDirection;
  }
  if (!DoorFaces.Faces.empty()) {
    std::vector<float> Doors;
    AppendTriangles(DoorFaces, Doors);
    DrawTriangles(Doors);
    FStats.Triangles += Doors.size() / 9;
  }
  glPopClientAttrib();

  // What the loop leaves: the shadow direction and the values of the last
  // cells that set them, the colour of the last cell (the loop's white
  // before each), and its closing state.
  const TFound Last = Before(TChunk::sbColour, LastL, W.Y2, W.X2 + 1);
  const TChunk* LastChunk = At(LastL, W.X2 / KSide, W.Y2 / KSide);
  const TCell* LastCell =
      LastChunk ? &LastChunk->Cells[static_cast<size_t>((W.Y2 % KSide) * KSide + W.X2 % KSide)] : nullptr;
  if (Last && Last.Cell == LastCell)
    glColor4fv(Last.Left().Colour);
  else
    G.Color3f(1, 1, 1);
  if (const TFound F = Before(TChunk::sbNormal, LastL, W.Y2, W.X2 + 1)) glNormal3fv(F.Left().Normal);
  if (const TFound F = Before(TChunk::sbUV, LastL, W.Y2, W.X2 + 1)) glTexCoord2f(F.Left().UV[0], F.Left().UV[1]);
  if (const TFound F = Before(TChunk::sbTexture, LastL, W.Y2, W.X2 + 1)) glBindTexture(GL_TEXTURE_2D, F.Left().Texture);
  if (const TFound F = Before(TChunk::sbBlend, LastL, W.Y2, W.X2 + 1))
    G.BlendFunc(F.Left().BlendSrc, F.Left().BlendDst);
  else
    G.BlendFunc(GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR);
  FShape.ShadowDirection = DirectionBefore(LastL, W.Y2, W.X2 + 1);
  G.Disable(GL_BLEND);
  G.Enable(GL_DEPTH_TEST);
  G.Enable(GL_CULL_FACE);
  if (FPass % 64 == 0) DropOld();
  return true;
}
