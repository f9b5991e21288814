// The shadow pass's volumes (ushadowgeometry.h): each captured volume cut
// to the box and closed where it is cut, and the walls that cancel in pairs.
#include "render/ushadowgeometry.h"

#include <cmath>
#include <cstring>
#include <unordered_map>
#include <utility>

namespace shadowvol {

namespace {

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

}  // namespace

void TShadowFaces::Add(const TPolygon& P, bool Wall, const TPoint& A, const TPoint& B, uint16_t Cell) {
  if (P.size() < 3 || !HasArea(P)) return;
  Faces.push_back({static_cast<uint32_t>(Points.size()), static_cast<uint32_t>(P.size()), Wall, A, B, Cell, fbOwn});
  Points.insert(Points.end(), P.begin(), P.end());
}

TPlacing::TPlacing(float X, float Y, float Z) {
  TGLMatrixD T = KGLIdentityD;
  T[12] = X;
  T[13] = Y;
  T[14] = Z;
  FTrack.Restart(T);
}

void TReach::Vertex3f(float X, float Y, float Z) {
  const TPoint P = Place(X, Y, Z);
  for (size_t K = 0; K < 3; ++K) {
    if (!std::isfinite(P[K])) FFollowed = false;
    Box[K] = std::min(Box[K], static_cast<double>(P[K]));
    Box[K + 3] = std::max(Box[K + 3], static_cast<double>(P[K]));
  }
}

void TShadowCapture::Volume() {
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
  // Left out where, as cut to the box, it lies wholly outside the view (it
  // is closed and fits, so the cut below will close it).
  if (FToClip && Closed && !Faces.Overfull && (Inside || N + 2 <= TFaces{}.Items.size()) && OutsideView()) {
    ++LeftOutOfView;
    return;
  }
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

bool TShadowCapture::OutsideView() const {
  // The strip's pairs run far end, then the corner it is thrown from. Every
  // corner thrown along one vector D (up to the rounding of its cell's
  // matrix) makes the volume the prism of the corners P + t D, t in [0, 1].
  const size_t N = FStrip.size() / 2 - 1;
  const TPoint& E0 = FStrip[0];
  const TPoint& P0 = FStrip[1];
  const double D[3] = {static_cast<double>(E0[0]) - P0[0], static_cast<double>(E0[1]) - P0[1],
                       static_cast<double>(E0[2]) - P0[2]};
  const double Size = std::fabs(D[0]) + std::fabs(D[1]) + std::fabs(D[2]);
  for (size_t K = 1; K < N; ++K)
    for (size_t A = 0; A < 3; ++A) {
      const double DK = static_cast<double>(FStrip[2 * K][A]) - FStrip[2 * K + 1][A];
      if (!(std::fabs(DK - D[A]) <= 1e-4 * (1 + Size))) return false;
    }
  // What of the prism the box holds lies between P + Lo D and P + Hi D:
  // on each of the box's planes, the t beyond which (before which) no point
  // of the prism is inside is at most (at least) the largest (smallest)
  // such t of its corners.
  double Lo = 0, Hi = 1;
  for (size_t A = 0; A < 3; ++A) {
    double MinP = 1e300, MaxP = -1e300;
    for (size_t K = 0; K < N; ++K) {
      MinP = std::min(MinP, static_cast<double>(FStrip[2 * K + 1][A]));
      MaxP = std::max(MaxP, static_cast<double>(FStrip[2 * K + 1][A]));
    }
    const double BoxLo = FBox[A], BoxHi = FBox[A + 3];
    if (D[A] == 0) {
      if (MaxP < BoxLo || MinP > BoxHi) return true;
      continue;
    }
    // P + t D >= BoxLo and <= BoxHi.
    const double TLo = D[A] > 0 ? (BoxLo - MaxP) / D[A] : (BoxHi - MinP) / D[A];
    const double THi = D[A] > 0 ? (BoxHi - MinP) / D[A] : (BoxLo - MaxP) / D[A];
    Lo = std::max(Lo, TLo);
    Hi = std::min(Hi, THi);
  }
  // A little room for the cut's own rounding.
  Lo = std::max(0.0, Lo - 1e-3);
  Hi = std::min(1.0, Hi + 1e-3);
  if (Lo > Hi) return false;
  // The corners of that part in clip coordinates: wholly beyond one plane
  // of the view volume, they send nothing.
  const TGLMatrixD& M = *FToClip;
  unsigned Beyond = 0x3F;
  for (size_t K = 0; K < N && Beyond; ++K)
    for (const double T : {Lo, Hi}) {
      double Q[3], C[4];
      for (size_t A = 0; A < 3; ++A) Q[A] = FStrip[2 * K + 1][A] + T * D[A];
      for (size_t R = 0; R < 4; ++R) C[R] = M[R] * Q[0] + M[4 + R] * Q[1] + M[8 + R] * Q[2] + M[12 + R];
      const double Room = 1e-5 * (std::fabs(C[3]) + 1);
      for (size_t A = 0; A < 3; ++A) {
        if (!(C[A] > C[3] + Room)) Beyond &= ~(1u << (2 * A));
        if (!(C[A] < -C[3] - Room)) Beyond &= ~(2u << (2 * A));
      }
    }
  return Beyond != 0;
}

bool TShadowCapture::Cut(const TFaces& Faces, TFaces& Kept, int Axis, double At, bool Low) {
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

void Widen(std::array<double, 6>& B, const std::vector<float>& Triangles, size_t From) {
  for (size_t I = From; I + 2 < Triangles.size(); I += 3)
    for (size_t A = 0; A < 3; ++A) {
      B[A] = std::min(B[A], static_cast<double>(Triangles[I + A]));
      B[A + 3] = std::max(B[A + 3], static_cast<double>(Triangles[I + A]));
    }
}

}  // namespace shadowvol
