// Pages of the pixel library: binding graphics, switching between them, and
// the present and read-back steps at every device depth. Every page owns a
// back buffer sized for its graphic, so pages of any size draw fully and never
// overwrite each other's pixels.
#include <algorithm>
#include <cstring>

#include "raster/uerrors.h"
#include "raster/wgr24.h"

namespace {

// One record per page slot, indexed by page number. A slot is free while its Active flag is zero,
// and PreviousPage names the page that was current when it was added.
std::array<TGfxPageRecord, GfxMaxPages> Pages;
// The device buffer and the 32-bit strip of the present step.
std::vector<uint8_t> DeviceBuffer;
// Reused between presents and resized to StripRows rows of the clipped width, so the 32-bit path
// converts at most ten rows at a time instead of the whole frame.
std::vector<uint32_t> StripBuffer;
constexpr int StripRows = 10;

void UseBuffer(TGfxPageRecord& P) {
  // The slack past the pixels is never drawn into.
  GfxBackBuffer = P.Buffer.empty() ? nullptr : P.Buffer.data();
  // The pixel count leaves out the slack AllocateBuffer adds, so presents and read-backs stop at
  // the graphic's last pixel.
  GfxBackBufferPixels = P.Buffer.empty() ? 0 : P.Buffer.size() - GfxBackBufferSlack / 2;
}

void AllocateBuffer(TGfxPageRecord& P) {
  // A negative width or height counts as zero. A 320 x 200 graphic gets 64000 zero-filled pixels
  // plus half the slack.
  const size_t Pixels = static_cast<size_t>(std::max(P.Graphic->Width(), 0)) * std::max(P.Graphic->Height(), 0);
  P.Buffer.assign(Pixels + GfxBackBufferSlack / 2, 0);
}

void SaveSettings(TGfxPageRecord& P) {
  P.BlendMode = GfxBlendMode;
  P.WriteMode = GfxWriteMode;
  P.GouraudDither = GfxGouraudDither;
  P.DitherMode = GfxDitherMode;
  P.Grey = GfxGreyOutput;
  P.ClipX2 = GfxClipX2;
  P.ClipY2 = GfxClipY2;
  P.CenterX = GfxCenterX;
  P.CenterY = GfxCenterY;
  P.SurfaceWidth = GfxSurfaceWidth;
  P.SurfaceHeight = GfxSurfaceHeight;
}

void RestoreSettings(const TGfxPageRecord& P) {
  GfxBlendMode = P.BlendMode;
  GfxWriteMode = P.WriteMode;
  GfxGouraudDither = P.GouraudDither;
  GfxDitherMode = P.DitherMode;
  GfxGreyOutput = P.Grey;
  GfxClipX2 = P.ClipX2;
  GfxClipY2 = P.ClipY2;
  GfxCenterX = P.CenterX;
  GfxCenterY = P.CenterY;
  GfxSurfaceWidth = P.SurfaceWidth;
  GfxSurfaceHeight = P.SurfaceHeight;
}

void FreeAll() {
  // Swapping with an empty vector gives the memory back, which clear would not. Active and Graphic
  // stay as they were, so callers reset the records themselves.
  for (auto& P : Pages) std::vector<uint16_t>().swap(P.Buffer);
  std::vector<uint8_t>().swap(DeviceBuffer);
  std::vector<uint32_t>().swap(StripBuffer);
  GfxBackBuffer = nullptr;
  GfxBackBufferPixels = 0;
}

// The bytes of the back buffer a present or read-back may touch.
size_t UsableBytes() {
  // The smaller of what the clip asks for and what the buffer holds. A 320 x 200 clip sets
  // GfxBufferBytes to 128000, and a 64000-pixel buffer allows 128000, so a clip larger than the
  // page cannot read past the buffer.
  return std::min(static_cast<size_t>(std::max(GfxBufferBytes, 0)), GfxBackBufferPixels * 2);
}

void ConvertRow32(const uint16_t* __restrict Src, uint32_t* __restrict Dst, size_t N) {
  size_t X = 0;
  // Blocks of a fixed length let the compiler use vector instructions.
  for (; X + 16 <= N; X += 16)
    for (size_t K = 0; K < 16; ++K) Dst[X + K] = Gfx16To32(Src[X + K]);
  for (; X < N; ++X) Dst[X] = Gfx16To32(Src[X]);
}

}  // namespace

