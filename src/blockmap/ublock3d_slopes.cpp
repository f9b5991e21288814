// Slopes, slope corners and their zero-thickness surface forms (the template
// box with a non-flat upper face), and the land cell: one upper quad through
// four free corner heights, tinted by height.
#include <GL/gl.h>
#include <GL/glext.h>

#include "blockmap/ublock3d.h"
#include "view/uglcounter.h"
#include "view/ugldraw.h"

namespace {
TVector3f NormalOfSlots(int A, int B, int C) {
  const TVector3f &P = TemplateSlot(A), &Q = TemplateSlot(B), &R = TemplateSlot(C);
  TVector3f N;
  TriangleNormal(N.X, N.Y, N.Z, P.X, P.Y, P.Z, Q.X, Q.Y, Q.Z, R.X, R.Y, R.Z);
  return N;
}
}  // namespace

void Tblock3d::ComputeSlopeUV(int Direction) {
  const int D = WrapDirection(Direction);
  ComputeBoxUV();  // faces 1 to 4 as the box; 5 and 6 follow
  static constexpr int Ring[4] = {5, 1, 2, 6};
  for (int I = 0; I < 4; ++I) {
    const TVector3f& P = TemplateSlot(Ring[(I + D) % 4]);
    SetFaceUV(5, Ring[I], (P.X + 1) / 2, (P.Z + 1) / 2);
  }
  // Under side per direction: corners 3, 4, 7, 8.
  static constexpr float Under[4][4][2] = {{{1, 1}, {0, 1}, {1, 0}, {0, 0}},
                                           {{1, 0}, {1, 1}, {0, 0}, {0, 1}},
                                           {{0, 0}, {1, 0}, {0, 1}, {1, 1}},
                                           {{0, 1}, {0, 0}, {1, 1}, {1, 0}}};
  static constexpr int UnderSlots[4] = {3, 4, 7, 8};
  for (int K = 0; K < 4; ++K) SetFaceUV(6, UnderSlots[K], Under[D][K][0], Under[D][K][1]);
}

void Tblock3d::ComputeSlopeCornerUV(int Direction) {
  const int D = WrapDirection(Direction);
  ComputeSlopeUV(D);
  if (D == 1) {
    SetFaceUV(6, 3, 1, 0);
    SetFaceUV(6, 4, 1, 1);
    SetFaceUV(6, 7, 0, 0);
    SetFaceUV(6, 8, 0, 1);
  } else {
    SetFaceUV(6, 3, 1, 0);
    SetFaceUV(6, 4, 0, 0);
    SetFaceUV(6, 7, 1, 1);
    SetFaceUV(6, 8, 0, 1);
  }
}

void Tblock3d::DrawSlopeFaces(int /*Direction*/) {
  for (int F = 1; F <= 6; ++F) {
    const TBoxFace& B = BoxFaces[static_cast<size_t>(F)];
    DrawFacePolygon(F, B.Corners, F == 5 ? NormalOfSlots(5, 1, 2) : B.Normal);
  }
}

void Tblock3d::DrawSlopeCornerFaces(int /*Direction*/) {
  for (int F = 1; F <= 4; ++F) {
    const TBoxFace& B = BoxFaces[static_cast<size_t>(F)];
    DrawFacePolygon(F, B.Corners, B.Normal);
  }
  DrawFacePolygon(5, {1, 2, 6, 5}, NormalOfSlots(1, 2, 6));
  DrawFacePolygon(6, {7, 3, 4, 8}, TVector3f{0, -1, 0});
}

void Tblock3d::DrawSlope(int Direction) {
  if (ExportMode) {
    ComputeSlopeUV(Direction);
    EmitExportBox(0);
  } else if (ShadowPass) {
    EmitBoxShadow();
  } else {
    ComputeSlopeUV(Direction);
    DrawSlopeFaces(Direction);
  }
}

void Tblock3d::DrawSlopeCorner(int Direction) {
  if (ExportMode) {
    ComputeSlopeCornerUV(Direction);
    EmitExportBox(1);
  } else if (ShadowPass) {
    EmitBoxShadow();
  } else {
    ComputeSlopeCornerUV(Direction);
    DrawSlopeCornerFaces(Direction);
  }
}

namespace {
// Each lower corner onto the upper corner above it: a box of zero thickness.
void FlattenOntoTop() {
  TemplateSlot(4) = TemplateSlot(1);
  TemplateSlot(3) = TemplateSlot(2);
  TemplateSlot(7) = TemplateSlot(6);
  TemplateSlot(8) = TemplateSlot(5);
}
}  // namespace

void Tblock3d::DrawSlopeSurface(int Direction) {
  FlattenOntoTop();
  DrawSlope(Direction);
}

void Tblock3d::DrawSlopeCornerSurface(int Direction) {
  FlattenOntoTop();
  DrawSlopeCorner(Direction);
}

void Tblock3d::SetLandColor(float /*X*/, float Y, float /*Z*/) {
  if (BumpMode) return;
  const float H = Y;
  if (H >= -1) {
    GLDraw().Color3f(1, 1, 1);
  } else if (H >= -2) {
    const float T = H + 1;
    GLDraw().Color3f(1 - 0.8f * T, 1 - 0.8f * T, 1 - 0.5f * T);
  } else {
    const float T = H + 2;
    GLDraw().Color3f(0.1f - 0.1f * T, 0.2f - 0.1f * T, 0.5f - 0.2f * T);
  }
}

void Tblock3d::DrawLandQuad() {
  static constexpr int Corners[4] = {5, 1, 2, 6};
  BindFaceNames(5);
  if (ExportMode) {
    // Land is part of the exported scene like every other block.
    for (int S : Corners) {
      const TVector3f& P = TemplateSlot(S);
      SetFaceUV(5, S, (P.X + 1) / 2, (P.Z + 1) / 2);
    }
    EmitExportQuad(5, 5, 1, 2, 6);
    return;
  }
  if (ShadowPass) {
    // Its own direction, never one left by another cell.
    ComputeShadowDirection();
    EmitShadowQuad(5, 1, 2, 6);
    return;
  }
  IGLDraw& G = GLDraw();
  G.Begin(GL_TRIANGLE_FAN);
  G.Normal3f(0, 1, 0);
  for (int S : Corners) {
    const TVector3f& P = TemplateSlot(S);
    MultiTexCoord2f(GL_TEXTURE0_ARB, (P.X + 1) / 2, (P.Z + 1) / 2);
    MultiTexCoord2f(GL_TEXTURE1_ARB, (P.X + 1) / 2, (P.Z + 1) / 2);
    SetLandColor(P.X, P.Y, P.Z);
    G.Vertex3f(P.X, P.Y, P.Z);
  }
  G.End();
  G.Color3f(1, 1, 1);
}
