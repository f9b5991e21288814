// Slopes, slope corners and their zero-thickness surface forms (the template
// box with a non-flat upper face), and the land cell: one upper quad through
// four free corner heights, tinted by height.
#include <GL/gl.h>
#include <GL/glext.h>

#include "blockmap/ublock3d.h"
#include "view/uglcounter.h"
#include "view/ugldraw.h"

namespace {
TVector3f NormalOfSlots(const TShapeContext& S, int A, int B, int C) {
  const TVector3f &P = S.TemplateSlot(A), &Q = S.TemplateSlot(B), &R = S.TemplateSlot(C);
  TVector3f N;
  TriangleNormal(N.X, N.Y, N.Z, P.X, P.Y, P.Z, Q.X, Q.Y, Q.Z, R.X, R.Y, R.Z);
  return N;
}
}  // namespace

// Face 6 takes its UVs from Under[D], which has four rows, so D must come out of WrapDirection in
// 0..3.
void Tblock3d::ComputeSlopeUV(TShapeContext& C, int Direction) {
  const int D = WrapDirection(Direction);
  ComputeBoxUV(C);  // faces 1 to 4 as the box; 5 and 6 follow
  static constexpr int Ring[4] = {5, 1, 2, 6};
  for (int I = 0; I < 4; ++I) {
    // Each corner of the upper ring takes its UV from the slot D places further round the ring, so
    // the texture turns with the direction. The X and Z range -1..1 maps to 0..1; for D=1 and I=0,
    // slot 5 gets the UV of slot 1.
    const TVector3f& P = C.TemplateSlot(Ring[(I + D) % 4]);
    SetFaceUV(C, 5, Ring[I], (P.X + 1) / 2, (P.Z + 1) / 2);
  }
  // Under side per direction: corners 3, 4, 7, 8.
  static constexpr float Under[4][4][2] = {{{1, 1}, {0, 1}, {1, 0}, {0, 0}},
                                           {{1, 0}, {1, 1}, {0, 0}, {0, 1}},
                                           {{0, 0}, {1, 0}, {0, 1}, {1, 1}},
                                           {{0, 1}, {0, 0}, {1, 1}, {1, 0}}};
  static constexpr int UnderSlots[4] = {3, 4, 7, 8};
  // Each corner of the under face gets a fixed UV from the row for its direction, replacing the UV
  // that ComputeBoxUV gave it.
  for (int K = 0; K < 4; ++K) SetFaceUV(C, 6, UnderSlots[K], Under[D][K][0], Under[D][K][1]);
}

void Tblock3d::ComputeSlopeCornerUV(TShapeContext& C, int Direction) {
  const int D = WrapDirection(Direction);
  ComputeSlopeUV(C, D);
  // The under face is set again over the UVs from ComputeSlopeUV: direction 1 has its own layout
  // and the other three share one.
  if (D == 1) {
    SetFaceUV(C, 6, 3, 1, 0);
    SetFaceUV(C, 6, 4, 1, 1);
    SetFaceUV(C, 6, 7, 0, 0);
    SetFaceUV(C, 6, 8, 0, 1);
  } else {
    SetFaceUV(C, 6, 3, 1, 0);
    SetFaceUV(C, 6, 4, 0, 0);
    SetFaceUV(C, 6, 7, 1, 1);
    SetFaceUV(C, 6, 8, 0, 1);
  }
}

void Tblock3d::DrawSlopeFaces(const TShapeContext& C, int /*Direction*/) const {
  for (int F = 1; F <= 6; ++F) {
    const TBoxFace& B = BoxFaces[static_cast<size_t>(F)];
    // Only face 5, the upper one, can be tilted, so its normal comes from slots 5, 1 and 2; the
    // other faces keep the fixed box normals.
    DrawFacePolygon(C, F, B.Corners, F == 5 ? NormalOfSlots(C, 5, 1, 2) : B.Normal);
  }
}

void Tblock3d::DrawSlopeCornerFaces(const TShapeContext& C, int /*Direction*/) const {
  for (int F = 1; F <= 4; ++F) {
    const TBoxFace& B = BoxFaces[static_cast<size_t>(F)];
    DrawFacePolygon(C, F, B.Corners, B.Normal);
  }
  // The corner's upper face runs through slots 1, 2, 6 and 5 and takes a computed normal; the
  // under face keeps a fixed downward normal.
  DrawFacePolygon(C, 5, {1, 2, 6, 5}, NormalOfSlots(C, 1, 2, 6));
  DrawFacePolygon(C, 6, {7, 3, 4, 8}, TVector3f{0, -1, 0});
}

