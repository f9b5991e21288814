// The main window's controls and menus, each built from one row of a table:
// its member, its name (also its objectName, so tests find it), where it sits,
// its caption, whether the window keeps it hidden, and its handler.
#include <QDockWidget>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QToolBar>
#include <QVBoxLayout>
#include <functional>
#include <map>

#include "editor/Unit1.h"
#include "platform/uapplication.h"
#include "platform/uglpanel.h"

namespace {

using THandler = void (TForm1::*)();

// Bit values that are OR-ed into a row's Flags column and read only by BuildControls and
// Construct. For example, SpeedButton14's rfGroup | rfDown is 12, and SpeedButtonWALKMODE's
// rfHidden | rfAllUpGroup is 129.
enum TRowFlag : unsigned {
  rfHidden = 1,      // kept hidden; its state and handlers still work
  rfToggle = 2,      // a speed button that stays down until clicked again
  rfGroup = 4,       // one of the tool group of which one is down
  rfDown = 8,        // down at start
  rfVertical = 16,   // a vertical scroll bar
  rfEditable = 32,   // a combo whose text can be typed
  rfOnePixel = 64,   // one pixel wide (keyboard focus of walk mode)
  rfAllUpGroup = 128,  // one of the walk group, whose buttons may all be up
};

// One control of the window. Name is also the control's key in BuildControls' Parents map, so
// later rows can use it as their Parent. A Parent must therefore be one of the four fixed names or
// the name of an earlier row; otherwise Parents.at throws std::out_of_range.
struct TControlRow {
  // Make builds the widget under the given parent and, for member rows, also stores it in the
  // form's pointer member before returning it.
  std::function<QWidget*(TForm1&, QWidget*)> Make;
  const char* Name;
  const char* Parent;
  const char* Caption;
  unsigned Flags;
  THandler OnEvent;  // click, change or select, by the control's kind
};

// Chooses the constructor at compile time. Scroll bars take their orientation from rfVertical and
// combos their editability from rfEditable. Every other kind gets only its parent, and its flags
// play no part here.
template <class T>
T* Construct(QWidget* Parent, unsigned Flags) {
  if constexpr (std::is_same_v<T, TScrollBar>)
    return new TScrollBar((Flags & rfVertical) ? Qt::Vertical : Qt::Horizontal, Parent);
  else if constexpr (std::is_same_v<T, TComboBox>)
    return new TComboBox(Parent, (Flags & rfEditable) != 0);
  else
    return new T(Parent);
}

// T is deduced from the member pointer's type, so the widget built has exactly the kind the form
// declares. Member and Flags are copied into the lambda, so the table can be built long before any
// form exists.
template <class T>
TControlRow Row(T* TForm1::*Member, const char* Name, const char* Parent, const char* Caption, unsigned Flags = 0,
                THandler OnEvent = nullptr) {
  TControlRow R;
  R.Make = [Member, Flags](TForm1& F, QWidget* P) -> QWidget* {
    T* W = Construct<T>(P, Flags);
    // The form's member is set as soon as the widget exists. BuildControls relies on this when it
    // compares W with PanelScreen and ScrollBar2 in the same iteration.
    F.*Member = W;
    return W;
  };
  R.Name = Name;
  R.Parent = Parent;
  R.Caption = Caption;
  R.Flags = Flags;
  R.OnEvent = OnEvent;
  return R;
}

// A container of the layout that is not a member of the form.
TControlRow Box(const char* Name, const char* Parent, bool Horizontal = false, unsigned Flags = 0) {
  // A Box has no form member: only the Parents map, and BuildControls' TabSheetN lookups by name,
  // can reach it. With no handler and a plain QWidget, AttachEvent and SetCaption both leave it
  // alone.
  TControlRow R;
  R.Make = [Horizontal](TForm1&, QWidget* P) -> QWidget* {
    auto* W = new QWidget(P);
    // The layout is set here so that BuildControls adds the box's children to it. BuildControls
    // only creates a horizontal layout for a parent that has none, so a vertical box stays
    // vertical.
    if (Horizontal)
      W->setLayout(new QHBoxLayout);
    else
      W->setLayout(new QVBoxLayout);
    W->layout()->setContentsMargins(2, 2, 2, 2);
    return W;
  };
  R.Name = Name;
  R.Parent = Parent;
  // A box placed on PageControl1 gets its tab caption from KTabCaptions, not from this field.
  R.Caption = "";
  R.Flags = Flags;
  R.OnEvent = nullptr;
  return R;
}

using F = TForm1;

// Parents: "ToolBar1", "ToolBar2" (tool bars), "View" (the 3D view's grid),
// "Panel1" (the side panel), "PageControl1" (tabs: the caption is the tab's),
// any other row's name.
const std::vector<TControlRow>& ControlTable() {
  // Built once, on the first call. Row order carries meaning: each parent precedes its children,
  // the five tab sheets follow KTabCaptions in order, and the view rows are numbered in order.
  // Traced: PanelScreen goes to (0,0) and ScrollBar2 to (0,1); then ScrollBar1 raises ViewRow to 1
  // and goes to (1,0), and Panel3 raises it to 2 and goes to (2,0).
  static const std::vector<TControlRow> Table = {
      // File and edit tools.
      Row(&F::SpeedButton5, "SpeedButton5", "ToolBar1", "New", 0, &F::SpeedButton5Click),
      Row(&F::SpeedButton6, "SpeedButton6", "ToolBar1", "Open", 0, &F::SpeedButton6Click),
      Row(&F::SpeedButton7, "SpeedButton7", "ToolBar1", "Save", 0, &F::SpeedButton7Click),
      Row(&F::SpeedButton12, "SpeedButton12", "ToolBar1", "UnMark", 0, &F::SpeedButton12Click),
      Row(&F::SpeedButton8, "SpeedButton8", "ToolBar1", "Cut", 0, &F::SpeedButton8Click),
      Row(&F::SpeedButton9, "SpeedButton9", "ToolBar1", "Copy", 0, &F::SpeedButton9Click),
      Row(&F::SpeedButton13, "SpeedButton13", "ToolBar1", "Insert Component", 0, &F::SpeedButton13Click),
      Row(&F::SpeedButton18, "SpeedButton18", "ToolBar1", "Rotate Component CCW", 0, &F::SpeedButton18Click),
      Row(&F::SpeedButton19, "SpeedButton19", "ToolBar1", "Rotate Component CW", 0, &F::SpeedButton19Click),
      // Tools of the second tool bar; the tool group (MoveScreen .. Paste) has one
      // button down.
      Row(&F::SpeedButton20, "SpeedButton20", "ToolBar2", "MoveScreen", rfGroup, &F::SpeedButton20Click),
      Row(&F::SpeedButton14, "SpeedButton14", "ToolBar2", "BlockEdit", rfGroup | rfDown, &F::SpeedButton14Click),
      Row(&F::SpeedButton15, "SpeedButton15", "ToolBar2", "TextureEdit", rfGroup, &F::SpeedButton15Click),
      Row(&F::SpeedButton16, "SpeedButton16", "ToolBar2", "ObjectEdit", rfGroup | rfHidden, &F::SpeedButton16Click),
      Row(&F::SpeedButton11, "SpeedButton11", "ToolBar2", "Mark", rfGroup, &F::SpeedButton11Click),
      Row(&F::SpeedButton10, "SpeedButton10", "ToolBar2", "Paste", rfGroup, &F::SpeedButton10Click),
      Row(&F::SpeedButton17, "SpeedButton17", "ToolBar2", "Grid", rfToggle | rfDown, &F::SpeedButton17Click),
      Row(&F::SpeedButton21, "SpeedButton21", "ToolBar2", "Zoom In", 0, &F::SpeedButton21Click),
      Row(&F::SpeedButton22, "SpeedButton22", "ToolBar2", "Zoom Out", 0, &F::SpeedButton22Click),
      Row(&F::SpeedButton23, "SpeedButton23", "ToolBar2", "", rfToggle | rfDown, &F::SpeedButton23Click),
      Row(&F::ComboBoxEditLayer, "ComboBoxEditLayer", "ToolBar2", "Active Layer", 0, &F::ComboBoxEditLayerChange),
      Row(&F::ComboBoxEx1, "ComboBoxEx1", "ToolBar2", "Visible Layer", 0, &F::ComboBoxEx1Select),
      Row(&F::ComboBoxZoom, "ComboBoxZoom", "ToolBar2", "Scaling (%) ", rfEditable, &F::ComboBoxZoomChange),
      Row(&F::SpeedButtonWALKMODE, "SpeedButtonWALKMODE", "ToolBar2", "WALK MODE", rfHidden | rfAllUpGroup,
          &F::SpeedButtonWALKMODEClick),
      Row(&F::SpeedButtonWALKMODE2, "SpeedButtonWALKMODE2", "ToolBar2", "WALK MODE2", rfHidden | rfAllUpGroup,
          &F::SpeedButtonWALKMODE2Click),
      Row(&F::EditKEYDOWN, "EditKEYDOWN", "ToolBar2", "", rfOnePixel),
      Row(&F::ButtonExport3ds, "ButtonExport3ds", "ToolBar2", "ButtonExport3ds", rfHidden, &F::ButtonExport3dsClick),
      // The 3D view with its scroll bars and the hidden scale panel under it.
      Row(&F::PanelScreen, "PanelScreen", "View", ""),
      Row(&F::ScrollBar2, "ScrollBar2", "View", "", rfVertical, &F::ScrollBar2Change),
      Row(&F::ScrollBar1, "ScrollBar1", "View", "", 0, &F::ScrollBar1Change),
      Row(&F::Panel3, "Panel3", "View", "", rfHidden),
      Row(&F::TrackBarScale, "TrackBarScale", "Panel3", "", 0, &F::TrackBarScaleChange),
      Row(&F::LabelScale, "LabelScale", "Panel3", ""),
      Row(&F::SBRotate, "SBRotate", "Panel3", "Rotate", rfGroup | rfDown),
      Row(&F::SBMove, "SBMove", "Panel3", "Move", rfGroup),
      // The side panel and its tabs.
      Row(&F::PageControl1, "PageControl1", "Panel1", "", 0, &F::PageControl1Change),
      Box("TabSheet1", "PageControl1", false, rfHidden),
      Box("TabSheet2", "PageControl1", false, rfHidden),
      Box("TabSheet3", "PageControl1"),
      Box("TabSheet4", "PageControl1"),
      Box("TabSheet5", "PageControl1", false, rfHidden),
      // Tab "[2.1] VogMaker" (hidden).
      Row(&F::ListBoxBlockType, "ListBoxBlockType", "TabSheet1", "", 0, &F::ListBoxBlockTypeClick),
      Box("DirectionButtons", "TabSheet1", true),
      Row(&F::SpeedButton1, "SpeedButton1", "DirectionButtons", "N", 0, &F::SpeedButton1Click),
      Row(&F::SpeedButton2, "SpeedButton2", "DirectionButtons", "W", 0, &F::SpeedButton2Click),
      Row(&F::SpeedButton3, "SpeedButton3", "DirectionButtons", "E", 0, &F::SpeedButton3Click),
      Row(&F::SpeedButton4, "SpeedButton4", "DirectionButtons", "S", 0, &F::SpeedButton4Click),
      Row(&F::CheckListBoxLayer, "CheckListBoxLayer", "TabSheet1", "", 0, &F::CheckListBoxLayerClick),
      Row(&F::CheckBoxWalkModeTransparent, "CheckBoxWalkModeTransparent", "TabSheet1", "WalkModeTransparent"),
      Row(&F::ListBoxTexture, "ListBoxTexture", "TabSheet1", "", 0, &F::ListBoxTextureClick),
      Row(&F::RGAction, "RGAction", "TabSheet1", "Action"),
      Row(&F::ButtonVisualSelect, "ButtonVisualSelect", "TabSheet1", "VisualSelect", 0,
          &F::ButtonVisualSelectClick),
      // Tab "[2.2] OBJ Manipulator" (hidden).
      Row(&F::RadioGroupOBJMaction, "RadioGroupOBJMaction", "TabSheet2", "Action"),
      Row(&F::ListBoxObjs, "ListBoxObjs", "TabSheet2", "", 0, &F::ListBoxObjsClick),
      Row(&F::CheckBox3DObjs, "CheckBox3DObjs", "TabSheet2", "Use This"),
      Row(&F::ListBox2Dobjs, "ListBox2Dobjs", "TabSheet2", "", 0, &F::ListBox2DobjsClick),
      Row(&F::CheckBox2DObjs, "CheckBox2DObjs", "TabSheet2", "Use This"),
      // Tab "Textures".
      Row(&F::ComboBoxMapSelTexture, "ComboBoxMapSelTexture", "TabSheet3", "", 0, &F::ComboBoxMapSelTextureChange),
      Row(&F::ComboBoxSetTexture, "ComboBoxSetTexture", "TabSheet3", "", 0, &F::ComboBoxSetTextureChange),
      Row(&F::PanelTexture, "PanelTexture", "TabSheet3", ""),
      // Tab "Block": the palette.
      Row(&F::Panel7, "Panel7", "TabSheet4", ""),
      Box("PaletteRow", "TabSheet4", true),
      Row(&F::PanelBlock, "PanelBlock", "PaletteRow", ""),
      Row(&F::ScrollBarBlock, "ScrollBarBlock", "PaletteRow", "", rfVertical, &F::ScrollBarBlockChange),
      Box("PaletteDirections", "TabSheet4", true),
      Row(&F::SpeedButton25, "SpeedButton25", "PaletteDirections", "N", 0, &F::SpeedButton25Click),
      Row(&F::SpeedButton27, "SpeedButton27", "PaletteDirections", "E", 0, &F::SpeedButton27Click),
      Row(&F::SpeedButton26, "SpeedButton26", "PaletteDirections", "S", 0, &F::SpeedButton26Click),
      Row(&F::SpeedButton24, "SpeedButton24", "PaletteDirections", "W", 0, &F::SpeedButton24Click),
      // Tab "History" (hidden).
      Box("HistoryButtons", "TabSheet5", true),
      Row(&F::SpeedButtonUNDO, "SpeedButtonUNDO", "HistoryButtons", "UNDO", 0, &F::SpeedButtonUNDOClick),
      Row(&F::SpeedButtonREDO, "SpeedButtonREDO", "HistoryButtons", "REDO", 0, &F::SpeedButtonREDOClick),
      Row(&F::SpeedButtonUNDOALL, "SpeedButtonUNDOALL", "HistoryButtons", "UNDOALL", 0, &F::SpeedButtonUNDOALLClick),
      Row(&F::SpeedButtonREDOALL, "SpeedButtonREDOALL", "HistoryButtons", "REDOALL", 0, &F::SpeedButtonREDOALLClick),
      Row(&F::SpeedButtonUNDOREDOPERM, "SpeedButtonUNDOREDOPERM", "HistoryButtons", "PERM", 0,
          &F::SpeedButtonUNDOREDOPERMClick),
      Row(&F::ListBoxUNDOREDO, "ListBoxUNDOREDO", "TabSheet5", "", 0, &F::ListBoxUNDOREDOClick),
  };
  // A reference to the function-local static, valid for the rest of the program.
  return Table;
}

// What each tool button does, shown when the pointer rests on it.
const std::pair<const char*, const char*> KToolTips[] = {
    {"SpeedButton5", "Make a new, empty map"},
    {"SpeedButton6", "Load a map file"},
    {"SpeedButton7", "Save the map to a file"},
    {"SpeedButton12", "Remove the mark"},
    {"SpeedButton8", "Cut: copy the marked box to the clipboard and clear it"},
    {"SpeedButton9", "Copy the marked box to the clipboard"},
    {"SpeedButton13", "Load a saved mark into the clipboard, then click in the view to paste it"},
    {"SpeedButton18", "Turn the clipboard a quarter turn counter-clockwise"},
    {"SpeedButton19", "Turn the clipboard a quarter turn clockwise"},
    {"SpeedButton20", "Move the view: drag with the left button"},
    {"SpeedButton14", "Place blocks: pick one on the Block tab, then click in the view"},
    {"SpeedButton15", "Paint faces: pick a texture on the Textures tab, then click in the view"},
    {"SpeedButton16", "Add or remove objects"},
    {"SpeedButton11", "Mark a box: click its first corner, then its second"},
    {"SpeedButton10", "Paste the clipboard: click in the view where it goes"},
    {"SpeedButton17", "Show or hide the grid"},
    {"SpeedButton21", "Zoom in"},
    {"SpeedButton22", "Zoom out"},
    {"SpeedButton23", "Show or hide the side panel"},
    {"SpeedButtonWALKMODE", "Walk mode: Up and Down walk, Left and Right turn"},
    {"SpeedButtonWALKMODE2", "Walk mode: the arrow keys walk along the map"},
    {"SpeedButton25", "Place blocks facing north"},
    {"SpeedButton27", "Place blocks facing east"},
    {"SpeedButton26", "Place blocks facing south"},
    {"SpeedButton24", "Place blocks facing west"},
};

// Tab captions of the side panel, in order.
const char* const KTabCaptions[] = {"[2.1] VogMaker", "[2.2] OBJ Manipulator", "Textures", "Block", "History"};

// One menu item. BuildMenus creates the item and writes it into the form through Member, so each
// row must name a distinct member.
struct TMenuRow {
  TMenuItem* TForm1::*Member;
  const char* Menu;     // top-level menu (or "Menu/Submenu")
  const char* Name;
  const char* Caption;
  const char* Shortcut;
  unsigned Flags;       // mfChecked, mfHidden, mfRadio
  THandler OnClick;
};

// mfChecked has an effect only together with mfRadio or mfCheck, because BuildMenus calls
// SetChecked only for those two kinds.
enum TMenuFlag : unsigned { mfChecked = 1, mfHidden = 2, mfRadio = 4, mfCheck = 8 };

// Menus appear on the bar in the order of their first row, and items appear in table order within
// each menu. The first "ViewPort/…" row creates the ViewPort menu together with its submenu. The
// later plain "ViewPort" rows then find ViewPort cached, so the two walk items are added after the
// submenu.
const std::vector<TMenuRow>& MenuTable() {
  static const std::vector<TMenuRow> Table = {
      {&F::New1, "&File", "New1", "&New ..", "", 0, &F::New1Click},
      {&F::Save1, "&File", "Save1", "&Save ..", "F2", 0, &F::Save1Click},
      {&F::Load1, "&File", "Load1", "&Load ..", "F3", 0, &F::Load1Click},
      {&F::Export1, "&File", "Export1", "Export ..", "", 0, &F::Export1Click},
      {&F::Exit1, "&File", "Exit1", "E&xit", "Alt+F4", 0, &F::Exit1Click},
      {&F::Undo1, "&Edit", "Undo1", "Undo", "", 0, &F::Undo1Click},
      {&F::Redo1, "&Edit", "Redo1", "Redo", "", 0, &F::Redo1Click},
      {&F::Copy1, "&Edit", "Copy1", "&Copy", "Ctrl+C", 0, &F::Copy1Click},
      {&F::Cut1, "&Edit", "Cut1", "C&ut", "Ctrl+X", 0, &F::Cut1Click},
      {&F::Paste1, "&Edit", "Paste1", "&Paste", "Ctrl+V", 0, &F::Paste1Click},
      {&F::SaveMarkAs1, "&Edit", "SaveMarkAs1", "Save Mark As ..", "", 0, &F::SaveMarkAs1Click},
      {&F::LoadMarkfrom1, "&Edit", "LoadMarkfrom1", "Load Mark from ..", "", 0, &F::LoadMarkfrom1Click},
      {&F::Wave1, "SFX", "Wave1", "&Wave", "", mfCheck, &F::Wave1Click},
      {&F::Bump1, "SFX", "Bump1", "&Bump", "", mfCheck | mfHidden, &F::Bump1Click},
      {&F::Fog1, "SFX", "Fog1", "&Fog", "", mfCheck, &F::Fog1Click},
      {&F::Light1, "SFX", "Light1", "&Light", "", mfCheck | mfHidden, &F::Light1Click},
      {&F::Shadow1, "SFX", "Shadow1", "&Shadow", "", mfCheck, &F::Shadow1Click},
      {&F::MoveShadow1, "SFX", "MoveShadow1", "&MoveShadow", "", mfCheck | mfHidden,
       &F::MoveShadow1Click},
      {&F::AnimateShadow1, "SFX", "AnimateShadow1", "&AnimateShadow", "", mfCheck, &F::AnimateShadow1Click},
      {&F::rueReflection1, "SFX", "rueReflection1", "Reflection[1.0]", "", mfCheck | mfHidden,
       &F::rueReflection1Click},
      {&F::Default1, "ViewPort/Field of &View Angle", "Default1", "Default", "", mfRadio | mfChecked,
       &F::Default1Click},
      {&F::N301, "ViewPort/Field of &View Angle", "N301", "30", "", mfRadio, &F::N301Click},
      {&F::N451, "ViewPort/Field of &View Angle", "N451", "45", "", mfRadio, &F::N451Click},
      {&F::N601, "ViewPort/Field of &View Angle", "N601", "60", "", mfRadio, &F::N601Click},
      {&F::N751, "ViewPort/Field of &View Angle", "N751", "75", "", mfRadio, &F::N751Click},
      {&F::N901, "ViewPort/Field of &View Angle", "N901", "90", "", mfRadio, &F::N901Click},
      {&F::WalkTurning1, "ViewPort", "WalkTurning1", "&Walk Mode (Turning)", "F7", mfCheck, &F::WalkTurning1Click},
      {&F::WalkFourWays1, "ViewPort", "WalkFourWays1", "Walk Mode (&Four Directions)", "F8", mfCheck,
       &F::WalkFourWays1Click},
      {&F::Options1, "&Tools", "Options1", "&Options ..", "", 0, &F::Options1Click},
      {&F::Commands1, "&Tools", "Commands1", "&Block Commands ..", "", 0, &F::Commands1Click},
      {&F::ChangeMapDimesion1, "&Tools", "ChangeMapDimesion1", "Resize Map Dimension ..", "", 0,
       &F::ChangeMapDimesion1Click},
      {&F::Textures1, "&Tools", "Textures1", "&Textures..", "", mfHidden, &F::Textures1Click},
      {&F::ReloadTextures1, "&Tools", "ReloadTextures1", "Reload Textures", "", 0, &F::ReloadTextures1Click},
      {&F::ReCreateBumpMap1, "&Tools", "ReCreateBumpMap1", "ReCreate Bump Map", "", mfHidden,
       &F::ReCreateBumpMap1Click},
      {&F::About1, "&Help", "About1", "A&bout...", "", 0, &F::About1Click},
  };
  return Table;
}

// A handler of the form as an event of a control: the event's arguments are
// passed on, and a failure is reported as any handler's is.
template <class... A>
std::function<void(A...)> Guarded(TForm1* Form, void (TForm1::*H)(A...)) {
  // A... is deduced from the handler's own signature, reference parameters included. The returned
  // function therefore has the handler's exact parameter list; a THandler, which takes no
  // arguments, becomes a std::function<void()>.
  return [Form, H](A... Args) { RunGuarded([&] { (Form->*H)(Args...); }); };
}

// A drag-over handler as a view's event: the handler answers through its
// last argument, the event returns that answer.
std::function<bool(QObject*, int, int)> GuardedDragOver(TForm1* Form,
                                                        void (TForm1::*H)(QObject*, int, int, bool&)) {
  // Here A... is QObject*, int, int, bool&, so the handler writes straight into Accept. Accept
  // starts false, so a handler that leaves it untouched refuses the drag.
  return [Over = Guarded(Form, H)](QObject* Source, int X, int Y) {
    bool Accept = false;
    Over(Source, X, Y, Accept);
    return Accept;
  };
}

// Only the first matching kind gets the event, and a widget of none of these kinds silently gets
// none. A check list is wired to its check event OnClickCheck rather than to its list OnClick, and
// an extended combo to OnSelect rather than to OnChange.
void AttachEvent(QWidget* W, TNotifyEvent Ev) {
  // The most derived kinds first: a check list is a list, an extended combo a combo.
  if (auto* C = qobject_cast<TCheckListBox*>(W))
    C->OnClickCheck = Ev;
  else if (auto* L = qobject_cast<TListBox*>(W))
    L->OnClick = Ev;
  else if (auto* X = qobject_cast<TComboBoxEx*>(W))
    X->OnSelect = Ev;
  else if (auto* Cb = qobject_cast<TComboBox*>(W))
    Cb->OnChange = Ev;
  else if (auto* B = qobject_cast<TSpeedButton*>(W))
    B->OnClick = Ev;
  else if (auto* S = qobject_cast<TScrollBar*>(W))
    S->OnChange = Ev;
  else if (auto* T = qobject_cast<TTrackBar*>(W))
    T->OnChange = Ev;
  else if (auto* K = qobject_cast<TCheckBox*>(W))
    K->OnClick = Ev;
  else if (auto* R = qobject_cast<TRadioGroup*>(W))
    R->OnClick = Ev;
  else if (auto* P = qobject_cast<TPageControl*>(W))
    P->OnChange = Ev;
}

// A combo has no caption of its own, so its caption becomes its tooltip. Combos on a tool bar also
// get that caption as a label beside them. KToolTips names no combo, so nothing later replaces
// these tooltips. A kind not listed here ignores the caption.
void SetCaption(QWidget* W, const char* Caption) {
  const QString C = QString::fromUtf8(Caption);
  if (auto* B = qobject_cast<QAbstractButton*>(W))
    B->setText(C);
  else if (auto* G = qobject_cast<QGroupBox*>(W))
    G->setTitle(C);
  else if (auto* L = qobject_cast<QLabel*>(W))
    L->setText(C);
  else if (auto* P = qobject_cast<TPanel*>(W))
    P->SetCaption(Caption);
  else if (auto* Cb = qobject_cast<QComboBox*>(W))
    Cb->setToolTip(C);
}

// The visible-layer combo's pictures: an open eye for a shown layer (image
// 3), a grey eye struck through in red for a hidden one (image 0).
std::vector<QIcon> LayerStateImages() {
  // Both eyes are drawn on a transparent 16×16 pixmap. The lids are one closed path: a quadratic
  // curve runs from (1,8) over the control point (8,0.5) to (15,8), and another runs back under
  // the control point (8,15.5).
  auto Eye = [](bool Open) {
    QPixmap P(16, 16);
    P.fill(Qt::transparent);
    QPainter G(&P);
    G.setRenderHint(QPainter::Antialiasing);
    QPainterPath Lids;
    Lids.moveTo(1, 8);
    Lids.quadTo(8, 0.5, 15, 8);
    Lids.quadTo(8, 15.5, 1, 8);
    // Open eye: a dark outline filled white, a blue iris of radius 3.2 and a black pupil of radius
    // 1.4, both centred at (8,8).
    if (Open) {
      G.setPen(QPen(QColor(20, 20, 20), 1.2));
      G.setBrush(Qt::white);
      G.drawPath(Lids);
      G.setPen(Qt::NoPen);
      G.setBrush(QColor(30, 110, 210));
      G.drawEllipse(QPointF(8, 8), 3.2, 3.2);
      G.setBrush(Qt::black);
      G.drawEllipse(QPointF(8, 8), 1.4, 1.4);
    } else {
      // Shut eye: a grey outline with a light fill, and a red round-capped stroke from the lower
      // left (2.5,13.5) to the upper right (13.5,2.5).
      G.setPen(QPen(QColor(150, 150, 150), 1.2));
      G.setBrush(QColor(225, 225, 225));
      G.drawPath(Lids);
      G.setPen(QPen(QColor(210, 30, 30), 2.2, Qt::SolidLine, Qt::RoundCap));
      G.drawLine(QPointF(2.5, 13.5), QPointF(13.5, 2.5));
    }
    // The painter is ended before the pixmap is handed to the icon, so the drawing is complete in
    // it.
    G.end();
    return QIcon(P);
  };
  // Index 0 is the shut eye and index 3 the open one. Indices 1 and 2 are empty icons that only
  // keep those two at the positions the combo uses.
  return {Eye(false), QIcon(), QIcon(), Eye(true)};
}

// What the window's controls hold before start-up runs: ranges, lists and
// selections as the window declares them.
void ApplyFormValues(TForm1& F) {
  // Both view scroll bars share the same maximum of 150 and page size of 40. Their minimum is left
  // at whatever the widget starts with.
  for (TScrollBar* B : {F.ScrollBar1, F.ScrollBar2}) {
    B->SetMax(150);
    B->SetPageSize(40);
  }
  // The scale slider runs from 1 to 400 and starts at 40.
  F.TrackBarScale->SetRange(1, 400);
  F.TrackBarScale->SetPosition(40);
  // The block names are copied into std::string values, the type SetItems takes.
  std::vector<std::string> Blocks(BlockListTexts.begin(), BlockListTexts.end());
  F.ListBoxBlockType->SetItems(Blocks);
  F.RGAction->SetItems({"Set Block", "Set Texture Floor", "Set Texture Wall - N", "Set Texture Wall - E",
                        "Set Texture Wall - S", "Set Texture Wall - W", "Set Texture Top", "Set Texture Wall - ALL",
                        "Set Texture Ladder Floor"});
  // Selecting item 0 ("Set Block") means the action group never starts with no choice.
  F.RGAction->SetItemIndex(0);
  // The face list keeps its stray line break in "Wall W".
  F.ComboBoxSetTexture->SetItems({"Floor", "Wall ALL", "Ladder", "Wall N", "Wall E", "Wall S", "Wall \rW\n", "Top"});
  std::vector<std::string> Layers;
  // Counting down from 7 to 0 gives eight entries, "Layer 7" first and "Layer 0" last. The
  // edit-layer combo and the layer check list share this one list, so the same index means the
  // same layer in both.
  for (int N = 7; N >= 0; --N) Layers.push_back("Layer " + std::to_string(N));
  F.ComboBoxEditLayer->SetItems(Layers);
  F.CheckListBoxLayer->SetItems(Layers);
  F.ListBoxObjs->SetItems({"Coconut", "Grass", "Pine", "Maple", "Palm"});
  F.RadioGroupOBJMaction->SetItems({"Add Obj", "Move Obj *", "Modify Obj *", "Del Obj"});
  F.RadioGroupOBJMaction->SetItemIndex(0);
  // 16×16 matches the pixmaps that LayerStateImages draws, so the eyes are shown unscaled.
  F.ComboBoxEx1->setIconSize(QSize(16, 16));
  // The layer lists grow with the map: each combo keeps room for its widest
  // item, the visible-layer combo's picture included.
  F.ComboBoxEditLayer->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  F.ComboBoxEx1->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  F.ComboBoxEx1->SetImages(LayerStateImages());
  // A fresh dialog replaces any earlier one. It is preset for saving, with its extension, file
  // name and folder filled in before it is first shown.
  F.SaveDialogEXP3DS = std::make_unique<TFileDialog>();
  F.SaveDialogEXP3DS->Save = true;
  F.SaveDialogEXP3DS->DefaultExt = "3ds";
  F.SaveDialogEXP3DS->FileName = "kavrosmithEx";
  F.SaveDialogEXP3DS->InitialDir = "userdata";
  // The frame clock is off until start-up has built everything it draws.
  F.Timer1->setInterval(1);
  F.Timer1->stop();
}

}  // namespace

