// Test helpers of the editor's start-up. Xlib is kept to this file: its
// macros clash with the test framework's names.
#include "startfolder.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#include <QTest>
#include <xcb/xproto.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

// The old value of KAVROSMITH_HOME is noted before anything else, so the destructor can put it
// back, or unset the variable when there was none.
TStartFolder::TStartFolder() {
  if (const char* Old = std::getenv("KAVROSMITH_HOME")) {
    FHadHome = true;
    FOldHome = Old;
  }
  // Each named folder is copied whole from the build tree into the fresh temporary folder;
  // fs::copy throws when a source folder is absent, so the constructor fails instead of leaving a
  // partial start folder.
  for (const char* Dir : {"textures", "animator", "data", "blockdata", "userdata"})
    fs::copy(fs::path(KAV_TEST_BINARY_DIR) / Dir, fs::path(FDir.Path()) / Dir, fs::copy_options::recursive);
  // The variable is set last, with overwrite on, so the program is pointed at the folder only once
  // every copy has succeeded.
  setenv("KAVROSMITH_HOME", FDir.Path().c_str(), 1);
}

TStartFolder::~TStartFolder() {
  if (FHadHome)
    setenv("KAVROSMITH_HOME", FOldHome.c_str(), 1);
  else
    unsetenv("KAVROSMITH_HOME");
}

void TStartFolder::Write(const std::string& Relative, const std::string& Text) const {
  const fs::path P = fs::path(FDir.Path()) / Relative;
  // Missing parent folders are made first; the stream is opened in binary mode and truncates, so
  // the file holds exactly Text.
  fs::create_directories(P.parent_path());
  std::ofstream(P, std::ios::binary) << Text;
}

// A path that is not there is no error: remove_all returns 0 for it.
void TStartFolder::Remove(const std::string& Relative) const { fs::remove_all(fs::path(FDir.Path()) / Relative); }

// Each call opens its own connection to the default display and closes it before returning; with
// no display the title is empty.
std::string X11WindowTitle(unsigned long Id) {
  Display* D = XOpenDisplay(nullptr);
  if (!D) return {};
  std::string Title;
  Atom Type = 0;
  int Format = 0;
  unsigned long Count = 0, After = 0;
  unsigned char* Data = nullptr;
  const Atom NetName = XInternAtom(D, "_NET_WM_NAME", False);
  const Atom Utf8 = XInternAtom(D, "UTF8_STRING", False);
  // The property must be of type UTF8_STRING; with its 8-bit items Count is the number of bytes.
  // At most 1024 32-bit units are asked for, so a longer title comes back cut.
  if (XGetWindowProperty(D, Id, NetName, 0, 1024, False, Utf8, &Type, &Format, &Count, &After, &Data) == Success &&
      Data) {
    Title.assign(reinterpret_cast<char*>(Data), Count);
    XFree(Data);
  }
  XCloseDisplay(D);
  return Title;
}

// The event follows the WM_PROTOCOLS convention: its first data word names WM_DELETE_WINDOW, so
// the window is asked to close, not destroyed. The result only tells that XSendEvent took the
// event, not that the window closed.
bool X11CloseWindow(unsigned long Id) {
  Display* D = XOpenDisplay(nullptr);
  if (!D) return false;
  XEvent E{};
  E.xclient.type = ClientMessage;
  E.xclient.window = Id;
  E.xclient.message_type = XInternAtom(D, "WM_PROTOCOLS", False);
  E.xclient.format = 32;
  E.xclient.data.l[0] = static_cast<long>(XInternAtom(D, "WM_DELETE_WINDOW", False));
  E.xclient.data.l[1] = CurrentTime;
  const bool Sent = XSendEvent(D, Id, False, NoEventMask, &E) != 0;
  XFlush(D);
  XCloseDisplay(D);
  return Sent;
}

namespace {

// Notes the event that tells the program about a change of property Atom of
// window Window.
struct TPropertySeen : QAbstractNativeEventFilter {
  unsigned long Window = 0, Atom = 0;
  bool Seen = false;
  // The filter always returns false so Qt still handles every event; it only watches. The 0x7f
  // mask drops the bit that marks events sent with SendEvent.
  bool nativeEventFilter(const QByteArray& Type, void* Message, qintptr*) override {
    if (Type != "xcb_generic_event_t") return false;
    const auto* E = static_cast<const xcb_generic_event_t*>(Message);
    if ((E->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
    const auto* P = reinterpret_cast<const xcb_property_notify_event_t*>(E);
    if (P->window == Window && P->atom == Atom) Seen = true;
    return false;
  }
};

}  // namespace

bool X11CatchUp(unsigned long Id, int Ms) {
  Display* D = XOpenDisplay(nullptr);
  if (!D) return false;
  TPropertySeen Filter;
  Filter.Window = Id;
  Filter.Atom = XInternAtom(D, "KAVROSMITH_TEST_CATCH_UP", False);
  // The filter is installed before the property changes, so the notify cannot arrive before anyone
  // looks for it.
  QCoreApplication::instance()->installNativeEventFilter(&Filter);
  const unsigned long Value = 1;
  XChangeProperty(D, Id, Filter.Atom, XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&Value),
                  1);
  // XSync waits until the server has done the change; the notify then queues behind everything the
  // server sent the program before.
  XSync(D, False);
  XCloseDisplay(D);
  const bool Seen = QTest::qWaitFor([&] { return Filter.Seen; }, Ms);
  // Filter lives on the stack, so it is removed on both outcomes, timeout included, before it goes
  // out of scope.
  QCoreApplication::instance()->removeNativeEventFilter(&Filter);
  return Seen;
}
