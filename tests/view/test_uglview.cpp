// The GL view unit: version parsing, extension names, the start-up checks and
// their messages, context selection, projections, the default state, the
// counted matrix stack, texture coordinates and picking.
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <cmath>

#include "raster/umessages.h"
#include "support/headless_gl.h"
#include "view/gltesthost.h"
#include "view/uglcounter.h"
#include "view/uglview.h"

namespace {

// Splits on the two-character break "\n\r", in that order. Whatever follows the last break becomes
// the final element, so text ending in a break gives a trailing empty string: "a\n\rb\n\r" gives
// {"a", "b", ""}.
std::vector<std::string> SplitLines(const std::string& S) {
  std::vector<std::string> Lines;
  size_t From = 0;
  for (size_t At = S.find("\n\r"); At != std::string::npos; At = S.find("\n\r", From)) {
    Lines.push_back(S.substr(From, At - From));
    From = At + 2;
  }
  Lines.push_back(S.substr(From));
  return Lines;
}

// The view unit keeps its state in globals, so it is reset both before and after each test.
class GLViewTest : public HeadlessGLTest {
protected:
  void SetUp() override {
    HeadlessGLTest::SetUp();
    ResetGLViewUnit();
  }
  void TearDown() override {
    ResetGLViewUnit();
    HeadlessGLTest::TearDown();
  }
  // Checks the entries a gluPerspective-style matrix sets, with near fixed at 0.1 and F the
  // cotangent of half the field of view. For 90 degrees F is 1, and with far 2000 entry 10 is
  // 2000.1 / -1999.9.
  void ExpectProjection(double Fov, double Aspect, double Far) {
    double M[16];
    glGetDoublev(GL_PROJECTION_MATRIX, M);
    const double F = 1.0 / std::tan(Fov * M_PI / 360.0), Near = 0.1;
    EXPECT_NEAR(M[0], F / Aspect, 1e-5);
    EXPECT_NEAR(M[5], F, 1e-5);
    EXPECT_NEAR(M[10], (Far + Near) / (Near - Far), 1e-5);
    EXPECT_NEAR(M[11], -1.0, 1e-9);
    EXPECT_NEAR(M[14], 2 * Far * Near / (Near - Far), 1e-5);
  }
};

}  // namespace

// Digits must stand directly on both sides of the first dot, and text before the number is ignored
// ("OpenGL ES 3.2" gives 3 and 2). Any failure, including a major too large for an int, sets both
// numbers to 0 and overwrites the -1 they start with.
TEST(GLVersion, ParsesTheNumbersAroundTheFirstDot) {
  struct TCase {
    const char* S;
    int Major, Minor;
  } Cases[] = {
      {"1.0", 1, 0},
      {"1.1", 1, 1},
      {"1.2.1 Vendor", 1, 2},
      {"2.0 NVIDIA 96.43", 2, 0},
      {"4.5 (Compatibility Profile) Mesa 22.3.6", 4, 5},
      {"OpenGL ES 3.2", 3, 2},
      {"12.34", 12, 34},
      {"", 0, 0},
      {"110", 0, 0},
      {".1", 0, 0},
      {"1.", 0, 0},
      {"a.1", 0, 0},
      {"1.a", 0, 0},
      {"99999999999.1", 0, 0},
  };
  for (const TCase& C : Cases) {
    int Major = -1, Minor = -1;
    ParseGLVersion(C.S, Major, Minor);
    EXPECT_EQ(Major, C.Major) << C.S;
    EXPECT_EQ(Minor, C.Minor) << C.S;
  }
}

// A match must start a name in the list and be followed by a blank, the end of the list or a
// digit, so the tail of WGL_EXT_swap_control does not count as GL_EXT_swap_control.
TEST(GLExtensions, MatchWholeNamesOnly) {
  const std::string List = "GL_ARB_multitexture GL_EXT_stencil_wrap GL_EXT_foo2 WGL_EXT_swap_control";
  struct TCase {
    const char* Name;
    bool Found;
  } Cases[] = {
      {"GL_ARB_multitexture", true},   // followed by a blank
      {"WGL_EXT_swap_control", true},  // at the end
      {"GL_EXT_foo", true},            // a digit ends a name
      {"GL_ARB_multi", false},         // followed by a letter
      {"GL_EXT_stencil", false},       // followed by "_"
      {"GL_EXT_swap_control", false},  // only the end of a longer name
      {"GL_NV_register_combiners", false},
      {"", false},
  };
  for (const TCase& C : Cases) EXPECT_EQ(HasGLExtensionIn(List, C.Name), C.Found) << C.Name;
  EXPECT_TRUE(HasGLExtensionIn("GL_A GL_A_B", "GL_A_B"));
}

