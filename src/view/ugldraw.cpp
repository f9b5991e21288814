// The direct GL back end of the drawing interface, the recording one, and the
// capture back end with its replay from vertex arrays.
#include "view/ugldraw.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "raster/uerrors.h"
#include "view/uglview.h"

#ifndef GL_TEXTURE0
// Fallback value for headers that lack the core name; GL_TEXTURE0 + 1 below is then the second
// unit.
#define GL_TEXTURE0 0x84C0
#endif

namespace {
// Made on first use and shared by every thread that installs no back end of its own.
TGLDirect& DirectBackend() {
  static TGLDirect Direct;
  return Direct;
}
// Each thread draws through a back end of its own: a thread that installs
// none draws straight to GL.
thread_local IGLDraw* Current = nullptr;
}  // namespace

// Never fails to return a back end: when none is installed, the shared direct one answers.
IGLDraw& GLDraw() { return Current ? *Current : DirectBackend(); }

// An explicitly installed direct back end also counts as direct.
bool GLDrawIsDirect() { return Current == nullptr || Current == &DirectBackend(); }

// Returns the previous back end so that a caller can put it back when done; passing null returns
// this thread to direct drawing.
IGLDraw* SetGLDraw(IGLDraw* Backend) {
  IGLDraw* Previous = Current;
  Current = Backend;
  return Previous;
}

// ---- direct back end -------------------------------------------------------

TGLDirect::TMultiTexCoord2fFn TGLDirect::FMultiTexCoord = nullptr;
// Entry points set by SetMultiTextureEntryPoints take precedence over GLBinding's in every direct
// call; null leaves the choice to GLBinding.
TGLDirect::TActiveTextureFn TGLDirect::FActiveTexture = nullptr;

void TGLDirect::SetMultiTextureEntryPoints(TMultiTexCoord2fFn MultiTexCoord, TActiveTextureFn Active) {
  FMultiTexCoord = MultiTexCoord;
  FActiveTexture = Active;
}

// True when per-unit coordinates reach GL separately, through the set entry point or through the
// binding's ARB call. TGLCapture and GLRestoreCurrent use it to match what MultiTexCoord2f sends.
bool TGLDirect::SendsUnitsApart() {
  return FMultiTexCoord != nullptr || (GLBinding.ARB_multitexture && GLBinding.MultiTexCoord2fARB != nullptr);
}

// Tells whether ActiveTexture can change units at all; without either entry point that call does
// nothing.
bool TGLDirect::CanSwitchUnits() { return FActiveTexture != nullptr || GLBinding.ActiveTextureARB != nullptr; }

