// The sea surface: the height field, its normals, and the tiles drawn
// through GLDraw() around the origin with coarser quads farther out.
#include "scene/useawave.h"

#include <algorithm>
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

}  // namespace

float Tseawave::Height(int A, int B) const {
  const float U = static_cast<float>(WrapIndex(A)) / GridSize;
  const float V = static_cast<float>(WrapIndex(B)) / GridSize;
  const long double T = Counter;
  const long double K = 12.566371f;
  const long double R = 0.25L * std::sin(((T / 100 + U) * 1 + 2 * static_cast<long double>(V)) * K) +
                        0.2L * std::sin(((T / 200 + U) * 4 + 2 * static_cast<long double>(V)) * K) +
                        0.1L * std::sin(((T / 200 + U) * 8 + 4 * static_cast<long double>(V)) * K);
  return static_cast<float>(R);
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
  for (int B = 0; B <= GridSize; ++B)
    for (int A = 0; A <= GridSize; ++A) {
      Positions[A][B] = TVector3f{static_cast<float>(A), Height(A, B) + 0.4f, static_cast<float>(B)};
      Normal(A, B, Normals[A][B]);
    }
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
  for (int I = -N; I <= N; ++I)
    for (int J = -N; J <= N; ++J) {
      G.PushMatrix();
      G.Translatef(static_cast<float>(GridSize * J), 0, static_cast<float>(GridSize * I));
      DrawTile(TVector3f{}, Coarse ? MaxLevel : (std::abs(I) + std::abs(J)) / 2 - 1, Detail);
      G.PopMatrix();
    }
  if (TexGen) {
    G.Disable(GL_AUTO_NORMAL);
    G.Disable(GL_TEXTURE_GEN_S);
    G.Disable(GL_TEXTURE_GEN_T);
  }
  G.PopMatrix();
  G.DepthMask(true);
}
