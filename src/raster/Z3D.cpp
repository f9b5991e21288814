// The CPU rasteriser: settings, buffers, the polygon list and its drawer,
// material shading, depth spans and the Gouraud and flat polygons.
#include "raster/Z3D.h"

#include <algorithm>
#include <climits>
#include <numeric>

#include "raster/Z3DQVM.h"
#include "raster/uerrors.h"
#include "raster/wgr24.h"

namespace {

// Counts nested initialisations: only the first call sets the unit up, and only the matching last
// finalisation tears it down.
int InitCount = 0;

// Saturates instead of wrapping: 3,000,000,000 becomes INT_MAX, -3,000,000,000 becomes INT_MIN.
int ToInt(long long V) { return static_cast<int>(std::clamp<long long>(V, INT_MIN, INT_MAX)); }
// Products of two differences of 32-bit coordinates need more than 64 bits.
using TWide = __int128;

// A 16-bit grey of an 8-bit light value.
uint16_t Grey(int Light) {
  // The light is clamped to 0..255 and cut to 5 bits for each channel: 200 gives 25, and -10 gives
  // 0.
  const int C = std::clamp(Light, 0, 255) >> 3;
  return GfxPackColor(C, C, C);
}

// One end of a span: its x, colour channels and depth.
struct TSpanEnd {
  // X and Z are long long so interpolated edge values near the int range do not overflow before
  // ToInt saturates them in DrawSpan.
  long long X = 0;
  uint16_t Color = 0;
  long long Z = 0;
};

// Colour of an edge at step T of D from its upper end: channels interpolated
// one by one (an edge of one colour keeps it). Frac receives the 8-bit
// fractions the truncation dropped.
uint16_t EdgeColor(uint16_t Top, uint16_t Bottom, long long T, long long D, int Frac[3]) {
  // The fractions are zeroed first, so the early return for a one-colour edge reports nothing
  // dropped.
  Frac[0] = Frac[1] = Frac[2] = 0;
  if (Top == Bottom || D == 0) return Top;
  int A[3], B[3], C[3];
  GfxUnpackColor(Top, A[0], A[1], A[2]);
  GfxUnpackColor(Bottom, B[0], B[1], B[2]);
  for (int K = 0; K < 3; ++K) {
    const long long Num = T * (B[K] - A[K]);
    C[K] = static_cast<int>(A[K] + Num / D);
    // Example: A = 0, B = 10, T = 1, D = 3 gives Num = 10 and C = 3. Frac = 853 - 768 = 85, the
    // dropped third in 1/256ths.
    Frac[K] = static_cast<int>((Num * 256 / D) - (Num / D) * 256);
  }
  return GfxPackColor(C[0], C[1], C[2]);
}

// Keeps the band base (C / Band * Band) and replaces the offset inside the band. With Band 32, C =
// 70 (base 64, offset 6), Depth 320 and Percent 100, Shade = 6 + 10 = 16, and the result is 64 +
// 16 * 32 / 64 = 72.
uint16_t BandShade(uint16_t C, long long Depth) {
  // A band size below 1 is treated as 1, which avoids division by zero.
  const int Band = std::max(Z3DBandSize, 1);
  const long long Shade = std::max<long long>(
      std::min<long long>(C % Band + Depth * Z3DBandPercent / 100 / Band, Z3DBandHighest), 1);
  return static_cast<uint16_t>((C / Band) * Band + Shade * Band / (Z3DBandHighest + 1));
}

// Both ends are band-shaded before the span is drawn. Without the depth buffer, ends that meet
// give one pixel; otherwise a Gouraud line.
void DrawSpan(TSpanEnd L, TSpanEnd R, int Y) {
  if (Z3DBandShading) {
    L.Color = BandShade(L.Color, L.Z);
    R.Color = BandShade(R.Color, R.Z);
  }
  const int X1 = ToInt(L.X), X2 = ToInt(R.X);
  if (Z3DDepthBufferOn)
    Z3DDepthSpan(X1, X2, Y, L.Color, R.Color, ToInt(L.Z), ToInt(R.Z));
  else if (X1 == X2)
    GfxPutPixelFast(X1, Y, L.Color);
  else
    GfxHLineGouraud(X1, X2, Y, L.Color, R.Color);
}

// Fills a convex polygon of N corners row by row: every edge that crosses a
// row gives an x, and a colour and a depth from its upper end; the span runs
// from the leftmost to the rightmost crossing, so a row through a corner is
// drawn whole. The bounds of a triangle are limited to -32760..32760.
void GouraudPolygon(const TZ3DCorner* P, int N) {
  // The bounding box serves only for the quick rejections below.
  int MinY, MaxY, MinX, MaxX;
  if (N == 3) {
    MinY = Z3DMin3(P[0].Y, P[1].Y, P[2].Y);
    MaxY = Z3DMax3(P[0].Y, P[1].Y, P[2].Y);
    MinX = Z3DMin3(P[0].X, P[1].X, P[2].X);
    MaxX = Z3DMax3(P[0].X, P[1].X, P[2].X);
  } else {
    MinY = Z3DMin4(P[0].Y, P[1].Y, P[2].Y, P[3].Y);
    MaxY = Z3DMax4(P[0].Y, P[1].Y, P[2].Y, P[3].Y);
    MinX = Z3DMin4(P[0].X, P[1].X, P[2].X, P[3].X);
    MaxX = Z3DMax4(P[0].X, P[1].X, P[2].X, P[3].X);
  }
  // The polygon is dropped only when every corner lies beyond the same side of the depth window;
  // one that only partly leaves the window is still drawn.
  bool AllAbove = true, AllBelow = true;
  for (int I = 0; I < N; ++I) {
    AllAbove = AllAbove && P[I].Z > Z3DDepthMax;
    AllBelow = AllBelow && P[I].Z < Z3DDepthMin;
  }
  if (AllAbove || AllBelow) return;
  if (MaxX < GfxClipX1 || MinX > GfxClipX2 - 1) return;
  // Rows beyond the surface draw nothing and are not visited.
  const int Y1 = std::max(MinY, std::max(GfxClipY1, 0)), Y2 = std::min({MaxY, GfxClipY2 - 1, GfxSurfaceHeight - 1});
  for (int Y = Y1; Y <= Y2; ++Y) {
    bool Any = false;
    TSpanEnd L, R;
    int LeftFrac[3] = {0, 0, 0};
    // Keeps the leftmost and rightmost crossings, with the first one winning on ties, and keeps
    // the left end's fractions for the dither carries.
    auto Add = [&](const TSpanEnd& E, const int* Frac) {
      if (!Any || E.X < L.X) {
        L = E;
        std::copy_n(Frac, 3, LeftFrac);
      }
      if (!Any || E.X > R.X) R = E;
      Any = true;
    };
    for (int I = 0; I < N; ++I) {
      const TZ3DCorner& A = P[I];
      const TZ3DCorner& B = P[(I + 1) % N];
      // Each edge is ordered top to bottom, so the same edge gives the same x whichever corner
      // order a neighbouring face uses.
      const TZ3DCorner& Top = A.Y <= B.Y ? A : B;
      const TZ3DCorner& Bot = A.Y <= B.Y ? B : A;
      if (Y < Top.Y || Y > Bot.Y) continue;
      const int NoFrac[3] = {0, 0, 0};
      // A horizontal edge adds both of its ends, which also keeps D from being zero below.
      if (Top.Y == Bot.Y) {
        Add({Top.X, Top.Color, Top.Z}, NoFrac);
        Add({Bot.X, Bot.Color, Bot.Z}, NoFrac);
        continue;
      }
      const long long D = static_cast<long long>(Bot.Y) - Top.Y, T = static_cast<long long>(Y) - Top.Y;
      int Frac[3];
      TSpanEnd E;
      // x as the pixel library's filled triangle finds it, from the lower
      // end, so a Gouraud face covers every pixel of the same face drawn flat.
      E.X = Bot.X - static_cast<long long>(TWide(D - T) * (static_cast<long long>(Bot.X) - Top.X) / D);
      E.Z = Top.Z + static_cast<long long>(TWide(T) * (static_cast<long long>(Bot.Z) - Top.Z) / D);
      E.Color = EdgeColor(Top.Color, Bot.Color, T, D, Frac);
      Add(E, Frac);
    }
    if (!Any) continue;
    // The dropped fractions come off the span's carries (never more than
    // one step below zero, so rows of one colour cannot run them down).
    if (GfxGouraudDither)
      for (int K = 0; K < 3; ++K) GfxGouraudCarry[K] = std::max(GfxGouraudCarry[K] - LeftFrac[K], -0xFF);
    DrawSpan(L, R, Y);
  }
}

// Grows the buffer to at least Rows rows and to the whole surface, and never shrinks it. New
// entries get the lowest depth, so any depth beats them.
void EnsureDepthRows(int Rows) {
  const size_t W = static_cast<size_t>(std::max(GfxSurfaceWidth, 0));
  const size_t Need = std::max(W * static_cast<size_t>(std::max(Rows, 0)), W * std::max(GfxSurfaceHeight, 0));
  if (Z3DDepthBuffer.size() < Need) Z3DDepthBuffer.resize(Need, INT32_MIN);
}

// Shades holds two 16-bit lights; High picks the upper one. The int16_t cast makes them signed,
// and Z3DMaterialShade treats negative lights as 0.
uint16_t CornerColor(int Material, int32_t Shades, bool High) {
  const int16_t Light = static_cast<int16_t>(High ? (static_cast<uint32_t>(Shades) >> 16) : (Shades & 0xFFFF));
  return static_cast<uint16_t>(Z3DMaterialShade(Material, Light));
}

// A point entry is a single pixel in the face shade. Kinds above 5 are Gouraud with their own
// corner lights; the rest are flat in the face shade.
void DrawEntry(const TZ3DPolyEntry& E) {
  auto Corner = [&](int I, uint16_t C) { return TZ3DCorner{E.V[I].X, E.V[I].Y, E.V[I].Z, C}; };
  if (E.ShadesA == Z3DPointShade && E.ShadesB == Z3DPointShade) {
    GfxPutPixel(E.V[0].X, E.V[0].Y, static_cast<uint16_t>(Z3DMaterialShade(E.Material, E.FaceShade)));
    return;
  }
  const bool Quad = (E.Kind & 1) != 0;
  if (E.Kind > 5) {
    // The lights are unpacked in the header's layout: corners 1 and 2 come from ShadesA (high,
    // low), corners 3 and 4 from ShadesB (low, high).
    const TZ3DCorner C1 = Corner(0, CornerColor(E.Material, E.ShadesA, true));
    const TZ3DCorner C2 = Corner(1, CornerColor(E.Material, E.ShadesA, false));
    const TZ3DCorner C3 = Corner(2, CornerColor(E.Material, E.ShadesB, false));
    if (Quad)
      Z3DGouraudQuad(C1, C2, C3, Corner(3, CornerColor(E.Material, E.ShadesB, true)));
    else
      Z3DGouraudTriangle(C1, C2, C3);
    return;
  }
  const uint16_t C = static_cast<uint16_t>(Z3DMaterialShade(E.Material, E.FaceShade));
  Z3DFlatTriangle(Corner(0, C), Corner(1, C), Corner(2, C), C);
  // A flat quadrilateral is drawn as two triangles sharing the diagonal from corner 0 to corner 2.
  if (Quad) Z3DFlatTriangle(Corner(0, C), Corner(2, C), Corner(3, C), C);
}

}  // namespace

