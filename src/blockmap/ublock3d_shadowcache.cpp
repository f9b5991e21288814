// The shadow volumes of the draw window kept as captured geometry: what the
// cells emit in the shadow pass, placed by their cell matrices, cut to the
// box that holds every surface of the window and the eye and closed there,
// walls that cancel in pairs left out, sent again from one vertex array
// until the light, the window or a cell of it changes. Swinging doors are
// captured anew each pass; cells the capture cannot reproduce emit.
#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <unordered_map>
#include <vector>

#include "blockmap/ublock3d.h"
#include "scene/uiplant.h"
#include "view/uglcounter.h"
#include "view/ugldraw.h"

namespace {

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

// The faces of captured volumes, corners in the draw loop's frame. A wall
// names the edge of the face it was thrown from, in its own turn.
struct TShadowFaces {
  struct TFace {
    uint32_t First = 0, Count = 0;
    bool Wall = false;
    TPoint A{}, B{};
  };
  std::vector<TPoint> Points;
  std::vector<TFace> Faces;
  void Add(const TPolygon& P, bool Wall, const TPoint& A, const TPoint& B) {
    if (P.size() < 3 || !HasArea(P)) return;
    Faces.push_back({static_cast<uint32_t>(Points.size()), static_cast<uint32_t>(P.size()), Wall, A, B});
    Points.insert(Points.end(), P.begin(), P.end());
  }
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
// frame of the draw loop (the cell's own translation applied), and tells
// whether anything else it sent would have changed what GL draws.
class TShadowCapture final : public TPlacing {
public:
  // Keeps only what lies within Box (min x, y, z, max x, y, z).
  TShadowCapture(TShadowFaces& Out, const std::array<double, 6>& Box, float X, float Y, float Z)
      : TPlacing(X, Y, Z), FOut(Out), FBox(Box), FPoints(Out.Points.size()), FFaces(Out.Faces.size()) {}
  bool Replayable() const { return FOk && !FInStrip && Balanced(); }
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
  // What the pass leaves current is taken from GL after the capturing pass.
  void Normal3f(float, float, float) override {}
  void TexCoord2f(float, float) override {}
  void MultiTexCoord2f(GLenum, float, float) override {}
  void Color3f(float, float, float) override {}
  void Color4f(float, float, float, float) override {}
  void BindTexture(GLenum, GLuint) override {}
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
  void BlendFunc(GLenum, GLenum) override {}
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
  void Put(const TFace& F) { FOut.Add(F.P, F.Wall, F.A, F.B); }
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
  std::vector<TPoint> FStrip;
  bool FOk = true, FInStrip = false;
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
// other, so neither is sent. They are equal up to the last bits of their
// ends, which each cell's own matrix placed.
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
    const TShadowFaces::TFace& F = S.Faces[I];
    if (!F.Wall || Dropped[I] || F.A == F.B) continue;
    auto [From, To] = Walls.equal_range(TKey{F.B, F.A});
    for (auto It = From; It != To; ++It) {
      const size_t J = It->second;
      const TShadowFaces::TFace& G = S.Faces[J];
      if (Dropped[J] || G.Count != F.Count || !Covers(F, G) || !Covers(G, F)) continue;
      Dropped[I] = Dropped[J] = true;
      break;
    }
  }
  size_t Out = 0;
  for (size_t I = 0; I < S.Faces.size(); ++I)
    if (!Dropped[I]) S.Faces[Out++] = S.Faces[I];
  S.Faces.resize(Out);
}

// Sends what Draw emits into Faces through a capture placed at the cell
// (X, L, Y); false, with nothing kept and the counted pushes as they were,
// when the capture cannot reproduce it.
template <class TDraw>
bool CaptureCell(TShadowFaces& Faces, const std::array<double, 6>& Box, int L, int X, int Y, TDraw&& Draw) {
  const int Pushes = PushCount, Pops = PopCount;
  TShadowCapture Capture(Faces, Box, static_cast<float>(X), static_cast<float>(L), static_cast<float>(Y));
  try {
    const TGLDrawScope Scope(&Capture);
    Draw();
  } catch (...) {
    Capture.Discard();
    throw;
  }
  if (Capture.Replayable()) return true;
  Capture.Discard();
  PushCount = Pushes;
  PopCount = Pops;
  return false;
}

void AppendTriangles(const TShadowFaces& Faces, std::vector<float>& Out) {
  for (const TShadowFaces::TFace& F : Faces.Faces)
    for (uint32_t I = 1; I + 1 < F.Count; ++I)
      for (uint32_t K : {0u, I, I + 1}) {
        const TPoint& P = Faces.Points[F.First + K];
        Out.insert(Out.end(), P.begin(), P.end());
      }
}

}  // namespace

