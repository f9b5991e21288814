// Matrix routines of the Bezier curves and the 2D and 3D curve evaluation.
#include "scene/uspline.h"

#include <cassert>

namespace {
// Evaluates cubic Bezier curves as T x M x G on small matrices stored row by row in a flat array.
// SetPoints stores the control values and calls Init, which builds the basis M and one 4 x 1
// control column per coordinate. GetPoint then fills T from the parameter, and Evaluate forms M x
// G and then T x R, both into R. T and R are shared members, so each evaluation overwrites the
// last one. Tspline3d evaluates Gz after the base GetPoint, reusing the T it left.
inline int Index(uint8_t I, uint8_t J) {
  assert(I >= 1 && I <= 4 && J >= 1 && J <= 4);
  return (I - 1) * 4 + (J - 1);
}

void SetColumn(TSplineMatrix& G, double A, double B, double C, double D) {
  MatrixInit(G, 4, 1);
  MatrixSet(G, 1, 1, A);
  MatrixSet(G, 2, 1, B);
  MatrixSet(G, 3, 1, C);
  MatrixSet(G, 4, 1, D);
}
}  // namespace

void MatrixClear(TSplineMatrix& M) { M = TSplineMatrix{}; }

void MatrixInit(TSplineMatrix& M, uint8_t Rows, uint8_t Cols) {
  MatrixClear(M);
  M.Rows = Rows;
  M.Cols = Cols;
}

void MatrixSet(TSplineMatrix& M, uint8_t I, uint8_t J, double Value) { M.E[Index(I, J)] = Value; }

double MatrixGet(const TSplineMatrix& M, uint8_t I, uint8_t J) { return M.E[Index(I, J)]; }

bool MatrixIsZero(TSplineMatrix& M) {
  if (M.Rows == 0 && M.Cols == 0) return true;
  for (uint8_t I = 1; I <= M.Rows && I <= 4; ++I)
    for (uint8_t J = 1; J <= M.Cols && J <= 4; ++J)
      if (MatrixGet(M, I, J) != 0) return false;
  // A matrix that is all zero is also reset to 0 x 0, so the caller sees its size change.
  MatrixClear(M);
  return true;
}

// A and B are copies, so C may be the same object as either, as in Evaluate's MatrixMultiply(T, R,
// R). MatrixIsZero then clears only these copies.
void MatrixMultiply(TSplineMatrix A, TSplineMatrix B, TSplineMatrix& C) {
  if (MatrixIsZero(A) || MatrixIsZero(B)) {
    MatrixClear(C);
    return;
  }
  if (A.Cols != B.Rows || A.Rows > 4 || B.Cols > 4 || A.Cols > 4) return;
  TSplineMatrix Result;
  MatrixInit(Result, A.Rows, B.Cols);
  for (uint8_t I = 1; I <= A.Rows; ++I)
    for (uint8_t J = 1; J <= B.Cols; ++J) {
      long double Sum = 0;
      for (uint8_t K = 1; K <= A.Cols; ++K)
        Sum += static_cast<long double>(MatrixGet(A, I, K)) * MatrixGet(B, K, J);
      MatrixSet(Result, I, J, static_cast<double>(Sum));
    }
  C = Result;
}

// ---- Tspline ----------------------------------------------------------------

Tspline::Tspline() : Scale(1.0) {}

void Tspline::SetPoints(double X1, double Y1, double X2, double Y2, double X3, double Y3, double X4, double Y4) {
  x1 = X1;
  y1 = Y1;
  x2 = X2;
  y2 = Y2;
  x3 = X3;
  y3 = Y3;
  x4 = X4;
  y4 = Y4;
  // Runs only the 2D Init; Tspline3d::SetPoints adds Gz by calling its own Init afterwards.
  Tspline::Init();
}

void Tspline::Init() {
  MatrixClear(T);
  MatrixClear(R);
  static constexpr double Basis[4][4] = {{-1, 3, -3, 1}, {3, -6, 3, 0}, {-3, 3, 0, 0}, {1, 0, 0, 0}};
  MatrixInit(M, 4, 4);
  for (uint8_t I = 1; I <= 4; ++I)
    for (uint8_t J = 1; J <= 4; ++J) MatrixSet(M, I, J, Basis[I - 1][J - 1]);
  SetColumn(Gx, x1, x2, x3, x4);
  SetColumn(Gy, y1, y2, y3, y4);
}

float Tspline::Evaluate(const TSplineMatrix& G) {
  MatrixMultiply(M, G, R);
  MatrixMultiply(T, R, R);
  return static_cast<float>(MatrixGet(R, 1, 1));
}

void Tspline::GetPoint(float Param, float& X, float& Y) {
  // The zero is replaced in the member itself, so later calls also use 1.
  if (Scale == 0) Scale = 1.0;
  const float t = static_cast<float>(Param / Scale);
  const double td = t;
  MatrixInit(T, 1, 4);
  MatrixSet(T, 1, 1, td * td * td);
  MatrixSet(T, 1, 2, td * td);
  MatrixSet(T, 1, 3, td);
  MatrixSet(T, 1, 4, 1);
  // For x control values 0, 0, 1, 1 at t = 0.5, M x Gx is (-2, 3, 0, 0), and T times that is -0.25
  // + 0.75 = 0.5.
  X = Evaluate(Gx);
  Y = Evaluate(Gy);
}

// ---- Tspline3d --------------------------------------------------------------

void Tspline3d::SetPoints(double X1, double Y1, double Z1, double X2, double Y2, double Z2, double X3, double Y3,
                          double Z3, double X4, double Y4, double Z4) {
  Tspline::SetPoints(X1, Y1, X2, Y2, X3, Y3, X4, Y4);
  z1 = Z1;
  z2 = Z2;
  z3 = Z3;
  z4 = Z4;
  Tspline3d::Init();
}

void Tspline3d::Init() {
  Tspline::Init();
  SetColumn(Gz, z1, z2, z3, z4);
}

void Tspline3d::GetPoint(float Param, float& X, float& Y, float& Z) {
  Tspline::GetPoint(Param, X, Y);
  Z = Evaluate(Gz);
}
