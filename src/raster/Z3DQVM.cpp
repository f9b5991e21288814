// The rasteriser's arithmetic and its cosine/sine table.
#include "raster/Z3DQVM.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "raster/uerrors.h"

namespace {
// Counts unmatched initialisation calls; only the call that finds it at 0 builds the table, and
// finalisation lowers it without clearing the table.
int InitCount = 0;

// std::nearbyint follows the current floating-point rounding mode, so this gives halves-to-even
// only while that mode is the default.
int RoundHalfEven(double V) {
  // The default rounding mode rounds halves to even.
  return static_cast<int>(std::nearbyint(V));
}

int ToInt(long long V) { return static_cast<int>(std::clamp<long long>(V, INT32_MIN, INT32_MAX)); }
}  // namespace

void InitZ3DQVMUnit() {
  // The post-increment lets the first call through with 0; the table is built again only once
  // finalisation has brought the count back to 0.
  if (InitCount++ > 0) return;
  for (int I = 0; I < Z3DTableEntries; ++I) {
    const int Degrees = I + Z3DAngleFirst;
    // Whole quarter turns are exact; the others go through radians.
    const double Rad = Degrees * std::numbers::pi / 180.0;
    const bool Quarter = Degrees % 90 == 0;
    // Folds negative quarter counts into 0..3: -90 gives -1 % 4 = -1, then (-1 + 4) % 4 = 3, so
    // cosine 0 and sine -1.
    const int Q = ((Degrees / 90) % 4 + 4) % 4;
    // Exact values for whole quarter turns keep std::cos and std::sin rounding errors out of
    // entries that must be 0 or ±1.
    const double C = Quarter ? (Q == 0 ? 1 : Q == 2 ? -1 : 0) : std::cos(Rad);
    const double S = Quarter ? (Q == 1 ? 1 : Q == 3 ? -1 : 0) : std::sin(Rad);
    Z3DTrigTable[I] = {RoundHalfEven(C * Z3DTrigScale), RoundHalfEven(S * Z3DTrigScale)};
  }
}

void FinalizeZ3DQVMUnit() {
  if (InitCount > 0) --InitCount;
}

const TZ3DTrig& Z3DTrig(int Degrees) {
  // The check comes before the index, so an angle outside the table raises instead of reading past
  // it.
  CheckRange(Degrees, Z3DAngleFirst, Z3DAngleLast, "cosine/sine table");
  return Z3DTrigTable[Degrees - Z3DAngleFirst];
}

int Z3DMin3(int A, int B, int C) { return std::max(std::min({A, B, C}), -Z3DCoordLimit); }
int Z3DMax3(int A, int B, int C) { return std::min(std::max({A, B, C}), Z3DCoordLimit); }
int Z3DMin4(int A, int B, int C, int D) { return std::min({A, B, C, D}); }
int Z3DMax4(int A, int B, int C, int D) { return std::max({A, B, C, D}); }

int Z3DPlaneValue(int X1, int Y1, int V1, int X2, int Y2, int V2, int X3, int Y3, int V3, int X, int Y,
                  int Divisor, int Fallback) {
  // Divisor is checked before anything else, so 0 raises even when the corners are collinear.
  if (Divisor == 0) throw ERangeError("Plane interpolation divided by 0");
  const long long AX = X2 - static_cast<long long>(X1), AY = Y2 - static_cast<long long>(Y1),
                  AV = V2 - static_cast<long long>(V1);
  const long long BX = X3 - static_cast<long long>(X1), BY = Y3 - static_cast<long long>(Y1),
                  BV = V3 - static_cast<long long>(V1);
  const long long PX = X - static_cast<long long>(X1), PY = Y - static_cast<long long>(Y1);
  // det | PX PY PV ; AX AY AV ; BX BY BV | = 0, solved for PV.
  // Products of the 33-bit differences need more than 64 bits.
  using TWide = __int128;
  const TWide Dz = TWide(AX) * BY - TWide(AY) * BX;
  // A zero Dz means collinear or coincident corners, where the plane is not determined.
  if (Dz == 0) return Fallback;
  const TWide Num = PY * (TWide(AX) * BV - TWide(AV) * BX) - PX * (TWide(AY) * BV - TWide(AV) * BY);
  // Both divisions truncate towards zero, first by Dz and then by Divisor.
  const TWide V = (V1 + Num / Dz) / Divisor;
  return V > INT32_MAX ? INT32_MAX : V < INT32_MIN ? INT32_MIN : static_cast<int>(V);
}

int Z3DEdgeSide(int X1, int Y1, int X2, int Y2, int X3, int Y3) {
  using TWide = __int128;
  const TWide Cross = TWide(X2 - static_cast<long long>(X1)) * (Y3 - static_cast<long long>(Y1)) -
                      TWide(Y2 - static_cast<long long>(Y1)) * (X3 - static_cast<long long>(X1));
  const int Sign = Cross > 0 ? 1 : (Cross < 0 ? -1 : 0);
  return Z3DMirror ? -Sign : Sign;
}

int Z3DAverage4(int A, int B, int C, int D) {
  // The sum is taken in 64 bits so four large ints cannot overflow; -5 / 4 gives -1.
  return ToInt((static_cast<long long>(A) + B + C + D) / 4);
}

void Z3DNormalize(double& X, double& Y, double& Z) {
  double L = std::sqrt(X * X + Y * Y + Z * Z);
  // A zero vector stays zero, because 0 divided by 0.00001 is 0.
  if (L == 0) L = 0.00001;
  X /= L;
  Y /= L;
  Z /= L;
}

TZ3DVector Z3DFaceNormal(const TZ3DVector& P1, const TZ3DVector& P2, const TZ3DVector& P3) {
  const TZ3DVector A{P2.X - P1.X, P2.Y - P1.Y, P2.Z - P1.Z}, B{P3.X - P1.X, P3.Y - P1.Y, P3.Z - P1.Z};
  TZ3DVector N{A.Y * B.Z - A.Z * B.Y, A.Z * B.X - A.X * B.Z, A.X * B.Y - A.Y * B.X};
  Z3DNormalize(N.X, N.Y, N.Z);
  return N;
}

double Z3DDistance(const TZ3DVector& A, const TZ3DVector& B) {
  const double DX = A.X - B.X, DY = A.Y - B.Y, DZ = A.Z - B.Z;
  return std::sqrt(DX * DX + DY * DY + DZ * DZ);
}

int Z3DLightRamp(int A) {
  // A of 512 gives 90 degrees, sine 1024, result 0; A of 0 gives 512. Truncation is towards zero.
  const long long Angle = static_cast<long long>(A) * 90 / 512;
  CheckRange(Angle, Z3DAngleFirst, Z3DAngleLast, "light ramp angle");
  const int S = Z3DTrig(static_cast<int>(Angle)).Sin;
  return 512 - (S * 512) / 1024;
}
