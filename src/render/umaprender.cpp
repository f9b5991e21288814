// The renderer's passes over the map.
#include "render/umaprender.h"

#include "render/umaprender_cells.h"
#include "render/uobjectpass.h"
#include "render/ushadowvolumes.h"
#include "view/ugldraw.h"
#include "view/uglview.h"

TMapRenderer::TMapRenderer()
    : FCells(std::make_unique<TCellMeshes>()),
      FObjects(std::make_unique<TObjectPass>()),
      FShadows(std::make_unique<TShadowVolumes>()) {}
TMapRenderer::~TMapRenderer() = default;

void TMapRenderer::Draw(const Tblock3d& Map, const TVector3f& Camera, const Tblock3d::TDrawPass& Pass,
                        bool WalkTransparent, bool Ghost) {
  // The plain block pass from the cell meshes, where they apply.
  if (Pass.Blocks && !Pass.Objects && !Pass.Shadow && !WalkTransparent && !Ghost && FCells->Draw(Map, Camera))
    return;
  if (Pass.Objects && !Pass.Blocks && !Pass.Shadow && TObjectPass::Applies(Map, Ghost)) {
    FObjects->Draw(Map, Camera, WalkTransparent, CullObjects);
    return;
  }
  // The other passes through the model's loop, in the map's modes, with a
  // context of the renderer's own.
  if (Pass.Objects && !Pass.Shadow) FObjects->NoteDrawnByModel();
  Map.SetShapeModes(FShape);
  Map.Draw(FShape, Camera, Pass, WalkTransparent, Ghost);
}

size_t TMapRenderer::MeshBytes() const { return FCells->Bytes(); }
size_t TMapRenderer::ShadowBytes() const { return FShadows->Bytes(); }
void TMapRenderer::Release() {
  FCells->Release();
  FObjects->Release();
  FShadows->Release();
}

size_t TMapRenderer::CulledObjectTriangles() const { return FObjects->CulledTriangles(); }

void TMapRenderer::DrawShadows(const Tblock3d& Map, const TVector3f& Camera, bool WalkTransparent,
                               const TVector3f& Shade) {
  IGLDraw& G = GLDraw();
  G.Disable(GL_LIGHTING);
  G.Color3f(1, 1, 1);
  G.Disable(GL_BLEND);
  G.Disable(GL_TEXTURE_2D);
  BeginShadowVolumes();
  ShadowVolumeFrontPass();
  if (OnShadowStep) OnShadowStep("volumes");
  DrawShadowVolumes(Map, Camera, WalkTransparent, true);
  ShadowVolumeBackPass();
  DrawShadowVolumes(Map, Camera, WalkTransparent, false);
  EndShadowVolumes();
  if (OnShadowStep) OnShadowStep("darken");
  DarkenShadowedPixels(Shade.X, Shade.Y, Shade.Z);
  G.Enable(GL_TEXTURE_2D);
  G.Enable(GL_LIGHTING);
}

void TMapRenderer::DrawShadowVolumes(const Tblock3d& Map, const TVector3f& Camera, bool WalkTransparent,
                                     bool FrontFaces) {
  // The chunks whose volumes lie wholly behind the depth the frame drew are
  // found before the front faces and left out of both passes.
  using TLeaveOut = TShadowVolumes::TLeaveOut;
  const TLeaveOut LeaveOut = !LeaveOutHiddenVolumes ? TLeaveOut::Never : FrontFaces ? TLeaveOut::Test : TLeaveOut::AsTested;
  if (CacheShadowVolumes && FShadows->Draw(Map, Camera, WalkTransparent, LeaveOut)) return;
  const Tblock3d::TDrawPass Volumes{.Blocks = true, .Objects = false, .Shadow = true};
  Map.SetShapeModes(FShape);
  Map.Draw(FShape, Camera, Volumes, WalkTransparent, false);
}

void TMapRenderer::DrawGhost(Tblock3d& Ghost, const TVector3f& Camera, int Layer, int X0, int Y0) {
  IGLDraw& G = GLDraw();
  Ghost.SetDrawOffset(Layer, X0, Y0);
  G.Enable(GL_BLEND);
  G.BlendFunc(GL_ONE, GL_ONE);
  Ghost.Draw(Camera, false, true);
  G.Disable(GL_BLEND);
  Ghost.SetDrawOffset(0, 0, 0);
}
