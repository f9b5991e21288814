// Vector arithmetic, normalisation, rotations and angle conversions.
#include "view/uvector.h"

#include <cmath>

namespace {
constexpr double Pi = 3.14159265358979323846;
// Degrees to radians, computed in double; Deg below is the inverse.
inline double Rad(float Deg) { return static_cast<double>(Deg) * Pi / 180.0; }
}  // namespace

TVector3f Vec3Make(float X, float Y, float Z) { return TVector3f{X, Y, Z}; }
// Same result as Vec3Make.
TVector3f Vec3Init(float X, float Y, float Z) { return Vec3Make(X, Y, Z); }

void Vec3Add(const TVector3f& A, const TVector3f& B, TVector3f& C) {
  // The whole result is built before C is written, so C may be A or B itself.
  const TVector3f R{A.X + B.X, A.Y + B.Y, A.Z + B.Z};
  C = R;
}

void Vec3Sub(const TVector3f& A, const TVector3f& B, TVector3f& C) {
  const TVector3f R{A.X - B.X, A.Y - B.Y, A.Z - B.Z};
  C = R;
}

void Vec3Scale(const TVector3f& A, TVector3f& C, float S) {
  const TVector3f R{A.X * S, A.Y * S, A.Z * S};
  C = R;
}

void Vec3DivScalar(const TVector3f& A, TVector3f& C, float S) {
  // A divisor this close to zero gives a copy instead of a huge or infinite result; S = 0 leaves C
  // equal to A.
  if (std::fabs(S) >= 0.0001f) {
    const TVector3f R{A.X / S, A.Y / S, A.Z / S};
    C = R;
  } else {
    C = A;
  }
}

float Dot3(float X1, float Y1, float Z1, float X2, float Y2, float Z2) {
  // Products are summed in double and rounded to float once.
  return static_cast<float>(static_cast<double>(X1) * X2 + static_cast<double>(Y1) * Y2 +
                            static_cast<double>(Z1) * Z2);
}

float Vec3Dot(const TVector3f& A, const TVector3f& B) { return Dot3(A.X, A.Y, A.Z, B.X, B.Y, B.Z); }

namespace {
// Shared body of both normalisations; Fallback is taken for short vectors.
void NormalizeWith(float& X, float& Y, float& Z, float FX, float FY, float FZ) {
  const double Sq = static_cast<double>(X) * X + static_cast<double>(Y) * Y + static_cast<double>(Z) * Z;
  const float L = static_cast<float>(std::sqrt(std::fabs(Sq)));
  // Short vectors get the caller's fallback instead of dividing by a near-zero length; (3, 4, 0)
  // has L = 5 and becomes (0.6, 0.8, 0).
  if (L < 0.00001f) {
    X = FX;
    Y = FY;
    Z = FZ;
    return;
  }
  X = X / L;
  Y = Y / L;
  Z = Z / L;
}
}  // namespace

void NormalizeXYZ(float& X, float& Y, float& Z) { NormalizeWith(X, Y, Z, 1, 0, 0); }
void Vec3Normalize(TVector3f& V) { NormalizeXYZ(V.X, V.Y, V.Z); }
void NormalizeXYZ0(float& X, float& Y, float& Z) { NormalizeWith(X, Y, Z, 0, 0, 0); }
void Vec3Normalize0(TVector3f& V) { NormalizeXYZ0(V.X, V.Y, V.Z); }

void TriangleNormal(float& NX, float& NY, float& NZ, float X1, float Y1, float Z1, float X2, float Y2, float Z2,
                    float X3, float Y3, float Z3) {
  // U = P1 - P2 and W = P2 - P3, and the normal is U x W; P1 (0,0,0), P2 (1,0,0), P3 (0,1,0) give
  // U (-1,0,0), W (1,-1,0) and normal (0,0,1).
  const float Ux = X1 - X2, Uy = Y1 - Y2, Uz = Z1 - Z2;
  const float Wx = X2 - X3, Wy = Y2 - Y3, Wz = Z2 - Z3;
  float X = static_cast<float>(static_cast<double>(Uy) * Wz - static_cast<double>(Uz) * Wy);
  float Y = static_cast<float>(static_cast<double>(Uz) * Wx - static_cast<double>(Ux) * Wz);
  float Z = static_cast<float>(static_cast<double>(Ux) * Wy - static_cast<double>(Uy) * Wx);
  // The zero fallback keeps a degenerate triangle's normal at (0, 0, 0), not an invented axis.
  NormalizeXYZ0(X, Y, Z);
  NX = X;
  NY = Y;
  NZ = Z;
}

void RotateX(float& OX, float& OY, float& OZ, float X, float Y, float Z, float Deg) {
  const double A = Rad(Deg), C = std::cos(A), S = std::sin(A);
  // At 90 degrees, (0, 1, 0) becomes (0, 0, -1).
  const float RY = static_cast<float>(Y * C + Z * S);
  const float RZ = static_cast<float>(Z * C - Y * S);
  OX = X;
  OY = RY;
  OZ = RZ;
}

