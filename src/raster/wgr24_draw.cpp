// Drawing primitives of the pixel library: pixels with write modes, clipped
// lines and outlines, spans with blend modes and colour interpolation, filled
// triangles, image blits and clearing; then the channel arithmetic behind the
// modes and the small helpers. The clip is always limited to the current back
// buffer, so no clip setting can make a primitive write outside it.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "raster/uerrors.h"
#include "raster/wgr24.h"

namespace {

int Clamp31(int V) { return V < 0 ? 0 : (V > 31 ? 31 : V); }

// The clip rectangle limited to the rows and columns of the current buffer.
struct TClip {
  int X1, Y1, X2, Y2;  // X2, Y2 exclusive
  bool Empty() const { return X1 >= X2 || Y1 >= Y2; }
};

// Built on every call, so clip, width or buffer changes take effect at once.
TClip DrawClip() {
  TClip C{std::max(GfxClipX1, 0), std::max(GfxClipY1, 0), GfxClipX2, GfxClipY2};
  // Without a buffer, or with a width of 0 or less, the clip is empty: every primitive draws
  // nothing and reads return 0.
  if (!GfxBackBuffer || GfxSurfaceWidth <= 0) return {0, 0, 0, 0};
  C.X2 = std::min(C.X2, GfxSurfaceWidth);
  // Whole rows the buffer holds, e.g. 65024 pixels at 320 a row give 203; a negative Y2 becomes 0.
  const size_t Rows = GfxBackBufferPixels / static_cast<size_t>(GfxSurfaceWidth);
  C.Y2 = static_cast<int>(std::min<size_t>(static_cast<size_t>(std::max(C.Y2, 0)), Rows));
  return C;
}

uint16_t& At(int X, int Y) { return GfxBackBuffer[static_cast<size_t>(Y) * GfxSurfaceWidth + X]; }

// Write tells the caller whether to store; any mode outside the six listed leaves the pixel
// unchanged.
uint16_t ApplyWriteMode(uint16_t Stored, uint16_t New, bool& Write) {
  Write = true;
  switch (GfxWriteMode) {
    case 0:
      return New;
    case 5:
      // Drawing the same colour twice in this mode restores the pixel.
      return Stored ^ New;
    case 21:
      return GfxAddColor(Stored, New);
    case 22:
      return GfxSubColor(Stored, New);
    case 23:
      return GfxAverageColor(Stored, New);
    case 31:
      return GfxBrighter(Stored, New);
    default:
      Write = false;
      return Stored;
  }
}

// Packs in the current layout without the hooks' limiting; channels must already be 0..31.
uint16_t PackRaw(int R, int G, int B) {
  return static_cast<uint16_t>(GfxPixelFormat == GfxFormat555 ? (R << 10) + (G << 5) + B : (R << 11) + (G << 6) + B);
}

void Store(uint16_t& P, uint16_t Color) { P = GfxBlendMode == 0 ? Color : GfxBlendColor(Color, P); }

// Outcode bits: 1 left, 2 right, 4 below, 8 above the clip.
int OutCode(long long X, long long Y, const TClip& C) {
  int Code = 0;
  if (X < C.X1) Code |= 1;
  if (X > C.X2 - 1) Code |= 2;
  if (Y > C.Y2 - 1) Code |= 4;
  if (Y < C.Y1) Code |= 8;
  return Code;
}

long long RoundEven(long double V) {
  // std::nearbyint rounds halves to even in the default mode, 2.5 to 2 and 3.5 to 4; the limit
  // keeps the result in range of long long.
  V = std::clamp(V, -1e15L, 1e15L);
  return static_cast<long long>(std::nearbyint(V));
}

// Span ends ordered and limited to the clip; false when nothing is drawn.
// Count is the number of pixels the span covers.
bool ClipSpan(int& X1, int& X2, int Y, const TClip& C, int& Count) {
  if (X1 > X2) std::swap(X1, X2);
  if (C.Empty() || X1 > C.X2 - 1 || X2 < C.X1 || Y > C.Y2 - 1 || Y < C.Y1) return false;
  X1 = std::max(X1, C.X1);
  X2 = std::min(X2, C.X2 - 1);
  const int N = X2 - X1;
  // Ends that meet after limiting draw nothing, a single pixel included; otherwise at width 320
  // ends 10 and 20 give Count 11, while ends 0 and 319 give N 319 and Count 319.
  if (N <= 0) return false;
  // A span as wide as the surface loses its last pixel.
  Count = N < GfxSurfaceWidth - 1 ? N + 1 : N;
  return true;
}

}  // namespace

