// Application set-up, the event loop's error catcher and the message boxes.
#include "platform/uapplication.h"

#include <QMessageBox>
#include <QSurfaceFormat>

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
