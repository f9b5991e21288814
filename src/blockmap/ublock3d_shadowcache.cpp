// The shadow volumes of the draw window kept as captured geometry: what the
// cells emit in the shadow pass, as triangles placed by their cell matrices,
// sent again from one vertex array until the light, the window or a cell of
// it changes. Cells the capture cannot reproduce, and doors while they swing,
// emit every time.
#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "blockmap/ublock3d.h"
#include "view/uglcounter.h"
#include "view/ugldraw.h"

namespace {

using TMatrix = std::array<double, 16>;  // column-major, as GL keeps it

constexpr TMatrix KIdentity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

void MulRight(TMatrix& A, const TMatrix& B) {
  TMatrix R{};
  for (int C = 0; C < 4; ++C)
    for (int Row = 0; Row < 4; ++Row) {
      double S = 0;
      for (int K = 0; K < 4; ++K) S += A[static_cast<size_t>(K * 4 + Row)] * B[static_cast<size_t>(C * 4 + K)];
      R[static_cast<size_t>(C * 4 + Row)] = S;
    }
  A = R;
}

// Keeps the quad strips of a cell's shadow emission as triangles in the
// frame of the draw loop (the cell's own translation applied), and tells
// whether anything else it sent would have changed what GL draws.
class TShadowCapture final : public IGLDraw {
public:
  TShadowCapture(std::vector<float>& Out, float X, float Y, float Z) : FOut(Out), FStart(Out.size()) {
    TMatrix T = KIdentity;
    T[12] = X;
    T[13] = Y;
    T[14] = Z;
    FStack.push_back(T);
  }
  bool Replayable() const { return FOk && !FInStrip && FStack.size() == 1; }
  void Discard() { FOut.resize(FStart); }

