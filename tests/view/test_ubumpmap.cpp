// Register-combiner bump mapping: the routines on the real driver (which has
// no combiners) and the combiner programs against a recording fake of the six
// entry points.
#include <gtest/gtest.h>

#include <vector>

#include "support/headless_gl.h"
#include "view/gltesthost.h"
#include "view/ubumpmap.h"
#include "view/uglview.h"

namespace {

// One recorded call: its entry-point name and every argument widened to double, so calls of
// different signatures compare through the defaulted ==.
struct TCall {
  std::string Name;
  std::vector<double> Args;
  bool operator==(const TCall&) const = default;
};

// Shared by every fake; the fixture clears it in SetUp and after InitGL, so only the calls under
// test remain.
std::vector<TCall> Calls;

void Rec(const char* Name, std::vector<double> Args) { Calls.push_back({Name, std::move(Args)}); }

// Only the vector's first value is kept.
void APIENTRY FakeParameterfv(GLenum P, const GLfloat* V) { Rec("ParameterfvNV", {double(P), V[0]}); }
void APIENTRY FakeParameterf(GLenum P, GLfloat V) { Rec("ParameterfNV", {double(P), V}); }
void APIENTRY FakeParameteri(GLenum P, GLint V) { Rec("ParameteriNV", {double(P), double(V)}); }
void APIENTRY FakeInput(GLenum Stage, GLenum Portion, GLenum Var, GLenum Input, GLenum Mapping, GLenum Usage) {
  Rec("InputNV", {double(Stage), double(Portion), double(Var), double(Input), double(Mapping), double(Usage)});
}
void APIENTRY FakeOutput(GLenum Stage, GLenum Portion, GLenum Ab, GLenum Cd, GLenum Sum, GLenum Scale, GLenum Bias,
                         GLboolean AbDot, GLboolean CdDot, GLboolean Mux) {
  Rec("OutputNV", {double(Stage), double(Portion), double(Ab), double(Cd), double(Sum), double(Scale), double(Bias),
                   double(AbDot), double(CdDot), double(Mux)});
}
void APIENTRY FakeFinal(GLenum Var, GLenum Input, GLenum Mapping, GLenum Usage) {
  Rec("FinalNV", {double(Var), double(Input), double(Mapping), double(Usage)});
}
// Records, then switches the driver's unit, so the bindings can be read back.
void APIENTRY FakeActiveTexture(GLenum Unit) {
  Rec("ActiveTextureARB", {double(Unit)});
  // Looked up on the first call and kept in a static, so later calls go straight to the real
  // glActiveTexture after recording.
  static const auto Real = reinterpret_cast<PFNGLACTIVETEXTUREPROC>(eglGetProcAddress("glActiveTexture"));
  Real(Unit);
}

// The builders produce exactly what the fakes record, so the expected programs read like the calls
// themselves.
TCall In(GLenum Stage, GLenum Portion, GLenum Var, GLenum Input, GLenum Mapping, GLenum Usage) {
  return {"InputNV", {double(Stage), double(Portion), double(Var), double(Input), double(Mapping), double(Usage)}};
}
// Out fixes the CD and sum outputs to GL_DISCARD_NV and the CD-dot and mux flags to false; only
// the AB output, scale, bias and AB-dot vary.
TCall Out(GLenum Stage, GLenum Portion, GLenum Ab, GLenum Scale, GLenum Bias, bool Dot) {
  return {"OutputNV", {double(Stage), double(Portion), double(Ab), double(GL_DISCARD_NV), double(GL_DISCARD_NV),
                       double(Scale), double(Bias), double(Dot), 0, 0}};
}
// Fin always uses the unsigned identity mapping; usage defaults to RGB.
TCall Fin(GLenum Var, GLenum Input, GLenum Usage = GL_RGB) {
  return {"FinalNV", {double(Var), double(Input), double(GL_UNSIGNED_IDENTITY_NV), double(Usage)}};
}
TCall Num(int N) { return {"ParameteriNV", {double(GL_NUM_GENERAL_COMBINERS_NV), double(N)}}; }

// Combiner 0, RGB: dot product of texture 1 and the primary colour, both expanded from [0, 1] to
// [-1, 1], into spare 0.
const TCall KDot[] = {
    In(GL_COMBINER0_NV, GL_RGB, GL_VARIABLE_A_NV, GL_TEXTURE1_ARB, GL_EXPAND_NORMAL_NV, GL_RGB),
    In(GL_COMBINER0_NV, GL_RGB, GL_VARIABLE_B_NV, GL_PRIMARY_COLOR_NV, GL_EXPAND_NORMAL_NV, GL_RGB),
    Out(GL_COMBINER0_NV, GL_RGB, GL_SPARE0_NV, GL_NONE, GL_NONE, true)};
// Combiner 0, alpha: texture 1's alpha times inverted zero, which is one, into spare 1.
const TCall KAlpha[] = {
    In(GL_COMBINER0_NV, GL_ALPHA, GL_VARIABLE_A_NV, GL_TEXTURE1_ARB, GL_UNSIGNED_IDENTITY_NV, GL_ALPHA),
    In(GL_COMBINER0_NV, GL_ALPHA, GL_VARIABLE_B_NV, GL_ZERO, GL_UNSIGNED_INVERT_NV, GL_ALPHA),
    Out(GL_COMBINER0_NV, GL_ALPHA, GL_SPARE1_NV, GL_NONE, GL_NONE, false)};
// Combiner 1 takes spare 0 as both A and B.
const TCall KSecondInputs[] = {
    In(GL_COMBINER1_NV, GL_RGB, GL_VARIABLE_A_NV, GL_SPARE0_NV, GL_UNSIGNED_IDENTITY_NV, GL_RGB),
    In(GL_COMBINER1_NV, GL_RGB, GL_VARIABLE_B_NV, GL_SPARE0_NV, GL_UNSIGNED_IDENTITY_NV, GL_RGB)};

std::vector<TCall> Join(std::initializer_list<std::vector<TCall>> Parts) {
  std::vector<TCall> All;
  for (const auto& P : Parts) All.insert(All.end(), P.begin(), P.end());
  return All;
}
std::vector<TCall> V(const TCall* B, const TCall* E) { return {B, E}; }

// Mode 0 uses one general combiner and a final stage of spare 0 times texture 0. Modes 1, 11, 2
// and 3 use two and differ in combiner 1's output: a plain product, the same scaled by one half, a
// dot product, or a dot product biased by minus one half; for 2 and 3 the final D becomes E times
// F, both spare 1.
std::vector<TCall> ExpectedProgram(int Mode) {
  const auto Dot = V(std::begin(KDot), std::end(KDot));
  const auto Alpha = V(std::begin(KAlpha), std::end(KAlpha));
  const auto Second = V(std::begin(KSecondInputs), std::end(KSecondInputs));
  if (Mode == 0)
    return Join({{Num(1)},
                 Dot,
                 {Fin(GL_VARIABLE_A_NV, GL_SPARE0_NV), Fin(GL_VARIABLE_B_NV, GL_TEXTURE0_ARB),
                  Fin(GL_VARIABLE_C_NV, GL_ZERO), Fin(GL_VARIABLE_D_NV, GL_ZERO), Fin(GL_VARIABLE_E_NV, GL_ZERO),
                  Fin(GL_VARIABLE_F_NV, GL_ZERO)}});
  const std::vector<TCall> FinalABC = {Fin(GL_VARIABLE_A_NV, GL_SPARE0_NV), Fin(GL_VARIABLE_B_NV, GL_TEXTURE1_ARB),
                                       Fin(GL_VARIABLE_C_NV, GL_ZERO)};
  const std::vector<TCall> FinalSum = {Fin(GL_VARIABLE_D_NV, GL_SPARE1_NV), Fin(GL_VARIABLE_E_NV, GL_ZERO),
                                       Fin(GL_VARIABLE_F_NV, GL_ZERO)};
  switch (Mode) {
    case 1:
      return Join({{Num(2)}, Dot, Second, {Out(GL_COMBINER1_NV, GL_RGB, GL_SPARE1_NV, GL_NONE, GL_NONE, false)},
                   Alpha, FinalABC, FinalSum});
    case 11:
      return Join({{Num(2)}, Dot, Second,
                   {Out(GL_COMBINER1_NV, GL_RGB, GL_SPARE1_NV, GL_SCALE_BY_ONE_HALF_NV, GL_NONE, false)}, Alpha,
                   FinalABC, FinalSum});
    case 2:
      return Join({{Num(2)}, Dot, Second, {Out(GL_COMBINER1_NV, GL_RGB, GL_SPARE1_NV, GL_NONE, GL_NONE, true)},
                   Alpha, FinalABC,
                   {Fin(GL_VARIABLE_D_NV, GL_E_TIMES_F_NV), Fin(GL_VARIABLE_E_NV, GL_SPARE1_NV),
                    Fin(GL_VARIABLE_F_NV, GL_SPARE1_NV)}});
    // Mode 3 issues the alpha setup twice, before and after combiner 1's output, and reads the
    // final F as alpha.
    default:  // 3
      return Join({{Num(2)}, Dot, Second, Alpha,
                   {Out(GL_COMBINER1_NV, GL_RGB, GL_SPARE1_NV, GL_NONE, GL_BIAS_BY_NEGATIVE_ONE_HALF_NV, true)},
                   Alpha, FinalABC,
                   {Fin(GL_VARIABLE_D_NV, GL_E_TIMES_F_NV), Fin(GL_VARIABLE_E_NV, GL_SPARE1_NV),
                    Fin(GL_VARIABLE_F_NV, GL_SPARE1_NV, GL_ALPHA)}});
  }
}

class BumpMapTest : public HeadlessGLTest {
protected:
  void SetUp() override {
    HeadlessGLTest::SetUp();
    // Resetting the view unit first and last keeps one test's state out of the next.
    ResetGLViewUnit();
    Calls.clear();
    CombinerMode = 0;
  }
  void TearDown() override {
    ResetGLViewUnit();
    HeadlessGLTest::TearDown();
  }
  // A context whose extension string names the combiners, with the recording
  // fakes behind their entry points.
  void InitWithCombiners(TTestGLHost& Host) {
    // The version and extension strings are faked so InitGL finds the combiners, while the real
    // driver does everything else.
    Host.UseFakeStrings("2.1", "GL_ARB_multitexture GL_NV_register_combiners");
    Host.Fakes["glCombinerParameterfvNV"] = reinterpret_cast<void*>(&FakeParameterfv);
    Host.Fakes["glCombinerParameterfNV"] = reinterpret_cast<void*>(&FakeParameterf);
    Host.Fakes["glCombinerParameteriNV"] = reinterpret_cast<void*>(&FakeParameteri);
    Host.Fakes["glCombinerInputNV"] = reinterpret_cast<void*>(&FakeInput);
    Host.Fakes["glCombinerOutputNV"] = reinterpret_cast<void*>(&FakeOutput);
    Host.Fakes["glFinalCombinerInputNV"] = reinterpret_cast<void*>(&FakeFinal);
    Host.Fakes["glActiveTextureARB"] = reinterpret_cast<void*>(&FakeActiveTexture);
    InitGL(&Host, 64, 64);
    // Calls made during initialisation are dropped.
    Calls.clear();
  }
};

}  // namespace

