// The system's open action for web addresses: the desktop's browser opens
// the page. Tests replace the action through a hook, so no browser starts.
#pragma once

#include <functional>
#include <string>

// Opens Url with the desktop's handler; false when none took it.
bool ShellOpenUrl(const std::string& Url);

using TShellOpenHook = std::function<bool(const std::string& Url)>;
// Installs Hook (empty: the desktop's handler again) and returns the one it
// replaces.
TShellOpenHook SetShellOpenHook(TShellOpenHook Hook);