void RotateY(float& OX, float& OY, float& OZ, float X, float Y, float Z, float Deg) {
  const double A = Rad(Deg), C = std::cos(A), S = std::sin(A);
  // At 90 degrees, (0, 0, 1) becomes (1, 0, 0).
  const float RX = static_cast<float>(X * C + Z * S);
  const float RZ = static_cast<float>(Z * C - X * S);
  OX = RX;
  OY = Y;
  OZ = RZ;
}

void RotateZ(float& OX, float& OY, float& OZ, float X, float Y, float Z, float Deg) {
  const double A = Rad(Deg), C = std::cos(A), S = std::sin(A);
  // At 90 degrees, (1, 0, 0) becomes (0, 1, 0).
  const float RX = static_cast<float>(X * C - Y * S);
  const float RY = static_cast<float>(Y * C + X * S);
  OX = RX;
  OY = RY;
  OZ = Z;
}

void Vec3RotateX(const TVector3f& V, TVector3f& R, float Deg) {
  TVector3f T;
  // Rotating into a temporary lets R be the same vector as V.
  RotateX(T.X, T.Y, T.Z, V.X, V.Y, V.Z, Deg);
  R = T;
}

void Vec3RotateY(const TVector3f& V, TVector3f& R, float Deg) {
  TVector3f T;
  RotateY(T.X, T.Y, T.Z, V.X, V.Y, V.Z, Deg);
  R = T;
}

void AnglesToDirection(float& X, float& Y, float& Z, float Azimuth, float Elevation) {
  float A = Azimuth;
  // Only one 360 is removed, so 725 becomes 365 and negative azimuths stay as they are.
  if (A > 360) A -= 360;
  float DX = 1, DY = 0, DZ = 0;
  // Tilting +X up by the elevation first, then turning it about Y by the azimuth; A = 90 with E =
  // 0 gives (0, 0, -1).
  RotateZ(DX, DY, DZ, DX, DY, DZ, Elevation);
  RotateY(DX, DY, DZ, DX, DY, DZ, A);
  X = DX;
  Y = DY;
  Z = DZ;
}

namespace {
inline float AwayFromZero(float X) {
  // Keeps the atan divisions finite; an exact zero becomes -0.0001, because the test is X > 0.
  if (std::fabs(X) <= 0.0001f) return X > 0 ? 0.0001f : -0.0001f;
  return X;
}
inline float Deg(double Rad) { return static_cast<float>(Rad * 180.0 / Pi); }
}  // namespace

void DirectionToAngles(float& Azimuth, float& Elevation, float X, float Y, float Z) {
  NormalizeXYZ(X, Y, Z);
  X = AwayFromZero(X);
  // atan gives (-90, 90), and the branches below map each quadrant of (X, Z); (0.707, 0, -0.707)
  // gives -45, then A = 45.
  float A = Deg(std::atan(static_cast<double>(Z) / X));
  if (Z < 0 && X >= 0)
    A = -A;
  else if (Z < 0 && X < 0)
    A = 180 - A;
  else if (Z >= 0 && X < 0)
    A = 180 - A;
  else
    A = 360 - A;
  // Turning back by the azimuth brings the vector into the XY plane, so atan(Y / X) is its
  // elevation; the example above ends at (1, 0, 0), elevation 0.
  RotateY(X, Y, Z, X, Y, Z, -A);
  X = AwayFromZero(X);
  const float E = Deg(std::atan(static_cast<double>(Y) / X));
  Azimuth = A;
  Elevation = E;
}

float Distance2D(float X1, float Y1, float X2, float Y2) {
  const double DX = static_cast<double>(X2) - X1, DY = static_cast<double>(Y2) - Y1;
  return static_cast<float>(std::sqrt(DX * DX + DY * DY));
}

float Angle2D(float X1, float Y1, float X2, float Y2) {
  const float DX = X2 - X1;
  // A near-vertical step gives pi/2 upward and 3 pi/2 otherwise, including equal points.
  if (std::fabs(DX) <= 0.0001f) return Y1 < Y2 ? 1.5707964f : 4.712389f;
  const double T = std::atan(static_cast<double>(Y2 - Y1) / DX);
  // Adding 2 pi keeps the result non-negative; (0, 0) to (1, -1) gives -pi/4 + 2 pi = 7 pi/4.
  if (X1 < X2) return static_cast<float>(Y1 > Y2 ? T + 2 * Pi : T);
  return static_cast<float>(T + Pi);
}

float ManhattanCapped(float X1, float Y1, float Z1, float X2, float Y2, float Z2, float Cap) {
  float S = std::fabs(X2 - X1);
  // Each axis is checked as it is added, so a far point returns before the other axes are read.
  if (S > Cap) return Cap;
  S += std::fabs(Y2 - Y1);
  if (S > Cap) return Cap;
  S += std::fabs(Z2 - Z1);
  if (S > Cap) return Cap;
  return S;
}