TEST_F(BumpMapTest, CombinerProgramsCallByCall) {
  TTestGLHost Host(GL);
  InitWithCombiners(Host);
  for (int Mode : {0, 1, 11, 2, 3}) {
    Calls.clear();
    ASSERT_TRUE(SetCombinerMode(Mode));
    SetupCombiners();
    const auto Want = ExpectedProgram(Mode);
    // The sizes are compared first, and fatally, so the loop below indexes both vectors in range.
    ASSERT_EQ(Calls.size(), Want.size()) << "mode " << Mode;
    for (size_t I = 0; I < Want.size(); ++I)
      EXPECT_EQ(Calls[I], Want[I]) << "mode " << Mode << ", call " << I << " " << Calls[I].Name;
  }
}

TEST_F(BumpMapTest, UnknownModeIsStoredAndLoadsNothing) {
  TTestGLHost Host(GL);
  InitWithCombiners(Host);
  // Mode 5 has no program: it is still accepted and stored, but SetupCombiners then issues no
  // call.
  EXPECT_TRUE(SetCombinerMode(5));
  EXPECT_EQ(CombinerMode, 5);
  SetupCombiners();
  EXPECT_TRUE(Calls.empty());
}

TEST_F(BumpMapTest, SwitchesAndBindingsUseBothUnitsAndLeaveUnitZeroActive) {
  TTestGLHost Host(GL);
  InitWithCombiners(Host);
  GLuint Tex[2];
  glGenTextures(2, Tex);
  // OnUnit switches through GLBinding, which reaches the recording fake, so these reads add to
  // Calls; Calls is checked before any of them.
  auto OnUnit = [](GLenum Unit, auto Read) {
    GLBinding.ActiveTextureARB(Unit);
    const auto R = Read();
    GLBinding.ActiveTextureARB(GL_TEXTURE0_ARB);
    return R;
  };
  auto Binding = [] {
    GLint B = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &B);
    return GLuint(B);
  };
  auto Enabled = [] { return bool(glIsEnabled(GL_TEXTURE_2D)); };
  EnableBumpCombiners();
  BindBumpTextures(Tex[0], Tex[1]);
  // Enabling and binding each switch to unit 1 and back, four switches in all, ending on unit 0.
  const std::vector<TCall> Want = {{"ActiveTextureARB", {double(GL_TEXTURE1_ARB)}},
                                   {"ActiveTextureARB", {double(GL_TEXTURE0_ARB)}},
                                   {"ActiveTextureARB", {double(GL_TEXTURE1_ARB)}},
                                   {"ActiveTextureARB", {double(GL_TEXTURE0_ARB)}}};
  EXPECT_EQ(Calls, Want) << "unit 0 is left active";
  EXPECT_EQ(OnUnit(GL_TEXTURE0_ARB, Binding), Tex[0]);
  EXPECT_EQ(OnUnit(GL_TEXTURE1_ARB, Binding), Tex[1]);
  EXPECT_TRUE(OnUnit(GL_TEXTURE0_ARB, Enabled));
  EXPECT_TRUE(OnUnit(GL_TEXTURE1_ARB, Enabled));
  // The light colour becomes the current colour; its green part is read back.
  SetBumpLightColor(0.5f, 0.75f, 1.0f);
  GLfloat C[4];
  glGetFloatv(GL_CURRENT_COLOR, C);
  EXPECT_FLOAT_EQ(C[1], 0.75f);
  // Disabling turns 2D texturing off on both units.
  DisableBumpCombiners();
  EXPECT_FALSE(OnUnit(GL_TEXTURE0_ARB, Enabled));
  EXPECT_FALSE(OnUnit(GL_TEXTURE1_ARB, Enabled));
  glDeleteTextures(2, Tex);
  while (glGetError() != GL_NO_ERROR) {
  }  // the driver rejects the combiner enable it does not know
}