void TGLDirect::Begin(GLenum Mode) { glBegin(Mode); }
void TGLDirect::End() { glEnd(); }
void TGLDirect::Vertex3f(float X, float Y, float Z) { glVertex3f(X, Y, Z); }
void TGLDirect::Normal3f(float X, float Y, float Z) { glNormal3f(X, Y, Z); }
void TGLDirect::TexCoord2f(float U, float V) { glTexCoord2f(U, V); }
// Without an entry point of our own the GL view unit's binding decides: the
// ARB call when the context has multitexturing, else the plain coordinate
// whatever the unit (the last call of a vertex then decides unit 0's value).
void TGLDirect::MultiTexCoord2f(GLenum Unit, float U, float V) {
  if (FMultiTexCoord)
    FMultiTexCoord(Unit, U, V);
  else if (GLBinding.ARB_multitexture && GLBinding.MultiTexCoord2fARB)
    GLBinding.MultiTexCoord2fARB(Unit, U, V);
  else
    glTexCoord2f(U, V);
}
void TGLDirect::Color3f(float R, float G, float B) { glColor3f(R, G, B); }
void TGLDirect::Color4f(float R, float G, float B, float A) { glColor4f(R, G, B, A); }
void TGLDirect::BindTexture(GLenum Target, GLuint Name) { glBindTexture(Target, Name); }
// With neither entry point the call is dropped and the active unit stays as it was.
void TGLDirect::ActiveTexture(GLenum Unit) {
  if (FActiveTexture)
    FActiveTexture(Unit);
  else if (GLBinding.ActiveTextureARB)
    GLBinding.ActiveTextureARB(Unit);
}
void TGLDirect::MatrixMode(GLenum Mode) { glMatrixMode(Mode); }
void TGLDirect::PushMatrix() { glPushMatrix(); }
void TGLDirect::PopMatrix() { glPopMatrix(); }
void TGLDirect::LoadIdentity() { glLoadIdentity(); }
void TGLDirect::Translatef(float X, float Y, float Z) { glTranslatef(X, Y, Z); }
void TGLDirect::Rotatef(float Deg, float X, float Y, float Z) { glRotatef(Deg, X, Y, Z); }
void TGLDirect::Scalef(float X, float Y, float Z) { glScalef(X, Y, Z); }
void TGLDirect::Enable(GLenum Cap) { glEnable(Cap); }
void TGLDirect::Disable(GLenum Cap) { glDisable(Cap); }
void TGLDirect::BlendFunc(GLenum Src, GLenum Dst) { glBlendFunc(Src, Dst); }
void TGLDirect::AlphaFunc(GLenum Func, float Ref) { glAlphaFunc(Func, Ref); }
void TGLDirect::DepthFunc(GLenum Func) { glDepthFunc(Func); }
void TGLDirect::DepthMask(bool Write) { glDepthMask(Write ? GL_TRUE : GL_FALSE); }
void TGLDirect::CullFace(GLenum Mode) { glCullFace(Mode); }
void TGLDirect::FrontFace(GLenum Mode) { glFrontFace(Mode); }
void TGLDirect::ColorMask(bool R, bool G, bool B, bool A) { glColorMask(R, G, B, A); }
void TGLDirect::StencilFunc(GLenum Func, int Ref, GLuint Mask) { glStencilFunc(Func, Ref, Mask); }
void TGLDirect::StencilOp(GLenum Fail, GLenum ZFail, GLenum ZPass) { glStencilOp(Fail, ZFail, ZPass); }
void TGLDirect::LineWidth(float Width) { glLineWidth(Width); }
void TGLDirect::TexEnvi(GLenum Target, GLenum Name, int Value) { glTexEnvi(Target, Name, Value); }
void TGLDirect::Clear(GLbitfield Mask) { glClear(Mask); }
void TGLDirect::ClearStencil(int Value) { glClearStencil(Value); }
void TGLDirect::TexGeni(GLenum Coord, GLenum Name, int Value) { glTexGeni(Coord, Name, Value); }

// ---- capture back end ------------------------------------------------------

void TGLCapturedBlock::Clear() {
  // Steps refer into Vertices and PathOps by index, so all four are cleared together.
  Vertices.clear();
  Colours.clear();
  Steps.clear();
  PathOps.clear();
}

void TGLCapturedBlock::CutBack(const TMark& M) {
  // Colours runs parallel to Vertices, one entry per vertex, so both are cut back to the mark's
  // vertex count.
  Vertices.resize(M.Vertices);
  Colours.resize(M.Vertices);
  Steps.resize(M.Steps);
  PathOps.resize(M.PathOps);
}

// FFirstStep is where this capture's stretch begins; steps before it belong to earlier captures,
// and no search in this class looks at them.
TGLCapture::TGLCapture(TGLCapturedBlock& Block) : FBlock(Block), FFirstStep(Block.Steps.size()) {}

void TGLCapture::Step(const TGLCapturedStep& S) {
  // A state step inside Begin/End would fall within a run of vertices, which replay cannot
  // reproduce.
  if (FInPrimitive) {
    Refuse();
    return;
  }
  FBlock.Steps.push_back(S);
}

