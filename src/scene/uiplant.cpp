// The plant drawer's view angles, wind and sway, and the dispatch of one
// placed object to its drawer by item kind.
#include "scene/uiplant.h"

#include <cmath>

#include "view/ugldraw.h"

void TiPlant::SetViewAngles(float APitch, float AYaw) {
  Pitch = APitch;
  Yaw = AYaw;
}

void TiPlant::SetWind(float X, float Y, float Z) {
  WindX = X;
  WindY = Y;
  WindZ = Z;
}

void TiPlant::Animate() {
  PhaseX += WindX;
  PhaseY += WindY;
  PhaseZ += WindZ;
  SwayX = std::sin(PhaseX);
  SwayY = std::sin(PhaseY);
  SwayZ = std::sin(PhaseZ);
}

void TiPlant::Draw(const TVector3f& Pos, int Kind, int Size) {
  IGLDraw& G = GLDraw();
  G.Enable(GL_TEXTURE_2D);
  G.PushMatrix();
  const float S = static_cast<float>(Size) / 100.0f;
  if (Kind >= Object2DKindBase) {
    DrawObject2D(Kind, Pos);
  } else {
    switch (Kind) {
      case 1: DrawGrass(Pos, 0); break;
      case 2: DrawGrass(Pos, 90); break;
      case 4: DrawCoconut(Pos, S); break;
      case 20: DrawPalm(Pos, S); break;
      case 21: DrawPine(Pos, S); break;
      case 22: DrawMaple(Pos, S); break;
      default: break;
    }
  }
  G.PopMatrix();
  G.Enable(GL_CULL_FACE);
}
