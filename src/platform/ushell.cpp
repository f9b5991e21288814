// The system's open action for web addresses.
#include "platform/ushell.h"

#include <QDesktopServices>
#include <QUrl>

namespace {
TShellOpenHook& Hook() {
  static TShellOpenHook H;
  return H;
}
}  // namespace

TShellOpenHook SetShellOpenHook(TShellOpenHook NewHook) {
  TShellOpenHook Old = std::move(Hook());
  Hook() = std::move(NewHook);
  return Old;
}

bool ShellOpenUrl(const std::string& Url) {
  if (Hook()) return Hook()(Url);
  // Only a well-formed web address goes to the desktop's handler.
  const QUrl U(QString::fromStdString(Url), QUrl::StrictMode);
  if (!U.isValid() || (U.scheme() != "https" && U.scheme() != "http")) return false;
  return QDesktopServices::openUrl(U);
}
