// The save question of the forms.
#include "platform/uquestion.h"

#include <QApplication>
#include <QMessageBox>

#include "platform/uapplication.h"

namespace {
// The hook is a function-local static, so it exists on first use whatever order the program's
// static objects are built in.
TSaveQuestionHook& Hook() {
  static TSaveQuestionHook H;
  return H;
}
}  // namespace

TSaveQuestionHook SetSaveQuestionHook(TSaveQuestionHook NewHook) {
  // The old hook is moved out first and the new one assigned after, so the caller gets back
  // exactly what was installed, or an empty hook if none was.
  TSaveQuestionHook Old = std::move(Hook());
  Hook() = std::move(NewHook);
  return Old;
}

TSaveAnswer AskSaveChanges(QWidget* Parent, const TSaveQuestion& Question) {
  // The modal scope is held before the hook is checked, so a hooked answer runs under the same
  // scope as the real box.
  const TModalScope Modal;
  if (Hook()) return Hook()(Question);
  const QString Title =
      Question.Title.empty() ? QApplication::applicationName() : QString::fromStdString(Question.Title);
  QMessageBox Box(QMessageBox::Warning, Title, WrappableText(Question.Text),
                  QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, Parent);
  Box.setDefaultButton(QMessageBox::Save);
  Box.setEscapeButton(QMessageBox::Cancel);
  switch (ExecDialog(Box)) {
    case QMessageBox::Save: return TSaveAnswer::Save;
    case QMessageBox::Discard: return TSaveAnswer::Discard;
    // Any other result of the box, such as closing it, counts as Cancel.
    default: return TSaveAnswer::Cancel;
  }
}
