// The options window: save and load options, fog, light and shadow. Its
// visual controls act on the main window (fog colour and density, the
// shadow switch and density, the light direction of the main map).
#pragma once

#include <QMainWindow>

#include "platform/ucontrols.h"

class QColorDialog;
class QPushButton;
class QTimer;
class TImage;

inline constexpr const char* KIncludeTextureCaption = "Include texture data in map";
inline constexpr const char* KReloadTextureCaption = "Reload textures after load";

class TFormOptions : public QMainWindow {
  Q_OBJECT
public:
  explicit TFormOptions(QWidget* Parent = nullptr);

  // The fog panel's colour at start (the platform's money green).
  static constexpr int KFogRed = 192, KFogGreen = 220, KFogBlue = 192;
  // Size of the picture with the two light dials.
  static constexpr int KDialWidth = 240, KDialHeight = 120;

  TPageControl* PageControl1 = nullptr;
  // Read by Save: the texture blocks of a saved map carry their pixels.
  TCheckBox* CheckBoxIncludeTexture = nullptr;
  // Read by Load: the texture catalogue is rebuilt after a map is loaded.
  TCheckBox* CheckBoxReloadTexture = nullptr;
  // "Visual Options", group " Fog ".
  TCheckBox* CheckBoxFogColor = nullptr;  // "Use FOG"
  TPanel* PanelFogColor = nullptr;        // "Pick"
  TTrackBar* TrackBarFOGdens = nullptr;
  QColorDialog* ColorDialog1 = nullptr;
  // "Visual Options", group " Light/Shadow ".
  TCheckBox* CheckBoxShadow = nullptr;  // "Use Shadow"
  TEdit* EditAZ = nullptr;              // azimuth shown on the dial
  TEdit* EditAT = nullptr;              // elevation ("Attitude")
  TImage* ImageLightShadow = nullptr;   // the azimuth and elevation dials
  TTrackBar* TrackBarShadowDensity = nullptr;
  QTimer* Timer1 = nullptr;  // 10 ms while the window is shown
  QPushButton* Button1 = nullptr;  // "Close"

  // Re-entry guard of the fog and shadow check boxes and the SFX menu items.
  bool Updating = false;
  // Last mouse position over the dials; 1 while the button is held on them.
  int DialMouseX = 0, DialMouseY = 0;
  int DialDragging = 0;

  void FormCreate();
  void FormShow();
  void FormHide();
  void Timer1Timer();
  void Button1Click();
  void PanelFogColorClick();
  void CheckBoxFogColorClick();
  void TrackBarFOGdensChange();
  void ApplyFogSettings();
  void CheckBoxShadowClick();
  void TrackBarShadowDensityChange();
  void ImageLightShadowMouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
  void ImageLightShadowMouseMove(TShiftState Shift, int X, int Y);
  void ImageLightShadowMouseUp(TMouseButton Button, TShiftState Shift, int X, int Y);
  void DrawLightWidget();
  void UpdateLightFromMouse();

  // A into [0, 360]: 360 is added while it is below 0, then 360 taken off
  // while it is above 360 (360 itself stays).
  static float Wrap360(float A);
  // The fog density of a track bar position: (Position / 1000) to the fourth.
  static float FogDensityOf(int Position);
  // The dials: both of radius H div 3, azimuth centred at (W div 4, H div 2),
  // elevation at (3 W div 4, H div 2).
  int DialRadius() const;
  QPoint AzimuthCentre() const;
  QPoint ElevationCentre() const;

protected:
  void showEvent(QShowEvent* E) override;
  void hideEvent(QHideEvent* E) override;
};
