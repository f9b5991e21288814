// What the renderer's passes share: the buffer-object and multi-draw entry
// points of the current context, the normal matrix GL turns normals by, the
// view volume test of their boxes, and the counted pushes kept around a
// capture. How they key and keep their chunks is uchunkcache.h.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

#include <array>
#include <cstddef>
#include <cstdint>

#include "view/uglcounter.h"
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
  // Occlusion queries, core from GL 1.5.
  PFNGLGENQUERIESPROC GenQueries = nullptr;
  PFNGLDELETEQUERIESPROC DeleteQueries = nullptr;
  PFNGLBEGINQUERYPROC BeginQuery = nullptr;
  PFNGLENDQUERYPROC EndQuery = nullptr;
  PFNGLGETQUERYOBJECTUIVPROC GetQueryObjectuiv = nullptr;
  // Whether all four buffer calls are there; whether Load ran.
  bool Buffers = false, Loaded = false;
  // Whether all five query calls are there; the back faces' own stencil
  // state (from GL 2.0); depth clamping (from 3.2, or GL_ARB_depth_clamp).
  bool Queries = false, BackStencil = false, DepthClamp = false;
  void Load();
  // A new buffer object holding Bytes of Data for Target (GL_ARRAY_BUFFER or
  // GL_ELEMENT_ARRAY_BUFFER), static; the target is unbound afterwards.
  GLuint Upload(GLenum Target, const void* Data, size_t Bytes) const;
};

// The normal matrix of M: the inverse transpose of its upper 3 x 3, as GL
// turns normals (without normalising them), row-major.
std::array<double, 9> GLNormalMatrix(const TGLMatrixD& M);

// Where the eye lies in the map for the current modelview: the point it
// takes to the origin. False where the matrix is not an invertible affine
// one, or the point is not finite or lies beyond 1e9.
bool GLViewEye(std::array<double, 3>& Eye);
// The same for modelview M (column-major).
bool GLEyeOf(const TGLMatrixD& M, std::array<double, 3>& Eye);

// The current modelview and projection as one matrix to clip space; zero
// (nothing to be left out) where GL holds a value that is not finite.
TGLMatrixD GLViewToClip();

// Where the box (Lo, Hi) lies for the view volume of ToClip: wholly outside
// it (no point of it can lie inside), wholly inside (well within every
// plane), or across its boundary.
enum class TGLBoxPlace { Outside, Inside, Across };
TGLBoxPlace GLPlaceBox(const TGLMatrixD& ToClip, const float* Lo, const float* Hi);

// Vertex arrays on (client state) and no other array while it lives; the
// client array state comes back afterwards.
struct TGLVertexArrays {
  TGLVertexArrays() {
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    glEnableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_INDEX_ARRAY);
    glDisableClientState(GL_EDGE_FLAG_ARRAY);
  }
  ~TGLVertexArrays() { glPopClientAttrib(); }
  TGLVertexArrays(const TGLVertexArrays&) = delete;
  TGLVertexArrays& operator=(const TGLVertexArrays&) = delete;
};

// The counted matrix pushes as they were when it was made, put back when it
// goes: what capturing a cell pushes is not the frame's.
struct TKeptCounters {
  int32_t Pushes = PushCount, Pops = PopCount, Deepest = MaxPushDepth;
  TKeptCounters() = default;
  TKeptCounters(const TKeptCounters&) = delete;
  TKeptCounters& operator=(const TKeptCounters&) = delete;
  ~TKeptCounters() {
    PushCount = Pushes;
    PopCount = Pops;
    MaxPushDepth = Deepest;
  }
};
