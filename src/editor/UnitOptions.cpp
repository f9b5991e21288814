// The options window: save and load options, fog, light and shadow.
#include "editor/UnitOptions.h"

#include <QColorDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

#include "editor/Unit1.h"
#include "editor/utextformat.h"
#include "platform/uapplication.h"
#include "platform/uimage.h"
#include "view/uvector.h"

namespace {

constexpr float KPi = 3.14159265358979323846f;
constexpr float KDegPerRad = 180.0f / KPi;
// The elevation the dial allows: the light always points down, never straight down.
constexpr float KHighestElevation = -0.1f, KLowestElevation = -89.9f;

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
  // Tabs are indexed in the order they are added, so the two check tabs become 0 and 1 and the
  // "Visual Options" tab added later is index 2, the one the constructor opens with
  // SetActivePageIndex(2).
  Tabs->addTab(Page, Tab);
  return Box;
}

template <class T>
T* Named(T* W, const char* Name) {
  // Returns the same pointer so that a widget can be created, named and stored in one expression.
  W->setObjectName(Name);
  return W;
}

// Sets a flag for its lifetime, also when the code inside throws.
class TFlagScope {
public:
  // Handlers test the flag before making a scope, so a call made inside that reaches the same
  // handler again returns at once. The destructor sets false rather than the earlier value, so two
  // scopes must not be nested on one flag.
  explicit TFlagScope(bool& Flag) : FFlag(Flag) { FFlag = true; }
  ~TFlagScope() { FFlag = false; }
  TFlagScope(const TFlagScope&) = delete;
  TFlagScope& operator=(const TFlagScope&) = delete;

private:
  bool& FFlag;
};

// The light direction of the main map, or the map's default without one.
TVector3f LightOfMainMap() {
  // The fallback is not of unit length; both callers normalize the vector before turning it into
  // angles.
  if (Form1 && Form1->MainMap) return Form1->MainMap->LightVector;
  return Vec3Make(1, -2, -3);
}

void SetLightOfMainMap(float Azimuth, float Elevation) {
  // Without a main map a dial drag changes nothing, and the next draw shows the fallback direction
  // again.
  if (!Form1 || !Form1->MainMap) return;
  TVector3f& L = Form1->MainMap->LightVector;
  AnglesToDirection(L.X, L.Y, L.Z, Azimuth, Elevation);
}

}  // namespace