// ---- the cache ------------------------------------------------------------------

struct Tblock3d::TShadowVolumeCache {
  // What the volumes were captured for.
  TDrawWindow Window{};
  int D0 = 0, D1 = 0, D2 = 0;
  TVector3f Light{}, EntryDirection{};
  bool EntryDirectionUsed = false;  // a quad took the ShadowDirection left from before
  size_t Captures = 0;
  bool Bump = false;
  const void* ColourGroups = nullptr;
  std::vector<bool> Visible;
  std::vector<TBlockCell> Cells;
  // The volumes are cut to this box (min x, y, z, max x, y, z), which holds
  // every surface of the window and the eye; and where the cells' own
  // drawing reaches.
  std::array<double, 6> Box{}, Reach{};
  bool Valid = false;
  // The volumes, three floats a corner, and the cells that emit every time.
  std::vector<float> Triangles;
  struct TDirect {
    int L, X, Y;
    bool Door;  // captured anew every pass, else emitted
  };
  std::vector<TDirect> Direct;
  // Counted pushes of the captured cells (the loop's own included), and
  // their deepest nesting below the pass's matrix.
  int Pushes = 0, MaxDepth = 0;
  bool AnyCell = false;
  // What the capturing pass left: in GL, and of the shape emission.
  float Colour[4] = {1, 1, 1, 1}, Normal[3] = {0, 0, 1}, UV[4] = {0, 0, 0, 1};
  GLint Texture = 0, BlendSrc = GL_ONE, BlendDst = GL_ZERO;
  TShapeContext Shape;
};

void Tblock3d::TShadowVolumeCacheDeleter::operator()(TShadowVolumeCache* C) const noexcept { delete C; }

void Tblock3d::FreeShadowVolumes() {
  if (!FShadowVolumes) return;
  const size_t Captures = FShadowVolumes->Captures;
  *FShadowVolumes = TShadowVolumeCache{};
  FShadowVolumes->Captures = Captures;
}

size_t Tblock3d::ShadowVolumeCaptures() const { return FShadowVolumes ? FShadowVolumes->Captures : 0; }

size_t Tblock3d::ShadowVolumeTriangles() const {
  return FShadowVolumes && FShadowVolumes->Valid ? FShadowVolumes->Triangles.size() / 9 : 0;
}

bool Tblock3d::DrawShadowVolumesCached(const TDrawWindow& W) {
  if (!CacheShadowVolumes || !ShadowPass || !DrawBlocks || ExportMode || !GLDrawIsDirect()) return false;
  GLint Compiling = 0;
  glGetIntegerv(GL_LIST_INDEX, &Compiling);
  if (Compiling != 0) return false;
  if (!FShadowVolumes) FShadowVolumes.reset(new TShadowVolumeCache);
  TShadowVolumeCache& C = *FShadowVolumes;

  // The cells of the window's visible layers, and everything else the
  // emission reads.
  std::vector<bool> Visible;
  for (int L = W.L1; L <= W.L2; ++L) Visible.push_back(IsLayerVisible(L));
  std::array<double, 16> Modelview{};
  glGetDoublev(GL_MODELVIEW_MATRIX, Modelview.data());
  std::array<double, 3> Eye{};
  if (!EyeOf(Modelview, Eye)) return false;
  const bool SameCells = C.Valid && C.Window == W && C.D0 == Map.D0 && C.D1 == Map.D1 && C.D2 == Map.D2 &&
                         C.Visible == Visible && SameWindowCells(W, C.Cells);
  const bool Same = SameCells && InBox(C.Box, Eye) && C.Light.X == LightVector.X && C.Light.Y == LightVector.Y &&
                    C.Light.Z == LightVector.Z &&
                    (!C.EntryDirectionUsed ||
                     (C.EntryDirection.X == Shape.ShadowDirection.X && C.EntryDirection.Y == Shape.ShadowDirection.Y &&
                      C.EntryDirection.Z == Shape.ShadowDirection.Z)) &&
                    C.Bump == BumpMode && C.ColourGroups == ColorTextures.get();
  if (Same)
    ReplayShadowVolumes();
  else
    CaptureShadowVolumes(W, std::move(Visible), Eye, SameCells);
  return true;
}

