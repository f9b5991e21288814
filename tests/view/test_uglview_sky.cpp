// The sky dome on the recording back end, the shadow steps as call sequences
// and as the state they leave, and the font slots' bookkeeping with a fake
// glyph source.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/glrecorder.h"
#include "raster/uerrors.h"
#include "support/headless_gl.h"
#include "view/ugldraw.h"
#include "view/uglview.h"
#include "view/uglyphsource.h"

namespace {

// Distance from the local vertical axis, so ring points can be compared whatever their angle
// around the dome.
float Radius(const TVector3f& P) { return std::hypot(P.X, P.Z); }

// Newell's normal: safe for polygons with a repeated corner (apex, bottom).
TVector3f PolygonNormal(const std::vector<TRecordedVertex>& V) {
  // The sum is left unnormalised because the callers only use its sign against a direction to the
  // eye.
  TVector3f N{0, 0, 0};
  // The modulo closes the polygon, pairing the last corner with the first, so every edge adds its
  // term.
  for (size_t I = 0; I < V.size(); ++I) {
    const TVector3f& A = V[I].Pos;
    const TVector3f& B = V[(I + 1) % V.size()].Pos;
    N.X += (A.Y - B.Y) * (A.Z + B.Z);
    N.Y += (A.Z - B.Z) * (A.X + B.X);
    N.Z += (A.X - B.X) * (A.Y + B.Y);
  }
  return N;
}

}  // namespace

// The indices below take six polygons per band in order: bands from the bottom up at 0 to 35, the
// top band at 30, and the cap at 36 to 41.
TEST(SkyDome, DrawsBandsAndCapAroundTheCameraAndClearsDepth) {
  TGLRecording R;
  // A caller matrix that is not the identity, so the test can see that the dome is drawn relative
  // to it and that it is restored afterwards.
  R.Recorder.Translatef(1, 2, 3);
  const TGLMatrix Before = R.Recorder.Modelview();
  const size_t Depth = R.Recorder.ModelviewDepth();
  // 77 is only a texture name; every recorded vertex must carry it.
  DrawSkyDome(77);

  auto& P = R.Recorder.Primitives;
  // The whole dome is 42 four-cornered polygons, and no other primitive is recorded.
  ASSERT_EQ(P.size(), 42u);
  for (const auto& Prim : P) {
    EXPECT_EQ(Prim.Mode, static_cast<GLenum>(GL_POLYGON));
    ASSERT_EQ(Prim.Vertices.size(), 4u);
    for (const auto& V : Prim.Vertices) EXPECT_EQ(V.Texture, 77u);
  }
  // Top band (k = 6): its upper edge is the apex, radius 0 at height 0.5.
  const auto& Top = P[30];
  // The apex edge collapses to one point, so its radius is 0 and its texture row is 0.
  EXPECT_NEAR(Radius(Top.Vertices[0].Local), 0, 1e-6);
  EXPECT_NEAR(Top.Vertices[0].Local.Y, 0.5f, 1e-6);
  EXPECT_NEAR(Top.Vertices[0].V0, 0, 1e-6);
  // The lowest band's lower edge against the cap's outer edge, same height.
  const auto& Low = P[0].Vertices[1];
  const auto& Cap = P[36].Vertices[0];
  // Both rings sit at the same height but with different radii, so the test pins each of them.
  EXPECT_NEAR(Radius(Low.Local), 0.97493f, 1e-5);
  EXPECT_NEAR(Radius(Cap.Local), 0.99573f, 1e-5);
  EXPECT_NEAR(Low.Local.Y, 1.0f / 7 - 0.5f, 1e-6);
  EXPECT_NEAR(Cap.Local.Y, 1.0f / 7 - 0.5f, 1e-6);
  // The cap's texture rows run from 6/7 at its outer edge down to 1 at the bottom height of -0.5.
  EXPECT_NEAR(Cap.V0, 6.0f / 7, 1e-6);
  EXPECT_NEAR(P[36].Vertices[1].Local.Y, -0.5f, 1e-6);
  EXPECT_NEAR(P[36].Vertices[1].V0, 1, 1e-6);
  // Scale 300 and lift 0.22 on top of the caller's matrix.
  EXPECT_NEAR(Top.Vertices[0].Pos.Y, 2 + 300 * (0.5f + 0.22f), 1e-3);

  // Seen from the camera (the caller's origin) every polygon runs counter-clockwise.
  const TVector3f Eye{1, 2, 3};
  // Every polygon's winding must face the eye at the caller's origin, or back-face culling would
  // drop it.
  for (size_t I = 0; I < P.size(); ++I) {
    const TVector3f N = PolygonNormal(P[I].Vertices);
    TVector3f C{0, 0, 0};
    // The centroid of the four corners is the point the facing test measures from.
    for (const auto& V : P[I].Vertices) C = TVector3f{C.X + V.Pos.X / 4, C.Y + V.Pos.Y / 4, C.Z + V.Pos.Z / 4};
    // A dot product of the normal with the vector from the centroid to the eye; it is positive
    // when the corners run counter-clockwise as seen from the eye.
    const float Facing = N.X * (Eye.X - C.X) + N.Y * (Eye.Y - C.Y) + N.Z * (Eye.Z - C.Z);
    EXPECT_GT(Facing, 0) << "polygon " << I;
  }

  // Depth and matrix unchanged means each matrix push inside the dome has its pop.
  EXPECT_EQ(R.Recorder.ModelviewDepth(), Depth);
  EXPECT_EQ(R.Recorder.Modelview(), Before);
  ASSERT_FALSE(R.Recorder.Calls.empty());
  // The last call clears depth only, so the dome's depth values do not hide anything drawn after
  // it.
  EXPECT_EQ(R.Recorder.Calls.back().Name, "Clear");
  EXPECT_EQ(R.Recorder.Calls.back().Args, std::vector<double>{GL_DEPTH_BUFFER_BIT});
  // Texturing stays enabled after the dome has drawn.
  EXPECT_TRUE(R.Recorder.IsEnabled(GL_TEXTURE_2D));
}

