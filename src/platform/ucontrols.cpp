// The form controls: Qt widgets with the properties and events of the forms.
#include "platform/ucontrols.h"

#include <QAbstractItemView>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

// Only Escape and the four arrows are translated; every other key passes through with its Qt code,
// which for letters and digits is already the virtual key code.
int VirtualKeyOf(int QtKey) {
  switch (QtKey) {
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    default: return QtKey;
  }
}

QString ToQ(const std::string& S) { return QString::fromStdString(S); }
std::string FromQ(const QString& S) { return S.toStdString(); }

// Bits are ORed together, so Ctrl held while the left button is down gives ssCtrl | ssLeft = 4 + 8
// = 12. Key events pass Qt::NoButton, so only the modifier bits can be set for them.
TShiftState ShiftStateOf(Qt::KeyboardModifiers Mods, Qt::MouseButtons Buttons) {
  TShiftState S = 0;
  if (Mods & Qt::ShiftModifier) S |= ssShift;
  if (Mods & Qt::AltModifier) S |= ssAlt;
  if (Mods & Qt::ControlModifier) S |= ssCtrl;
  if (Buttons & Qt::LeftButton) S |= ssLeft;
  if (Buttons & Qt::RightButton) S |= ssRight;
  if (Buttons & Qt::MiddleButton) S |= ssMiddle;
  return S;
}

// --- TMouseEvents --------------------------------------------------------------

namespace {
// Only the left, right and middle buttons translate. For any other button it returns false and
// leaves Out unset, so callers skip their handlers.
bool ButtonOf(Qt::MouseButton B, TMouseButton& Out) {
  switch (B) {
    case Qt::LeftButton: Out = TMouseButton::mbLeft; return true;
    case Qt::RightButton: Out = TMouseButton::mbRight; return true;
    case Qt::MiddleButton: Out = TMouseButton::mbMiddle; return true;
    default: return false;
  }
}
}  // namespace

// A left press arms the click before the OnMouseDown check, so OnClick works even on a control
// with no down handler.
bool TMouseEvents::MousePressed(const QMouseEvent* E) {
  if (E->button() == Qt::LeftButton) FClickPressed = true;
  TMouseButton B;
  if (!OnMouseDown || !ButtonOf(E->button(), B)) return false;
  const QPoint P = E->position().toPoint();
  OnMouseDown(B, ShiftStateOf(E->modifiers(), E->buttons()), P.x(), P.y());
  return true;
}

// The up handler runs first. For the left button, the click is judged afterwards.
bool TMouseEvents::MouseReleased(const QMouseEvent* E, const QRect& Client) {
  const QPoint P = E->position().toPoint();
  bool Ran = false;
  TMouseButton B;
  if (OnMouseUp && ButtonOf(E->button(), B)) {
    OnMouseUp(B, ShiftStateOf(E->modifiers(), E->buttons()), P.x(), P.y());
    Ran = true;
  }
  if (E->button() != Qt::LeftButton) return Ran;
  // A click needs an armed press and a release point inside Client. Example: press at (5,5), drag
  // to (-3,10), release: Client does not contain the point, so OnClick does not run. The flag is
  // cleared on every left release either way.
  const bool Click = FClickPressed && Client.contains(P);
  FClickPressed = false;
  if (Click && OnClick) {
    OnClick();
    Ran = true;
  }
  return Ran;
}

bool TMouseEvents::MouseMoved(const QMouseEvent* E) {
  if (!OnMouseMove) return false;
  const QPoint P = E->position().toPoint();
  OnMouseMove(ShiftStateOf(E->modifiers(), E->buttons()), P.x(), P.y());
  return true;
}

// --- TPanel -----------------------------------------------------------------

TPanel::TPanel(QWidget* Parent) : QFrame(Parent) {
  // With mouse tracking on, moves with no button held also reach OnMouseMove.
  setFrameShape(QFrame::StyledPanel);
  setMouseTracking(true);
}

void TPanel::SetCaption(const std::string& C) {
  // An unchanged caption skips the repaint.
  if (C == FCaption) return;
  FCaption = C;
  update();
}