const TGfxPageRecord& GfxPage(int Index) {
  CheckRange(Index, 0, GfxMaxPages - 1, "page");
  return Pages[Index];
}

void GfxResetPages() {
  FreeAll();
  for (auto& P : Pages) P = TGfxPageRecord();
  GfxPageCount = 0;
}

void GfxResetClip() {
  // Before any page is bound, this does nothing and the clip stays as it was.
  const IGfxGraphic* G = Pages[GfxCurrentPage].Graphic;
  if (!G) return;
  GfxClipX1 = GfxClipY1 = 0;
  GfxClipX2 = GfxSurfaceWidth = G->Width();
  GfxClipY2 = GfxSurfaceHeight = G->Height();
  GfxCenterX = GfxClipX2 / 2;
  GfxCenterY = GfxClipY2 / 2;
}

int GfxBufferSize() {
  // Two bytes per pixel of the clip rectangle measured from the origin, so 320 x 200 gives 128000.
  // The value is kept for UsableBytes.
  GfxBufferBytes = GfxClipX2 * GfxClipY2 * 2;
  return GfxBufferBytes;
}

void GfxInit(IGfxGraphic& Graphic) {
  // A second GfxInit on a live library binds the graphic as a further page instead of starting
  // over.
  if (GfxInitialised) {
    GfxAddPage(Graphic);
    return;
  }
  // A fresh start: nothing of an earlier binding stays bound.
  FreeAll();
  for (auto& P : Pages) P = TGfxPageRecord();
  TGfxPageRecord& P0 = Pages[0];
  P0.Active = 1;
  P0.Graphic = &Graphic;
  P0.PreviousPage = 0;
  GfxCurrentPage = 0;
  GfxPageCount = 1;
  GfxResetClip();
  // A 1-bit device is driven through the 4-bit planar path of GfxPresent.
  GfxDeviceBits = static_cast<uint8_t>(Graphic.DeviceBits() == 1 ? 4 : Graphic.DeviceBits());
  GfxBufferSize();
  AllocateBuffer(P0);
  UseBuffer(P0);
  // GfxTo332 looks every pixel up in the device index map, so the palette and map must exist
  // before the first present.
  if (GfxDeviceBits == 8) GfxSetup332Palette(Graphic);
  int16_t Format = GfxFormat565;
  // The probe reads the device's pixels before GfxClear wipes them, and needs UseBuffer to have
  // set the back buffer. One set value in the first pixel selects the 555 layout; anything else
  // keeps 565.
  if (GfxProbeFormat && GfxDeviceBits == 16) {
    GfxReadBack();
    if (GfxBackBufferPixels > 0 && GfxBackBuffer[0] == 0x7C00) Format = GfxFormat555;
  }
  GfxClear();
  GfxSetPixelFormat(Format);
  GfxInitialised = 1;
  SaveSettings(P0);
}

void GfxAddPage(IGfxGraphic& Graphic) {
  int Free = -1;
  for (int I = 0; I < GfxMaxPages; ++I)
    if (!Pages[I].Active) {
      Free = I;
      break;
    }
  if (Free < 0) throw ERangeError("Cannot bind another page: all 21 pages of the pixel library are in use");
  TGfxPageRecord& Cur = Pages[GfxCurrentPage];
  if (Cur.Active) SaveSettings(Cur);
  TGfxPageRecord& P = Pages[Free];
  P = TGfxPageRecord();
  P.PreviousPage = GfxCurrentPage;
  P.Active = 1;
  P.Graphic = &Graphic;
  AllocateBuffer(P);
  GfxCurrentPage = static_cast<int16_t>(Free);
  GfxSurfaceWidth = GfxClipX2 = Graphic.Width();
  GfxSurfaceHeight = GfxClipY2 = Graphic.Height();
  GfxCenterX = Graphic.Width() / 2;
  GfxCenterY = Graphic.Height() / 2;
  // The new page starts with the write, blend and dither modes of the page that was current, and
  // with its own full-size clip.
  SaveSettings(P);
  GfxBufferSize();
  UseBuffer(P);
  ++GfxPageCount;
}