// Each shadow step must make exactly its listed GL calls, in order and with these arguments, and
// nothing more.
TEST(ShadowSteps, EachStepIsItsFixedCallSequence) {
  using TCalls = std::vector<TRecordedCall>;
  // Builders for the expected calls; the arguments are doubles because that is the type the
  // recorder keeps for `Args`.
  auto E = [](GLenum Cap) { return TRecordedCall{"Enable", {double(Cap)}}; };
  auto D = [](GLenum Cap) { return TRecordedCall{"Disable", {double(Cap)}}; };
  auto SF = [](GLenum F, int Ref, unsigned M) { return TRecordedCall{"StencilFunc", {double(F), double(Ref), double(M)}}; };
  auto SO = [](GLenum A, GLenum B, GLenum C) { return TRecordedCall{"StencilOp", {double(A), double(B), double(C)}}; };
  auto One = [](const char* N, double V) { return TRecordedCall{N, {V}}; };
  const TRecordedCall NoColour{"ColorMask", {0, 0, 0, 0}}, AllColour{"ColorMask", {1, 1, 1, 1}};
  // Clearing the stencil sets the clear value to 0 first, then clears only the stencil buffer.
  const TCalls Clear = {One("ClearStencil", 0), One("Clear", GL_STENCIL_BUFFER_BIT)};
  const TCalls VolumeSetup = {SF(GL_ALWAYS, 1, 1), SO(GL_DECR, GL_KEEP, GL_INCR)};
  const TCalls DarkenSetup = {SF(GL_NOTEQUAL, 0, 255), SO(GL_KEEP, GL_KEEP, GL_KEEP)};
  // `BeginShadowVolumes` is the clear, stencil testing on, the volume setup, and then depth writes
  // and colour writes off.
  TCalls Begin = Clear;
  Begin.push_back(E(GL_STENCIL_TEST));
  Begin.insert(Begin.end(), VolumeSetup.begin(), VolumeSetup.end());
  Begin.push_back(One("DepthMask", 0));
  Begin.push_back(NoColour);
  // Darkening turns colour writes back on, turns depth testing off, blends with (1 - src colour,
  // src colour), and then applies the darken stencil setup.
  TCalls BeginDarken = {AllColour, D(GL_DEPTH_TEST), {"BlendFunc", {GL_ONE_MINUS_SRC_COLOR, GL_SRC_COLOR}},
                        E(GL_BLEND)};
  BeginDarken.insert(BeginDarken.end(), DarkenSetup.begin(), DarkenSetup.end());

  struct TCase {
    const char* Name;
    void (*Step)();
    TCalls Expected;
  } Cases[] = {
      {"ClearStencil", ClearStencil, Clear},
      {"EnableStencilTest", EnableStencilTest, {E(GL_STENCIL_TEST)}},
      {"DisableStencilTest", DisableStencilTest, {D(GL_STENCIL_TEST)}},
      {"StencilVolumeSetup", StencilVolumeSetup, VolumeSetup},
      {"StencilDarkenSetup", StencilDarkenSetup, DarkenSetup},
      {"BeginShadowVolumes", BeginShadowVolumes, Begin},
      {"ShadowVolumeFrontPass", ShadowVolumeFrontPass,
       {One("DepthFunc", GL_LEQUAL), E(GL_CULL_FACE), One("CullFace", GL_BACK), SF(GL_ALWAYS, 1, 255),
        SO(GL_INCR, GL_KEEP, GL_INCR)}},
      {"ShadowVolumeBackPass", ShadowVolumeBackPass,
       {E(GL_CULL_FACE), One("CullFace", GL_FRONT), SF(GL_ALWAYS, 1, 255), SO(GL_KEEP, GL_KEEP, GL_DECR)}},
      {"EndShadowVolumes", EndShadowVolumes,
       {One("CullFace", GL_BACK), One("FrontFace", GL_CCW), One("DepthFunc", GL_LEQUAL)}},
      {"BeginShadowDarken", BeginShadowDarken, BeginDarken},
      {"EndShadowDarken", EndShadowDarken,
       {One("DepthMask", 1), E(GL_DEPTH_TEST), D(GL_BLEND), D(GL_STENCIL_TEST)}},
  };
  // Each step runs on a fresh recording, so calls made by earlier steps are not counted.
  for (const TCase& C : Cases) {
    TGLRecording R;
    C.Step();
    // The count is asserted first, so the loop below never indexes past the recorded calls.
    ASSERT_EQ(R.Recorder.Calls.size(), C.Expected.size()) << C.Name;
    for (size_t I = 0; I < C.Expected.size(); ++I) {
      EXPECT_EQ(R.Recorder.Calls[I].Name, C.Expected[I].Name) << C.Name << " call " << I;
      EXPECT_EQ(R.Recorder.Calls[I].Args, C.Expected[I].Args) << C.Name << " call " << I;
    }
  }
}

