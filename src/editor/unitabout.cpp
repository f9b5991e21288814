// The about box.
#include "editor/unitabout.h"

#include <QGridLayout>
#include <QPushButton>
#include <QStyle>
#include <chrono>
#include <random>

#include "platform/uapplication.h"
#include "platform/ucontrols.h"
#include "platform/ushell.h"
#include "raster/umessages.h"

std::string RandomVisitorId() {
  // A new generator is seeded from the clock on every call, so each link click yields a fresh id.
  std::mt19937 Rng(static_cast<std::mt19937::result_type>(
      std::chrono::high_resolution_clock::now().time_since_epoch().count()));
  // Coin picks letter or digit for each position; Letter and Digit then pick which one.
  std::uniform_int_distribution<int> Coin(0, 1), Letter(0, 25), Digit(0, 9);
  std::string Id;
  Id.reserve(KVisitorIdLength);
  for (int I = 0; I < KVisitorIdLength; ++I)
    Id += Coin(Rng) == 1 ? static_cast<char>('A' + Letter(Rng)) : static_cast<char>('0' + Digit(Rng));
  return Id;
}

// The id is appended straight after the query text.
std::string VisitorPageUrl() { return std::string(KProductWebAddress) + KVisitorQuery + RandomVisitorId(); }

TAboutBox::TAboutBox(QWidget* Parent) : QDialog(Parent) {
  setObjectName("AboutBox");
  setWindowTitle("About");
  setModal(true);
  auto* Grid = new QGridLayout(this);
  auto MakeLabel = [this](const char* Name, const char* Caption) {
    auto* L = new TLabel(this);
    L->setObjectName(Name);
    L->SetCaption(Caption);
    return L;
  };
  ProgramIcon = MakeLabel("ProgramIcon", "");
  ProgramIcon->setPixmap(style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(48, 48));
  ProductName = MakeLabel("ProductName", "Kavrosmith");
  QFont Big = ProductName->font();
  // The name is drawn six points larger than the label's font, and bold.
  Big.setPointSize(Big.pointSize() + 6);
  Big.setBold(true);
  ProductName->setFont(Big);
  Version = MakeLabel("Version", "Version 1.0a/XP");
  Label1 = MakeLabel("Label1", KProductWebAddress);
  Label1->setCursor(Qt::PointingHandCursor);
  Label1->setMouseTracking(true);
  // The link starts black; hovering turns it navy (0, 0, 128), and leaving restores black.
  Label1->SetFontColor(Qt::black);
  OKButton = new QPushButton("OK", this);
  OKButton->setObjectName("OKButton");
  OKButton->setDefault(true);
  Grid->addWidget(ProgramIcon, 0, 0, 2, 1);
  Grid->addWidget(ProductName, 0, 1);
  Grid->addWidget(Version, 1, 1);
  Grid->addWidget(Label1, 2, 0, 1, 2);
  Grid->addWidget(OKButton, 3, 0, 1, 2, Qt::AlignCenter);

  // Each handler runs inside RunGuarded, like those of the other windows.
  connect(OKButton, &QPushButton::clicked, this, [this] { RunGuarded([&] { OKButtonClick(); }); });
  Label1->OnMouseMove = [this](TShiftState, int, int) { RunGuarded([&] { Label1MouseMove(); }); };
  Label1->OnMouseLeave = [this] { RunGuarded([&] { Label1MouseLeave(); }); };
  Label1->OnClick = [this] { RunGuarded([&] { Label1Click(); }); };
}

void TAboutBox::OKButtonClick() { accept(); }
void TAboutBox::Label1MouseMove() { Label1->SetFontColor(QColor(0, 0, 128)); }
void TAboutBox::Label1MouseLeave() { Label1->SetFontColor(Qt::black); }

void TAboutBox::Label1Click() {
  // When the page cannot be opened, the warning names the address, not the full link with its id.
  if (!ShellOpenUrl(VisitorPageUrl()))
    ShowMessageBox(std::string("Could not open ") + KProductWebAddress, "", TMsgKind::Warning);
}

int TAboutBox::exec() {
  // The main window draws only while active: ExecDialog hands the activation
  // back once the box has closed.
  return ExecDialog(*this);
}
