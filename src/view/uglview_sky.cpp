// The GL view unit's sky dome, the state steps of the stencil shadow pass and
// the bitmap fonts built into display lists from the installed glyph source.
#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "raster/uerrors.h"
#include "view/ugldraw.h"
#include "view/uglview.h"
#include "view/uglyphsource.h"

// ---- sky dome ------------------------------------------------------------------

namespace {

constexpr double KPi = 3.14159265358979323846;
// The widest ring, at radius 0.996, reaches about 299 units out after scaling, inside the 1000 and
// 2000 far planes used by this unit's projections.
constexpr float KDomeScale = 300.0f;
constexpr float KDomeLift = 0.22f;
// Ring edges K = 1..7 bound six bands. K = 7 has radius 0 at y = 0.5, the apex.
constexpr int KRingEdges = 7;
// Six sectors of 60 degrees, so the dome is hexagonal in plan.
constexpr int KSectors = 6;
// The cap's outer edge uses this divisor in place of the ring count, which
// puts it just outside the lowest band's lower edge.
constexpr int KCapDivisor = 17;

// Negative radius values: a vertex for angle a lies across the axis from a.
double RingY(int K) { return static_cast<double>(K) / KRingEdges - 0.5; }
// This equals -cos(K * pi / 14): K = 1 gives -0.975 and K = 7 gives 0.
double RingRadius(int K) { return std::sin(K * (KPi / 2) / KRingEdges + 3 * KPi / 2); }

void DomeVertex(IGLDraw& G, double R, double Y, double Angle) {
  G.Vertex3f(static_cast<float>(R * std::cos(Angle)), static_cast<float>(Y), static_cast<float>(R * std::sin(Angle)));
}

void DomeNormal(IGLDraw& G, double Angle) {
  G.Normal3f(static_cast<float>(std::cos(Angle)), 0.0f, static_cast<float>(std::sin(Angle)));
}

void TexCoord(IGLDraw& G, double U, double V) { G.TexCoord2f(static_cast<float>(U), static_cast<float>(V)); }

}  // namespace

// Binds TexName and leaves 2D texturing enabled. Texture u runs around by sector, and v = 1 - K/7,
// so the apex takes v = 0.
void DrawSkyDome(GLuint TexName) {
  IGLDraw& G = GLDraw();
  G.Enable(GL_TEXTURE_2D);
  G.BindTexture(GL_TEXTURE_2D, TexName);
  G.PushMatrix();
  G.Scalef(KDomeScale, KDomeScale, KDomeScale);
  // Translating after scaling works in dome units: 0.22 lifts the dome 66 units.
  G.Translatef(0, KDomeLift, 0);
  const double Step = 2 * KPi / KSectors;
  for (int K = 1; K < KRingEdges; ++K) {
    const double R0 = RingRadius(K), R1 = RingRadius(K + 1);
    const double Y0 = RingY(K), Y1 = RingY(K + 1);
    const double T0 = 1 - static_cast<double>(K) / KRingEdges, T1 = 1 - static_cast<double>(K + 1) / KRingEdges;
    for (int J = 0; J < KSectors; ++J) {
      const double A = J * Step, B = (J + 1) * Step;
      const double S0 = static_cast<double>(J) / KSectors, S1 = static_cast<double>(J + 1) / KSectors;
      // Each band-sector quad is one polygon. Its normals are horizontal, radial at the sector's
      // two side angles.
      G.Begin(GL_POLYGON);
      DomeNormal(G, A);
      TexCoord(G, S0, T1);
      DomeVertex(G, R1, Y1, A);
      TexCoord(G, S0, T0);
      DomeVertex(G, R0, Y0, A);
      DomeNormal(G, B);
      TexCoord(G, S1, T0);
      DomeVertex(G, R0, Y0, B);
      TexCoord(G, S1, T1);
      DomeVertex(G, R1, Y1, B);
      G.End();
    }
  }
  // -cos(pi / 34), about -0.996, against the lowest ring's -0.975.
  const double RC = std::sin((KPi / 2) / KCapDivisor + 3 * KPi / 2);
  // The closing fan runs from the lowest ring's height down to the point (0, -0.5, 0). That point
  // is given twice per sector so each sector keeps two u values at v = 1.
  const double YC = RingY(1);
  // 6/7 matches the lowest band's v at its lower edge, so the texture continues across.
  const double TC = static_cast<double>(KRingEdges - 1) / KRingEdges;
  for (int J = 0; J < KSectors; ++J) {
    const double A = J * Step, B = (J + 1) * Step;
    const double S0 = static_cast<double>(J) / KSectors, S1 = static_cast<double>(J + 1) / KSectors;
    G.Begin(GL_POLYGON);
    DomeNormal(G, A);
    TexCoord(G, S0, TC);
    DomeVertex(G, RC, YC, A);
    TexCoord(G, S0, 1);
    G.Vertex3f(0, -0.5f, 0);
    DomeNormal(G, B);
    TexCoord(G, S1, 1);
    G.Vertex3f(0, -0.5f, 0);
    TexCoord(G, S1, TC);
    DomeVertex(G, RC, YC, B);
    G.End();
  }
  G.PopMatrix();
  // The dome writes depth. Clearing it here means nothing drawn afterwards is hidden by the dome.
  G.Clear(GL_DEPTH_BUFFER_BIT);
}

