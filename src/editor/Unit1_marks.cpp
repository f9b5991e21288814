// Marks and the clipboard: mark, cut, copy, paste, mark files and the
// clipboard's rotations.
#include <QCursor>

#include "editor/Unit1.h"
#include "platform/ufiledialog.h"
#include "platform/uglpanel.h"
#include "raster/ufileutil.h"
#include "raster/umessages.h"

namespace {

// Builds the dialog for mark files, with the ".kez" extension and the "blockdata" folder below the
// start folder; Save chooses between the save and the load dialog.
TFileDialog MarkDialog(bool Save) {
  TFileDialog D;
  D.Save = Save;
  D.Title = Save ? "Save Mark As" : "Load Mark from";
  D.Filter = KMarkFileFilter;
  D.DefaultExt = "kez";
  D.InitialDir = PathJoin(StartFolder(), "blockdata");
  return D;
}

}  // namespace

// Copies the whole main map into the clipboard, then crops it to the mark. L2 is raised to the top
// layer first, so a mark always reaches the top of the map. The +1 undoes the pick plane's offset:
// with edit layer 3, the pick lies at Y = 2, so L1 = 2 and the crop starts at layer 3.
void TForm1::TakeMark() {
  ClipboardMap->Assign(*MainMap);
  MarkBox.L2 = MainMap->Map.D0;
  ClipboardMap->CropToBox(MarkBox.L1 + 1, MarkBox.X1, MarkBox.Z1, MarkBox.L2, MarkBox.X2, MarkBox.Z2);
}

// State 0 makes the next click of the mark tool set a new first corner.
void TForm1::ResetMark() {
  MarkState = 0;
  MarkCorner1 = {0, 0, 0};
  MarkCorner2 = {0, 0, 0};
}

void TForm1::SpeedButton11Click() {
  SetTool(KEditTools, KToolMark);
  MarkState = 0;
}

void TForm1::SpeedButton12Click() {
  PanelScreen->setCursor(Qt::ArrowCursor);
  ResetMark();
}

void TForm1::Copy1Click() {
  {
    TBusyGuard Busy{*this};
    Busy.Working("Copy Mark");
    TakeMark();
  }
  SpeedButton10Click();
}

void TForm1::SpeedButton9Click() { Copy1Click(); }

void TForm1::Cut1Click() {
  {
    TBusyGuard Busy{*this};
    Busy.Working("Cut Mark");
    TakeMark();
    // The clearing is one step of the history, so a cut can be undone.
    Tblock3d& M = *MainMap;
    // This copy already holds the raised L2, so the clear reaches the top layer, as the copy did.
    const TMarkBox B = MarkBox;
    M.RecordMapEdit([&] { M.ClearBox(B.L1 + 1, B.X1, B.Z1, B.L2, B.X2, B.Z2); });
  }
  SpeedButton10Click();
}

void TForm1::SpeedButton8Click() { Cut1Click(); }

void TForm1::Paste1Click() { SetTool(KEditTools, KToolPaste); }
void TForm1::SpeedButton10Click() { Paste1Click(); }

void TForm1::SaveMarkAs1Click() {
  if (MarkState != 2) {
    ShowMessageBox(KInvalidMark);
    return;
  }
  TFileDialog D = MarkDialog(true);
  if (!D.Execute(this)) return;
  TBusyGuard Busy{*this};
  Busy.Working("Saving Mark");
  // The mark is taken again, so the file holds the map's current cells.
  TakeMark();
  ClipboardMap->SaveToFile(D.FileName);
}

void TForm1::LoadMarkfrom1Click() {
  TFileDialog D = MarkDialog(false);
  if (!D.Execute(this)) return;
  {
    TBusyGuard Busy{*this};
    Busy.Working("Loading Mark");
    // A file that fails to load leaves the clipboard as it was.
    LoadMapFile(*ClipboardMap, D.FileName, "mark");
  }
  // The paste tool is chosen even when the load failed.
  Paste1Click();
}

void TForm1::SpeedButton13Click() { LoadMarkfrom1Click(); }
void TForm1::SpeedButton18Click() { ClipboardMap->RotateCCW(); }
void TForm1::SpeedButton19Click() { ClipboardMap->RotateCW(); }