void TPanel::paintEvent(QPaintEvent* E) {
  // The frame is drawn first, then the caption centred over the whole widget.
  QFrame::paintEvent(E);
  if (FCaption.empty()) return;
  QPainter P(this);
  P.drawText(rect(), Qt::AlignCenter, ToQ(FCaption));
}

void TPanel::SetColor(const QColor& C) {
  QPalette P = palette();
  P.setColor(QPalette::Window, C);
  setPalette(P);
  // A child widget does not paint its Window colour unless it fills its background, so the new
  // colour would otherwise not show.
  setAutoFillBackground(true);
}

void TPanel::mousePressEvent(QMouseEvent* E) {
  QFrame::mousePressEvent(E);
  MousePressed(E);
}

void TPanel::mouseReleaseEvent(QMouseEvent* E) {
  QFrame::mouseReleaseEvent(E);
  // The panel's own rectangle is the client area, so a click needs its release inside the panel.
  MouseReleased(E, rect());
}

void TPanel::resizeEvent(QResizeEvent* E) {
  QFrame::resizeEvent(E);
  if (OnResize) OnResize();
}

void TPanel::mouseMoveEvent(QMouseEvent* E) {
  QFrame::mouseMoveEvent(E);
  MouseMoved(E);
}

// --- TLabel -------------------------------------------------------------------

void TLabel::SetFontColor(const QColor& C) {
  QPalette P = palette();
  P.setColor(QPalette::WindowText, C);
  setPalette(P);
}

void TLabel::mouseMoveEvent(QMouseEvent* E) {
  QLabel::mouseMoveEvent(E);
  MouseMoved(E);
}

void TLabel::leaveEvent(QEvent* E) {
  QLabel::leaveEvent(E);
  // The base handler runs first, then OnMouseLeave.
  if (OnMouseLeave) OnMouseLeave();
}

void TLabel::mousePressEvent(QMouseEvent* E) {
  QLabel::mousePressEvent(E);
  MousePressed(E);
}

void TLabel::mouseReleaseEvent(QMouseEvent* E) {
  QLabel::mouseReleaseEvent(E);
  MouseReleased(E, rect());
}

// --- TSpeedButton -------------------------------------------------------------

TSpeedButton::TSpeedButton(QWidget* Parent) : QToolButton(Parent) {
  setAutoRaise(true);
  // A user's click goes through Click, so it gets the same down-state rules as a call from code.
  connect(this, &QToolButton::clicked, this, [this] { Click(); });
}

void TSpeedButton::SetDown(bool D) {
  // Putting a grouped button down puts up every direct sibling TSpeedButton with the same
  // GroupIndex. The recursive calls pass false, so they go no further.
  if (D && GroupIndex > 0 && parentWidget()) {
    for (auto* Other : parentWidget()->findChildren<TSpeedButton*>(QString(), Qt::FindDirectChildrenOnly))
      if (Other != this && Other->GroupIndex == GroupIndex) Other->SetDown(false);
  }
  FDown = D;
  // The button must be checkable for setChecked to take effect.
  setCheckable(true);
  setChecked(D);
  // A plain button (group 0, no AllowAllUp) becomes non-checkable again.
  if (!AllowAllUp && GroupIndex == 0) setCheckable(false);
}

// By the time clicked arrives, Qt has already toggled a checkable button. SetDown overrides that
// from FDown: a grouped button toggles if AllowAllUp and otherwise stays down, a toggle flips, and
// a plain button goes up. OnClick runs after the state is settled.
void TSpeedButton::Click() {
  if (GroupIndex > 0) {
    if (AllowAllUp)
      SetDown(!FDown);
    else
      SetDown(true);
  } else if (AllowAllUp) {
    SetDown(!FDown);
  } else {
    SetDown(false);
  }
  if (OnClick) OnClick();
}

// --- TScrollBar ----------------------------------------------------------------