using ShadowPassState = HeadlessGLTest;

// The full pass must end with the same state whatever the state was before it.
TEST_F(ShadowPassState, LeavesStencilAndBlendingOffAndDepthOn) {
  // Whatever the state before the pass.
  glEnable(GL_STENCIL_TEST);
  glEnable(GL_BLEND);
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  glColorMask(GL_FALSE, GL_TRUE, GL_FALSE, GL_TRUE);
  // The steps run in their drawing order: the volume passes, then the darkening.
  BeginShadowVolumes();
  ShadowVolumeFrontPass();
  ShadowVolumeBackPass();
  EndShadowVolumes();
  BeginShadowDarken();
  EndShadowDarken();
  EXPECT_FALSE(glIsEnabled(GL_STENCIL_TEST));
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
  // Initialised to false, so a query that wrote nothing would fail the checks.
  GLboolean Write = GL_FALSE, Colour[4] = {};
  glGetBooleanv(GL_DEPTH_WRITEMASK, &Write);
  glGetBooleanv(GL_COLOR_WRITEMASK, Colour);
  EXPECT_TRUE(Write);
  for (GLboolean C : Colour) EXPECT_TRUE(C);
  // None of the steps may raise a GL error.
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

namespace {

// Every glyph a full square of Side pixels; remembers what it was asked.
class TFakeGlyphs : public IGlyphSource {
public:
  // Glyph side in pixels; a test can change it before building a font.
  int Side = 8;
  std::string LastFace;
  // Arguments of the last request, and the number of requests, so tests can check what the font
  // code asked for.
  int LastHeight = 0, LastFirst = -1, LastCount = 0, Calls = 0;
  // Answers every request with Count copies of one full square glyph, whatever face and height
  // were asked.
  std::vector<TGlyphBitmap> BoldGlyphs(const std::string& Face, int Height, int First, int Count) override {
    LastFace = Face;
    LastHeight = Height;
    LastFirst = First;
    LastCount = Count;
    ++Calls;
    TGlyphBitmap G;
    G.Width = G.Height = Side;
    // The advance is one pixel more than the side, leaving a one-pixel gap between glyphs.
    G.Advance = static_cast<float>(Side + 1);
    // Bytes per row ((Side + 7) / 8) times Side rows, all bits set; Side 12 gives 2 × 12 = 24
    // bytes.
    G.Bits.assign(static_cast<size_t>((Side + 7) / 8 * Side), 0xff);
    return std::vector<TGlyphBitmap>(static_cast<size_t>(Count), G);
  }
};

// Font tests on a headless context, with the fake glyph source put in place of the real one for
// each test.
class FontSlots : public HeadlessGLTest {
protected:
  void SetUp() override {
    HeadlessGLTest::SetUp();
    // `SetGlyphSource` returns the source it replaces, which `TearDown` restores.
    FPrevious = SetGlyphSource(&Glyphs);
  }
  void TearDown() override {
    // Every slot is deleted while the context still exists, and the current font is reset because
    // tests change it.
    for (int S = 0; S < KFontSlotCount; ++S) DeleteGLFont(S);
    CurrentFont = 0;
    SetGlyphSource(FPrevious);
    HeadlessGLTest::TearDown();
  }
  // True only when the slot has at least one list and every name from its base up to base + count
  // - 1 is a display list.
  static bool AllLists(int Slot) {
    for (int32_t I = 0; I < FontCount[Slot]; ++I)
      if (!glIsList(FontBase[Slot] + static_cast<GLuint>(I))) return false;
    return FontCount[Slot] > 0;
  }
  TFakeGlyphs Glyphs;

private:
  IGlyphSource* FPrevious = nullptr;
};

}  // namespace

// The cases cover the defaults and both sizes of set: an empty face asks for Arial, height 0 asks
// for -16 and stores 16, a negative height is stored as its absolute value, `Full` builds 255
// lists instead of 96, and a 200-character face is accepted.
TEST_F(FontSlots, AddBuildsTheSlotFromTheSourceAndSelectsIt) {
  struct TCase {
    int Slot;
    std::string Face;
    int Height;
    bool Full;
    std::string AskedFace;
    int AskedHeight, StoredHeight, Lists;
  } Cases[] = {
      {1, "", 0, false, "Arial", -16, 16, 96},
      {1, "Arial", 24, true, "Arial", 24, 24, 255},
      {0, "Courier New", -12, true, "Courier New", -12, 12, 255},
      {8, std::string(200, 'a'), 7, false, std::string(200, 'a'), 7, 7, 96},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Slot);
    // Each add also makes its slot the current font.
    AddGLFont(C.Slot, C.Face, C.Height, C.Full);
    EXPECT_EQ(CurrentFont, C.Slot);
    EXPECT_EQ(Glyphs.LastFace, C.AskedFace);
    EXPECT_EQ(Glyphs.LastHeight, C.AskedHeight);
    EXPECT_EQ(Glyphs.LastFirst, 0);
    EXPECT_EQ(Glyphs.LastCount, C.Lists);
    EXPECT_EQ(FontHeight[C.Slot], C.StoredHeight);
    EXPECT_EQ(FontCount[C.Slot], C.Lists);
    EXPECT_NE(FontBase[C.Slot], 0u);
    EXPECT_TRUE(AllLists(C.Slot));
  }
}

