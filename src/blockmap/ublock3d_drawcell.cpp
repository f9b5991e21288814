// Drawing one cell by block type: the face textures of the cell, the plate
// under the "+Plate" types, and per type the template, the cell frame and
// the shape routine, in whatever mode the emitters are in.
#include <cmath>

#include "blockmap/ublock3d.h"
#include "view/ugldraw.h"
#include "view/uglcounter.h"

namespace {

// Bounds in the template space of the cell frame; every side defaults to the full range of -1 to
// 1, which is the box type 7 draws, and the helpers below narrow only one or two sides.
struct TExtent {
  float X0 = -1, X1 = 1, Y0 = -1, Y1 = 1, Z0 = -1, Z1 = 1;
};

// The listed types draw a plate under their shape: a box across the whole cell from template y -1
// to -0.75, drawn before the type's own shape.
bool HasPlate(int Type) {
  switch (Type) {
    case 1: case 5: case 11: case 12: case 13: case 23:
    case 39: case 40: case 41: case 42: case 46: case 47: case 48: case 49: case 50:
    case 52: case 54: case 56: case 58: case 60: case 61: case 63: case 72:
    case 206: case 216:
      return true;
    default:
      return false;
  }
}

// The half, quarter, slab and post of the side of D, as x and z ranges.
TExtent ThinWallHalf(int D) {
  // D is taken as 0 to 3, and any other value falls to the last case. For example, D 0 keeps z in
  // -1..0 and D 1 keeps x in 0..1.
  TExtent E;
  switch (D) {
    case 0: E.Z1 = 0; break;
    case 1: E.X0 = 0; break;
    case 2: E.Z0 = 0; break;
    default: E.X1 = 0; break;
  }
  return E;
}

// Each quarter is where the half of D meets the half of the next direction. For example, D 0 gives
// x 0..1 and z -1..0, the overlap of ThinWallHalf(0) and ThinWallHalf(1); D 3 wraps around to meet
// half 0.
TExtent ThinWallQuarter(int D) {
  TExtent E;
  switch (D) {
    case 0: E.X0 = 0; E.Z1 = 0; break;
    case 1: E.X0 = 0; E.Z0 = 0; break;
    case 2: E.X1 = 0; E.Z0 = 0; break;
    default: E.X1 = 0; E.Z1 = 0; break;
  }
  return E;
}

// A slab of the given thickness against side D. For example, D 0 with Thick 0.25 keeps z in
// -1..-0.75, and D 1 keeps x in 0.75..1.
TExtent SideSlab(int D, float Thick) {
  TExtent E;
  switch (D) {
    case 0: E.Z1 = -1 + Thick; break;
    case 1: E.X0 = 1 - Thick; break;
    case 2: E.Z0 = 1 - Thick; break;
    default: E.X1 = -1 + Thick; break;
  }
  return E;
}

// A 0.25 by 0.25 column in the outer corner of ThinWallQuarter(D); for example, D 0 keeps x
// 0.75..1 and z -1..-0.75.
TExtent Post(int D) {
  TExtent E;
  switch (D) {
    case 0: E.X0 = 0.75f; E.Z1 = -0.75f; break;
    case 1: E.X0 = 0.75f; E.Z0 = 0.75f; break;
    case 2: E.X1 = -0.75f; E.Z0 = 0.75f; break;
    default: E.X1 = -0.75f; E.Z1 = -0.75f; break;
  }
  return E;
}

// Maps template -1..1 to 0..1 in x and z, and y to -DownBy-0.5 .. -DownBy+0.5. The matrix push is
// counted, so each call needs one CountedPopMatrix; the cell cache only replays a capture whose
// pushes and pops balance.
void PushFrame(float DownBy) {
  CountedPushMatrix();
  IGLDraw& G = GLDraw();
  G.Scalef(1, 1, 1);
  G.Translatef(0.5f, -DownBy, 0.5f);
  G.Scalef(0.5f, 0.5f, 0.5f);
}

// The worked y ranges of the three frames are as follows: cell -1..0, ladder -1.2..-0.2, and low
// -1.325..-0.325.
constexpr float CellFrameDown = 0.5f;
constexpr float LadderFrameDown = 0.7f;
constexpr float LowFrameDown = 0.825f;

}  // namespace

