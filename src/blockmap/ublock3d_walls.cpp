// Walls with openings and doors: thin and very thin walls cut into jambs,
// sills and lintels, and the door leaves that swing about a vertical hinge
// with the map's animation phase.
#include <cmath>

#include "blockmap/ublock3d.h"
#include "view/ugldraw.h"
#include "view/uglcounter.h"

// Sides 0 and 2 move the two opposite z faces (slots 1..4 and 5..8) to the centre plane, and sides
// 1 and 3 move the two opposite x faces (slots 1, 4, 5, 8 and 2, 3, 6, 7), so the half kept
// depends on which side is given.
void TShapeContext::HalfCubeTemplate(int Side) {
  ResetCubeTemplate();
  switch (Side) {
    case 0: for (int K : {1, 2, 3, 4}) Template[K].Z = 0; break;
    case 1: for (int K : {1, 4, 5, 8}) Template[K].X = 0; break;
    case 2: for (int K : {5, 6, 7, 8}) Template[K].Z = 0; break;
    case 3: for (int K : {2, 3, 6, 7}) Template[K].X = 0; break;
    default: break;
  }
}

// Uses the same slot groups per side as HalfCubeTemplate, but the moved face stops at -0.75 or
// 0.75 instead of 0.
void TShapeContext::ThinWallTemplate(int Side) {
  ResetCubeTemplate();
  switch (Side) {
    case 0: for (int K : {1, 2, 3, 4}) Template[K].Z = -0.75f; break;
    case 1: for (int K : {1, 4, 5, 8}) Template[K].X = 0.75f; break;
    case 2: for (int K : {5, 6, 7, 8}) Template[K].Z = 0.75f; break;
    case 3: for (int K : {2, 3, 6, 7}) Template[K].X = -0.75f; break;
    default: break;
  }
}

void TShapeContext::SetTemplateFlippedBox(float XA, float XB, float YC, float YD, float ZE, float ZF) {
  // Upside down about the x axis: the faces carrying top and bottom, front
  // and back trade places.
  ResetCubeTemplate();
  for (int K : {1, 4, 5, 8}) Template[K].X = XA;
  for (int K : {2, 3, 6, 7}) Template[K].X = XB;
  for (int K : {1, 2, 5, 6}) Template[K].Y = YC;
  for (int K : {3, 4, 7, 8}) Template[K].Y = YD;
  for (int K : {1, 2, 3, 4}) Template[K].Z = ZE;
  for (int K : {5, 6, 7, 8}) Template[K].Z = ZF;
}

namespace {

// Opens a counted matrix that the caller must close with CountedPopMatrix. It maps template
// corners onto the cell: x' = 0.5 + 0.5x, so -1 becomes 0 and 1 becomes 1. z maps the same way,
// and y' = -0.5 + 0.5y maps -1..1 onto -1..0.
void PushCellFrame() {
  CountedPushMatrix();
  IGLDraw& G = GLDraw();
  G.Scalef(1, 1, 1);
  G.Translatef(0.5f, -0.5f, 0.5f);
  G.Scalef(0.5f, 0.5f, 0.5f);
}

}  // namespace