// Out-of-range slots, a 201-character face and deleting slot 12 all throw before any glyph is
// asked for or any slot changes; selecting has no range check and accepts 12.
TEST_F(FontSlots, RangeErrorsAndTheUncheckedSelection) {
  EXPECT_THROW(BuildFont(9, "Arial", 24, true), ERangeError);
  EXPECT_THROW(AddGLFont(-1, "Arial", 24, true), ERangeError);
  EXPECT_THROW(BuildFont(2, std::string(201, 'a'), 24, true), ERangeError);
  EXPECT_THROW(DeleteGLFont(12), ERangeError);
  EXPECT_EQ(Glyphs.Calls, 0);
  EXPECT_EQ(FontBase[2], 0u);
  EXPECT_EQ(CurrentFont, 0);
  SelectGLFont(12);
  EXPECT_EQ(CurrentFont, 12);
}

// Deleting clears the slot's base, so a second delete or a rebuild cannot free list names that now
// belong to other code.
TEST_F(FontSlots, DeletingEmptiesTheSlotSoNothingIsDeletedTwice) {
  AddGLFont(3, "Arial", 24, false);
  const GLuint Old = FontBase[3];
  DeleteGLFont(3);
  EXPECT_EQ(FontBase[3], 0u);
  EXPECT_FALSE(glIsList(Old));
  // Names freed by the font may now belong to someone else's lists.
  const GLuint Other = glGenLists(96);
  for (GLuint I = 0; I < 96; ++I) {
    // Compiling an empty list into each name makes it a real list, so `glIsList` can tell whether
    // it survived.
    glNewList(Other + I, GL_COMPILE);
    glEndList();
  }
  // A second delete of the emptied slot must not touch them.
  DeleteGLFont(3);
  BuildFont(4, "Arial", 24, false);
  BuildFont(4, "Arial", 30, false);  // rebuilding a slot frees its old lists
  DeleteGLFont(4);
  // All of the other code's lists must still exist after the repeated delete, the rebuild and the
  // final delete.
  for (GLuint I = 0; I < 96; ++I) EXPECT_TRUE(glIsList(Other + I)) << I;
  glDeleteLists(Other, 96);
}

// With 12-pixel glyphs started at raster position (10, 10), the checked pixels fit A covering x 10
// to 21, the gap at 22 left by the 13-pixel advance, and B from 23 to 34.
TEST_F(FontSlots, ListsDrawTheirGlyphBitmaps) {
  Glyphs.Side = 12;
  BuildFont(1, "Arial", 24, true);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, 64, 0, 64, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glColor3f(1, 1, 1);
  glRasterPos2i(10, 10);
  // Lists are numbered from the slot's base by character code, because the font was built from
  // character 0.
  glCallList(FontBase[1] + 'A');
  glCallList(FontBase[1] + 'B');  // moved on by the first glyph's advance
  glFinish();
  EXPECT_EQ(GL->Pixel(15, 15), 0xffffffu);
  EXPECT_EQ(GL->Pixel(28, 15), 0xffffffu);
  EXPECT_EQ(GL->Pixel(22, 15) & 0xffffffu, 0u);  // the gap between them
  EXPECT_EQ(GL->Pixel(40, 40) & 0xffffffu, 0u);
}
