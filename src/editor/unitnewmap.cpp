// The new-map and resize dialog.
#include "editor/unitnewmap.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <charconv>
#include <string>

#include "platform/uapplication.h"

namespace {

// The edit's text as a whole number, or Default when it is not one.
int NumberOr(const QLineEdit* Edit, int Default) {
  // Surrounding blanks are dropped first; from_chars then takes an optional minus sign and digits
  // only, so " 12 " gives 12, while "+5", "12x", "" and values beyond int range give Default,
  // either through an error code or because Ptr stops before the end.
  const std::string S = Edit->text().trimmed().toStdString();
  int V = 0;
  const auto [Ptr, Ec] = std::from_chars(S.data(), S.data() + S.size(), V);
  if (S.empty() || Ec != std::errc() || Ptr != S.data() + S.size()) return Default;
  return V;
}

}  // namespace

TFormNewMap::TFormNewMap(QWidget* Parent) : QDialog(Parent) {
  setObjectName("FormNewMap");
  setWindowTitle("New Map");
  setModal(true);
  auto* Grid = new QGridLayout(this);
  auto AddRow = [&](int Row, const char* Caption, const char* Name, QLineEdit*& Edit, int Value) {
    auto* L = new QLabel(Caption, this);
    // Each edit starts with its default value as text.
    Edit = new QLineEdit(QString::number(Value), this);
    Edit->setObjectName(Name);
    Grid->addWidget(L, Row, 0);
    Grid->addWidget(Edit, Row, 1);
  };
  AddRow(0, "Width ( 1 - 200 )", "EditMapWidth", EditMapWidth, DefaultWidth);
  AddRow(1, "Height ( 1 - 200 )", "EditMapHeight", EditMapHeight, DefaultHeight);
  AddRow(2, "Layer ( 1 - 12 )", "EditMapLayer", EditMapLayer, DefaultLayers);
  Button1 = new QPushButton("OK", this);
  Button1->setObjectName("Button1");
  // OK is the default button, so Enter in an edit confirms.
  Button1->setDefault(true);
  Button2 = new QPushButton("CANCEL", this);
  Button2->setObjectName("Button2");
  Grid->addWidget(Button1, 3, 0);
  Grid->addWidget(Button2, 3, 1);
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
}

void TFormNewMap::showEvent(QShowEvent* E) {
  QDialog::showEvent(E);
  FormShow();
}

// Every show clears Confirmed, so closing the window by its frame reports no confirmation.
void TFormNewMap::FormShow() { Confirmed = false; }

void TFormNewMap::Button1Click() {
  // A field that is not a whole number falls back to its default, not to the earlier value;
  // SetValues then clamps the values and writes them back into the edits. For example, width
  // "500", height "abc" and layers "0" become 200, 50 and 1.
  MapHeight = NumberOr(EditMapHeight, DefaultHeight);
  MapWidth = NumberOr(EditMapWidth, DefaultWidth);
  MapLayers = NumberOr(EditMapLayer, DefaultLayers);
  SetValues(MapLayers, MapWidth, MapHeight);
  Confirmed = true;
  accept();
}

void TFormNewMap::Button2Click() {
  Confirmed = false;
  reject();
}

void TFormNewMap::SetValues(int Layers, int Width, int Height) {
  MapLayers = std::clamp(Layers, 1, MaxLayers);
  MapWidth = std::clamp(Width, 1, MaxSide);
  MapHeight = std::clamp(Height, 1, MaxSide);
  ShowValues();
}

void TFormNewMap::ShowValues() {
  EditMapWidth->setText(QString::number(MapWidth));
  EditMapHeight->setText(QString::number(MapHeight));
  EditMapLayer->setText(QString::number(MapLayers));
}

bool TFormNewMap::Execute(const QString& Caption) {
  setWindowTitle(Caption);
  Confirmed = false;
  ExecDialog(*this);
  // Confirmed is true only when OK was pressed during this run of the dialog.
  return Confirmed;
}
