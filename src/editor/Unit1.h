// The main window: its controls, its state and every handler of the editor.
// The implementation is split by topic:
//   Unit1_controls.cpp  the controls and menus, built from tables
//   Unit1_startup.cpp   FormCreate, FormDestroy, the texture catalogue, layer lists
//   Unit1_frame.cpp     the frame loop and frame composition, palette, picker place
//   Unit1_input.cpp     mouse input over the view and the edit tools
//   Unit1_files.cpp     New, Save, Load, Exit and the per-map settings file
//   Unit1_commands.cpp  menu and tool commands
//   Unit1_marks.cpp     marks and clipboard
//   Unit1_undo.cpp      undo commands and drag and drop
//   Unit1_export.cpp    the export command
//   Unit1_walk.cpp      walk mode
#pragma once

#include <QMainWindow>
#include <QElapsedTimer>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "blockmap/ublock3d.h"
#include "platform/ucontrols.h"
#include "platform/ufiledialog.h"
#include "render/umaprender.h"
#include "view/uvector.h"

class TGLPanel;
class TAnimator;
class TiPlant;
class Tseawave;
class QMenu;
class QMenuBar;
class QToolBar;
class QFileDialog;
class TFormTexture;
class TFormSelTexture;
class TAboutBox;
class TFormNewMap;
class TFormBlockCMD;
class TFormOptions;
class TVogObj;

inline constexpr const char* KCaptionPrefix = "Kavrosmith - ";
inline constexpr const char* KUntitledMap = "untitled.vog";
inline constexpr const char* KInvalidMark = "Invalid Mark";
inline constexpr const char* KStatusReady = "Ready.";
// The status panel of the cursor's place, which shows the walk hint in walk mode.
inline constexpr int KCursorPanel = 2;
// The zoom list's smallest entry, where Zoom Out stops.
inline constexpr int KMinZoomPercent = 10;
// The highest block type the palette and the block list offer.
inline constexpr int KMaxBlockType = 74;
// Drags between the program's own controls carry this type, naming the source.
inline constexpr const char* KDragMimeType = "application/x-kavrosmith-drag-source";
inline constexpr const char* KDragSourcePalette = "PanelBlock";
inline constexpr const char* KDragSourcePicker = "ImageTexture";
inline constexpr const char* KMarkFileFilter = "BlockKavrosmith (*.kez);;Anyfiles (*)";
inline constexpr const char* KMapFileFilter = "Kavrosmith (*.vog);;Anyfiles (*)";
inline constexpr const char* KMapFileExt = "vog";
inline constexpr const char* KNewMapCaption = "New Map";
// The question before unsaved changes are dropped: this, the file name, "?".
inline constexpr const char* KSaveChangesPrefix = "Save changes to ";

// What a left click in the view does (EditMode): edit cells (blocks and face
// textures, by RGAction), edit placed objects, or use the tool of ToolMode.
inline constexpr int KEditCells = 1;
inline constexpr int KEditObjects = 2;
inline constexpr int KEditTools = 99;
// The tools (ToolMode), read while EditMode is KEditTools.
inline constexpr int KToolNone = 0;
inline constexpr int KToolMark = 1;
inline constexpr int KToolPaste = 2;
inline constexpr int KToolComponent = 5;
inline constexpr int KToolMoveScreen = 9;

// The mouse buttons held over the view (MouseButtons).
inline constexpr int KMouseNone = 0;
inline constexpr int KMouseLeft = 1;
inline constexpr int KMouseRight = 2;
inline constexpr int KMouseMiddle = 4;

