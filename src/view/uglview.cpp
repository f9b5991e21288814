// The GL view unit's binding of GL entry points, its two rendering contexts,
// the version check and the messages it shows.
#include "view/uglview.h"

#include <charconv>
#include <cstring>

#include "raster/umessages.h"

TGLBinding GLBinding;

bool GLReady = false;
IGLContextHost* MainWindow = nullptr;
int32_t MainWidth = 0, MainHeight = 0;
IGLContextHost* SecondWindow = nullptr;
int32_t SecondWidth = 0, SecondHeight = 0;
std::string GLVendor, GLRenderer, GLExtensions, GLVersion;
float ViewFov = 45.0f;
bool SwapControlAvailable = false;

uint32_t FontBase[KFontSlotCount] = {};
int32_t FontHeight[KFontSlotCount] = {};
int32_t FontCount[KFontSlotCount] = {};
int32_t CurrentFont = 0;

namespace {

// The extension string InitSwapControl read, which HasGLExtension searches.
std::string SwapExtensions;

// Without these a context can draw nothing; they decide whether GL counts as
// loaded.
constexpr const char* KCoreEntryPoints[] = {"glBegin",       "glEnd",        "glClear",
                                            "glViewport",    "glMatrixMode", "glLoadIdentity",
                                            "glGetIntegerv", "glFlush"};

// A null result from glGetString, or a missing glGetString, becomes an empty string, because a
// null pointer is never handed to the std::string constructor.
std::string ReadGLString(GLenum Name) {
  if (!GLBinding.GetString) return "";
  const GLubyte* S = GLBinding.GetString(Name);
  return S ? reinterpret_cast<const char*>(S) : "";
}

// Every line of the version messages ends with LF then CR, in that order.
constexpr const char* KBreak = "\n\r";
constexpr const char* KEquals = "=============================";

std::string VersionText(int Major, int Minor) { return std::to_string(Major) + "." + std::to_string(Minor); }

// Reads the strings that QueryGLInfo stored, so the version messages show real values only after
// that call, as InitGL does.
std::string InfoBlock() {
  std::string S;
  S += std::string(KEquals) + KBreak;
  S += "Version: " + GLVersion + KBreak;
  S += "Vendor: " + GLVendor + KBreak;
  S += "Renderer: " + GLRenderer + KBreak;
  S += "Extensions: " + GLExtensions + KBreak;
  S += std::string(KEquals) + KBreak;
  return S;
}

// Digits are left out on purpose; callers that also accept digits test IsDigit separately.
bool IsNameChar(char C) { return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || C == '_'; }
bool IsDigit(char C) { return C >= '0' && C <= '9'; }

}  // namespace

void* TGLBinding::GetProcAddress(const char* Name) const { return Host ? Host->GetProcAddress(Name) : nullptr; }

bool LoadGLBinding(IGLContextHost* Host) {
  // Clearing first means a failed load never leaves entry points or flags from an earlier context
  // behind, and it still advances Generation.
  UnloadGLBinding();
  if (!Host || !Host->MakeCurrent()) return false;
  // Host is stored before the lookups because GLBinding.GetProcAddress, used by RefreshGLBinding,
  // goes through it.
  GLBinding.Host = Host;
  // The core names are only checked for presence, not stored; a single missing one unloads
  // everything and fails the load.
  for (const char* Name : KCoreEntryPoints)
    if (!Host->GetProcAddress(Name)) {
      UnloadGLBinding();
      return false;
    }
  GLBinding.GetString = reinterpret_cast<TGLBinding::TGetString>(Host->GetProcAddress("glGetString"));
  GLBinding.Loaded = true;
  RefreshGLBinding(Host);
  return true;
}

void RefreshGLBinding(IGLContextHost* Host) {
  GLBinding.Host = Host;
  // Bumped on every refresh so that code caching entry points can compare against the value it saw
  // last.
  ++GLBinding.Generation;
  const std::string List = ReadGLString(GL_EXTENSIONS);
  GLBinding.ARB_multitexture = HasGLExtensionIn(List, "GL_ARB_multitexture");
  GLBinding.NV_register_combiners = HasGLExtensionIn(List, "GL_NV_register_combiners");
  // Reset before the check so a context without the extension never keeps pointers looked up for
  // another context.
  GLBinding.ActiveTextureARB = nullptr;
  GLBinding.MultiTexCoord2fARB = nullptr;
  if (GLBinding.ARB_multitexture) {
    GLBinding.ActiveTextureARB =
        reinterpret_cast<PFNGLACTIVETEXTUREARBPROC>(GLBinding.GetProcAddress("glActiveTextureARB"));
    GLBinding.MultiTexCoord2fARB =
        reinterpret_cast<PFNGLMULTITEXCOORD2FARBPROC>(GLBinding.GetProcAddress("glMultiTexCoord2fARB"));
  }
}

