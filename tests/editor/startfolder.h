// Test helpers of the editor's start-up: a start folder holding a copy of the
// generated assets, and the editor's X11 window queries.
#pragma once

#include <string>

#include "support/tempdir.h"

// A fresh start folder with a copy of the build's generated assets; the
// program reads from it while the object lives.
class TStartFolder {
public:
  TStartFolder();
  ~TStartFolder();
  TStartFolder(const TStartFolder&) = delete;
  TStartFolder& operator=(const TStartFolder&) = delete;
  const std::string& Path() const { return FDir.Path(); }
  std::string File(const std::string& Relative) const { return FDir.File(Relative); }
  // Writes Text to the file (creating its folder).
  void Write(const std::string& Relative, const std::string& Text) const;
  // Removes a file or a folder with everything in it.
  void Remove(const std::string& Relative) const;

private:
  TTempDir FDir;
  std::string FOldHome;
  bool FHadHome = false;
};

// The UTF-8 title of X11 window Id on the default display; empty when there
// is none.
std::string X11WindowTitle(unsigned long Id);
// Asks window Id to close, as a window manager's close button does.
bool X11CloseWindow(unsigned long Id);
// Runs the event loop until the program has taken in every event the X
// server sent it before the call: a property of the program's window Id is
// changed, and the event about it awaited. The event also brings the
// program's clock of the X server up to date, as a user's key or click
// does. False when it did not come within Ms milliseconds.
bool X11CatchUp(unsigned long Id, int Ms = 30000);
