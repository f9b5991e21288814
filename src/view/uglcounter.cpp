// The counted matrix stack and the multitexture-aware texture coordinate.
#include "view/uglcounter.h"

#include <algorithm>

#include "view/ugldraw.h"

thread_local int32_t PushCount = 0, PopCount = 0, MaxPushDepth = 0;

void CountedPushMatrix() {
  ++PushCount;
  GLDraw().PushMatrix();
  MaxPushDepth = std::max(MaxPushDepth, PushCount - PopCount);
}

void CountedPopMatrix() {
  ++PopCount;
  GLDraw().PopMatrix();
}

void ResetMatrixCounters() { PushCount = PopCount = MaxPushDepth = 0; }

// The direct back end makes the multitexture choice; a recording one keeps
// both units apart.
void MultiTexCoord2f(GLenum Target, float S, float T) {
  if (UseMultiTexture)
    GLDraw().MultiTexCoord2f(Target, S, T);
  else
    GLDraw().TexCoord2f(S, T);
}