// ---- stencil shadow steps ----------------------------------------------------------

void ClearStencil() {
  IGLDraw& G = GLDraw();
  G.ClearStencil(0);
  G.Clear(GL_STENCIL_BUFFER_BIT);
}

void EnableStencilTest() { GLDraw().Enable(GL_STENCIL_TEST); }
void DisableStencilTest() { GLDraw().Disable(GL_STENCIL_TEST); }

// With GL_ALWAYS the stencil-fail op never runs. Fragments passing depth increment, and failing
// ones keep the count.
void StencilVolumeSetup() {
  IGLDraw& G = GLDraw();
  G.StencilFunc(GL_ALWAYS, 1, 1);
  G.StencilOp(GL_DECR, GL_KEEP, GL_INCR);
}

// Passes only where the stencil's low 8 bits are nonzero. KEEP leaves the counts, so a second
// darkening draw would darken the same pixels again.
void StencilDarkenSetup() {
  IGLDraw& G = GLDraw();
  G.StencilFunc(GL_NOTEQUAL, 0, 255);
  G.StencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
}

// Depth and colour writes are off, so the volumes only change stencil counts, tested against the
// scene's depth already drawn.
void BeginShadowVolumes() {
  ClearStencil();
  EnableStencilTest();
  StencilVolumeSetup();
  IGLDraw& G = GLDraw();
  G.DepthMask(false);
  G.ColorMask(false, false, false, false);
}

// Front faces passing the LEQUAL test add 1, and the back pass subtracts for back faces. A surface
// between a volume's front and back faces ends at 1. Surfaces in front of the volume, or behind it
// (+1 - 1), end at 0.
void ShadowVolumeFrontPass() {
  IGLDraw& G = GLDraw();
  G.DepthFunc(GL_LEQUAL);
  G.Enable(GL_CULL_FACE);
  G.CullFace(GL_BACK);
  G.StencilFunc(GL_ALWAYS, 1, 255);
  G.StencilOp(GL_INCR, GL_KEEP, GL_INCR);
}

// Depth func stays LEQUAL from the front pass.
void ShadowVolumeBackPass() {
  IGLDraw& G = GLDraw();
  G.Enable(GL_CULL_FACE);
  G.CullFace(GL_FRONT);
  G.StencilFunc(GL_ALWAYS, 1, 255);
  G.StencilOp(GL_KEEP, GL_KEEP, GL_DECR);
}

// Leaves culling on for back faces with CCW fronts. Depth and colour writes stay off until the
// darken steps.
void EndShadowVolumes() {
  IGLDraw& G = GLDraw();
  G.CullFace(GL_BACK);
  G.FrontFace(GL_CCW);
  G.DepthFunc(GL_LEQUAL);
}

// Depth test is off so a screen-covering draw reaches every pixel. The blend gives dst * src + src
// * (1 - src): with src 0.5, white becomes 0.75 and black 0.25.
void BeginShadowDarken() {
  IGLDraw& G = GLDraw();
  G.ColorMask(true, true, true, true);
  G.Disable(GL_DEPTH_TEST);
  G.BlendFunc(GL_ONE_MINUS_SRC_COLOR, GL_SRC_COLOR);
  G.Enable(GL_BLEND);
  StencilDarkenSetup();
}

// Restores the depth writes that BeginShadowVolumes turned off. Culling stays as EndShadowVolumes
// left it.
void EndShadowDarken() {
  IGLDraw& G = GLDraw();
  G.DepthMask(true);
  G.Enable(GL_DEPTH_TEST);
  G.Disable(GL_BLEND);
  DisableStencilTest();
}

// ---- bitmap fonts ----------------------------------------------------------------

