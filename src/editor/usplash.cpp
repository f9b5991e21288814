// The start-up splash window and its own progress timer.
#include "editor/usplash.h"

#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

// Set while the forms are being created and reset to null once they exist; RunForms does both.
TFormSplash* FormSplash = nullptr;

namespace {
constexpr int KSplashWidth = 400;
constexpr int KSplashHeight = 260;

// The splash picture, drawn here: a sky over a few blocks and the program's name.
QPixmap SplashPicture(int W, int H) {
  QPixmap Pic(W, H);
  QPainter P(&Pic);
  QLinearGradient Sky(0, 0, 0, H);
  Sky.setColorAt(0, QColor(70, 120, 200));
  Sky.setColorAt(1, QColor(210, 230, 245));
  P.fillRect(0, 0, W, H, Sky);
  const int Cell = 24;
  for (int I = 0; I < W / Cell + 1; ++I) {
    const int Stack = 1 + (I * 7 % 5 == 0 ? 2 : I % 3 == 0 ? 1 : 0);
    for (int K = 0; K < Stack; ++K) {
      const QRect R(I * Cell, H - (K + 1) * Cell, Cell - 1, Cell - 1);
      // Only the top block of each stack is green; the size Cell - 1 leaves a one-pixel gap
      // between blocks.
      P.fillRect(R, K == Stack - 1 ? QColor(90, 160, 80) : QColor(150, 110, 70));
    }
  }
  QFont F = P.font();
  F.setPointSize(28);
  F.setBold(true);
  P.setFont(F);
  P.setPen(Qt::white);
  // The name is centred in the area above the bottom two block rows.
  P.drawText(QRect(0, 0, W, H - 2 * Cell), Qt::AlignCenter, "Kavrosmith");
  return Pic;
}
}  // namespace

TFormSplash::TFormSplash(QWidget* Parent)
    : QWidget(Parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setObjectName("FormSplash");
  setAutoFillBackground(true);
  QPalette Pal = palette();
  Pal.setColor(QPalette::Window, Qt::white);
  setPalette(Pal);
  auto* Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(8, 8, 8, 8);
  Image1 = new QLabel(this);
  Image1->setObjectName("Image1");
  // The picture's width leaves room for the 8-pixel margins on both sides: 400 - 16 = 384.
  Image1->setPixmap(SplashPicture(KSplashWidth - 16, KSplashHeight - 64));
  LabelStart = new TLabel(this);
  LabelStart->setObjectName("LabelStart");
  LabelStart->setAlignment(Qt::AlignCenter);
  LabelStart->SetCaption(KSplashStartText);
  ProgressBar1 = new TProgressBar(this);
  ProgressBar1->setObjectName("ProgressBar1");
  ProgressBar1->setTextVisible(false);
  Layout->addWidget(Image1);
  Layout->addWidget(LabelStart);
  Layout->addWidget(ProgressBar1);
  setFixedSize(KSplashWidth, KSplashHeight);
  // With no primary screen the window keeps its default position.
  if (const QScreen* S = QGuiApplication::primaryScreen())
    move(S->geometry().center() - QPoint(KSplashWidth / 2, KSplashHeight / 2));
  Timer1 = new QTimer(this);
  Timer1->setObjectName("Timer1");
  // Each timeout adds 1 to the bar, so the bar creeps forward between start-up steps whenever the
  // event loop gets to run.
  Timer1->setInterval(1);
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
  FormCreate();
}

void TFormSplash::FormCreate() { Timer1->start(); }

void TFormSplash::Timer1Timer() { ProgressBar1->SetPosition(ProgressBar1->Position() + 1); }

void TFormSplash::Step(const std::string& Text, int Amount) {
  const int Before = ProgressBar1->Position();
  // The position is read back after SetPosition, so when the bar cannot move further the new
  // position equals Before; with unchanged text no repaint is then made.
  const bool NewText = LabelStart->Caption() != Text;
  ProgressBar1->SetPosition(Before + Amount);
  LabelStart->SetCaption(Text);
  // A step that changes nothing on the screen costs no repaint: a long list
  // file steps the bar many times after it is full.
  if (NewText || ProgressBar1->Position() != Before) repaint();
}

void TFormSplash::Advance(int Amount) {
  ProgressBar1->SetPosition(ProgressBar1->Position() + Amount);
  // Unlike Step, this repaints every time.
  repaint();
}
