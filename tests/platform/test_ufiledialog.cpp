// The forms' file dialog: what it hands back once the user has chosen, the
// chosen filter entry included.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>

#include "platform/ufiledialog.h"
#include "support/tempdir.h"

TEST(FileDialog, GivesTheChosenFileAndFilterEntry) {
  TTempDir Dir;
  for (const int Entry : {1, 2}) {
    SCOPED_TRACE(Entry);
    TFileDialog D;
    D.Save = true;
    D.Filter = "Mesh (*.3ds);;Picture (*.bmp);;Anyfiles (*)";
    D.InitialDir = Dir.Path();
    D.FileName = "first";
    QTimer Answer;
    bool Shown = false;
    int Tries = 0;
    QObject::connect(&Answer, &QTimer::timeout, [&] {
      auto* Dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (!Dlg) {
        if (++Tries > 400)
          if (QWidget* M = QApplication::activeModalWidget()) M->close();
        return;
      }
      Answer.stop();
      Shown = true;
      Dlg->selectNameFilter(Dlg->nameFilters().at(Entry - 1));
      // As the user types a name.
      auto* Edit = Dlg->findChild<QLineEdit*>("fileNameEdit");
      ASSERT_NE(Edit, nullptr);
      Edit->setText(QString::fromStdString(Dir.File("chosen")));
      QMetaObject::invokeMethod(Dlg, "accept");
    });
    Answer.start(50);
    ASSERT_TRUE(D.Execute(nullptr));
    EXPECT_TRUE(Shown);
    EXPECT_EQ(D.FilterIndex, Entry);
    EXPECT_EQ(D.FileName, Dir.File("chosen"));
  }
}
