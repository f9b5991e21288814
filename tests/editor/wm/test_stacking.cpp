// Under a window manager (openbox, started by this program's main): every
// question and dialog of the editor opens above the tool windows that stay
// on top, with the keyboard focus; the tool windows stay above the main
// window; the main window's frame, title bar included, lies on the screen.
// The dialogs are the real ones, closed by a key typed at the focus.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "editor/Unit1.h"
#include "editor/UnitOptions.h"
#include "editor/unitblockcmd.h"
#include "platform/uapplication.h"
#include "raster/umessages.h"
#include "startfolder.h"
#include "wm_x11.h"

namespace {

// Position of W in the stacking order; -1 when it is not there.
int Level(const QWidget& W) {
  const auto S = StackingOrder();
  const auto It = std::find(S.begin(), S.end(), static_cast<unsigned long>(W.winId()));
  return It == S.end() ? -1 : static_cast<int>(It - S.begin());
}

// What a test saw of the dialog a command opened.
struct TSeen {
  std::string Title;
  bool OnTop = false;     // last in the window manager's stacking order
  bool Active = false;    // the window manager's and the program's active window
  bool Typed = false;
  bool ClosedByKey = false;
  std::vector<unsigned long> Stack;
};

// How long a wait for the window manager may take on a busy machine.
constexpr int KWaitMs = 30000;

// Runs Command, which opens a modal dialog. Once the dialog is up and
// stacked (or after KWaitMs), notes where it lies and types Escape; a dialog
// that the key did not reach is closed after KWaitMs more, so that the test
// fails instead of hanging.
TSeen RunDialog(const std::function<void()>& Command) {
  TSeen Seen;
  QElapsedTimer Clock;
  Clock.start();
  qint64 TypedAt = -1;
  QTimer Poll;
  QObject::connect(&Poll, &QTimer::timeout, [&] {
    auto* D = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!D) return;
    const unsigned long Id = D->winId();
    if (TypedAt < 0) {
      const auto S = StackingOrder();
      const bool OnTop = !S.empty() && S.back() == Id;
      const bool Active = ActiveWindow() == Id && QApplication::activeWindow() == D;
      if (!(OnTop && Active) && Clock.elapsed() < KWaitMs) return;
      Seen = {D->windowTitle().toStdString(), OnTop, Active, false, false, S};
      TypedAt = Clock.elapsed();
      Seen.Typed = TypeKey("Escape");
    } else if (Clock.elapsed() > TypedAt + KWaitMs) {
      D->reject();
    }
  });
  Poll.start(50);
  Command();
  Poll.stop();
  Seen.ClosedByKey = TypedAt >= 0 && Clock.elapsed() < TypedAt + KWaitMs;
  return Seen;
}

std::string Ids(const std::vector<unsigned long>& V) {
  std::string S;
  for (unsigned long W : V) S += std::to_string(W) + " ";
  return S;
}

struct StackingTest : ::testing::Test {
  TStartFolder Home;
  TForm1 Form;

  void SetUp() override {
    Form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Level(Form) >= 0; }, KWaitMs));
  }
  void TearDown() override {
    for (QWidget* W : QApplication::topLevelWidgets()) W->hide();
  }
  // Opens Options and Block Commands (always on top), then makes the main
  // window active again, as a user goes back to the map.
  void OpenToolWindowsAndReturn() {
    Form.Options1Click();
    Form.Commands1Click();
    // Both are managed and kept above the others, and the one shown last
    // has the focus: the window manager has done with them before the main
    // window asks for the focus back (a tool window that got the focus
    // later would take it away again).
    auto ActiveHere = [](const QWidget& W) {
      return ActiveWindow() == W.winId() && QApplication::activeWindow() == &W;
    };
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          return Level(Form.OptionsForm()) >= 0 && Level(Form.BlockCMDForm()) >= 0 &&
                 KeptAbove(Form.OptionsForm().winId()) && KeptAbove(Form.BlockCMDForm().winId()) &&
                 ActiveHere(Form.BlockCMDForm());
        },
        KWaitMs))
        << "active " << ActiveWindow() << ", commands " << Form.BlockCMDForm().winId();
    // The window manager weighs a request for the focus by the X server's
    // time it carries, which is the last time the program has seen: older
    // than the last change of focus, the request is refused, and a window
    // that opens no later than that gets no focus and lies below the active
    // one. A user's key or click brings the program's clock up to date; here
    // a changed property does.
    ASSERT_TRUE(X11CatchUp(Form.winId(), KWaitMs));
    Form.raise();
    Form.activateWindow();
    // Active for the window manager and for the program.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ActiveHere(Form); }, KWaitMs))
        << "active " << ActiveWindow() << ", main window " << Form.winId();
    ASSERT_TRUE(X11CatchUp(Form.winId(), KWaitMs));
  }
};

}  // namespace