TScrollBar::TScrollBar(Qt::Orientation O, QWidget* Parent) : QScrollBar(O, Parent) {
  // With the defaults (Min 0, Max 100, PageSize 0) the Qt range becomes 0..100 with a page step of
  // 1.
  Sync();
  connect(this, &QScrollBar::valueChanged, this, [this](int V) {
    // Values that Sync itself sets are ignored here. A user's drag goes through SetPosition for
    // clamping and OnChange.
    if (!FSyncing) SetPosition(V);
  });
}

void TScrollBar::Sync() {
  FSyncing = true;
  // A page size below 1 counts as 1. Example: Min 0, Max 99, PageSize 10 gives Top = 99 - 10 + 1 =
  // 90.
  const int Top = std::max(FMin, FMax - std::max(FPageSize, 1) + 1);
  setRange(FMin, Top);
  setPageStep(std::max(FPageSize, 1));
  setValue(FPosition);
  FSyncing = false;
}

void TScrollBar::SetMin(int V) {
  FMin = V;
  // The current position is clamped again against the new range, so this setter can fire OnChange.
  SetPosition(FPosition);
}

void TScrollBar::SetMax(int V) {
  FMax = V;
  SetPosition(FPosition);
}

void TScrollBar::SetPageSize(int V) {
  FPageSize = V;
  SetPosition(FPosition);
}

void TScrollBar::SetPosition(int V) {
  const int Top = std::max(FMin, FMax - std::max(FPageSize, 1) + 1);
  // Example: with Top 90, SetPosition(95) stores 90.
  V = std::clamp(V, FMin, Top);
  if (V == FPosition) {
    // Even an unchanged position resyncs, so the Qt widget's range and value match the stored
    // ones.
    Sync();
    return;
  }
  FPosition = V;
  Sync();
  // OnChange runs after Sync, so a handler sees the widget already showing the new position.
  if (OnChange) OnChange();
}

// --- TTrackBar -------------------------------------------------------------------

TTrackBar::TTrackBar(QWidget* Parent) : QSlider(Qt::Horizontal, Parent) {
  connect(this, &QSlider::valueChanged, this, [this] {
    // This fires on every value change, including changes from SetPosition and from a SetRange
    // that clamps the value.
    if (OnChange) OnChange();
  });
}

// --- TComboBox -------------------------------------------------------------------

TComboBox::TComboBox(QWidget* Parent, bool Editable) : QComboBox(Parent) {
  setEditable(Editable);
  // NoInsert keeps Enter in an editable box from appending the typed text as a new item.
  setInsertPolicy(QComboBox::NoInsert);
  connect(this, &QComboBox::activated, this, [this] {
    // activated comes only from user picks. editTextChanged also comes from code, which FQuiet
    // silences.
    if (!FQuiet && OnChange) OnChange();
  });
  if (Editable)
    connect(this, &QComboBox::editTextChanged, this, [this] {
      if (!FQuiet && OnChange) OnChange();
    });
}

void TComboBox::SetItemIndex(int I) {
  FQuiet = true;
  // Indexes outside -1..count-1 become -1, no item. FQuiet silences the edit-text change that a
  // new index can cause.
  setCurrentIndex(I >= -1 && I < count() ? I : -1);
  FQuiet = false;
}

std::string TComboBox::Text() const { return FromQ(isEditable() ? currentText() : currentText()); }

void TComboBox::SetText(const std::string& T) {
  FQuiet = true;
  if (isEditable()) {
    setEditText(ToQ(T));
  } else {
    // findText gives -1 for a text not in the list, which clears the selection.
    setCurrentIndex(findText(ToQ(T)));
  }
  FQuiet = false;
}

void TComboBox::SetItems(const std::vector<std::string>& Items) {
  FQuiet = true;
  clear();
  for (const auto& S : Items) addItem(ToQ(S));
  setCurrentIndex(-1);
  FQuiet = false;
}

// --- TComboBoxEx -----------------------------------------------------------------

