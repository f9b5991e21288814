// The GL view unit: the program's two rendering contexts (the 3D view and the
// block palette), the run-time binding of GL entry points and extension flags,
// the fixed GL state and frame helpers, and picking.
//
// Index of the implementation:
//   uglview.cpp          binding, contexts, version check and its messages
//   uglview_state.cpp    projections, default state, lights, fog, wire cube
//   uglview_picking.cpp  stored matrices, unprojection, picking on a plane
//   uglview_sky.cpp      sky dome, stencil shadow steps, bitmap fonts
//   uglview_shots.cpp    screenshots, JPEG conversion, tiled renders, tile images
//   uglview_frame.cpp    pieces of the map view's frame: shadow darkening,
//                        ground grid, sea state, cube-map reflection and capture
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "view/uglcontext.h"
#include "view/uvector.h"

// The run-time binding of GL: the core entry points it looks up when a context
// is first made current, and the extension flags and extension entry points of
// the context made current last. An extension counts as present only when the
// context's extension string names it; its entry points stay null otherwise.
struct TGLBinding {
  using TGetString = const GLubyte* (*)(GLenum);

  bool Loaded = false;
  // The context made current last through this unit.
  IGLContextHost* Host = nullptr;
  // Grows every time a context is made current, so that users caching entry
  // points of "the current context" know when to look them up again.
  uint32_t Generation = 0;

  TGetString GetString = nullptr;
  bool ARB_multitexture = false;
  bool NV_register_combiners = false;
  bool WGL_EXT_swap_control = false;
  PFNGLACTIVETEXTUREARBPROC ActiveTextureARB = nullptr;
  PFNGLMULTITEXCOORD2FARBPROC MultiTexCoord2fARB = nullptr;

  // Looks Name up for the current context; null without a host.
  void* GetProcAddress(const char* Name) const;
};

extern TGLBinding GLBinding;

// Makes Host's context current and looks up the core entry points. False (and
// nothing loaded) when no context can be made current or GL lacks them.
bool LoadGLBinding(IGLContextHost* Host);
// Reads the current context's extension string into the flags and looks up
// the extension entry points that it names.
void RefreshGLBinding(IGLContextHost* Host);
void UnloadGLBinding();

// --- State of the unit (one instance, process-wide) ---

inline constexpr int KFontSlotCount = 9;

extern bool GLReady;
extern IGLContextHost* MainWindow;
extern int32_t MainWidth, MainHeight;
extern IGLContextHost* SecondWindow;
extern int32_t SecondWidth, SecondHeight;
extern std::string GLVendor, GLRenderer, GLExtensions, GLVersion;
extern float ViewFov;
extern bool SwapControlAvailable;

// Font slots of the bitmap fonts: first display list (0: empty), requested
// height and number of lists of each slot, and the selected slot.
extern uint32_t FontBase[KFontSlotCount];
extern int32_t FontHeight[KFontSlotCount];
extern int32_t FontCount[KFontSlotCount];
extern int32_t CurrentFont;

// Matrices of the last drawn frame, as GL returns them (column-major).
extern double PickModelview[16];
extern double PickProjection[16];
extern int32_t PickViewport[4];

// --- Contexts ---

// Creates, checks and activates the main context on Handle's view. When no
// context can be made current or GL lacks its core entry points, shows the
// hardware error message and leaves the view inactive (GLReady false, no
// MainWindow): callers then draw nothing.
void InitGL(IGLContextHost* Handle, int Width, int Height);
// Deletes the fonts' display lists, releases the current context and forgets
// the main view; GLReady := false.
void CloseGL();
// Activates the second context (block palette) on Handle's view. Needs a
// loaded binding; a context that cannot be made current shows the hardware
// error message and leaves the palette inactive.
void InitSecondGL(IGLContextHost* Handle, int Width, int Height);
void CloseSecondGL();
// 0 or 1: the main context with ResizeGL; 2: the second one with
// ResizeSecondGL; any other value does nothing.
void SelectGLContext(int N);

