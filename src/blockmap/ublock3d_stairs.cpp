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

void TShapeContext::SetTemplateBox(float XA, float XB, float YC, float YD, float ZE, float ZF) {
  SetTemplateSlopedBox(XA, XB, YC, YD, YD, ZE, ZF);
}

// Slots 1, 4, 5 and 8 sit at XA and slots 2, 3, 6 and 7 at XB. Slots 3, 4, 7 and 8 form the floor
// at YC. The top is YTopA at slots 1 and 5 and YTopB at slots 2 and 6, so it slopes along X. Slots
// 5 to 8 are at ZE and slots 1 to 4 at ZF.
void TShapeContext::SetTemplateSlopedBox(float XA, float XB, float YC, float YTopA, float YTopB, float ZE,
                                         float ZF) {
  ResetCubeTemplate();
  for (int K : {1, 4, 5, 8}) Template[K].X = XA;
  for (int K : {2, 3, 6, 7}) Template[K].X = XB;
  for (int K : {3, 4, 7, 8}) Template[K].Y = YC;
  Template[1].Y = Template[5].Y = YTopA;
  Template[2].Y = Template[6].Y = YTopB;
  for (int K : {5, 6, 7, 8}) Template[K].Z = ZE;
  for (int K : {1, 2, 3, 4}) Template[K].Z = ZF;
}

int CellDirection(float Direction) {
  // Files may hold any value: only its truncation modulo 4 chooses a side.
  if (!std::isfinite(Direction) || std::fabs(Direction) > 1e9f) return 0;
  return WrapDirection(static_cast<int>(Direction));
}

// On construction the transform is saved and the offset is added to elements 12 to 14, the
// translation column of a column-major 4x4 matrix; the destructor puts the saved transform back.
// In cell mode 1, a world offset of 0.5 adds 1.0.
TExportShift::TExportShift(TShapeContext& C, const TVector3f& Offset, bool TemplateUnits)
    : FShape(C), FSaved(C.ExportTransform) {
  // The transform works in template units, which the cell frame halves; a
  // move in world units is doubled to come out whole.
  const float S = !TemplateUnits && C.ExportCellMode == 1 ? 2.0f : 1.0f;
  C.ExportTransform[12] += S * Offset.X;
  C.ExportTransform[13] += S * Offset.Y;
  C.ExportTransform[14] += S * Offset.Z;
}

TExportShift::~TExportShift() { FShape.ExportTransform = FSaved; }

void Tblock3d::DrawLiftedBoxes(TShapeContext& C, int Direction, const TStairBoxList& Boxes,
                               bool LastOnOuterMatrix) const {
  C.ResetCubeTemplate();
  CountedPushMatrix();
  // Direction 0 gives 450, the same turn as 90; direction 1 gives 360, direction 2 gives 270 and
  // direction 3 gives 180.
  const float A = 450.0f - 90.0f * static_cast<float>(Direction);
  GLDraw().Rotatef(A, 0, 1, 0);
  C.SetShapeAngles(A);
  // The lift runs along the rotation axis, so the capture takes it as a shift.
  const TExportShift Shift(C, Vec3Make(0, Lift, 0), true);
  const size_t N = Boxes.size();
  for (size_t I = 0; I < N; ++I) {
    const TShapeBox& B = Boxes[I];
    // Every other box pushes its own matrix so that its lift does not add up with the next box's.
    // When LastOnOuterMatrix is set, the last box translates the outer matrix, and the final pop
    // removes that.
    const bool Own = !(LastOnOuterMatrix && I + 1 == N);
    if (Own) CountedPushMatrix();
    GLDraw().Translatef(0, Lift, 0);
    C.SetTemplateSlopedBox(B.XA, B.XB, B.YC, B.YTopA, B.YTopB, B.ZE, B.ZF);
    DrawBox(C);
    if (Own) CountedPopMatrix();
  }
  CountedPopMatrix();
  C.SetShapeAngles(0);
}

void Tblock3d::DrawStairs(TShapeContext& C, int Direction) const {
  TStairBoxList Boxes;
  // There are nine steps, each 0.25 wide. For I=0 the box spans X -1..-0.75 and Y -1..-0.75; for
  // I=8, T is about 1.778, so X spans about 0.778..1.028.
  for (int I = 0; I <= 8; ++I) {
    const float T = 2.0f * I / 9.0f;
    Boxes.push_back({T - 1, T - 0.75f, T - 1, T - 0.75f, T - 0.75f, -1, 1});
  }
  DrawLiftedBoxes(C, Direction, Boxes, false);
}