// Builds the window in a fixed order. It creates the two tool bars and the central area (the view
// beside a 276-pixel side panel), then the table's controls, their tooltips and the tab sheets.
// After that it wires the mouse, key and drag events and creates the timer, then builds the menus,
// and finally sets start-up values. ApplyFormValues comes last because it reads members that the
// table loop and the timer creation set.
void TForm1::BuildControls() {
  auto* ToolBar1 = addToolBar("ToolBar1");
  ToolBar1->setObjectName("ToolBar1");
  ToolBar1->setMovable(false);
  // The break puts ToolBar2 on its own row under ToolBar1.
  addToolBarBreak();
  auto* ToolBar2 = addToolBar("ToolBar2");
  ToolBar2->setObjectName("ToolBar2");
  ToolBar2->setMovable(false);

  auto* Central = new QWidget(this);
  Central->setObjectName("Central");
  auto* Grid = new QGridLayout(Central);
  Grid->setContentsMargins(0, 0, 0, 0);
  Grid->setSpacing(0);
  auto* Side = new QHBoxLayout;
  Side->setContentsMargins(0, 0, 0, 0);
  auto* ViewArea = new QWidget(Central);
  ViewArea->setObjectName("View");
  auto* ViewGrid = new QGridLayout(ViewArea);
  ViewGrid->setContentsMargins(0, 0, 0, 0);
  ViewGrid->setSpacing(0);
  Panel1 = new TPanel(Central);
  Panel1->setObjectName("Panel1");
  Panel1->setLayout(new QVBoxLayout);
  Panel1->layout()->setContentsMargins(0, 0, 0, 0);
  Panel1->setFixedWidth(276);
  // The stretch factors 1 and 0 give all extra width to the view, while the side panel keeps its
  // fixed width.
  Side->addWidget(ViewArea, 1);
  Side->addWidget(Panel1, 0);
  Grid->addLayout(Side, 0, 0);
  setCentralWidget(Central);

  StatusBar1 = new TStatusBar(this);
  StatusBar1->setObjectName("StatusBar1");
  StatusBar1->SetPanels({150, 100, 50});
  setStatusBar(StatusBar1);

  // Seeded with the four parents that are not table rows. Each row adds its own name once it is
  // built, which is how the nested boxes and tab sheets become parents for the rows after them.
  std::map<std::string, QWidget*> Parents = {{"ToolBar1", ToolBar1}, {"ToolBar2", ToolBar2}, {"View", ViewArea},
                                             {"Panel1", Panel1}};
  // Tab counts the rows placed on the page control and indexes KTabCaptions, so the table may hold
  // at most five such rows. ViewRow counts the view's rows below row 0.
  int Tab = 0, ViewRow = 0;
  for (const TControlRow& R : ControlTable()) {
    QWidget* Parent = Parents.at(R.Parent);
    QWidget* W = R.Make(*this, Parent);
    W->setObjectName(R.Name);
    // A repeated name would replace the earlier entry, so later children, tooltips and tab-sheet
    // lookups would reach the newer widget.
    Parents[R.Name] = W;
    SetCaption(W, R.Caption);
    // Rows without a handler, such as the labels, boxes and Panel3, get no event.
    if (R.OnEvent) AttachEvent(W, Guarded(this, R.OnEvent));
    if (auto* B = qobject_cast<TSpeedButton*>(W)) {
      // rfGroup buttons get group 1 and walk buttons group 2; every other button gets 0. Traced
      // for SpeedButtonWALKMODE (129): GroupIndex 2, AllowAllUp true, and SetDown(false).
      B->GroupIndex = (R.Flags & rfGroup) ? 1 : (R.Flags & rfAllUpGroup) ? 2 : 0;
      B->AllowAllUp = (R.Flags & (rfToggle | rfAllUpGroup)) != 0;
      // Plain buttons with flags 0 are left as constructed. SpeedButton17 (rfToggle | rfDown) gets
      // GroupIndex 0 and AllowAllUp true, and starts down.
      if (R.Flags & (rfDown | rfToggle | rfGroup | rfAllUpGroup)) B->SetDown((R.Flags & rfDown) != 0);
    }
    // On a tool bar, each combo is preceded by a label holding its caption and is given a width of
    // at least 90 pixels.
    if (auto* TB = qobject_cast<QToolBar*>(Parent)) {
      if (auto* Cb = qobject_cast<QComboBox*>(W)) {
        auto* L = new QLabel(QString::fromUtf8(R.Caption), TB);
        TB->addWidget(L);
        Cb->setMinimumWidth(90);
      }
      QAction* A = TB->addWidget(W);
      // A widget on a tool bar is hidden through the action that addWidget returns; Qt ignores
      // setVisible on the widget itself there.
      if (R.Flags & rfHidden) A->setVisible(false);
    } else if (auto* Tabs = qobject_cast<TPageControl*>(Parent)) {
      // The n-th sheet gets the n-th caption. Traced: sheets 0, 1 and 4 have rfHidden, so only
      // "Textures" and "Block" show as tabs.
      Tabs->addTab(W, QString::fromUtf8(KTabCaptions[Tab]));
      if (R.Flags & rfHidden) Tabs->setTabVisible(Tab, false);
      ++Tab;
    } else if (Parent == ViewArea) {
      // View (0,0), vertical bar (0,1), horizontal bar (1,0), scale panel (2,0).
      if (W == PanelScreen)
        ViewGrid->addWidget(W, 0, 0);
      else if (W == ScrollBar2)
        ViewGrid->addWidget(W, 0, 1);
      else
        ViewGrid->addWidget(W, ++ViewRow, 0);
      // Only Panel3, the scale panel, is hidden here.
      if (R.Flags & rfHidden) W->setVisible(false);
    } else {
      // A parent without a layout, such as Panel3 or a tool-less panel, gets a horizontal one when
      // its first child arrives. Boxes and Panel1 keep the layout they were given.
      if (!Parent->layout()) Parent->setLayout(new QHBoxLayout);
      Parent->layout()->addWidget(W);
      if (R.Flags & rfHidden) W->setVisible(false);
    }
    // The edit stays in the tool bar, where it can take the keyboard, while taking up one pixel of
    // width.
    if (R.Flags & rfOnePixel) W->setFixedWidth(1);
  }
  // Tooltips are set after the loop so that every name is already in Parents. A name here that
  // matches no row would throw std::out_of_range.
  for (const auto& [Name, Tip] : KToolTips) Parents.at(Name)->setToolTip(QString::fromUtf8(Tip));
  // The tab sheets are Box rows with no member to receive them, so they are fetched by name.
  TabSheet1 = Parents.at("TabSheet1");
  TabSheet2 = Parents.at("TabSheet2");
  TabSheet3 = Parents.at("TabSheet3");
  TabSheet4 = Parents.at("TabSheet4");
  TabSheet5 = Parents.at("TabSheet5");
  // The object tab is disabled as well as hidden.
  TabSheet2->setEnabled(false);

  // Mouse and resize events of the views and panels.
  PanelScreen->OnMouseDown = Guarded(this, &TForm1::PanelScreenMouseDown);
  PanelScreen->OnMouseUp = Guarded(this, &TForm1::PanelScreenMouseUp);
  PanelScreen->OnMouseMove = Guarded(this, &TForm1::PanelScreenMouseMove);
  // Without setAcceptDrops, Qt never delivers drag events to the panel, so the drag handlers below
  // would never run.
  PanelScreen->setAcceptDrops(true);
  PanelScreen->OnDragOver = GuardedDragOver(this, &TForm1::PanelScreenDragOver);
  PanelScreen->OnDragDrop = Guarded(this, &TForm1::PanelScreenDragDrop);
  PanelScreen->OnResize = Guarded(this, &TForm1::PanelScreenResize);
  PanelScreen->OnMouseWheel = Guarded(this, &TForm1::PanelScreenMouseWheel);
  PanelScreen->OnStaleFrame = Guarded(this, &TForm1::PanelScreenStaleFrame);
  PanelBlock->OnMouseDown = Guarded(this, &TForm1::PanelBlockMouseDown);
  PanelBlock->OnMouseMove = Guarded(this, &TForm1::PanelBlockMouseMove);
  PanelTexture->OnMouseMove = Guarded(this, &TForm1::PanelTextureMouseMove);
  ListBoxUNDOREDO->OnDblClick = Guarded(this, &TForm1::ListBoxUNDOREDODblClick);
  EditKEYDOWN->OnKeyDown = Guarded(this, &TForm1::EditKEYDOWNKeyDown);
  EditKEYDOWN->OnKeyUp = Guarded(this, &TForm1::EditKEYDOWNKeyUp);
  EditKEYDOWN->OnExit = Guarded(this, &TForm1::EditKEYDOWNExit);
  // A held arrow is one press and one release: the window system's repeats
  // would make the walker stop and start.
  EditKEYDOWN->KeyRepeat = false;
  // The edit only holds the keyboard for walk mode: Undo, Copy and the
  // other shortcuts still reach their commands.
  EditKEYDOWN->EditShortcuts = false;
  PanelBlock->setAcceptDrops(true);
  PanelBlock->OnDragOver = GuardedDragOver(this, &TForm1::PanelBlockDragOver);
  PanelBlock->OnDragDrop = Guarded(this, &TForm1::PanelBlockDragDrop);

  // These minimums keep the palette and the view usable when the window shrinks.
  PanelBlock->setMinimumSize(180, 300);
  PanelScreen->setMinimumSize(200, 150);

  // The timer is created here because ApplyFormValues configures it next. Passing this as the
  // connection's context object drops the connection when the form is destroyed.
  Timer1 = new QTimer(this);
  Timer1->setObjectName("Timer1");
  connect(Timer1, &QTimer::timeout, this, Guarded(this, &TForm1::Timer1Timer));

  // The menus are built here and the start-up values applied right after, as the last step.
  BuildMenus();
  ApplyFormValues(*this);
}