// Every 'B' version either fails to parse or parses to major 0, "0.9" included, and the one 'A'
// version is 1.0. In each case InitGL still marks the view ready, so the warning does not stop
// start-up.
TEST_F(GLViewTest, InitGLChecksTheVersionAndWarns) {
  struct TCase {
    const char* Version;
    char Message;  // 0, 'A' or 'B'
  } Cases[] = {{"1.0", 'A'},           {"1.1", 0},   {"1.2.1 Vendor", 0}, {"2.0 Vendor text", 0},
               {"", 'B'},              {"2", 'B'},   {".5", 'B'},         {"3.", 'B'},
               {"Version x.1", 'B'},   {"0.9", 'B'}};
  for (const TCase& C : Cases) {
    TMessageRecorder Rec;
    TTestGLHost Host(GL);
    Host.UseFakeStrings(C.Version, "GL_ARB_multitexture");
    InitGL(&Host, 64, 48);
    EXPECT_TRUE(GLReady) << C.Version;
    EXPECT_EQ(MainWindow, &Host);
    EXPECT_EQ(MainWidth, 64);
    EXPECT_EQ(MainHeight, 48);
    if (!C.Message) {
      EXPECT_TRUE(Rec.Messages().empty()) << C.Version;
    } else {
      ASSERT_EQ(Rec.Messages().size(), 1u) << C.Version;
      int Major = 0, Minor = 0;
      ParseGLVersion(C.Version, Major, Minor);
      // The expected text comes from the same message builders, given the numbers from the same
      // parse.
      const std::string Expected =
          C.Message == 'A' ? GLMessageOldVersion(Major, Minor) : GLMessageBadVersion(Major, Minor);
      EXPECT_EQ(Rec.Messages()[0].Text, Expected) << C.Version;
    }
    // InitGL sets globals such as GLReady and MainWindow, so they are cleared before the next
    // case.
    ResetGLViewUnit();
  }
}

// Major and Minor start at 7 so that reading 0 proves QueryGLInfo wrote them. Without glGetString
// the version is 0.0, message B follows, and the view is still ready.
TEST_F(GLViewTest, MissingGetStringGivesVersionZeroAndMessageB) {
  TMessageRecorder Rec;
  TTestGLHost Host(GL);
  Host.Missing.insert("glGetString");
  int Major = 7, Minor = 7;
  InitGL(&Host, 64, 64);
  QueryGLInfo(Major, Minor);
  EXPECT_EQ(Major, 0);
  EXPECT_EQ(Minor, 0);
  EXPECT_TRUE(GLReady);
  ASSERT_EQ(Rec.Messages().size(), 1u);
  EXPECT_EQ(Rec.Messages()[0].Text, GLMessageBadVersion(0, 0));
}

// The messages embed the global version, vendor, renderer and extension strings, set here first. A
// splits into 19 elements because each of its 18 lines ends with a break and leaves an empty tail.
// B has 11 lines but 13 elements: one extra from the break inside its first line and one from the
// empty tail.
TEST(GLMessages, LinesAndBreaksAsTheProgramShowsThem) {
  GLVersion = "1.0 Old";
  GLVendor = "V";
  GLRenderer = "R";
  GLExtensions = "E1 E2";
  const std::vector<std::string> Info = {"=============================", "Version: 1.0 Old", "Vendor: V",
                                         "Renderer: R", "Extensions: E1 E2", "============================="};

  const auto A = SplitLines(GLMessageOldVersion(1, 0));
  ASSERT_EQ(A.size(), 19u);  // 18 lines, each ending with a break
  EXPECT_EQ(A[0].substr(A[0].size() - 18), "OpenGL version 1.0");
  EXPECT_NE(A[3].find("OpenGL version 1.1"), std::string::npos);
  EXPECT_EQ(A[2], "");
  EXPECT_EQ(A[6], " ");
  EXPECT_EQ(A[7], "WARNING: OpenGL Hardware Detection, Required NEWER 3D CARD");
  EXPECT_EQ(A[8], " Program will not work completely with this 3d card ");
  EXPECT_EQ(A[9], " no warranty for running in this machine.");
  EXPECT_EQ(A[10], " ");
  EXPECT_EQ(A[11], "Info:");
  EXPECT_EQ(std::vector<std::string>(A.begin() + 12, A.begin() + 18), Info);
  EXPECT_EQ(A[18], "");

  const auto B = SplitLines(GLMessageBadVersion(0, 0));
  ASSERT_EQ(B.size(), 13u);  // 11 lines, the first with a break inside
  EXPECT_EQ(B[1].substr(B[1].size() - 18), "OpenGL version 0.0");
  EXPECT_EQ(B[2], " ");
  EXPECT_EQ(B[3], "WARNING: OpenGL Hardware Detection ERROR");
  EXPECT_EQ(B[4], "Info:");
  EXPECT_EQ(B[5], " ");
  EXPECT_EQ(std::vector<std::string>(B.begin() + 6, B.begin() + 12), Info);

  const auto C = SplitLines(GLMessageNoHardware());
  ASSERT_EQ(C.size(), 3u);
  EXPECT_FALSE(C[0].empty());
  EXPECT_EQ(C[1], "");
  EXPECT_EQ(C[2], "(Hardware Error: I can't detect a opengl hardware 3d card.)");
}

