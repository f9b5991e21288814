// The program block: the unit initialisations, the application and its
// title, the splash, the forms created in order, the message loop, and the
// forms destroyed last-created first.
#pragma once

#include <functional>

class TForm1;

inline constexpr const char* KApplicationTitle = "Kavrosmith";

// What the program's units set up before anything else runs, each once.
void InitializeUnits();
// What they release at exit, last initialised first.
void FinalizeUnits();

// Runs the editor as a program and returns the exit status of its message loop.
int RunKavrosmith(int argc, char** argv);

// On the existing application: shows the splash, creates the forms in order,
// shows and activates the main window, runs the message loop and destroys the
// forms last-created first. Started, when given, runs once the main window is
// shown (window tests use it).
int RunForms(const std::function<void(TForm1&)>& Started = {});