void TGLCapture::Begin(GLenum Mode) {
  // Only triangle fans and triangle lists become runs, and nesting is refused; the primitive is
  // still opened, so the matching End closes it.
  if (FInPrimitive || (Mode != GL_TRIANGLE_FAN && Mode != GL_TRIANGLES)) Refuse();
  FInPrimitive = true;
  FMode = Mode;
  // Every vertex sent from here until End belongs to this primitive.
  FPrimitiveStart = FBlock.Vertices.size();
  FPrimitiveColoured = false;
  FOutsideColourUsed = false;
}

namespace {
bool SameOp(const TGLCapturedStep& A, const TGLCapturedStep& B) {
  // Compares the floats by their bytes, so 0 and -0 count as different paths and replay multiplies
  // exactly the same values.
  return A.Kind == B.Kind && std::memcmp(A.F, B.F, sizeof A.F) == 0;
}
}  // namespace

// The path of the current matrix, shared with an earlier run of the stretch
// that has the same one.
void TGLCapture::CurrentPath(uint32_t& First, uint32_t& Count) {
  // Scans this stretch's triangle steps for one whose path range holds the same operations. A
  // match reuses that range; otherwise FPath is appended to PathOps. Two runs under the same
  // Translate(1, 0, 0) thus share one PathOps range, and replay sees equal ranges.
  Count = static_cast<uint32_t>(FPath.size());
  for (size_t I = FFirstStep; I < FBlock.Steps.size(); ++I) {
    const TGLCapturedStep& S = FBlock.Steps[I];
    if (S.Kind != TGLCapturedStep::Triangles || S.PathCount != Count) continue;
    if (std::equal(FPath.begin(), FPath.end(), FBlock.PathOps.begin() + S.PathFirst, SameOp)) {
      First = S.PathFirst;
      return;
    }
  }
  First = static_cast<uint32_t>(FBlock.PathOps.size());
  FBlock.PathOps.insert(FBlock.PathOps.end(), FPath.begin(), FPath.end());
}

void TGLCapture::End() {
  if (!FInPrimitive) {
    Refuse();
    return;
  }
  FInPrimitive = false;
  // The fan's vertices as the triangles (0, k - 1, k).
  auto& Vs = FBlock.Vertices;
  auto& Cs = FBlock.Colours;
  const auto From = static_cast<std::ptrdiff_t>(FPrimitiveStart);
  // These are copies, because Vs and Cs are cut back to the primitive's start and then refilled
  // from them.
  const std::vector<TGLCapturedVertex> Sent(Vs.begin() + From, Vs.end());
  const std::vector<TGLCapturedColour> SentColours(Cs.begin() + From, Cs.end());
  Vs.resize(FPrimitiveStart);
  Cs.resize(FPrimitiveStart);
  auto Put = [&](size_t V) {
    Vs.push_back(Sent[V]);
    Cs.push_back(SentColours[V]);
  };
  if (FMode == GL_TRIANGLE_FAN) {
    // A fan of 5 vertices becomes (0,1,2), (0,2,3) and (0,3,4), which is 9 vertices; a fan of
    // fewer than 3 vertices gives none.
    for (size_t K = 2; K < Sent.size(); ++K)
      for (size_t V : {size_t{0}, K - 1, K}) Put(V);
  } else {
    // A list keeps only whole triangles, so 7 vertices give 6.
    for (size_t V = 0; V < Sent.size() / 3 * 3; ++V) Put(V);
  }
  const uint32_t Count = static_cast<uint32_t>(Vs.size() - FPrimitiveStart);
  // An empty primitive leaves no step and no vertices.
  if (Count == 0) return;
  // Colours of their own for some vertices and the outside colour for others
  // cannot be one run.
  if (FPrimitiveColoured && FOutsideColourUsed) Refuse();
  uint32_t PathFirst = 0, PathCount = 0;
  CurrentPath(PathFirst, PathCount);
  // Runs of triangles under the same matrix that nothing separates are one
  // step; coloured ones keep the colour current at their end.
  if (FBlock.Steps.size() > FFirstStep) {
    TGLCapturedStep& P = FBlock.Steps.back();
    if (P.Kind == TGLCapturedStep::Triangles && P.OwnColours == FPrimitiveColoured && P.A + P.B == FPrimitiveStart &&
        P.PathFirst == PathFirst && P.PathCount == PathCount) {
      P.B += Count;
      // A coloured run leaves current the colour at its end, and replay restores that colour.
      std::copy(FCurrent.Color, FCurrent.Color + 4, P.F);
      return;
    }
  }
  TGLCapturedStep S;
  S.Kind = TGLCapturedStep::Triangles;
  S.OwnColours = FPrimitiveColoured;
  S.A = static_cast<uint32_t>(FPrimitiveStart);
  S.B = Count;
  S.PathFirst = PathFirst;
  S.PathCount = PathCount;
  std::copy(FCurrent.Color, FCurrent.Color + 4, S.F);
  FBlock.Steps.push_back(S);
}

