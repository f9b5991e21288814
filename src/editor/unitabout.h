// The about box: product name, version and the link to the product's web page.
#pragma once

#include <QDialog>
#include <string>

class QPushButton;
class TLabel;

// The product's web address: where the link label points and what it shows.
// The project sets it here, in this one place.
inline constexpr const char* KProductWebAddress = "https://kavrosmith.example/";
// Path and query of the page the link opens, followed by the visitor id.
inline constexpr const char* KVisitorQuery = "index.php?UID=";
inline constexpr int KVisitorIdLength = 32;

// 32 characters, each with probability one half a capital letter A..Z or a
// digit 0..9, from a generator seeded afresh from the clock.
std::string RandomVisitorId();
// The page the link opens: the address, the query and a fresh visitor id.
std::string VisitorPageUrl();

class TAboutBox : public QDialog {
  Q_OBJECT
public:
  explicit TAboutBox(QWidget* Parent = nullptr);

  TLabel* ProgramIcon = nullptr;
  TLabel* ProductName = nullptr;  // "Kavrosmith"
  TLabel* Version = nullptr;      // "Version 1.0a/XP"
  TLabel* Label1 = nullptr;       // the link
  QPushButton* OKButton = nullptr;

  void OKButtonClick();
  void Label1MouseMove();
  void Label1MouseLeave();
  void Label1Click();

  // Shows the box modally; the window active before is active again after.
  int exec() override;
};