// V rounded toward zero, held inside the integer range (NaN gives 0), for
// window points and file values that may lie far out.
inline int TruncClamped(double V) {
  if (!(V == V)) return 0;
  if (V >= 2147483647.0) return 2147483647;
  if (V <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int>(V);
}

// One line of a texture list file: a texture name, or a line that names
// nothing (empty or a comment).
struct TTextureListLine {
  bool IsName = false;
  std::string Name;
};
// The lines of a texture list file's text, in order. A trailing CR, blank or
// tab is not part of a line; a leading blank is. A line empty after that is
// skipped, one starting with ";" is a comment; any other line is a name.
std::vector<TTextureListLine> ParseTextureList(const std::string& Text);
// The same lines one by one, none of them kept: a long list costs no more
// than its text.
void ForEachTextureListLine(std::string_view Text, const std::function<void(const TTextureListLine&)>& Visit);

// The names of the texture files written beside one export: a slot name
// without its folder and image extension, reduced to safe characters
// (letters, digits, "_" and "-") and cut to 8; a name this export has taken
// already (in any case) ends in "~" + a number instead, so distinct textures
// get distinct files.
class TExportTextureNames {
public:
  static constexpr size_t KLength = 8;
  // The file name (without extension) for the next texture.
  std::string Take(const std::string& SlotName);

private:
  std::vector<std::string> FTaken;  // lower case
};

// The export dialog's filter indices that have a branch.
enum TExportFilter : int {
  efMesh3DS = 1,
  efMeshX = 2,
  efCubeBmp = 6,
  efCubeJpg = 7,
  efScreenBmp = 10,
  efScreenJpg = 11,
  efImage640 = 17,
  efImage1024 = 18,
  efImage2048 = 19,
};

// Hands a cube face to its file: the bound framebuffer, rows flipped, as BMP
// (AsBmp) or JPEG. The frame loop's SaveCubeFace starts as this.
void SaveCubeFacePicture(const std::string& FileName, bool AsBmp);

// The cell boxes of the mark and of the paste cursor.
struct TMarkBox {
  int X1 = 0, L1 = 0, Z1 = 0, X2 = 0, L2 = 0, Z2 = 0;
};
struct TPasteCell {
  int PasteX = 0, PasteL = 0, PasteZ = 0;
};
struct TShadowColor {
  float R = 1, G = 1, B = 1;
};

class TForm1 : public QMainWindow {
  Q_OBJECT
public:
  explicit TForm1(QWidget* Parent = nullptr);
  ~TForm1() override;

  // --- Controls (built by BuildControls from the tables of Unit1_controls.cpp;
  // each widget's objectName is its member name) -----------------------------
  TGLPanel* PanelScreen = nullptr;  // the 3D view, main rendering context
  TGLPanel* PanelBlock = nullptr;   // block palette, second rendering context
  TPanel* Panel1 = nullptr;         // side panel at the right
  TPanel* Panel3 = nullptr;         // hidden panel under the view
  TPanel* Panel7 = nullptr;         // caption: hovered block type
  TPanel* PanelTexture = nullptr;   // the panel of the "Textures" tab
  TPageControl* PageControl1 = nullptr;
  QWidget* TabSheet1 = nullptr;  // "[2.1] VogMaker" (hidden)
  QWidget* TabSheet2 = nullptr;  // "[2.2] OBJ Manipulator" (hidden)
  QWidget* TabSheet3 = nullptr;  // "Textures"
  QWidget* TabSheet4 = nullptr;  // "Block"
  QWidget* TabSheet5 = nullptr;  // "History" (hidden)
  TScrollBar* ScrollBar1 = nullptr;  // camera x
  TScrollBar* ScrollBar2 = nullptr;  // camera z
  TScrollBar* ScrollBarBlock = nullptr;
  TStatusBar* StatusBar1 = nullptr;
  TComboBox* ComboBoxMapSelTexture = nullptr;
  TComboBox* ComboBoxSetTexture = nullptr;
  TComboBox* ComboBoxEditLayer = nullptr;
  TComboBoxEx* ComboBoxEx1 = nullptr;
  TComboBox* ComboBoxZoom = nullptr;
  TEdit* EditKEYDOWN = nullptr;
  TListBox* ListBoxBlockType = nullptr;
  TCheckListBox* CheckListBoxLayer = nullptr;
  TCheckBox* CheckBoxWalkModeTransparent = nullptr;
  TListBox* ListBoxTexture = nullptr;
  TRadioGroup* RGAction = nullptr;
  TRadioGroup* RadioGroupOBJMaction = nullptr;
  TListBox* ListBoxObjs = nullptr;
  TCheckBox* CheckBox3DObjs = nullptr;
  TListBox* ListBox2Dobjs = nullptr;
  TCheckBox* CheckBox2DObjs = nullptr;
  TTrackBar* TrackBarScale = nullptr;
  TLabel* LabelScale = nullptr;
  TSpeedButton* SBRotate = nullptr;
  TSpeedButton* SBMove = nullptr;
  TListBox* ListBoxUNDOREDO = nullptr;
  TSpeedButton* ButtonVisualSelect = nullptr;
  TSpeedButton* ButtonExport3ds = nullptr;
  // Direction buttons of the hidden block list ("N", "W", "E", "S").
  TSpeedButton* SpeedButton1 = nullptr;
  TSpeedButton* SpeedButton2 = nullptr;
  TSpeedButton* SpeedButton3 = nullptr;
  TSpeedButton* SpeedButton4 = nullptr;
  // Tool bars.
  TSpeedButton* SpeedButton5 = nullptr;   // "New"
  TSpeedButton* SpeedButton6 = nullptr;   // "Open"
  TSpeedButton* SpeedButton7 = nullptr;   // "Save"
  TSpeedButton* SpeedButton8 = nullptr;   // "Cut"
  TSpeedButton* SpeedButton9 = nullptr;   // "Copy"
  TSpeedButton* SpeedButton10 = nullptr;  // "Paste"
  TSpeedButton* SpeedButton11 = nullptr;  // "Mark"
  TSpeedButton* SpeedButton12 = nullptr;  // "UnMark"
  TSpeedButton* SpeedButton13 = nullptr;  // "Insert Component"
  TSpeedButton* SpeedButton14 = nullptr;  // "BlockEdit"
  TSpeedButton* SpeedButton15 = nullptr;  // "TextureEdit"
  TSpeedButton* SpeedButton16 = nullptr;  // "ObjectEdit" (hidden)
  TSpeedButton* SpeedButton17 = nullptr;  // "Grid"
  TSpeedButton* SpeedButton18 = nullptr;  // "Rotate Component CCW"
  TSpeedButton* SpeedButton19 = nullptr;  // "Rotate Component CW"
  TSpeedButton* SpeedButton20 = nullptr;  // "MoveScreen"
  TSpeedButton* SpeedButton21 = nullptr;  // "Zoom In"
  TSpeedButton* SpeedButton22 = nullptr;  // "Zoom Out"
  TSpeedButton* SpeedButton23 = nullptr;  // side panel toggle
  // Palette direction buttons.
  TSpeedButton* SpeedButton24 = nullptr;  // "W"
  TSpeedButton* SpeedButton25 = nullptr;  // "N"
  TSpeedButton* SpeedButton26 = nullptr;  // "S"
  TSpeedButton* SpeedButton27 = nullptr;  // "E"
  // History tab (hidden).
  TSpeedButton* SpeedButtonUNDO = nullptr;
  TSpeedButton* SpeedButtonREDO = nullptr;
  TSpeedButton* SpeedButtonUNDOALL = nullptr;
  TSpeedButton* SpeedButtonREDOALL = nullptr;
  TSpeedButton* SpeedButtonUNDOREDOPERM = nullptr;
  // Walk mode (hidden).
  TSpeedButton* SpeedButtonWALKMODE = nullptr;
  TSpeedButton* SpeedButtonWALKMODE2 = nullptr;
  QTimer* Timer1 = nullptr;
  // The export command's save dialog.
  std::unique_ptr<TFileDialog> SaveDialogEXP3DS;

  // Menus.
  TMenuItem* New1 = nullptr;
  TMenuItem* Save1 = nullptr;
  TMenuItem* Load1 = nullptr;
  TMenuItem* Export1 = nullptr;
  TMenuItem* Exit1 = nullptr;
  TMenuItem* Undo1 = nullptr;
  TMenuItem* Redo1 = nullptr;
  TMenuItem* Copy1 = nullptr;
  TMenuItem* Cut1 = nullptr;
  TMenuItem* Paste1 = nullptr;
  TMenuItem* SaveMarkAs1 = nullptr;
  TMenuItem* LoadMarkfrom1 = nullptr;
  TMenuItem* Wave1 = nullptr;
  TMenuItem* Bump1 = nullptr;
  TMenuItem* Fog1 = nullptr;
  TMenuItem* Light1 = nullptr;
  TMenuItem* Shadow1 = nullptr;
  TMenuItem* MoveShadow1 = nullptr;
  TMenuItem* AnimateShadow1 = nullptr;
  TMenuItem* rueReflection1 = nullptr;
  TMenuItem* Default1 = nullptr;
  TMenuItem* N301 = nullptr;
  TMenuItem* N451 = nullptr;
  TMenuItem* N601 = nullptr;
  TMenuItem* N751 = nullptr;
  TMenuItem* N901 = nullptr;
  // Walk mode's two variants, each running its hidden button.
  TMenuItem* WalkTurning1 = nullptr;
  TMenuItem* WalkFourWays1 = nullptr;
  TMenuItem* Options1 = nullptr;
  TMenuItem* Commands1 = nullptr;
  TMenuItem* ChangeMapDimesion1 = nullptr;
  TMenuItem* Textures1 = nullptr;
  TMenuItem* ReloadTextures1 = nullptr;
  TMenuItem* ReCreateBumpMap1 = nullptr;
  TMenuItem* About1 = nullptr;

  // --- Start-up and shut-down (Unit1_startup.cpp) -------------------------
  void FormCreate();
  void FormDestroy();
  void FormResize();
  void LoadTextureCatalogue(bool MakeBump);
  void RebuildLayerLists();
  void SplashStep(const std::string& Text, int Amount);
  void ApplyProjection();
  void MarkTexturePanelDirty();
  void MarkBlockPaletteDirty();

  // --- Frame loop (Unit1_frame.cpp) ----------------------------------------
  // Frames per second of the frame loop; the frame counter is the animation
  // clock, so this also sets the speed of every animation.
  static constexpr int KFrameRate = 60;
  // Side of the offscreen square the cube faces are rendered into.
  static constexpr int KCubeFaceSize = 512;
  static constexpr int KPaletteShown = 19;  // 3 columns of up to 7 rows
  void Timer1Timer();
  void RenderNow();
  // A frame a handler asks for that may ask again before a frame is
  // presented (each step of a drag of the light dial): drawn now, or while
  // the last frame drawn still waits to be presented, once it has been,
  // one frame for every ask meanwhile.
  void RenderWhenPresented();
  bool RenderAfterPresent = false;
  void RenderFrame(bool CubeFace, float A = 0, float B = 0);
  void DrawBackground();
  void DrawGrid();
  void DrawCursor();
  void DrawMarkBox();
  // What the side panels and the status bar show after a frame: the
  // cursor's place, the block palette, the texture picker.
  void UpdateSidePanels();
  // The cursor's place in the status bar: the point under the mouse, or the
  // centre of the cell there when cells are edited.
  void ShowCursorPlace();
  void UpdateBlockPalette();
  void DrawBlockPalette();
  void UpdateTexturePicker();
  TTextureS* PickerSet() const;
  void ShowTexturesAnew();
  void CaptureCubeMap();
  void BeginCubeReflection();
  void EndCubeReflection();
  // Renders the six faces; each face is handed to SaveCubeFace, with its
  // picture in the bound framebuffer, as Prefix + i + face name + ".bmp"
  // (AsBmp) or ".jpg".
  void ExportCubeFaces(const std::string& Prefix, bool AsBmp);
  std::function<void(const std::string& FileName, bool AsBmp)> SaveCubeFace = SaveCubeFacePicture;
  // Position of the lights of a frame with LightOn: the fixed, circling or
  // view-following direction, scaled by 5 with its height negated.
  static TVector3f FrameLightPosition(bool AnimateShadow, bool MoveShadow, int FrameCounter, float gy);
  // Shadow direction that circles the map with the frame counter.
  static TVector3f CirclingShadowVector(int FrameCounter);
  // Where the grid's lines start: the camera target in whole cells (toward
  // zero), half a cell below it.
  static TVector3f GridOrigin(const TVector3f& Target);
  // Block type under the mouse at (X, Y) of a palette Width pixels wide whose
  // first shown type is First.
  static int PaletteTypeAt(int X, int Y, int Width, int First);
  // Called with the name of each step of a frame as it begins ("sky",
  // "cells", "objects", "shadow", "grid", "ghost", "sea", "matrices",
  // "cursor", "swap"), so that tests see the order of the passes.
  std::function<void(const char* Step)> OnFrameStep;
  // True from a frame's buffer swap until the view has presented it; the
  // timer holds its tick back meanwhile, and TickWaiting says that a tick
  // is owed a frame once the view has presented.
  bool FramePending = false;
  bool TickWaiting = false;
  // The frame of a timer tick and what the side panels show after it.
  void DrawTickFrame();
  // The frame of a tick that waited for the last frame's presentation.
  void DrawHeldTick();
  // True while the timer's frame is drawn: only its presentation waits
  // while a menu or a modal question is open, not a frame a handler asks for.
  bool DrawingTickFrame = false;
  // Whether the frame swapped last was the timer's.
  bool LastFrameOfTick = false;
  // Pacing of the frame timer: the clock, when the next tick is due and
  // since when the last frame waits to be presented.
  QElapsedTimer FrameClock;
  qint64 NextFrameNs = 0;
  qint64 FramePendingSinceNs = 0;
  void FrameStep(const char* Step) {
    if (OnFrameStep) OnFrameStep(Step);
  }
  // Pieces of a frame: the plants' sway, one draw of the main map around the
  // camera target with the given passes, the sea; the picker's place.
  void FramePlants();
  void DrawMapPass(const Tblock3d::TDrawPass& Pass, bool WalkTransparent);
  void FrameSea();
  void PlaceTexturePicker();

  // --- View input and edit tools (Unit1_input.cpp) -------------------------
  void PanelScreenMouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
  void PanelScreenMouseUp(TMouseButton Button, TShiftState Shift, int X, int Y);
  void PanelScreenMouseMove(TShiftState Shift, int X, int Y);
  void PanelScreenResize();
  // The wheel over the view: Zoom In for each notch away from the user,
  // Zoom Out for each one toward the user.
  void PanelScreenMouseWheel(int Steps);
  // The view's framebuffer holds no frame (Qt made a new one on a resize):
  // one is drawn now, also while the timer draws none.
  void PanelScreenStaleFrame();
  void ApplyEditAt(int X, int Y);
  void TrackCursor(int X, int Y);
  void TrackBarScaleChange();
  void SpeedButton1Click();
  void SpeedButton2Click();
  void SpeedButton3Click();
  void SpeedButton4Click();
  void ListBoxBlockTypeClick();
  void ListBoxTextureClick();
  void CheckListBoxLayerClick();
  void ComboBoxEditLayerChange();
  void ScrollBar1Change();
  void ScrollBar2Change();
  // The camera target's axes that the scroll bars move: ScrollBar1 x,
  // ScrollBar2 z.
  enum class TBarAxis { X, Z };
  // The camera's coordinate on Axis from its bar's position, the bar's range
  // standing for Cells cells and ten more.
  void CameraFromBar(TBarAxis Axis, int Cells);
  // Puts the bar of Axis on the position of the camera's coordinate, on the
  // main map's scale.
  void BarFromCamera(TBarAxis Axis);
  // Both bars to their middles, the target on half the map's scale (where
  // a new map and the start-up place the view).
  void CentreView();
  // The current left press has done its one edit: the moves that follow
  // while the button stays down do not repeat it.
  void ClickUsedUp() { MouseButtons = KMouseNone; }
  // Makes the tool of Mode (an edit mode) and Tool (the tool of KEditTools)
  // current: both fields, the view's cursor and the tool button shown down.
  void SetTool(int Mode, int Tool = KToolNone);
  // The layers the visible-layer list has checked are drawn, the others not.
  void ApplyLayerChecks();
  // The point under the window point (X, Y) on the edit layer's floor.
  std::optional<TVector3f> PickOnEditLayer(int X, int Y) const;
  // The cell of a world point: X, Layer, Z truncated toward zero.
  void ToCell(const TVector3f& P, int& X, int& Layer, int& Z) const;
  // Holds a cell inside the main map (each index at least 1).
  void ClampCell(int& X, int& Layer, int& Z) const;
  // Moves the camera target by the drag from (LastX, LastY) to (X, Y).
  void PanStep(int X, int Y);
  // The block type that Set Block and the one-cell component use: the hidden
  // block list's item, or a type past its items (51..74) chosen in the palette.
  int BlockTypeValue() const;
  // Makes Type (0..74) the current block type; the list shows no item for a
  // type past its items.
  void SelectBlockType(int Type);
  // The texture id that painting applies: the base id of the picker's
  // texture group plus the picker's selected entry.
  int PaintTextureId() const;

  // --- File commands (Unit1_files.cpp) ---------------------------------------
  void New1Click();
  void Save1Click();
  void Load1Click();
  void Exit1Click();
  // Saves the main map and its camera file to Path (no dialog).
  void SaveMapTo(const std::string& Path);
  // Before the open map is dropped (Exit, close, New, Load): when it changed
  // since it was made, loaded or saved, asks "Save changes to <FileName>?".
  // Save saves it (to the file it came from, or through the save dialog when
  // it has none) and goes on only when that succeeded; Discard goes on;
  // Cancel stops. True: the command goes on.
  bool QuerySaveChanges();
  // --- Menu and tool commands (Unit1_commands.cpp) -----------------------------
  void ShowReady();
  void ShowWorking(const std::string& Msg);
  void FormActivate();
  void FormDeactivate();
  void Wave1Click();
  void Bump1Click();
  void Fog1Click();
  void Light1Click();
  void Shadow1Click();
  void MoveShadow1Click();
  void AnimateShadow1Click();
  void rueReflection1Click();
  void ApplyFog();
  // The SFX menu's check marks show the switches' fields.
  void ShowSwitches();
  void Default1Click();
  void N301Click();
  void N451Click();
  void N601Click();
  void N751Click();
  void N901Click();
  void ComboBoxZoomChange();
  void SpeedButton21Click();
  void SpeedButton22Click();
  void SpeedButton5Click();
  void SpeedButton6Click();
  void SpeedButton7Click();
  void SpeedButton14Click();
  void SpeedButton15Click();
  void SpeedButton16Click();
  void SpeedButton17Click();
  void SpeedButton20Click();
  void SpeedButton23Click();
  void PageControl1Change();
  void ListBoxObjsClick();
  void ListBox2DobjsClick();
  void PanelBlockMouseMove(TShiftState Shift, int X, int Y);
  void PanelBlockMouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
  void ScrollBarBlockChange();
  void SpeedButton24Click();
  void SpeedButton25Click();
  void SpeedButton26Click();
  void SpeedButton27Click();
  void PanelTextureMouseMove(TShiftState Shift, int X, int Y);
  void ComboBoxMapSelTextureChange();
  void ComboBoxSetTextureChange();
  void ComboBoxEx1Select();
  void Options1Click();
  void Commands1Click();
  void ChangeMapDimesion1Click();
  void Textures1Click();
  void About1Click();
  void ButtonVisualSelectClick();
  void ReloadTextures1Click();
  void ReCreateBumpMap1Click();
  // Checks Item among the field-of-view entries, sets Fov and the projection.
  void SetFieldOfView(TMenuItem* Item, float Value);
  // The palette's one-block component: one cell of BlockType facing
  // BlockDirection with texture 0 in every slot.
  void RebuildComponent(int BlockType);
  // Starts a drag of one of the program's controls (a drop names it).
  void StartDrag(QWidget* Source, const char* SourceName);
  bool PaletteDragArmed = false;
  int PaletteDragX = 0, PaletteDragY = 0;

  // --- Marks and clipboard (Unit1_marks.cpp) ------------------------------------
  void SpeedButton11Click();
  void SpeedButton12Click();
  void Copy1Click();
  void SpeedButton9Click();
  void Cut1Click();
  void SpeedButton8Click();
  void Paste1Click();
  void SpeedButton10Click();
  void SaveMarkAs1Click();
  void LoadMarkfrom1Click();
  // Loads the map or mark file Path into Map. When the load fails and the
  // file does not begin with a map's header, the error says that it is not a
  // Kind ("map", "mark") file, by its name, rather than what its bytes would
  // have meant as one.
  static void LoadMapFile(Tblock3d& Map, const std::string& Path, const std::string& Kind);
  void SpeedButton13Click();
  void SpeedButton18Click();
  void SpeedButton19Click();
  // Copies the marked columns of the main map into the clipboard.
  void TakeMark();
  // No mark: the mark tool starts again with its first corner.
  void ResetMark();

  // --- Undo commands and drag and drop (Unit1_undo.cpp) ---------------------------
  void SpeedButtonUNDOClick();
  void SpeedButtonREDOClick();
  void SpeedButtonUNDOALLClick();
  void SpeedButtonREDOALLClick();
  void SpeedButtonUNDOREDOPERMClick();
  void ListBoxUNDOREDOClick();
  void ListBoxUNDOREDODblClick();
  void Undo1Click();
  void Redo1Click();
  void RefreshHistoryList();
  // Drags over the view: only the block palette and the picker's picture.
  void PanelScreenDragOver(QObject* Source, int X, int Y, bool& Accept);
  void PanelScreenDragDrop(QObject* Source, int X, int Y);
  // The other drag events of the palette and the view: nothing happens, and
  // the palette takes no drop.
  void PanelBlockDragDrop(QObject* Source, int X, int Y);
  void PanelBlockDragOver(QObject* Source, int X, int Y, bool& Accept);
  void PanelBlockStartDrag();
  void PanelBlockEndDrag();
  void PanelScreenStartDrag();
  void PanelScreenEndDrag();
  // Goes to the history list's selected row (row 0, the present, means row 1).
  void GoToHistoryRow();

  // --- Export (Unit1_export.cpp) -----------------------------------------------------
  void Export1Click();
  void ButtonExport3dsClick();
  // The branch of the export dialog's filter index for the file Folder + Name
  // (Folder ends in "/"): the mesh (3DS or DirectX text), the cube faces, a
  // screenshot, or a picture of 640 x 480, 1024 x 768 or 2048 x 1536. An
  // index without a branch does nothing.
  void ExportByFilter(int FilterIndex, const std::string& Folder, const std::string& Name);
  // What the view shows around the camera target as a mesh with one texture
  // file per material beside it, written to Folder + Name.
  void ExportMesh(bool AsX, const std::string& Folder, const std::string& Name);
  // The materials "mat0".. of Obj's face textures, each with its texture file
  // written into TextureDir.
  void ExportMaterials(TVogObj& Obj, const std::string& TextureDir);

  // --- Walk mode (Unit1_walk.cpp) -------------------------------------------------------
  void SpeedButtonWALKMODEClick();
  void SpeedButtonWALKMODE2Click();
  // The menu entries of the two variants: a click on their button.
  void WalkTurning1Click();
  void WalkFourWays1Click();
  // The entries' checks and the walk hint in the status bar follow the buttons.
  void ShowWalkState();
  void EditKEYDOWNKeyDown(int& Key, TShiftState Shift);
  void EditKEYDOWNKeyUp(int& Key, TShiftState Shift);
  // The walk keys' edit lost the focus: no key counts as held any more.
  void EditKEYDOWNExit();
  // A menu of the menu bar has closed: in walk mode the keys go back to the
  // walk keys' edit if the menu bar kept them (a menu closed with Escape
  // leaves it in its own key navigation), so the next Escape ends the walk.
  void WalkMenuClosed();
  void WalkStep();
  void DrawWalkAvatar();
  // No walk key held (walk mode starts or ends, or the keys' edit lost the
  // focus, so a key released elsewhere cannot stay down).
  void ClearWalkKeys();
  // Set by the frame timer around its frame: only that frame walks, not a
  // frame drawn at once (RenderNow) nor a cube face.
  bool WalkStepDue = false;

  // --- The program's other forms -------------------------------------------------
  // The program block creates them after this form and sets these; a form
  // that is not there yet is made on first use, owned by this one.
  TFormTexture* FormTexture = nullptr;
  TFormSelTexture* FormSelTexture = nullptr;
  TAboutBox* AboutBox = nullptr;
  TFormNewMap* FormNewMap = nullptr;
  TFormBlockCMD* FormBlockCMD = nullptr;
  TFormOptions* FormOptions = nullptr;
  TFormTexture& TextureForm();
  TFormSelTexture& SelTextureForm();
  TAboutBox& AboutForm();
  TFormNewMap& NewMapForm();
  TFormBlockCMD& BlockCMDForm();
  TFormOptions& OptionsForm();

  // --- State (public so that tests and the other forms reach it) -------------------
  // A field written {} here gets its start value from FormCreate.
  TAnimator* Animator = nullptr;
  TiPlant* Plants = nullptr;
  Tseawave* Sea = nullptr;
  float gx{}, gy{};
  int MouseButtons{};
  int LastX{}, LastY{};
  int BlockDirection{};
  bool WalkOn{};
  int WalkKind{};
  float WalkHeading{};
  float Fov{};
  int EditLayer{};
  bool Destroying{};
  int EditMode{};
  int ToolMode{};
  int MarkState{};
  TVector3f MarkCorner1{}, MarkCorner2{};
  TMarkBox MarkBox;
  TPasteCell PasteCell;
  bool RenderEnabled{};
  unsigned BackgroundTex = 0;
  unsigned EnvironmentTex = 0;
  std::string FileName;
  // The file the main map was loaded from or saved to; empty for a new map.
  std::string MapPath;
  std::string LoadDir, SaveDir, WorkDir;
  TObjPtr<Tblock3d> MainMap;
  // Draws the main map's passes; its GL objects go with the main context.
  TMapRenderer MapRenderer;
  TObjPtr<Tblock3d> ClipboardMap;
  TObjPtr<Tblock3d> ComponentMap;
  float ViewScale{};
  TVector3f CameraTarget{};
  bool FrameFrozen{};
  int FrameCounter = 0;
  // The switches of the SFX menu (the menu's check marks show them). Wave
  // and fog are not among the start-up's settings: they start as the menu
  // was drawn.
  bool WaveOn = true;
  bool FogOn = false;
  bool LightOn{};
  bool ShadowOn{};
  bool AnimateShadow{};
  bool MoveShadow{};
  bool SidePanelOn{};
  bool GridOn{};
  bool KeyUp = false, KeyDown = false, KeyLeft = false, KeyRight = false;
  bool PaletteDirty{};
  // What the palette drew last, as a digest of its GL calls; cleared when
  // the palette is marked dirty, so that it is drawn at least once then.
  uint64_t PaletteDrawn = 0;
  bool TexturePanelDirty{};
  int PaletteMouseX = 0, PaletteMouseY = 0;
  int PaletteFirst{};
  int PaletteHover{};
  int PaletteSelected{};
  unsigned CubeTex{};
  bool ReflectionOn{};
  bool FirstTick{};
  bool LayerListGuard{};
  TVector3f FogColor{};
  float FogDensity{};
  TShadowColor ShadowColor;
  float ShadowDensity{};
  // The block type past the block list's items (see BlockTypeValue).
  int SelectedBlockType = 0;
  // The map file dialogs; they open in LoadDir and SaveDir.
  TFileDialog OpenDialog1{false, "", KMapFileFilter, KMapFileExt, "", ""};
  TFileDialog SaveDialog1{true, "", KMapFileFilter, KMapFileExt, "", ""};

protected:
  void resizeEvent(QResizeEvent* E) override;
  // A close runs QuerySaveChanges first; once accepted it closes every other
  // window of the program, which then ends with this one.
  void closeEvent(QCloseEvent* E) override;
  // The window's own activation reaches FormActivate / FormDeactivate.
  void changeEvent(QEvent* E) override;

private:
  // The application's activation, routed to the form at start-up.
  QMetaObject::Connection FAppStateRoute;

  // Builds every control and menu from the tables (Unit1_controls.cpp).
  void BuildControls();
  void BuildMenus();
};

// The main window of the running program; null outside its lifetime.
extern TForm1* Form1;

// A command's busy state as one scope. Working shows "Working.. Msg .." and,
// given a cursor, puts it over the application; when the scope ends, also
// by a failure, the cursor comes back, the caption shows the map's name
// (with ShowCaption) and the status reads "Ready.".
class TBusyGuard {
public:
  explicit TBusyGuard(TForm1& Form, bool ShowCaption = false) : FForm(Form), FShowCaption(ShowCaption) {}
  ~TBusyGuard();
  TBusyGuard(const TBusyGuard&) = delete;
  TBusyGuard& operator=(const TBusyGuard&) = delete;
  void Working(const std::string& Msg);
  void Working(const std::string& Msg, Qt::CursorShape Cursor);

private:
  TForm1& FForm;
  bool FShowCaption;
  bool FCursorSet = false;
};
