// A small map with one cell to draw and capture, whose texture slots map to
// distinct GL names (colour 100 + slot, second pass 200 + slot), so a face's
// texture tells which slot it shows.
#pragma once

#include <memory>

#include "blockmap/ublock3d.h"
#include "export/uvogobj.h"
#include "view/utextures.h"

class TShapeCellFixture {
public:
  static constexpr int ColorBase = 100, BumpBase = 200;

  TShapeCellFixture() {
    Map = TObjRoot::Create<Tblock3d>();
    Map->SetSize(2, 2, 2);
    Map->BumpMode = false;
    Map->AnimPhase = 0;
    Map->Shape.CurrentLayer = 1;
    AddNames(*Map->ColorTextures, ColorBase);
    AddNames(*Map->BumpTextures, BumpBase);
  }

  TBlockCell& Cell() { return Map->Map.Cell(1, 1, 1); }

  void SetCell(int Type, int Direction) {
    TBlockCell& C = Cell();
    C = TBlockCell{};
    C.BlockType = Type;
    C.Heights[0] = static_cast<float>(Direction);
    const float Heights[4] = {1, 0.5f, 0.25f, 0};
    for (int K = 1; K <= 4; ++K) C.Heights[K] = Heights[K - 1];
    for (int K = 0; K <= 6; ++K) C.TextureIds[K] = K + 1;
  }

  // Captures the cell into a fresh mesh, the cell at world (0, -1, 0)..(1, 0, 1).
  std::unique_ptr<TVogObj> Capture() {
    auto O = std::make_unique<TVogObj>();
    Map->ExportMode = true;
    Map->ExportTarget = O.get();
    Map->Shape.ExportCellPos = Vec3Make(0, 0, 0);
    Map->DrawCell(1, 1, 1);
    Map->ExportMode = false;
    Map->ExportTarget = nullptr;
    return O;
  }

  TObjPtr<Tblock3d> Map;

private:
  static void AddNames(TTextureWrapper& W, int Base) {
    const int G = W.AddGroup("shapes", "", 1, 7, 0);
    for (int Slot = 0; Slot <= 6; ++Slot) {
      const int E = W.Set(G)->Add("t" + std::to_string(Slot));
      W.Set(G)->Slot(E, 0).TexName = static_cast<TGLTexName>(Base + Slot);
    }
  }
};
