// The shared offscreen GL context of the program's share group.
#include "platform/uglshared.h"

#include <dlfcn.h>
#include <link.h>

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <string>
#include <vector>

namespace {
// Instance creates the object lazily and Release deletes it and resets this pointer, so a later
// Instance call builds a fresh one.
TSharedGLContext* GInstance = nullptr;
}

TSharedGLContext& TSharedGLContext::Instance() {
  if (!GInstance) GInstance = new TSharedGLContext();
  return *GInstance;
}

void TSharedGLContext::Release() {
  delete GInstance;
  GInstance = nullptr;
}

TSharedGLContext::~TSharedGLContext() {
  if (FContext && QOpenGLContext::currentContext() == FContext) FContext->doneCurrent();
  delete FContext;
  delete FSurface;
}

bool TSharedGLContext::Create() {
  // Set before any check, so a failed creation is not retried by IsValid; after a failure both
  // pointers are null again.
  FTried = true;
  // Without a Qt application no surface can be made, so creation fails for good.
  if (!QGuiApplication::instance()) return false;
  FSurface = new QOffscreenSurface();
  FSurface->setFormat(QSurfaceFormat::defaultFormat());
  FSurface->create();
  FContext = new QOpenGLContext();
  FContext->setFormat(QSurfaceFormat::defaultFormat());
  // Sharing with Qt's global share context puts textures made here in the group that every view's
  // context joins as well.
  FContext->setShareContext(QOpenGLContext::globalShareContext());
  if (!FSurface->isValid() || !FContext->create()) {
    delete FContext;
    FContext = nullptr;
    delete FSurface;
    FSurface = nullptr;
    return false;
  }
  return true;
}

bool TSharedGLContext::IsValid() {
  if (!FTried) Create();
  return FContext != nullptr;
}

// The first call creates the context through IsValid; it fails if creation failed.
bool TSharedGLContext::MakeCurrent() { return IsValid() && FContext->makeCurrent(FSurface); }

void TSharedGLContext::DoneCurrent() {
  // Releases only when this context is current, leaving any other current context untouched.
  if (FContext && QOpenGLContext::currentContext() == FContext) FContext->doneCurrent();
}

void* TSharedGLContext::GetProcAddress(const char* Name) { return CurrentGLProcAddress(Name); }

void* CurrentGLProcAddress(const char* Name) {
  QOpenGLContext* Current = QOpenGLContext::currentContext();
  if (!Current) return nullptr;
  return reinterpret_cast<void*>(Current->getProcAddress(Name));
}

void KeepGLDriversLoaded() {
  std::vector<std::string> Names;
  dl_iterate_phdr(
      [](dl_phdr_info* Info, size_t, void* Data) {
        // A module without a name is treated as an empty string and never matches.
        const std::string Name = Info->dlpi_name ? Info->dlpi_name : "";
        if (Name.find("/dri/") != std::string::npos || Name.find("gallium") != std::string::npos)
          static_cast<std::vector<std::string>*>(Data)->push_back(Name);
        // Returning 0 makes dl_iterate_phdr go on through all loaded modules.
        return 0;
      },
      &Names);
  // RTLD_NOLOAD takes another reference only on a module already loaded, and RTLD_NODELETE keeps
  // it mapped once the last reference goes.
  for (const auto& N : Names) dlopen(N.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}