void GfxPutPixel(int X, int Y, uint16_t Color) {
  const TClip C = DrawClip();
  if (X < C.X1 || X >= C.X2 || Y < C.Y1 || Y >= C.Y2) return;
  uint16_t& P = At(X, Y);
  bool Write;
  const uint16_t V = ApplyWriteMode(P, Color, Write);
  if (Write) P = V;
}

void GfxPutPixelFast(int X, int Y, uint16_t Color) {
  const TClip C = DrawClip();
  if (X < C.X1 || X >= C.X2 || Y < C.Y1 || Y >= C.Y2) return;
  At(X, Y) = Color;
}

uint16_t GfxGetPixel(int X, int Y) {
  const TClip C = DrawClip();
  if (X < C.X1 || X >= C.X2 || Y < C.Y1 || Y >= C.Y2) return 0;
  return At(X, Y);
}

void GfxLine(int IX1, int IY1, int IX2, int IY2, uint16_t Color) {
  const TClip C = DrawClip();
  if (C.Empty()) return;
  long long X1 = IX1, Y1 = IY1, X2 = IX2, Y2 = IY2;
  // Ends sharing an outside side, e.g. both left with code 1, leave no visible point.
  if (OutCode(X1, Y1, C) & OutCode(X2, Y2, C)) return;
  // Clip in x, then in y; each moved end lands on the rounded crossing.
  if (X1 == X2) {
    X1 = X2 = std::clamp<long long>(X1, C.X1, C.X2 - 1);
  } else {
    // The end's y moves by the rounded slope times its column shift: slope 0.5 over 3 columns adds
    // RoundEven(1.5) = 2.
    const long double Slope = static_cast<long double>(Y2 - Y1) / static_cast<long double>(X2 - X1);
    auto ClipX = [&](long long& X, long long& Y) {
      const long long Edge = X < C.X1 ? C.X1 : (X > C.X2 - 1 ? C.X2 - 1 : X);
      if (Edge != X) {
        Y += RoundEven(Slope * static_cast<long double>(Edge - X));
        X = Edge;
      }
    };
    ClipX(X1, Y1);
    ClipX(X2, Y2);
  }
  // y is clipped after x, which can move y, with the slope of the new ends.
  if (Y1 == Y2) {
    Y1 = Y2 = std::clamp<long long>(Y1, C.Y1, C.Y2 - 1);
  } else {
    const long double Slope = static_cast<long double>(X2 - X1) / static_cast<long double>(Y2 - Y1);
    auto ClipY = [&](long long& X, long long& Y) {
      const long long Edge = Y < C.Y1 ? C.Y1 : (Y > C.Y2 - 1 ? C.Y2 - 1 : Y);
      if (Edge != Y) {
        X += RoundEven(Slope * static_cast<long double>(Edge - Y));
        Y = Edge;
      }
    };
    ClipY(X1, Y1);
    ClipY(X2, Y2);
  }
  // The y step can push an end out in x again; ends on different sides still draw, as GfxPutPixel
  // clips each point.
  if (OutCode(X1, Y1, C) & OutCode(X2, Y2, C)) return;
  // The longer length N, end points counted, sets the steps and each axis moves when its error
  // passes N: (0, 0) to (3, 1) plots (0, 0) twice, then (1, 0), (2, 1), (3, 1).
  const long long AX = std::llabs(X2 - X1) + 1, AY = std::llabs(Y2 - Y1) + 1;
  const long long N = std::max(AX, AY);
  const int SX = X2 > X1 ? 1 : (X2 < X1 ? -1 : 0), SY = Y2 > Y1 ? 1 : (Y2 < Y1 ? -1 : 0);
  long long X = X1, Y = Y1, EX = 0, EY = 0;
  // n + 1 points: the first is plotted twice.
  for (long long K = 0; K <= N; ++K) {
    GfxPutPixel(static_cast<int>(X), static_cast<int>(Y), Color);
    EY += AY;
    EX += AX;
    if (EY > N) {
      Y += SY;
      EY -= N;
    }
    if (EX > N) {
      X += SX;
      EX -= N;
    }
  }
}

// Horizontal lines take the span path: blending applies, write modes do not, and a single point
// draws nothing.
void GfxDrawLine(int X1, int Y1, int X2, int Y2, uint16_t Color) {
  if (Y1 == Y2)
    GfxHLine(X1, X2, Y1, Color);
  else
    GfxLine(X1, Y1, X2, Y2, Color);
}

