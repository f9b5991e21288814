// Screenshots of the main view (BMP, and JPEG encoded straight from the
// pixels), the BMP-to-JPEG conversion, and renders larger than the view,
// drawn in tiles with an off-axis frustum each and assembled in a tile image.
#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "raster/bmp24.h"
#include "raster/uerrors.h"
#include "raster/ufileutil.h"
#include "raster/ujpeg.h"
#include "view/uglview.h"

// Set at the start of every view save, before the pixels are read, so it changes even when the
// read then throws. The JPEG saves record the name with a .bmp extension.
std::string LastScreenshotName;
// The size that RenderTiled scales and crops its assembled image to. RenderToFile sets it. While
// both are zero, as at start, the scale and crop steps return early and the full tile image is
// saved.
int32_t TargetWidth = 0, TargetHeight = 0;

namespace {

// Reached only through TileImage, which range-checks the slot. Each slot holds tightly packed RGB
// rows, bottom row first, as glReadPixels gives them.
TTileImage TileImages[KTileSlotCount];

constexpr float KPi32 = 3.14159265358979323846f;
// The frustum edges are computed as multiples of the near distance, so changing this alters depth
// precision but not the framing.
constexpr float KTileNear = 0.1f;
constexpr float KTileFar = 1000.0f;

// Both factors are widened to size_t before multiplying, so large tile images whose byte count is
// beyond the int range still give the right size.
size_t RgbBytes(int Width, int Height) { return static_cast<size_t>(Width) * static_cast<size_t>(Height) * 3; }

// Rows of a bottom-up RGB buffer in the other order (a JPEG's rows run from
// the top).
std::vector<uint8_t> FlippedRows(const std::vector<uint8_t>& Rgb, int Width, int Height) {
  std::vector<uint8_t> Out(Rgb.size());
  const size_t Row = RgbBytes(Width, 1);
  for (int Y = 0; Y < Height; ++Y)
    std::copy_n(Rgb.data() + Row * Y, Row, Out.data() + Row * (Height - 1 - Y));
  return Out;
}

// The picture always goes to FileName with its extension changed to .jpg.
void SaveViewJpegAs(const std::string& FileName, bool Flipped) {
  LastScreenshotName = ChangeFileExt(FileName, ".bmp");
  std::vector<uint8_t> Rgb;
  int W = 0, H = 0;
  ReadViewPixels(Rgb, W, H);
  // The throw comes before any file is written.
  if (W < 1 || H < 1) throw ERangeError("Range check error: the view has no pixels to save");
  // The picture the right way up has the view's top row first; the flipped
  // form is the view's rows as GL reads them.
  const std::vector<uint8_t> Top = Flipped ? std::move(Rgb) : FlippedRows(Rgb, W, H);
  SaveJpegFile(ChangeFileExt(FileName, ".jpg"), Top.data(), W, H);
}

}  // namespace

// Makes the main window's context current if it is not, so the read sees the main view. The size
// comes from GetViewSize, with negative values clamped to zero.
void ReadViewPixels(std::vector<uint8_t>& Rgb, int& Width, int& Height) {
  if (!GLReady || !MainWindow) throw EInOutError("Cannot read the view: no GL view is active");
  if (!MainWindow->IsCurrent()) MainWindow->MakeCurrent();
  GetViewSize(Width, Height);
  Width = std::max(Width, 0);
  Height = std::max(Height, 0);
  Rgb.assign(RgbBytes(Width, Height), 0);
  // A zero-area view returns an empty buffer without any GL call.
  if (Rgb.empty()) return;
  glPixelStorei(GL_PACK_SWAP_BYTES, GL_FALSE);
  // Alignment 1 makes each row exactly Width * 3 bytes, matching RgbBytes. With the default of 4,
  // a 101-pixel row of 303 bytes would be padded to 304, and the read would run past the buffer.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  // Row length and skips are zeroed so rows are written back to back from the buffer's start,
  // whatever state earlier code left.
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glPixelStorei(GL_PACK_SKIP_ROWS, 0);
  glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
  // Unit scales and zero biases keep the bytes equal to the framebuffer's colours.
  glPixelTransferf(GL_RED_SCALE, 1.0f);
  glPixelTransferf(GL_GREEN_SCALE, 1.0f);
  glPixelTransferf(GL_BLUE_SCALE, 1.0f);
  glPixelTransferf(GL_RED_BIAS, 0.0f);
  glPixelTransferf(GL_GREEN_BIAS, 0.0f);
  glPixelTransferf(GL_BLUE_BIAS, 0.0f);
  // Rows arrive bottom row first.
  glReadPixels(0, 0, Width, Height, GL_RGB, GL_UNSIGNED_BYTE, Rgb.data());
}