  void Begin(GLenum Mode) override {
    if (Mode != GL_QUAD_STRIP || FInStrip) FOk = false;
    FInStrip = true;
    FStrip.clear();
  }
  void End() override {
    if (!FInStrip) FOk = false;
    FInStrip = false;
    // Quad k of a strip runs through its vertices 2k, 2k+1, 2k+3, 2k+2; two
    // triangles of the same turn cover it.
    for (size_t K = 0; K + 3 < FStrip.size(); K += 2) {
      const size_t Q[4] = {K, K + 1, K + 3, K + 2};
      for (size_t I : {Q[0], Q[1], Q[2], Q[0], Q[2], Q[3]}) FOut.insert(FOut.end(), FStrip[I].begin(), FStrip[I].end());
    }
  }
  void Vertex3f(float X, float Y, float Z) override {
    if (!FInStrip) {
      FOk = false;
      return;
    }
    const TMatrix& M = FStack.back();
    FStrip.push_back({static_cast<float>(M[0] * X + M[4] * Y + M[8] * Z + M[12]),
                      static_cast<float>(M[1] * X + M[5] * Y + M[9] * Z + M[13]),
                      static_cast<float>(M[2] * X + M[6] * Y + M[10] * Z + M[14])});
  }
  // What the pass leaves current is taken from GL after the capturing pass.
  void Normal3f(float, float, float) override {}
  void TexCoord2f(float, float) override {}
  void MultiTexCoord2f(GLenum, float, float) override {}
  void Color3f(float, float, float) override {}
  void Color4f(float, float, float, float) override {}
  void BindTexture(GLenum, GLuint) override {}
  void ActiveTexture(GLenum) override { FOk = false; }
  void MatrixMode(GLenum Mode) override {
    if (Mode != GL_MODELVIEW) FOk = false;
  }
  void PushMatrix() override { FStack.push_back(FStack.back()); }
  void PopMatrix() override {
    if (FStack.size() <= 1) {
      FOk = false;
      return;
    }
    FStack.pop_back();
  }
  void LoadIdentity() override { FOk = false; }
  void Translatef(float X, float Y, float Z) override {
    TMatrix T = KIdentity;
    T[12] = X;
    T[13] = Y;
    T[14] = Z;
    MulRight(FStack.back(), T);
  }
  void Rotatef(float Deg, float X, float Y, float Z) override {
    const double L = std::sqrt(static_cast<double>(X) * X + static_cast<double>(Y) * Y + static_cast<double>(Z) * Z);
    if (L == 0) return;
    const double A = Deg * 3.14159265358979323846 / 180.0, C = std::cos(A), S = std::sin(A);
    const double x = X / L, y = Y / L, z = Z / L;
    TMatrix R = KIdentity;
    R[0] = x * x * (1 - C) + C;
    R[1] = y * x * (1 - C) + z * S;
    R[2] = x * z * (1 - C) - y * S;
    R[4] = x * y * (1 - C) - z * S;
    R[5] = y * y * (1 - C) + C;
    R[6] = y * z * (1 - C) + x * S;
    R[8] = x * z * (1 - C) + y * S;
    R[9] = y * z * (1 - C) - x * S;
    R[10] = z * z * (1 - C) + C;
    MulRight(FStack.back(), R);
  }
  void Scalef(float X, float Y, float Z) override {
    TMatrix T = KIdentity;
    T[0] = X;
    T[5] = Y;
    T[10] = Z;
    MulRight(FStack.back(), T);
  }
  // The loop keeps culling and the depth test on through the pass; blending
  // and the blend function do nothing while colour writes are off, and what
  // the pass leaves of them is taken from GL.
  void Enable(GLenum Cap) override {
    if (Cap != GL_BLEND && Cap != GL_CULL_FACE && Cap != GL_DEPTH_TEST) FOk = false;
  }
  void Disable(GLenum Cap) override {
    if (Cap != GL_BLEND) FOk = false;
  }
  void BlendFunc(GLenum, GLenum) override {}
  void AlphaFunc(GLenum, float) override { FOk = false; }
  void DepthFunc(GLenum) override { FOk = false; }
  void DepthMask(bool) override { FOk = false; }
  void CullFace(GLenum) override { FOk = false; }
  void FrontFace(GLenum) override { FOk = false; }
  void ColorMask(bool, bool, bool, bool) override { FOk = false; }
  void StencilFunc(GLenum, int, GLuint) override { FOk = false; }
  void StencilOp(GLenum, GLenum, GLenum) override { FOk = false; }
  void LineWidth(float) override { FOk = false; }
  void TexEnvi(GLenum, GLenum, int) override { FOk = false; }
  void Clear(GLbitfield) override { FOk = false; }
  void ClearStencil(int) override { FOk = false; }
  void TexGeni(GLenum, GLenum, int) override { FOk = false; }

private:
  std::vector<float>& FOut;
  size_t FStart;
  std::vector<TMatrix> FStack;
  std::vector<std::array<float, 3>> FStrip;
  bool FOk = true, FInStrip = false;
};

}  // namespace

// ---- the cache ------------------------------------------------------------------

struct Tblock3d::TShadowVolumeCache {
  // What the volumes were captured for.
  TDrawWindow Window{};
  int D0 = 0, D1 = 0, D2 = 0;
  TVector3f Light{}, EntryDirection{};
  bool Bump = false;
  const void* ColourGroups = nullptr;
  std::vector<bool> Visible;
  std::vector<TBlockCell> Cells;
  bool Valid = false;
  // The volumes, three floats a corner, and the cells that emit every time.
  std::vector<float> Triangles;
  struct TDirect {
    int L, X, Y;
  };
  std::vector<TDirect> Direct;
  // Counted pushes of the captured cells (the loop's own included), and
  // their deepest nesting below the pass's matrix.
  int Pushes = 0, MaxDepth = 0;
  bool AnyCell = false;
  // What the capturing pass left: in GL, and of the shape emission.
  float Colour[4] = {1, 1, 1, 1}, Normal[3] = {0, 0, 1}, UV[4] = {0, 0, 0, 1};
  GLint Texture = 0, BlendSrc = GL_ONE, BlendDst = GL_ZERO;
  std::array<TVector3f, 9> Template{};
  std::array<uint32_t, 7> ColourNames{}, BumpNames{};
  TVector3f Direction{}, Rotation{};
  float Angle = 0, Layer = 0;
  int Face = 0, CellMode = 0;
};

void Tblock3d::TShadowVolumeCacheDeleter::operator()(TShadowVolumeCache* C) const noexcept { delete C; }

