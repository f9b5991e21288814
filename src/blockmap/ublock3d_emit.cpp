// Shape emission: the vertex template of a shape context, the quad and box
// emitters in their three modes (draw, export capture, shadow volume),
// box texture coordinates and the face texture binding.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>

#include "blockmap/ublock3d.h"
#include "export/uvogobj.h"
#include "view/ubumpmap.h"
#include "view/uglcounter.h"
#include "view/ugldraw.h"

// Faces 1..6 of the box, each as four template slots and an outward normal; entry 0 is a blank so
// a face number indexes the table directly. Face 1 holds the z = +1 slots, 2 the z = -1 ones, 3
// and 4 the x = -1 and x = +1 sides, 5 and 6 the y = +1 and y = -1 sides.
const std::array<TBoxFace, 7> BoxFaces = {{
    {{0, 0, 0, 0}, {0, 0, 0}},
    {{2, 1, 4, 3}, {0, 0, 1}},
    {{6, 7, 8, 5}, {0, 0, -1}},
    {{1, 5, 8, 4}, {-1, 0, 0}},
    {{2, 3, 7, 6}, {1, 0, 0}},
    {{5, 1, 2, 6}, {0, 1, 0}},
    {{8, 7, 3, 4}, {0, -1, 0}},
}};

// Resets only slots 1..8 to the corners of the cube from -1 to 1: slots 1..4 lie at z = +1 and
// 5..8 repeat their x, y at z = -1. Slot 0 keeps whatever it held.
void TShapeContext::ResetCubeTemplate() {
  static const TVector3f Cube[9] = {{0, 0, 0},  {-1, 1, 1},  {1, 1, 1},  {1, -1, 1},  {-1, -1, 1},
                                    {-1, 1, -1}, {1, 1, -1}, {1, -1, -1}, {-1, -1, -1}};
  for (int S = 1; S <= 8; ++S) Template[S] = Cube[S];
}

// Folds any integer into 0..3, negatives included: -1 % 4 is -1, plus 4 is 3, and 3 % 4 stays 3.
int WrapDirection(int Direction) { return ((Direction % 4) + 4) % 4; }

namespace {
// 0 picks X, 1 picks Y, and any other value picks Z.
float Axis(const TVector3f& P, int A) { return A == 0 ? P.X : (A == 1 ? P.Y : P.Z); }

// The normal follows the winding of the first three slots, so their order decides which side a
// face lights and which side passes the shadow test.
TVector3f NormalOf(const TShapeContext& S, int V1, int V2, int V3) {
  const TVector3f& A = S.TemplateSlot(V1);
  const TVector3f& B = S.TemplateSlot(V2);
  const TVector3f& C = S.TemplateSlot(V3);
  TVector3f N;
  TriangleNormal(N.X, N.Y, N.Z, A.X, A.Y, A.Z, B.X, B.Y, B.Z, C.X, C.Y, C.Z);
  return N;
}
}  // namespace

// The emitters branch on these three copies, so they must be set before any shape is emitted.
void Tblock3d::SetShapeModes(TShapeContext& C) const {
  C.ExportMode = ExportMode;
  C.ShadowPass = ShadowPass;
  C.BumpMode = BumpMode;
}

// ---- quads -------------------------------------------------------------------

void Tblock3d::EmitPlanarQuad(TShapeContext& C, int AxisA, int AxisB, int V1, int V2, int V3, int V4) const {
  const int Vs[4] = {V1, V2, V3, V4};
  // The slots are checked before Template is indexed, so a bad slot throws before any GL or export
  // call.
  for (int V : Vs) CheckRange(V, 0, 8, "template slot");
  // Maps a coordinate in -1..1 onto 0..1: -1 gives 0, 0 gives 0.5, 1 gives 1.
  auto UV = [&](int V, float& U, float& W) {
    const TVector3f& P = C.Template[static_cast<size_t>(V)];
    U = (Axis(P, AxisA) + 1) / 2;
    W = (Axis(P, AxisB) + 1) / 2;
  };
  // The UVs are stored in the current face's FaceUV entries first, because EmitExportQuad reads
  // them back from there.
  if (C.ExportMode) {
    for (int V : Vs) {
      float U, W;
      UV(V, U, W);
      SetFaceUV(C, C.CurrentFace, V, U, W);
    }
    EmitExportQuad(C, C.CurrentFace, V1, V2, V3, V4);
    return;
  }
  if (C.ShadowPass) {
    EmitShadowQuad(C, V1, V2, V3, V4);
    return;
  }
  IGLDraw& G = GLDraw();
  G.Begin(GL_TRIANGLE_FAN);
  // A single normal from V1..V3 serves the whole fan, so the quad is lit as flat.
  const TVector3f N = NormalOf(C, V1, V2, V3);
  G.Normal3f(N.X, N.Y, N.Z);
  for (int V : Vs) {
    float U, W;
    UV(V, U, W);
    MultiTexCoord2f(GL_TEXTURE0_ARB, U, W);
    MultiTexCoord2f(GL_TEXTURE1_ARB, U, W);
    const TVector3f& P = C.Template[static_cast<size_t>(V)];
    G.Vertex3f(P.X, P.Y, P.Z);
  }
  G.End();
}

