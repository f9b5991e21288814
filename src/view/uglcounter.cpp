// The counted matrix stack and the multitexture-aware texture coordinate.
#include "view/uglcounter.h"

#include <algorithm>

#include "view/uglview.h"

int32_t PushCount = 0, PopCount = 0, MaxPushDepth = 0;

void CountedPushMatrix() {
  ++PushCount;
  glPushMatrix();
  MaxPushDepth = std::max(MaxPushDepth, PushCount - PopCount);
}

void CountedPopMatrix() {
  ++PopCount;
  glPopMatrix();
}

void ResetMatrixCounters() { PushCount = PopCount = MaxPushDepth = 0; }

void MultiTexCoord2f(GLenum Target, float S, float T) {
  if (UseMultiTexture && GLBinding.ARB_multitexture && GLBinding.MultiTexCoord2fARB)
    GLBinding.MultiTexCoord2fARB(Target, S, T);
  else
    glTexCoord2f(S, T);
}
