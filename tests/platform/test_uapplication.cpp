// The event loop's error catcher and the GL view under a real X server.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTextLayout>
#include <QMainWindow>
#include <QPushButton>
#include <QScreen>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <vector>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include "platform/uapplication.h"
#include "platform/uglpanel.h"
#include "raster/uerrors.h"
#include "raster/umessages.h"

namespace {
// How long a wait for the window system or the event loop may take on a
// busy machine before the test gives up.
constexpr int KWaitMs = 20000;
}  // namespace

TEST(Application, HandlerExceptionReachesTheSinkAndTheLoopGoesOn) {
  TMessageRecorder Rec;
  bool LaterRan = false;
  QTimer::singleShot(0, [] { throw EInOutError("Cannot open file \"x.vog\""); });
  QTimer::singleShot(20, [&] {
    LaterRan = true;
    QCoreApplication::exit(7);
  });
  EXPECT_EQ(QCoreApplication::exec(), 7);
  EXPECT_TRUE(LaterRan);
  ASSERT_EQ(Rec.Messages().size(), 1u);
  EXPECT_EQ(Rec.Messages()[0].Text, "Cannot open file \"x.vog\"");
  EXPECT_EQ(Rec.Messages()[0].Kind, TMsgKind::Error);
}

TEST(Application, RunGuardedCatchesLikeTheLoop) {
  TMessageRecorder Rec;
  RunGuarded([] { throw ERangeError("bad index"); });
  ASSERT_EQ(Rec.Messages().size(), 1u);
  EXPECT_EQ(Rec.Messages()[0].Text, "bad index");
}

TEST(GLPanel, DrawsOutsidePaintAndPresents) {
  QMainWindow Win;
  auto* Panel = new TGLPanel(&Win);
  Win.setCentralWidget(Panel);
  Win.resize(200, 150);
  Win.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Win));
  ASSERT_TRUE(Panel->MakeCurrent());
  GLint Stencil = 0, Depth = 0;
  glGetIntegerv(GL_STENCIL_BITS, &Stencil);
  glGetIntegerv(GL_DEPTH_BITS, &Depth);
  EXPECT_EQ(Stencil, 8);
  EXPECT_GE(Depth, 24);
  glClearColor(1, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  bool Shown = false;
  QObject::connect(Panel, &TGLPanel::frameSwapped, [&] { Shown = true; });
  Panel->SwapBuffers();
  Panel->DoneCurrent();
  ASSERT_TRUE(QTest::qWaitFor([&] { return Shown; }, KWaitMs));
  const QImage Img = Panel->grabFramebuffer();
  ASSERT_FALSE(Img.isNull());
  EXPECT_EQ(Img.pixelColor(Img.width() / 2, Img.height() / 2), QColor(255, 0, 0));
  EXPECT_EQ(Panel->FramesPresented(), 1);
}

// A view whose framebuffer Qt made anew (a resize) asks for a frame when it
// is painted, once; a view that holds its frame does not ask.
TEST(GLPanel, AsksForAFrameWhenItsFramebufferHoldsNone) {
  QMainWindow Win;
  auto* Panel = new TGLPanel(&Win);
  Win.setCentralWidget(Panel);
  Win.resize(200, 150);
  int Asked = 0;
  Panel->OnStaleFrame = [&] {
    ++Asked;
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    Panel->SwapBuffers();
  };
  int Shown = 0;
  QObject::connect(Panel, &TGLPanel::frameSwapped, [&] { ++Shown; });
  Win.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Win));
  EXPECT_TRUE(QTest::qWaitFor([&] { return Asked >= 1; }, KWaitMs));
  ASSERT_TRUE(QTest::qWaitFor([&] { return Shown >= 1; }, KWaitMs));
  ASSERT_TRUE(Panel->MakeCurrent());
  glClearColor(1, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  const int Before = Shown;
  Panel->SwapBuffers();
  Panel->update();
  ASSERT_TRUE(QTest::qWaitFor([&] { return Shown > Before; }, KWaitMs));
  // The paint that follows must not ask again.
  QTest::qWait(50);
  const int AfterFrame = Asked;
  EXPECT_EQ(Panel->grabFramebuffer().pixelColor(100, 70), QColor(255, 0, 0));
  EXPECT_EQ(Asked, AfterFrame);

  Win.resize(260, 190);
  EXPECT_TRUE(QTest::qWaitFor([&] { return Asked > AfterFrame; }, KWaitMs));
  EXPECT_EQ(Asked, AfterFrame + 1);
  const QImage Img = Panel->grabFramebuffer();
  EXPECT_EQ(Img.pixelColor(Img.width() / 2, Img.height() / 2), QColor(0, 255, 0));
  // The frame went into a buffer of the new size: its far corner too.
  EXPECT_EQ(Img.pixelColor(Img.width() - 1, 0), QColor(0, 255, 0));
}

