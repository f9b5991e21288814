// The file dialogs of the forms.
#include "platform/ufiledialog.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <algorithm>

#include "platform/uapplication.h"

namespace {
// The hook is a function-local static, so it is built on first use and exists before any dialog
// runs.
TFileDialogHook& Hook() {
  static TFileDialogHook H;
  return H;
}
}  // namespace

TFileDialogHook SetFileDialogHook(TFileDialogHook NewHook) {
  // The stored hook is moved out before the new one replaces it, so the caller gets the old hook
  // back.
  TFileDialogHook Old = std::move(Hook());
  Hook() = std::move(NewHook);
  return Old;
}

bool TFileDialog::Execute(QWidget* Parent) {
  // With a hook installed no window opens: the hook reads and fills this struct, and its answer is
  // returned unchanged.
  if (Hook()) return Hook()(*this);
  QFileDialog Dlg(Parent, QString::fromStdString(Title), QString::fromStdString(InitialDir),
                  QString::fromStdString(Filter));
  Dlg.setOption(QFileDialog::DontUseNativeDialog, true);
  Dlg.setAcceptMode(Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  Dlg.setFileMode(Save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  if (!DefaultExt.empty()) Dlg.setDefaultSuffix(QString::fromStdString(DefaultExt));
  if (!FileName.empty()) Dlg.selectFile(QString::fromStdString(FileName));
  if (ExecDialog(Dlg) != QDialog::Accepted || Dlg.selectedFiles().isEmpty()) return false;
  FileName = Dlg.selectedFiles().first().toStdString();
  // For "A (*.a);;B (*)" with B chosen, indexOf gives 1 and FilterIndex becomes 2; an unmatched
  // filter (-1) is clamped to 0, giving 1.
  FilterIndex = static_cast<int>(std::max<qsizetype>(Dlg.nameFilters().indexOf(Dlg.selectedNameFilter()), 0)) + 1;
  return true;
}