// Reads the four GL strings and parses the version; 0.0 without glGetString.
void QueryGLInfo(int& Major, int& Minor);
// Major and minor number around the first "."; 0.0 when it is not a digit
// pair or the numbers do not convert.
void ParseGLVersion(const std::string& S, int& Major, int& Minor);
// Name stands in List as a whole name: not preceded by a letter, digit or "_",
// and followed by the end or by a character other than a letter or "_".
bool HasGLExtensionIn(const std::string& List, const std::string& Name);
// HasGLExtensionIn on the extension string that InitSwapControl read.
bool HasGLExtension(const std::string& Name);
void InitSwapControl();

// The messages of the version check and of a missing GL.
std::string GLMessageNoHardware();
std::string GLMessageOldVersion(int Major, int Minor);
std::string GLMessageBadVersion(int Major, int Minor);

// --- Projection and frame helpers (on the current context) ---

// All four do nothing while GLReady is false. A view of height 0 (or width 0)
// gets the aspect ratio 1 instead of a division by zero.
void SetPerspective(int Width, int Height, float Fov);
void ResizeGL(int Width, int Height);
void ResizeSecondGL(int Width, int Height);
void SetCubeFacePerspective(int Size);

// Flush and present the main (second) view; nothing without that view.
void SwapGL();
void SwapSecondGL();
void ClearGL();
void SetDefaultGLState();
void SetupLight(int Index, const TVector3f& Pos, const TVector3f& Color);
void SetFog(float R, float G, float B);
void DrawWireCube();
void DrawUnitQuad();

// --- Picking ---

void StoreMatrices();
// The world point under the window point (X, Y from the top edge) at window
// depth Z, from the stored matrices; (0, 0, 0) when unprojection fails.
TVector3f UnProjectPoint(float X, float Y, float Z);
// As UnProjectPoint, telling whether unprojection succeeded.
bool TryUnProjectPoint(float X, float Y, float Z, TVector3f& Out);
// The world point under (X, Y) on the plane y = PlaneY; no point when the
// stored matrices cannot be unprojected.
std::optional<TVector3f> PickOnPlane(float X, float Y, float PlaneY);

// --- Sky dome, stencil shadow steps and bitmap fonts (uglview_sky.cpp) ---
// All of them go through GLDraw() except the font lists, on the current
// context.

// The textured dome around the camera (scale 300), then a depth clear, so
// that the dome never hides what the frame draws after it.
void DrawSkyDome(GLuint TexName);

// The state steps of the stencil shadow-volume pass, in the order the frame
// calls them: BeginShadowVolumes, ShadowVolumeFrontPass, (volumes),
// ShadowVolumeBackPass, (volumes), EndShadowVolumes, BeginShadowDarken, (a
// quad over the view), EndShadowDarken.
void ClearStencil();
void EnableStencilTest();
void DisableStencilTest();
void StencilVolumeSetup();
void StencilDarkenSetup();
void BeginShadowVolumes();
void ShadowVolumeFrontPass();
void ShadowVolumeBackPass();
void EndShadowVolumes();
void BeginShadowDarken();
void EndShadowDarken();

// --- Pieces of the map view's frame (uglview_frame.cpp) ---
// Through GLDraw() unless said otherwise, on the current context.