void TGLCapture::Vertex3f(float X, float Y, float Z) {
  // A vertex outside Begin/End is refused and not stored.
  if (!FInPrimitive) {
    Refuse();
    return;
  }
  // A vertex sent before any normal or texture coordinate is refused but still stored.
  if (!FHasNormal || !FHasUV0) Refuse();
  // A vertex with no colour set in the capture relies on whatever colour GL had before the
  // stretch.
  if (!FCurrent.HasColour) FOutsideColourUsed = true;
  TGLCapturedVertex V{};
  V.Pos[0] = X;
  V.Pos[1] = Y;
  V.Pos[2] = Z;
  std::copy(FCurrent.Normal, FCurrent.Normal + 3, V.Normal);
  std::copy(FCurrent.UV0, FCurrent.UV0 + 2, V.UV0);
  FBlock.Vertices.push_back(V);
  // A colour is stored for every vertex, whether set or not, so that Colours stays parallel to
  // Vertices.
  FBlock.Colours.push_back({FCurrent.Color[0], FCurrent.Color[1], FCurrent.Color[2], FCurrent.Color[3]});
}

void TGLCapture::Normal3f(float X, float Y, float Z) {
  FCurrent.Normal[0] = X;
  FCurrent.Normal[1] = Y;
  FCurrent.Normal[2] = Z;
  FHasNormal = true;
}

void TGLCapture::TexCoord2f(float U, float V) {
  FCurrent.UV0[0] = U;
  FCurrent.UV0[1] = V;
  FHasUV0 = true;
}

// As the direct back end sends them: without units apart every unit's
// coordinates are unit 0's.
void TGLCapture::MultiTexCoord2f(GLenum Unit, float U, float V) {
  // Without units apart, every unit's coordinate lands in unit 0's, as in the direct back end.
  // With units apart, unit 0 goes to UV0, unit 1 goes to UV1 and any other unit is refused. UV1
  // lives only in the current state, not in the stored vertices.
  const bool Apart = TGLDirect::SendsUnitsApart();
  if (Unit == GL_TEXTURE0 || !Apart) TexCoord2f(U, V);
  if (Unit == GL_TEXTURE0 + 1 && Apart) {
    FCurrent.UV1[0] = U;
    FCurrent.UV1[1] = V;
  } else if (Unit != GL_TEXTURE0 && Apart) {
    Refuse();
  }
}

void TGLCapture::Color3f(float R, float G, float B) { Color4f(R, G, B, 1); }

// Inside a primitive the colour travels with each vertex and marks the run as coloured; outside a
// primitive it becomes a Colour step.
void TGLCapture::Color4f(float R, float G, float B, float A) {
  FCurrent.Color[0] = R;
  FCurrent.Color[1] = G;
  FCurrent.Color[2] = B;
  FCurrent.Color[3] = A;
  FCurrent.HasColour = true;
  if (FInPrimitive) {
    FPrimitiveColoured = true;
    return;
  }
  TGLCapturedStep S;
  S.Kind = TGLCapturedStep::Colour;
  std::copy(FCurrent.Color, FCurrent.Color + 4, S.F);
  Step(S);
}