bool Tblock3d::SameWindowCells(const TDrawWindow& W, const std::vector<TBlockCell>& Cells) const {
  size_t I = 0;
  const size_t Row = static_cast<size_t>(W.X2 - W.X1 + 1);
  for (int L = W.L1; L <= W.L2; ++L) {
    if (!IsLayerVisible(L)) continue;
    for (int Y = W.Y1; Y <= W.Y2; ++Y) {
      if (I + Row > Cells.size()) return false;
      // A row of the window lies at consecutive x; compared one cell at a
      // time, whatever the grid's own order.
      for (int X = W.X1; X <= W.X2; ++X, ++I)
        if (std::memcmp(&Cells[I], &Map.Cell(L, X, Y), sizeof(TBlockCell)) != 0) return false;
    }
  }
  return I == Cells.size();
}

void Tblock3d::CaptureShadowVolumes(const TDrawWindow& W, std::vector<bool> Visible, const std::array<double, 3>& Eye,
                                    bool SameCells) {
  TShadowVolumeCache& C = *FShadowVolumes;
  // Where the cells reach depends on the cells alone, not on the light.
  if (!SameCells) C.Reach = CellReach(W);
  C.Box = ReceiverBox(W, C.Reach, Eye);
  C.Valid = false;
  C.Window = W;
  C.D0 = Map.D0;
  C.D1 = Map.D1;
  C.D2 = Map.D2;
  C.Light = LightVector;
  C.EntryDirection = Shape.ShadowDirection;
  C.Bump = BumpMode;
  C.ColourGroups = ColorTextures.get();
  C.Visible = std::move(Visible);
  C.Cells.clear();
  C.Triangles.clear();
  C.Direct.clear();
  C.Pushes = 0;
  C.MaxDepth = 0;
  C.AnyCell = false;

  ++C.Captures;
  Shape.ShadowDirectionSet = false;
  Shape.ShadowDirectionInherited = false;
  // Outside a capture every quad counts as taking a computed direction.
  struct TSetAgain {
    bool& Set;
    ~TSetAgain() { Set = true; }
  } SetAgain{Shape.ShadowDirectionSet};
  IGLDraw& G = GLDraw();
  TShadowFaces Faces, DoorFaces;
  const int BaseDepth = PushCount - PopCount, DirectPushes0 = PushCount;
  int DirectPushes = 0;
  const int Deepest = MaxPushDepth;
  MaxPushDepth = BaseDepth;
  for (int L = W.L1; L <= W.L2; ++L) {
    if (!IsLayerVisible(L)) continue;
    for (int Y = W.Y1; Y <= W.Y2; ++Y)
      for (int X = W.X1; X <= W.X2; ++X) {
        C.AnyCell = true;
        const TBlockCell& Cell = Map.Cell(L, X, Y);
        C.Cells.push_back(Cell);
        G.Disable(GL_BLEND);
        G.Enable(GL_DEPTH_TEST);
        G.Color3f(1, 1, 1);
        CountedPushMatrix();
        G.Translatef(static_cast<float>(X), static_cast<float>(L), static_cast<float>(Y));
        Shape.CurrentLayer = static_cast<float>(L);
        // A swinging door changes with every frame: captured for this pass only.
        const bool Door = IsSwingingDoorType(Cell.BlockType);
        const int Before = PushCount;
        const bool Captured = CaptureCell(Door ? DoorFaces : Faces, C.Box, L, X, Y, [&] { DrawCell(L, X, Y); });
        if (!Captured) DrawCell(L, X, Y);
        if (Door || !Captured) {
          C.Direct.push_back({L, X, Y, Door && Captured});
          DirectPushes += PushCount - Before + 1;  // with the loop's own
        }
        CountedPopMatrix();
      }
  }
  C.EntryDirectionUsed = Shape.ShadowDirectionInherited;
  DropOpposedWalls(Faces);
  AppendTriangles(Faces, C.Triangles);
  C.Pushes = PushCount - DirectPushes0 - DirectPushes;
  C.MaxDepth = MaxPushDepth - BaseDepth;
  MaxPushDepth = std::max(MaxPushDepth, Deepest);
  DrawShadowTriangles(C.Triangles);
  std::vector<float> Doors;
  AppendTriangles(DoorFaces, Doors);
  DrawShadowTriangles(Doors);

  glGetFloatv(GL_CURRENT_COLOR, C.Colour);
  glGetFloatv(GL_CURRENT_NORMAL, C.Normal);
  glGetFloatv(GL_CURRENT_TEXTURE_COORDS, C.UV);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &C.Texture);
  glGetIntegerv(GL_BLEND_SRC, &C.BlendSrc);
  glGetIntegerv(GL_BLEND_DST, &C.BlendDst);
  Shape.ShadowDirectionSet = true;  // the capture is over
  C.Shape = Shape;
  C.Valid = true;
}