void Tblock3d::FreeShadowVolumes() {
  if (FShadowVolumes) *FShadowVolumes = TShadowVolumeCache{};
}

size_t Tblock3d::ShadowVolumeTriangles() const {
  return FShadowVolumes && FShadowVolumes->Valid ? FShadowVolumes->Triangles.size() / 9 : 0;
}

bool Tblock3d::DrawShadowVolumesCached(const TDrawWindow& W) {
  if (!CacheShadowVolumes || !ShadowPass || !DrawBlocks || ExportMode || !GLDrawIsDirect()) return false;
  GLint Compiling = 0;
  glGetIntegerv(GL_LIST_INDEX, &Compiling);
  if (Compiling != 0) return false;
  if (!FShadowVolumes) FShadowVolumes.reset(new TShadowVolumeCache);
  TShadowVolumeCache& C = *FShadowVolumes;

  // The cells of the window's visible layers, and everything else the
  // emission reads.
  std::vector<bool> Visible;
  for (int L = W.L1; L <= W.L2; ++L) Visible.push_back(IsLayerVisible(L));
  const bool Same = C.Valid && C.Window == W && C.D0 == Map.D0 && C.D1 == Map.D1 && C.D2 == Map.D2 &&
                    C.Light.X == LightVector.X && C.Light.Y == LightVector.Y && C.Light.Z == LightVector.Z &&
                    C.EntryDirection.X == ShadowDirection.X && C.EntryDirection.Y == ShadowDirection.Y &&
                    C.EntryDirection.Z == ShadowDirection.Z && C.Bump == BumpMode &&
                    C.ColourGroups == ColorTextures.get() && C.Visible == Visible && SameWindowCells(W, C.Cells);
  if (Same)
    ReplayShadowVolumes();
  else
    CaptureShadowVolumes(W, std::move(Visible));
  return true;
}

bool Tblock3d::SameWindowCells(const TDrawWindow& W, const std::vector<TBlockCell>& Cells) const {
  size_t I = 0;
  const size_t Row = static_cast<size_t>(W.X2 - W.X1 + 1);
  for (int L = W.L1; L <= W.L2; ++L) {
    if (!IsLayerVisible(L)) continue;
    for (int Y = W.Y1; Y <= W.Y2; ++Y) {
      if (I + Row > Cells.size()) return false;
      // A row of the window lies at consecutive x; compared one cell at a
      // time, whatever the grid's own order.
      for (int X = W.X1; X <= W.X2; ++X, ++I)
        if (std::memcmp(&Cells[I], &Map.Cell(L, X, Y), sizeof(TBlockCell)) != 0) return false;
    }
  }
  return I == Cells.size();
}

