// The GL view unit's projections, presenting and clearing, the default GL
// state with its light and material tables, lights, fog, the wire cube and the
// unit quad. All of them act on the current context.
#include <GL/glu.h>

#include "view/uglview.h"

namespace {

// Shared by SetDefaultGLState and SetupLight.
constexpr GLfloat KLightAmbient[4] = {0.5f, 0.5f, 0.5f, 1.0f};
constexpr GLfloat KLightDiffuse[4] = {0.6f, 0.6f, 0.6f, 1.0f};
constexpr GLfloat KLightSpecular[4] = {0.9f, 0.9f, 0.9f, 1.0f};
// Light 1 is a dimmer set placed at KLightPosition, like light 0.
constexpr GLfloat KLight1Ambient[4] = {0.2f, 0.2f, 0.2f, 1.0f};
constexpr GLfloat KLight1Diffuse[4] = {0.28f, 0.28f, 0.28f, 1.0f};
constexpr GLfloat KLight1Specular[4] = {0.4f, 0.4f, 0.4f, 1.0f};
constexpr GLfloat KLightPosition[4] = {-10.0f, 10.0f, 10.0f, 1.0f};
constexpr GLfloat KMaterialDiffuse[4] = {0.25f, 0.25f, 0.25f, 1.0f};
constexpr GLfloat KMaterialSpecular[4] = {0.75f, 0.75f, 0.75f, 1.0f};
constexpr GLfloat KMaterialShininess = 7.0f;

// The near plane of all three projections below.
constexpr double KNearPlane = 0.1;

// A view without height (a collapsed panel) would make the aspect ratio
// infinite; such a view shows nothing, so any finite ratio will do.
double AspectOf(int Width, int Height) {
  return (Width > 0 && Height > 0) ? static_cast<double>(Width) / Height : 1.0;
}

// Leaves modelview as identity, so the camera must be set after every call.
void ApplyPerspective(int Width, int Height, double Fov, double Far) {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(Fov, AspectOf(Width, Height), KNearPlane, Far);
  glViewport(0, 0, Width, Height);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

struct TCubeFace {
  float N[3];
  float P[4][3];
};

// Side 2, from -1 to 1. Each edge belongs to two faces, so it is drawn twice.
constexpr TCubeFace KWireCubeFaces[6] = {
    {{0, 0, 1}, {{1, 1, 1}, {-1, 1, 1}, {-1, -1, 1}, {1, -1, 1}}},
    {{0, 0, -1}, {{1, 1, -1}, {1, -1, -1}, {-1, -1, -1}, {-1, 1, -1}}},
    {{-1, 0, 0}, {{-1, 1, 1}, {-1, 1, -1}, {-1, -1, -1}, {-1, -1, 1}}},
    {{1, 0, 0}, {{1, 1, 1}, {1, -1, 1}, {1, -1, -1}, {1, 1, -1}}},
    {{0, 1, 0}, {{-1, 1, -1}, {-1, 1, 1}, {1, 1, 1}, {1, 1, -1}}},
    {{0, -1, 0}, {{-1, -1, -1}, {1, -1, -1}, {1, -1, 1}, {-1, -1, 1}}},
};

// Texture coordinates of the four corners of every outline and of the quad.
constexpr float KCornerUV[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};

}  // namespace

// Fov is the caller's, with far 1000. ResizeGL and ResizeSecondGL use 45 degrees and far 2000.
void SetPerspective(int Width, int Height, float Fov) {
  if (!GLReady) return;
  MainWidth = Width;
  MainHeight = Height;
  ApplyPerspective(Width, Height, Fov, 1000.0);
}

void ResizeGL(int Width, int Height) {
  if (!GLReady) return;
  MainWidth = Width;
  MainHeight = Height;
  ApplyPerspective(Width, Height, 45.0, 2000.0);
}

// Records the second view's size, but the GL calls act on whichever context is current.
void ResizeSecondGL(int Width, int Height) {
  if (!GLReady) return;
  SecondWidth = Width;
  SecondHeight = Height;
  ApplyPerspective(Width, Height, 45.0, 2000.0);
}

// The projection is replaced, not multiplied onto whatever matrix is current,
// so that each cube face gets exactly the 90-degree frustum.
void SetCubeFacePerspective(int Size) {
  if (!GLReady) return;
  // Changes MainWidth and MainHeight, which GetViewSize and the picking's window-y flip read.
  MainWidth = MainHeight = Size;
  ApplyPerspective(Size, Size, 90.0, 2000.0);
}

void SwapGL() {
  if (!MainWindow) return;
  // Flushes pending commands before the window swaps buffers.
  glFlush();
  MainWindow->SwapBuffers();
}

void SwapSecondGL() {
  if (!SecondWindow) return;
  glFlush();
  SecondWindow->SwapBuffers();
}

void ClearGL() { glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT); }

