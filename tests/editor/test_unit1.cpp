// Smoke test of the editor's main window in a real X server.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <QTest>
#include <QTimer>

#include "editor/Unit1.h"
#include "editor/uprogram.h"
#include "platform/uglpanel.h"
#include "raster/uerrors.h"
#include "raster/umessages.h"

TEST(MainWindow, StartsDrawsSurvivesAHandlerErrorAndExitsCleanly) {
  TMessageRecorder Rec;
  QString Caption;
  bool Drawn = false, AliveAfterError = false;
  const int Status = RunForms([&](TForm1& Form) {
    Caption = Form.windowTitle();
    QTimer::singleShot(0, &Form, [&Form] { throw EInOutError("handler failed"); });
    auto* Poll = new QTimer(&Form);
    QObject::connect(Poll, &QTimer::timeout, &Form, [&, Poll] {
      if (Form.FrameCounter < 3) return;
      Poll->stop();
      const QImage Img = Form.PanelScreen->grabFramebuffer();
      const QRgb Clear = qRgb(0, 0, 0);
      for (int Y = 0; Y < Img.height() && !Drawn; Y += 7)
        for (int X = 0; X < Img.width(); X += 7)
          if (Img.pixel(X, Y) != Clear && Img.pixel(X, Y) != Img.pixel(0, 0)) Drawn = true;
      AliveAfterError = Form.isVisible();
      Form.close();
    });
    Poll->start(10);
  });
  EXPECT_EQ(Status, 0);
  EXPECT_EQ(Caption, "Kavrosmith - untitled.vog");
  EXPECT_TRUE(Drawn);
  EXPECT_TRUE(AliveAfterError);
  ASSERT_FALSE(Rec.Messages().empty());
  EXPECT_EQ(Rec.Messages()[0].Text, "handler failed");
}

TEST(Program, StartsAndShowsItsWindow) {
  const QString Exe = QString(KAV_TEST_BINARY_DIR "/kavrosmith");
  QProcess Proc;
  Proc.start(Exe, {});
  ASSERT_TRUE(Proc.waitForStarted(30000));
  // Only this process's window counts: other tests show the same caption.
  // xdotool fails now and then when another test's window goes away while it
  // looks, so it is asked again until the window shows or time runs out.
  bool Found = false;
  QString LastError;
  QElapsedTimer Clock;
  Clock.start();
  while (!Found && Clock.elapsed() < 60000 && Proc.state() == QProcess::Running) {
    QProcess Search;
    Search.start("xdotool", {"search", "--all", "--onlyvisible", "--pid", QString::number(Proc.processId()), "--name",
                             "Kavrosmith - untitled.vog"});
    Search.waitForFinished(10000);
    Found = Search.exitCode() == 0 && !Search.readAllStandardOutput().trimmed().isEmpty();
    if (!Found) {
      LastError = Search.readAllStandardError();
      QThread::msleep(200);
    }
  }
  EXPECT_TRUE(Found) << "no visible window with the program's caption; xdotool: " << LastError.toStdString();
  EXPECT_EQ(Proc.state(), QProcess::Running) << "program output: " << Proc.readAllStandardError().toStdString();
  Proc.terminate();
  Proc.waitForFinished(5000);
  if (Proc.state() != QProcess::NotRunning) Proc.kill();
}