// Gives 0 when the wrapper is not loaded. These names also make up part of the cell cache key, so
// what is returned here decides when cached cells are reused.
uint32_t Tblock3d::CellTexName(bool Bump, int32_t Id) const {
  const TTextureWrapper* W = Bump ? BumpTextures.get() : ColorTextures.get();
  return W == nullptr ? 0 : W->GetTexName(Id, 0);
}

void Tblock3d::DrawExtentBox(TShapeContext& S, float X0, float X1, float Y0, float Y1, float Z0, float Z1) const {
  PushFrame(CellFrameDown);
  S.SetTemplateBox(X0, X1, Y0, Y1, Z0, Z1);
  DrawBox(S);
  CountedPopMatrix();
}

// Cells outside the map draw nothing. Faces 1..6 take the cell's own names; slot 0 is used only
// where a case puts it on the top face.
void Tblock3d::DrawCell(TShapeContext& S, int Layer, int X, int Y) const {
  if (!IsInside(Layer, X, Y)) return;
  const TBlockCell& C = Map.Cell(Layer, X, Y);
  S.ExportCellMode = 1;
  S.ShadowAngle = 0;
  for (int K = 1; K <= 6; ++K) {
    S.FaceColorNames[K] = CellTexName(false, C.TextureIds[K]);
    S.FaceBumpNames[K] = CellTexName(true, C.TextureIds[K]);
  }
  const int Type = C.BlockType;
  const int D = CellDirection(C.Direction());
  // The previous direction, wrapping from 0 to 3; types 52, 53, 56 and 57 add a second piece on
  // that side.
  const int DPrev = (D + 3) % 4;
  if (HasPlate(Type)) DrawExtentBox(S, -1, 1, -1, -0.75f, -1, 1);

  const uint32_t Slot0 = CellTexName(false, C.TextureIds[0]);
  // Only the colour name of the top face is replaced; its bump name stays that of face 5.
  // FloorOnTop copies face 5 as it stands when called, so it must follow any change to face 5.
  auto Slot0Top = [&] { S.FaceColorNames[5] = Slot0; };
  auto FloorOnTop = [&] { S.FaceColorNames[6] = S.FaceColorNames[5]; };
  auto Box = [&](const TExtent& E) { DrawExtentBox(S, E.X0, E.X1, E.Y0, E.Y1, E.Z0, E.Z1); };
  // Template corners 1, 5, 6 and 2 take the cell's heights 1 to 4, in that order.
  auto CellHeights = [&] {
    S.ResetCubeTemplate();
    S.Template[1].Y = C.Heights[1];
    S.Template[5].Y = C.Heights[2];
    S.Template[6].Y = C.Heights[3];
    S.Template[2].Y = C.Heights[4];
  };
  // For example, D 0 raises only corner 5, to 1.25, and leaves the other three at -0.75.
  auto OneCornerHeights = [&] {
    S.ResetCubeTemplate();
    for (int K : {1, 2, 5, 6}) S.Template[K].Y = -0.75f;
    static constexpr int Raised[4] = {5, 6, 2, 1};
    S.Template[Raised[D]].Y = 1.25f;
  };
  // The reverse of OneCornerHeights: for example, D 0 lowers only corner 2, to -0.75.
  auto ThreeCornerHeights = [&] {
    S.ResetCubeTemplate();
    for (int K : {1, 2, 5, 6}) S.Template[K].Y = 1.25f;
    static constexpr int Lowered[4] = {2, 1, 5, 6};
    S.Template[Lowered[D]].Y = -0.75f;
  };
  // Shapes lowered below the cell frame reach the capture lowered as well.
  auto InFrame = [&](float DownBy, auto&& Shape) {
    PushFrame(DownBy);
    // The shift is the frame's drop against the cell frame: for example, 0.5 - 0.7 = -0.2 for the
    // ladder frame and -0.325 for the low frame.
    const TExportShift Shift(S, Vec3Make(0, CellFrameDown - DownBy, 0), false);
    Shape();
    CountedPopMatrix();
  };
  auto SlopePair = [&](bool Surface) {
    // Even directions draw the edge slope, and odd ones draw the corner slope.
    if (D % 2 == 0) {
      if (Surface) DrawSlopeSurface(S, D); else DrawSlope(S, D);
    } else {
      if (Surface) DrawSlopeCornerSurface(S, D); else DrawSlopeCorner(S, D);
    }
  };
  TExtent HalfPlate;
  // Spans the whole cell in x and z, with its top at template y 0.25.
  HalfPlate.Y1 = 0.25f;

  switch (Type) {
    case 2: case 219:
      InFrame(CellFrameDown, [&] { CellHeights(); DrawSlope(S, D); });
      break;
    case 3:
      InFrame(CellFrameDown, [&] { OneCornerHeights(); FloorOnTop(); SlopePair(false); });
      break;
    case 4:
      InFrame(LadderFrameDown, [&] { DrawStairs(S, D); });
      break;
    case 5:
      Slot0Top();
      InFrame(LadderFrameDown, [&] { DrawStairs(S, D); });
      break;
    case 6:
      InFrame(CellFrameDown, [&] { ThreeCornerHeights(); FloorOnTop(); SlopePair(false); });
      break;
    case 7:
      Slot0Top();
      Box(TExtent{});
      break;
    case 8: case 11:
      Slot0Top();
      Box(ThinWallHalf(D));
      break;
    case 9: case 12:
      Slot0Top();
      Box(ThinWallQuarter(D));
      break;
    case 10: case 13:
      Slot0Top();
      DrawThinWallOpening(S, D, Slot0, true, 0.0f);
      break;
    case 14: InFrame(CellFrameDown, [&] { DrawHalfWallPiece(S, D, 8); }); break;
    case 15: InFrame(CellFrameDown, [&] { DrawHalfWallPiece(S, D, 6); }); break;
    case 16: InFrame(CellFrameDown, [&] { DrawHalfWallPiece(S, D, 2); }); break;
    case 17: InFrame(CellFrameDown, [&] { DrawHalfWallPiece(S, D, 4); }); break;
    case 18: InFrame(CellFrameDown, [&] { DrawHalfWallPiece(S, D, 0); }); break;
    case 19:
      InFrame(CellFrameDown, [&] { ThreeCornerHeights(); FloorOnTop(); SlopePair(true); });
      break;
    case 20:
      InFrame(CellFrameDown, [&] { CellHeights(); FloorOnTop(); DrawSlopeSurface(S, D); });
      break;
    case 21:
      InFrame(CellFrameDown, [&] { OneCornerHeights(); FloorOnTop(); SlopePair(true); });
      break;
    case 22:
      InFrame(LadderFrameDown, [&] { DrawSmallStairs(S, D); });
      break;
    case 23:
      Slot0Top();
      InFrame(LadderFrameDown, [&] { DrawSmallStairs(S, D); });
      break;
    case 24: InFrame(CellFrameDown, [&] { DrawPyramid(S, 0); }); break;
    case 25: InFrame(CellFrameDown, [&] { DrawPyramid(S, 1); }); break;
    case 26: InFrame(CellFrameDown, [&] { DrawQuarterRoof(S, D); }); break;
    case 27: InFrame(CellFrameDown, [&] { DrawArchRoof(S, D); }); break;
    case 28: InFrame(CellFrameDown, [&] { DrawArch(S, D, 0); }); break;
    case 29: InFrame(CellFrameDown, [&] { DrawArch(S, D, 1); }); break;
    case 30:
      Box(HalfPlate);
      break;
    case 31: case 33: {
      TExtent E = ThinWallHalf(D);
      E.Y1 = 0.25f;
      // The box is drawn before Slot0Top, so it keeps the cell's own top face, while the shape
      // that follows uses slot 0.
      Box(E);
      Slot0Top();
      if (Type == 31)
        InFrame(LowFrameDown, [&] { DrawStairsToHalfPlate(S, D, 0); });
      else
        InFrame(LowFrameDown, [&] { DrawSlopeToHalfPlate(S, D, 0); });
      break;
    }
    case 32: case 34:
      Box(HalfPlate);
      Slot0Top();
      if (Type == 32)
        InFrame(LowFrameDown, [&] { DrawStairsToHalfPlate(S, D, 1); });
      else
        InFrame(LowFrameDown, [&] { DrawSlopeToHalfPlate(S, D, 1); });
      break;
    case 35: case 36: case 39: case 40:
      Slot0Top();
      // For example, (36 - 35) % 4 and (40 - 35) % 4 are both 1, so types 36 and 40 pass 1, while
      // 35 and 39 pass 0.
      InFrame(LowFrameDown, [&] { DrawFence12(S, D, (Type - 35) % 4 == 1 ? 1 : 0); });
      break;
    case 37: case 38: case 41: case 42:
      Slot0Top();
      // In the same way, 38 and 42 pass 1, while 37 and 41 pass 0.
      InFrame(LowFrameDown, [&] { DrawFence34(S, D, (Type - 37) % 4 == 1 ? 1 : 0); });
      break;
    case 43: case 46:
      Slot0Top();
      Box(SideSlab(D, 0.25f));
      break;
    case 44: case 47:
      Slot0Top();
      Box(Post(D));
      break;
    case 45: case 48:
      Slot0Top();
      DrawVThinWallOpening(S, D, Slot0, true, 0.0f);
      break;
    case 49:
      Slot0Top();
      // A phase set on the context wins over AnimPhase. For these swinging types, CellKey also
      // keys on AnimPhase.
      DrawVThinWallOpening(S, D, Slot0, false, S.DoorPhase.value_or(AnimPhase));
      break;
    case 50:
      Slot0Top();
      DrawVThinWallDoor2(S, D, false, S.DoorPhase.value_or(AnimPhase));
      break;
    case 51:
      Slot0Top();
      DrawWall51(S, D, Slot0, false, S.DoorPhase.value_or(AnimPhase));
      break;
    case 52: case 53:
      Slot0Top();
      Box(Post(D));
      Box(Post(DPrev));
      break;
    // Unlike the other door types, 54 and 55 keep face 5's own colour name.
    case 54: DrawWall54(S, D, false, S.DoorPhase.value_or(AnimPhase)); break;
    case 55: DrawWall55(S, D, false, S.DoorPhase.value_or(AnimPhase)); break;
    case 56: case 57:
      Slot0Top();
      Box(SideSlab(D, 0.25f));
      Box(SideSlab(DPrev, 0.25f));
      break;
    case 206:
      Slot0Top();
      DrawThinWallOpening(S, D, Slot0, false, 1.0f);
      break;
    case 214: case 216: {
      // Slot 6 gives the top face both its colour and its bump name. For example, with D 0 the
      // slab keeps z -1..0 and y -1..0.
      S.FaceColorNames[5] = CellTexName(false, C.TextureIds[6]);
      S.FaceBumpNames[5] = CellTexName(true, C.TextureIds[6]);
      TExtent E = SideSlab(D, 0.5f);
      E.Y1 = 0;
      Box(E);
      break;
    }
    case 218:
      InFrame(CellFrameDown, [&] { CellHeights(); DrawLandQuad(S); });
      break;
    default:
      // Slot0Top runs inside the frame, just before the round shape is drawn.
      if (Type >= 58 && Type <= 74)
        InFrame(CellFrameDown, [&] { Slot0Top(); DrawRoundShape(S, Type, D); });
      // 0, 1 (only its plate) and every code without a shape draw nothing more.
      break;
  }
}
