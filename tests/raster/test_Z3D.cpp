// The CPU rasteriser: its start-up state, the polygon list, depth spans,
// Gouraud and flat polygons, material shading and the back-to-front drawer;
// the mesh side (texture registry, face hook) of Z3DGEN.
#include <gtest/gtest.h>

#include <string>

#include "raster/Z3D.h"
#include "raster/Z3DGEN.h"
#include "raster/Z3DQVM.h"
#include "raster/bmp24.h"
#include "raster/ubinstream.h"
#include "raster/uerrors.h"
#include "raster/wgr24.h"
#include "support/tempdir.h"

namespace {

// The units start in the order Wgr24, QVM, Z3D, GEN and are finalised in reverse; Z3DTextSettings
// is cleared because one test fills it.
class Z3D : public ::testing::Test {
protected:
  void SetUp() override {
    InitWgr24Unit();
    InitZ3DQVMUnit();
    InitZ3DUnit();
    InitZ3DGENUnit();
  }
  void TearDown() override {
    FinalizeZ3DGENUnit();
    FinalizeZ3DUnit();
    FinalizeZ3DQVMUnit();
    InitWgr24Unit();
    Z3DTextSettings = {};
  }
  // The set pixels of the back buffer: '#' rows of the whole page.
  static std::string Mask() {
    std::string S;
    for (int Y = 0; Y < GfxSurfaceHeight; ++Y) {
      // Any non-zero pixel is '#', whatever its colour; each row ends in '\n', so a row takes
      // width + 1 characters of the string.
      for (int X = 0; X < GfxSurfaceWidth; ++X) S += GfxGetPixel(X, Y) ? '#' : '.';
      S += '\n';
    }
    return S;
  }
  // The four corners go round the rectangle from (X1,Y1) to (X2,Y1), (X2,Y2) and (X1,Y2), all at
  // depth Z.
  static std::array<TZ3DPoint3, 4> Quad(int X1, int Y1, int X2, int Y2, int Z) {
    return {TZ3DPoint3{X1, Y1, Z}, {X2, Y1, Z}, {X2, Y2, Z}, {X1, Y2, Z}};
  }
};

TEST_F(Z3D, StartUpAllocatesTheBuffersAndSetsTheSettings) {
  // The sizes follow from 30720 polygons: 30720 keys of 4 bytes = 122880, 30720 numbers of 2 bytes
  // = 61440, and a sort buffer of 30720 ints; the depth buffer holds 76800 ints.
  EXPECT_EQ(Z3DPolyEntries.size(), 30720u);
  EXPECT_EQ(Z3DPolyKeys.size() * sizeof(int32_t), 122880u);
  EXPECT_EQ(Z3DPolyNumbers.size() * sizeof(uint16_t), 61440u);
  EXPECT_EQ(Z3DDepthBuffer.size() * sizeof(int32_t), 307200u);
  EXPECT_EQ(Z3DSortBuffer.size() * sizeof(int32_t), 122880u);
  EXPECT_EQ(Z3DPolyCount, 0);
  EXPECT_EQ(Z3DPolyHighWater, 0);
  EXPECT_EQ(Z3DDepthMin, -65535);
  EXPECT_EQ(Z3DDepthMax, 65535);
  EXPECT_EQ(Z3DBandSize, 32);
  EXPECT_EQ(Z3DBandPercent, 100);
  EXPECT_FALSE(Z3DBandShading);
  EXPECT_FALSE(Z3DDepthBufferOn);
  EXPECT_TRUE(Z3DBackFaceTest);
  EXPECT_EQ(Z3DHalfWidth, 160);
  EXPECT_EQ(Z3DHalfHeight, 100);
  EXPECT_EQ(Z3DSpareInts, (std::array<int, 4>{100, 100, 3, 3}));
  EXPECT_EQ(Z3DSpareVectors[1].Y, -1.75);
  EXPECT_EQ(Z3DFaceSubmitHook, &Z3DFaceHook);
  EXPECT_EQ(Z3DTextureRegisterHook, &Z3DAddTexture);
  ASSERT_NE(Z3DIdleHook, nullptr);
  Z3DIdleHook();
}

// The fixture has already started the unit once, so this Init only nests: the first Finalize keeps
// the buffers and strings, and only the second frees the sort buffer and empties the strings. The
// Init after that takes Z3DCenterX from GfxCenterX (7) and restores Z3DBandSize to 32, and
// TearDown's Finalize balances it.
TEST_F(Z3D, ExitFreesTheSortBufferAndClearsTheStringsOnce) {
  GfxCenterX = 7;
  Z3DTextSettings = {"a", "b", "c"};
  Z3DBandSize = 5;
  InitZ3DUnit();  // nested: changes nothing
  EXPECT_EQ(Z3DBandSize, 5);
  FinalizeZ3DUnit();
  EXPECT_EQ(Z3DSortBuffer.size(), 122880u / 4);
  EXPECT_EQ(Z3DTextSettings[2], "c");
  FinalizeZ3DUnit();
  EXPECT_TRUE(Z3DSortBuffer.empty());
  EXPECT_EQ(Z3DTextSettings, (std::array<std::string, 3>{}));
  InitZ3DUnit();
  EXPECT_EQ(Z3DBandSize, 32);
  EXPECT_EQ(Z3DCenterX, 7);
}

// The add after the 30720th returns false and leaves the count at the maximum; Z3DClearList resets
// the count but keeps the allocated records, so the next add reuses entry 0, and the high-water
// mark stays at 30720.
TEST_F(Z3D, TheListTakes30720PolygonsAndReusesItsRecords) {
  const auto Q = Quad(0, 0, 1, 1, 8);
  for (int I = 0; I < Z3DMaxPolygons; ++I) ASSERT_TRUE(Z3DAddPolygon(Q, 0, 0, 0, nullptr, 0, 1, 0)) << I;
  EXPECT_FALSE(Z3DAddPolygon(Q, 0, 0, 0, nullptr, 0, 1, 0));
  EXPECT_EQ(Z3DPolyCount, Z3DMaxPolygons);
  const TZ3DPolyEntry* First = Z3DPolyEntries[0].get();
  Z3DClearList();
  ASSERT_TRUE(Z3DAddPolygon(Quad(0, 0, 1, 1, 0), 0, 0, 0, nullptr, 0, 1, 0));
  EXPECT_EQ(Z3DPolyEntries[0].get(), First);
  EXPECT_EQ(Z3DPolyHighWater, Z3DMaxPolygons);
}

// Keys average the four depths with truncation: (10 + 20 + 30 + 41) / 4 = 25. Kind 3 stores no
// shades, while the shaded kind 7 keeps 0x00010002. A point-shaded entry is keyed by its first
// corner (10) and the depth of its second corner is zeroed. With the depth buffer on, the point
// entry's key drops by 100000 and material 5's by 10000, while material 0x85 keeps 25.
TEST_F(Z3D, KeysAverageTheDepthsAndShadesNeedAShadedKind) {
  const std::array<TZ3DPoint3, 4> C = {TZ3DPoint3{0, 0, 10}, {1, 0, 20}, {1, 1, 30}, {0, 1, 41}};
  Z3DAddPolygon(C, 0x00010002, 0x00040003, 0, nullptr, 0, 3, 9);
  Z3DAddPolygon(C, 0x00010002, 0x00040003, 0, nullptr, 0, 7, 9);
  Z3DAddPolygon(C, Z3DPointShade, Z3DPointShade, 0, nullptr, 0, 0, 9);
  Z3DDepthBufferOn = true;
  Z3DAddPolygon(C, Z3DPointShade, Z3DPointShade, 0, nullptr, 0, 0, 9);
  Z3DAddPolygon(C, 0, 0, 0, nullptr, 5, 1, 9);
  Z3DAddPolygon(C, 0, 0, 0, nullptr, 0x85, 1, 9);
  const int Want[] = {25, 25, 10, 10 - 100000, 25 - 10000, 25};
  for (int I = 0; I < 6; ++I) EXPECT_EQ(Z3DPolyKeys[I], Want[I]) << I;
  EXPECT_EQ(Z3DPolyEntries[0]->ShadesA, 0);
  EXPECT_EQ(Z3DPolyEntries[1]->ShadesA, 0x00010002);
  EXPECT_EQ(Z3DPolyEntries[2]->V[1].Z, 0);
  EXPECT_EQ(Z3DPolyNumbers[5], 5);
  // With this flag, each add allocates a new record instead of reusing the one left in the list.
  Z3DNewRecordEachAdd = true;
  const TZ3DPolyEntry* Before = Z3DPolyEntries[0].get();
  Z3DClearList();
  Z3DAddPolygon(C, 0, 0, 0, nullptr, 0, 1, 0);
  EXPECT_NE(Z3DPolyEntries[0].get(), Before);
}

TEST_F(Z3D, DepthSpanOnAOneRowSurfaceWritesOnlyNearerPixels) {
  TGfxMemoryBitmap Row(8, 1, 32);
  GfxInit(Row);
  const uint16_t Red = GfxPackColor(31, 0, 0), Blue = GfxPackColor(0, 0, 31), Green = GfxPackColor(0, 31, 0);
  Z3DClearDepth();
  // The span steps by 100 per pixel; x 7 is not drawn, so the depth written at x 6 is 600.
  Z3DDepthSpan(7, 0, 0, Red, Red, 700, 0);  // ends ordered: depth 0 at x 0 up to 600 at x 6
  // Spans lose their last pixel on a surface as wide as they are.
  EXPECT_EQ(Mask(), "#######.\n");
  EXPECT_EQ(Z3DDepthBuffer[0], 0);
  EXPECT_EQ(Z3DDepthBuffer[6], 600);
  // A pixel is replaced only where the span's depth is greater than the stored one: red is 0, 100
  // and 200 at x 0 to 2 (below 250) and 300 at x 3, so blue covers x 0 to 2.
  Z3DDepthSpan(0, 5, 0, Blue, Blue, 250, 250);  // nearer only left of x 3
  for (int X = 0; X < 7; ++X) EXPECT_EQ(GfxGetPixel(X, 0), X < 3 ? Blue : Red) << X;
  Z3DDepthMax = 500;
  // With Z3DDepthMax at 500, a span at depth 1000 is outside the window and draws nothing.
  Z3DDepthSpan(0, 7, 0, Green, Green, 1000, 1000);  // outside the window
  EXPECT_EQ(GfxGetPixel(1, 0), Blue);
  Z3DDepthSpan(0, 0, 0, Green, Green, 400, 400);  // one pixel: nothing, as a span
  EXPECT_EQ(GfxGetPixel(0, 0), Blue);
  // A clipped left end takes the depth at the clip edge.
  GfxClipX1 = 2;
  // From x -2 to 6 the depth rises 800 over 8 steps, 100 each, so at the clip edge x 2 it is 400,
  // more than blue's 250 there, and that pixel turns green; x 1, left of the clip, stays blue.
  Z3DDepthSpan(-2, 6, 0, Green, Green, 0, 800);
  EXPECT_EQ(GfxBackBuffer[1], Blue);
  EXPECT_EQ(Z3DDepthBuffer[2], 400);
  EXPECT_EQ(GfxGetPixel(2, 0), Green);
  GfxDone();
}

// Row 0 is the reference from GfxHLineGouraud and row 1 the depth span, with the same ends and
// colours. The carry is cleared before each so both start from the same error state, with and
// without dither.
TEST_F(Z3D, DepthSpanStepsColoursAsGouraudSpansDo) {
  TGfxMemoryBitmap A(32, 2, 32);
  GfxInit(A);
  const uint16_t C1 = GfxPackColor(0, 4, 31), C2 = GfxPackColor(31, 20, 0);
  for (uint8_t Dither : {0, 1}) {
    GfxGouraudDither = Dither;
    GfxGouraudCarry = {};
    GfxHLineGouraud(3, 20, 0, C1, C2);
    GfxGouraudCarry = {};
    Z3DClearDepth();
    Z3DDepthSpan(3, 20, 1, C1, C2, 5, 5);
    for (int X = 0; X < 32; ++X) EXPECT_EQ(GfxGetPixel(X, 1), GfxGetPixel(X, 0)) << int(Dither) << " " << X;
  }
  GfxDone();
}

TEST_F(Z3D, FlatGouraudTriangleCoversTheFilledTriangle) {
  TGfxMemoryBitmap Page(48, 40, 32);
  GfxInit(Page);
  const uint16_t C = GfxPackColor(10, 20, 30);
  struct TCase {
    TGfxPoint A, B, D;
  } Cases[] = {
      {{5, 5}, {30, 5}, {5, 30}},     // right angle
      {{20, 2}, {40, 30}, {4, 36}},   // general
      {{-10, 10}, {30, -6}, {44, 50}},  // clipped on three sides
      {{3, 8}, {3, 8}, {25, 8}},      // one row
  };
  for (const TCase& T : Cases) {
    // The trace label takes A.X and B.Y, which differ in every case.
    SCOPED_TRACE(std::to_string(T.A.X) + "," + std::to_string(T.B.Y));
    GfxClear();
    GfxFillTriangle(T.A, T.B, T.D, C);
    const std::string Filled = Mask();
    GfxClear();
    Z3DGouraudTriangle({T.A.X, T.A.Y, 0, C}, {T.B.X, T.B.Y, 0, C}, {T.D.X, T.D.Y, 0, C});
    const std::string Gouraud = Mask();
    // Every filled pixel is drawn; more only on the rows of the corners,
    // where the filled triangle ends its halves short.
    const size_t RowChars = static_cast<size_t>(GfxSurfaceWidth) + 1;
    for (size_t I = 0; I < Filled.size(); ++I) {
      const int Y = static_cast<int>(I / RowChars);
      if (Filled[I] == '#') {
        EXPECT_EQ(Gouraud[I], '#') << "pixel " << I % RowChars << "," << Y;
      } else if (Y != T.A.Y && Y != T.B.Y && Y != T.D.Y) {
        EXPECT_EQ(Gouraud[I], Filled[I]) << "pixel " << I % RowChars << "," << Y;
      }
    }
    // A triangle whose corners share one colour draws only that colour, so the interpolation does
    // not drift.
    for (int Y = 0; Y < GfxSurfaceHeight; ++Y)
      for (int X = 0; X < GfxSurfaceWidth; ++X)
        if (GfxGetPixel(X, Y)) {
          EXPECT_EQ(GfxGetPixel(X, Y), C);
        }
  }
  GfxDone();
}

TEST_F(Z3D, DepthWindowDropsTrianglesWhollyOutside) {
  TGfxMemoryBitmap Page(16, 16, 32);
  GfxInit(Page);
  const uint16_t C = GfxPackColor(31, 31, 31);
  // All three depths are above 65535, so the triangle is dropped; every depth of the first quad is
  // below -65535, even -65536, so that quad is dropped as well.
  Z3DGouraudTriangle({1, 1, 70000, C}, {10, 1, 80000, C}, {1, 10, 66000, C});
  Z3DGouraudQuad({1, 1, -70000, C}, {10, 1, -80000, C}, {10, 10, -66000, C}, {1, 10, -65536, C});
  EXPECT_EQ(GfxGetPixel(3, 3), 0);
  // One corner at depth 0 lies inside the window, so this quad is drawn although its other corners
  // are outside.
  Z3DGouraudQuad({1, 1, -70000, C}, {10, 1, -80000, C}, {10, 10, 0, C}, {1, 10, -65536, C});
  EXPECT_EQ(GfxGetPixel(3, 3), C);
  GfxDone();
}

// Light 0, 256 and 512 give the three colours; values in between are interpolated, and light
// outside 0..512 is held at the ends. For light 384, halfway from (128, 64, 255) to white, this
// gives 128 + 127 / 2 = 191 and 64 + 191 / 2 = 159.
TEST_F(Z3D, MaterialShadeMovesThroughItsThreeColours) {
  Z3DMaterials[3] = {{0, 0, 0}, {128, 64, 255}, {255, 255, 255}, nullptr};
  struct TCase {
    int Light;
    int R, G, B;  // 8-bit channels before the pack
  } Cases[] = {
      {-5, 0, 0, 0},     {0, 0, 0, 0},          {128, 64, 32, 127}, {256, 128, 64, 255},
      {384, 191, 159, 255}, {512, 255, 255, 255}, {900, 255, 255, 255},
  };
  for (const TCase& C : Cases)
    EXPECT_EQ(Z3DMaterialShade(3, C.Light), GfxPackColor(C.R >> 3, C.G >> 3, C.B >> 3)) << C.Light;
  // Material 0x103 gives the same shade as material 3.
  EXPECT_EQ(Z3DMaterialShade(0x103, 256), Z3DMaterialShade(3, 256));
  // A textured material gives a shade index.
  const TImage16 Tex(2, 2);
  Z3DMaterials[4].Image = Tex.Block();
  EXPECT_EQ(Z3DMaterialShade(4, 0), 1);
  EXPECT_EQ(Z3DMaterialShade(4, 100), 12);
  EXPECT_EQ(Z3DMaterialShade(4, 400), 15);
}

TEST_F(Z3D, BandShadingShadesEachSpanEndByItsDepth) {
  TGfxMemoryBitmap Page(16, 4, 32);
  GfxInit(Page);
  Z3DBandShading = true;
  // Colour 0x45: band 0x40, shade 5; at depth 640 the shade moves by 20.
  Z3DGouraudTriangle({0, 0, 640, 0x45}, {12, 0, 640, 0x45}, {0, 3, 640, 0x45});
  // Shade 5 + 20 = 25, scaled by 32 / 64, truncates to 12, so the pixel is 0x40 + 12.
  EXPECT_EQ(GfxGetPixel(0, 0), 0x40 + 25 * 32 / 64);
  GfxDone();
}

TEST_F(Z3D, NearerOfTwoOverlappingFacesIsDrawnOnTop) {
  TGfxMemoryBitmap Page(20, 20, 32);
  GfxInit(Page);
  Z3DMaterials[1] = {{255, 0, 0}, {255, 0, 0}, {255, 0, 0}, nullptr};
  Z3DMaterials[2] = {{0, 255, 0}, {0, 255, 0}, {0, 255, 0}, nullptr};
  const uint16_t Red = static_cast<uint16_t>(Z3DMaterialShade(1, 0)),
                 Green = static_cast<uint16_t>(Z3DMaterialShade(2, 0));
  for (bool DepthBuffer : {false, true}) {
    SCOPED_TRACE(DepthBuffer);
    GfxClear();
    Z3DClearDepth();
    Z3DClearList();
    Z3DDepthBufferOn = DepthBuffer;
    // The nearer (greater depth) face is added first; flat kind 1 and the
    // shaded kind 7.
    Z3DAddPolygon(Quad(6, 6, 16, 16, 500), 0, 0, 0, nullptr, 2, 1, 0);
    Z3DAddPolygon(Quad(2, 2, 12, 12, 100), 0, 0, 0, nullptr, 1, 7, 0);
    // The list is drawn back to front: the farther red face (key 100) goes first and the green one
    // covers it where they overlap, so (10,8) is green and (4,4), covered only by red, stays red.
    Z3DDrawList();
    EXPECT_EQ(GfxGetPixel(10, 8), Green);
    EXPECT_EQ(GfxGetPixel(8, 11), Green);
    EXPECT_EQ(GfxGetPixel(4, 4), Red);
    EXPECT_EQ(GfxGetPixel(14, 13), Green);
    // The first slot of the sort buffer holds the farthest key: 100, or 100 - 10000 with the depth
    // buffer on, as the keys test shows.
    EXPECT_EQ(Z3DSortBuffer[0], DepthBuffer ? 100 - 10000 : 100);
  }
  GfxDone();
}

TEST_F(Z3D, FacesDrawnDirectlyAreShadedByDepth) {
  TGfxMemoryBitmap Page(20, 20, 32);
  GfxInit(Page);
  const TZ3DPoint3 Tri[3] = {{2, 2, 60}, {16, 2, 60}, {2, 16, 60}};
  Z3DDrawFace(Tri, 3);
  // Without the depth buffer, depth 60 gives grey 158 and depth -40 gives grey 108; both fit 128 +
  // depth / 2.
  EXPECT_EQ(GfxGetPixel(4, 4), GfxPackColor(158 >> 3, 158 >> 3, 158 >> 3));
  const TZ3DPoint3 Quad4[4] = {{2, 2, -40}, {16, 2, -40}, {16, 16, -40}, {2, 16, -40}};
  Z3DDrawFace(Quad4, 4);
  EXPECT_EQ(GfxGetPixel(14, 14), GfxPackColor(108 >> 3, 108 >> 3, 108 >> 3));
  // Fewer than three corners is refused with ERangeError.
  EXPECT_THROW(Z3DDrawFace(Tri, 2), ERangeError);
  Z3DDepthBufferOn = true;
  Z3DClearDepth();
  const TZ3DPoint3 Near[3] = {{2, 2, 0}, {16, 2, 0}, {2, 16, 0}};
  Z3DDrawFace(Near, 3);
  // With the depth buffer on, a face at depth 0 is drawn full white.
  EXPECT_EQ(GfxGetPixel(4, 4), GfxPackColor(31, 31, 31));
  GfxDone();
}

TEST_F(Z3D, TheRegistryHolds4000TexturesOfTheKindsThatLoad) {
  TTempDir Dir;
  const std::string Bmp = Dir.File("tile.BMP");
  {
    TGfxMemoryBitmap Page(4, 4, 32);
    GfxInit(Page);
    // The 3 x 2 picture saved from the page gives the BMP texture width 3; the upper-case
    // extension is still accepted as BMP.
    SaveRectBmp(0, 0, 2, 1, Bmp);
    GfxDone();
  }
  // The PXI file holds a 16-bit width (2), a 16-bit height (3) and then 2 x 3 = 6 pixel bytes.
  TBinaryWriter Pxi;
  Pxi.U16(2);
  Pxi.U16(3);
  for (int I = 0; I < 6; ++I) Pxi.U8(static_cast<uint8_t>(I));
  Pxi.SaveToFile(Dir.File("dots.pxi"));
  // Texture numbers start at 1.
  EXPECT_EQ(Z3DAddTexture(Dir.File("dots.pxi")), 1);
  EXPECT_EQ(Z3DTexture(1).Kind, Z3DKindPxi);
  EXPECT_EQ(Z3DTexture(1).Pixels, 6);
  EXPECT_EQ(Z3DTexture(1).Height, 3);
  EXPECT_EQ(Z3DAddTexture(Bmp), 2);
  EXPECT_EQ(Z3DTexture(2).Kind, Z3DKindBmp);
  EXPECT_EQ(Z3DTexture(2).Width, 3);
  EXPECT_NE(Z3DTexture(2).Block(), nullptr);
  EXPECT_LE(Z3DTexture(2).Name.size(), 18u);
  // No loader, no file, no known kind: nothing is registered.
  EXPECT_EQ(Z3DAddTexture(Dir.File("old.pcx")), 0);
  EXPECT_EQ(Z3DAddTexture(Dir.File("missing.bmp")), 0);
  EXPECT_EQ(Z3DAddTexture(Dir.File("dots.txt")), 0);
  EXPECT_EQ(Z3DTextureCount(), 2);
  while (Z3DTextureCount() < Z3DMaxTextures) ASSERT_GT(Z3DAddTexture(Dir.File("dots.pxi")), 0);
  // When the registry already holds 4000 textures, a further add gives 0; number 4001 is out of
  // range.
  EXPECT_EQ(Z3DAddTexture(Dir.File("dots.pxi")), 0);
  EXPECT_EQ(Z3DTextureCount(), 4000);
  EXPECT_THROW(Z3DTexture(4001), ERangeError);
  FinalizeZ3DGENUnit();
  // Finalising the GEN unit empties the registry, so starting it again begins from 0.
  InitZ3DGENUnit();
  EXPECT_EQ(Z3DTextureCount(), 0);
}

TEST_F(Z3D, FaceHookSubmitsByTheDrawingKind) {
  TGfxMemoryBitmap Page(20, 20, 32);
  GfxInit(Page);
  const TZ3DMeshPoint Points[] = {{0, 0, 0, 0},     {2, 2, 10, 100}, {12, 2, 20, 200},
                                  {12, 12, 30, 300}, {2, 12, 40, 400}, {5, 5, 70000, 0}};
  Z3DMeshPointTable = Points;
  Z3DMeshPointCount = 6;
  const int Front[4] = {0, 1, 2, 3}, Back[3] = {0, 3, 2}, Far[3] = {4, 0, 1};
  Z3DDrawKind = 6;
  // Kind 6 adds a quadrilateral as kind 7 and a triangle as kind 6.
  Z3DFaceHook(4, Front, 0, 1);  // a quadrilateral takes the odd kind
  Z3DFaceHook(3, Front, 0, 1);  // a triangle the even one
  Z3DFaceHook(3, Back, 0, 1);   // facing away
  Z3DFaceHook(3, Far, 0, 1);    // first corner beyond the depth window
  ASSERT_EQ(Z3DPolyCount, 2);
  EXPECT_EQ(Z3DPolyEntries[0]->Kind, 7);
  EXPECT_EQ(Z3DPolyEntries[1]->Kind, 6);
  // ShadesA packs the first two corners' shades, 100 and 200; ShadesB packs the fourth and third
  // corners, 400 and 300. FaceShade is their average, 250.
  EXPECT_EQ(Z3DPolyEntries[0]->ShadesA, (100 << 16) | 200);
  EXPECT_EQ(Z3DPolyEntries[0]->ShadesB, (400 << 16) | 300);
  EXPECT_EQ(Z3DPolyEntries[0]->FaceShade, 250);
  Z3DDrawKind = 11;  // kind 11 keeps faces outside the window
  Z3DFaceHook(3, Far, 0, 1);
  Z3DBackFaceTest = false;
  Z3DFaceHook(3, Back, 0, 1);
  EXPECT_EQ(Z3DPolyCount, 4);
  const int One[1] = {2};
  // A one-corner face is stored as point-shaded and keyed by its corner's depth: index 2 reads
  // Points[3], whose depth is 30.
  Z3DFaceHook(Z3DPointCorners, One, 3, 1);
  EXPECT_EQ(Z3DPolyEntries[4]->ShadesA, Z3DPointShade);
  EXPECT_EQ(Z3DPolyKeys[4], 30);
  Z3DDrawKind = -1;
  // Kind -1 draws at once instead of adding to the list; (2,2) has depth 10 and (12,2) depth 20,
  // so with 100 passed they read 90 and 80, which is 100 minus the depth.
  Z3DFaceHook(3, Front, 100, 1);
  EXPECT_EQ(GfxGetPixel(2, 2), 90);
  EXPECT_EQ(GfxGetPixel(12, 2), 80);
  Z3DDrawKind = -2;
  // Kind -2 draws only the outline: edge pixels are 0xFFFF and the middle stays 0.
  Z3DFaceHook(4, Front, 0, 1);
  EXPECT_EQ(GfxGetPixel(7, 2), 0xFFFF);
  EXPECT_EQ(GfxGetPixel(12, 7), 0xFFFF);
  EXPECT_EQ(GfxGetPixel(7, 7), 0);
  Z3DDrawKind = 12;  // not a kind of the hook
  Z3DFaceHook(3, Front, 0, 1);
  EXPECT_EQ(Z3DPolyCount, 5);
  const int Outside[3] = {0, 1, 5};
  // Index 5 would read Points[6], past the 6 points, so the hook throws ERangeError.
  EXPECT_THROW(Z3DFaceHook(3, Outside, 0, 1), ERangeError);
  Z3DMeshPointTable = nullptr;
  Z3DMeshPointCount = 0;
  GfxDone();
}

}  // namespace