// Without a context or without GL's entry points the view stays inactive and
// nothing reaches GL afterwards.
TEST_F(GLViewTest, NoContextOrNoEntryPointsShowsMessageCAndLeavesTheViewInactive) {
  // Two failures are tried: a context that cannot be made current, and a missing glBegin entry
  // point. After either, each call below must do nothing: no make-current or swap on either host,
  // sizes and second window untouched, and no second message.
  for (const bool NoContext : {true, false}) {
    TMessageRecorder Rec;
    TTestGLHost Host(GL), Palette(GL);
    if (NoContext)
      Host.CanMakeCurrent = false;
    else
      Host.Missing.insert("glBegin");
    InitGL(&Host, 64, 64);
    EXPECT_FALSE(GLReady);
    EXPECT_EQ(MainWindow, nullptr);
    ASSERT_EQ(Rec.Messages().size(), 1u);
    EXPECT_EQ(Rec.Messages()[0].Text, GLMessageNoHardware());

    // Taken after InitGL, so only calls made by the entry points below could change it.
    const int Calls = Host.MakeCurrentCalls;
    InitSecondGL(&Palette, 32, 32);
    SelectGLContext(0);
    SelectGLContext(2);
    SetPerspective(100, 50, 60);
    ResizeGL(100, 50);
    SetCubeFacePerspective(256);
    SwapGL();
    SwapSecondGL();
    EXPECT_EQ(Host.MakeCurrentCalls, Calls);
    EXPECT_EQ(Palette.MakeCurrentCalls, 0);
    EXPECT_EQ(Host.SwapCalls + Palette.SwapCalls, 0);
    EXPECT_EQ(MainWidth, 0);
    EXPECT_EQ(SecondWindow, nullptr);
    EXPECT_FALSE(GLReady);
    EXPECT_EQ(Rec.Messages().size(), 1u) << "the palette adds no second message";
    ResetGLViewUnit();
  }
}

// The main view starts normally, so the only message comes from the palette. The palette host sees
// one make-current attempt across InitSecondGL and SelectGLContext(2) together.
TEST_F(GLViewTest, SecondViewThatCannotBeMadeCurrentShowsMessageC) {
  TMessageRecorder Rec;
  TTestGLHost Host(GL), Palette(GL);
  Host.UseFakeStrings("2.1", "");
  Palette.CanMakeCurrent = false;
  InitGL(&Host, 64, 64);
  InitSecondGL(&Palette, 32, 32);
  EXPECT_EQ(SecondWindow, nullptr);
  ASSERT_EQ(Rec.Messages().size(), 1u);
  EXPECT_EQ(Rec.Messages()[0].Text, GLMessageNoHardware());
  SelectGLContext(2);
  EXPECT_EQ(Palette.MakeCurrentCalls, 1);
}

// Numbers 0 and 1 select the main view, 2 the palette and anything else nothing. The viewport is
// set to 1×1 before each call, so a restored size proves the selection set it. The main view also
// gets its projection back: 45 degrees, aspect 60/40 = 1.5, far 2000.
TEST_F(GLViewTest, SelectGLContextMakesTheChosenViewCurrentWithItsProjection) {
  TTestGLHost Main(GL), Palette(GL);
  InitGL(&Main, 60, 40);
  InitSecondGL(&Palette, 30, 20);
  EXPECT_EQ(SecondWidth, 30);
  EXPECT_EQ(SecondHeight, 20);
  struct TCase {
    int N;
    int MainCalls, PaletteCalls;
  } Cases[] = {{0, 1, 0}, {1, 1, 0}, {2, 0, 1}, {3, 0, 0}, {-1, 0, 0}};
  for (const TCase& C : Cases) {
    const int M0 = Main.MakeCurrentCalls, P0 = Palette.MakeCurrentCalls;
    glViewport(0, 0, 1, 1);
    SelectGLContext(C.N);
    EXPECT_EQ(Main.MakeCurrentCalls - M0, C.MainCalls) << C.N;
    EXPECT_EQ(Palette.MakeCurrentCalls - P0, C.PaletteCalls) << C.N;
    GLint V[4];
    glGetIntegerv(GL_VIEWPORT, V);
    if (C.MainCalls) {
      EXPECT_EQ(V[2], 60);
      EXPECT_EQ(V[3], 40);
      ExpectProjection(45, 1.5, 2000);
    } else if (C.PaletteCalls) {
      EXPECT_EQ(V[2], 30);
      EXPECT_EQ(V[3], 20);
    } else {
      EXPECT_EQ(V[2], 1) << "nothing changes for " << C.N;
    }
  }
}

