// The save question's real box with its three buttons (tests elsewhere
// answer it through the hook).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include "platform/uquestion.h"

// Each way of answering the real box gives its answer; the box shows the text
// and the application's name, and the window that was active is active again.
TEST(SaveQuestion, TheRealBoxAnswersWithTheButtonPressedAndEscapeCancels) {
  const TSaveQuestionHook TestHook = SetSaveQuestionHook(nullptr);
  QWidget Owner;
  Owner.setWindowTitle("owner");
  Owner.show();
  Owner.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Owner));
  struct TCase {
    QMessageBox::StandardButton Button;  // NoButton: Escape
    TSaveAnswer Answer;
  };
  for (const TCase C : {TCase{QMessageBox::Save, TSaveAnswer::Save}, TCase{QMessageBox::Discard, TSaveAnswer::Discard},
                        TCase{QMessageBox::Cancel, TSaveAnswer::Cancel},
                        TCase{QMessageBox::NoButton, TSaveAnswer::Cancel}}) {
    SCOPED_TRACE(static_cast<int>(C.Button));
    QString Text, Title;
    int Buttons = 0;
    QTimer::singleShot(50, [&] {
      auto* Box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!Box) return;
      Text = Box->text();
      Title = Box->windowTitle();
      Buttons = static_cast<int>(Box->buttons().size());
      if (C.Button == QMessageBox::NoButton)
        QTest::keyClick(Box, Qt::Key_Escape);
      else
        Box->button(C.Button)->click();
    });
    EXPECT_EQ(AskSaveChanges(&Owner, {"", "Save changes to castle.vog?"}), C.Answer);
    EXPECT_EQ(Text.toStdString(), "Save changes to castle.vog?");
    EXPECT_EQ(Title, QApplication::applicationName());
    EXPECT_EQ(Buttons, 3);
    EXPECT_TRUE(QTest::qWaitForWindowActive(&Owner));
  }
  SetSaveQuestionHook(TestHook);
}