void Tblock3d::EmitQuadXZ(TShapeContext& C, int V1, int V2, int V3, int V4) const {
  EmitPlanarQuad(C, 0, 2, V1, V2, V3, V4);
}
// U comes from Z and V from Y.
void Tblock3d::EmitQuadZY(TShapeContext& C, int V1, int V2, int V3, int V4) const {
  EmitPlanarQuad(C, 2, 1, V1, V2, V3, V4);
}
void Tblock3d::EmitQuadXY(TShapeContext& C, int V1, int V2, int V3, int V4) const {
  EmitPlanarQuad(C, 0, 1, V1, V2, V3, V4);
}

// ---- export capture ----------------------------------------------------------

int32_t Tblock3d::CaptureCorner(const TShapeContext& C, const TVector3f& Template) const {
  TVector3f P;
  // The corner is turned about Y first, then put through the column-major 4x4 transform with
  // M[12..14] as translation. In cell mode 1 it is halved and shifted: (1, 1, 1) becomes (0.5,
  // 0.5, 0.5), then (1, 0, 1).
  Vec3RotateY(Template, P, C.ExportAngle());
  const auto& M = C.ExportTransform;
  P = TVector3f{M[0] * P.X + M[4] * P.Y + M[8] * P.Z + M[12], M[1] * P.X + M[5] * P.Y + M[9] * P.Z + M[13],
                M[2] * P.X + M[6] * P.Y + M[10] * P.Z + M[14]};
  if (C.ExportCellMode == 1) {
    Vec3Scale(P, P, 0.5f);
    P.X += 0.5f;
    P.Y -= 0.5f;
    P.Z += 0.5f;
  }
  Vec3Add(P, C.ExportCellPos, P);
  return ExportTarget->Dots.Add(P);
}

void Tblock3d::EmitExportQuad(const TShapeContext& C, int Face, int V1, int V2, int V3, int V4) const {
  // The checks run before the target test, so bad arguments throw even with no target set.
  CheckRange(Face, 1, 6, "face");
  const int Vs[4] = {V1, V2, V3, V4};
  for (int V : Vs) CheckRange(V, 0, 8, "template slot");
  // The export command sets the target with the mode; without one there is
  // nowhere to capture to.
  if (!ExportTarget) return;
  int32_t Index[4];
  for (int K = 0; K < 4; ++K) {
    Index[K] = CaptureCorner(C, C.Template[static_cast<size_t>(Vs[K])]);
  }
  const int32_t F = ExportTarget->Faces.AddFace(Index[0], Index[1], Index[2], Index[3]);
  // A negative index means no face was added, so there is no record to fill.
  if (F < 0) return;
  TSurfRec& Rec = ExportTarget->Faces.Faces[static_cast<size_t>(F)];
  // The record's corners are numbered 1..4; its texture is the face's colour name and its UVs come
  // from FaceUV, which must already be set.
  Rec.TextureId = static_cast<int32_t>(C.FaceColorNames[static_cast<size_t>(Face)]);
  for (int K = 0; K < 4; ++K) {
    const TFaceUV& E = C.FaceUV[static_cast<size_t>(Face)][static_cast<size_t>(Vs[K])];
    Rec.Corners[static_cast<size_t>(K + 1)].U = E.U;
    Rec.Corners[static_cast<size_t>(K + 1)].V = E.V;
  }
}