// Presenting a frame costs the main window nothing: no update request, no
// paint of the window around the view.
TEST(GLPanel, PresentingAFrameDoesNotRepaintTheMainWindow) {
  QMainWindow Win;
  auto* Panel = new TGLPanel(&Win);
  Win.setCentralWidget(Panel);
  Win.resize(200, 150);
  Win.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Win));
  ASSERT_TRUE(QTest::qWaitFor([&] { return Panel->HasContext(); }, KWaitMs));
  // Whatever the show itself repaints is over before the counting starts.
  QTest::qWait(50);
  struct TCounter : QObject {
    int Requests = 0;
    bool eventFilter(QObject*, QEvent* E) override {
      Requests += E->type() == QEvent::UpdateRequest || E->type() == QEvent::Paint;
      return false;
    }
  } Counter;
  Win.windowHandle()->installEventFilter(&Counter);
  Win.installEventFilter(&Counter);
  int Shown = 0;
  QObject::connect(Panel, &TGLPanel::frameSwapped, [&] { ++Shown; });
  for (int F = 0; F < 5; ++F) {
    ASSERT_TRUE(Panel->MakeCurrent());
    glClearColor(0, 0, F / 5.0f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    Panel->SwapBuffers();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Shown > F; }, KWaitMs));
  }
  EXPECT_EQ(Shown, 5);
  EXPECT_EQ(Counter.Requests, 0);
  Win.windowHandle()->removeEventFilter(&Counter);
  Win.removeEventFilter(&Counter);
}

// The wheel over a view reaches the program in whole notches; a smooth
// wheel's small deltas add up to them, and a turn back starts afresh.
TEST(GLPanel, TheWheelTurnsInWholeNotches) {
  struct TCase {
    std::vector<int> Deltas;
    std::vector<int> Steps;
  };
  const TCase Cases[] = {
      {{120}, {1}}, {{-240}, {-2}}, {{60, 60}, {1}}, {{-30, -30, -30}, {}}, {{-30, 150}, {1}},
  };
  for (const TCase& C : Cases) {
    TGLPanel Panel;
    std::vector<int> Steps;
    Panel.OnMouseWheel = [&](int N) { Steps.push_back(N); };
    for (const int D : C.Deltas) {
      QWheelEvent E(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, D), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
      QApplication::sendEvent(&Panel, &E);
    }
    EXPECT_EQ(Steps, C.Steps) << C.Deltas.front();
  }
}