// With both tool windows open and the main window active, each question and
// dialog opens on top of every window with the focus, and Escape typed at
// the focus closes it; the tool windows stay above the main window.
TEST_F(StackingTest, QuestionsAndDialogsOpenAboveTheToolWindowsWithTheFocus) {
  struct TCase {
    const char* What;
    std::function<void(TForm1&)> Open;
  };
  const TCase Cases[] = {
      {"the save question of Exit after an edit",
       [](TForm1& F) {
         F.MainMap->SetBlock(2, 1, 1, 0, 12);
         F.Exit1Click();
       }},
      {"the resize dialog", [](TForm1& F) { F.ChangeMapDimesion1Click(); }},
      {"the new-map dialog", [](TForm1& F) { F.New1Click(); }},
      {"the open dialog", [](TForm1& F) { F.Load1Click(); }},
      {"a message box",
       [](TForm1&) {
         TApplication::InstallMessageBoxSink();
         ShowMessageBox("Could not read the map.", "Load", TMsgKind::Error);
         SetMessageSink(nullptr);
       }},
      {"the about box", [](TForm1& F) { F.About1Click(); }},
      {"the fog colour dialog of Options", [](TForm1& F) { F.OptionsForm().PanelFogColorClick(); }},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    OpenToolWindowsAndReturn();
    EXPECT_LT(Level(Form), Level(Form.OptionsForm())) << Ids(StackingOrder());
    EXPECT_LT(Level(Form), Level(Form.BlockCMDForm())) << Ids(StackingOrder());
    const TSeen Seen = RunDialog([&] { C.Open(Form); });
    EXPECT_TRUE(Seen.OnTop) << Seen.Title << ": " << Ids(Seen.Stack) << "options " << Form.OptionsForm().winId()
                            << " commands " << Form.BlockCMDForm().winId();
    EXPECT_TRUE(Seen.Active) << Seen.Title;
    EXPECT_TRUE(Seen.ClosedByKey) << Seen.Title;
    // Escape answered Cancel: the window and its changes stay.
    EXPECT_TRUE(Form.isVisible());
    EXPECT_TRUE(Form.OptionsForm().isVisible());
    EXPECT_TRUE(Form.BlockCMDForm().isVisible());
    Form.MainMap->MarkUnmodified();
  }
}

// The first tick spreads the window over the screen: its frame, title bar
// and buttons included, one pixel inside the room the desktop leaves.
TEST_F(StackingTest, TheMainWindowsFrameLiesOnTheScreen) {
  const TScreenRect Room = WorkArea();
  ASSERT_GT(Room.Width, 2);
  const TScreenRect Expected{Room.X + 1, Room.Y + 1, Room.Width - 2, Room.Height - 2};
  const unsigned long Id = Form.winId();
  const bool Placed = QTest::qWaitFor([&] { return !Form.FirstTick && FrameOnScreen(Id) == Expected; }, KWaitMs);
  const TScreenRect Frame = FrameOnScreen(Id);
  EXPECT_TRUE(Placed) << Frame.X << "," << Frame.Y << " " << Frame.Width << "x" << Frame.Height;
  // A frame with a title bar: the client area starts below its top.
  EXPECT_GT(Form.geometry().top(), Frame.Y);
}
