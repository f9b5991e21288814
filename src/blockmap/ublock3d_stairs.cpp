// Stairs, ramps and fences: the ladder, small-ladder, ladder-to-half-plate,
// slope-to-half-plate and fence shapes, each a run of lifted boxes turned
// about the vertical axis by the block's direction.
#include <cmath>

#include "blockmap/ublock3d.h"
#include "view/ugldraw.h"
#include "view/uglcounter.h"

namespace {

// Every box of these shapes is raised by half a template unit.
constexpr float Lift = 0.5f;

}  // namespace

void SetTemplateBox(float XA, float XB, float YC, float YD, float ZE, float ZF) {
  SetTemplateSlopedBox(XA, XB, YC, YD, YD, ZE, ZF);
}

void SetTemplateSlopedBox(float XA, float XB, float YC, float YTopA, float YTopB, float ZE, float ZF) {
  ResetCubeTemplate();
  for (int K : {1, 4, 5, 8}) VertexTemplate[K].X = XA;
  for (int K : {2, 3, 6, 7}) VertexTemplate[K].X = XB;
  for (int K : {3, 4, 7, 8}) VertexTemplate[K].Y = YC;
  VertexTemplate[1].Y = VertexTemplate[5].Y = YTopA;
  VertexTemplate[2].Y = VertexTemplate[6].Y = YTopB;
  for (int K : {5, 6, 7, 8}) VertexTemplate[K].Z = ZE;
  for (int K : {1, 2, 3, 4}) VertexTemplate[K].Z = ZF;
}

int CellDirection(float Direction) {
  // Files may hold any value: only its truncation modulo 4 chooses a side.
  if (!std::isfinite(Direction) || std::fabs(Direction) > 1e9f) return 0;
  return WrapDirection(static_cast<int>(Direction));
}

TExportShift::TExportShift(Tblock3d& Map, const TVector3f& Offset, bool TemplateUnits)
    : FMap(Map), FSaved(Map.ExportTransform) {
  // The transform works in template units, which the cell frame halves; a
  // move in world units is doubled to come out whole.
  const float S = !TemplateUnits && Map.ExportCellMode == 1 ? 2.0f : 1.0f;
  Map.ExportTransform[12] += S * Offset.X;
  Map.ExportTransform[13] += S * Offset.Y;
  Map.ExportTransform[14] += S * Offset.Z;
}

TExportShift::~TExportShift() { FMap.ExportTransform = FSaved; }

void Tblock3d::SetShapeAngles(float Angle) {
  ExportAngle() = Angle;
  ShadowAngle = Angle;
}

void Tblock3d::DrawLiftedBoxes(int Direction, const TStairBoxList& Boxes, bool LastOnOuterMatrix) {
  ResetCubeTemplate();
  CountedPushMatrix();
  const float A = 450.0f - 90.0f * static_cast<float>(Direction);
  GLDraw().Rotatef(A, 0, 1, 0);
  SetShapeAngles(A);
  // The lift runs along the rotation axis, so the capture takes it as a shift.
  const TExportShift Shift(*this, Vec3Make(0, Lift, 0), true);
  const size_t N = Boxes.size();
  for (size_t I = 0; I < N; ++I) {
    const TShapeBox& B = Boxes[I];
    const bool Own = !(LastOnOuterMatrix && I + 1 == N);
    if (Own) CountedPushMatrix();
    GLDraw().Translatef(0, Lift, 0);
    SetTemplateSlopedBox(B.XA, B.XB, B.YC, B.YTopA, B.YTopB, B.ZE, B.ZF);
    DrawBox();
    if (Own) CountedPopMatrix();
  }
  CountedPopMatrix();
  SetShapeAngles(0);
}

void Tblock3d::DrawStairs(int Direction) {
  TStairBoxList Boxes;
  for (int I = 0; I <= 8; ++I) {
    const float T = 2.0f * I / 9.0f;
    Boxes.push_back({T - 1, T - 0.75f, T - 1, T - 0.75f, T - 0.75f, -1, 1});
  }
  DrawLiftedBoxes(Direction, Boxes, false);
}

void Tblock3d::DrawSmallStairs(int Direction) {
  TStairBoxList Boxes;
  for (int I = 0; I <= 4; ++I) {
    const float T = 2.0f * I / 5.0f;
    Boxes.push_back({T - 1, T - 0.5f, T - 1, T - 0.5f, T - 0.5f, -1, 1});
  }
  DrawLiftedBoxes(Direction, Boxes, false);
}

void Tblock3d::DrawStairsToHalfPlate(int Direction, int Half) {
  TStairBoxList Boxes;
  const int First = Half == 1 ? 3 : 0;
  const float Bottom = Half == 1 ? 0.375f : -0.875f;
  const float Raise = Half == 1 ? 1.0f / 3.0f : 0.0f;
  for (int I = First; I <= First + 2; ++I) {
    const float T = 2.0f * I / 6.0f;
    const float Top = T - 0.6f + Raise;
    Boxes.push_back({T - 1, T - 0.65f, Bottom, Top, Top, -1, 1});
  }
  DrawLiftedBoxes(Direction, Boxes, false);
}

void Tblock3d::DrawSlopeToHalfPlate(int Direction, int Half) {
  const float Third = 1.0f / 3.0f;
  TStairBoxList Boxes;
  if (Half == 1)
    Boxes.push_back({0, 10.0f / 6.0f - 0.65f, 0.375f, 0.4f, 10.0f / 6.0f - 0.6f + Third, -1, 1});
  else
    Boxes.push_back({-1, 4.0f / 6.0f - 0.65f, -0.875f, -0.6f, 4.0f / 6.0f - 0.6f + Third, -1, 1});
  DrawLiftedBoxes(Direction, Boxes, false);
}

void Tblock3d::DrawFence12(int Direction, int Variant) {
  const float E = Variant == 1 ? -0.5f : 0.0f;
  TStairBoxList Boxes;
  for (int I = 1; I <= 9; I += 2)
    Boxes.push_back({2.0f * I / 11.0f - 1, (2.0f * I + 2) / 11.0f - 1, -0.875f, 1.125f + E, 1.125f + E, 0.8f, 1});
  Boxes.push_back({-1, 1, 0.125f - E / 2, 0.25f - E / 2, 0.25f - E / 2, 0.8f, 1});
  DrawLiftedBoxes(Direction, Boxes, true);
}

void Tblock3d::DrawFence34(int Direction, int Variant) {
  const float E = Variant == 1 ? -0.5f : 0.0f;
  const float Z0 = 9.0f / 11.0f;
  const float M = E + 1.125f, O = E + 1.25f;
  TStairBoxList Boxes;
  for (int I = 0; I <= 11; ++I) {
    if (I % 3 == 2) continue;
    float TopA = 1.125f, TopB = 1.125f;
    if (Variant == 1) {
      TopA = I % 3 == 0 ? M : O;
      TopB = I % 3 == 0 ? O : M;
    }
    Boxes.push_back({2.0f * I / 12.0f - 1, (2.0f * I + 2) / 12.0f - 1, -0.875f, TopA, TopB, Z0, 1});
  }
  Boxes.push_back({-1, 1, 0.125f - E / 2, 0.25f - E / 2, 0.25f - E / 2, Z0, 1});
  DrawLiftedBoxes(Direction, Boxes, true);
}