void SetDefaultGLState() {
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_CULL_FACE);

  glLightfv(GL_LIGHT0, GL_AMBIENT, KLightAmbient);
  glLightfv(GL_LIGHT0, GL_DIFFUSE, KLightDiffuse);
  glLightfv(GL_LIGHT0, GL_SPECULAR, KLightSpecular);
  // GL transforms the position by the modelview current at this call.
  glLightfv(GL_LIGHT0, GL_POSITION, KLightPosition);
  glEnable(GL_LIGHT0);

  glLightfv(GL_LIGHT1, GL_AMBIENT, KLight1Ambient);
  glLightfv(GL_LIGHT1, GL_DIFFUSE, KLight1Diffuse);
  glLightfv(GL_LIGHT1, GL_SPECULAR, KLight1Specular);
  glLightfv(GL_LIGHT1, GL_POSITION, KLightPosition);
  // Configured but left off until enabled.
  glDisable(GL_LIGHT1);

  glEnable(GL_LIGHTING);

  glMaterialfv(GL_FRONT, GL_DIFFUSE, KMaterialDiffuse);
  glMaterialfv(GL_FRONT, GL_SPECULAR, KMaterialSpecular);
  glMaterialf(GL_FRONT, GL_SHININESS, KMaterialShininess);

  // Renormalises normals after modelview scaling, such as the sky dome's scale of 300.
  glEnable(GL_NORMALIZE);
  glEnable(GL_COLOR_MATERIAL);
  glShadeModel(GL_SMOOTH);
  glDepthFunc(GL_LEQUAL);

  glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
  glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
  glHint(GL_POLYGON_SMOOTH_HINT, GL_NICEST);
  glHint(GL_POINT_SMOOTH_HINT, GL_NICEST);
  glHint(GL_FOG_HINT, GL_NICEST);
}

void SetupLight(int Index, const TVector3f& Pos, const TVector3f& Color) {
  glEnable(GL_LIGHTING);
  // An index outside 0..7 configures GL_LIGHT0; for example, 9 reuses light 0.
  const GLenum Light = (Index >= 0 && Index <= 7) ? GL_LIGHT0 + Index : GL_LIGHT0;
  const GLfloat Diffuse[4] = {Color.X, Color.Y, Color.Z, 1.0f};
  glLightfv(Light, GL_AMBIENT, KLightAmbient);
  glLightfv(Light, GL_DIFFUSE, KLightDiffuse);
  glLightfv(Light, GL_SPECULAR, KLightSpecular);
  // Replaces the table's diffuse set two lines earlier.
  glLightfv(Light, GL_DIFFUSE, Diffuse);
  // A 180-degree cutoff makes a point light shining in every direction.
  glLighti(Light, GL_SPOT_CUTOFF, 180);
  glLighti(Light, GL_SPOT_EXPONENT, 0);
  const GLfloat Position[4] = {Pos.X, Pos.Y, Pos.Z, 1.0f};
  glLightfv(Light, GL_POSITION, Position);
  glEnable(Light);
}

void SetFog(float R, float G, float B) {
  glEnable(GL_FOG);
  glFogf(GL_FOG_DENSITY, 0.0125f);
  // Exponential fog keeps exp(-0.0125 * d) of the object's colour, about 37% at distance 80. Start
  // and end apply only to linear fog.
  glFogi(GL_FOG_MODE, GL_EXP);
  const GLfloat Color[4] = {R, G, B, 1.0f};
  glFogfv(GL_FOG_COLOR, Color);
  glHint(GL_FOG_HINT, GL_NICEST);
  glFogf(GL_FOG_START, 0.0f);
  glFogf(GL_FOG_END, 1.0f);
}

void DrawWireCube() {
  for (const TCubeFace& F : KWireCubeFaces) {
    glBegin(GL_LINE_LOOP);
    glNormal3f(F.N[0], F.N[1], F.N[2]);
    for (int I = 0; I < 4; ++I) {
      glTexCoord2f(KCornerUV[I][0], KCornerUV[I][1]);
      glVertex3f(F.P[I][0], F.P[I][1], F.P[I][2]);
    }
    glEnd();
  }
}

// Spans -1..1 at z = 1. The corners run counter-clockwise seen from +Z, so with the default CCW
// front and culling on, it shows only from the +Z side.
void DrawUnitQuad() {
  glBegin(GL_POLYGON);
  glNormal3f(0, 0, 1);
  glTexCoord2f(0, 1);
  glVertex3f(1, 1, 1);
  glTexCoord2f(1, 1);
  glVertex3f(-1, 1, 1);
  glTexCoord2f(1, 0);
  glVertex3f(-1, -1, 1);
  glTexCoord2f(0, 0);
  glVertex3f(1, -1, 1);
  glEnd();
}