TFormOptions::TFormOptions(QWidget* Parent) : QMainWindow(Parent, Qt::Tool | Qt::WindowStaysOnTopHint) {
  setObjectName("FormOptions");
  setWindowTitle("Options");
  auto* Central = new QWidget(this);
  auto* Outer = new QVBoxLayout(Central);
  PageControl1 = Named(new TPageControl(Central), "PageControl1");
  Outer->addWidget(PageControl1);
  Button1 = Named(new QPushButton("Close", Central), "Button1");
  Outer->addWidget(Button1, 0, Qt::AlignRight);
  setCentralWidget(Central);
  CheckBoxIncludeTexture = AddCheckTab(PageControl1, "Save Options", "CheckBoxIncludeTexture", KIncludeTextureCaption);
  CheckBoxReloadTexture = AddCheckTab(PageControl1, "Load Options", "CheckBoxReloadTexture", KReloadTextureCaption);

  auto* Visual = new QWidget(PageControl1);
  auto* VisualLayout = new QVBoxLayout(Visual);
  auto* Fog = new QGroupBox(" Fog ", Visual);
  auto* FogGrid = new QGridLayout(Fog);
  CheckBoxFogColor = Named(new TCheckBox(Fog), "CheckBoxFogColor");
  CheckBoxFogColor->setText("Use FOG");
  PanelFogColor = Named(new TPanel(Fog), "PanelFogColor");
  PanelFogColor->SetCaption("Pick");
  PanelFogColor->SetColor(QColor(KFogRed, KFogGreen, KFogBlue));
  PanelFogColor->setFixedSize(64, 24);
  PanelFogColor->setCursor(Qt::PointingHandCursor);
  TrackBarFOGdens = Named(new TTrackBar(Fog), "TrackBarFOGdens");
  // With the position at 500, FogDensityOf gives 0.5^4 = 0.0625. OnChange is bound only later, so
  // setting it here does not touch the main window's fog.
  TrackBarFOGdens->SetRange(0, 1000);
  TrackBarFOGdens->SetPosition(500);
  TrackBarFOGdens->setSingleStep(10);
  TrackBarFOGdens->setPageStep(100);
  TrackBarFOGdens->setTickInterval(100);
  TrackBarFOGdens->setTickPosition(QSlider::TicksBelow);
  FogGrid->addWidget(CheckBoxFogColor, 0, 0);
  FogGrid->addWidget(PanelFogColor, 0, 1);
  FogGrid->addWidget(new QLabel("Density", Fog), 1, 0);
  FogGrid->addWidget(TrackBarFOGdens, 1, 1);
  // One dialog, owned by the window, is reused for every pick.
  ColorDialog1 = Named(new QColorDialog(this), "ColorDialog1");
  // Qt's own dialog, the same on every desktop (and drivable by tests).
  ColorDialog1->setOption(QColorDialog::DontUseNativeDialog);

  auto* Light = new QGroupBox(" Light/Shadow ", Visual);
  auto* LightGrid = new QGridLayout(Light);
  CheckBoxShadow = Named(new TCheckBox(Light), "CheckBoxShadow");
  CheckBoxShadow->setText("Use Shadow");
  CheckBoxShadow->SetChecked(true);
  EditAZ = Named(new TEdit(Light), "EditAZ");
  EditAT = Named(new TEdit(Light), "EditAT");
  // The edits show the dials' angles; nothing reads a typed value.
  for (TEdit* E : {EditAZ, EditAT}) {
    E->setReadOnly(true);
    E->setMaximumWidth(70);
  }
  ImageLightShadow = Named(new TImage(Light), "ImageLightShadow");
  ImageLightShadow->setFixedSize(KDialWidth, KDialHeight);
  ImageLightShadow->Picture().SetSize(KDialWidth, KDialHeight);
  ImageLightShadow->Picture().Image().fill(Qt::white);
  // Mouse tracking delivers move events with no button held. That keeps DialMouseX/Y current
  // before a press, and it is why UpdateLightFromMouse checks DialDragging itself.
  ImageLightShadow->setMouseTracking(true);
  ImageLightShadow->setCursor(Qt::CrossCursor);
  TrackBarShadowDensity = Named(new TTrackBar(Light), "TrackBarShadowDensity");
  TrackBarShadowDensity->SetRange(0, 1000);
  // Position 400 becomes a shadow density of 0.4, but only once the bar is moved, because its
  // handler is bound later.
  TrackBarShadowDensity->SetPosition(400);
  LightGrid->addWidget(CheckBoxShadow, 0, 0, 1, 2);
  LightGrid->addWidget(new QLabel("Light Vector", Light), 1, 0, 1, 2);
  LightGrid->addWidget(new QLabel("Azimuth", Light), 2, 0);
  LightGrid->addWidget(EditAZ, 2, 1);
  LightGrid->addWidget(new QLabel("Attitude", Light), 3, 0);
  LightGrid->addWidget(EditAT, 3, 1);
  LightGrid->addWidget(ImageLightShadow, 1, 2, 3, 1);
  LightGrid->addWidget(new QLabel("Density", Light), 4, 0);
  LightGrid->addWidget(TrackBarShadowDensity, 4, 1, 1, 2);
  VisualLayout->addWidget(Fog);
  VisualLayout->addWidget(Light);
  VisualLayout->addStretch(1);
  PageControl1->addTab(Visual, "Visual Options");
  PageControl1->SetActivePageIndex(2);

  Timer1 = Named(new QTimer(this), "Timer1");
  // Every 10 ms the dials are redrawn from the map's light. The timer runs only between FormShow
  // and FormHide.
  Timer1->setInterval(10);

  // The handlers are bound once the controls hold the form's values, so
  // that building the form runs none of them.
  auto Bind = [this](void (TFormOptions::*H)()) {
    // Wraps a member handler that takes no arguments into a callable that runs it inside
    // RunGuarded. The mouse handlers take arguments, so they are wrapped by hand below.
    return [this, H] { RunGuarded([&] { (this->*H)(); }); };
  };
  connect(Timer1, &QTimer::timeout, this, Bind(&TFormOptions::Timer1Timer));
  connect(Button1, &QPushButton::clicked, this, Bind(&TFormOptions::Button1Click));
  PanelFogColor->OnClick = Bind(&TFormOptions::PanelFogColorClick);
  CheckBoxFogColor->OnClick = Bind(&TFormOptions::CheckBoxFogColorClick);
  TrackBarFOGdens->OnChange = Bind(&TFormOptions::TrackBarFOGdensChange);
  CheckBoxShadow->OnClick = Bind(&TFormOptions::CheckBoxShadowClick);
  TrackBarShadowDensity->OnChange = Bind(&TFormOptions::TrackBarShadowDensityChange);
  ImageLightShadow->OnMouseDown = [this](TMouseButton B, TShiftState S, int X, int Y) {
    RunGuarded([&] { ImageLightShadowMouseDown(B, S, X, Y); });
  };
  ImageLightShadow->OnMouseMove = [this](TShiftState S, int X, int Y) {
    RunGuarded([&] { ImageLightShadowMouseMove(S, X, Y); });
  };
  ImageLightShadow->OnMouseUp = [this](TMouseButton B, TShiftState S, int X, int Y) {
    RunGuarded([&] { ImageLightShadowMouseUp(B, S, X, Y); });
  };
  // Runs last, after binding, so the first dial drawing already reflects the main map's light.
  RunGuarded([&] { FormCreate(); });
}