void TGLCapture::BindTexture(GLenum Target, GLuint Name) {
  // Binding again what the stretch bound last on this unit changes nothing,
  // and would split the run of triangles around it.
  for (size_t I = FBlock.Steps.size(); I-- > FFirstStep;) {
    const TGLCapturedStep& P = FBlock.Steps[I];
    if (P.Kind == TGLCapturedStep::ActiveUnit) break;
    if (P.Kind == TGLCapturedStep::Bind && P.A == Target) {
      // Inside a primitive the bind is passed on anyway, so that Step refuses it.
      if (P.B == Name && !FInPrimitive) return;
      break;
    }
  }
  TGLCapturedStep S;
  S.Kind = TGLCapturedStep::Bind;
  S.A = Target;
  S.B = Name;
  Step(S);
}

void TGLCapture::ActiveTexture(GLenum Unit) {
  TGLCapturedStep S;
  S.Kind = TGLCapturedStep::ActiveUnit;
  S.A = Unit;
  Step(S);
}

void TGLCapture::PushMatrix() {
  if (FInPrimitive) Refuse();
  // Saves the path length; PopMatrix cuts the path back to it, just as GL drops the
  // multiplications made since the push.
  FSaved.push_back(FPath.size());
}

void TGLCapture::PopMatrix() {
  if (FInPrimitive || FSaved.empty()) {
    Refuse();
    return;
  }
  FPath.resize(FSaved.back());
  FSaved.pop_back();
}

void TGLCapture::PathOp(TGLCapturedStep::TKind Kind, float A, float B, float C, float D) {
  // The operation is recorded even when refused.
  if (FInPrimitive) Refuse();
  TGLCapturedStep S;
  S.Kind = Kind;
  S.F[0] = A;
  S.F[1] = B;
  S.F[2] = C;
  S.F[3] = D;
  FPath.push_back(S);
}

void TGLCapture::Translatef(float X, float Y, float Z) { PathOp(TGLCapturedStep::Translate, X, Y, Z, 0); }
void TGLCapture::Rotatef(float Deg, float X, float Y, float Z) { PathOp(TGLCapturedStep::Rotate, Deg, X, Y, Z); }
void TGLCapture::Scalef(float X, float Y, float Z) { PathOp(TGLCapturedStep::Scale, X, Y, Z, 0); }

// Calls the steps do not reproduce.
void TGLCapture::MatrixMode(GLenum) { Refuse(); }
void TGLCapture::LoadIdentity() { Refuse(); }
void TGLCapture::Enable(GLenum) { Refuse(); }
void TGLCapture::Disable(GLenum) { Refuse(); }
void TGLCapture::BlendFunc(GLenum, GLenum) { Refuse(); }
void TGLCapture::AlphaFunc(GLenum, float) { Refuse(); }
void TGLCapture::DepthFunc(GLenum) { Refuse(); }
void TGLCapture::DepthMask(bool) { Refuse(); }
void TGLCapture::CullFace(GLenum) { Refuse(); }
void TGLCapture::FrontFace(GLenum) { Refuse(); }
void TGLCapture::ColorMask(bool, bool, bool, bool) { Refuse(); }
void TGLCapture::StencilFunc(GLenum, int, GLuint) { Refuse(); }
void TGLCapture::StencilOp(GLenum, GLenum, GLenum) { Refuse(); }
void TGLCapture::LineWidth(float) { Refuse(); }
void TGLCapture::TexEnvi(GLenum, GLenum, int) { Refuse(); }
void TGLCapture::Clear(GLbitfield) { Refuse(); }
void TGLCapture::ClearStencil(int) { Refuse(); }
void TGLCapture::TexGeni(GLenum, GLenum, int) { Refuse(); }