void Tblock3d::EmitExportBox(const TShapeContext& C, int Variant) const {
  if (!C.ExportMode || !ExportTarget) return;
  auto Face = [&](int F, int A, int B, int V3, int V4) { EmitExportQuad(C, F, A, B, V3, V4); };
  // The four sides come straight from the table. Variant 0 gives face 5 in table order, variant 1
  // starts it at slot 1, and any other variant leaves face 5 out.
  for (int F : {1, 4, 2, 3}) {
    const auto& K = BoxFaces[static_cast<size_t>(F)].Corners;
    Face(F, K[0], K[1], K[2], K[3]);
  }
  if (Variant == 0)
    Face(5, 5, 1, 2, 6);
  else if (Variant == 1)
    Face(5, 1, 2, 6, 5);
  // Slope corners start their under side at corner 7, as they draw it: the
  // under side of a zero-thickness surface then folds like its upper face.
  if (Variant == 1)
    Face(6, 7, 3, 4, 8);
  else
    Face(6, 8, 7, 3, 4);
}

// ---- shadow volumes ----------------------------------------------------------

void Tblock3d::ShadowPoint(const TShapeContext& C, const TVector3f& P, TVector3f& Q) const {
  TVector3f D;
  // Each point is pushed ten shadow directions away to form the far end of the volume.
  Vec3Scale(C.ShadowDirection, D, 10);
  Vec3Add(P, D, Q);
}

void Tblock3d::ComputeShadowDirection(TShapeContext& C) const {
  C.ShadowDirectionSet = true;
  TVector3f D;
  // The length follows the absolute layer value (layer -2 scales the light vector by 2), and the
  // result is turned by -ShadowAngle about Y.
  Vec3Scale(LightVector, D, std::fabs(C.CurrentLayer));
  Vec3RotateY(D, C.ShadowDirection, -C.ShadowAngle);
}

void Tblock3d::EmitShadowQuad(TShapeContext& C, int V1, int V2, int V3, int V4) const {
  const int Vs[4] = {V1, V2, V3, V4};
  for (int V : Vs) CheckRange(V, 0, 8, "template slot");
  const TVector3f N = NormalOf(C, V1, V2, V3);
  // With no direction computed for this context, whatever ShadowDirection already holds is used,
  // and the context records that.
  if (!C.ShadowDirectionSet) C.ShadowDirectionInherited = true;
  // Faces turned against the shadow direction cast no side walls.
  if (Vec3Dot(C.ShadowDirection, N) < 0) return;
  // When V3 equals V4 the quad is a triangle. K then runs 0..Count with wrap, so V1 is repeated to
  // close the strip: for 3 the slots are V1, V2, V3, V1, giving 8 vertices.
  const int Count = V3 == V4 ? 3 : 4;
  IGLDraw& G = GLDraw();
  G.Begin(GL_QUAD_STRIP);
  for (int K = 0; K <= Count; ++K) {
    const TVector3f& P = C.Template[static_cast<size_t>(Vs[K % Count])];
    TVector3f E;
    ShadowPoint(C, P, E);
    G.Vertex3f(E.X, E.Y, E.Z);
    G.Vertex3f(P.X, P.Y, P.Z);
  }
  G.End();
}

void Tblock3d::EmitBoxShadow(TShapeContext& C) const {
  ComputeShadowDirection(C);
  IGLDraw& G = GLDraw();
  G.Enable(GL_BLEND);
  // With colour 0.95, each covered pixel becomes 0.95 of itself plus 0.0475. Blend stays enabled
  // after return.
  G.BlendFunc(GL_ONE_MINUS_SRC_COLOR, GL_SRC_COLOR);
  G.Color3f(0.95f, 0.95f, 0.95f);
  for (int F : {1, 4, 2, 3, 5, 6}) {
    const auto& K = BoxFaces[static_cast<size_t>(F)].Corners;
    EmitShadowQuad(C, K[0], K[1], K[2], K[3]);
  }
}

// ---- textures ----------------------------------------------------------------

