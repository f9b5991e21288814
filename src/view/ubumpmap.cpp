// The register-combiner entry points, the availability test and the combiner
// programs of the bump pass.
#include "view/ubumpmap.h"

#include "view/ugldraw.h"
#include "view/uglview.h"

// Filled in by LoadRegisterCombinerProcs. All entry points are null before the first lookup and
// after a lookup on a context without the extension.
TCombinerProcs CombinerProcs;
// Only SetupCombiners reads this, so a new mode takes effect at the next SetupCombiners call.
int32_t CombinerMode = 0;

namespace {

// Generation of the binding the procs were looked up for; the binding's
// generation starts above 0 once a context was made current.
uint32_t ProcsGeneration = 0;
// Kept apart from the generation check so that the first call still does a lookup while the
// binding's generation equals the initial 0.
bool ProcsLooked = false;

template <typename T>
T Lookup(const char* Name) {
  // Casts the untyped address returned by the binding to the typed entry point; a null address
  // stays null.
  return reinterpret_cast<T>(GLBinding.GetProcAddress(Name));
}

// Combiner 0 RGB: A = bump normal (unit 1), B = light (primary colour), both
// expanded to [-1, 1]; A.B into SPARE0.
void LoadDotProductStage(const TCombinerProcs& P) {
  // With the dot product set, SPARE0 gets the same scalar N . L in all three components; the
  // expansion maps a stored value v in 0..1 to 2v - 1.
  P.CombinerInputNV(GL_COMBINER0_NV, GL_RGB, GL_VARIABLE_A_NV, GL_TEXTURE1_ARB, GL_EXPAND_NORMAL_NV, GL_RGB);
  P.CombinerInputNV(GL_COMBINER0_NV, GL_RGB, GL_VARIABLE_B_NV, GL_PRIMARY_COLOR_NV, GL_EXPAND_NORMAL_NV, GL_RGB);
  P.CombinerOutputNV(GL_COMBINER0_NV, GL_RGB, GL_SPARE0_NV, GL_DISCARD_NV, GL_DISCARD_NV, GL_NONE, GL_NONE, GL_TRUE,
                     GL_FALSE, GL_FALSE);
}

// Combiner 0 alpha: the bump texture's alpha times one into SPARE1. One is
// zero inverted, the only way a combiner input can hold the constant 1.
void LoadAlphaStage(const TCombinerProcs& P) {
  P.CombinerInputNV(GL_COMBINER0_NV, GL_ALPHA, GL_VARIABLE_A_NV, GL_TEXTURE1_ARB, GL_UNSIGNED_IDENTITY_NV, GL_ALPHA);
  P.CombinerInputNV(GL_COMBINER0_NV, GL_ALPHA, GL_VARIABLE_B_NV, GL_ZERO, GL_UNSIGNED_INVERT_NV, GL_ALPHA);
  P.CombinerOutputNV(GL_COMBINER0_NV, GL_ALPHA, GL_SPARE1_NV, GL_DISCARD_NV, GL_DISCARD_NV, GL_NONE, GL_NONE,
                     GL_FALSE, GL_FALSE, GL_FALSE);
}

// Feeds Input unchanged to one variable of the final combiner, whose colour result is A x B + (1 -
// A) x C + D.
void Final(const TCombinerProcs& P, GLenum Variable, GLenum Input, GLenum Usage = GL_RGB) {
  P.FinalCombinerInputNV(Variable, Input, GL_UNSIGNED_IDENTITY_NV, Usage);
}

void LoadMode0(const TCombinerProcs& P) {
  // In mode 0, A = SPARE0, B = colour texture and C = D = 0 give (N . L) x colour; E and F are
  // unused but set to zero.
  P.CombinerParameteriNV(GL_NUM_GENERAL_COMBINERS_NV, 1);
  LoadDotProductStage(P);
  Final(P, GL_VARIABLE_A_NV, GL_SPARE0_NV);
  Final(P, GL_VARIABLE_B_NV, GL_TEXTURE0_ARB);
  Final(P, GL_VARIABLE_C_NV, GL_ZERO);
  Final(P, GL_VARIABLE_D_NV, GL_ZERO);
  Final(P, GL_VARIABLE_E_NV, GL_ZERO);
  Final(P, GL_VARIABLE_F_NV, GL_ZERO);
}

// Modes 1, 2, 3 and 11: a second combiner works on SPARE0 x SPARE0.
void LoadTwoStageMode(const TCombinerProcs& P, int Mode) {
  // In combiner 1, modes 2 and 3 take SPARE0 . SPARE0, while modes 1 and 11 take the per-component
  // product; mode 11 is halved and mode 3 is biased by -1/2. The result goes to SPARE1 RGB.
  P.CombinerParameteriNV(GL_NUM_GENERAL_COMBINERS_NV, 2);
  LoadDotProductStage(P);
  P.CombinerInputNV(GL_COMBINER1_NV, GL_RGB, GL_VARIABLE_A_NV, GL_SPARE0_NV, GL_UNSIGNED_IDENTITY_NV, GL_RGB);
  P.CombinerInputNV(GL_COMBINER1_NV, GL_RGB, GL_VARIABLE_B_NV, GL_SPARE0_NV, GL_UNSIGNED_IDENTITY_NV, GL_RGB);
  const bool Dot = Mode == 2 || Mode == 3;
  const GLenum Scale = Mode == 11 ? GL_SCALE_BY_ONE_HALF_NV : GL_NONE;
  const GLenum Bias = Mode == 3 ? GL_BIAS_BY_NEGATIVE_ONE_HALF_NV : GL_NONE;
  if (Mode == 3) LoadAlphaStage(P);
  P.CombinerOutputNV(GL_COMBINER1_NV, GL_RGB, GL_SPARE1_NV, GL_DISCARD_NV, GL_DISCARD_NV, Scale, Bias,
                     Dot ? GL_TRUE : GL_FALSE, GL_FALSE, GL_FALSE);
  LoadAlphaStage(P);
  // The final combiner adds a D term to SPARE0 x bump texture, with C zero. In mode 3, D is SPARE1
  // RGB times SPARE1 alpha, which holds the bump texture's alpha from combiner 0. In mode 2, D is
  // SPARE1 times itself, and in modes 1 and 11 it is SPARE1 itself.
  Final(P, GL_VARIABLE_A_NV, GL_SPARE0_NV);
  Final(P, GL_VARIABLE_B_NV, GL_TEXTURE1_ARB);
  Final(P, GL_VARIABLE_C_NV, GL_ZERO);
  if (Dot) {
    Final(P, GL_VARIABLE_D_NV, GL_E_TIMES_F_NV);
    Final(P, GL_VARIABLE_E_NV, GL_SPARE1_NV);
    Final(P, GL_VARIABLE_F_NV, GL_SPARE1_NV, Mode == 3 ? GL_ALPHA : GL_RGB);
  } else {
    Final(P, GL_VARIABLE_D_NV, GL_SPARE1_NV);
    Final(P, GL_VARIABLE_E_NV, GL_ZERO);
    Final(P, GL_VARIABLE_F_NV, GL_ZERO);
  }
}

}  // namespace