// ---- replay -------------------------------------------------------------------

void GLReplaySteps(const TGLCapturedBlock& Block, size_t First, size_t Count) {
  // Replays Count steps starting at First. The vertex arrays must already point at Block, through
  // TGLArrayScope::Point.
  const TGLCapturedStep* Steps = Block.Steps.data() + First;
  const TGLCapturedStep* PathOps = Block.PathOps.data();
  // The matrix of each run is the one the stretch drew it under: its path of
  // multiplications from the stretch's starting matrix, applied in the same
  // order, so GL computes the same matrix bit for bit.
  bool Pushed = false;
  // PathFirst and PathCount name the path whose matrix is pushed now; a run with the same range
  // reuses it without a new push.
  uint32_t PathFirst = 0, PathCount = 0;
  for (size_t I = 0; I < Count; ++I) {
    const TGLCapturedStep& S = Steps[I];
    switch (S.Kind) {
      // Binds go straight to GL, while unit switches go through GLDraw so that they use its entry
      // points.
      case TGLCapturedStep::Bind: glBindTexture(S.A, S.B); break;
      case TGLCapturedStep::ActiveUnit: GLDraw().ActiveTexture(S.A); break;
      case TGLCapturedStep::Colour: glColor4f(S.F[0], S.F[1], S.F[2], S.F[3]); break;
      case TGLCapturedStep::Triangles:
        // A run with no path draws under the starting matrix, so any pushed matrix is popped
        // first.
        if (S.PathCount == 0) {
          if (Pushed) glPopMatrix();
          Pushed = false;
        } else if (!Pushed || S.PathFirst != PathFirst || S.PathCount != PathCount) {
          if (Pushed) glPopMatrix();
          // Each new path starts from the starting matrix: the previous path's matrix is popped, a
          // new one pushed, and the path's operations multiplied in order.
          glPushMatrix();
          Pushed = true;
          PathFirst = S.PathFirst;
          PathCount = S.PathCount;
          for (const TGLCapturedStep* Op = PathOps + S.PathFirst; Op != PathOps + S.PathFirst + S.PathCount; ++Op)
            switch (Op->Kind) {
              case TGLCapturedStep::Translate: glTranslatef(Op->F[0], Op->F[1], Op->F[2]); break;
              case TGLCapturedStep::Rotate: glRotatef(Op->F[0], Op->F[1], Op->F[2], Op->F[3]); break;
              case TGLCapturedStep::Scale: glScalef(Op->F[0], Op->F[1], Op->F[2]); break;
              default: break;
            }
        }
        if (S.OwnColours) {
          // GL leaves the current colour open after a colour array: make it
          // the one the primitives left.
          glEnableClientState(GL_COLOR_ARRAY);
          // S.A is the index of the first vertex in the shared arrays and S.B is the vertex count.
          glDrawArrays(GL_TRIANGLES, static_cast<GLint>(S.A), static_cast<GLsizei>(S.B));
          glDisableClientState(GL_COLOR_ARRAY);
          glColor4f(S.F[0], S.F[1], S.F[2], S.F[3]);
        } else {
          glDrawArrays(GL_TRIANGLES, static_cast<GLint>(S.A), static_cast<GLsizei>(S.B));
        }
        break;
      default: break;
    }
  }
  // Leaves the matrix stack as it was found.
  if (Pushed) glPopMatrix();
}

// Sets the current normal, coordinates and colour the captured stretch left behind, which drawing
// from arrays leaves undefined. Unit 1's coordinate is set only when units are apart, and the
// colour only when the stretch set one.
void GLRestoreCurrent(const TGLCapturedCurrent& C) {
  IGLDraw& G = GLDraw();
  G.Normal3f(C.Normal[0], C.Normal[1], C.Normal[2]);
  G.MultiTexCoord2f(GL_TEXTURE0, C.UV0[0], C.UV0[1]);
  if (TGLDirect::SendsUnitsApart()) G.MultiTexCoord2f(GL_TEXTURE0 + 1, C.UV1[0], C.UV1[1]);
  if (C.HasColour) G.Color4f(C.Color[0], C.Color[1], C.Color[2], C.Color[3]);
}

