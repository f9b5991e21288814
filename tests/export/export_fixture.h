// Small export objects for the writer tests, and the reader helpers.
#pragma once

#include <string>
#include <vector>

#include "export/umorlan.h"

// One sub-object per entry of Quads, each quad a unit square at height Y whose
// corners get distinct texture coordinates; the face texture is TextureIds[i].
struct TQuadSpec {
  float X, Y, Z;
  int32_t TextureId;
};

inline int32_t AddTexturedQuad(TVogObj& O, const TQuadSpec& Q) {
  const int32_t A = O.Dots.Add({Q.X, Q.Y, Q.Z}), B = O.Dots.Add({Q.X, Q.Y, Q.Z + 1}),
                C = O.Dots.Add({Q.X + 1, Q.Y, Q.Z + 1}), D = O.Dots.Add({Q.X + 1, Q.Y, Q.Z});
  O.Faces.CurTextureId = Q.TextureId;
  const int32_t F = O.Faces.AddFace(A, B, C, D);
  return F;
}

// Restores the module's material table and export object around a test.
struct TExportStateGuard {
  TExportStateGuard() { ClearMaterials(); ExportObject = nullptr; }
  ~TExportStateGuard() { ClearMaterials(); ExportObject = nullptr; }
};