TEST_F(BumpMapTest, EntryPointsAreLookedUpOncePerContextNotPerFace) {
  TTestGLHost Host(GL);
  InitWithCombiners(Host);
  // Two hundred binds, one per face, must cost a single lookup of the entry points.
  for (int Face = 0; Face < 200; ++Face) BindBumpTextures(1, 2);
  EXPECT_EQ(Host.Lookups["glCombinerInputNV"], 1);
  SelectGLContext(0);  // another selection may be another context
  BindBumpTextures(1, 2);
  // After a context is selected the lookups run again, so the count rises to 2.
  EXPECT_EQ(Host.Lookups["glCombinerInputNV"], 2);
}

// Mesa offers no combiners: every routine does nothing there.
TEST_F(BumpMapTest, WithoutTheExtensionEveryRoutineDoesNothing) {
  TTestGLHost Host(GL);
  // The driver's own strings, without the combiner extension.
  InitGL(&Host, 64, 64);
  ASSERT_FALSE(GLBinding.NV_register_combiners);
  EXPECT_FALSE(CombinersAvailable());
  EXPECT_FALSE(SetCombinerMode(5));
  // A refused mode is not stored.
  EXPECT_EQ(CombinerMode, 0);
  // A known colour shows later that SetBumpLightColor changed nothing.
  glColor3f(0.25f, 0.25f, 0.25f);
  EnableBumpCombiners();
  BindBumpTextures(7, 8);
  SetBumpLightColor(1, 1, 1);
  SetupCombiners();
  DisableBumpCombiners();
  GLint Bound = -1;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &Bound);
  EXPECT_EQ(Bound, 0);
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
  GLfloat C[4];
  glGetFloatv(GL_CURRENT_COLOR, C);
  EXPECT_FLOAT_EQ(C[0], 0.25f);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  EXPECT_EQ(Host.Lookups.count("glCombinerInputNV"), 0u) << "no lookup without the extension";

  // A pointer alone does not make the combiners available.
  TTestGLHost Faked(GL);
  Faked.Fakes["glCombinerParameteriNV"] = reinterpret_cast<void*>(&FakeParameteri);
  // Reset first so nothing from the previous InitGL carries over.
  ResetGLViewUnit();
  InitGL(&Faked, 64, 64);
  EXPECT_FALSE(CombinersAvailable());
}