// SetPerspective uses far 1000 and ends in modelview mode with the modelview reset, which removes
// the translation made before each call; ResizeGL uses 45 degrees and far 2000. A zero height is
// expected to give aspect 1.
TEST_F(GLViewTest, ProjectionsForViewSizesAndFieldsOfView) {
  TTestGLHost Host(GL);
  InitGL(&Host, 64, 64);
  struct TCase {
    int W, H;
    float Fov;
    double Aspect;
  } Cases[] = {{64, 64, 45, 1.0}, {800, 600, 60, 800.0 / 600}, {300, 100, 30, 3.0}, {640, 0, 45, 1.0}};
  for (const TCase& C : Cases) {
    glMatrixMode(GL_MODELVIEW);
    glTranslatef(1, 2, 3);
    SetPerspective(C.W, C.H, C.Fov);
    EXPECT_EQ(MainWidth, C.W);
    EXPECT_EQ(MainHeight, C.H);
    ExpectProjection(C.Fov, C.Aspect, 1000);
    GLint V[4], Mode;
    glGetIntegerv(GL_VIEWPORT, V);
    EXPECT_EQ(V[2], C.W);
    EXPECT_EQ(V[3], C.H);
    glGetIntegerv(GL_MATRIX_MODE, &Mode);
    EXPECT_EQ(Mode, GL_MODELVIEW);
    double M[16];
    glGetDoublev(GL_MODELVIEW_MATRIX, M);
    EXPECT_EQ(M[12], 0.0);
    ResizeGL(C.W, C.H);
    ExpectProjection(45, C.Aspect, 2000);
  }

  // The cube face frustum replaces the projection whatever matrix was current.
  glMatrixMode(GL_MODELVIEW);
  glScalef(2, 2, 2);
  // Expected here: a square 256 view at 90 degrees, aspect 1 and far 2000; a later ResizeGL takes
  // the sizes back.
  SetCubeFacePerspective(256);
  EXPECT_EQ(MainWidth, 256);
  EXPECT_EQ(MainHeight, 256);
  ExpectProjection(90, 1.0, 2000);
  ResizeGL(100, 50);
  EXPECT_EQ(MainHeight, 50);
}

