// Application set-up, the event loop's error catcher and the message boxes.
#include "platform/uapplication.h"

#include <QDialog>
#include <QDeadlineTimer>
#include <QKeySequence>
#include <QMessageBox>
#include <QTextBoundaryFinder>
#include <QPointer>
#include <QScreen>
#include <QShortcut>
#include <QSurfaceFormat>
#include <QTimer>
#include <QWindow>
#include <algorithm>

#include "platform/uglshared.h"
#include "raster/umessages.h"

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
  // No display name: Qt would append it to every window caption, and the
  // captions are the program's own texts exactly.
  setApplicationName("Kavrosmith");
}

TApplication::~TApplication() { TSharedGLContext::Release(); }

void TApplication::PrepareApplication() {
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QSurfaceFormat Format;
  Format.setRenderableType(QSurfaceFormat::OpenGL);
  Format.setProfile(QSurfaceFormat::CompatibilityProfile);
  Format.setVersion(2, 1);
  Format.setDepthBufferSize(24);
  Format.setStencilBufferSize(8);
  Format.setAlphaBufferSize(0);
  QSurfaceFormat::setDefaultFormat(Format);
}

void ReportHandlerFailure(const char* What) { ShowErrorBox(What); }

bool TApplication::notify(QObject* Receiver, QEvent* Event) {
  try {
    return QApplication::notify(Receiver, Event);
  } catch (const std::exception& E) {
    ReportHandlerFailure(E.what());
  } catch (...) {
    ReportHandlerFailure("Unknown error");
  }
  return false;
}

void TApplication::InstallMessageBoxSink() {
  SetMessageSink([](const TMessageBox& Box) {
    const QString Caption = QString::fromStdString(Box.Caption);
    const QMessageBox::Icon Icon = Box.Kind == TMsgKind::Error     ? QMessageBox::Critical
                                   : Box.Kind == TMsgKind::Warning ? QMessageBox::Warning
                                                                   : QMessageBox::Information;
    QMessageBox Shown(Icon, Caption, WrappableText(Box.Text), QMessageBox::Ok, QApplication::activeWindow());
    ExecDialog(Shown);
  });
}

namespace {
// The longest run without a blank that is kept whole.
constexpr int KLongestUnbrokenRun = 40;
constexpr QChar KZeroWidthSpace(0x200B);
}  // namespace

QString WrappableText(const std::string& Text) {
  const QString In = QString::fromStdString(Text);
  QString Out;
  Out.reserve(In.size());
  qsizetype RunStart = 0;
  auto FlushRun = [&](qsizetype End) {
    const QString Run = In.mid(RunStart, End - RunStart);
    // Characters as the user sees them: a base and its combining marks stay together.
    QTextBoundaryFinder RunChars(QTextBoundaryFinder::Grapheme, Run);
    int Count = 0;
    while (RunChars.toNextBoundary() >= 0) ++Count;
    if (Count <= KLongestUnbrokenRun) {
      Out += Run;
      return;
    }
    RunChars.toStart();
    qsizetype From = 0;
    for (qsizetype To = RunChars.toNextBoundary(); To >= 0; To = RunChars.toNextBoundary()) {
      Out += Run.mid(From, To - From);
      if (To < Run.size()) Out += KZeroWidthSpace;
      From = To;
    }
  };
  for (qsizetype I = 0; I < In.size(); ++I) {
    if (!In[I].isSpace()) continue;
    FlushRun(I);
    Out += In[I];
    RunStart = I + 1;
  }
  FlushRun(In.size());
  return Out;
}

namespace {
// How long and how often a window placed before it was framed looks for its
// frame.
constexpr int KFrameWatchMs = 3000, KFrameWatchStepMs = 20;
}  // namespace