bool GLTextureUnitOn(GLenum Unit) {
  // A unit counts as on when 1D, 2D, 3D or cube-map texturing is enabled on it.
  auto On = [] {
    for (GLenum T : {GLenum(GL_TEXTURE_1D), GLenum(GL_TEXTURE_2D), GLenum(0x806F) /* 3D */,
                     GLenum(0x8513) /* cube map */})
      if (glIsEnabled(T)) return true;
    return false;
  };
  if (Unit == GL_TEXTURE0) return On();
  // Units other than 0 report off when units cannot be switched.
  if (!TGLDirect::CanSwitchUnits()) return false;
  GLint Active = GL_TEXTURE0;
  // The active unit is read first and restored after the query, so the caller's active unit is
  // unchanged.
  glGetIntegerv(0x84E0 /* GL_ACTIVE_TEXTURE */, &Active);
  GLDraw().ActiveTexture(Unit);
  const bool Result = On();
  GLDraw().ActiveTexture(static_cast<GLenum>(Active));
  return Result;
}

TGLArrayScope::TGLArrayScope() {
  // The destructor pops the pushed client state, so the caller's array setup comes back when the
  // scope ends. Colour arrays are turned on by replay only around coloured runs.
  glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_NORMAL_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_INDEX_ARRAY);
  glDisableClientState(GL_EDGE_FLAG_ARRAY);
}

TGLArrayScope::~TGLArrayScope() { glPopClientAttrib(); }

void TGLArrayScope::Point(const TGLCapturedBlock& Block) {
  const TGLCapturedVertex* V = Block.Vertices.data();
  const TGLCapturedColour* C = Block.Colours.data();
  // Re-points only when the storage has moved, as vector growth can make it, or when another
  // block's arrays come in; an empty block has nothing to point at.
  if ((V == FBase && C == FColours) || V == nullptr) return;
  FBase = V;
  FColours = C;
  // Positions, normals and UV0 are interleaved in TGLCapturedVertex, while colours lie in their
  // own parallel array.
  constexpr GLsizei Stride = sizeof(TGLCapturedVertex);
  glVertexPointer(3, GL_FLOAT, Stride, V->Pos);
  glNormalPointer(GL_FLOAT, Stride, V->Normal);
  glTexCoordPointer(2, GL_FLOAT, Stride, V->UV0);
  glColorPointer(4, GL_FLOAT, sizeof(TGLCapturedColour), C->data());
}

// Fills R, column-major, with a rotation of Deg degrees about the normalised axis; a zero axis
// returns false and leaves R untouched. For example, 90 degrees about (0, 0, 2) gives C = 0 and S
// = 1, and column 0 becomes (0, 1, 0, 0), so x turns into y.
bool GLRotationMatrix(float Deg, float X, float Y, float Z, std::array<double, 16>& R) {
  const double L = std::sqrt(static_cast<double>(X) * X + static_cast<double>(Y) * Y + static_cast<double>(Z) * Z);
  if (L == 0) return false;
  const double A = Deg * 3.14159265358979323846 / 180.0, C = std::cos(A), S = std::sin(A);
  const double x = X / L, y = Y / L, z = Z / L;
  R = {x * x * (1 - C) + C, y * x * (1 - C) + z * S, x * z * (1 - C) - y * S, 0,
       x * y * (1 - C) - z * S, y * y * (1 - C) + C, y * z * (1 - C) + x * S, 0,
       x * z * (1 - C) + y * S, y * z * (1 - C) - x * S, z * z * (1 - C) + C, 0,
       0, 0, 0, 1};
  return true;
}

