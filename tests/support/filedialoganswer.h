// Answers the file dialog that a command is about to open, once the dialog
// is up: on a loaded machine it may take a while to come up. After about
// twenty seconds without one, whatever is modal is closed, so that a test
// fails instead of hanging.
#pragma once

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>
#include <functional>
#include <string>

class TFileDialogAnswer {
public:
  explicit TFileDialogAnswer(std::function<void(QFileDialog&)> Answer) : FAnswer(std::move(Answer)) {
    QObject::connect(&FTimer, &QTimer::timeout, [this] { Poll(); });
    FTimer.start(50);
  }
  bool Shown() const { return FShown; }

  // Types Path into the dialog's name field as a user does (the dialog
  // ignores selectFile while that field has the focus) and accepts.
  static void TypeAndAccept(QFileDialog& Dlg, const std::string& Path) {
    const QString File = QString::fromStdString(Path);
    if (auto* Name = Dlg.findChild<QLineEdit*>("fileNameEdit"))
      Name->setText(File);
    else
      Dlg.selectFile(File);
    QMetaObject::invokeMethod(&Dlg, "accept");
  }

private:
  void Poll() {
    auto* Dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!Dlg) {
      if (++FTries > 400)
        if (QWidget* M = QApplication::activeModalWidget()) M->close();
      return;
    }
    FTimer.stop();
    FShown = true;
    FAnswer(*Dlg);
  }

  std::function<void(QFileDialog&)> FAnswer;
  QTimer FTimer;
  int FTries = 0;
  bool FShown = false;
};