// Between the volume passes' EndShadowVolumes and the next pass: multiplies
// the frame by one minus (R, G, B) where the stencil is set, by a quad over
// the whole view, then leaves the stencil test.
void DarkenShadowedPixels(float R, float G, float B);
// The grey additive grid of 65 lines each way, 64 cells long, centred on
// Origin in the plane y = Origin.y; texturing and lighting on afterwards.
void DrawGroundGrid(const TVector3f& Origin);
// The sea's state around its drawing: the environment texture, blending
// (ONE, ONE_MINUS_SRC_COLOR), or (SRC_COLOR, ONE_MINUS_SRC_COLOR) with Fog,
// and a pushed matrix; the end pops it and leaves blending off.
void BeginSeaState(GLuint EnvironmentTex, bool Fog);
void EndSeaState();
// Reflection-map coordinates from the cube map CubeTex, turned back by the
// view's angles (gx about X, gy about Y) in the texture matrix; the modelview
// is pushed. The end puts both matrices and the texturing back.
void BeginCubeReflection(GLuint CubeTex, float gx, float gy);
void EndCubeReflection();
// On GL itself: makes Tex a clamped, linearly filtered cube map (a new name
// when it is 0) and leaves it bound; copies the Size x Size square at the
// view's origin into face Face (0..5, +X, -X, +Y, -Y, +Z, -Z); deletes it.
void PrepareCubeMapTexture(GLuint& Tex);
void CopyViewToCubeFace(GLuint Tex, int Face, int Size);
void DeleteGLTexture(GLuint& Tex);

// An offscreen framebuffer of Size x Size with colour, 24 depth and 8 stencil
// bits, bound while it lives; the framebuffer bound before comes back after.
// Without framebuffer objects nothing is bound and the view's own
// framebuffer serves, as far as it reaches.
class TOffscreenSquare {
public:
  explicit TOffscreenSquare(int Size);
  ~TOffscreenSquare();
  TOffscreenSquare(const TOffscreenSquare&) = delete;
  TOffscreenSquare& operator=(const TOffscreenSquare&) = delete;
  bool Bound() const { return FFbo != 0; }

private:
  template <class T>
  bool Find(T& Fn, const char* Name);
  bool Lookup();
  void Release();

  PFNGLGENFRAMEBUFFERSPROC FGenFramebuffers = nullptr;
  PFNGLBINDFRAMEBUFFERPROC FBindFramebuffer = nullptr;
  PFNGLDELETEFRAMEBUFFERSPROC FDeleteFramebuffers = nullptr;
  PFNGLGENRENDERBUFFERSPROC FGenRenderbuffers = nullptr;
  PFNGLBINDRENDERBUFFERPROC FBindRenderbuffer = nullptr;
  PFNGLDELETERENDERBUFFERSPROC FDeleteRenderbuffers = nullptr;
  PFNGLRENDERBUFFERSTORAGEPROC FRenderbufferStorage = nullptr;
  PFNGLFRAMEBUFFERRENDERBUFFERPROC FFramebufferRenderbuffer = nullptr;
  PFNGLCHECKFRAMEBUFFERSTATUSPROC FCheckFramebufferStatus = nullptr;
  GLint FPrevious = 0;
  GLuint FFbo = 0;
  GLuint FBuffers[2] = {0, 0};
};

// Longest face name a font accepts.
inline constexpr size_t KFontFaceLength = 200;
inline constexpr const char* KDefaultFontFace = "Arial";
inline constexpr int KDefaultFontHeight = -16;
// Builds slot Slot (0..8, else ERangeError) from the installed glyph source:
// 255 display lists (character codes 0..254) when Full, else 96. An empty
// Face is "Arial", a Height of 0 is -16; a face longer than 200 characters
// raises ERangeError. Lists the slot held before are deleted first.
void BuildFont(int Slot, const std::string& Face, int Height, bool Full);
// BuildFont, then SelectGLFont.
void AddGLFont(int Slot, const std::string& Face, int Height, bool Full);
// Deletes the slot's lists and empties it (0..8, else ERangeError).
void DeleteGLFont(int Slot);
// CurrentFont := Slot, whatever its value.
void SelectGLFont(int Slot);

// --- Screenshots and tiled renders (uglview_shots.cpp) ---
// The view is read from the framebuffer bound in the main context (the main
// view's own, or the offscreen target a caller bound there), MainWidth x
// MainHeight pixels, which are device pixels. Every file is written through
// the safe save; writer errors raise EInOutError (ERangeError for a view or
// image without pixels).