void TFormOptions::showEvent(QShowEvent* E) {
  QMainWindow::showEvent(E);
  // Showing starts the redraw timer and hiding stops it, so a hidden window does no dial drawing.
  RunGuarded([&] { FormShow(); });
}

void TFormOptions::hideEvent(QHideEvent* E) {
  QMainWindow::hideEvent(E);
  RunGuarded([&] { FormHide(); });
}

void TFormOptions::FormCreate() {
  Updating = false;
  DialDragging = 0;
  DrawLightWidget();
}

void TFormOptions::FormShow() { Timer1->start(); }
void TFormOptions::FormHide() { Timer1->stop(); }

// The dials follow light changes made elsewhere (the circling shadow).
void TFormOptions::Timer1Timer() { DrawLightWidget(); }

void TFormOptions::Button1Click() { close(); }

// --- Fog -------------------------------------------------------------------

void TFormOptions::PanelFogColorClick() {
  // The dialog opens on the panel's colour. On cancel nothing changes; on accept the check box is
  // ticked before the new colour is applied.
  ColorDialog1->setCurrentColor(PanelFogColor->Color());
  if (ExecDialog(*ColorDialog1) != QDialog::Accepted) return;
  CheckBoxFogColor->SetChecked(true);
  PanelFogColor->SetColor(ColorDialog1->selectedColor());
  ApplyFogSettings();
}

void TFormOptions::CheckBoxFogColorClick() {
  if (Updating) return;
  TFlagScope Guard(Updating);
  if (Form1) {
    // FogOn follows the box. ApplyFogSettings still runs when the box is cleared, so the colour
    // and density are pushed either way.
    Form1->FogOn = CheckBoxFogColor->Checked();
    Form1->ShowSwitches();
  }
  ApplyFogSettings();
}

void TFormOptions::TrackBarFOGdensChange() {
  // Moving the density bar ticks the fog box as well.
  CheckBoxFogColor->SetChecked(true);
  ApplyFogSettings();
}