void SaveViewBmp(const std::string& FileName) {
  LastScreenshotName = FileName;
  std::vector<uint8_t> Rgb;
  int W = 0, H = 0;
  ReadViewPixels(Rgb, W, H);
  SaveRgbBmpBottomUp(W, H, FileName, Rgb.data());
}

// Hands the same bottom-up rows to the top-down writer, unlike SaveViewBmp.
void SaveViewBmpFlipped(const std::string& FileName) {
  LastScreenshotName = FileName;
  std::vector<uint8_t> Rgb;
  int W = 0, H = 0;
  ReadViewPixels(Rgb, W, H);
  SaveRgbBmpTopDown(W, H, FileName, Rgb.data());
}

// The plain JPEG reverses GL's rows into top-first order. The flipped one keeps GL's order.
void SaveViewJpg(const std::string& FileName) { SaveViewJpegAs(FileName, false); }
void SaveViewJpgFlipped(const std::string& FileName) { SaveViewJpegAs(FileName, true); }

// When the BMP cannot be read, this throws EInOutError with the reader's reason, and no JPEG is
// written.
void BmpToJpeg(const std::string& BmpName, const std::string& JpgName) {
  TBmpImage Img;
  std::string Why;
  if (!ReadBmpFile(BmpName, Img, &Why))
    throw EInOutError("Cannot convert \"" + PrintableName(BmpName) + "\" to JPEG: " + Why);
  SaveJpegFile(JpgName, Img.Rgb.data(), Img.Width, Img.Height);
}

// The BMP is removed only after BmpToJpeg returns. A failed conversion throws first and leaves the
// BMP in place.
void ConvertBmpToJpg(const std::string& BmpName) {
  const std::string JpgName = ChangeFileExt(BmpName, ".jpg");
  BmpToJpeg(BmpName, JpgName);
  // A name already ending in ".jpg" was converted onto itself: removing it
  // would remove the picture just written.
  std::error_code Ec;
  // An error from equivalent is caught in Ec and counts as "not the same file", so removal goes
  // ahead.
  if (std::filesystem::equivalent(BmpName, JpgName, Ec)) return;
  // A failed removal is ignored.
  std::remove(BmpName.c_str());
}

// The main size as last set by ResizeGL, SetPerspective or SetCubeFacePerspective.
void GetViewSize(int& Width, int& Height) {
  Width = MainWidth;
  Height = MainHeight;
}

float DegToRad(float Deg) { return Deg * KPi32 / 180.0f; }

// --- Tiled renders -----------------------------------------------------------

void RenderToFile(int Width, int Height, const std::string& FileName, const TRenderProc& RenderProc) {
  // Throws before the view size is used as a divisor.
  if (MainWidth < 1 || MainHeight < 1) throw ERangeError("Range check error: the view has no pixels to render");
  // For example, a width of 1920 on an 800-pixel view gives trunc(2.4 + 1) = 3 tiles across,
  // enough to reach at least the target.
  const double Across = std::trunc(static_cast<double>(Width) / MainWidth + 1);
  const double Down = std::trunc(static_cast<double>(Height) / MainHeight + 1);
  // Using the same count both ways keeps the tile grid's aspect equal to the view's own. 1024 is
  // RenderTiled's limit.
  const int N = static_cast<int>(std::min(std::max(Across, Down), 1024.0));
  TargetWidth = Width;
  TargetHeight = Height;
  RenderTiled(N, N, FileName, RenderProc);
}

