// What the renderer's passes share of GL beyond 1.1: the buffer-object and
// multi-draw entry points of the current context, and the normal matrix GL
// turns normals by.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

#include <array>

#include "view/ugldraw.h"

// Found once on the current context (Load): buffer objects are core from
// GL 1.5, drawing several ranges at once from 1.4; an entry point the
// context lacks stays null.
struct TGLRenderCalls {
  PFNGLGENBUFFERSPROC GenBuffers = nullptr;
  PFNGLBINDBUFFERPROC BindBuffer = nullptr;
  PFNGLBUFFERDATAPROC BufferData = nullptr;
  PFNGLDELETEBUFFERSPROC DeleteBuffers = nullptr;
  PFNGLMULTIDRAWARRAYSPROC MultiDrawArrays = nullptr;
  PFNGLMULTIDRAWELEMENTSPROC MultiDrawElements = nullptr;
  // Whether all four buffer calls are there; whether Load ran.
  bool Buffers = false, Loaded = false;
  void Load();
};

// The normal matrix of M: the inverse transpose of its upper 3 x 3, as GL
// turns normals (without normalising them), row-major.
std::array<double, 9> GLNormalMatrix(const TGLMatrixD& M);
