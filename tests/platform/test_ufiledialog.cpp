// The forms' file dialog: what it hands back once the user has chosen, the
// chosen filter entry included.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>

#include "platform/ufiledialog.h"
#include "support/filedialoganswer.h"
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
    TFileDialogAnswer Answer([&](QFileDialog& Dlg) {
      Dlg.selectNameFilter(Dlg.nameFilters().at(Entry - 1));
      TFileDialogAnswer::TypeAndAccept(Dlg, Dir.File("chosen"));
    });
    ASSERT_TRUE(D.Execute(nullptr));
    EXPECT_TRUE(Answer.Shown());
    EXPECT_EQ(D.FilterIndex, Entry);
    EXPECT_EQ(D.FileName, Dir.File("chosen"));
  }
}
