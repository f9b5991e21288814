// A current legacy-GL context without any window system: Mesa's llvmpipe on an
// EGL surfaceless display, drawing into an own framebuffer object with colour,
// 24 depth bits and 8 stencil bits.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

class THeadlessGL {
public:
  THeadlessGL(int Width, int Height);
  ~THeadlessGL();
  THeadlessGL(const THeadlessGL&) = delete;
  THeadlessGL& operator=(const THeadlessGL&) = delete;

  bool Ok() const { return FOk; }
  const std::string& Error() const { return FError; }
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  void MakeCurrent();

  // RGBA pixels of the framebuffer, row 0 at the bottom (as GL reads them).
  std::vector<uint8_t> ReadPixels() const;
  // One pixel as 0xRRGGBB.
  uint32_t Pixel(int X, int Y) const;

private:
  bool FOk = false;
  std::string FError;
  int FWidth, FHeight;
  void* FDisplay = nullptr;
  void* FContext = nullptr;
  unsigned FFbo = 0, FColor = 0, FDepthStencil = 0;
};

// Fixture: a 64 x 64 context, current for the whole test.
class HeadlessGLTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;
  virtual int ViewWidth() const { return 64; }
  virtual int ViewHeight() const { return 64; }
  THeadlessGL* GL = nullptr;
};