void GfxRectangle(int X1, int Y1, int X2, int Y2, uint16_t Color) {
  GfxLine(X1, Y1, X2, Y1, Color);
  GfxLine(X2, Y1, X2, Y2, Color);
  GfxLine(X2, Y2, X1, Y2, Color);
  GfxLine(X1, Y2, X1, Y1, Color);
}

bool GfxClipSpan(int& X1, int& X2, int Y, int& Count) { return ClipSpan(X1, X2, Y, DrawClip(), Count); }

void GfxHLine(int X1, int X2, int Y, uint16_t Color) {
  const TClip C = DrawClip();
  int Count;
  if (!ClipSpan(X1, X2, Y, C, Count)) return;
  uint16_t* P = &At(X1, Y);
  // Spans never use write modes; mode 0 is a straight fill, others blend each pixel with what is
  // stored.
  if (GfxBlendMode == 0)
    std::fill_n(P, Count, Color);
  else
    for (int K = 0; K < Count; ++K) P[K] = GfxBlendColor(Color, P[K]);
}

namespace {
// Orders the ends with their colours and moves a left end outside the clip
// to the clip edge with the colour there. False when nothing is drawn.
bool PrepareGouraud(int& X1, int& X2, int Y, uint16_t& C1, uint16_t& C2, const TClip& C, int& Count) {
  if (X1 > X2) {
    std::swap(X1, X2);
    std::swap(C1, C2);
  }
  if (C.Empty() || X1 > C.X2 - 1 || X2 < C.X1 || Y > C.Y2 - 1 || Y < C.Y1) return false;
  // Only a left end outside moves with its colour; a right end is cut later by ClipSpan and keeps
  // C2.
  if (X1 < C.X1) {
    int R1, G1, B1, R2, G2, B2;
    GfxUnpackColor(C1, R1, G1, B1);
    GfxUnpackColor(C2, R2, G2, B2);
    // Truncating interpolation: red 0 to 31 over ends −10 and 20, with the clip at 0, gives 310 /
    // 30 = 10.
    const long long D = static_cast<long long>(X2) - X1, T = static_cast<long long>(C.X1) - X1;
    C1 = GfxPackColor(static_cast<int>(R1 + (R2 - R1) * T / D), static_cast<int>(G1 + (G2 - G1) * T / D),
                      static_cast<int>(B1 + (B2 - B1) * T / D));
    X1 = C.X1;
  }
  return ClipSpan(X1, X2, Y, C, Count);
}
}  // namespace

void GfxHLineGouraud(int X1, int X2, int Y, uint16_t C1, uint16_t C2) {
  if (C1 == C2) {
    GfxHLine(X1, X2, Y, C1);
    return;
  }
  // GfxGouraudDither starts at 1, so by default the dithered path handles the whole span.
  if (GfxGouraudDither) {
    GfxHLineGouraudDither(X1, X2, Y, C1, C2);
    return;
  }
  const TClip C = DrawClip();
  int Count;
  if (!PrepareGouraud(X1, X2, Y, C1, C2, C, Count)) return;
  if (C1 == C2) {
    GfxHLine(X1, X2, Y, C1);
    return;
  }
  const int N = X2 - X1;
  int R1, G1, B1, R2, G2, B2;
  GfxUnpackColor(C1, R1, G1, B1);
  GfxUnpackColor(C2, R2, G2, B2);
  // 8.8 fixed-point steps over the N gaps between the ends: red 0 to 31 over N 10 gives SR 7936 /
  // 10 = 793.
  const int SR = (R2 - R1) * 256 / N, SG = (G2 - G1) * 256 / N, SB = (B2 - B1) * 256 / N;
  uint16_t* P = &At(X1, Y);
  for (int K = 0; K < Count; ++K) {
    // Pixel K takes step K − 1 after two C1 pixels, so red 0 to 31 over N 10 ends at 9 × 793 / 256
    // = 27.
    const int S = K < 2 ? 0 : K - 1;
    const uint16_t V = K < 2 ? C1 : PackRaw((R1 * 256 + S * SR) / 256, (G1 * 256 + S * SG) / 256, (B1 * 256 + S * SB) / 256);
    Store(P[K], V);
  }
}