void InitZ3DUnit() {
  if (InitCount++ > 0) return;
  Z3DPolyEntries.clear();
  // The record slots start empty; Z3DAddPolygon allocates them on use.
  Z3DPolyEntries.resize(Z3DMaxPolygons);
  Z3DPolyKeys.assign(Z3DMaxPolygons, 0);
  Z3DPolyNumbers.assign(Z3DMaxPolygons, 0);
  // These depths start at zero, not at the lowest value; Z3DClearDepth fills the buffer with
  // INT32_MIN.
  Z3DDepthBuffer.assign(Z3DDepthBufferBytes / sizeof(int32_t), 0);
  Z3DPolyCount = 0;
  Z3DPolyHighWater = 0;
  Z3DSortBuffer.assign(Z3DSortBufferBytes / sizeof(int32_t), 0);
  Z3DDepthMin = -65535;
  Z3DDepthMax = 65535;
  Z3DBandSize = 32;
  Z3DBandPercent = 100;
  Z3DBandShading = false;
  Z3DDepthBufferOn = false;
  Z3DBackFaceTest = true;
  Z3DNewRecordEachAdd = false;
  Z3DDrawKind = 0;
  // Taken from the pixel library once, at this point; later changes to the surface are not seen
  // here.
  Z3DCenterX = GfxCenterX;
  Z3DHalfWidth = GfxSurfaceWidth / 2;
  Z3DHalfHeight = GfxSurfaceHeight / 2;
  Z3DSpareInts = {100, 100, 3, 3};
  Z3DSpareVectors = {TZ3DVec2{0, -1.75}, TZ3DVec2{0, -1.75}};
  Z3DMaterials = {};
}

