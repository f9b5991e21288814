// The renderer's passes over the map.
#include "render/umaprender.h"

#include "render/umaprender_cells.h"

TMapRenderer::TMapRenderer() : FCells(std::make_unique<TCellMeshes>()) {}
TMapRenderer::~TMapRenderer() = default;

void TMapRenderer::Draw(const Tblock3d& Map, const TVector3f& Camera, const Tblock3d::TDrawPass& Pass,
                        bool WalkTransparent, bool Ghost) {
  // The plain block pass from the cell meshes, where they apply.
  if (Pass.Blocks && !Pass.Objects && !Pass.Shadow && !WalkTransparent && !Ghost && FCells->Draw(Map, Camera))
    return;
  // The other passes through the model's loop for now.
  const_cast<Tblock3d&>(Map).Draw(Camera, Pass, WalkTransparent, Ghost);
}

size_t TMapRenderer::MeshBytes() const { return FCells->Bytes(); }
size_t TMapRenderer::ShadowBytes() const { return 0; }
void TMapRenderer::Release() { FCells->Release(); }