void Tblock3d::BindFaceNames(const TShapeContext& C, int Face) const {
  CheckRange(Face, 1, 6, "face");
  // Capture makes no GL call, so it runs without a context.
  if (C.ExportMode) return;
  const auto F = static_cast<size_t>(Face);
  // Bump mode binds the colour and bump names together; otherwise only the colour name is bound to
  // GL_TEXTURE_2D.
  if (C.BumpMode)
    BindBumpTextures(C.FaceColorNames[F], C.FaceBumpNames[F]);
  else
    GLDraw().BindTexture(GL_TEXTURE_2D, C.FaceColorNames[F]);
}

void Tblock3d::BindFaceTexture(TShapeContext& C, int Face) const {
  BindFaceNames(C, Face);
  // In export mode EmitPlanarQuad files UVs and texture under this face number.
  C.CurrentFace = Face;
}

void Tblock3d::SetFaceUV(TShapeContext& C, int Face, int Slot, float U, float V) {
  TFaceUV& E = C.FaceUVAt(Face, Slot);
  E.U = U;
  E.V = V;
}

void Tblock3d::SendFaceUV(const TShapeContext& C, int Face, int Slot) const {
  // The entry is looked up before the export test, so a bad face or slot fails in both modes. The
  // same UV goes to both texture units.
  const TFaceUV& E = C.FaceUVAt(Face, Slot);
  if (C.ExportMode) return;
  MultiTexCoord2f(GL_TEXTURE0_ARB, E.U, E.V);
  MultiTexCoord2f(GL_TEXTURE1_ARB, E.U, E.V);
}

void Tblock3d::ComputeBoxUV(TShapeContext& C) {
  const auto& T = C.Template;
  // V is flipped, so y = +1 gives v = 0: slot 1 at (-1, 1, 1) gets (0, 0) on face 1. Face 2
  // mirrors U, and face 6 takes fixed corners whatever the template holds.
  auto Up = [](float Y) { return 1 - (Y + 1) / 2; };
  for (int S : {1, 2, 3, 4}) SetFaceUV(C, 1, S, (T[S].X + 1) / 2, Up(T[S].Y));
  for (int S : {5, 6, 7, 8}) SetFaceUV(C, 2, S, 1 - (T[S].X + 1) / 2, Up(T[S].Y));
  for (int S : {1, 4, 5, 8}) SetFaceUV(C, 3, S, (T[S].Z + 1) / 2, Up(T[S].Y));
  for (int S : {2, 3, 6, 7}) SetFaceUV(C, 4, S, (T[S].Z + 1) / 2, Up(T[S].Y));
  for (int S : {1, 2, 5, 6}) SetFaceUV(C, 5, S, (T[S].X + 1) / 2, (T[S].Z + 1) / 2);
  SetFaceUV(C, 6, 3, 1, 0);
  SetFaceUV(C, 6, 4, 0, 0);
  SetFaceUV(C, 6, 7, 1, 1);
  SetFaceUV(C, 6, 8, 0, 1);
}

// ---- boxes -------------------------------------------------------------------

void Tblock3d::DrawFacePolygon(const TShapeContext& C, int Face, const std::array<int, 4>& Corners,
                               const TVector3f& Normal) const {
  BindFaceNames(C, Face);
  IGLDraw& G = GLDraw();
  G.Begin(GL_TRIANGLE_FAN);
  // The table normal is used rather than one computed from the template, so a deformed template
  // keeps axis-aligned lighting.
  G.Normal3f(Normal.X, Normal.Y, Normal.Z);
  for (int S : Corners) {
    SendFaceUV(C, Face, S);
    const TVector3f& P = C.TemplateSlot(S);
    G.Vertex3f(P.X, P.Y, P.Z);
  }
  G.End();
}

void Tblock3d::DrawBoxFaces(const TShapeContext& C) const {
  // All six faces are drawn in order 1..6, each bound before drawing.
  for (int F = 1; F <= 6; ++F) {
    const TBoxFace& B = BoxFaces[static_cast<size_t>(F)];
    DrawFacePolygon(C, F, B.Corners, B.Normal);
  }
}

void Tblock3d::DrawBox(TShapeContext& C) const {
  if (C.ExportMode) {
    // Export and drawing need the box UVs computed first; the shadow pass uses none.
    ComputeBoxUV(C);
    EmitExportBox(C, 0);
  } else if (C.ShadowPass) {
    EmitBoxShadow(C);
  } else {
    ComputeBoxUV(C);
    DrawBoxFaces(C);
  }
}