TComboBoxEx::TComboBoxEx(QWidget* Parent) : TComboBox(Parent) {
  connect(this, &QComboBox::activated, this, [this] {
    // The base constructor connected first, so OnChange runs before OnSelect on the same pick.
    if (OnSelect) OnSelect();
  });
  // The list drops a click made where it opened, before the pointer has
  // moved away (its guard against the opening click's own release), and it
  // opens with the current item under the pointer: picking that item again
  // would do nothing. Clicks in the list are taken here, ahead of the list.
  view()->viewport()->installEventFilter(this);
}

void TComboBoxEx::showPopup() {
  // A press from an earlier opening must not count in this one.
  FPressInList = false;
  TComboBox::showPopup();
}

bool TComboBoxEx::eventFilter(QObject* O, QEvent* E) {
  if (O != view()->viewport()) return TComboBox::eventFilter(O, E);
  if (E->type() == QEvent::MouseButtonPress) {
    FPressInList = true;
  } else if (E->type() == QEvent::MouseButtonRelease && FPressInList) {
    // Only a press in the list makes a pick: the release of the click that
    // opened it is the list's own affair.
    FPressInList = false;
    const auto* M = static_cast<QMouseEvent*>(E);
    // Each list row is the combo index of the same number.
    const QModelIndex Item = view()->indexAt(M->position().toPoint());
    if (M->button() == Qt::LeftButton && Item.isValid() && Item.flags().testFlag(Qt::ItemIsEnabled) &&
        Item.flags().testFlag(Qt::ItemIsSelectable)) {
      // The popup is hidden before the index is set and activated is emitted. The release is
      // consumed, so the list never emits its own and activated fires once. Right-button releases
      // and releases over empty space fall through to the list.
      hidePopup();
      setCurrentIndex(Item.row());
      emit activated(Item.row());
      return true;
    }
  }
  return TComboBox::eventFilter(O, E);
}

void TComboBoxEx::AddItemEx(const std::string& Caption, int ImageIndex, int SelectedImageIndex) {
  addItem(ToQ(Caption));
  // UserRole holds the image index and UserRole + 1 the selected image index. Only the first is
  // shown.
  setItemData(count() - 1, ImageIndex, Qt::UserRole);
  setItemData(count() - 1, SelectedImageIndex, Qt::UserRole + 1);
  ShowImage(count() - 1);
}

int TComboBoxEx::ImageIndex(int I) const {
  if (I < 0 || I >= count()) return -1;
  // An item added without image data reads as 0 here, because an empty QVariant converts to 0.
  return itemData(I, Qt::UserRole).toInt();
}

void TComboBoxEx::SetImageIndex(int I, int Image) {
  if (I < 0 || I >= count()) return;
  setItemData(I, Image, Qt::UserRole);
  // Both roles get the same image.
  setItemData(I, Image, Qt::UserRole + 1);
  ShowImage(I);
}

void TComboBoxEx::SetImages(const std::vector<QIcon>& Images) {
  FImages = Images;
  for (int I = 0; I < count(); ++I) ShowImage(I);
}

void TComboBoxEx::ShowImage(int I) {
  const int Image = ImageIndex(I);
  // An index with no picture, negative or past FImages, shows an empty icon.
  setItemIcon(I, Image >= 0 && Image < static_cast<int>(FImages.size()) ? FImages[Image] : QIcon());
}

// --- TEdit ------------------------------------------------------------------------

bool TEdit::event(QEvent* E) {
  // An ignored override leaves the key to the window's shortcuts.
  if (E->type() == QEvent::ShortcutOverride && !EditShortcuts) {
    E->ignore();
    // Returning true keeps QLineEdit from accepting the override for its own editing keys.
    return true;
  }
  return QLineEdit::event(E);
}

void TEdit::keyPressEvent(QKeyEvent* E) {
  // With KeyRepeat off, auto-repeated events skip the handler but still reach QLineEdit, so the
  // cursor still repeats.
  if (OnKeyDown && (KeyRepeat || !E->isAutoRepeat())) {
    int Key = VirtualKeyOf(E->key());
    OnKeyDown(Key, ShiftStateOf(E->modifiers(), Qt::NoButton));
    // A handler that zeroes Key keeps the edit from acting on it.
    if (Key == 0) return;
  }
  QLineEdit::keyPressEvent(E);
}