void Tblock3d::CaptureShadowVolumes(const TDrawWindow& W, std::vector<bool> Visible) {
  TShadowVolumeCache& C = *FShadowVolumes;
  C.Valid = false;
  C.Window = W;
  C.D0 = Map.D0;
  C.D1 = Map.D1;
  C.D2 = Map.D2;
  C.Light = LightVector;
  C.EntryDirection = ShadowDirection;
  C.Bump = BumpMode;
  C.ColourGroups = ColorTextures.get();
  C.Visible = std::move(Visible);
  C.Cells.clear();
  C.Triangles.clear();
  C.Direct.clear();
  C.Pushes = 0;
  C.MaxDepth = 0;
  C.AnyCell = false;

  IGLDraw& G = GLDraw();
  const int BaseDepth = PushCount - PopCount, DirectPushes0 = PushCount;
  int DirectPushes = 0;
  const int Deepest = MaxPushDepth;
  MaxPushDepth = BaseDepth;
  for (int L = W.L1; L <= W.L2; ++L) {
    if (!IsLayerVisible(L)) continue;
    for (int Y = W.Y1; Y <= W.Y2; ++Y)
      for (int X = W.X1; X <= W.X2; ++X) {
        C.AnyCell = true;
        const TBlockCell& Cell = Map.Cell(L, X, Y);
        C.Cells.push_back(Cell);
        G.Disable(GL_BLEND);
        G.Enable(GL_DEPTH_TEST);
        G.Color3f(1, 1, 1);
        CountedPushMatrix();
        G.Translatef(static_cast<float>(X), static_cast<float>(L), static_cast<float>(Y));
        CurrentLayer = static_cast<float>(L);
        bool Emit = IsSwingingDoorType(Cell.BlockType);
        if (!Emit) {
          const int Pushes = PushCount, Pops = PopCount;
          TShadowCapture Capture(C.Triangles, static_cast<float>(X), static_cast<float>(L), static_cast<float>(Y));
          IGLDraw* Previous = SetGLDraw(&Capture);
          try {
            DrawCell(L, X, Y);
          } catch (...) {
            SetGLDraw(Previous);
            Capture.Discard();
            throw;
          }
          SetGLDraw(Previous);
          if (!Capture.Replayable()) {
            Capture.Discard();
            PushCount = Pushes;
            PopCount = Pops;
            Emit = true;
          }
        }
        if (Emit) {
          C.Direct.push_back({L, X, Y});
          const int Before = PushCount;
          DrawCell(L, X, Y);
          DirectPushes += PushCount - Before + 1;  // with the loop's own
        }
        CountedPopMatrix();
      }
  }
  C.Pushes = PushCount - DirectPushes0 - DirectPushes;
  C.MaxDepth = MaxPushDepth - BaseDepth;
  MaxPushDepth = std::max(MaxPushDepth, Deepest);
  DrawShadowTriangles(C.Triangles);

  glGetFloatv(GL_CURRENT_COLOR, C.Colour);
  glGetFloatv(GL_CURRENT_NORMAL, C.Normal);
  glGetFloatv(GL_CURRENT_TEXTURE_COORDS, C.UV);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &C.Texture);
  glGetIntegerv(GL_BLEND_SRC, &C.BlendSrc);
  glGetIntegerv(GL_BLEND_DST, &C.BlendDst);
  C.Template = VertexTemplate;
  C.ColourNames = FaceColorNames;
  C.BumpNames = FaceBumpNames;
  C.Direction = ShadowDirection;
  C.Rotation = ExportRotation;
  C.Angle = ShadowAngle;
  C.Layer = CurrentLayer;
  C.Face = CurrentFace;
  C.CellMode = ExportCellMode;
  C.Valid = true;
}

void Tblock3d::DrawShadowTriangles(const std::vector<float>& Triangles) {
  if (Triangles.empty()) return;
  glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
  glEnableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisableClientState(GL_INDEX_ARRAY);
  glDisableClientState(GL_EDGE_FLAG_ARRAY);
  glVertexPointer(3, GL_FLOAT, 0, Triangles.data());
  glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(Triangles.size() / 3));
  glPopClientAttrib();
}

void Tblock3d::ReplayShadowVolumes() {
  TShadowVolumeCache& C = *FShadowVolumes;
  IGLDraw& G = GLDraw();
  if (!C.AnyCell) return;
  G.Disable(GL_BLEND);
  G.Enable(GL_DEPTH_TEST);
  DrawShadowTriangles(C.Triangles);
  MaxPushDepth = std::max(MaxPushDepth, PushCount - PopCount + C.MaxDepth);
  PushCount += C.Pushes;
  PopCount += C.Pushes;
  for (const auto& D : C.Direct) {
    G.Disable(GL_BLEND);
    G.Enable(GL_DEPTH_TEST);
    G.Color3f(1, 1, 1);
    CountedPushMatrix();
    G.Translatef(static_cast<float>(D.X), static_cast<float>(D.L), static_cast<float>(D.Y));
    CurrentLayer = static_cast<float>(D.L);
    DrawCell(D.L, D.X, D.Y);
    CountedPopMatrix();
  }
  glColor4fv(C.Colour);
  glNormal3fv(C.Normal);
  glTexCoord4fv(C.UV);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(C.Texture));
  glBlendFunc(static_cast<GLenum>(C.BlendSrc), static_cast<GLenum>(C.BlendDst));
  VertexTemplate = C.Template;
  FaceColorNames = C.ColourNames;
  FaceBumpNames = C.BumpNames;
  ShadowDirection = C.Direction;
  ExportRotation = C.Rotation;
  ShadowAngle = C.Angle;
  CurrentLayer = C.Layer;
  CurrentFace = C.Face;
  ExportCellMode = C.CellMode;
}