void FinalizeZ3DUnit() {
  // A finalisation without a matching initialisation does nothing. Only the sort buffer is freed
  // and the text settings cleared; the list and the depth buffer keep their memory.
  if (InitCount == 0 || --InitCount > 0) return;
  std::vector<int32_t>().swap(Z3DSortBuffer);
  for (std::string& S : Z3DTextSettings) S.clear();
}

void Z3DClearList() { Z3DPolyCount = 0; }

void Z3DClearDepth() {
  EnsureDepthRows(GfxSurfaceHeight);
  std::fill(Z3DDepthBuffer.begin(), Z3DDepthBuffer.end(), INT32_MIN);
}

bool Z3DAddPolygon(const std::array<TZ3DPoint3, 4>& Corners, int32_t ShadesA, int32_t ShadesB, uint8_t Flags,
                   const void* Image, int32_t Material, int32_t Kind, int32_t FaceShade) {
  // The add is also refused when the unit is not initialised, since the entries vector is then
  // shorter than Z3DMaxPolygons.
  if (Z3DPolyCount >= Z3DMaxPolygons || static_cast<int>(Z3DPolyEntries.size()) < Z3DMaxPolygons) return false;
  const int N = Z3DPolyCount;
  std::unique_ptr<TZ3DPolyEntry>& Slot = Z3DPolyEntries[N];
  // A slot is reused unless it is empty, lies at or past the high-water mark, or
  // Z3DNewRecordEachAdd asks for a fresh record.
  if (!Slot || N >= Z3DPolyHighWater || Z3DNewRecordEachAdd) Slot = std::make_unique<TZ3DPolyEntry>();
  Z3DPolyHighWater = std::max(Z3DPolyHighWater, N + 1);
  TZ3DPolyEntry& E = *Slot;
  const bool Point = ShadesA == Z3DPointShade && ShadesB == Z3DPointShade;
  long long Key;
  if (Point) {
    E.V = {};
    E.V[0] = Corners[0];
    Key = Corners[0].Z;
    // With the depth buffer on, a point's key is lowered by 100000, so it sorts before almost
    // every polygon and is drawn first.
    if (Z3DDepthBufferOn) Key -= 100000;
  } else {
    E.V = Corners;
    // A triangle repeats its third corner as the fourth, so the third corner counts twice in the
    // average.
    Key = Z3DAverage4(Corners[0].Z, Corners[1].Z, Corners[2].Z, Corners[3].Z);
    // With the depth buffer on, polygons whose material is non-zero and lacks bit 0x80 are keyed
    // 10000 lower and are drawn before the rest.
    if (Z3DDepthBufferOn && Material != 0 && (Material & 0x80) == 0) Key -= 10000;
  }
  // Corner shades are kept only for point entries and Gouraud kinds (above 5); flat entries store
  // zeros.
  const bool Shaded = Point || Kind > 5;
  E.ShadesA = Shaded ? ShadesA : 0;
  E.ShadesB = Shaded ? ShadesB : 0;
  E.Image = Image;
  E.FaceShade = FaceShade;
  E.Kind = Kind;
  E.Material = Material;
  E.Flags = Flags;
  Z3DPolyKeys[N] = ToInt(Key);
  Z3DPolyNumbers[N] = static_cast<uint16_t>(N);
  Z3DPolyCount = N + 1;
  return true;
}