void GfxHLineGouraudDither(int X1, int X2, int Y, uint16_t C1, uint16_t C2) {
  const TClip C = DrawClip();
  int Count;
  if (!PrepareGouraud(X1, X2, Y, C1, C2, C, Count)) return;
  if (C1 == C2) {
    GfxHLine(X1, X2, Y, C1);
    return;
  }
  const int N = X2 - X1;
  int Ch1[3], Ch2[3];
  GfxUnpackColor(C1, Ch1[0], Ch1[1], Ch1[2]);
  GfxUnpackColor(C2, Ch2[0], Ch2[1], Ch2[2]);
  int Step[3], Acc[3];
  for (int K = 0; K < 3; ++K) {
    Step[K] = (Ch2[K] - Ch1[K]) * 256 / N;
    Acc[K] = Ch1[K] * 256;
  }
  uint16_t* P = &At(X1, Y);
  uint16_t Cur = C1;
  for (int I = 0; I < Count; ++I) {
    Store(P[I], Cur);
    Cur = GfxGouraudDitherStep(Acc, Step);
  }
}

uint16_t GfxGouraudDitherStep(int Acc[3], const int Step[3]) {
  int Ch[3];
  for (int K = 0; K < 3; ++K) {
    int& Carry = GfxGouraudCarry[K];
    // Each pixel adds the accumulator to the previous fraction, limited so channels stay 0..31:
    // Acc 793 with carry 0 gives channel 3 and carry 25.
    Carry = std::clamp(Carry + Acc[K], 0, 0x1F00);
    Ch[K] = Carry >> 8;
    // The accumulator steps after its use, so each call returns the colour of the accumulator it
    // received, plus the carry.
    Acc[K] += Step[K];
    Carry &= 0xFF;
  }
  return PackRaw(Ch[0], Ch[1], Ch[2]);
}

namespace {
// x of an edge from (XA, YA) to (XB, YB) on row Y, from its lower end.
long long EdgeX(long long XA, long long YA, long long XB, long long YB, long long Y) {
  if (YB == YA) return XB;
  // Truncating: the edge (0, 0) to (10, 20) on row 5 gives 10 − 150 / 20 = 3; a flat edge yields
  // XB.
  return XB - ((YB - Y) * (XB - XA)) / (YB - YA);
}
int ToInt(long long V) { return static_cast<int>(std::clamp<long long>(V, INT32_MIN, INT32_MAX)); }
}  // namespace

int GfxFillTriangleSpans(int X0, int Y0, int X1, int Y1, int S, int R, int Q, int P, int Y, int YB, uint16_t Color) {
  const TClip C = DrawClip();
  long long Row = Y, RowB = YB;
  // Rows above the clip are skipped in one step; rows below end the walk.
  if (Row < C.Y1) {
    // The skip stops at either edge's end row too, and both edges advance together.
    const long long Skip = std::min({static_cast<long long>(C.Y1) - Row, Y1 - Row, P - RowB});
    if (Skip > 0) {
      Row += Skip;
      RowB += Skip;
    }
  }
  while (Row < Y1 && RowB < P) {
    // Reaching the clip bottom returns a row past both end rows, so the second half is skipped.
    if (Row >= C.Y2) return ToInt(std::max<long long>(Y1, P) + 1);
    if (!C.Empty() && Row >= C.Y1) {
      long long XA = EdgeX(X0, Y0, X1, Y1, Row), XB = EdgeX(S, R, Q, P, RowB);
      // Unlike GfxHLine, ends that meet still draw one pixel, and blending applies through Store.
      if (XA > XB) std::swap(XA, XB);
      XA = std::max<long long>(XA, C.X1);
      XB = std::min<long long>(XB, C.X2 - 1);
      uint16_t* Line = GfxBackBuffer + static_cast<size_t>(Row) * GfxSurfaceWidth;
      for (long long X = XA; X <= XB; ++X) Store(Line[X], Color);
    }
    ++Row;
    ++RowB;
  }
  // The end row goes through the span rule.
  GfxHLine(ToInt(EdgeX(X0, Y0, X1, Y1, Row)), ToInt(EdgeX(S, R, Q, P, RowB)), ToInt(Row), Color);
  return ToInt(Row + 1);
}

