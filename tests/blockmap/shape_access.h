// The map's single shape routines, for the tests that check one routine
// alone (its template, texture coordinates, modes and checked indices).
// Everything else reaches the shapes as the model's users do: DrawCell
// through a context, or the draw loop.
#pragma once

#include "blockmap/ublock3d.h"

struct TShapeTestAccess {
  const Tblock3d& M;

  // ---- emission ----
  void EmitQuadXZ(TShapeContext& C, int V1, int V2, int V3, int V4) const { M.EmitQuadXZ(C, V1, V2, V3, V4); }
  void EmitQuadZY(TShapeContext& C, int V1, int V2, int V3, int V4) const { M.EmitQuadZY(C, V1, V2, V3, V4); }
  void EmitExportQuad(const TShapeContext& C, int Face, int V1, int V2, int V3, int V4) const {
    M.EmitExportQuad(C, Face, V1, V2, V3, V4);
  }
  void EmitShadowQuad(TShapeContext& C, int V1, int V2, int V3, int V4) const { M.EmitShadowQuad(C, V1, V2, V3, V4); }
  void ComputeShadowDirection(TShapeContext& C) const { M.ComputeShadowDirection(C); }
  void BindFaceTexture(TShapeContext& C, int Face) const { M.BindFaceTexture(C, Face); }
  static void SetFaceUV(TShapeContext& C, int Face, int Slot, float U, float V) {
    Tblock3d::SetFaceUV(C, Face, Slot, U, V);
  }
  static void ComputeBoxUV(TShapeContext& C) { Tblock3d::ComputeBoxUV(C); }
  void EmitExportBox(const TShapeContext& C, int Variant) const { M.EmitExportBox(C, Variant); }
  void DrawBox(TShapeContext& C) const { M.DrawBox(C); }

  // ---- slopes, slope corners and land cells ----
  void DrawSlope(TShapeContext& C, int Direction) const { M.DrawSlope(C, Direction); }
  void DrawSlopeCorner(TShapeContext& C, int Direction) const { M.DrawSlopeCorner(C, Direction); }
  void DrawSlopeSurface(TShapeContext& C, int Direction) const { M.DrawSlopeSurface(C, Direction); }
  void DrawSlopeCornerSurface(TShapeContext& C, int Direction) const { M.DrawSlopeCornerSurface(C, Direction); }
  static void ComputeSlopeUV(TShapeContext& C, int Direction) { Tblock3d::ComputeSlopeUV(C, Direction); }
  static void ComputeSlopeCornerUV(TShapeContext& C, int Direction) { Tblock3d::ComputeSlopeCornerUV(C, Direction); }
  void DrawLandQuad(TShapeContext& C) const { M.DrawLandQuad(C); }

  // ---- pyramids, ridge pieces, curved roofs and arches ----
  void DrawPyramid(TShapeContext& C, int Kind) const { M.DrawPyramid(C, Kind); }
  void DrawHalfWallPiece(TShapeContext& C, int Direction, int Mode) const { M.DrawHalfWallPiece(C, Direction, Mode); }
  void DrawQuarterRoof(TShapeContext& C, int Direction) const { M.DrawQuarterRoof(C, Direction); }
  void DrawArchRoof(TShapeContext& C, int Direction) const { M.DrawArchRoof(C, Direction); }
  void DrawArch(TShapeContext& C, int Direction, int Side) const { M.DrawArch(C, Direction, Side); }

  // ---- round shapes ----
  void DrawRoundShape(TShapeContext& C, int BlockType, int Direction) const { M.DrawRoundShape(C, BlockType, Direction); }
};

// The routines of map M: ShapeRoutines(*Map).DrawBox(Ctx).
inline TShapeTestAccess ShapeRoutines(const Tblock3d& M) { return TShapeTestAccess{M}; }