void GfxSelectPage(int16_t Page) {
  CheckRange(Page, 0, GfxMaxPages - 1, "page");
  if (Page == GfxCurrentPage) return;
  TGfxPageRecord& Cur = Pages[GfxCurrentPage];
  if (Cur.Active) SaveSettings(Cur);
  TGfxPageRecord& P = Pages[Page];
  // Selecting an unbound page changes nothing, though the current page's settings have already
  // been saved.
  if (!P.Active) return;
  GfxCurrentPage = Page;
  RestoreSettings(P);
  GfxBufferSize();
  UseBuffer(P);
}

void GfxDone() {
  // Only the current page is dropped while others remain. Dropping the last page frees everything
  // and clears GfxInitialised, so the next GfxInit starts afresh.
  if (GfxPageCount > 1) {
    TGfxPageRecord& Cur = Pages[GfxCurrentPage];
    Cur.Active = 0;
    // The page it was added over, or (when that one was dropped meanwhile)
    // the nearest still bound below it.
    int Target = Cur.PreviousPage;
    // The walk is limited to GfxMaxPages steps, so a chain of dropped pages that leads back into
    // itself cannot loop forever.
    for (int Steps = 0; Steps < GfxMaxPages && !Pages[Target].Active; ++Steps) Target = Pages[Target].PreviousPage;
    if (!Pages[Target].Active)
      for (int I = 0; I < GfxMaxPages; ++I)
        if (Pages[I].Active) {
          Target = I;
          break;
        }
    // Selecting first points the global back buffer at the target's buffer before Cur's buffer is
    // freed. Cur is already inactive, so its settings are not saved.
    GfxSelectPage(static_cast<int16_t>(Target));
    std::vector<uint16_t>().swap(Cur.Buffer);
    Cur.Graphic = nullptr;
    --GfxPageCount;
    return;
  }
  FreeAll();
  GfxInitialised = 0;
}

