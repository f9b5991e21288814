// Picking: the matrices of the last drawn frame, unprojection of a window
// point (y from the top edge, as the mouse gives it) and the pick ray's
// intersection with the horizontal plane of the edit layer.
#include <GL/glu.h>

#include <cmath>

#include "view/uglview.h"

double PickModelview[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
double PickProjection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
int32_t PickViewport[4] = {0, 0, 0, 0};

void StoreMatrices() {
  glGetDoublev(GL_PROJECTION_MATRIX, PickProjection);
  GLint Viewport[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, Viewport);
  for (int I = 0; I < 4; ++I) PickViewport[I] = Viewport[I];
  glGetDoublev(GL_MODELVIEW_MATRIX, PickModelview);
}

bool TryUnProjectPoint(float X, float Y, float Z, TVector3f& Out) {
  const GLint Viewport[4] = {PickViewport[0], PickViewport[1], PickViewport[2], PickViewport[3]};
  GLdouble OX = 0, OY = 0, OZ = 0;
  const GLint Ok = gluUnProject(X, static_cast<double>(MainHeight) - Y, Z, PickModelview, PickProjection, Viewport,
                                &OX, &OY, &OZ);
  Out = {static_cast<float>(OX), static_cast<float>(OY), static_cast<float>(OZ)};
  return Ok == GL_TRUE && std::isfinite(Out.X) && std::isfinite(Out.Y) && std::isfinite(Out.Z);
}

TVector3f UnProjectPoint(float X, float Y, float Z) {
  TVector3f P;
  if (!TryUnProjectPoint(X, Y, Z, P)) return TVector3f{};
  return P;
}

std::optional<TVector3f> PickOnPlane(float X, float Y, float PlaneY) {
  // Depth -1 lies on the same eye ray as depth 0, between eye and near plane.
  TVector3f P0, P1;
  if (!TryUnProjectPoint(X, Y, 0, P0) || !TryUnProjectPoint(X, Y, -1, P1)) return std::nullopt;
  const float Dy = P0.Y - P1.Y;
  if (std::fabs(Dy) < 0.0001f) return TVector3f{(P0.X + P1.X) / 2, PlaneY, (P0.Z + P1.Z) / 2};
  const float DPlane = PlaneY - P1.Y;
  return TVector3f{(P0.X - P1.X) / Dy * DPlane + P1.X, PlaneY, (P0.Z - P1.Z) / Dy * DPlane + P1.Z};
}
