// The sea surface: the height field, its normals, and the tiles drawn
// through GLDraw() around the origin with coarser quads farther out, or on a
// direct context from one vertex array with the tiles outside the view left
// out.
#include "scene/useawave.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "view/ugldraw.h"

namespace {

int WrapIndex(int I) {
  // Any index lands in 1..32, as if 32 were added or taken away repeatedly.
  const int G = Tseawave::GridSize;
  const int R = ((I - 1) % G + G) % G;
  return R + 1;
}

// ((Trunc(V) mod 32) - Frac(V)), the remainder with the sign of V.
double TileShift(double V) {
  const double T = std::trunc(V);
  return std::fmod(T, static_cast<double>(Tseawave::GridSize)) - (V - T);
}

// One wave: sin(((t / D + a / 32) M + P b / 32) K) with K = 12.566371f, a
// single close to 4 pi. With K = 4 pi + E the angle is 2 pi times the
// fraction of 2 (t M / D + M a / 32 + P b / 32), which whole numbers give
// exactly, plus the small E times the unreduced sum.
double Wave(int32_t T, int A, int B, int D, int M, int P) {
  constexpr double FourPiHigh = 12.566370614359172;       // 4 pi to double precision
  constexpr double FourPiLow = 4.898587196589413e-16;     // and what it lacks
  constexpr double E = (static_cast<double>(12.566371f) - FourPiHigh) - FourPiLow;
  constexpr double TwoPi = 6.283185307179586;
  // 2 x = (64 M t + D (2 M a + 2 P b)) / (32 D); its fraction, exactly.
  const int64_t Den = 32LL * D;
  const int64_t Num = (64LL * M * (T % D)) % Den + static_cast<int64_t>(D) * (2LL * M * A + 2LL * P * B);
  const int64_t Frac = ((Num % Den) + Den) % Den;
  const double X = static_cast<double>(T) * M / D + static_cast<double>(M * A + P * B) / 32;
  return std::sin(TwoPi * (static_cast<double>(Frac) / static_cast<double>(Den)) + E * X);
}

int TileLevel(int I, int J, bool Coarse) {
  return std::clamp(Coarse ? Tseawave::MaxLevel : (std::abs(I) + std::abs(J)) / 2 - 1, 0, Tseawave::MaxLevel);
}

// Whether the box [Lo, Hi] lies wholly beyond one plane of the view volume
// of the clip matrix C (projection times modelview, column-major): then
// nothing of it reaches a pixel. The plane test is the one every pass of
// the view leaves primitives out by.
bool BoxOutsideView(const TGLMatrixD& C, const double Lo[3], const double Hi[3]) {
  int Beyond[6] = {0, 0, 0, 0, 0, 0};
  for (int K = 0; K < 8; ++K) {
    const double P[3] = {K & 1 ? Hi[0] : Lo[0], K & 2 ? Hi[1] : Lo[1], K & 4 ? Hi[2] : Lo[2]};
    double Clip[4];
    for (int R = 0; R < 4; ++R) Clip[R] = C[R] * P[0] + C[4 + R] * P[1] + C[8 + R] * P[2] + C[12 + R];
    GLCountBeyondPlanes(Clip, Beyond);
  }
  for (int Plane = 0; Plane < 6; ++Plane)
    if (Beyond[Plane] == 8) return true;
  return false;
}

}  // namespace

float Tseawave::HeightAt(int32_t Counter, int A, int B) {
  const int U = WrapIndex(A), V = WrapIndex(B);
  const double R = 0.25 * Wave(Counter, U, V, 100, 1, 2) + 0.2 * Wave(Counter, U, V, 200, 4, 2) +
                   0.1 * Wave(Counter, U, V, 200, 8, 4);
  return static_cast<float>(R);
}

float Tseawave::Height(int A, int B) const { return HeightAt(Counter, A, B); }

