// The undo commands and the history list, and drops onto the 3D view.
#include "editor/Unit1.h"

void TForm1::SpeedButtonUNDOClick() {}
void TForm1::SpeedButtonREDOClick() {}
void TForm1::SpeedButtonUNDOALLClick() {}
void TForm1::SpeedButtonREDOALLClick() {}
void TForm1::SpeedButtonUNDOREDOPERMClick() {}
void TForm1::ListBoxUNDOREDOClick() {}
void TForm1::ListBoxUNDOREDODblClick() {}
void TForm1::Undo1Click() {}
void TForm1::Redo1Click() {}
void TForm1::RefreshHistoryList() {
  if (!MainMap || !MainMap->History) return;
  THistoryList List;
  MainMap->History->FillList(List);
  ListBoxUNDOREDO->SetItems(List.Items);
  ListBoxUNDOREDO->SetItemIndex(List.ItemIndex);
  // The guard keeps the rebuild from calling back here.
  LayerListGuard = true;
  try {
    RebuildLayerLists();
  } catch (...) {
    LayerListGuard = false;
    throw;
  }
  LayerListGuard = false;
  ComboBoxEditLayerChange();
}