void GLMultiplyRight(TGLMatrixD& A, const TGLMatrixD& B) {
  // Computes A = A x B in column-major storage, with element (Row, C) at C * 4 + Row. The sums go
  // into R first, so A is not overwritten while it is still being read.
  TGLMatrixD R{};
  for (size_t C = 0; C < 4; ++C)
    for (size_t Row = 0; Row < 4; ++Row) {
      double S = 0;
      for (size_t K = 0; K < 4; ++K) S += A[K * 4 + Row] * B[C * 4 + K];
      R[C * 4 + Row] = S;
    }
  A = R;
}

void GLCountBeyondPlanes(const double Clip[4], int Beyond[6]) {
  // For each axis K, adds to slot 2K when the coordinate is beyond +W and to slot 2K+1 when it is
  // beyond -W. A slack of a thousandth of the magnitudes absorbs rounding. For Clip (2, 0, 0, 1)
  // the slack is 0.003 and 2 > 1.003, so Beyond[0] grows. Beyond is only added to, never reset.
  const double W = Clip[3], Slack = 1e-3 * (std::fabs(W) + std::fabs(Clip[0]) + std::fabs(Clip[1]) + std::fabs(Clip[2]));
  for (int K = 0; K < 3; ++K) {
    Beyond[2 * K] += Clip[K] > W + Slack ? 1 : 0;
    Beyond[2 * K + 1] += Clip[K] < -W - Slack ? 1 : 0;
  }
}

// The stack starts with Start as its only matrix.
TGLMatrixTrack::TGLMatrixTrack(const TGLMatrixD& Start, bool Whole) : FStack{Start}, FWhole(Whole) {}

void TGLMatrixTrack::Restart(const TGLMatrixD& Start) {
  // Drops everything pushed, clears the lost mark and goes back to the modelview matrix.
  FStack.assign(1, Start);
  FLost = false;
  FOnModelview = true;
}

void TGLMatrixTrack::MatrixMode(GLenum Mode) {
  // While another matrix mode is on, the matrix operations below are ignored and the track counts
  // as lost.
  FOnModelview = Mode == GL_MODELVIEW;
  if (!FOnModelview) FLost = true;
}

void TGLMatrixTrack::Push() {
  if (FOnModelview) FStack.push_back(FStack.back());
}

void TGLMatrixTrack::Pop() {
  if (!FOnModelview) return;
  // Popping the starting matrix would leave no matrix, so it is kept and the track is marked lost
  // instead.
  if (FStack.size() > 1)
    FStack.pop_back();
  else
    FLost = true;
}

void TGLMatrixTrack::LoadIdentity() {
  if (!FOnModelview) return;
  FStack.back() = KGLIdentityD;
  // Without Whole, loading the identity counts as losing the track.
  if (!FWhole) FLost = true;
}

void TGLMatrixTrack::Translate(float X, float Y, float Z) {
  if (!FOnModelview) return;
  TGLMatrixD T = KGLIdentityD;
  // The translation sits in elements 12 to 14, the fourth column.
  T[12] = X;
  T[13] = Y;
  T[14] = Z;
  GLMultiplyRight(FStack.back(), T);
}

void TGLMatrixTrack::Rotate(float Deg, float X, float Y, float Z) {
  TGLMatrixD R;
  // A zero axis leaves the matrix unchanged.
  if (FOnModelview && GLRotationMatrix(Deg, X, Y, Z, R)) GLMultiplyRight(FStack.back(), R);
}

void TGLMatrixTrack::Scale(float X, float Y, float Z) {
  if (!FOnModelview) return;
  TGLMatrixD S = KGLIdentityD;
  // The scale factors sit on the diagonal, in elements 0, 5 and 10.
  S[0] = X;
  S[5] = Y;
  S[10] = Z;
  GLMultiplyRight(FStack.back(), S);
}