void Z3DDrawList() {
  const int N = Z3DPolyCount;
  if (N == 0) return;
  // The order is rebuilt on every draw, and stable_sort keeps add order for equal keys: keys [5,
  // -2, 5] draw entries 1, 0, 2.
  std::iota(Z3DPolyNumbers.begin(), Z3DPolyNumbers.begin() + N, uint16_t{0});
  std::stable_sort(Z3DPolyNumbers.begin(), Z3DPolyNumbers.begin() + N,
                   [](uint16_t A, uint16_t B) { return Z3DPolyKeys[A] < Z3DPolyKeys[B]; });
  // The sort buffer receives the keys in drawing order and grows as needed.
  if (Z3DSortBuffer.size() < static_cast<size_t>(N)) Z3DSortBuffer.resize(N);
  for (int I = 0; I < N; ++I) Z3DSortBuffer[I] = Z3DPolyKeys[Z3DPolyNumbers[I]];
  for (int I = 0; I < N; ++I) DrawEntry(*Z3DPolyEntries[Z3DPolyNumbers[I]]);
}

int Z3DMaterialShade(int Material, int Light) {
  // The index is masked to 8 bits, so material 257 uses material 1.
  const TZ3DMaterial& M = Z3DMaterials[static_cast<size_t>(Material) & 0xFF];
  Light = std::max(Light, 0);
  // A material with an image gives a shade index: light 0 gives 1, and any light of 124 or more
  // gives 15.
  if (M.Image) return std::clamp(std::min(Light, 255) * 31 / 255, 1, 15);
  int C[3];
  for (int K = 0; K < 3; ++K) {
    if (Light <= 256) {
      // Example: First 0, Second 255, light 128 gives 127. Lights above 512 stay at Third.
      C[K] = (M.First[K] * (256 - Light) + M.Second[K] * Light) >> 8;
    } else {
      const int L = std::min(Light - 256, 256);
      C[K] = (M.Second[K] * (256 - L) + M.Third[K] * L) >> 8;
    }
  }
  // Each 8-bit channel is cut to 5 bits before packing.
  return GfxPackColor(C[0] >> 3, C[1] >> 3, C[2] >> 3);
}