void GfxFillTriangle(TGfxPoint P1, TGfxPoint P2, TGfxPoint P3, uint16_t Color) {
  if (P1.Y == P2.Y && P2.Y == P3.Y) {
    GfxHLine(P1.X, P2.X, P1.Y, Color);
    GfxHLine(P3.X, P2.X, P1.Y, Color);
    GfxHLine(P1.X, P3.X, P1.Y, Color);
    return;
  }
  if (P1.X == P2.X && P2.X == P3.X) {
    GfxDrawLine(P1.X, P1.Y, P1.X, P2.Y, Color);
    GfxDrawLine(P1.X, P3.Y, P1.X, P2.Y, Color);
    GfxDrawLine(P1.X, P1.Y, P1.X, P3.Y, Color);
    return;
  }
  // Rotate so the top vertex comes first, keeping the cyclic order.
  TGfxPoint V[3] = {P1, P2, P3};
  int Top = 0;
  for (int K = 1; K < 3; ++K)
    if (V[K].Y < V[Top].Y) Top = K;
  const TGfxPoint A = V[Top], B = V[(Top + 1) % 3], Cc = V[(Top + 2) % 3];
  // The higher of the other two is the middle vertex; a tie makes B the middle one.
  const TGfxPoint Mid = B.Y <= Cc.Y ? B : Cc, Bottom = B.Y <= Cc.Y ? Cc : B;
  // Long edge A from the top to the bottom vertex; the short edges meet at
  // the middle vertex, the second half starting one row below the first.
  const int Next = GfxFillTriangleSpans(A.X, A.Y, Bottom.X, Bottom.Y, A.X, A.Y, Mid.X, Mid.Y, A.Y, A.Y, Color);
  // Top (0, 0), middle (10, 5), bottom (4, 10): the first half draws rows 0..5 and returns 6, and
  // the second handles rows 6..10.
  if (Next <= Bottom.Y) GfxFillTriangleSpans(A.X, A.Y, Bottom.X, Bottom.Y, Mid.X, Mid.Y, Bottom.X, Bottom.Y, Next, Next, Color);
}

void GfxClear() {
  if (!GfxBackBuffer) return;
  const size_t Bytes = std::min(static_cast<size_t>(std::max(GfxBufferBytes, 0)), GfxBackBufferPixels * 2);
  std::memset(GfxBackBuffer, 0, Bytes);
}

namespace {
uint16_t Word(const void* Block, size_t Index) {
  uint16_t V;
  std::memcpy(&V, static_cast<const uint8_t*>(Block) + Index * 2, 2);
  return V;
}
}  // namespace

void GfxPutImage(int X, int Y, const void* Image) {
  // A quick test on the raw clip; the buffer-limited test follows once the header is read.
  if (!Image || X > GfxClipX2 || Y > GfxClipY2) return;
  const uint16_t W = Word(Image, 0), H = Word(Image, 1);
  // Two zero words mark a 16-bit image, whose own header GfxPutImage16 reads.
  if (W == 0 && H == 0) {
    GfxPutImage16(X, Y, Image);
    return;
  }
  const TClip C = DrawClip();
  // The visible part, its ends taken in long long so X + W stays in range.
  const int XA = std::max(X, C.X1), XB = static_cast<int>(std::min<long long>(static_cast<long long>(X) + W, C.X2));
  const int YA = std::max(Y, C.Y1), YB = static_cast<int>(std::min<long long>(static_cast<long long>(Y) + H, C.Y2));
  if (XA >= XB || YA >= YB) return;
  const uint8_t* Indices = static_cast<const uint8_t*>(Image) + 4;
  for (int Row = YA; Row < YB; ++Row) {
    // Source rows are W bytes apart, and a clipped left side starts XA − X bytes in.
    const uint8_t* Src = Indices + static_cast<size_t>(Row - Y) * W + (XA - X);
    uint16_t* Dst = &At(XA, Row);
    for (int K = 0; K < XB - XA; ++K) {
      uint32_t V = GfxPalette16[Src[K]];
      // Under 555 the 565 word loses bit 5 and red and green shift down one bit: 0xFFFF becomes
      // 0x7FFF.
      if (GfxPixelFormat == GfxFormat555) V = ((V & 0xFFC0) >> 1) + (V & 0x1F);
      Dst[K] = static_cast<uint16_t>(V);
    }
  }
}

