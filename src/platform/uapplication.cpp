// Application set-up, the event loop's error catcher and the message boxes.
#include "platform/uapplication.h"

#include <QKeySequence>
#include <QMessageBox>
#include <QScreen>
#include <QShortcut>
#include <QSurfaceFormat>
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
    const QString Text = QString::fromStdString(Box.Text);
    QWidget* Owner = QApplication::activeWindow();
    switch (Box.Kind) {
      case TMsgKind::Error:
        QMessageBox::critical(Owner, Caption, Text);
        break;
      case TMsgKind::Warning:
        QMessageBox::warning(Owner, Caption, Text);
        break;
      default:
        QMessageBox::information(Owner, Caption, Text);
        break;
    }
  });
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