void Z3DDepthSpan(int X1, int X2, int Y, uint16_t C1, uint16_t C2, int Z1, int Z2) {
  // The span is put in left-to-right order, with its colours and depths swapped along with its
  // ends.
  if (X1 > X2) {
    std::swap(X1, X2);
    std::swap(C1, C2);
    std::swap(Z1, Z2);
  }
  const int Left = std::max(GfxClipX1, 0);
  if (X2 < Left || !GfxBackBuffer) return;
  if (X1 < Left) {
    // D is positive here, since X1 < Left <= X2. The part cut off on the left is interpolated
    // away, so the first visible pixel keeps its colour and depth.
    const long long D = static_cast<long long>(X2) - X1, T = static_cast<long long>(Left) - X1;
    int Frac[3];
    C1 = EdgeColor(C1, C2, T, D, Frac);
    Z1 = ToInt(Z1 + static_cast<long long>(TWide(static_cast<long long>(Z2) - Z1) * T / D));
    X1 = Left;
  }
  int Count;
  // GfxClipSpan sets Count; when it returns false, nothing is drawn.
  if (!GfxClipSpan(X1, X2, Y, Count)) return;
  const int N = X2 - X1;
  const long long ZStep = (static_cast<long long>(Z2) - Z1) / N;
  // The buffer is grown to cover row Y before it is indexed.
  EnsureDepthRows(Y + 1);
  const size_t Base = static_cast<size_t>(Y) * GfxSurfaceWidth + X1;
  int32_t* Depth = Z3DDepthBuffer.data() + Base;
  uint16_t* Pixel = GfxBackBuffer + Base;
  int A[3], B[3], Step[3], Acc[3];
  GfxUnpackColor(C1, A[0], A[1], A[2]);
  GfxUnpackColor(C2, B[0], B[1], B[2]);
  for (int K = 0; K < 3; ++K) {
    // 8.8 fixed-point steps: a channel going from 0 to 31 over N = 10 steps by 793, so pixel 2
    // gets (1 * 793) / 256 = 3.
    Step[K] = (B[K] - A[K]) * 256 / N;
    Acc[K] = A[K] * 256;
  }
  uint16_t Cur = C1;
  for (int I = 0; I < Count; ++I) {
    // The colour of pixel I, stepped in 8.8 fixed point as the pixel
    // library's Gouraud spans step it.
    uint16_t Color = C1;
    if (C1 != C2 && GfxGouraudDither) {
      Color = Cur;
      Cur = GfxGouraudDitherStep(Acc, Step);
    } else if (C1 != C2 && I >= 2) {
      Color = GfxPackColor((A[0] * 256 + (I - 1) * Step[0]) / 256, (A[1] * 256 + (I - 1) * Step[1]) / 256,
                           (A[2] * 256 + (I - 1) * Step[2]) / 256);
    }
    const long long Z = Z1 + I * ZStep;
    // The test is strictly greater, so on equal depth the pixel drawn first stays.
    if (Z > Depth[I] && Z >= Z3DDepthMin && Z <= Z3DDepthMax) {
      Depth[I] = static_cast<int32_t>(Z);
      // Blend mode 0 writes the colour; any other mode blends it with the pixel already there.
      Pixel[I] = GfxBlendMode == 0 ? Color : GfxBlendColor(Color, Pixel[I]);
    }
  }
}

