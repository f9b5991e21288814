// What the renderer's passes share: the buffer-object and multi-draw entry
// points of the current context, the normal matrix GL turns normals by, the
// view volume test of their boxes, and how they key and keep their chunks.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

#include <array>
#include <cstddef>
#include <cstdint>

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
  // A new buffer object holding Bytes of Data for Target (GL_ARRAY_BUFFER or
  // GL_ELEMENT_ARRAY_BUFFER), static; the target is unbound afterwards.
  GLuint Upload(GLenum Target, const void* Data, size_t Bytes) const;
};

// The normal matrix of M: the inverse transpose of its upper 3 x 3, as GL
// turns normals (without normalising them), row-major.
std::array<double, 9> GLNormalMatrix(const TGLMatrixD& M);

// The current modelview and projection as one matrix to clip space; zero
// (nothing to be left out) where GL holds a value that is not finite.
TGLMatrixD GLViewToClip();

// Where the box (Lo, Hi) lies for the view volume of ToClip: wholly outside
// it (no point of it can lie inside), wholly inside (well within every
// plane), or across its boundary.
enum class TGLBoxPlace { Outside, Inside, Across };
TGLBoxPlace GLPlaceBox(const TGLMatrixD& ToClip, const float* Lo, const float* Hi);

// The key of chunk (L, CX, CY) in a pass's table, and the passes a chunk
// stays kept without being drawn.
inline uint64_t RenderChunkKey(int L, int CX, int CY) {
  return (static_cast<uint64_t>(static_cast<uint32_t>(L)) << 40) ^
         (static_cast<uint64_t>(static_cast<uint32_t>(CX)) << 20) ^ static_cast<uint32_t>(CY);
}
constexpr uint64_t KRenderKeepPasses = 120;