namespace {

// Not owned here: SetGlyphSource only swaps the pointer and never deletes one.
IGlyphSource* InstalledGlyphSource = nullptr;

// Lists for character codes 0..254 (full) or 0..95 (short), since glyphs are asked for from code
// 0.
constexpr int KFullFontLists = 255;
constexpr int KShortFontLists = 96;

void CheckFontSlot(int Slot) { CheckRange(Slot, 0, KFontSlotCount - 1, "font slot"); }

// One glBitmap per list; the bitmap is copied into the list when it is
// compiled, with the rows packed as the source gives them.
void CompileGlyph(GLuint List, const TGlyphBitmap* Glyph) {
  glNewList(List, GL_COMPILE);
  if (Glyph) {
    // Width 10 needs 2 bytes a row, so a height of 12 needs 24 bytes.
    const size_t RowBytes = (static_cast<size_t>(Glyph->Width > 0 ? Glyph->Width : 0) + 7) / 8;
    const bool HasBits = Glyph->Width > 0 && Glyph->Height > 0 &&
                         Glyph->Bits.size() >= RowBytes * static_cast<size_t>(Glyph->Height);
    // Short or absent bits give a 0x0 bitmap, which still moves the raster position by Advance. A
    // null glyph leaves the list empty.
    glBitmap(HasBits ? Glyph->Width : 0, HasBits ? Glyph->Height : 0, Glyph->XOrig, Glyph->YOrig, Glyph->Advance, 0,
             HasBits ? Glyph->Bits.data() : nullptr);
  }
  glEndList();
}

}  // namespace

IGlyphSource* GlyphSource() { return InstalledGlyphSource; }

IGlyphSource* SetGlyphSource(IGlyphSource* Source) {
  IGlyphSource* Previous = InstalledGlyphSource;
  InstalledGlyphSource = Source;
  return Previous;
}

// Checks the slot and face, then deletes the slot's old lists before allocating new ones, so a
// failed allocation leaves the slot empty rather than stale.
void BuildFont(int Slot, const std::string& Face, int Height, bool Full) {
  CheckFontSlot(Slot);
  const std::string Name = Face.empty() ? std::string(KDefaultFontFace) : Face;
  if (Name.size() > KFontFaceLength)
    throw ERangeError("Range check error: font face name of " + std::to_string(Name.size()) +
                      " characters, at most " + std::to_string(KFontFaceLength));
  // Height 0 takes the default. The sign goes to the glyph source unchanged; only FontHeight
  // stores the magnitude.
  const int H = Height == 0 ? KDefaultFontHeight : Height;
  const auto S = static_cast<size_t>(Slot);
  DeleteGLFont(Slot);
  // Taken in long long so INT_MIN does not overflow. Its magnitude, 2147483648, is then clamped to
  // 2147483647.
  const long long AbsHeight = std::llabs(static_cast<long long>(H));
  FontHeight[S] = static_cast<int32_t>(std::min<long long>(AbsHeight, std::numeric_limits<int32_t>::max()));
  FontCount[S] = Full ? KFullFontLists : KShortFontLists;
  FontBase[S] = glGenLists(FontCount[S]);
  if (FontBase[S] == 0) return;  // no context or no names left: the slot stays empty

  std::vector<TGlyphBitmap> Glyphs;
  // Without a source, every list is compiled empty.
  if (InstalledGlyphSource) Glyphs = InstalledGlyphSource->BoldGlyphs(Name, H, 0, FontCount[S]);
  GLint Alignment = 4;
  // The glyph rows carry no padding, so alignment 1 is set for compiling and the caller's value is
  // restored after.
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &Alignment);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  for (int I = 0; I < FontCount[S]; ++I) {
    const auto Index = static_cast<size_t>(I);
    // Codes beyond the glyphs the source returned get empty lists.
    CompileGlyph(FontBase[S] + static_cast<GLuint>(I), Index < Glyphs.size() ? &Glyphs[Index] : nullptr);
  }
  glPixelStorei(GL_UNPACK_ALIGNMENT, Alignment);
}

// The slot is selected even when BuildFont left it empty.
void AddGLFont(int Slot, const std::string& Face, int Height, bool Full) {
  BuildFont(Slot, Face, Height, Full);
  SelectGLFont(Slot);
}

// An empty slot deletes nothing: list names from 0 on may belong to others.
void DeleteGLFont(int Slot) {
  CheckFontSlot(Slot);
  const auto S = static_cast<size_t>(Slot);
  if (FontBase[S] != 0 && FontCount[S] > 0) glDeleteLists(FontBase[S], FontCount[S]);
  FontBase[S] = 0;
}

// No range check here. AddGLFont reaches this only after BuildFont has checked the slot.
void SelectGLFont(int Slot) { CurrentFont = Slot; }
