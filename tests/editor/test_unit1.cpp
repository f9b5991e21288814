// Smoke test of the editor's main window in a real X server.
#include <gtest/gtest.h>

#include <QProcess>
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
      if (Form.FrameCounter() < 3) return;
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
  QProcess Search;
  // Only this process's window counts: other tests show the same caption.
  Search.start("xdotool", {"search", "--sync", "--onlyvisible", "--pid", QString::number(Proc.processId()), "--name",
                           "Kavrosmith - untitled.vog"});
  const bool Found = Search.waitForFinished(60000) && Search.exitCode() == 0;
  EXPECT_TRUE(Found) << "no visible window with the program's caption; xdotool: exit "
                     << Search.exitCode() << " " << Search.readAllStandardError().toStdString();
  EXPECT_EQ(Proc.state(), QProcess::Running) << "program output: " << Proc.readAllStandardError().toStdString();
  Proc.terminate();
  Proc.waitForFinished(5000);
  if (Proc.state() != QProcess::NotRunning) Proc.kill();
}