void GfxPutImage16(int X, int Y, const void* Image) {
  if (!Image) return;
  // Size words 4 and 5; pixels follow GfxHeaderWords words, 32 bytes at the default 16.
  const uint16_t W = Word(Image, 4), H = Word(Image, 5);
  const TClip C = DrawClip();
  const int XA = std::max(X, C.X1), XB = static_cast<int>(std::min<long long>(static_cast<long long>(X) + W, C.X2));
  const int YA = std::max(Y, C.Y1), YB = static_cast<int>(std::min<long long>(static_cast<long long>(Y) + H, C.Y2));
  if (XA >= XB || YA >= YB) return;
  const uint8_t* Pixels = static_cast<const uint8_t*>(Image) + static_cast<size_t>(GfxHeaderWords) * 2;
  for (int Row = YA; Row < YB; ++Row)
    std::memcpy(&At(XA, Row), Pixels + (static_cast<size_t>(Row - Y) * W + (XA - X)) * 2,
                static_cast<size_t>(XB - XA) * 2);
}

uint16_t GfxBlendColor(uint16_t Src, uint16_t Dst) {
  int SR, SG, SB, DR, DG, DB;
  GfxUnpackColor(Src, SR, SG, SB);
  GfxUnpackColor(Dst, DR, DG, DB);
  switch (GfxBlendMode) {
    case 1:
      return GfxPackColor(Clamp31(SR + DR), Clamp31(SG + DG), Clamp31(SB + DB));
    case 2:
      return GfxPackColor(Clamp31((SR + DR) / 2), Clamp31((SG + DG) / 2), Clamp31((SB + DB) / 2));
    case 3:
      // Source plus half the destination: red 20 over 15 gives 20 + 7 = 27.
      return GfxPackColor(Clamp31(SR + DR / 2), Clamp31(SG + DG / 2), Clamp31(SB + DB / 2));
    case 4:
      // The source shows only where the destination is 0.
      return Dst != 0 ? Dst : Src;
    default:
      return GfxPackColor(SR, SG, SB);
  }
}

uint16_t GfxAddColor(uint16_t A, uint16_t B) {
  int AR, AG, AB, BR, BG, BB;
  GfxUnpackColor(A, AR, AG, AB);
  GfxUnpackColor(B, BR, BG, BB);
  // The pack hook limits the sums; with the library packers red 20 + 20 gives 31.
  return GfxPackColor(AR + BR, AG + BG, AB + BB);
}

uint16_t GfxSubColor(uint16_t A, uint16_t B) {
  int AR, AG, AB, BR, BG, BB;
  GfxUnpackColor(A, AR, AG, AB);
  GfxUnpackColor(B, BR, BG, BB);
  return GfxPackColor(AR - BR, AG - BG, AB - BB);
}

uint16_t GfxAverageColor(uint16_t A, uint16_t B) {
  int AR, AG, AB, BR, BG, BB;
  GfxUnpackColor(A, AR, AG, AB);
  GfxUnpackColor(B, BR, BG, BB);
  // Halves truncate: 31 and 0 give 15.
  return GfxPackColor((AR + BR) / 2, (AG + BG) / 2, (AB + BB) / 2);
}

uint16_t GfxBrighter(uint16_t A, uint16_t B) {
  int AR, AG, AB, BR, BG, BB;
  GfxUnpackColor(A, AR, AG, AB);
  GfxUnpackColor(B, BR, BG, BB);
  // Compares 3 r + 5 g + 2 b; ties return B.
  return 3 * AR + 5 * AG + 2 * AB > 3 * BR + 5 * BG + 2 * BB ? A : B;
}

int GfxLuminance5(uint16_t Color) {
  int R, G, B;
  GfxUnpackColor(Color, R, G, B);
  return Clamp31((3 * R + 5 * G + 2 * B) / 10);
}

std::string ZeroPad(const std::string& S, int Len) {
  // Strings already Len long or longer, and any S for a negative Len, come back unchanged.
  if (static_cast<int>(S.size()) >= Len) return S;
  return std::string(static_cast<size_t>(Len) - S.size(), '0') + S;
}

std::string UpStr(const std::string& S) {
  std::string R = S;
  for (char& Ch : R)
    if (Ch >= 'a' && Ch <= 'z') Ch = static_cast<char>(Ch - 'a' + 'A');
  return R;
}

void GfxSwapInt(int& A, int& B) { std::swap(A, B); }

int GfxDiv(int A, int B) {
  if (B == 0) throw ERangeError("Division by zero");
  if (A == INT32_MIN && B == -1) return A;  // the 32-bit quotient wraps
  return A / B;
}

int GfxMul(int A, int B) {
  // The product is formed in 64 bits and cut to its low 32, so 65536 × 65536 gives 0.
  return static_cast<int>(static_cast<uint32_t>(static_cast<int64_t>(A) * B));
}