// Draws each slab of Spec as its own box, turned about the vertical by W. Direction 0 gives 360
// degrees, and Direction 1 gives 270.
void Tblock3d::DrawWallSlabs(TShapeContext& C, int Direction, const TWallSpec& Spec) const {
  const float W = 360.0f - 90.0f * static_cast<float>(Direction);
  for (int I = 0; I < Spec.SlabCount; ++I) {
    const TWallSlab& S = Spec.Slabs[I];
    // Only the z extent comes from the side-0 template. The loop below overwrites x and y with the
    // slab's bounds.
    if (Spec.Thin)
      C.ThinWallTemplate(0);
    else
      C.HalfCubeTemplate(0);
    for (int K : {1, 4, 5, 8}) C.Template[K].X = S.XA;
    for (int K : {2, 3, 6, 7}) C.Template[K].X = S.XB;
    // Slots 3, 4, 7, 8 take the lower bound YC and the top slots 1, 2, 5, 6 take YD, so the slab
    // stands upright.
    for (int K : {3, 4, 7, 8}) C.Template[K].Y = S.YC;
    for (int K : {1, 2, 5, 6}) C.Template[K].Y = S.YD;
    // Face 5 keeps Spec.TexName after the loop ends. Later slabs, and any shape drawn with this
    // context afterwards, see it; that is why DrawWallWithOpening saves face 5 first.
    if (S.Lintel) {
      C.FaceColorNames[5] = Spec.TexName;
      C.FaceBumpNames[5] = Spec.TexName;
    }
    PushCellFrame();
    GLDraw().Rotatef(W, 0, 1, 0);
    // Export capture and shadows get the same turn the GL matrix has. The turn is reset to 0
    // afterwards so that later shapes are not turned.
    C.SetShapeAngles(W);
    DrawBox(C);
    C.SetShapeAngles(0);
    CountedPopMatrix();
  }
}

// The leaf gets the face-5 texture the wall had on entry, not a lintel's. Swing is Phase times 90
// degrees, so Phase 0.5 opens the door 45 degrees.
void Tblock3d::DrawDoorLeaf(TShapeContext& C, int Direction, const TWallSpec& Spec, uint32_t EntryFace5,
                            float Phase) const {
  const float W = 360.0f - 90.0f * static_cast<float>(Direction);
  const float Swing = Phase * 90.0f;
  C.FaceColorNames[5] = EntryFace5;
  C.FaceBumpNames[5] = EntryFace5;
  // The leaf is a slab from z -0.1 to 0.1 that fills the opening's x and y bounds.
  C.SetTemplateFlippedBox(Spec.Leaf.XA, Spec.Leaf.XB, Spec.Leaf.YC, Spec.Leaf.YD, -0.1f, 0.1f);
  PushCellFrame();
  IGLDraw& G = GLDraw();
  G.Rotatef(W, 0, 1, 0);
  G.Translatef(0, 0, Spec.HingeZ);
  // Translating to x = HingeX, turning, then translating back makes the leaf swing about the
  // vertical line at HingeX rather than about the cell's centre.
  G.Translatef(Spec.HingeX, 0, 0);
  G.Rotatef(Swing, 0, 1, 0);
  G.Translatef(-Spec.HingeX, 0, 0);
  // The capture turns the leaf by wall and swing together and moves it to
  // where the hinge puts it: R(w) ((hx, 0, hz) - R(swing) (hx, 0, 0)).
  TVector3f Arm, Offset;
  // At Swing 0, Arm is (HingeX, 0, 0), so Offset reduces to (0, 0, HingeZ) turned by W.
  Vec3RotateY(Vec3Make(Spec.HingeX, 0, 0), Arm, Swing);
  Vec3RotateY(Vec3Make(Spec.HingeX - Arm.X, 0, Spec.HingeZ - Arm.Z), Offset, W);
  // The shift stays in force until the function returns, so it covers DrawBox.
  const TExportShift Shift(C, Offset, true);
  C.SetShapeAngles(W + Swing);
  DrawBox(C);
  C.SetShapeAngles(0);
  CountedPopMatrix();
}

void Tblock3d::DrawWallWithOpening(TShapeContext& C, int Direction, const TWallSpec& Spec, bool Window,
                                   float Phase) const {
  // Read before the slabs, because a lintel slab overwrites face 5.
  const uint32_t EntryFace5 = C.FaceColorNames[5];
  DrawWallSlabs(C, Direction, Spec);
  // A window, or a spec without a leaf, ends after the slabs.
  if (Window || !Spec.HasLeaf) return;
  DrawDoorLeaf(C, Direction, Spec, EntryFace5, Phase);
}

