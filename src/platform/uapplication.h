// The application object. It owns the event loop's one error catcher: an
// exception escaping any event handler stops that handler, shows the default
// error box through the message sink, and the program goes on.
#pragma once

#include <QApplication>
#include <string>

class QDialog;

class TApplication : public QApplication {
  Q_OBJECT
public:
  // Call PrepareApplication() before constructing.
  TApplication(int& argc, char** argv);
  // Releases the shared offscreen GL context while the window system is there.
  ~TApplication() override;
  bool notify(QObject* Receiver, QEvent* Event) override;

  // What has to be settled before the QApplication exists: one share group
  // for every GL context and the default surface format of the GL views
  // (compatibility profile, depth 24, stencil 8, no alpha).
  static void PrepareApplication();

  // Routes the message sink to real message boxes.
  static void InstallMessageBoxSink();
};

// A message box's text: a break opportunity (a zero-width space) after every
// character of each run of more than 40 characters without a blank, so that
// the box wraps a long path and its end and closing quote stay in sight;
// shorter runs stay as they are.
QString WrappableText(const std::string& Text);

// Closes every top-level window but MainWindow; called when MainWindow's close
// has been accepted, so that the application ends with it as its last window.
void CloseOtherWindows(const QWidget* MainWindow);

// Shows a tool window of Owner: a window that is not shown yet opens centred
// over Owner (and inside Owner's screen); either way it comes to the front,
// active. Escape closes it.
void ShowToolWindow(QWidget* Window, const QWidget* Owner);

// Places Window so that its frame, title bar included, covers Frame. A window
// manager frames a new window a while after it is shown; the place is set
// again once the frame's size is known.
void PlaceWindowFrame(QWidget* Window, const QRect& Frame);

// Runs Dialog modally, as every question and dialog of the program runs: in
// front of every window of the program (above the windows that stay on top
// while one is shown) with the keyboard focus; once it has closed, the
// window that was active before gets the activation back, also where no
// window manager hands it back. Returns what QDialog::exec returns.
int ExecDialog(QDialog& Dialog);

// Whether a menu, a context menu, a combo box's list or another popup of the
// program is open, or a modal dialog or question of the program (tooltips do
// not count). The frame loop draws nothing meanwhile.
bool ProgramPopupOrModalOpen();

// Counts a modal question of the program as open while it lives, also one
// that a test answers without showing a window.
class TModalScope {
public:
  TModalScope();
  ~TModalScope();
  TModalScope(const TModalScope&) = delete;
  TModalScope& operator=(const TModalScope&) = delete;
};

// Runs Handler inside the same catcher as an event handler.
template <typename F>
void RunGuarded(F&& Handler);

void ReportHandlerFailure(const char* What);

template <typename F>
void RunGuarded(F&& Handler) {
  try {
    Handler();
  } catch (const std::exception& E) {
    ReportHandlerFailure(E.what());
  } catch (...) {
    ReportHandlerFailure("Unknown error");
  }
}
