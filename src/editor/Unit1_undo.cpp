// The undo commands and the history list, and drops onto the 3D view.
#include "editor/Unit1.h"
#include "platform/uglpanel.h"

// Each history command acts on the main map first, then refills the list so its rows and selection
// match the history's new position.
void TForm1::SpeedButtonUNDOClick() {
  MainMap->History->Undo(MainMap->Map);
  RefreshHistoryList();
}

void TForm1::SpeedButtonREDOClick() {
  MainMap->History->Redo(MainMap->Map);
  RefreshHistoryList();
}

void TForm1::SpeedButtonUNDOALLClick() {
  MainMap->History->UndoAll(MainMap->Map);
  RefreshHistoryList();
}

void TForm1::SpeedButtonREDOALLClick() {
  MainMap->History->RedoAll(MainMap->Map);
  RefreshHistoryList();
}

// DiscardRedo runs before Clear; the list is then refilled from whatever the history still holds.
void TForm1::SpeedButtonUNDOREDOPERMClick() {
  MainMap->History->DiscardRedo();
  MainMap->History->Clear();
  RefreshHistoryList();
}

void TForm1::GoToHistoryRow() {
  int Row = ListBoxUNDOREDO->ItemIndex();
  // A click beside the rows selects none: nothing to go to.
  if (Row < 0) return;
  // Row 0 is never a target: it is treated as row 1, and the selection moves there so the list
  // shows the row that is applied.
  if (Row == 0) {
    Row = 1;
    ListBoxUNDOREDO->SetItemIndex(1);
  }
  // Rows up to Count() + 1 reach GoTo, so with 3 entries rows 1 to 4 are accepted and row 5 is
  // ignored.
  if (Row > MainMap->History->Count() + 1) return;
  MainMap->History->GoTo(MainMap->Map, Row);
  RefreshHistoryList();
}

void TForm1::ListBoxUNDOREDOClick() { GoToHistoryRow(); }
void TForm1::ListBoxUNDOREDODblClick() { GoToHistoryRow(); }
void TForm1::Undo1Click() { SpeedButtonUNDOClick(); }
void TForm1::Redo1Click() { SpeedButtonREDOClick(); }
void TForm1::RefreshHistoryList() {
  if (!MainMap || !MainMap->History) return;
  THistoryList List;
  MainMap->History->FillList(List);
  ListBoxUNDOREDO->SetItems(List.Items);
  ListBoxUNDOREDO->SetItemIndex(List.ItemIndex);
  // The guard keeps the rebuild from calling back here.
  LayerListGuard = true;
  // If the rebuild throws, the guard is cleared before the rethrow, so a failed rebuild does not
  // leave it set for later calls.
  try {
    RebuildLayerLists();
  } catch (...) {
    LayerListGuard = false;
    throw;
  }
  LayerListGuard = false;
  // The layer change handler runs once after the guard is down.
  ComboBoxEditLayerChange();
}

namespace {
// True only for a non-null object named KDragSourcePicker, the name the texture picker passes to
// StartDrag.
bool IsPickerPicture(const QObject* Source) { return Source && Source->objectName() == KDragSourcePicker; }
}  // namespace

void TForm1::PanelScreenDragOver(QObject* Source, int X, int Y, bool& Accept) {
  // Only PanelBlock or the picker picture is accepted; an accepted hover is passed on as a mouse
  // move with no buttons held.
  Accept = Source && (Source == PanelBlock || IsPickerPicture(Source));
  if (Accept) PanelScreenMouseMove(0, X, Y);
}

void TForm1::PanelScreenDragDrop(QObject* Source, int X, int Y) {
  if (!Source || (Source != PanelBlock && !IsPickerPicture(Source))) return;
  // A drop is replayed as a left press and release at the drop point, so it takes the same path as
  // a click there.
  PanelScreenMouseDown(TMouseButton::mbLeft, 0, X, Y);
  PanelScreenMouseUp(TMouseButton::mbLeft, 0, X, Y);
  if (IsPickerPicture(Source)) RenderNow();
}

// The block panel accepts no drops, and its drag handlers do nothing.
void TForm1::PanelBlockDragDrop(QObject*, int, int) {}
void TForm1::PanelBlockDragOver(QObject*, int, int, bool& Accept) { Accept = false; }
void TForm1::PanelBlockStartDrag() {}
void TForm1::PanelBlockEndDrag() {}
void TForm1::PanelScreenStartDrag() {}
void TForm1::PanelScreenEndDrag() {}
