// Picking matrices of a known camera, as a frame of the main view stores them,
// so that edit tests can click cells without drawing.
#pragma once

#include <GL/glu.h>

#include <QPoint>
#include <cmath>

#include "editor/Unit1.h"
#include "view/uglview.h"

// A view of W x H pixels with the main window's camera: a perspective of Fov
// degrees (near 0.1, far 1000), 8 units back from the target, turned by gx
// about X and gy about Y, scaled by 2 x ViewScale and moved to CameraTarget.
inline void SetViewMatrices(const TForm1& F, int W, int H) {
  MainWidth = W;
  MainHeight = H;
  PickViewport[0] = 0;
  PickViewport[1] = 0;
  PickViewport[2] = W;
  PickViewport[3] = H;
  const double Pi = 3.14159265358979323846;
  const double N = 0.1, Far = 1000, Fy = 1 / std::tan(F.Fov * Pi / 360), Aspect = double(W) / H;
  const double P[16] = {Fy / Aspect, 0, 0, 0, 0, Fy, 0, 0, 0, 0, (Far + N) / (N - Far), -1,
                        0, 0, 2 * Far * N / (N - Far), 0};
  for (int I = 0; I < 16; ++I) PickProjection[I] = P[I];
  // Column-major product M := M x B.
  double M[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  auto Mul = [&](const double B[16]) {
    double R[16];
    for (int C = 0; C < 4; ++C)
      for (int Rw = 0; Rw < 4; ++Rw) {
        double S = 0;
        for (int K = 0; K < 4; ++K) S += M[K * 4 + Rw] * B[C * 4 + K];
        R[C * 4 + Rw] = S;
      }
    for (int I = 0; I < 16; ++I) M[I] = R[I];
  };
  auto Translate = [&](double X, double Y, double Z) {
    const double T[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, X, Y, Z, 1};
    Mul(T);
  };
  const double Ax = F.gx * Pi / 180, Ay = F.gy * Pi / 180, S = 2.0 * F.ViewScale;
  const double Rx[16] = {1, 0, 0, 0, 0, std::cos(Ax), std::sin(Ax), 0, 0, -std::sin(Ax), std::cos(Ax), 0, 0, 0, 0, 1};
  const double Ry[16] = {std::cos(Ay), 0, -std::sin(Ay), 0, 0, 1, 0, 0, std::sin(Ay), 0, std::cos(Ay), 0, 0, 0, 0, 1};
  const double Sc[16] = {S, 0, 0, 0, 0, S, 0, 0, 0, 0, S, 0, 0, 0, 0, 1};
  Translate(0, 0, -8);
  Mul(Rx);
  Mul(Ry);
  Mul(Sc);
  Translate(-F.CameraTarget.X, -F.CameraTarget.Y, -F.CameraTarget.Z);
  for (int I = 0; I < 16; ++I) PickModelview[I] = M[I];
}

// The window pixel (y from the top) that shows the world point (X, Y, Z)
// under the stored matrices.
inline QPoint WindowPointOf(double X, double Y, double Z) {
  GLdouble WX = 0, WY = 0, WZ = 0;
  gluProject(X, Y, Z, PickModelview, PickProjection, PickViewport, &WX, &WY, &WZ);
  return QPoint(static_cast<int>(std::lround(WX)), static_cast<int>(std::lround(MainHeight - WY)));
}

// The pixel over the middle of cell (X, Z) on the plane of the edit layer.
inline QPoint CellPoint(const TForm1& F, int X, int Z) {
  return WindowPointOf(X + 0.5, F.EditLayer - 1, Z + 0.5);
}