// MenuOf creates menus on first use and caches them by path. A path splits only at its first
// slash, so "A/B" is a submenu B inside the top menu A, and any later slash stays part of B's
// title.
void TForm1::BuildMenus() {
  std::map<std::string, QMenu*> Menus;
  auto MenuOf = [&](const std::string& Path) -> QMenu* {
    auto It = Menus.find(Path);
    if (It != Menus.end()) return It->second;
    const size_t Slash = Path.find('/');
    QMenu* M = nullptr;
    if (Slash == std::string::npos) {
      M = menuBar()->addMenu(QString::fromStdString(Path));
    } else {
      // The top menu may not exist yet when a submenu row comes first. It is then created and
      // cached, so later rows for the top menu itself reuse it.
      QMenu* Top = Menus.count(Path.substr(0, Slash)) ? Menus[Path.substr(0, Slash)] : nullptr;
      if (!Top) {
        Top = menuBar()->addMenu(QString::fromStdString(Path.substr(0, Slash)));
        Menus[Path.substr(0, Slash)] = Top;
      }
      M = Top->addMenu(QString::fromStdString(Path.substr(Slash + 1)));
    }
    Menus[Path] = M;
    return M;
  };
  for (const TMenuRow& R : MenuTable()) {
    QMenu* M = MenuOf(R.Menu);
    auto* Item = new TMenuItem(M);
    Item->setObjectName(R.Name);
    Item->setText(QString::fromUtf8(R.Caption));
    // An empty shortcut string is skipped by testing its first character.
    if (*R.Shortcut) Item->setShortcut(QKeySequence(QString::fromUtf8(R.Shortcut)));
    Item->RadioItem = (R.Flags & mfRadio) != 0;
    // Traced: Default1 (mfRadio | mfChecked, 5) becomes a checked radio item, N301 (4) an
    // unchecked one, and Wave1 (mfCheck, 8) an unchecked check item. Rows with flag 0 are never
    // given a check state.
    if (R.Flags & (mfRadio | mfCheck)) Item->SetChecked((R.Flags & mfChecked) != 0);
    if (R.Flags & mfHidden) Item->setVisible(false);
    Item->OnClick = Guarded(this, R.OnClick);
    M->addAction(Item);
    // The member is written after the item is fully set up. MoreKeys below reads these members, so
    // this loop must run first.
    this->*R.Member = Item;
  }
  // Beside the menu's own keys, the platform's standard ones for the same
  // commands, and Ctrl+Y for Redo as most editors take it; the menu shows
  // the first key of each item.
  using QK = QKeySequence;
  // keyBindings returns the platform's standard keys for each command, which may be none or
  // several. Redo also gets Ctrl+Y.
  const std::pair<TMenuItem* TForm1::*, QList<QK>> MoreKeys[] = {
      {&F::Undo1, QK::keyBindings(QK::Undo)},
      {&F::Redo1, QK::keyBindings(QK::Redo) << QK(Qt::CTRL | Qt::Key_Y)},
      {&F::Save1, QK::keyBindings(QK::Save)},
      {&F::Load1, QK::keyBindings(QK::Open)},
      {&F::New1, QK::keyBindings(QK::New)},
      {&F::Exit1, QK::keyBindings(QK::Quit)},
  };
  // The table's own shortcut stays first, so the menu still shows F2 for Save and F3 for Load, and
  // keys already present are not added twice. Undo1 and Redo1 have no table key, so they show the
  // platform's first binding.
  for (const auto& [Member, More] : MoreKeys) {
    TMenuItem* Item = this->*Member;
    QList<QK> Keys = Item->shortcuts();
    for (const QK& K : More)
      if (!Keys.contains(K)) Keys.append(K);
    Item->setShortcuts(Keys);
  }
  // Walk mode takes the keyboard back once a menu has closed (after the
  // menu's own handling of the key or click that closed it).
  for (const auto& [Path, M] : Menus)
    connect(M, &QMenu::aboutToHide, this, [this] {
      // Queued, WalkMenuClosed runs only after aboutToHide returns and the event loop reaches the
      // call. Every cached menu gets this connection, the field-of-view submenu included.
      QMetaObject::invokeMethod(this, [this] { RunGuarded([&] { WalkMenuClosed(); }); }, Qt::QueuedConnection);
    });
}