void UnloadGLBinding() {
  // The counter survives the reset by one more step, e.g. 7 becomes 8, so caches made before the
  // unload also go stale.
  const uint32_t Generation = GLBinding.Generation + 1;
  GLBinding = TGLBinding();
  GLBinding.Generation = Generation;
}

// --- Messages ---

std::string GLMessageNoHardware() {
  return std::string("เกิดข้อผิดพลาดในการเรียกใช้งานฮาร์ดแวร์ 3 มิติ") + KBreak + KBreak +
         "(Hardware Error: I can't detect a opengl hardware 3d card.)";
}

std::string GLMessageOldVersion(int Major, int Minor) {
  std::string S;
  S += "คำเตือน: ตรวจพบฮาร์ดแวร์ 3 มิติ OpenGL version " + VersionText(Major, Minor) + KBreak;
  S += std::string("ในเครื่องของคุณ") + KBreak;
  S += KBreak;
  S += std::string("โปรแกรมนี้ต้องการ OpenGL version 1.1 หรือใหม่กว่า") + KBreak;
  S += std::string("โปรแกรมอาจทำงานได้ไม่สมบูรณ์") + KBreak;
  S += std::string("และไม่รับประกันข้อผิดพลาดที่อาจเกิดขึ้นในเครื่องนี้") + KBreak;
  S += std::string(" ") + KBreak;
  S += std::string("WARNING: OpenGL Hardware Detection, Required NEWER 3D CARD") + KBreak;
  S += std::string(" Program will not work completely with this 3d card ") + KBreak;
  S += std::string(" no warranty for running in this machine.") + KBreak;
  S += std::string(" ") + KBreak;
  S += std::string("Info:") + KBreak;
  S += InfoBlock();
  return S;
}

std::string GLMessageBadVersion(int Major, int Minor) {
  std::string S;
  S += std::string("คำเตือน: เกิดข้อผิดพลาดในฮาร์ดแวร์ 3 มิติ OpenGL") + KBreak;
  S += "หมายเลขเวอร์ชันที่รายงานคือ OpenGL version " + VersionText(Major, Minor) + KBreak;
  S += std::string(" ") + KBreak;
  S += std::string("WARNING: OpenGL Hardware Detection ERROR") + KBreak;
  S += std::string("Info:") + KBreak;
  S += std::string(" ") + KBreak;
  S += InfoBlock();
  return S;
}

// --- Version and extensions ---

void ParseGLVersion(const std::string& S, int& Major, int& Minor) {
  // Both outputs stay 0 on every early return, which InitGL treats as a bad version.
  Major = Minor = 0;
  const size_t Dot = S.find('.');
  // Needs a character on each side of the first dot; "1." and ".5" give 0.0.
  if (Dot == std::string::npos || Dot == 0 || Dot + 1 >= S.size()) return;
  if (!IsDigit(S[Dot - 1]) || !IsDigit(S[Dot + 1])) return;
  // Widens to the whole digit run on both sides: in "v3.10 build" the dot is at 2, First walks
  // back to 1 and Last forward to 5, giving 3 and 10.
  size_t First = Dot;
  while (First > 0 && IsDigit(S[First - 1])) --First;
  size_t Last = Dot + 1;
  while (Last < S.size() && IsDigit(S[Last])) ++Last;
  int A = 0, B = 0;
  const char* P = S.data();
  const auto RA = std::from_chars(P + First, P + Dot, A);
  const auto RB = std::from_chars(P + Dot + 1, P + Last, B);
  // A run too long for int fails with result_out_of_range and leaves 0.0.
  if (RA.ec != std::errc() || RB.ec != std::errc()) return;
  Major = A;
  Minor = B;
}

bool HasGLExtensionIn(const std::string& List, const std::string& Name) {
  if (Name.empty()) return false;
  // Searching again from At + 1 finds later occurrences after a rejected one. For
  // "GL_EXT_swap_control" in "WGL_EXT_swap_control GL_EXT_swap_control", the hit at 1 follows 'W'
  // and is rejected; the hit at 21 follows a space and matches.
  for (size_t At = List.find(Name); At != std::string::npos; At = List.find(Name, At + 1)) {
    // A name that ends another one (GL_EXT_x inside WGL_EXT_x) is not that name.
    const bool StartOk = At == 0 || !(IsNameChar(List[At - 1]) || IsDigit(List[At - 1]));
    const size_t End = At + Name.size();
    // Only a letter or '_' after the name rejects it; a digit or space does not.
    const bool EndOk = End == List.size() || !IsNameChar(List[End]);
    if (StartOk && EndOk) return true;
  }
  return false;
}

