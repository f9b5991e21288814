// The options window: save and load options, fog, light and shadow.
#include "editor/UnitOptions.h"

#include <QVBoxLayout>

namespace {
// A tab holding one check box, unchecked.
TCheckBox* AddCheckTab(TPageControl* Tabs, const char* Tab, const char* Name, const char* Caption) {
  auto* Page = new QWidget(Tabs);
  auto* Layout = new QVBoxLayout(Page);
  auto* Box = new TCheckBox(Page);
  Box->setObjectName(Name);
  Box->setText(Caption);
  Box->SetChecked(false);
  Layout->addWidget(Box);
  Layout->addStretch(1);
  Tabs->addTab(Page, Tab);
  return Box;
}
}  // namespace

TFormOptions::TFormOptions(QWidget* Parent) : QMainWindow(Parent) {
  setObjectName("FormOptions");
  setWindowTitle("Options");
  PageControl1 = new TPageControl(this);
  PageControl1->setObjectName("PageControl1");
  setCentralWidget(PageControl1);
  CheckBoxIncludeTexture = AddCheckTab(PageControl1, "Save Options", "CheckBoxIncludeTexture", KIncludeTextureCaption);
  CheckBoxReloadTexture = AddCheckTab(PageControl1, "Load Options", "CheckBoxReloadTexture", KReloadTextureCaption);
}