void TEdit::keyReleaseEvent(QKeyEvent* E) {
  if (OnKeyUp && (KeyRepeat || !E->isAutoRepeat())) {
    int Key = VirtualKeyOf(E->key());
    OnKeyUp(Key, ShiftStateOf(E->modifiers(), Qt::NoButton));
    // The same rule applies to releases: Key 0 stops the base handler.
    if (Key == 0) return;
  }
  QLineEdit::keyReleaseEvent(E);
}

void TEdit::focusOutEvent(QFocusEvent* E) {
  QLineEdit::focusOutEvent(E);
  // OnExit runs after the base handler has finished losing focus.
  if (OnExit) OnExit();
}

// --- TListBox / TCheckListBox ----------------------------------------------------------

TListBox::TListBox(QWidget* Parent) : QListWidget(Parent) {
  connect(this, &QListWidget::itemClicked, this, [this] {
    // These signals come only from user clicks. FQuiet covers code that runs during them.
    if (!FQuiet && OnClick) OnClick();
  });
  connect(this, &QListWidget::itemDoubleClicked, this, [this] {
    if (!FQuiet && OnDblClick) OnDblClick();
  });
}

void TListBox::SetItemIndex(int I) {
  FQuiet = true;
  // An index out of range selects no row.
  setCurrentRow(I >= 0 && I < count() ? I : -1);
  FQuiet = false;
}

void TListBox::SetItems(const std::vector<std::string>& Items) {
  FQuiet = true;
  clear();
  for (const auto& S : Items) addItem(ToQ(S));
  FQuiet = false;
}

TCheckListBox::TCheckListBox(QWidget* Parent) : TListBox(Parent) {
  connect(this, &QListWidget::itemChanged, this, [this] {
    // itemChanged fires for any change to an item's data. SetChecked blocks signals, so a check
    // set from code does not run OnClickCheck.
    if (OnClickCheck && signalsBlocked() == false) OnClickCheck();
  });
}

bool TCheckListBox::Checked(int I) const {
  // An index out of range reads as unchecked.
  if (I < 0 || I >= count()) return false;
  return item(I)->checkState() == Qt::Checked;
}

void TCheckListBox::SetChecked(int I, bool C) {
  if (I < 0 || I >= count()) return;
  const QSignalBlocker Block(this);
  QListWidgetItem* It = item(I);
  // The flag is added on first use, so an item shows a check box once it is set. The blocker also
  // hides the itemChanged from setFlags.
  It->setFlags(It->flags() | Qt::ItemIsUserCheckable);
  It->setCheckState(C ? Qt::Checked : Qt::Unchecked);
}

// --- TCheckBox ----------------------------------------------------------------------------

TCheckBox::TCheckBox(QWidget* Parent) : QCheckBox(Parent) {
  connect(this, &QCheckBox::toggled, this, [this] {
    // toggled fires for user clicks and for SetChecked alike, but only when the state actually
    // changes.
    if (OnClick) OnClick();
  });
}

// --- TRadioGroup -------------------------------------------------------------------------

TRadioGroup::TRadioGroup(QWidget* Parent) : QGroupBox(Parent) { setLayout(new QVBoxLayout); }

void TRadioGroup::SetItems(const std::vector<std::string>& Items) {
  // Old buttons are deleted before the new set is built.
  for (auto* B : FButtons) delete B;
  FButtons.clear();
  for (size_t I = 0; I < Items.size(); ++I) {
    auto* B = new QRadioButton(ToQ(Items[I]), this);
    layout()->addWidget(B);
    const int Index = static_cast<int>(I);
    // A user's click goes through SetItemIndex, the same path as code.
    connect(B, &QRadioButton::clicked, this, [this, Index] { SetItemIndex(Index); });
    FButtons.push_back(B);
  }
  // No button is checked, and OnClick does not fire.
  FIndex = -1;
}