bool HasGLExtension(const std::string& Name) { return HasGLExtensionIn(SwapExtensions, Name); }

void QueryGLInfo(int& Major, int& Minor) {
  Major = Minor = 0;
  if (!GLBinding.GetString) return;
  GLVendor = ReadGLString(GL_VENDOR);
  GLRenderer = ReadGLString(GL_RENDERER);
  GLExtensions = ReadGLString(GL_EXTENSIONS);
  GLVersion = ReadGLString(GL_VERSION);
  ParseGLVersion(GLVersion, Major, Minor);
}

void InitSwapControl() {
  // Reads from whichever context is current at the time. Later HasGLExtension calls, including the
  // offscreen square's, search this string rather than the current context's.
  SwapExtensions = ReadGLString(GL_EXTENSIONS);
  GLBinding.WGL_EXT_swap_control = HasGLExtension("WGL_EXT_swap_control");
  // Looked up for completeness; nothing sets the swap interval, so it stays
  // the driver's default.
  void* SetInterval = GLBinding.GetProcAddress("wglSwapIntervalEXT");
  (void)GLBinding.GetProcAddress("wglGetSwapIntervalEXT");
  // Both the extension name and the entry point are needed.
  SwapControlAvailable = GLBinding.WGL_EXT_swap_control && SetInterval != nullptr;
}

// --- Contexts ---

void InitGL(IGLContextHost* Handle, int Width, int Height) {
  // On failure LoadGLBinding has already cleared the binding, so only the window and the message
  // remain to handle.
  GLReady = LoadGLBinding(Handle);
  if (!GLReady) {
    MainWindow = nullptr;
    ShowMessageBox(GLMessageNoHardware());
    return;
  }
  MainWindow = Handle;
  int Major = 0, Minor = 0;
  QueryGLInfo(Major, Minor);
  // "1.0.x" gives the old-version warning; 0.0, which comes from an unreadable version or a
  // missing glGetString, gives the bad-version warning; every other version shows nothing and
  // setup continues in all three cases.
  if (Major == 1 && Minor == 0)
    ShowMessageBox(GLMessageOldVersion(Major, Minor));
  else if (Major < 1)
    ShowMessageBox(GLMessageBadVersion(Major, Minor));
  // Slots are marked empty so that CloseGL deletes only lists built on this context.
  for (int I = 0; I < KFontSlotCount; ++I) FontBase[I] = 0;
  CurrentFont = 0;
  InitSwapControl();
  // Captures matrices before any frame is drawn, so picking has stored values from the start.
  StoreMatrices();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  // Must come before ResizeGL, which does nothing while GLReady is false.
  GLReady = true;
  ResizeGL(Width, Height);
}

void CloseGL() {
  // Display lists can be deleted only with their context current; if it cannot be made current,
  // deletion is skipped and the binding is still unloaded.
  if (GLBinding.Loaded && MainWindow && MainWindow->MakeCurrent()) {
    for (int I = 0; I < KFontSlotCount; ++I)
      if (FontBase[I] != 0) {
        glDeleteLists(FontBase[I], FontCount[I]);
        FontBase[I] = 0;
      }
    MainWindow->DoneCurrent();
  }
  MainWindow = nullptr;
  UnloadGLBinding();
  GLReady = false;
}

void InitSecondGL(IGLContextHost* Handle, int Width, int Height) {
  // Without GL the main view has already said so; the palette stays inactive.
  if (!GLBinding.Loaded) return;
  if (!Handle || !Handle->MakeCurrent()) {
    SecondWindow = nullptr;
    ShowMessageBox(GLMessageNoHardware());
    return;
  }
  SecondWindow = Handle;
  // The flags and extension pointers are per context, so they are re-read for the palette's
  // context.
  RefreshGLBinding(Handle);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  // Set so that ResizeSecondGL, which does nothing while GLReady is false, sets up the projection.
  GLReady = true;
  ResizeSecondGL(Width, Height);
}

void CloseSecondGL() {
  if (SecondWindow) SecondWindow->DoneCurrent();
  SecondWindow = nullptr;
}

void SelectGLContext(int N) {
  if (!GLBinding.Loaded) return;
  // Reloads the flags and the projection from the stored size, because both belong to the context
  // just made current; if MakeCurrent fails, the binding keeps pointing at the previous host.
  if (N == 0 || N == 1) {
    if (!MainWindow || !MainWindow->MakeCurrent()) return;
    RefreshGLBinding(MainWindow);
    ResizeGL(MainWidth, MainHeight);
  } else if (N == 2) {
    if (!SecondWindow || !SecondWindow->MakeCurrent()) return;
    RefreshGLBinding(SecondWindow);
    ResizeSecondGL(SecondWidth, SecondHeight);
  }
}
