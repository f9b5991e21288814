// The form controls of the editor: thin Qt widgets with the properties and
// events the forms use. Setting a property from code fires the same event a
// user's change fires where the forms rely on it (a scroll bar's or track
// bar's Position, a check box's Checked, a radio group's ItemIndex), so one
// behaviour has one code path; setting a list's or combo's ItemIndex fires
// nothing, as a user's click does through OnClick/OnChange.
#pragma once

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QScrollBar>
#include <QSlider>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolButton>
class QMouseEvent;
#include <functional>
#include <string>
#include <vector>

using TNotifyEvent = std::function<void()>;

// Mouse buttons and shift state of the mouse and key events.
enum class TMouseButton { mbLeft, mbRight, mbMiddle };
enum TShiftFlag : unsigned { ssShift = 1, ssAlt = 2, ssCtrl = 4, ssLeft = 8, ssRight = 16, ssMiddle = 32 };
using TShiftState = unsigned;

TShiftState ShiftStateOf(Qt::KeyboardModifiers Mods, Qt::MouseButtons Buttons);

// The mouse events of a control, in the control's pixels: a button going
// down and up, moves (without a button only with mouse tracking on), and a
// click (a left press released over the control). The control's Qt event
// handlers hand their events to Mouse*; each returns whether a handler ran.
class TMouseEvents {
public:
  std::function<void(TMouseButton, TShiftState, int, int)> OnMouseDown, OnMouseUp;
  std::function<void(TShiftState, int, int)> OnMouseMove;
  TNotifyEvent OnClick;

protected:
  bool MousePressed(const QMouseEvent* E);
  bool MouseReleased(const QMouseEvent* E, const QRect& Client);
  bool MouseMoved(const QMouseEvent* E);

private:
  bool FClickPressed = false;
};

// Virtual key codes of the keys the forms read: Escape is 27, the arrows are
// 37 (left), 38 (up), 39 (right) and 40 (down); letters and digits keep their
// Qt codes, which equal their virtual key codes; any other key keeps its Qt code.
constexpr int VK_ESCAPE = 27, VK_LEFT = 37, VK_UP = 38, VK_RIGHT = 39, VK_DOWN = 40;
int VirtualKeyOf(int QtKey);

QString ToQ(const std::string& S);
std::string FromQ(const QString& S);

// A panel: a frame with an optional caption shown in its middle, and a
// background colour of its own once one is set.
class TPanel : public QFrame, public TMouseEvents {
  Q_OBJECT
public:
  explicit TPanel(QWidget* Parent = nullptr);
  std::string Caption() const { return FCaption; }
  void SetCaption(const std::string& C);
  QColor Color() const { return palette().color(QPalette::Window); }
  void SetColor(const QColor& C);
  TNotifyEvent OnResize;

protected:
  void paintEvent(QPaintEvent* E) override;
  void resizeEvent(QResizeEvent* E) override;
  void mouseMoveEvent(QMouseEvent* E) override;
  void mousePressEvent(QMouseEvent* E) override;
  void mouseReleaseEvent(QMouseEvent* E) override;

private:
  std::string FCaption;
};

class TLabel : public QLabel, public TMouseEvents {
  Q_OBJECT
public:
  explicit TLabel(QWidget* Parent = nullptr) : QLabel(Parent) {}
  std::string Caption() const { return FromQ(text()); }
  void SetCaption(const std::string& C) { setText(ToQ(C)); }
  // The caption's colour.
  QColor FontColor() const { return palette().color(QPalette::WindowText); }
  void SetFontColor(const QColor& C);
  // The pointer left the label.
  TNotifyEvent OnMouseLeave;

protected:
  void mouseMoveEvent(QMouseEvent* E) override;
  void leaveEvent(QEvent* E) override;
  void mousePressEvent(QMouseEvent* E) override;
  void mouseReleaseEvent(QMouseEvent* E) override;
};