void PlaceWindowFrame(QWidget* Window, const QRect& Frame) {
  auto Margins = [Window] { return Window->windowHandle() ? Window->windowHandle()->frameMargins() : QMargins(); };
  const QMargins Known = Margins();
  Window->setGeometry(Frame.marginsRemoved(Known));
  if (!Known.isNull()) return;
  // Without a window manager there is no frame: the watch then ends quietly.
  auto* Watch = new QTimer(Window);
  const QDeadlineTimer Until(KFrameWatchMs);
  QObject::connect(Watch, &QTimer::timeout, Window, [Window, Frame, Watch, Until, Margins] {
    const QMargins M = Margins();
    if (!M.isNull()) Window->setGeometry(Frame.marginsRemoved(M));
    if (M.isNull() && !Until.hasExpired()) return;
    Watch->stop();
    Watch->deleteLater();
  });
  Watch->start(KFrameWatchStepMs);
}

namespace {
int GModalDepth = 0;
}  // namespace

TModalScope::TModalScope() { ++GModalDepth; }
TModalScope::~TModalScope() { --GModalDepth; }

bool ProgramPopupOrModalOpen() {
  if (GModalDepth > 0 || QApplication::activeModalWidget()) return true;
  const QWidget* Popup = QApplication::activePopupWidget();
  return Popup && !Popup->inherits("QTipLabel");
}

int ExecDialog(QDialog& Dialog) {
  const TModalScope Modal;
  // A dialog under a window that stays on top would block the program out of
  // sight, so while such a window is shown the dialog stays on top as well;
  // opening later, it then lies above it.
  bool OverStaysOnTop = false;
  for (const QWidget* W : QApplication::topLevelWidgets())
    if (W != &Dialog && W->isVisible() && W->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) OverStaysOnTop = true;
  if (Dialog.windowFlags().testFlag(Qt::WindowStaysOnTopHint) != OverStaysOnTop)
    Dialog.setWindowFlag(Qt::WindowStaysOnTopHint, OverStaysOnTop);
  const QPointer<QWidget> Before = QApplication::activeWindow();
  // Once the modal loop runs (the dialog is shown by then), it is raised and
  // asks for the activation: a window manager need not give a new window the
  // focus by itself.
  QTimer::singleShot(0, &Dialog, [D = &Dialog] {
    D->raise();
    D->activateWindow();
  });
  // QDialog's own loop, so that a dialog class may route its exec() here.
  const int Result = Dialog.QDialog::exec();
  Dialog.hide();
  if (Before && Before != &Dialog && Before->isVisible() && !Before->isActiveWindow()) Before->activateWindow();
  return Result;
}

void CloseOtherWindows(const QWidget* MainWindow) {
  for (QWidget* W : QApplication::topLevelWidgets())
    if (W != MainWindow && W->isVisible()) W->close();
}

namespace {
constexpr const char* KEscapeClosesName = "EscapeCloses";
}

void ShowToolWindow(QWidget* Window, const QWidget* Owner) {
  if (!Window->findChild<QShortcut*>(KEscapeClosesName, Qt::FindDirectChildrenOnly)) {
    auto* Escape = new QShortcut(QKeySequence(Qt::Key_Escape), Window);
    Escape->setObjectName(KEscapeClosesName);
    Escape->setContext(Qt::WindowShortcut);
    QObject::connect(Escape, &QShortcut::activated, Window, &QWidget::close);
  }
  if (!Window->isVisible() && Owner) {
    if (!Window->testAttribute(Qt::WA_Resized)) Window->adjustSize();
    const QRect Over = Owner->frameGeometry();
    QRect Place(QPoint(0, 0), Window->frameGeometry().size());
    Place.moveCenter(Over.center());
    if (const QScreen* Screen = Owner->screen()) {
      const QRect Room = Screen->availableGeometry();
      Place.moveLeft(std::max(Room.left(), std::min(Place.left(), Room.right() - Place.width() + 1)));
      Place.moveTop(std::max(Room.top(), std::min(Place.top(), Room.bottom() - Place.height() + 1)));
    }
    Window->move(Place.topLeft());
  }
  Window->show();
  Window->raise();
  Window->activateWindow();
}