// The lights are set up first so that the readings show SetDefaultGLState overriding them. Light 1
// ends disabled with its own lower levels instead of the white it was given, and both lights end
// at (-10,10,10).
TEST_F(GLViewTest, DefaultStateReadsBackFromGL) {
  SetupLight(0, Vec3Make(1, 2, 3), Vec3Make(0.1f, 0.2f, 0.3f));
  SetupLight(1, Vec3Make(1, 2, 3), Vec3Make(1, 1, 1));
  SetDefaultGLState();
  for (GLenum Cap : {GL_DEPTH_TEST, GL_CULL_FACE, GL_LIGHT0, GL_LIGHTING, GL_NORMALIZE, GL_COLOR_MATERIAL})
    EXPECT_TRUE(glIsEnabled(Cap)) << std::hex << Cap;
  EXPECT_FALSE(glIsEnabled(GL_LIGHT1));

  // Compares only as many components as Want lists.
  auto ExpectLight = [](GLenum Light, GLenum Param, std::initializer_list<float> Want) {
    GLfloat V[4];
    glGetLightfv(Light, Param, V);
    int I = 0;
    for (float W : Want) EXPECT_FLOAT_EQ(V[I++], W) << std::hex << Light << " " << Param;
  };
  ExpectLight(GL_LIGHT0, GL_AMBIENT, {0.5f, 0.5f, 0.5f, 1});
  ExpectLight(GL_LIGHT0, GL_DIFFUSE, {0.6f, 0.6f, 0.6f, 1});
  ExpectLight(GL_LIGHT0, GL_SPECULAR, {0.9f, 0.9f, 0.9f, 1});
  ExpectLight(GL_LIGHT0, GL_POSITION, {-10, 10, 10, 1});
  ExpectLight(GL_LIGHT1, GL_AMBIENT, {0.2f, 0.2f, 0.2f, 1});
  ExpectLight(GL_LIGHT1, GL_DIFFUSE, {0.28f, 0.28f, 0.28f, 1});
  ExpectLight(GL_LIGHT1, GL_SPECULAR, {0.4f, 0.4f, 0.4f, 1});
  ExpectLight(GL_LIGHT1, GL_POSITION, {-10, 10, 10, 1});

  GLfloat Spec[4], Shine;
  glGetMaterialfv(GL_FRONT, GL_SPECULAR, Spec);
  glGetMaterialfv(GL_FRONT, GL_SHININESS, &Shine);
  EXPECT_FLOAT_EQ(Spec[0], 0.75f);
  EXPECT_FLOAT_EQ(Shine, 7.0f);
  GLint Value;
  glGetIntegerv(GL_SHADE_MODEL, &Value);
  EXPECT_EQ(Value, GL_SMOOTH);
  glGetIntegerv(GL_DEPTH_FUNC, &Value);
  EXPECT_EQ(Value, GL_LEQUAL);
  for (GLenum Hint : {GL_PERSPECTIVE_CORRECTION_HINT, GL_LINE_SMOOTH_HINT, GL_POLYGON_SMOOTH_HINT,
                      GL_POINT_SMOOTH_HINT, GL_FOG_HINT}) {
    glGetIntegerv(Hint, &Value);
    EXPECT_EQ(Value, GL_NICEST) << std::hex << Hint;
  }
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Indices 9 and -1 select light 0. GL stores a light position in eye coordinates using the
// modelview current at the call, so after the translation by -5 the given z of 3 reads back as -2.
// The cutoff of 180 means no spotlight.
TEST_F(GLViewTest, SetupLightChoosesTheLightAndTransformsItsPosition) {
  struct TCase {
    int Index;
    GLenum Light;
  } Cases[] = {{7, GL_LIGHT7}, {9, GL_LIGHT0}, {-1, GL_LIGHT0}, {3, GL_LIGHT3}};
  for (const TCase& C : Cases) {
    // Lighting and the light are switched off and the modelview reset first, so the checks show
    // SetupLight enabling both and the position using only this case's translation.
    glDisable(GL_LIGHTING);
    glDisable(C.Light);
    glLoadIdentity();
    glTranslatef(0, 0, -5);
    SetupLight(C.Index, Vec3Make(1, 2, 3), Vec3Make(0.1f, 0.2f, 0.3f));
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    EXPECT_TRUE(glIsEnabled(C.Light)) << C.Index;
    GLfloat V[4], Cut;
    glGetLightfv(C.Light, GL_DIFFUSE, V);
    EXPECT_FLOAT_EQ(V[2], 0.3f);
    glGetLightfv(C.Light, GL_AMBIENT, V);
    EXPECT_FLOAT_EQ(V[0], 0.5f);
    glGetLightfv(C.Light, GL_POSITION, V);
    EXPECT_FLOAT_EQ(V[2], -2.0f) << "eye position";
    glGetLightfv(C.Light, GL_SPOT_CUTOFF, &Cut);
    EXPECT_FLOAT_EQ(Cut, 180.0f);
  }
}

TEST_F(GLViewTest, FogAndClear) {
  // The colour arguments become the fog colour with alpha 1; the density and the GL_EXP mode are
  // read back as they are.
  SetFog(0.5f, 0.62f, 0.7f);
  EXPECT_TRUE(glIsEnabled(GL_FOG));
  GLfloat Density, Color[4];
  GLint Mode;
  glGetFloatv(GL_FOG_DENSITY, &Density);
  glGetFloatv(GL_FOG_COLOR, Color);
  glGetIntegerv(GL_FOG_MODE, &Mode);
  EXPECT_FLOAT_EQ(Density, 0.0125f);
  EXPECT_EQ(Mode, GL_EXP);
  EXPECT_FLOAT_EQ(Color[1], 0.62f);
  EXPECT_FLOAT_EQ(Color[3], 1.0f);

  glClearColor(0, 1, 0, 1);
  glClearStencil(3);
  glClearDepth(0.25);
  // ClearGL uses the clear values set just before it, so the pixel reads green and the stencil
  // reads 3.
  ClearGL();
  EXPECT_EQ(GL->Pixel(10, 10), 0x00FF00u);
  GLint Stencil = 0;
  glReadPixels(5, 5, 1, 1, GL_STENCIL_INDEX, GL_INT, &Stencil);
  EXPECT_EQ(Stencil, 3);
}

// The unit quad faces the viewer, so it survives back-face culling.
TEST_F(GLViewTest, UnitQuadAndWireCubeDrawWhereExpected) {
  // Culling is on while the quad draws, so a red centre proves it faces the viewer; the scale of
  // 0.5 keeps the corner pixel black.
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glEnable(GL_CULL_FACE);
  glColor3f(1, 0, 0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glScalef(0.5f, 0.5f, 0.5f);
  DrawUnitQuad();
  EXPECT_EQ(GL->Pixel(32, 32), 0xFF0000u);
  EXPECT_EQ(GL->Pixel(4, 4), 0x000000u);

  glClear(GL_COLOR_BUFFER_BIT);
  glDisable(GL_CULL_FACE);
  glLoadIdentity();
  glScalef(0.55f, 0.55f, 0.55f);  // edges at pixel 14.4 and 49.6
  DrawWireCube();
  EXPECT_EQ(GL->Pixel(32, 32), 0x000000u) << "outlines only";
  // Pixel 14 spans 14 to 15 and holds the edge at 14.4; pixel 49 holds the edge at 49.6.
  EXPECT_EQ(GL->Pixel(14, 32), 0xFF0000u) << "left edge";
  EXPECT_EQ(GL->Pixel(32, 14), 0xFF0000u) << "bottom edge";
  EXPECT_EQ(GL->Pixel(49, 40), 0xFF0000u) << "right edge";
}

// Depth 3 is the base matrix plus two open pushes. MaxPushDepth 2 is the highest number of open
// pushes, reached after the first two pushes and again after the third. The two pops afterwards
// return GL's stack to its base before the counters are zeroed.
TEST_F(GLViewTest, CountedMatrixStack) {
  ResetMatrixCounters();
  glMatrixMode(GL_MODELVIEW);
  CountedPushMatrix();
  CountedPushMatrix();
  CountedPopMatrix();
  CountedPushMatrix();
  GLint Depth = 0;
  glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &Depth);
  EXPECT_EQ(Depth, 3);
  EXPECT_EQ(PushCount, 3);
  EXPECT_EQ(PopCount, 1);
  EXPECT_EQ(MaxPushDepth, 2);
  CountedPopMatrix();
  CountedPopMatrix();
  ResetMatrixCounters();
  EXPECT_EQ(PushCount + PopCount + MaxPushDepth, 0);
}

TEST_F(GLViewTest, MultiTexCoordUsesTheUnitsOnlyWithMultitexture) {
  // Current texture coordinates are kept per unit, so the function switches to the unit to read
  // them and then back to unit 0.
  auto CoordsOfUnit = [](GLenum Unit) {
    GLBinding.ActiveTextureARB(Unit);
    GLfloat C[4];
    glGetFloatv(GL_CURRENT_TEXTURE_COORDS, C);
    GLBinding.ActiveTextureARB(GL_TEXTURE0_ARB);
    return std::make_pair(C[0], C[1]);
  };
  TTestGLHost Host(GL);
  InitGL(&Host, 64, 64);  // the driver's own strings: multitexture present
  ASSERT_TRUE(GLBinding.ARB_multitexture);
  MultiTexCoord2f(GL_TEXTURE0_ARB, 0.1f, 0.2f);
  MultiTexCoord2f(GL_TEXTURE1_ARB, 0.3f, 0.4f);
  EXPECT_EQ(CoordsOfUnit(GL_TEXTURE0_ARB), std::make_pair(0.1f, 0.2f));
  EXPECT_EQ(CoordsOfUnit(GL_TEXTURE1_ARB), std::make_pair(0.3f, 0.4f));
  // Saved here and put back after the second InitGL, so the per-unit reads still work once the
  // binding no longer reports multitexture.
  const PFNGLACTIVETEXTUREARBPROC Active = GLBinding.ActiveTextureARB;
  ResetGLViewUnit();

  // Without the extension the second call decides unit 0's coordinate.
  TTestGLHost Plain(GL);
  Plain.UseFakeStrings("2.1", "GL_EXT_texture");
  InitGL(&Plain, 64, 64);
  ASSERT_FALSE(GLBinding.ARB_multitexture);
  EXPECT_EQ(GLBinding.MultiTexCoord2fARB, nullptr);
  MultiTexCoord2f(GL_TEXTURE0_ARB, 0.5f, 0.6f);
  MultiTexCoord2f(GL_TEXTURE1_ARB, 0.7f, 0.8f);
  GLBinding.ActiveTextureARB = Active;
  EXPECT_EQ(CoordsOfUnit(GL_TEXTURE0_ARB), std::make_pair(0.7f, 0.8f));
  // Unit 1 still holds 0.3 and 0.4 from the first half, since the same context is used throughout.
  EXPECT_EQ(CoordsOfUnit(GL_TEXTURE1_ARB), std::make_pair(0.3f, 0.4f));
}

TEST_F(GLViewTest, InitGLStoresTheInitialMatricesAndReadsTheExtensions) {
  // Filled with 9 first, so reading 1 and 0 proves InitGL stored the identity modelview.
  for (double& V : PickModelview) V = 9;
  TTestGLHost Host(GL);
  InitGL(&Host, 64, 64);
  EXPECT_EQ(PickModelview[0], 1.0);
  EXPECT_EQ(PickModelview[1], 0.0);
  EXPECT_EQ(PickViewport[2], 64);
  EXPECT_TRUE(HasGLExtension("GL_ARB_multitexture"));
  EXPECT_FALSE(HasGLExtension("GL_NV_register_combiners"));
  EXPECT_FALSE(SwapControlAvailable);
  EXPECT_FALSE(GLVersion.empty());
}

// --- Picking with known matrices (gluUnProject needs no context) ---

namespace {

// Column-major matrices as GL keeps them.
void Perspective(double Fov, double Aspect, double Near, double Far, double* M) {
  // F is the cotangent of half the field of view; entry 11 of -1 puts the eye-space -z into w for
  // the perspective divide.
  const double F = 1.0 / std::tan(Fov * M_PI / 360.0);
  for (int I = 0; I < 16; ++I) M[I] = 0;
  M[0] = F / Aspect;
  M[5] = F;
  M[10] = (Far + Near) / (Near - Far);
  M[11] = -1;
  M[14] = 2 * Far * Near / (Near - Far);
}

// The view of an eye at Eye looking at Centre with Up, as gluLookAt builds it.
void LookAt(TVector3f Eye, TVector3f Centre, TVector3f Up, double* M) {
  // Forward F, side S = F × Up and true up U = S × F form the rotation rows, which R lists column
  // by column. The last column is that rotation applied to -Eye, so the third entry is +F·Eye
  // because that row holds -F.
  TVector3f F{Centre.X - Eye.X, Centre.Y - Eye.Y, Centre.Z - Eye.Z};
  Vec3Normalize(F);
  TVector3f S{F.Y * Up.Z - F.Z * Up.Y, F.Z * Up.X - F.X * Up.Z, F.X * Up.Y - F.Y * Up.X};
  Vec3Normalize(S);
  const TVector3f U{S.Y * F.Z - S.Z * F.Y, S.Z * F.X - S.X * F.Z, S.X * F.Y - S.Y * F.X};
  const double R[16] = {S.X, U.X, -F.X, 0, S.Y, U.Y, -F.Y, 0, S.Z, U.Z, -F.Z, 0, 0, 0, 0, 1};
  for (int I = 0; I < 16; ++I) M[I] = R[I];
  M[12] = -(S.X * Eye.X + S.Y * Eye.Y + S.Z * Eye.Z);
  M[13] = -(U.X * Eye.X + U.Y * Eye.Y + U.Z * Eye.Z);
  M[14] = F.X * Eye.X + F.Y * Eye.Y + F.Z * Eye.Z;
}

// Writes the pick matrices, viewport and main size straight into the globals, so the picking tests
// below need no context.
void SetPickView(TVector3f Eye, TVector3f Centre, TVector3f Up, int W, int H) {
  Perspective(45, double(W) / H, 0.1, 1000, PickProjection);
  LookAt(Eye, Centre, Up, PickModelview);
  PickViewport[0] = PickViewport[1] = 0;
  PickViewport[2] = W;
  PickViewport[3] = H;
  MainWidth = W;
  MainHeight = H;
}

}  // namespace

TEST(Picking, StraightDownHitsThePointBelowTheCamera) {
  // The eye at (3,10,4) looks straight down with up along -z, so screen right is +x and screen
  // down is +z. The centre pixel (100,50) of 200×100 lands below the eye on y = 2.
  SetPickView({3, 10, 4}, {3, 0, 4}, {0, 0, -1}, 200, 100);
  const auto P = PickOnPlane(100, 50, 2.0f);
  ASSERT_TRUE(P.has_value());
  EXPECT_NEAR(P->X, 3, 1e-3);
  EXPECT_NEAR(P->Z, 4, 1e-3);
  EXPECT_EQ(P->Y, 2.0f);
  // A point right of the centre lands at larger x, one below it at larger z.
  EXPECT_GT(PickOnPlane(150, 50, 0)->X, 3.5f);
  EXPECT_GT(PickOnPlane(100, 90, 0)->Z, 4.5f);
}

TEST(Picking, SlantedViewHitsTheTarget) {
  // The centre ray follows the view direction from (0,10,10) toward (2,0,-1), and that target lies
  // on y = 0, so the target itself is hit.
  SetPickView({0, 10, 10}, {2, 0, -1}, {0, 1, 0}, 320, 240);
  const auto P = PickOnPlane(160, 120, 0);
  ASSERT_TRUE(P.has_value());
  EXPECT_NEAR(P->X, 2, 1e-2);
  EXPECT_NEAR(P->Z, -1, 1e-2);
  EXPECT_EQ(P->Y, 0.0f);
}

TEST(Picking, RayParallelToThePlaneGivesTheMidPointNearTheEye) {
  // The eye looks along -z at height 5, so the centre ray never meets y = 0. PickOnPlane then
  // takes the midpoint of the points unprojected at window depths 0 and -1, with Y set to the
  // plane height.
  SetPickView({1, 5, 2}, {1, 5, -10}, {0, 1, 0}, 100, 100);
  const auto P = PickOnPlane(50, 50, 0);
  ASSERT_TRUE(P.has_value());
  const TVector3f P0 = UnProjectPoint(50, 50, 0), P1 = UnProjectPoint(50, 50, -1);
  EXPECT_FLOAT_EQ(P->X, (P0.X + P1.X) / 2);
  EXPECT_FLOAT_EQ(P->Z, (P0.Z + P1.Z) / 2);
  EXPECT_EQ(P->Y, 0.0f);
  EXPECT_NEAR(P->Z, 2, 0.2);
}

TEST(Picking, WindowYIsFlippedAtBothEdges) {
  SetPickView({0, 0, 5}, {0, 0, 0}, {0, 1, 0}, 80, 60);
  const GLint V[4] = {0, 0, 80, 60};
  // Picking counts y from the top of the window and GL from the bottom, so y 0 must unproject like
  // window y 60, and y 60 like window y 0.
  for (const auto& [Y, WindowY] : {std::pair{0.0f, 60.0}, std::pair{60.0f, 0.0}}) {
    double X = 0, WY = 0, Z = 0;
    ASSERT_TRUE(gluUnProject(20, WindowY, 0.5, PickModelview, PickProjection, V, &X, &WY, &Z));
    const TVector3f P = UnProjectPoint(20, Y, 0.5f);
    EXPECT_FLOAT_EQ(P.X, float(X));
    EXPECT_FLOAT_EQ(P.Y, float(WY));
    EXPECT_FLOAT_EQ(P.Z, float(Z));
  }
  EXPECT_GT(UnProjectPoint(40, 0, 0.5f).Y, 0.0f) << "the top edge is up in the world";
}

TEST(Picking, FailedUnprojectionGivesNoPoint) {
  SetPickView({0, 10, 0}, {0, 0, 0}, {0, 0, -1}, 100, 100);
  for (double& V : PickModelview) V = 0;  // singular: nothing can be unprojected
  // On that failure PickOnPlane gives no value and UnProjectPoint a default-constructed vector.
  EXPECT_FALSE(PickOnPlane(50, 50, 0).has_value());
  EXPECT_EQ(UnProjectPoint(50, 50, 0), TVector3f{});
}

// SetPerspective resets the modelview, and gluLookAt then places the eye at (5,8,5) looking at
// (5,0,1). StoreMatrices copies GL's matrices and viewport into the pick globals, so the centre
// pixel picks (5,0,1).
TEST_F(GLViewTest, PickingThroughARealProjection) {
  TTestGLHost Host(GL);
  InitGL(&Host, 64, 64);
  SetPerspective(64, 64, 60);
  gluLookAt(5, 8, 5, 5, 0, 1, 0, 1, 0);
  glTranslatef(0, 0, 0);
  StoreMatrices();
  EXPECT_EQ(PickViewport[2], 64);
  const auto P = PickOnPlane(32, 32, 0);
  ASSERT_TRUE(P.has_value());
  EXPECT_NEAR(P->X, 5, 1e-2);
  EXPECT_NEAR(P->Z, 1, 1e-2);

  // Drawing a marker at the picked point lights the pixel under the pick.
  const auto Q = PickOnPlane(12, 20, 0);
  ASSERT_TRUE(Q.has_value());
  // Lighting and depth testing are off, so the point is plain white and cannot be hidden; a size
  // of 3 still covers the pixel if its projected position rounds slightly off.
  glDisable(GL_LIGHTING);
  glDisable(GL_DEPTH_TEST);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glPointSize(3);
  glColor3f(1, 1, 1);
  glBegin(GL_POINTS);
  glVertex3f(Q->X, Q->Y, Q->Z);
  glEnd();
  // GL counts pixel rows from the bottom and picking counts from the top, hence row 64 - 20.
  EXPECT_EQ(GL->Pixel(12, 64 - 20), 0xFFFFFFu);
}