void GfxPresent() {
  IGfxGraphic* G = Pages[GfxCurrentPage].Graphic;
  if (!G || !GfxBackBuffer) return;
  const size_t Bytes = UsableBytes();
  const size_t Count = Bytes / 2;
  const uint16_t* Src = GfxBackBuffer;
  std::vector<uint16_t> Grey;
  if (GfxGreyOutput) {
    // The grey copy spans every pixel, so the back buffer keeps its colours.
    Grey.resize(GfxBackBufferPixels);
    for (size_t I = 0; I < Grey.size(); ++I) Grey[I] = GfxGray16(GfxBackBuffer[I]);
    Src = Grey.data();
  }
  switch (GfxDeviceBits) {
    case 16:
      G->SetRawBits(Src, Bytes);
      break;
    case 32: {
      // Only the clipped width of each row is sent, but rows are read at the surface-width stride.
      // Rows is capped by the number of rows the buffer holds.
      const int W = std::clamp(GfxClipX2, 0, GfxSurfaceWidth);
      const int Rows = GfxSurfaceWidth > 0
                           ? static_cast<int>(std::min<size_t>(std::max(GfxSurfaceHeight, 0),
                                                               GfxBackBufferPixels / GfxSurfaceWidth))
                           : 0;
      if (W <= 0 || Rows <= 0) break;
      StripBuffer.resize(static_cast<size_t>(StripRows) * W);
      const size_t Stride = static_cast<size_t>(GfxSurfaceWidth);
      auto Convert = [&](int FirstRow, int N) {
        for (int K = 0; K < N; ++K)
          ConvertRow32(Src + static_cast<size_t>(FirstRow + K) * Stride, StripBuffer.data() + static_cast<size_t>(K) * W,
                       static_cast<size_t>(W));
      };
      // Strips of ten rows from the top; start lines count from the bottom.
      int R = Rows, Top = 0;
      // With 25 rows, rows 0-9 go to start 15, rows 10-19 go to start 5, and the last five rows (R
      // = 5) go to start 0.
      while (R - StripRows > 0) {
        R -= StripRows;
        Convert(Top, StripRows);
        G->StoreRows32(R, StripRows, Rows, W, StripBuffer.data());
        Top += StripRows;
      }
      if (R > 0) {
        Convert(Top, R);
        G->StoreRows32(0, R, Rows, W, StripBuffer.data());
      }
      break;
    }
    case 24: {
      DeviceBuffer.assign(Count * 3, 0);
      for (size_t I = 0; I < Count; ++I) Gfx16ToRgb8(Src[I], &DeviceBuffer[I * 3]);
      G->SetRawBits(DeviceBuffer.data(), DeviceBuffer.size());
      break;
    }
    case 8: {
      // The dither carries start from zero on each present, so the result depends only on this
      // frame's pixels.
      GfxDitherCarry.fill(0);
      DeviceBuffer.assign(Count, 0);
      for (size_t I = 0; I < Count; ++I) DeviceBuffer[I] = GfxTo332(Src[I]);
      G->SetRawBits(DeviceBuffer.data(), DeviceBuffer.size());
      break;
    }
    case 4: {
      GfxDitherCarry.fill(0);
      DeviceBuffer.assign(Bytes, 0);
      const int W = std::clamp(GfxClipX2, 0, std::max(GfxSurfaceWidth, 0));
      // A positive W implies a positive surface width, so the division is defined.
      const size_t Rows =
          W > 0 ? std::min<size_t>(std::max(GfxClipY2, 0), GfxBackBufferPixels / GfxSurfaceWidth) : 0;
      // Each row is sent as four planes of Whole bytes, eight pixels per byte with the leftmost
      // pixel in the top bit. With W = 320 a row takes 160 bytes, and pixels past a multiple of
      // eight are left out.
      const int Whole = W / 8;
      size_t Out = 0;
      for (size_t Y = 0; Y < Rows; ++Y) {
        const uint16_t* S = Src + Y * GfxSurfaceWidth;
        for (int Plane = 0; Plane < 4; ++Plane)
          for (int B = 0; B < Whole; ++B) {
            uint8_t Byte = 0;
            for (int Bit = 0; Bit < 8; ++Bit) Byte = static_cast<uint8_t>((Byte << 1) | GfxTo4Bpp(S[B * 8 + Bit], Plane));
            if (Out < DeviceBuffer.size()) DeviceBuffer[Out++] = Byte;
          }
      }
      G->SetRawBits(DeviceBuffer.data(), Bytes / 2);
      break;
    }
    default:
      break;
  }
}

void GfxReadBack() {
  IGfxGraphic* G = Pages[GfxCurrentPage].Graphic;
  if (!G || !GfxBackBuffer) return;
  const size_t Bytes = UsableBytes();
  // An 8-bit device is read as one index per pixel and widened by Gfx332To16. Any other depth
  // copies the device's raw bytes straight into the back buffer.
  if (GfxDeviceBits == 8) {
    DeviceBuffer.assign(Bytes / 2, 0);
    G->GetRawBits(DeviceBuffer.data(), DeviceBuffer.size());
    for (size_t I = 0; I < DeviceBuffer.size(); ++I) GfxBackBuffer[I] = Gfx332To16(DeviceBuffer[I]);
  } else {
    G->GetRawBits(GfxBackBuffer, Bytes);
  }
}
