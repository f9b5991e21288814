// Single-precision 3-vectors and the small free functions on them and on loose
// float triples. Angles are in degrees, except Angle2D, which gives radians.
// Every routine reads all its inputs before it writes an output, so an output
// may be the very variable passed as an input.
#pragma once

struct TVector3f {
  float X = 0, Y = 0, Z = 0;
  bool operator==(const TVector3f&) const = default;
};
static_assert(sizeof(TVector3f) == 12);

TVector3f Vec3Make(float X, float Y, float Z);
TVector3f Vec3Init(float X, float Y, float Z);
void Vec3Add(const TVector3f& A, const TVector3f& B, TVector3f& C);
void Vec3Sub(const TVector3f& A, const TVector3f& B, TVector3f& C);
void Vec3Scale(const TVector3f& A, TVector3f& C, float S);
// C = A / S when abs(S) >= 0.0001, otherwise a plain copy of A.
void Vec3DivScalar(const TVector3f& A, TVector3f& C, float S);
float Dot3(float X1, float Y1, float Z1, float X2, float Y2, float Z2);
float Vec3Dot(const TVector3f& A, const TVector3f& B);
// Unit vector; a length below 0.00001 gives (1, 0, 0).
void NormalizeXYZ(float& X, float& Y, float& Z);
void Vec3Normalize(TVector3f& V);
// Unit vector; a length below 0.00001 gives (0, 0, 0).
void NormalizeXYZ0(float& X, float& Y, float& Z);
void Vec3Normalize0(TVector3f& V);
// Unit normal of the triangle P1 P2 P3, towards a viewer who sees the corners
// counter-clockwise; (0, 0, 0) for a degenerate triangle.
void TriangleNormal(float& NX, float& NY, float& NZ, float X1, float Y1, float Z1, float X2, float Y2, float Z2,
                    float X3, float Y3, float Z3);
// A positive angle turns +Y towards -Z.
void RotateX(float& OX, float& OY, float& OZ, float X, float Y, float Z, float Deg);
// A positive angle turns +Z towards +X.
void RotateY(float& OX, float& OY, float& OZ, float X, float Y, float Z, float Deg);
// A positive angle turns +X towards +Y.
void RotateZ(float& OX, float& OY, float& OZ, float X, float Y, float Z, float Deg);
void Vec3RotateX(const TVector3f& V, TVector3f& R, float Deg);
void Vec3RotateY(const TVector3f& V, TVector3f& R, float Deg);
// (cos E cos A, sin E, -cos E sin A); an azimuth above 360 loses 360 once.
void AnglesToDirection(float& X, float& Y, float& Z, float Azimuth, float Elevation);
// Azimuth in (0, 360], elevation in (-90, 90).
void DirectionToAngles(float& Azimuth, float& Elevation, float X, float Y, float Z);
float Distance2D(float X1, float Y1, float X2, float Y2);
// Direction from (X1, Y1) to (X2, Y2) in radians, 0 <= angle < 2 pi.
float Angle2D(float X1, float Y1, float X2, float Y2);
// abs(dx) + abs(dy) + abs(dz), or Cap as soon as a partial sum exceeds Cap.
float ManhattanCapped(float X1, float Y1, float Z1, float X2, float Y2, float Z2, float Cap);