void LoadRegisterCombinerProcs() {
  // Resetting first means a context without the extension ends up with every entry point null,
  // rather than keeping those of an earlier context.
  CombinerProcs = TCombinerProcs();
  // Recorded before the extension test, so that CombinersAvailable does not look up again on every
  // call for a context that lacks the extension.
  ProcsGeneration = GLBinding.Generation;
  ProcsLooked = true;
  if (!GLBinding.NV_register_combiners) return;
  CombinerProcs.CombinerParameterfvNV = Lookup<PFNGLCOMBINERPARAMETERFVNVPROC>("glCombinerParameterfvNV");
  CombinerProcs.CombinerParameterfNV = Lookup<PFNGLCOMBINERPARAMETERFNVPROC>("glCombinerParameterfNV");
  CombinerProcs.CombinerParameteriNV = Lookup<PFNGLCOMBINERPARAMETERINVPROC>("glCombinerParameteriNV");
  CombinerProcs.CombinerInputNV = Lookup<PFNGLCOMBINERINPUTNVPROC>("glCombinerInputNV");
  CombinerProcs.CombinerOutputNV = Lookup<PFNGLCOMBINEROUTPUTNVPROC>("glCombinerOutputNV");
  CombinerProcs.FinalCombinerInputNV = Lookup<PFNGLFINALCOMBINERINPUTNVPROC>("glFinalCombinerInputNV");
}

bool CombinersAvailable() {
  // Looks up again only when no lookup has been done yet or the binding now belongs to another
  // context.
  if (!ProcsLooked || ProcsGeneration != GLBinding.Generation) LoadRegisterCombinerProcs();
  return CombinerProcs.CombinerParameteriNV != nullptr && GLBinding.ActiveTextureARB != nullptr;
}

void EnableBumpCombiners() {
  if (!CombinersAvailable()) return;
  glEnable(GL_REGISTER_COMBINERS_NV);
  // Both units get 2D texturing, and unit 0 is left active so that later texture calls go to the
  // colour texture.
  GLBinding.ActiveTextureARB(GL_TEXTURE1_ARB);
  glEnable(GL_TEXTURE_2D);
  GLBinding.ActiveTextureARB(GL_TEXTURE0_ARB);
  glEnable(GL_TEXTURE_2D);
}

void DisableBumpCombiners() {
  if (!CombinersAvailable()) return;
  GLBinding.ActiveTextureARB(GL_TEXTURE1_ARB);
  glDisable(GL_TEXTURE_2D);
  GLBinding.ActiveTextureARB(GL_TEXTURE0_ARB);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_REGISTER_COMBINERS_NV);
}

void SetBumpLightColor(float R, float G, float B) {
  if (!CombinersAvailable()) return;
  // Combiner 0 reads the primary colour as the light vector, expanded from 0..1 to -1..1.
  glColor3f(R, G, B);
}

void BindBumpTextures(GLuint Tex0, GLuint Tex1) {
  if (!CombinersAvailable()) return;
  IGLDraw& G = GLDraw();
  // Unit 1 is bound first so that unit 0 ends up active, as after EnableBumpCombiners.
  G.ActiveTexture(GL_TEXTURE1_ARB);
  G.BindTexture(GL_TEXTURE_2D, Tex1);
  G.ActiveTexture(GL_TEXTURE0_ARB);
  G.BindTexture(GL_TEXTURE_2D, Tex0);
}

bool SetCombinerMode(int Mode) {
  if (!CombinersAvailable()) return false;
  // Only stores the mode; nothing is loaded until SetupCombiners is called.
  CombinerMode = Mode;
  return true;
}

void SetupCombiners() {
  if (!CombinersAvailable()) return;
  const TCombinerProcs& P = CombinerProcs;
  // A program needs every entry point it calls; a partial extension loads none.
  if (!P.CombinerInputNV || !P.CombinerOutputNV || !P.FinalCombinerInputNV) return;
  // CombinerParameteriNV has already been checked by CombinersAvailable.
  switch (CombinerMode) {
    case 0:
      LoadMode0(P);
      break;
    case 1:
    case 2:
    case 3:
    case 11:
      LoadTwoStageMode(P, CombinerMode);
      break;
    default:
      break;
  }
}