void Tblock3d::DrawSlope(TShapeContext& C, int Direction) const {
  // Export and normal drawing both need UVs first; the shadow pass uses only geometry, so it skips
  // them.
  if (C.ExportMode) {
    ComputeSlopeUV(C, Direction);
    EmitExportBox(C, 0);
  } else if (C.ShadowPass) {
    EmitBoxShadow(C);
  } else {
    ComputeSlopeUV(C, Direction);
    DrawSlopeFaces(C, Direction);
  }
}

void Tblock3d::DrawSlopeCorner(TShapeContext& C, int Direction) const {
  if (C.ExportMode) {
    ComputeSlopeCornerUV(C, Direction);
    EmitExportBox(C, 1);
  } else if (C.ShadowPass) {
    EmitBoxShadow(C);
  } else {
    ComputeSlopeCornerUV(C, Direction);
    DrawSlopeCornerFaces(C, Direction);
  }
}

namespace {
// Each lower corner onto the upper corner above it: a box of zero thickness.
void FlattenOntoTop(TShapeContext& C) {
  // Slots 1, 2, 6 and 5 are the upper face, so after this copy the side faces have no area. It has
  // to run before the UVs are computed, because they are read from these same slots.
  C.TemplateSlot(4) = C.TemplateSlot(1);
  C.TemplateSlot(3) = C.TemplateSlot(2);
  C.TemplateSlot(7) = C.TemplateSlot(6);
  C.TemplateSlot(8) = C.TemplateSlot(5);
}
}  // namespace

void Tblock3d::DrawSlopeSurface(TShapeContext& C, int Direction) const {
  FlattenOntoTop(C);
  DrawSlope(C, Direction);
}

void Tblock3d::DrawSlopeCornerSurface(TShapeContext& C, int Direction) const {
  FlattenOntoTop(C);
  DrawSlopeCorner(C, Direction);
}

void Tblock3d::SetLandColor(const TShapeContext& C, float /*X*/, float Y, float /*Z*/) const {
  // In bump mode the current colour is left as it is.
  if (C.BumpMode) return;
  const float H = Y;
  // The height is banded: at -1 and above the colour is plain white; lower down, T is measured
  // from the top of each band and drives a linear tint.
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

void Tblock3d::DrawLandQuad(TShapeContext& C) const {
  static constexpr int Corners[4] = {5, 1, 2, 6};
  // Face names are bound before the mode split, so export, shadow and normal drawing all use face
  // 5.
  BindFaceNames(C, 5);
  if (C.ExportMode) {
    // Land is part of the exported scene like every other block.
    for (int S : Corners) {
      const TVector3f& P = C.TemplateSlot(S);
      SetFaceUV(C, 5, S, (P.X + 1) / 2, (P.Z + 1) / 2);
    }
    EmitExportQuad(C, 5, 5, 1, 2, 6);
    return;
  }
  if (C.ShadowPass) {
    // Its own direction, never one left by another cell.
    ComputeShadowDirection(C);
    EmitShadowQuad(C, 5, 1, 2, 6);
    return;
  }
  IGLDraw& G = GLDraw();
  // A fan over slots 5, 1, 2 and 6 gives two triangles. The normal stays straight up whatever the
  // corner heights are, and both texture units get the same X/Z projection.
  G.Begin(GL_TRIANGLE_FAN);
  G.Normal3f(0, 1, 0);
  for (int S : Corners) {
    const TVector3f& P = C.TemplateSlot(S);
    MultiTexCoord2f(GL_TEXTURE0_ARB, (P.X + 1) / 2, (P.Z + 1) / 2);
    MultiTexCoord2f(GL_TEXTURE1_ARB, (P.X + 1) / 2, (P.Z + 1) / 2);
    SetLandColor(C, P.X, P.Y, P.Z);
    G.Vertex3f(P.X, P.Y, P.Z);
  }
  G.End();
  // The colour goes back to white so that later blocks do not keep the tint of the last land
  // vertex.
  G.Color3f(1, 1, 1);
}
