// Cubic Bezier curves in two and three dimensions, evaluated as T x M x G
// (T = (t^3, t^2, t, 1), M the Bezier basis, G the four control values of one
// coordinate), and the small matrix routines they are built on.
#pragma once

#include <cstdint>

// A matrix of at most 4 x 4 Doubles, stored row by row; element (I, J) counts
// from 1 in both indices. Only the first Rows rows and Cols columns are used;
// the rest stay zero.
struct TSplineMatrix {
  uint8_t Rows = 0;
  uint8_t Cols = 0;
  double E[16] = {};
};

// All elements 0, Rows = Cols = 0.
void MatrixClear(TSplineMatrix& M);
// Cleared, then Rows x Cols.
void MatrixInit(TSplineMatrix& M, uint8_t Rows, uint8_t Cols);
// Element (I, J), 1-based; I and J must lie in 1..4.
void MatrixSet(TSplineMatrix& M, uint8_t I, uint8_t J, double Value);
double MatrixGet(const TSplineMatrix& M, uint8_t I, uint8_t J);
// True for a 0 x 0 matrix, or when every used element is 0; in that case M is
// cleared as well.
bool MatrixIsZero(TSplineMatrix& M);
// C := A x B. A zero factor gives a cleared C; factors whose sizes do not fit
// (A.Cols differs from B.Rows) leave C as it was. Sums run in long double.
void MatrixMultiply(TSplineMatrix A, TSplineMatrix B, TSplineMatrix& C);

// A 2D cubic Bezier curve through the control points P1..P4.
class Tspline {
public:
  Tspline();

  // Stores the control points (point by point) and rebuilds the matrices.
  void SetPoints(double X1, double Y1, double X2, double Y2, double X3, double Y3, double X4, double Y4);
  // Clears the matrices and sets the basis and the control columns.
  void Init();
  // The point at parameter Param / Scale; Param is not clamped, so values
  // outside 0..1 extrapolate the cubic. A Scale of 0 is taken as 1.
  void GetPoint(float Param, float& X, float& Y);

  TSplineMatrix T;   // parameter row of the last evaluation, 1 x 4
  TSplineMatrix M;   // Bezier basis, 4 x 4
  TSplineMatrix Gx;  // control values, 4 x 1
  TSplineMatrix Gy;
  TSplineMatrix R;   // result of the last product
  double x1 = 0, x2 = 0, x3 = 0, x4 = 0;
  double y1 = 0, y2 = 0, y3 = 0, y4 = 0;
  double Scale = 1.0;  // the parameter range

protected:
  // T x (M x G), element (1, 1), rounded to a Single; 0 for a zero column.
  float Evaluate(const TSplineMatrix& G);
};

// The 3D curve: Tspline plus the z coordinate.
class Tspline3d : public Tspline {
public:
  Tspline3d() = default;

  void SetPoints(double X1, double Y1, double Z1, double X2, double Y2, double Z2, double X3, double Y3, double Z3,
                 double X4, double Y4, double Z4);
  void Init();
  void GetPoint(float Param, float& X, float& Y, float& Z);

  TSplineMatrix Gz;
  double z1 = 0, z2 = 0, z3 = 0, z4 = 0;
};