float TFormOptions::FogDensityOf(int Position) {
  // The fourth power keeps the low end fine-grained: position 100 gives 0.0001, 500 gives 0.0625
  // and 1000 gives 1.
  const double D = Position / 1000.0;
  return static_cast<float>(D * D * D * D);
}

void TFormOptions::ApplyFogSettings() {
  if (!Form1) return;
  const QColor C = PanelFogColor->Color();
  // Channels go from 0..255 to 0..1; for example, the starting red of 192 becomes 192 / 255, about
  // 0.753.
  Form1->FogColor = Vec3Make(C.red() / 255.0f, C.green() / 255.0f, C.blue() / 255.0f);
  Form1->FogDensity = FogDensityOf(TrackBarFOGdens->Position());
  Form1->ApplyFog();
}

// --- Shadow ----------------------------------------------------------------------

void TFormOptions::CheckBoxShadowClick() {
  if (Updating) return;
  TFlagScope Guard(Updating);
  if (Form1) {
    Form1->ShadowOn = CheckBoxShadow->Checked();
    // The dial's direction holds from now on, and the menu says so.
    Form1->AnimateShadow = false;
    Form1->ShowSwitches();
  }
  DrawLightWidget();
  if (Form1) Form1->RenderNow();
}

void TFormOptions::TrackBarShadowDensityChange() {
  if (!Form1) return;
  // For example, position 400 gives a density of 0.4; the view is rendered at once.
  Form1->ShadowDensity = static_cast<float>(TrackBarShadowDensity->Position()) / 1000.0f;
  Form1->RenderNow();
}

// --- Light dials ---------------------------------------------------------------------

int TFormOptions::DialRadius() const { return ImageLightShadow->height() / 3; }
// With the 240 x 120 picture, R is 40 and the centres are (60, 60) and (180, 60). The dials span x
// 20..100 and 140..220, so a point lies within one dial at most.
QPoint TFormOptions::AzimuthCentre() const {
  return QPoint(ImageLightShadow->width() / 4, ImageLightShadow->height() / 2);
}
QPoint TFormOptions::ElevationCentre() const {
  return QPoint(3 * ImageLightShadow->width() / 4, ImageLightShadow->height() / 2);
}

float TFormOptions::Wrap360(float A) {
  while (A < 0) A += 360;
  while (A > 360) A -= 360;
  return A;
}

void TFormOptions::ImageLightShadowMouseDown(TMouseButton, TShiftState, int, int) {
  // The press coordinates are ignored. The last tracked move position is used, so a press on a
  // dial sets the light to it at once.
  DialDragging = 1;
  UpdateLightFromMouse();
  DrawLightWidget();
}

void TFormOptions::ImageLightShadowMouseMove(TShiftState, int X, int Y) {
  // The position is stored on every move; UpdateLightFromMouse only acts on it while the button is
  // held.
  DialMouseX = X;
  DialMouseY = Y;
  UpdateLightFromMouse();
  DrawLightWidget();
}

// Only the dragging state is cleared; the light keeps its last value.
void TFormOptions::ImageLightShadowMouseUp(TMouseButton, TShiftState, int, int) { DialDragging = 0; }