void Tseawave::ComputeField() {
  // Index 0 and 32 are the same point, and -1 and 33 wrap to 31 and 1.
  float H[GridSize + 3][GridSize + 3];
  for (int B = 1; B <= GridSize; ++B)
    for (int A = 1; A <= GridSize; ++A) H[A + 1][B + 1] = Height(A, B);
  for (int K = 1; K <= GridSize; ++K) {
    H[0][K + 1] = H[GridSize][K + 1];
    H[1][K + 1] = H[GridSize + 1][K + 1];
    H[GridSize + 2][K + 1] = H[2][K + 1];
  }
  for (int A = 0; A <= GridSize + 2; ++A) {
    H[A][0] = H[A][GridSize];
    H[A][1] = H[A][GridSize + 1];
    H[A][GridSize + 2] = H[A][2];
  }
  auto At = [&H](int A, int B) { return H[A + 1][B + 1]; };
  for (int B = 0; B <= GridSize; ++B)
    for (int A = 0; A <= GridSize; ++A) {
      Positions[A][B] = TVector3f{static_cast<float>(A), At(A, B) + 0.4f, static_cast<float>(B)};
      Normals[A][B] = SeaNormalAt(At, A, B);
    }
}

void Tseawave::Normal(int A, int B, TVector3f& N) const {
  N = SeaNormalAt([this](int X, int Z) { return Height(X, Z); }, A, B);
}

int Tseawave::TileRadius(float Detail) {
  if (Detail == 0 || !std::isfinite(Detail)) return 1;
  if (Detail < 0) return -1;
  const double Q = 32.0 / (15.0 * std::max(Detail, CoarseDetail));
  return static_cast<int>(std::trunc(Q));
}

void Tseawave::DrawTile(const TVector3f& /*Offset*/, int Level, float /*Detail*/) {
  const int L = std::clamp(Level, 0, MaxLevel);
  const int Step = 1 << L;
  IGLDraw& G = GLDraw();
  G.Begin(GL_QUADS);
  auto Corner = [&](int X, int Z) {
    const TVector3f& N = Normals[X][Z];
    G.Normal3f(N.X, N.Y, N.Z);
    G.Vertex3f(static_cast<float>(X), Positions[X][Z].Y, static_cast<float>(Z));
  };
  for (int Z0 = 0; Z0 < GridSize; Z0 += Step)
    for (int X0 = 0; X0 < GridSize; X0 += Step) {
      const int X1 = X0 + Step, Z1 = Z0 + Step;
      Corner(X0, Z0);
      Corner(X0, Z1);
      Corner(X1, Z1);
      Corner(X1, Z0);
    }
  G.End();
}

void Tseawave::Draw(const TVector3f& Origin, float Detail) { DrawSea(Origin, Detail, true); }

void Tseawave::DrawNoTexGen(const TVector3f& Origin, float Detail) { DrawSea(Origin, Detail, false); }

void Tseawave::DrawSea(const TVector3f& Origin, float Detail, bool TexGen) {
  IGLDraw& G = GLDraw();
  G.DepthMask(false);
  ++Counter;
  const TVector3f O{Origin.X, -Origin.Y, Origin.Z};
  G.PushMatrix();
  G.Translatef(O.X, O.Y, O.Z);
  G.Translatef(static_cast<float>(TileShift(O.X)), static_cast<float>(TileShift(O.Y)),
               static_cast<float>(TileShift(O.Z)));
  G.Scalef(1.0f / GridSize, 1.0f / GridSize, 1.0f / GridSize);
  G.Color3f(0.2f, 0.4f, 0.6f);
  G.Scalef(10, 10, 10);
  ComputeField();
  G.Scalef(3, 3, 3);
  const int N = TileRadius(Detail);
  if (TexGen) {
    G.TexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    G.TexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    G.Enable(GL_TEXTURE_GEN_S);
    G.Enable(GL_TEXTURE_GEN_T);
    G.Enable(GL_AUTO_NORMAL);
  }
  const bool Coarse = Detail < CoarseDetail;
  if (DrawFromArray && GLDrawIsDirect()) {
    DrawTilesFromArray(N, Coarse);
  } else {
    TilesSent = QuadsSent = 0;
    for (int I = -N; I <= N; ++I)
      for (int J = -N; J <= N; ++J) {
        const int Side = GridSize >> TileLevel(I, J, Coarse);
        ++TilesSent;
        QuadsSent += Side * Side;
        G.PushMatrix();
        G.Translatef(static_cast<float>(GridSize * J), 0, static_cast<float>(GridSize * I));
        DrawTile(TVector3f{}, TileLevel(I, J, Coarse), Detail);
        G.PopMatrix();
      }
  }
  if (TexGen) {
    G.Disable(GL_AUTO_NORMAL);
    G.Disable(GL_TEXTURE_GEN_S);
    G.Disable(GL_TEXTURE_GEN_T);
  }
  G.PopMatrix();
  G.DepthMask(true);
}