void RenderTiled(int NX, int NY, const std::string& FileName, const TRenderProc& RenderProc) {
  CheckRange(NX, 1, 1024, "tiles across");
  CheckRange(NY, 1, 1024, "tiles down");
  const int VW = MainWidth, VH = MainHeight;
  // ResizeGL resets projection and viewport to the view's size before the tiles. Each tile then
  // replaces the projection with its own frustum.
  ResizeGL(VW, VH);
  glViewport(0, 0, VW, VH);
  const float Fov = ViewFov;
  const float Aspect = VH > 0 ? static_cast<float>(VW) / static_cast<float>(VH) : 1.0f;
  // The image holds the whole grid at full view resolution, VW * NX by VH * NY pixels.
  AllocTileImage(0, VW * NX, VH * NY);
  for (int I = 0; I < NX * NY; ++I) {
    const int Col = I % NX, Row = (I / NX) % NY;
    SetTileFrustum(NX, NY, Col, Fov, Aspect, KTileNear, KTileFar, Row);
    // Without a RenderProc, each tile still reads back whatever the framebuffer holds.
    if (RenderProc) RenderProc();
    // Row 0 is the frustum's top strip, but the image's rows run bottom-up, so it is stored
    // highest. With NY 3, Row 0 starts at Y = 2 * VH.
    ReadTileInto(0, Col * VW, (NY - 1 - Row) * VH, VW, VH);
  }
  // Restores the view's normal projection after the last tile's frustum.
  ResizeGL(VW, VH);
  glViewport(0, 0, VW, VH);
  ScaleTileImage(0, TargetWidth, TargetHeight);
  CropTileImage(0, TargetWidth, TargetHeight);
  // The tile image is freed whether or not the save throws; the catch rethrows after freeing.
  try {
    SaveTileImage(0, FileName);
  } catch (...) {
    FreeTileImage(0);
    throw;
  }
  FreeTileImage(0);
}

// Col and Row both -1 load the whole untiled frustum. Otherwise columns cut the width 2R into NX
// strips from the left, and rows cut the height from the top down. With NX 3 and Col 1, the strip
// runs from -R/3 to R/3.
void SetTileFrustum(int NX, int NY, int Col, float Fov, float Aspect, float Near, float Far, int Row) {
  // The tangent of the whole field of view, a third of it: the tiled
  // picture's own framing.
  const float T = Near * std::tan(DegToRad(Fov)) / 3.0f;
  const float R = T * Aspect;
  if (Col == -1 && Row == -1) {
    LoadFrustumMatrix(-R, R, -T, T, Near, Far);
    return;
  }
  const float W = 2 * R, H = 2 * T;
  LoadFrustumMatrix(-R + Col * W / NX, -R + (Col + 1) * W / NX, T - (Row + 1) * H / NY, T - Row * H / NY, Near,
                    Far);
}