void TRadioGroup::SetItemIndex(int I) {
  if (I < -1 || I >= Count()) I = -1;
  for (int K = 0; K < Count(); ++K) {
    const QSignalBlocker Block(FButtons[K]);
    // An auto-exclusive button refuses to uncheck itself, so exclusivity is lifted while each
    // state is set. This lets index -1 clear every button.
    FButtons[K]->setAutoExclusive(false);
    FButtons[K]->setChecked(K == I);
    FButtons[K]->setAutoExclusive(true);
  }
  // Choosing the current item again, by click or by code, does not fire OnClick.
  if (I == FIndex) return;
  FIndex = I;
  if (OnClick) OnClick();
}

// --- TStatusBar ----------------------------------------------------------------------------

TStatusBar::TStatusBar(QWidget* Parent) : QStatusBar(Parent) { setSizeGripEnabled(false); }

void TStatusBar::SetPanels(const std::vector<int>& Widths) {
  for (auto* L : FPanels) delete L;
  FPanels.clear();
  for (size_t I = 0; I < Widths.size(); ++I) {
    auto* L = new QLabel(this);
    L->setObjectName(QString("Panel%1").arg(I));
    // Example: Widths {100, 200} gives Panel0 fixed at 100 and Panel1 at least 200, taking the
    // rest through stretch 1.
    L->setMinimumWidth(Widths[I]);
    // The last panel takes what is left, as the last status panel does.
    if (I + 1 < Widths.size()) L->setMaximumWidth(Widths[I]);
    addWidget(L, I + 1 < Widths.size() ? 0 : 1);
    FPanels.push_back(L);
  }
}

std::string TStatusBar::PanelText(int I) const {
  // Indexes out of range read as empty and are ignored when set.
  if (I < 0 || I >= PanelCount()) return {};
  return FromQ(FPanels[I]->text());
}

void TStatusBar::SetPanelText(int I, const std::string& T) {
  if (I < 0 || I >= PanelCount()) return;
  FPanels[I]->setText(ToQ(T));
}

// --- TPageControl ----------------------------------------------------------------------------

TPageControl::TPageControl(QWidget* Parent) : QTabWidget(Parent) {
  connect(this, &QTabWidget::currentChanged, this, [this] {
    if (!FQuiet && OnChange) OnChange();
  });
}

void TPageControl::SetActivePageIndex(int I) {
  FQuiet = true;
  // FQuiet silences the currentChanged that setCurrentIndex emits.
  setCurrentIndex(I);
  FQuiet = false;
}

// With no tab, currentIndex is -1 and tabText gives an empty string.
std::string TPageControl::ActivePageCaption() const { return FromQ(tabText(currentIndex())); }

// --- TMenuItem ----------------------------------------------------------------------------

TMenuItem::TMenuItem(QObject* Parent) : QAction(Parent) {
  connect(this, &QAction::triggered, this, [this] {
    // Qt toggles a checkable action itself; the handler decides instead.
    if (isCheckable()) QAction::setChecked(FChecked);
    Click();
  });
}

void TMenuItem::SetChecked(bool C) {
  if (C && RadioItem && parent()) {
    // Checking a radio item unchecks the direct TMenuItem siblings with RadioItem set and the same
    // GroupIndex. The recursive calls pass false, so they go no further.
    for (auto* Other : parent()->findChildren<TMenuItem*>(QString(), Qt::FindDirectChildrenOnly))
      if (Other != this && Other->RadioItem && Other->GroupIndex == GroupIndex) Other->SetChecked(false);
  }
  FChecked = C;
  // Making the item checkable lets the mark show.
  setCheckable(true);
  QAction::setChecked(C);
}

void TMenuItem::Click() {
  if (OnClick) OnClick();
}

// --- TProgressBar ----------------------------------------------------------------------------

TProgressBar::TProgressBar(QWidget* Parent) : QProgressBar(Parent) {
  setRange(0, 100);
  setValue(0);
}

// QProgressBar ignores a value outside its range, so the value is clamped first. With the default
// 0..100, 150 shows 100 and -5 shows 0.
void TProgressBar::SetPosition(int V) { setValue(std::clamp(V, minimum(), maximum())); }