void Z3DGouraudTriangle(const TZ3DCorner& P1, const TZ3DCorner& P2, const TZ3DCorner& P3) {
  const TZ3DCorner P[3] = {P1, P2, P3};
  GouraudPolygon(P, 3);
}

void Z3DGouraudQuad(const TZ3DCorner& P1, const TZ3DCorner& P2, const TZ3DCorner& P3, const TZ3DCorner& P4) {
  const TZ3DCorner P[4] = {P1, P2, P3, P4};
  GouraudPolygon(P, 4);
}

void Z3DFlatTriangle(const TZ3DCorner& P1, const TZ3DCorner& P2, const TZ3DCorner& P3, uint16_t Color) {
  // A flat triangle neither reads nor writes the depth buffer.
  GfxFillTriangle({P1.X, P1.Y}, {P2.X, P2.Y}, {P3.X, P3.Y}, Color);
}

void Z3DDrawFace(const TZ3DPoint3* Corners, int Count) {
  // The count is checked before any corner is read.
  if (Count != 3 && Count != 4) throw ERangeError("A face has 3 or 4 corners, not " + std::to_string(Count));
  TZ3DCorner C[4];
  long long Sum = 0;
  for (int I = 0; I < Count; ++I) {
    C[I] = {Corners[I].X, Corners[I].Y, Corners[I].Z, 0};
    Sum += Corners[I].Z;
  }
  if (Z3DDepthBufferOn) {
    // Each corner's light from its depth.
    for (int I = 0; I < Count; ++I) C[I].Color = Grey(ToInt(2LL * C[I].Z + 256));
    if (Count == 3)
      Z3DGouraudTriangle(C[0], C[1], C[2]);
    else
      Z3DGouraudQuad(C[0], C[1], C[2], C[3]);
    return;
  }
  // Sum / 6 for three corners and Sum / 8 for four both give half the average depth, plus 128.
  // Depths 30, 30, 30 give 143, which becomes grey 17.
  const uint16_t Shade = Grey(ToInt(std::clamp<long long>(Sum / (Count == 3 ? 6 : 8) + 128, 0, 255)));
  Z3DFlatTriangle(C[0], C[1], C[2], Shade);
  if (Count == 4) Z3DFlatTriangle(C[0], C[2], C[3], Shade);
}