std::array<double, 6> Tblock3d::CellReach(const TDrawWindow& W) {
  // Each cell drawn once more as the cell pass draws it, but into nothing;
  // what that changes of the map's state, and the counted pushes, is put
  // back. A swinging door reaches as far as it swings: its cell and one
  // around it.
  const bool Shadow = ShadowPass, Bump = BumpMode;
  const TShapeContext Kept = Shape;
  const int32_t Pushes = PushCount, Pops = PopCount, Deepest = MaxPushDepth;
  ShadowPass = false;
  BumpMode = false;
  std::array<double, 6> Box{1e30, 1e30, 1e30, -1e30, -1e30, -1e30};
  bool Followed = true;
  for (int L = W.L1; L <= W.L2 && Followed; ++L) {
    if (!IsLayerVisible(L)) continue;
    for (int Y = W.Y1; Y <= W.Y2 && Followed; ++Y)
      for (int X = W.X1; X <= W.X2 && Followed; ++X) {
        const int Type = Map.Cell(L, X, Y).BlockType;
        if (Type == 0) continue;
        TReach Reach(static_cast<float>(X), static_cast<float>(L), static_cast<float>(Y));
        try {
          const TGLDrawScope Scope(&Reach);
          DrawCell(L, X, Y);
        } catch (...) {
          Followed = false;
        }
        Followed = Followed && Reach.Followed();
        if (IsSwingingDoorType(Type)) {
          const std::array<double, 6> Around{X - 1.0, L - 1.0, Y - 1.0, X + 2.0, L + 0.0, Y + 2.0};
          for (size_t K = 0; K < 3; ++K) {
            Reach.Box[K] = std::min(Reach.Box[K], Around[K]);
            Reach.Box[K + 3] = std::max(Reach.Box[K + 3], Around[K + 3]);
          }
        }
        for (size_t K = 0; K < 3; ++K) {
          Box[K] = std::min(Box[K], Reach.Box[K]);
          Box[K + 3] = std::max(Box[K + 3], Reach.Box[K + 3]);
        }
      }
  }
  ShadowPass = Shadow;
  BumpMode = Bump;
  Shape = Kept;
  PushCount = Pushes;
  PopCount = Pops;
  MaxPushDepth = Deepest;
  // Drawing that could not be followed: no cut.
  if (!Followed) return {-1e30, -1e30, -1e30, 1e30, 1e30, 1e30};
  return Box;
}

