// The renderer's passes over the map.
#include "render/umaprender.h"

#include "render/uobjectpass.h"

TMapRenderer::TMapRenderer() : FObjects(std::make_unique<TObjectPass>()) {}
TMapRenderer::~TMapRenderer() = default;

void TMapRenderer::Draw(const Tblock3d& Map, const TVector3f& Camera, const Tblock3d::TDrawPass& Pass,
                        bool WalkTransparent, bool Ghost) {
  if (Pass.Objects && !Pass.Blocks && !Pass.Shadow && TObjectPass::Applies(Map, Ghost)) {
    FObjects->Draw(Map, Camera, WalkTransparent, CullObjects);
    return;
  }
  // The other passes the model's loop draws for now.
  if (Pass.Objects && !Pass.Shadow) FObjects->NoteDrawnByModel();
  const_cast<Tblock3d&>(Map).Draw(Camera, Pass, WalkTransparent, Ghost);
}

size_t TMapRenderer::MeshBytes() const { return 0; }
size_t TMapRenderer::ShadowBytes() const { return 0; }
void TMapRenderer::Release() { FObjects->Release(); }

size_t TMapRenderer::CulledObjectTriangles() const { return FObjects->CulledTriangles(); }