// A speed button: a tool button that is either a plain button, a toggle
// (AllowAllUp) or one of a group of which one is down (GroupIndex > 0).
class TSpeedButton : public QToolButton {
  Q_OBJECT
public:
  explicit TSpeedButton(QWidget* Parent = nullptr);
  int GroupIndex = 0;
  bool AllowAllUp = false;
  bool Down() const { return FDown; }
  // Setting Down puts the other buttons of its group up; it fires nothing.
  void SetDown(bool D);
  // A click as the user makes it: the down state follows the button's kind,
  // then OnClick runs.
  void Click();
  TNotifyEvent OnClick;

private:
  bool FDown = false;
};

// Position in Min..Max - PageSize + 1 (the range of a scroll bar's thumb). A
// change of the range that moves the position fires OnChange.
class TScrollBar : public QScrollBar {
  Q_OBJECT
public:
  explicit TScrollBar(Qt::Orientation O, QWidget* Parent = nullptr);
  int Min() const { return FMin; }
  int Max() const { return FMax; }
  int PageSize() const { return FPageSize; }
  int Position() const { return FPosition; }
  void SetMin(int V);
  void SetMax(int V);
  void SetPageSize(int V);
  // Fires OnChange when the position changes.
  void SetPosition(int V);
  TNotifyEvent OnChange;

private:
  void Sync();
  int FMin = 0, FMax = 100, FPageSize = 0, FPosition = 0;
  bool FSyncing = false;
};

class TTrackBar : public QSlider {
  Q_OBJECT
public:
  explicit TTrackBar(QWidget* Parent = nullptr);
  int Position() const { return value(); }
  // Fires OnChange when the position changes.
  void SetPosition(int V) { setValue(V); }
  void SetRange(int Min, int Max) { setRange(Min, Max); }
  TNotifyEvent OnChange;
};

// A combo box with a list of items and an editable text.
class TComboBox : public QComboBox {
  Q_OBJECT
public:
  explicit TComboBox(QWidget* Parent = nullptr, bool Editable = false);
  int ItemIndex() const { return currentIndex(); }
  void SetItemIndex(int I);
  std::string Text() const;
  void SetText(const std::string& T);
  int Count() const { return count(); }
  void SetItems(const std::vector<std::string>& Items);
  void AddItem(const std::string& S) { addItem(ToQ(S)); }
  void ClearItems() { clear(); }
  std::string Item(int I) const { return FromQ(itemText(I)); }
  // The user picked an item or edited the text.
  TNotifyEvent OnChange;

private:
  bool FQuiet = false;
};

// A combo box whose items carry an image index (the visible-layer combo);
// each item shows the picture of its index. A click in the open list picks
// the item under it, also the one the list opened under the pointer.
class TComboBoxEx : public TComboBox {
  Q_OBJECT
public:
  explicit TComboBoxEx(QWidget* Parent = nullptr);
  void AddItemEx(const std::string& Caption, int ImageIndex, int SelectedImageIndex);
  int ImageIndex(int I) const;
  void SetImageIndex(int I, int Image);
  // The pictures of the image indexes 0, 1, ..; an index without one shows none.
  void SetImages(const std::vector<QIcon>& Images);
  void showPopup() override;
  // The user picked an item.
  TNotifyEvent OnSelect;

protected:
  bool eventFilter(QObject* O, QEvent* E) override;

private:
  void ShowImage(int I);
  std::vector<QIcon> FImages;
  bool FPressInList = false;
};

// An edit box. Its key events carry virtual key codes (VirtualKeyOf); a
// handler that sets Key to 0 consumes the key.
class TEdit : public QLineEdit {
  Q_OBJECT
public:
  explicit TEdit(QWidget* Parent = nullptr) : QLineEdit(Parent) {}
  std::string Text() const { return FromQ(text()); }
  void SetText(const std::string& T) { setText(ToQ(T)); }
  std::function<void(int& Key, TShiftState)> OnKeyDown, OnKeyUp;
  // The edit lost the keyboard focus.
  TNotifyEvent OnExit;
  // When false, the events the window system makes for a held key (pairs of
  // release and press marked as repeats) reach neither OnKeyDown nor
  // OnKeyUp: a held key is one press and, at the end, one release.
  bool KeyRepeat = true;
  // When false, the edit keeps none of the window's shortcuts (copy, paste,
  // undo ..) for its own editing: they run their commands.
  bool EditShortcuts = true;

protected:
  bool event(QEvent* E) override;
  void keyPressEvent(QKeyEvent* E) override;
  void keyReleaseEvent(QKeyEvent* E) override;
  void focusOutEvent(QFocusEvent* E) override;
};

