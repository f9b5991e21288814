// Program start-up: the application, its forms and the message loop.
#pragma once

#include <functional>

class TForm1;

// Runs the editor as a program and returns the exit status of its message loop.
int RunKavrosmith(int argc, char** argv);

// Creates the forms on the existing application, shows the main window, runs
// the message loop and destroys the forms. Started, when given, runs once the
// main window is shown (window tests use it).
int RunForms(const std::function<void(TForm1&)>& Started = {});