// A swap puts the frame on the screen itself, not only into the view's
// buffer; the pointer over the picture still reaches the widget, and the
// widgets around the view keep their own look.
TEST(GLPanel, PresentsOnTheScreenAndTheWidgetGetsThePointer) {
  QMainWindow Win;
  auto* Central = new QWidget(&Win);
  auto* Panel = new TGLPanel(Central);
  auto* Button = new QPushButton("beside", Central);
  Panel->setGeometry(0, 0, 120, 90);
  Button->setGeometry(130, 0, 80, 30);
  Win.setCentralWidget(Central);
  Win.resize(220, 100);
  Win.move(10, 10);
  std::vector<QPoint> Moves;
  Panel->OnMouseMove = [&](TShiftState, int X, int Y) { Moves.push_back(QPoint(X, Y)); };
  Win.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Win));
  ASSERT_TRUE(QTest::qWaitFor([&] { return Panel->HasContext(); }, KWaitMs));
  ASSERT_TRUE(Panel->MakeCurrent());
  glClearColor(0, 0, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  const int Swapped = Panel->FramesPresented();
  bool Shown = false;
  QObject::connect(Panel, &TGLPanel::frameSwapped, [&] { Shown = true; });
  Panel->SwapBuffers();
  ASSERT_TRUE(QTest::qWaitFor([&] { return Shown; }, KWaitMs));
  EXPECT_EQ(Panel->FramesPresented(), Swapped + 1);
  // The X server shows the swapped picture in its own time.
  const QPoint Centre = Panel->mapToGlobal(QPoint(60, 45));
  QColor OnScreen;
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        const QImage Screen =
            QGuiApplication::primaryScreen()->grabWindow(0, Centre.x() - 2, Centre.y() - 2, 4, 4).toImage();
        OnScreen = Screen.isNull() ? QColor() : Screen.pixelColor(2, 2);
        return OnScreen == QColor(0, 0, 255);
      },
      KWaitMs))
      << OnScreen.name().toStdString();
  const QPoint Beside = Button->mapToGlobal(QPoint(40, 15));
  const QImage Other = QGuiApplication::primaryScreen()->grabWindow(0, Beside.x(), Beside.y(), 1, 1).toImage();
  EXPECT_NE(Other.pixelColor(0, 0), QColor(0, 0, 255));
  // A real pointer move over the picture, through the window system.
  QCursor::setPos(Panel->mapToGlobal(QPoint(30, 20)));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !Moves.empty(); }, KWaitMs));
  EXPECT_EQ(Moves.back(), QPoint(30, 20));
}

// A message naming a long path wraps it inside the box, so that its end and
// closing quote are in sight; a short message stays as it is.
TEST(Application, AMessageBoxWrapsALongPathSoThatItsEndIsSeen) {
  const TMessageSink Old = SetMessageSink(nullptr);
  TApplication::InstallMessageBoxSink();
  const std::string LongPath = "/home/user/maps/" + std::string(240, 'a') + "\xC3\xA9.vog";
  const std::string Texts[] = {"Cannot write file \"" + LongPath + "\": the folder is read-only",
                               "Cannot open file \"castle.vog\": No such file or directory"};
  for (const std::string& Text : Texts) {
    SCOPED_TRACE(Text);
    bool Seen = false;
    QString Shown;
    int LabelWidth = 0, LabelHeight = 0, WidestLine = 0, LinesHeight = 0;
    QTimer::singleShot(0, [&] {
      auto* Box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!Box || !Box->isVisible()) return;
      const auto* Label = Box->findChild<QLabel*>("qt_msgbox_label");
      if (!Label) return;
      Seen = true;
      Shown = Label->text();
      // The label's text laid out at the label's width, as the label lays it out.
      LabelWidth = Label->contentsRect().width();
      LabelHeight = Label->contentsRect().height();
      QTextLayout Layout(Shown, Label->font());
      QTextOption Wrap;
      Wrap.setWrapMode(QTextOption::WordWrap);
      Layout.setTextOption(Wrap);
      Layout.beginLayout();
      for (QTextLine Line = Layout.createLine(); Line.isValid(); Line = Layout.createLine()) {
        Line.setLineWidth(LabelWidth);
        WidestLine = std::max(WidestLine, static_cast<int>(std::ceil(Line.naturalTextWidth())));
        LinesHeight += static_cast<int>(std::ceil(Line.height()));
      }
      Layout.endLayout();
      Box->accept();
    });
    ShowMessageBox(Text, "", TMsgKind::Error);
    ASSERT_TRUE(Seen);
    EXPECT_EQ(QString(Shown).remove(QChar(0x200B)).toStdString(), Text);
    if (Text.size() < 80) {
      EXPECT_EQ(Shown.toStdString(), Text);
    }
    EXPECT_LE(WidestLine, LabelWidth);
    EXPECT_LE(LinesHeight, LabelHeight + 2);
  }
  SetMessageSink(Old);
}