void Tseawave::DrawTilesFromArray(int Radius, bool Coarse) {
  TilesSent = 0;
  QuadsSent = 0;
  // The quads of each level in DrawTile's order, normal before position.
  FArray.clear();
  size_t First[MaxLevel + 2] = {};
  for (int L = 0; L <= MaxLevel; ++L) {
    First[L] = FArray.size();
    const int Step = 1 << L;
    auto Corner = [&](int X, int Z) {
      const TVector3f& N = Normals[X][Z];
      FArray.push_back({{N.X, N.Y, N.Z}, {static_cast<float>(X), Positions[X][Z].Y, static_cast<float>(Z)}});
    };
    for (int Z0 = 0; Z0 < GridSize; Z0 += Step)
      for (int X0 = 0; X0 < GridSize; X0 += Step) {
        Corner(X0, Z0);
        Corner(X0, Z0 + Step);
        Corner(X0 + Step, Z0 + Step);
        Corner(X0 + Step, Z0);
      }
  }
  First[MaxLevel + 1] = FArray.size();

  // Clip matrix of the tile at (0, 0), and the heights every tile lies within.
  GLfloat M[16], P[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, M);
  glGetFloatv(GL_PROJECTION_MATRIX, P);
  TGLMatrixD C{}, Model{};
  for (size_t K = 0; K < 16; ++K) {
    C[K] = P[K];
    Model[K] = M[K];
  }
  GLMultiplyRight(C, Model);
  double YLo = Positions[0][0].Y, YHi = YLo;
  for (const TArrayVertex& V : FArray) {
    YLo = std::min<double>(YLo, V.P[1]);
    YHi = std::max<double>(YHi, V.P[1]);
  }

  glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_NORMAL_ARRAY);
  glVertexPointer(3, GL_FLOAT, sizeof(TArrayVertex), FArray.data()->P);
  glNormalPointer(GL_FLOAT, sizeof(TArrayVertex), FArray.data()->N);
  for (int I = -Radius; I <= Radius; ++I)
    for (int J = -Radius; J <= Radius; ++J) {
      const double Lo[3] = {static_cast<double>(GridSize) * J, YLo, static_cast<double>(GridSize) * I};
      const double Hi[3] = {Lo[0] + GridSize, YHi, Lo[2] + GridSize};
      if (BoxOutsideView(C, Lo, Hi)) continue;
      ++TilesSent;
      const int L = TileLevel(I, J, Coarse);
      QuadsSent += static_cast<int>((First[L + 1] - First[L]) / 4);
      glPushMatrix();
      glTranslatef(static_cast<float>(GridSize * J), 0, static_cast<float>(GridSize * I));
      glDrawArrays(GL_QUADS, static_cast<GLint>(First[L]), static_cast<GLsizei>(First[L + 1] - First[L]));
      glPopMatrix();
    }
  glPopClientAttrib();
  if (Radius < 0) return;
  // What emitting the last tile would have left current: its last normal.
  const TVector3f& Last = Normals[GridSize][GridSize - (1 << TileLevel(Radius, Radius, Coarse))];
  glNormal3f(Last.X, Last.Y, Last.Z);
}