void Tblock3d::DrawSmallStairs(TShapeContext& C, int Direction) const {
  TStairBoxList Boxes;
  for (int I = 0; I <= 4; ++I) {
    // There are five steps, each 0.5 wide and 0.5 high; I=4 gives X 0.6..1.1.
    const float T = 2.0f * I / 5.0f;
    Boxes.push_back({T - 1, T - 0.5f, T - 1, T - 0.5f, T - 0.5f, -1, 1});
  }
  DrawLiftedBoxes(C, Direction, Boxes, false);
}

void Tblock3d::DrawStairsToHalfPlate(TShapeContext& C, int Direction, int Half) const {
  TStairBoxList Boxes;
  // Half 1 takes steps 3 to 5, raised by a third and standing on 0.375; any other value takes
  // steps 0 to 2 from -0.875. For Half 0 and I=0, X spans -1..-0.65 and the top is at -0.6.
  const int First = Half == 1 ? 3 : 0;
  const float Bottom = Half == 1 ? 0.375f : -0.875f;
  const float Raise = Half == 1 ? 1.0f / 3.0f : 0.0f;
  for (int I = First; I <= First + 2; ++I) {
    const float T = 2.0f * I / 6.0f;
    const float Top = T - 0.6f + Raise;
    Boxes.push_back({T - 1, T - 0.65f, Bottom, Top, Top, -1, 1});
  }
  DrawLiftedBoxes(C, Direction, Boxes, false);
}

void Tblock3d::DrawSlopeToHalfPlate(TShapeContext& C, int Direction, int Half) const {
  const float Third = 1.0f / 3.0f;
  TStairBoxList Boxes;
  // Each half is a single sloped box. For Half 0 the top rises from -0.6 at XA to 0.4 at XB.
  if (Half == 1)
    Boxes.push_back({0, 10.0f / 6.0f - 0.65f, 0.375f, 0.4f, 10.0f / 6.0f - 0.6f + Third, -1, 1});
  else
    Boxes.push_back({-1, 4.0f / 6.0f - 0.65f, -0.875f, -0.6f, 4.0f / 6.0f - 0.6f + Third, -1, 1});
  DrawLiftedBoxes(C, Direction, Boxes, false);
}

void Tblock3d::DrawFence12(TShapeContext& C, int Direction, int Variant) const {
  const float E = Variant == 1 ? -0.5f : 0.0f;
  TStairBoxList Boxes;
  for (int I = 1; I <= 9; I += 2)
    Boxes.push_back({2.0f * I / 11.0f - 1, (2.0f * I + 2) / 11.0f - 1, -0.875f, 1.125f + E, 1.125f + E, 0.8f, 1});
  Boxes.push_back({-1, 1, 0.125f - E / 2, 0.25f - E / 2, 0.25f - E / 2, 0.8f, 1});
  // The rail is the last box, so it is the one drawn on the outer matrix.
  DrawLiftedBoxes(C, Direction, Boxes, true);
}

void Tblock3d::DrawFence34(TShapeContext& C, int Direction, int Variant) const {
  const float E = Variant == 1 ? -0.5f : 0.0f;
  const float Z0 = 9.0f / 11.0f;
  const float M = E + 1.125f, O = E + 1.25f;
  TStairBoxList Boxes;
  for (int I = 0; I <= 11; ++I) {
    // Every third slot is skipped, which leaves eight posts in pairs (I = 0, 1, 3, 4, 6, 7, 9,
    // 10).
    if (I % 3 == 2) continue;
    float TopA = 1.125f, TopB = 1.125f;
    // With Variant 1, M is 0.625 and O is 0.75: the first post of a pair rises from M to O and the
    // second falls back, which makes a peak.
    if (Variant == 1) {
      TopA = I % 3 == 0 ? M : O;
      TopB = I % 3 == 0 ? O : M;
    }
    Boxes.push_back({2.0f * I / 12.0f - 1, (2.0f * I + 2) / 12.0f - 1, -0.875f, TopA, TopB, Z0, 1});
  }
  Boxes.push_back({-1, 1, 0.125f - E / 2, 0.25f - E / 2, 0.25f - E / 2, Z0, 1});
  DrawLiftedBoxes(C, Direction, Boxes, true);
}