class TListBox : public QListWidget {
  Q_OBJECT
public:
  explicit TListBox(QWidget* Parent = nullptr);
  int ItemIndex() const { return currentRow(); }
  void SetItemIndex(int I);
  int Count() const { return count(); }
  void SetItems(const std::vector<std::string>& Items);
  void AddItem(const std::string& S) { addItem(ToQ(S)); }
  void ClearItems() { clear(); }
  std::string Item(int I) const { return I >= 0 && I < count() ? FromQ(item(I)->text()) : std::string(); }
  TNotifyEvent OnClick, OnDblClick;

private:
  bool FQuiet = false;
};

class TCheckListBox : public TListBox {
  Q_OBJECT
public:
  explicit TCheckListBox(QWidget* Parent = nullptr);
  bool Checked(int I) const;
  void SetChecked(int I, bool C);
  // The user toggled an item's check mark.
  TNotifyEvent OnClickCheck;
};

class TCheckBox : public QCheckBox {
  Q_OBJECT
public:
  explicit TCheckBox(QWidget* Parent = nullptr);
  bool Checked() const { return isChecked(); }
  // Fires OnClick when the state changes.
  void SetChecked(bool C) { setChecked(C); }
  TNotifyEvent OnClick;
};

// A group of radio buttons; setting ItemIndex fires OnClick when it changes.
class TRadioGroup : public QGroupBox {
  Q_OBJECT
public:
  explicit TRadioGroup(QWidget* Parent = nullptr);
  void SetItems(const std::vector<std::string>& Items);
  int Count() const { return static_cast<int>(FButtons.size()); }
  int ItemIndex() const { return FIndex; }
  void SetItemIndex(int I);
  TNotifyEvent OnClick;

private:
  std::vector<class QRadioButton*> FButtons;
  int FIndex = -1;
};

// A status bar of fixed-width text panels.
class TStatusBar : public QStatusBar {
  Q_OBJECT
public:
  explicit TStatusBar(QWidget* Parent = nullptr);
  void SetPanels(const std::vector<int>& Widths);
  int PanelCount() const { return static_cast<int>(FPanels.size()); }
  std::string PanelText(int I) const;
  void SetPanelText(int I, const std::string& T);

private:
  std::vector<QLabel*> FPanels;
};

// Tabs that can be hidden; setting the active page fires nothing, a user's
// change of tab fires OnChange.
class TPageControl : public QTabWidget {
  Q_OBJECT
public:
  explicit TPageControl(QWidget* Parent = nullptr);
  int ActivePageIndex() const { return currentIndex(); }
  void SetActivePageIndex(int I);
  std::string ActivePageCaption() const;
  TNotifyEvent OnChange;

private:
  bool FQuiet = false;
};

// A progress bar whose Position stays within Min..Max (a value beyond is
// held at the nearer end, as a progress bar's position is).
class TProgressBar : public QProgressBar {
  Q_OBJECT
public:
  explicit TProgressBar(QWidget* Parent = nullptr);
  int Min() const { return minimum(); }
  int Max() const { return maximum(); }
  int Position() const { return value(); }
  void SetPosition(int V);
};

// A menu entry. The check mark changes only when a handler sets it, so a
// call from code equals a click.
class TMenuItem : public QAction {
  Q_OBJECT
public:
  explicit TMenuItem(QObject* Parent = nullptr);
  bool Checked() const { return FChecked; }
  void SetChecked(bool C);
  bool RadioItem = false;
  int GroupIndex = 0;
  void Click();
  TNotifyEvent OnClick;

private:
  bool FChecked = false;
};
