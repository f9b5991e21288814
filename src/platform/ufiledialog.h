// The open and save dialogs of the forms: Qt's own (non-native) file dialog,
// so they behave alike on every desktop and under a test server. Tests answer
// them through a hook instead of a window.
#pragma once

#include <QWidget>
#include <functional>
#include <string>

struct TFileDialog {
  bool Save = false;
  std::string Title;
  // Qt filter text, e.g. "Kavrosmith (*.vog);;Anyfiles (*)".
  std::string Filter;
  // Added to a typed name without an extension.
  std::string DefaultExt;
  std::string InitialDir;
  // In: the proposed name; out: the chosen path.
  std::string FileName;
  // Out: the chosen entry of Filter, counted from 1.
  int FilterIndex = 1;

  // Runs the dialog; false when cancelled.
  bool Execute(QWidget* Parent);
};

using TFileDialogHook = std::function<bool(TFileDialog&)>;
// Installs Hook (empty: real dialogs again) and returns the one it replaces.
TFileDialogHook SetFileDialogHook(TFileDialogHook Hook);
