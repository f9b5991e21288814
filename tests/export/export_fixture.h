// Small export objects for the writer tests, and the reader helpers.
#pragma once

#include <string>
#include <vector>

#include "export/umorlan.h"

// A level unit square at (X, Y, Z) with the face texture TextureId.
struct TQuadSpec {
  float X, Y, Z;
  int32_t TextureId;
};

inline int32_t AddTexturedQuad(TVogObj& O, const TQuadSpec& Q) {
  const int32_t A = O.Dots.Add({Q.X, Q.Y, Q.Z}), B = O.Dots.Add({Q.X, Q.Y, Q.Z + 1}),
                C = O.Dots.Add({Q.X + 1, Q.Y, Q.Z + 1}), D = O.Dots.Add({Q.X + 1, Q.Y, Q.Z});
  O.Faces.CurTextureId = Q.TextureId;
  return O.Faces.AddFace(A, B, C, D);
}

// Restores the module's material table and export object around a test.
struct TExportStateGuard {
  TExportStateGuard() { ClearMaterials(); ExportObject = nullptr; }
  ~TExportStateGuard() { ClearMaterials(); ExportObject = nullptr; }
};
