// The counter unit: a counted matrix push and pop for the block shapes, and a
// texture-coordinate call that uses multitexturing when the current context
// offers it.
#pragma once

#include <GL/gl.h>

#include <cstdint>

// Of the calling thread: each thread counts what its own drawing pushes.
extern thread_local int32_t PushCount, PopCount, MaxPushDepth;
inline constexpr bool UseMultiTexture = true;

void CountedPushMatrix();
// No test against underflow: a pop without its push is GL's error to report.
void CountedPopMatrix();
void ResetMatrixCounters();
// glMultiTexCoord2fARB(Target, S, T) when the current context has
// GL_ARB_multitexture, otherwise glTexCoord2f(S, T) whatever the target.
void MultiTexCoord2f(GLenum Target, float S, float T);
