// The renderer's passes over the map.
#include "render/umaprender.h"

TMapRenderer::TMapRenderer() = default;
TMapRenderer::~TMapRenderer() = default;

void TMapRenderer::Draw(const Tblock3d& Map, const TVector3f& Camera, const Tblock3d::TDrawPass& Pass,
                        bool WalkTransparent, bool Ghost) {
  // Until the renderer has passes of its own, the model's loop draws.
  const_cast<Tblock3d&>(Map).Draw(Camera, Pass, WalkTransparent, Ghost);
}

size_t TMapRenderer::MeshBytes() const { return 0; }
size_t TMapRenderer::ShadowBytes() const { return 0; }
void TMapRenderer::Release() {}