void TFormOptions::DrawLightWidget() {
  // The angles are derived afresh from the map's light on each draw, so changes made elsewhere
  // appear too. Example: Az 45 gives A = 315; the ray is drawn at 315 and the edit shows
  // Wrap360(405) = 45.
  TVector3f V = LightOfMainMap();
  Vec3Normalize(V);
  float Az = 0, El = 0;
  DirectionToAngles(Az, El, V.X, V.Y, V.Z);
  const float A = 360 - Az;
  EditAZ->SetText(FormatFixed(Wrap360(A + 90), 4, 2));
  EditAT->SetText(FormatFixed(El, 4, 2));

  TPictureBitmap& Pic = ImageLightShadow->Picture();
  // The picture is not cleared: the white brush fills each circle and so erases the previous ray.
  Pic.SetSize(ImageLightShadow->width(), ImageLightShadow->height());
  QPainter P(&Pic.Image());
  const QPen Black(Qt::black), Red(Qt::red);
  P.setPen(Black);
  P.setBrush(Qt::white);
  const int R = DialRadius();
  // Circles and lines end before their last point, so the fills below
  // cover the closed quarters whole.
  auto Circle = [&](QPoint C) { P.drawEllipse(QRect(C.x() - R, C.y() - R, 2 * R - 1, 2 * R - 1)); };
  auto Ray = [&](QPoint C, float Deg) {
    const float Rad = Deg * KPi / 180.0f;
    P.setPen(Red);
    // Screen y grows downward, and ends are truncated toward zero. Example: Deg -45 with R 40 ends
    // at (C.x + 28, C.y - 28), up and to the right.
    P.drawLine(C, QPoint(C.x() + static_cast<int>(std::cos(Rad) * R), C.y() + static_cast<int>(std::sin(Rad) * R)));
    P.setPen(Black);
  };
  // Left: the azimuth, as seen from above.
  const QPoint L = AzimuthCentre();
  Circle(L);
  Ray(L, A);
  // Right: the elevation; only the upper-right quarter is open.
  const QPoint E = ElevationCentre();
  Circle(E);
  P.drawLine(E.x() - R, E.y(), E.x() + R - 1, E.y());
  P.drawLine(E.x(), E.y() - R, E.x(), E.y() + R - 1);
  // Whites out the left half up to two pixels short of the vertical axis, and the part below the
  // horizontal axis. What stays is the axes and the upper-right quarter, where an elevation
  // between -0.1 and -89.9 draws its ray.
  P.fillRect(QRect(QPoint(E.x() - R, E.y() - R), QPoint(E.x() - 2, E.y() + R - 1)), Qt::white);
  P.fillRect(QRect(QPoint(E.x() - R, E.y() + 1), QPoint(E.x() + R - 1, E.y() + R - 1)), Qt::white);
  Ray(E, El);
  P.end();
  // Painting into the image does not repaint the widget; update() schedules that.
  ImageLightShadow->update();
}

void TFormOptions::UpdateLightFromMouse() {
  if (DialDragging != 1) return;
  // Starting from the current angles lets the dial that is not under the pointer keep its value;
  // dragging on the azimuth dial leaves the elevation as it was.
  TVector3f V = LightOfMainMap();
  Vec3Normalize(V);
  float Az = 0, El = 0;
  DirectionToAngles(Az, El, V.X, V.Y, V.Z);
  const int R = DialRadius();
  const float Mx = static_cast<float>(DialMouseX), My = static_cast<float>(DialMouseY);
  auto Within = [&](QPoint C) {
    // The distance is truncated before the comparison, so 40.9 from the centre still counts as
    // inside a dial of radius 40.
    return static_cast<int>(Distance2D(static_cast<float>(C.x()), static_cast<float>(C.y()), Mx, My)) <= R;
  };
  auto AngleTo = [&](QPoint C) {
    return Angle2D(static_cast<float>(C.x()), static_cast<float>(C.y()), Mx, My) * KDegPerRad;
  };
  const QPoint L = AzimuthCentre(), E = ElevationCentre();
  if (Within(L)) {
    // Undoes the 360 - Az of DrawLightWidget, so the next draw puts the ray A at the pointer's
    // angle from Angle2D.
    Az = 360 - AngleTo(L);
    SetLightOfMainMap(Az, El);
  }
  if (Within(E)) {
    El = AngleTo(E);
    // Positive angles go to their negative equivalent, as 315 becomes -45. Angle 30 becomes -330
    // and is clamped to -89.9, while angle 0 and NaN fail the first test and become -0.1.
    if (El > 0) El -= 360;
    if (!(El <= KHighestElevation))
      El = KHighestElevation;
    else if (El < KLowestElevation)
      El = KLowestElevation;
    SetLightOfMainMap(Az, El);
  }
  DrawLightWidget();
  if (Form1) Form1->RenderWhenPresented();
}
