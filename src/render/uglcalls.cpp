#include "render/uglcalls.h"

#include <string>
#include <type_traits>

#include "view/uglview.h"

void TGLRenderCalls::Load() {
  Loaded = true;
  int Major = 0, Minor = 0;
  const auto* Version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  if (Version) ParseGLVersion(Version, Major, Minor);
  auto Find = [](auto& Fn, const char* Name) {
    Fn = reinterpret_cast<std::remove_reference_t<decltype(Fn)>>(GLBinding.GetProcAddress(Name));
  };
  if (Major > 1 || (Major == 1 && Minor >= 5)) {
    Find(GenBuffers, "glGenBuffers");
    Find(BindBuffer, "glBindBuffer");
    Find(BufferData, "glBufferData");
    Find(DeleteBuffers, "glDeleteBuffers");
  }
  Buffers = GenBuffers && BindBuffer && BufferData && DeleteBuffers;
  if (Major > 1 || (Major == 1 && Minor >= 4)) {
    Find(MultiDrawArrays, "glMultiDrawArrays");
    Find(MultiDrawElements, "glMultiDrawElements");
  }
}

std::array<double, 9> GLNormalMatrix(const TGLMatrixD& M) {
  const double a = M[0], b = M[4], c = M[8], d = M[1], e = M[5], f = M[9], g = M[2], h = M[6], i = M[10];
  const double A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
  const double D = -(b * i - c * h), E = a * i - c * g, F = -(a * h - b * g);
  const double G = b * f - c * e, H = -(a * f - c * d), I = a * e - b * d;
  const double Det = a * A + b * B + c * C;
  const double R = Det != 0 ? 1.0 / Det : 0.0;
  // Row-major rows of the inverse transpose: the cofactors over the determinant.
  return {A * R, B * R, C * R, D * R, E * R, F * R, G * R, H * R, I * R};
}