void Tblock3d::DrawThinWallOpening(TShapeContext& C, int Direction, uint32_t TexName, bool Window, float Phase) const {
  // D is the bottom of the opening: -0.3 leaves a sill under a window, and -0.8 a low strip under
  // a door.
  const float D = Window ? -0.3f : -0.8f;
  TWallSpec S;
  S.Thin = false;
  S.TexName = TexName;
  // The two jambs take x 0.5..1 and -1..-0.5, the strip below takes -1..D, and the lintel takes
  // 0.5..1. This leaves an opening of x -0.5..0.5, y D..0.5.
  S.Slabs[0] = {0.5f, 1, D, 0.5f, false};
  S.Slabs[1] = {-1, -0.5f, D, 0.5f, false};
  S.Slabs[2] = {-1, 1, -1, D, false};
  S.Slabs[3] = {-1, 1, 0.5f, 1, true};
  S.SlabCount = 4;
  S.Leaf = {-0.5f, 0.5f, D, 0.5f, false};
  // The hinge sits on the opening's right edge, at x 0.5.
  S.HingeX = 0.5f;
  S.HingeZ = -0.5f;
  DrawWallWithOpening(C, Direction, S, Window, Phase);
}

void Tblock3d::DrawVThinWallOpening(TShapeContext& C, int Direction, uint32_t TexName, bool Window, float Phase) const {
  const float D = Window ? -0.3f : -0.8f;
  TWallSpec S;
  S.TexName = TexName;
  // The layout is as in DrawThinWallOpening, but the opening reaches up to 0.8.
  S.Slabs[0] = {0.5f, 1, D, 0.8f, false};
  S.Slabs[1] = {-1, -0.5f, D, 0.8f, false};
  S.Slabs[2] = {-1, 1, -1, D, false};
  S.Slabs[3] = {-1, 1, 0.8f, 1, true};
  S.SlabCount = 4;
  S.Leaf = {-0.5f, 0.5f, D, 0.8f, false};
  DrawWallWithOpening(C, Direction, S, Window, Phase);
}

void Tblock3d::DrawVThinWallDoor2(TShapeContext& C, int Direction, bool Window, float Phase) const {
  const float D = Window ? -0.3f : -0.8f;
  TWallSpec S;
  // No lintel: the jambs and the opening reach the top of the cell at y 1.
  S.Slabs[0] = {0.5f, 1, D, 1, false};
  S.Slabs[1] = {-1, -0.5f, D, 1, false};
  S.Slabs[2] = {-1, 1, -1, D, false};
  S.SlabCount = 3;
  S.Leaf = {-0.5f, 0.5f, D, 1, false};
  DrawWallWithOpening(C, Direction, S, Window, Phase);
}

void Tblock3d::DrawWall51(TShapeContext& C, int Direction, uint32_t TexName, bool Window, float Phase) const {
  // For a door, D is -1, so the jambs reach the floor and no strip is drawn below the opening.
  const float D = Window ? -0.3f : -1.0f;
  TWallSpec S;
  S.TexName = TexName;
  S.Slabs[0] = {0.5f, 1, D, 0.25f, false};
  S.Slabs[1] = {-1, -0.5f, D, 0.25f, false};
  S.Slabs[2] = {-1, 1, 0.25f, 1, true};
  S.SlabCount = 3;
  S.Leaf = {-0.5f, 0.5f, D, 0.25f, false};
  DrawWallWithOpening(C, Direction, S, Window, Phase);
}

void Tblock3d::DrawWall54(TShapeContext& C, int Direction, bool Window, float Phase) const {
  // A window draws nothing here. Only the leaf is drawn, spanning the full width with its hinge at
  // x 0.9.
  if (Window) return;
  TWallSpec S;
  S.SlabCount = 0;
  S.Leaf = {-1, 1, -0.8f, 1, false};
  S.HingeX = 0.9f;
  DrawWallWithOpening(C, Direction, S, Window, Phase);
}

void Tblock3d::DrawWall55(TShapeContext& C, int Direction, bool Window, float Phase) const {
  if (Window) return;
  TWallSpec S;
  S.SlabCount = 0;
  // The same leaf as DrawWall54, but running the full height from -1 to 1.
  S.Leaf = {-1, 1, -1, 1, false};
  S.HingeX = 0.9f;
  DrawWallWithOpening(C, Direction, S, Window, Phase);
}