// Column-major, in glFrustum's layout. M[8] and M[9] shift off-centre frustums, and M[11] = -1
// copies -z into w. Equal Left and Right, Bottom and Top, or Near and Far give infinite entries.
std::array<float, 16> FrustumMatrix(float Left, float Right, float Bottom, float Top, float Near, float Far) {
  std::array<float, 16> M{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  M[0] = 2 * Near / (Right - Left);
  M[5] = 2 * Near / (Top - Bottom);
  M[8] = (Right + Left) / (Right - Left);
  M[9] = (Top + Bottom) / (Top - Bottom);
  M[10] = -(Far + Near) / (Far - Near);
  M[11] = -1;
  M[14] = -(Far * Near) / (Far - Near);
  return M;
}

// Replaces the projection, scales it by KTileScale, and leaves modelview as the matrix mode, so
// callers' later matrix calls go to modelview.
void LoadFrustumMatrix(float Left, float Right, float Bottom, float Top, float Near, float Far) {
  const std::array<float, 16> M = FrustumMatrix(Left, Right, Bottom, Top, Near, Far);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glLoadMatrixf(M.data());
  glScalef(KTileScale, KTileScale, KTileScale);
  glMatrixMode(GL_MODELVIEW);
}

// --- Tile images -------------------------------------------------------------

TTileImage& TileImage(int Slot) {
  CheckRange(Slot, 0, KTileSlotCount - 1, "tile image");
  return TileImages[Slot];
}

void AllocTileImage(int Slot, int Width, int Height) {
  TTileImage& T = TileImage(Slot);
  // Sides from 0 to KMaxTileSide. The pixels start zeroed, so any part no tile covers stays black.
  CheckRange(Width, 0, KMaxTileSide, "tile image width");
  CheckRange(Height, 0, KMaxTileSide, "tile image height");
  T.Pixels.assign(RgbBytes(Width, Height), 0);
  T.Width = Width;
  T.Height = Height;
}

void FreeTileImage(int Slot) {
  TTileImage& T = TileImage(Slot);
  // Swapping with an empty vector releases the storage, which clear() would keep.
  std::vector<uint8_t>().swap(T.Pixels);
  T.Width = T.Height = 0;
}

void ReadTileInto(int Slot, int X, int Y, int Width, int Height) {
  TTileImage& T = TileImage(Slot);
  std::vector<uint8_t> View;
  int VW = 0, VH = 0;
  ReadViewPixels(View, VW, VH);
  // Only what lies inside the view and inside the slot's image is copied.
  const int C0 = std::max(0, -X), R0 = std::max(0, -Y);
  const int C1 = std::min({Width, VW, T.Width - X}), R1 = std::min({Height, VH, T.Height - Y});
  if (C1 <= C0) return;
  for (int R = R0; R < R1; ++R)
    std::copy_n(View.data() + RgbBytes(VW, R) + RgbBytes(C0, 1), RgbBytes(C1 - C0, 1),
                T.Pixels.data() + RgbBytes(T.Width, Y + R) + RgbBytes(X + C0, 1));
}

// Scales to cover W by H with nearest-pixel sampling, keeping the aspect; the crop then trims the
// overflow. For 2400x1800 to 1920x1080, 1800/1080 > 2400/1920, so the result is 1920 by 1440.
void ScaleTileImage(int Slot, int W, int H) {
  TTileImage& T = TileImage(Slot);
  const int IW = T.Width, IH = T.Height;
  if ((W == IW && H == IH) || W <= 0 || H <= 0 || IW <= 0 || IH <= 0) return;
  int NW, NH;
  if (static_cast<double>(IH) / H > static_cast<double>(IW) / W) {
    NW = W;
    NH = static_cast<int>(std::trunc(W * static_cast<double>(static_cast<float>(IH) / static_cast<float>(IW))));
  } else {
    NW = static_cast<int>(std::trunc(H * static_cast<double>(static_cast<float>(IW) / static_cast<float>(IH))));
    NH = H;
  }
  std::vector<uint8_t> Out(RgbBytes(NW, NH));
  for (int Y = 0; Y < NH; ++Y) {
    // The first output row samples source row trunc((IH - 1) / NH), and the last samples IH - 1.
    const int SY = std::clamp(static_cast<int>(std::trunc((Y + 1.0) / NH * (IH - 1))), 0, IH - 1);
    for (int X = 0; X < NW; ++X) {
      const int SX = std::clamp(static_cast<int>(std::trunc((X + 1.0) / NW * (IW - 1))), 0, IW - 1);
      std::copy_n(T.Pixels.data() + RgbBytes(IW, SY) + RgbBytes(SX, 1), 3,
                  Out.data() + RgbBytes(NW, Y) + RgbBytes(X, 1));
    }
  }
  T.Pixels = std::move(Out);
  T.Width = NW;
  T.Height = NH;
}

void CropTileImage(int Slot, int W, int H) {
  TTileImage& T = TileImage(Slot);
  const int IW = T.Width, IH = T.Height;
  // A target larger than the image in either direction leaves the image unchanged.
  if ((W == IW && H == IH) || W <= 0 || H <= 0 || W > IW || H > IH) return;
  // Centred: 1440 rows cropped to 1080 start at row 180.
  const int OffX = (IW - W) / 2, OffY = (IH - H) / 2;
  std::vector<uint8_t> Out(RgbBytes(W, H));
  for (int Y = 0; Y < H; ++Y)
    std::copy_n(T.Pixels.data() + RgbBytes(IW, OffY + Y) + RgbBytes(OffX, 1), RgbBytes(W, 1),
                Out.data() + RgbBytes(W, Y));
  T.Pixels = std::move(Out);
  T.Width = W;
  T.Height = H;
}

void SaveTileImage(int Slot, const std::string& FileName) {
  const TTileImage& T = TileImage(Slot);
  // The extension is forced to .bmp, and rows are written bottom-up as stored.
  SaveRgbBmpBottomUp(T.Width, T.Height, ChangeFileExt(FileName, ".bmp"), T.Pixels.data());
}