std::array<double, 6> Tblock3d::ReceiverBox(const TDrawWindow& W, std::array<double, 6> Box,
                                            const std::array<double, 3>& Eye) const {
  // Placed objects stand on the cells and reach further: trees, and
  // billboards as large as their scale makes them.
  constexpr double ObjectMargin = 8, ObjectBelow = 0.5;
  bool Objects = false;
  for (int L = W.L1; L <= W.L2 && !Objects; ++L) {
    if (!IsLayerVisible(L)) continue;
    for (int Y = W.Y1; Y <= W.Y2 && !Objects; ++Y)
      for (int X = W.X1; X <= W.X2 && !Objects; ++X) Objects = Map.Obj(L, X, Y).Count > 0;
  }
  if (Objects) {
    double Margin = ObjectMargin;
    if (Plants)
      for (int K = 1; K <= std::min(Plants->Obj2DCount, MaxObjects2D); ++K) {
        const double S = std::fabs(Plants->Obj2DScale[static_cast<size_t>(K)]) *
                         std::max(std::fabs(Plants->Obj2DScaleX[static_cast<size_t>(K)]),
                                  std::fabs(Plants->Obj2DScaleY[static_cast<size_t>(K)]));
        // A billboard's quad spans 2.05 of its scales up and one to each side.
        Margin = std::max(Margin, std::isfinite(S) ? 2.1 * S + 1 : 1e30);
      }
    const std::array<double, 6> Around{W.X1 - Margin, W.L1 - 1 - ObjectBelow, W.Y1 - Margin,
                                       W.X2 + 1 + Margin, W.L2 + Margin, W.Y2 + 1 + Margin};
    for (size_t K = 0; K < 3; ++K) {
      Box[K] = std::min(Box[K], Around[K]);
      Box[K + 3] = std::max(Box[K + 3], Around[K + 3]);
    }
  }
  // The eye, where it is outside, with room to turn about the camera target
  // without leaving the box at once.
  constexpr double EyeRoom = 8;
  for (size_t K = 0; K < 3; ++K) {
    if (!(Eye[K] > Box[K])) Box[K] = Eye[K] - EyeRoom;
    if (!(Eye[K] < Box[K + 3])) Box[K + 3] = Eye[K] + EyeRoom;
  }
  return Box;
}

void Tblock3d::DrawShadowTriangles(const std::vector<float>& Triangles) {
  if (Triangles.empty()) return;
  glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
  glEnableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisableClientState(GL_INDEX_ARRAY);
  glDisableClientState(GL_EDGE_FLAG_ARRAY);
  glVertexPointer(3, GL_FLOAT, 0, Triangles.data());
  glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(Triangles.size() / 3));
  glPopClientAttrib();
}

void Tblock3d::ReplayShadowVolumes() {
  TShadowVolumeCache& C = *FShadowVolumes;
  IGLDraw& G = GLDraw();
  if (!C.AnyCell) return;
  G.Disable(GL_BLEND);
  G.Enable(GL_DEPTH_TEST);
  DrawShadowTriangles(C.Triangles);
  MaxPushDepth = std::max(MaxPushDepth, PushCount - PopCount + C.MaxDepth);
  PushCount += C.Pushes;
  PopCount += C.Pushes;
  TShadowFaces DoorFaces;
  for (const auto& D : C.Direct) {
    G.Disable(GL_BLEND);
    G.Enable(GL_DEPTH_TEST);
    G.Color3f(1, 1, 1);
    CountedPushMatrix();
    G.Translatef(static_cast<float>(D.X), static_cast<float>(D.L), static_cast<float>(D.Y));
    Shape.CurrentLayer = static_cast<float>(D.L);
    if (!D.Door || !CaptureCell(DoorFaces, C.Box, D.L, D.X, D.Y, [&] { DrawCell(D.L, D.X, D.Y); }))
      DrawCell(D.L, D.X, D.Y);
    CountedPopMatrix();
  }
  std::vector<float> Doors;
  AppendTriangles(DoorFaces, Doors);
  DrawShadowTriangles(Doors);
  glColor4fv(C.Colour);
  glNormal3fv(C.Normal);
  glTexCoord4fv(C.UV);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(C.Texture));
  glBlendFunc(static_cast<GLenum>(C.BlendSrc), static_cast<GLenum>(C.BlendDst));
  // The shape state as the capturing pass left it. That pass writes no
  // texture coordinates and no export cell place, so those stay as they are.
  TShapeContext Left = C.Shape;
  Left.FaceUV = Shape.FaceUV;
  Left.ExportCellPos = Shape.ExportCellPos;
  Shape = Left;
}