// The BMP name of the last SaveViewBmp or SaveViewBmpFlipped, and the ".bmp"
// form of the last JPEG screenshot's name.
extern std::string LastScreenshotName;
// The size asked of the last RenderToFile.
extern int32_t TargetWidth, TargetHeight;

// Reads the view as RGB bytes, row 0 the bottom row, into Rgb; makes the main
// context current first when it is not. EInOutError without a GL view.
void ReadViewPixels(std::vector<uint8_t>& Rgb, int& Width, int& Height);
// The view as a BMP file, the picture the right way up.
void SaveViewBmp(const std::string& FileName);
// The same with the rows the other way round (cube-map faces).
void SaveViewBmpFlipped(const std::string& FileName);
// The view as a JPEG named FileName with the extension ".jpg", encoded
// straight from the pixels: no file but the JPEG is written or removed.
// LastScreenshotName gets FileName with the extension ".bmp".
void SaveViewJpg(const std::string& FileName);
void SaveViewJpgFlipped(const std::string& FileName);
// Reads a BMP file and writes it as a JPEG with the encoder's default
// quality. EInOutError when the BMP cannot be read or the JPEG written.
void BmpToJpeg(const std::string& BmpName, const std::string& JpgName);
// BmpToJpeg to BmpName with the extension ".jpg", then removes BmpName (only
// once the JPEG is written, and never when both names are the same file).
void ConvertBmpToJpg(const std::string& BmpName);
void GetViewSize(int& Width, int& Height);
// Deg x pi / 180 with pi as a 32-bit float.
float DegToRad(float Deg);

using TRenderProc = std::function<void()>;
// Renders a Width x Height picture in tiles of the view's size and saves it
// as a BMP; RenderProc draws one frame without loading a projection.
void RenderToFile(int Width, int Height, const std::string& FileName, const TRenderProc& RenderProc);
// The tile loop: NX x NY tiles (each at least 1), assembled in tile slot 0,
// scaled and cropped to TargetWidth x TargetHeight, saved, slot freed.
void RenderTiled(int NX, int NY, const std::string& FileName, const TRenderProc& RenderProc);
// Loads the projection of tile (Col, Row) of NX x NY, or of the whole picture
// when Col and Row are both -1.
void SetTileFrustum(int NX, int NY, int Col, float Fov, float Aspect, float Near, float Far, int Row);
// The tiled render's frustum matrix, column-major as GL takes it.
std::array<float, 16> FrustumMatrix(float Left, float Right, float Bottom, float Top, float Near, float Far);
// Loads FrustumMatrix, scaled by 15.9811, on the projection stack; leaves
// the modelview matrix selected.
void LoadFrustumMatrix(float Left, float Right, float Bottom, float Top, float Near, float Far);

// Tile images: slots 0 and 1, RGB bytes, row 0 the bottom row.
inline constexpr int KTileSlotCount = 2;
inline constexpr float KTileScale = 15.9811f;
// Largest side of a tile image.
inline constexpr int KMaxTileSide = 16384;
struct TTileImage {
  std::vector<uint8_t> Pixels;
  int32_t Width = 0, Height = 0;
};
// The slot's image; ERangeError outside 0..1.
TTileImage& TileImage(int Slot);
// Sizes lie in 0..KMaxTileSide (ERangeError otherwise); the pixels start black.
void AllocTileImage(int Slot, int Width, int Height);
void FreeTileImage(int Slot);
// Reads the view and copies its lower-left Width x Height pixels to column
// X, row Y of the slot's image; only what lies inside both is copied.
void ReadTileInto(int Slot, int X, int Y, int Width, int Height);
// Nearest-neighbour scaling that keeps the aspect ratio and covers
// Width x Height; nothing for the image's own size, an empty image or a side
// of 0.
void ScaleTileImage(int Slot, int Width, int Height);
// Centred crop to Width x Height; nothing for the image's own size, a larger
// size or a side of 0.
void CropTileImage(int Slot, int Width, int Height);
// The slot's image as a BMP named FileName with the extension ".bmp".
void SaveTileImage(int Slot, const std::string& FileName);
