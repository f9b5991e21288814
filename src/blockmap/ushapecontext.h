// The state the shape routines hand on to each other while they emit: the
// mode they emit in, the vertex template, the face texture names and texture
// coordinates, the face bound last, the shadow direction and angle, the layer
// being drawn and the placement of captured corners. The routines take it as
// a parameter, so a caller with a context of its own can emit cells of a map
// it only reads; the map keeps one for its own draw loop, where these values
// carry from cell to cell and from frame to frame.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "raster/uerrors.h"
#include "view/uvector.h"

// Texture coordinates of one corner of the current shape; only U and V are used.
struct TFaceUV {
  float X = 0, Y = 0, Z = 0, U = 0, V = 0;
};

struct TShapeContext {
  static constexpr std::array<float, 16> Identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

  // What the shapes emit: export capture first (into the map's ExportTarget),
  // then shadow-volume sides, else GL drawing, binding the second-pass
  // textures too in bump mode. The draw loop sets them for its call.
  bool ExportMode = false;
  bool ShadowPass = false;
  bool BumpMode = false;

  // The vertex template: slots 1..8 are the cube corners [-1, 1] after
  // ResetCubeTemplate (1, 2, 5, 6 on top), slot 0 is a free point.
  std::array<TVector3f, 9> Template{};
  // GL texture names per face 1..6 (index 0 unused): the colour texture bound
  // on unit 0, and the second-pass texture of the same face.
  std::array<uint32_t, 7> FaceColorNames{};
  std::array<uint32_t, 7> FaceBumpNames{};
  // [face 1..6][corner slot 0..8]; row 0 is unused.
  std::array<std::array<TFaceUV, 9>, 7> FaceUV{};
  // The face bound last; capture takes its texture and FaceUV row.
  int CurrentFace = 0;
  // The extrusion of shadow volumes in template units, the turn of the shape
  // it was computed for, and the storage layer of the cell being drawn.
  TVector3f ShadowDirection{};
  float ShadowAngle = 0;
  float CurrentLayer = 0;
  // Export capture: the cell's translation, whether corners go through the
  // cell frame (1), the shape's turn (Y is the angle about Y) and its further
  // placement in template units (column-major 4x4, identity unless a shape
  // sets it; the shape puts it back afterwards).
  TVector3f ExportCellPos{};
  int ExportCellMode = 0;
  TVector3f ExportRotation{};
  std::array<float, 16> ExportTransform = Identity;
  // The phase swinging doors open to; unset, the map's AnimPhase.
  std::optional<float> DoorPhase;
  // Whether ShadowDirection was computed since the capture of the shadow
  // volumes began, and whether a quad took the value left from before.
  bool ShadowDirectionSet = true, ShadowDirectionInherited = false;

  // Slots 1..8 := the cube corners; slot 0 is left alone.
  void ResetCubeTemplate();
  // Range-tested access: slot 0..8, face 1..6, face corner 0..8.
  TVector3f& TemplateSlot(int Slot) {
    CheckRange(Slot, 0, 8, "template slot");
    return Template[static_cast<size_t>(Slot)];
  }
  const TVector3f& TemplateSlot(int Slot) const {
    CheckRange(Slot, 0, 8, "template slot");
    return Template[static_cast<size_t>(Slot)];
  }
  uint32_t& FaceColorName(int Face) {
    CheckRange(Face, 1, 6, "face");
    return FaceColorNames[static_cast<size_t>(Face)];
  }
  uint32_t& FaceBumpName(int Face) {
    CheckRange(Face, 1, 6, "face");
    return FaceBumpNames[static_cast<size_t>(Face)];
  }
  TFaceUV& FaceUVAt(int Face, int Slot) {
    CheckRange(Face, 1, 6, "face");
    CheckRange(Slot, 0, 8, "face corner");
    return FaceUV[static_cast<size_t>(Face)][static_cast<size_t>(Slot)];
  }
  const TFaceUV& FaceUVAt(int Face, int Slot) const {
    CheckRange(Face, 1, 6, "face");
    CheckRange(Slot, 0, 8, "face corner");
    return FaceUV[static_cast<size_t>(Face)][static_cast<size_t>(Slot)];
  }
  // The turn about Y that export capture applies to every corner.
  float& ExportAngle() { return ExportRotation.Y; }
  float ExportAngle() const { return ExportRotation.Y; }
  void ResetExportTransform() { ExportTransform = Identity; }
  // ExportAngle and ShadowAngle together.
  void SetShapeAngles(float Angle) {
    ExportRotation.Y = Angle;
    ShadowAngle = Angle;
  }

  // The template set to the box x XA..XB, y YC..YD, z ZE..ZF (top sloped
  // from YTopA at x = XA to YTopB at x = XB); the flipped box has its y and z
  // ends swapped, as the door leaves use it.
  void SetTemplateBox(float XA, float XB, float YC, float YD, float ZE, float ZF);
  void SetTemplateSlopedBox(float XA, float XB, float YC, float YTopA, float YTopB, float ZE, float ZF);
  void SetTemplateFlippedBox(float XA, float XB, float YC, float YD, float ZE, float ZF);
  // The cube with one face moved to the centre plane (half) or to 0.75 from
  // the opposite face (thin wall); Side 0..3, any other leaves the cube.
  void HalfCubeTemplate(int Side);
  void ThinWallTemplate(int Side);
};

// Moves what the export capture records by Offset while it lives (template
// units through the cell frame, or world units), so that the capture places
// a shape where the view's own extra GL transforms put it. It adds the move
// to ExportTransform and puts the transform back afterwards.
class TExportShift {
public:
  TExportShift(TShapeContext& C, const TVector3f& Offset, bool TemplateUnits);
  ~TExportShift();
  TExportShift(const TExportShift&) = delete;
  TExportShift& operator=(const TExportShift&) = delete;

private:
  TShapeContext& FShape;
  std::array<float, 16> FSaved;
};
