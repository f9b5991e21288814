// The hidden volumes of the shadow pass (ushadowhidden.h): the hulls that
// hold each chunk's volumes, tested against the view and asked about by
// occlusion queries against the depth drawn so far.
#include "render/ushadowhidden.h"

#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "render/uglcalls.h"

namespace shadowvol {

// Whether point P lies in box B swept along D: in B + t D for some t in
// [0, 1] (the box's slabs give an interval of t on each axis), B widened by
// Tol on each side.
bool InSweep(const std::array<double, 6>& B, const std::array<double, 3>& D, const double* P, double Tol) {
  double T0 = 0, T1 = 1;
  for (size_t A = 0; A < 3; ++A) {
    const double Lo = B[A] - Tol, Hi = B[A + 3] + Tol;
    if (D[A] == 0) {
      if (!(P[A] >= Lo && P[A] <= Hi)) return false;
      continue;
    }
    double TA = (P[A] - Hi) / D[A], TB = (P[A] - Lo) / D[A];
    if (TA > TB) std::swap(TA, TB);
    T0 = std::max(T0, TA);
    T1 = std::min(T1, TB);
  }
  return T0 <= T1;
}

// Whether the corners of Triangles (three floats each) from float From to
// float To lie in box B swept along D, up to their rounding.
bool SweepHolds(const std::array<double, 6>& B, const std::array<double, 3>& D, const std::vector<float>& Triangles,
                size_t From, size_t To) {
  for (size_t I = From; I + 2 < To; I += 3) {
    const double P[3] = {Triangles[I], Triangles[I + 1], Triangles[I + 2]};
    const double Tol = 1e-4 * (1 + std::max({std::fabs(P[0]), std::fabs(P[1]), std::fabs(P[2])}));
    if (!InSweep(B, D, P, Tol)) return false;
  }
  return true;
}

namespace {

// The box B (min x, y, z, max x, y, z) as the 24 corners of its six faces.
void AppendBoxFaces(const std::array<double, 6>& B, std::vector<float>& Out) {
  static constexpr int Faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  for (const auto& F : Faces)
    for (int Corner : F)
      for (size_t A = 0; A < 3; ++A) Out.push_back(static_cast<float>((Corner >> A) & 1 ? B[A + 3] : B[A]));
}

// Whether every point of box B lies beyond the near plane of ToClip (no
// part of it cut there or behind the eye).
bool BeyondNearPlane(const TGLMatrixD& ToClip, const std::array<double, 6>& B) {
  for (int Corner = 0; Corner < 8; ++Corner) {
    const double P[3] = {(Corner & 1) ? B[3] : B[0], (Corner & 2) ? B[4] : B[1], (Corner & 4) ? B[5] : B[2]};
    double Clip[4];
    for (int K = 0; K < 4; ++K)
      Clip[K] = ToClip[K] * P[0] + ToClip[4 + K] * P[1] + ToClip[8 + K] * P[2] + ToClip[12 + K];
    if (!(Clip[3] > 0 && Clip[2] + Clip[3] > 1e-6 * Clip[3])) return false;
  }
  return true;
}

// Box B (min x, y, z, max x, y, z) moved by D.
std::array<double, 6> Moved(const std::array<double, 6>& B, const std::array<double, 3>& D) {
  return {B[0] + D[0], B[1] + D[1], B[2] + D[2], B[3] + D[0], B[4] + D[1], B[5] + D[2]};
}

// The boundary of box B swept along D as quads turned counter-clockwise
// seen from outside: each face of the box where it leads or trails (at the
// start where it faces away from D or along it, moved by D where it faces
// D), and what each edge between a leading and a trailing face sweeps.
void AppendSweepFaces(const std::array<double, 6>& B, const std::array<double, 3>& D, std::vector<float>& Out) {
  // Corner C of the box: bit A set takes the maximum on axis A. The faces
  // as in AppendBoxFaces, with their outward axis and side.
  static constexpr int Faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  static constexpr int Axis[6] = {2, 2, 1, 1, 0, 0};
  static constexpr int Side[6] = {-1, 1, -1, 1, -1, 1};
  auto Point = [&](int C, double T, size_t A) { return ((C >> A) & 1 ? B[A + 3] : B[A]) + T * D[A]; };
  auto Put = [&](int C, double T) {
    for (size_t A = 0; A < 3; ++A) Out.push_back(static_cast<float>(Point(C, T, A)));
  };
  bool Faces_D[6];
  for (int F = 0; F < 6; ++F) {
    Faces_D[F] = Side[F] * D[static_cast<size_t>(Axis[F])] > 0;
    for (int C : Faces[F]) Put(C, Faces_D[F] ? 1.0 : 0.0);
  }
  for (int F = 0; F < 6; ++F)
    for (int G = F + 1; G < 6; ++G) {
      if (Axis[F] == Axis[G] || Faces_D[F] == Faces_D[G]) continue;
      // Their shared edge, run as face F runs it (F's turn seen from outside).
      int E0 = -1, E1 = -1;
      for (int I = 0; I < 4; ++I) {
        const int A = Faces[F][I], Bn = Faces[F][(I + 1) % 4];
        bool HasA = false, HasB = false;
        for (int C : Faces[G]) {
          HasA = HasA || C == A;
          HasB = HasB || C == Bn;
        }
        if (HasA && HasB) {
          E0 = A;
          E1 = Bn;
        }
      }
      // The swept quad runs the edge against F's turn where F trails (the
      // quad lies beyond F's edge, away from D), with it where F leads.
      if (Faces_D[F]) std::swap(E0, E1);
      Put(E1, 0);
      Put(E0, 0);
      Put(E0, 1);
      Put(E1, 1);
    }
}
constexpr size_t KSweepCorners = 24 + 6 * 4;

// How the view turns a face seen from the eye on its way to the window: +1
// where a face turned counter-clockwise toward the eye stays so, -1 where
// the view mirrors it, 0 where it cannot tell (a small face toward Toward
// that does not lie wholly in front of the eye).
int ViewTurn(const TGLMatrixD& ToClip, const std::array<double, 3>& Eye, const std::array<double, 3>& Toward) {
  double V[3] = {Toward[0] - Eye[0], Toward[1] - Eye[1], Toward[2] - Eye[2]};
  const double Length = std::sqrt(V[0] * V[0] + V[1] * V[1] + V[2] * V[2]);
  if (!(Length > 1e-6) || !std::isfinite(Length)) return 0;
  // Two directions across V, U and W = V x U: the face Toward, + W, + U
  // has the normal W x U = -V |U|^2, toward the eye, so it turns
  // counter-clockwise seen from there.
  double U[3];
  if (std::fabs(V[0]) < std::fabs(V[1]) && std::fabs(V[0]) < std::fabs(V[2])) {
    U[0] = 0, U[1] = -V[2], U[2] = V[1];
  } else if (std::fabs(V[1]) < std::fabs(V[2])) {
    U[0] = -V[2], U[1] = 0, U[2] = V[0];
  } else {
    U[0] = -V[1], U[1] = V[0], U[2] = 0;
  }
  const double W[3] = {V[1] * U[2] - V[2] * U[1], V[2] * U[0] - V[0] * U[2], V[0] * U[1] - V[1] * U[0]};
  const double UL = std::sqrt(U[0] * U[0] + U[1] * U[1] + U[2] * U[2]);
  const double WL = std::sqrt(W[0] * W[0] + W[1] * W[1] + W[2] * W[2]);
  if (!(UL > 0) || !(WL > 0)) return 0;
  double P[3][2];
  for (int K = 0; K < 3; ++K) {
    double X[3];
    for (size_t A = 0; A < 3; ++A)
      X[A] = Toward[A] + (K == 1 ? 0.01 * Length * W[A] / WL : K == 2 ? 0.01 * Length * U[A] / UL : 0);
    double Clip[4];
    for (int R = 0; R < 4; ++R)
      Clip[R] = ToClip[R] * X[0] + ToClip[4 + R] * X[1] + ToClip[8 + R] * X[2] + ToClip[12 + R];
    if (!(Clip[3] > 0) || !std::isfinite(Clip[3])) return 0;
    P[K][0] = Clip[0] / Clip[3];
    P[K][1] = Clip[1] / Clip[3];
  }
  const double Area = (P[1][0] - P[0][0]) * (P[2][1] - P[0][1]) - (P[1][1] - P[0][1]) * (P[2][0] - P[0][0]);
  return Area > 0 ? 1 : Area < 0 ? -1 : 0;
}

// Whether the fragments the volume passes send change the stencil only where
// they pass the depth test, so that those that fail it can be left out:
// depth writes off, a depth function under which what fails LEQUAL fails
// too, the stencil kept where the depth test fails and where the stencil
// test fails (or that test passes always, or is off), no polygon offset (it
// would move the volumes and not the bounds alike) and no clipping planes.
bool OnlyPassingCount(bool BackStencil) {
  GLboolean DepthWrites = GL_TRUE;
  glGetBooleanv(GL_DEPTH_WRITEMASK, &DepthWrites);
  GLint Depth = 0;
  glGetIntegerv(GL_DEPTH_FUNC, &Depth);
  if (DepthWrites || !glIsEnabled(GL_DEPTH_TEST) || (Depth != GL_LEQUAL && Depth != GL_LESS && Depth != GL_EQUAL))
    return false;
  if (glIsEnabled(GL_POLYGON_OFFSET_FILL)) return false;
  for (GLenum Plane = GL_CLIP_PLANE0; Plane <= GL_CLIP_PLANE5; ++Plane)
    if (glIsEnabled(Plane)) return false;
  if (!glIsEnabled(GL_STENCIL_TEST)) return true;
  // The back faces' stencil state, where the context has one of its own.
  const std::array<GLenum, 3> Sides[2] = {{GL_STENCIL_FUNC, GL_STENCIL_FAIL, GL_STENCIL_PASS_DEPTH_FAIL},
                                          {GL_STENCIL_BACK_FUNC, GL_STENCIL_BACK_FAIL, GL_STENCIL_BACK_PASS_DEPTH_FAIL}};
  for (int Side = 0; Side < (BackStencil ? 2 : 1); ++Side) {
    const auto& [Func, Fail, DepthFail] = Sides[Side];
    GLint F = 0, SF = 0, DF = 0;
    glGetIntegerv(Func, &F);
    glGetIntegerv(Fail, &SF);
    glGetIntegerv(DepthFail, &DF);
    if (DF != GL_KEEP || (F != GL_ALWAYS && SF != GL_KEEP)) return false;
  }
  return true;
}

}  // namespace

void THiddenVolumes::Reserve(size_t N, const TGLRenderCalls& Calls) {
  if (FNames.size() >= N) return;
  const size_t Had = FNames.size();
  FNames.resize(N);
  Calls.GenQueries(static_cast<GLsizei>(N - Had), FNames.data() + Had);
}

void THiddenVolumes::Release(const TGLRenderCalls& Calls) {
  if (!FNames.empty() && Calls.DeleteQueries) Calls.DeleteQueries(static_cast<GLsizei>(FNames.size()), FNames.data());
  FNames.clear();
  FTestedPass = 0;
}

THiddenVolumes::TCounts THiddenVolumes::Find(const std::vector<THullRecord*>& Chunks, TShadowVolumes::TLeaveOut LeaveOut,
                                              const std::array<double, 3>& Eye, uint64_t Pass,
                                              const TGLRenderCalls& Calls, size_t MinTriangles) {
  using TLeaveOut = TShadowVolumes::TLeaveOut;
  TCounts Counts;
  // A convex hull of each chunk's volumes and its doors' (a box swept along
  // a vector), widened a little so that their fragments lie behind the
  // hull's own wherever that covers a pixel; a chunk whose volumes were not
  // all found in its hull takes the box that bounds them (swept along
  // nothing). Where the eye is inside, or the near plane cuts it and the
  // queries cannot keep what lies in front of that plane, each row of the
  // chunk and its doors are asked about apart, by the hulls of their own
  // casters, and only those whose hull meets the eye or the near plane
  // (or whose volumes were not all found in it) are drawn unasked. What
  // lies wholly outside the view makes no fragment and is left out as it is.
  if (LeaveOut == TLeaveOut::Never || !Calls.Queries || !OnlyPassingCount(Calls.BackStencil)) return Counts;
  const TGLMatrixD ToClip = GLViewToClip();
  if (ToClip == TGLMatrixD{}) return Counts;
  if (LeaveOut == TLeaveOut::AsTested && (FTestedPass == 0 || FTestedPass + 1 != Pass || ToClip != FTestedClip))
    return Counts;
  std::vector<THullQuery> Asked;
  // Whether the queries can ask about a hull: the eye outside it, and the
  // near plane cutting nothing of it unless the depth is clamped.
  auto Askable = [&](const std::array<double, 6>& H, const std::array<double, 3>& D) {
    return !InSweep(H, D, Eye.data()) &&
           (Calls.DepthClamp || (BeyondNearPlane(ToClip, H) && BeyondNearPlane(ToClip, Moved(H, D))));
  };
  auto Within = [](const std::array<double, 6>& Now, const std::array<double, 6>& Was) {
    for (size_t A = 0; A < 3; ++A)
      if (!(Now[A] >= Was[A] && Now[A + 3] <= Was[A + 3])) return false;
    return true;
  };
  for (THullRecord* Chunk : Chunks) {
    THullRecord& C = *Chunk;
    std::array<double, 6> B = C.Bounds;
    for (size_t A = 0; A < 3; ++A) {
      B[A] = std::min(B[A], C.DoorBounds[A]);
      B[A + 3] = std::max(B[A + 3], C.DoorBounds[A + 3]);
    }
    if (!(B[0] <= B[3] && B[1] <= B[4] && B[2] <= B[5])) continue;  // nothing to send
    const bool Hulled = C.RowsHulled == 0xFFFF && C.DoorsHulled;
    if (!Hulled) ++Counts.Unhulled;
    std::array<double, 6> H = B;
    std::array<double, 3> D{};
    if (Hulled) {
      H = C.DoorCasters;
      for (const auto& R : C.RowCasters)
        for (size_t A = 0; A < 3; ++A) {
          H[A] = std::min(H[A], R[A]);
          H[A + 3] = std::max(H[A + 3], R[A + 3]);
        }
      D = C.Sweep;
    }
    double Far = 0;
    for (size_t A = 0; A < 3; ++A)
      Far = std::max({Far, std::fabs(B[A] - Eye[A]), std::fabs(B[A + 3] - Eye[A])});
    const double Pad = 1.0 / 32 + Far / 512;
    auto Padded = [&](std::array<double, 6> X) {
      for (size_t A = 0; A < 3; ++A) {
        X[A] -= Pad;
        X[A + 3] += Pad;
      }
      return X;
    };
    B = Padded(B);
    H = Padded(H);
    // The hull of part P (a row, or the doors), padded as the chunk's.
    auto PartHull = [&](int P) {
      return Padded(P == KDoorsPart ? C.DoorCasters : C.RowCasters[static_cast<size_t>(P)]);
    };
    if (LeaveOut == TLeaveOut::AsTested) {
      // What holds the volumes now lies within what was found hidden: the
      // bounds, where they lay outside the view, else the hull queried; or,
      // of a chunk asked about part by part, the hulls of those parts.
      const bool Outside = C.HiddenOutside;
      if (C.HiddenPass == FTestedPass && (Outside || D == C.HiddenSweep) && Within(Outside ? B : H, C.HiddenBox)) {
        C.LeftOutPass = Pass;
        ++Counts.LeftOut;
        continue;
      }
      if (C.HiddenPartsPass != FTestedPass || C.Sweep != C.HiddenPartSweep) continue;
      uint32_t Parts = 0;
      for (int P = 0; P < KParts; ++P)
        if ((C.HiddenParts >> P & 1) && (C.PartsInWindow >> P & 1) && Within(PartHull(P), C.HiddenPartBox[static_cast<size_t>(P)]))
          Parts |= 1u << P;
      if (Parts) {
        C.PartsPass = Pass;
        C.PartsLeftOut = Parts;
        Counts.PartsLeftOut += static_cast<size_t>(__builtin_popcount(Parts));
      }
      continue;
    }
    const float Lo[3] = {static_cast<float>(B[0]), static_cast<float>(B[1]), static_cast<float>(B[2])};
    const float Hi[3] = {static_cast<float>(B[3]), static_cast<float>(B[4]), static_cast<float>(B[5])};
    if (GLPlaceBox(ToClip, Lo, Hi) == TGLBoxPlace::Outside) {
      C.LeftOutPass = C.HiddenPass = Pass;
      C.HiddenBox = B;
      C.HiddenOutside = true;
      ++Counts.LeftOut;
    } else if (Askable(H, D)) {
      Asked.push_back({H, D, &C, KWholeChunk});
      for (int P = 0; P < KParts; ++P)
        if (C.PartsInWindow >> P & 1) Counts.AskableTriangles += C.PartTriangles[static_cast<size_t>(P)];
    } else {
      ++Counts.AtEye;
      for (int P = 0; P < KParts; ++P) {
        if (!(C.PartsInWindow >> P & 1)) continue;
        const bool Held = P == KDoorsPart ? C.DoorsHulled : (C.RowsHulled >> P & 1) != 0;
        const std::array<double, 6> HP = PartHull(P);
        if (Held && Askable(HP, C.Sweep)) {
          Asked.push_back({HP, C.Sweep, &C, P});
          Counts.AskableTriangles += C.PartTriangles[static_cast<size_t>(P)];
        } else
          ++Counts.PartsAtEye;
      }
    }
  }
  if (LeaveOut == TLeaveOut::AsTested) return Counts;
  FTestedPass = Pass;
  FTestedClip = ToClip;
  // The answers are waited for: the queries pay only where they can leave
  // out more than that wait costs.
  if (Counts.AskableTriangles < MinTriangles) return Counts;
  // Only the faces of the hulls turned toward the eye are drawn, where the
  // view's turn is known: a ray from the eye, outside a hull, that meets a
  // volume inside it enters the hull through one of them first.
  int Turn = 0;
  for (size_t I = 0; I < Asked.size() && Turn == 0; ++I) {
    const std::array<double, 6>& Box = Asked[I].Box;
    Turn = ViewTurn(ToClip, Eye, {(Box[0] + Box[3]) / 2, (Box[1] + Box[4]) / 2, (Box[2] + Box[5]) / 2});
  }
  Query(Asked, Pass, Calls, Turn, Counts);
  return Counts;
}

void THiddenVolumes::Query(const std::vector<THullQuery>& Hulls, uint64_t Pass, const TGLRenderCalls& Calls, int Turn,
                           TCounts& Found) {
  // The hulls' fragments against the depth drawn so far as the volumes'
  // meet it (LEQUAL), drawn pulled toward the eye by a few depth steps so
  // that a rounding of the volumes' depth cannot pass where the bounds'
  // failed; nothing written. A chunk (a part of one) none of whose
  // fragments passed is left out.
  if (Hulls.empty()) return;
  for (const THullQuery& H : Hulls) ++(H.Part == KWholeChunk ? Found.Queried : Found.PartsQueried);
  Reserve(Hulls.size(), Calls);
  std::vector<float> Corners;
  std::vector<GLint> Firsts;
  std::vector<GLsizei> Counts;
  Corners.reserve(Hulls.size() * KSweepCorners * 3);
  for (const THullQuery& H : Hulls) {
    Firsts.push_back(static_cast<GLint>(Corners.size() / 3));
    // Swept along nothing, a box's own faces.
    if (H.Sweep == std::array<double, 3>{})
      AppendBoxFaces(H.Box, Corners);
    else
      AppendSweepFaces(H.Box, H.Sweep, Corners);
    Counts.push_back(static_cast<GLsizei>(Corners.size() / 3) - Firsts.back());
  }
  glPushAttrib(GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT | GL_POLYGON_BIT | GL_COLOR_BUFFER_BIT);
  glDisable(GL_STENCIL_TEST);
  if (Turn != 0) {
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(Turn > 0 ? GL_CCW : GL_CW);
  } else {
    glDisable(GL_CULL_FACE);
  }
  glDisable(GL_ALPHA_TEST);
  glDisable(GL_TEXTURE_2D);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glDepthMask(GL_FALSE);
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glEnable(GL_POLYGON_OFFSET_FILL);
  glPolygonOffset(0, -16);
  // What of a hull lies between the eye and the near plane is drawn there,
  // not cut away: a volume's fragment beyond the plane on a ray that enters
  // the hull in front of it finds the hull's fragment there.
  if (Calls.DepthClamp) glEnable(GL_DEPTH_CLAMP);
  {
    const TGLVertexArrays Arrays;
    if (Calls.Buffers) Calls.BindBuffer(GL_ARRAY_BUFFER, 0);
    glVertexPointer(3, GL_FLOAT, 0, Corners.data());
    for (size_t I = 0; I < Hulls.size(); ++I) {
      Calls.BeginQuery(GL_SAMPLES_PASSED, FNames[I]);
      glDrawArrays(GL_QUADS, Firsts[I], Counts[I]);
      Calls.EndQuery(GL_SAMPLES_PASSED);
    }
  }
  glPopAttrib();
  for (size_t I = 0; I < Hulls.size(); ++I) {
    GLuint Passed = 1;
    Calls.GetQueryObjectuiv(FNames[I], GL_QUERY_RESULT, &Passed);
    if (Passed != 0) continue;
    const THullQuery& H = Hulls[I];
    THullRecord& C = *H.Chunk;
    if (H.Part == KWholeChunk) {
      C.LeftOutPass = C.HiddenPass = Pass;
      C.HiddenBox = H.Box;
      C.HiddenSweep = H.Sweep;
      C.HiddenOutside = false;
      ++Found.LeftOut;
      continue;
    }
    if (C.HiddenPartsPass != Pass) {
      C.HiddenPartsPass = C.PartsPass = Pass;
      C.HiddenParts = C.PartsLeftOut = 0;
      C.HiddenPartSweep = H.Sweep;
    }
    C.HiddenParts |= 1u << H.Part;
    C.PartsLeftOut |= 1u << H.Part;
    C.HiddenPartBox[static_cast<size_t>(H.Part)] = H.Box;
    ++Found.PartsLeftOut;
  }
}

}  // namespace shadowvol
