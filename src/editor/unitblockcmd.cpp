// The block commands window.
#include "editor/unitblockcmd.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "editor/Unit1.h"
#include "platform/uapplication.h"
#include "platform/ucontrols.h"
#include "raster/umessages.h"

// The window is a tool window kept above the others; its tab widget fills it and holds the two
// command pages.
TFormBlockCMD::TFormBlockCMD(QWidget* Parent) : QMainWindow(Parent, Qt::Tool | Qt::WindowStaysOnTopHint) {
  setObjectName("FormBlockCMD");
  setWindowTitle("Block Commands");
  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName("PageControl1");
  setCentralWidget(PageControl1);

  // The page is made without a parent; addTab below hands it to the tab widget, which then owns
  // it.
  auto* LayerTab = new QWidget;
  auto* LayerBox = new QGroupBox(" Copy Layer ", LayerTab);
  auto* LayerLayout = new QVBoxLayout(LayerBox);
  ComboBoxLayer1 = new TComboBox(LayerBox);
  ComboBoxLayer1->setObjectName("ComboBoxLayer1");
  ComboBoxLayer2 = new TComboBox(LayerBox);
  ComboBoxLayer2->setObjectName("ComboBoxLayer2");
  // Both lists run from "7" down to "1", so item index 0 is "7"; ButtonCopyLayerClick reads the
  // item's text, not its index.
  for (TComboBox* C : {ComboBoxLayer1, ComboBoxLayer2}) C->SetItems({"7", "6", "5", "4", "3", "2", "1"});
  ButtonCopyLayer = new QPushButton("Copy", LayerBox);
  ButtonCopyLayer->setObjectName("ButtonCopyLayer");
  LayerLayout->addWidget(new QLabel("From Layer", LayerBox));
  LayerLayout->addWidget(ComboBoxLayer1);
  LayerLayout->addWidget(new QLabel("To Layer", LayerBox));
  LayerLayout->addWidget(ComboBoxLayer2);
  LayerLayout->addWidget(ButtonCopyLayer);
  (new QVBoxLayout(LayerTab))->addWidget(LayerBox);

  auto* MapTab = new QWidget;
  Button1 = new QPushButton("Shrink to Mark", MapTab);
  Button1->setObjectName("Button1");
  (new QVBoxLayout(MapTab))->addWidget(Button1);

  PageControl1->addTab(LayerTab, "Layer Command");
  PageControl1->addTab(MapTab, "Map Command");
  // The window opens on the Map Command page.
  PageControl1->setCurrentWidget(MapTab);
  // Both tab captions stay whole: the window is made wide enough for them.
  PageControl1->tabBar()->setUsesScrollButtons(false);

  connect(ButtonCopyLayer, &QPushButton::clicked, this, [this] { RunGuarded([&] { ButtonCopyLayerClick(); }); });
  connect(Button1, &QPushButton::clicked, this, [this] { RunGuarded([&] { Button1Click(); }); });
}

void TFormBlockCMD::ButtonCopyLayerClick() {
  // Both choices are read before the step begins, so a missing one begins no
  // step that would never end.
  if (ComboBoxLayer1->ItemIndex() < 0 || ComboBoxLayer2->ItemIndex() < 0) {
    ShowMessageBox(KCopyLayerNeedsBoth, "", TMsgKind::Warning);
    return;
  }
  // The shown number is parsed and one is added to it before CopyLayer: choosing "3" to "5" calls
  // CopyLayer(4, 6).
  const int From = std::stoi(ComboBoxLayer1->Text());
  const int To = std::stoi(ComboBoxLayer2->Text());
  // Without a main window or map nothing is copied, yet the window still closes below.
  if (Main && Main->MainMap) {
    Tblock3d& M = *Main->MainMap;
    M.RecordMapEdit([&] { M.CopyLayer(From + 1, To + 1); });
  }
  close();
}

void TFormBlockCMD::Button1Click() {
  // Nothing happens and the window stays open unless a main map exists and MarkState is 2.
  if (!Main || !Main->MainMap || Main->MarkState != 2) return;
  Tblock3d& M = *Main->MainMap;
  TMarkBox& B = Main->MarkBox;
  M.RecordMapEdit([&] {
    // The mark box is widened to span layers 1 through the map's D0 before the crop, so the crop
    // keeps every layer and cuts only along X and Z; the mark change and the crop both run inside
    // the same RecordMapEdit call.
    B.L1 = 1;
    B.L2 = M.Map.D0;
    M.CropToBox(B.L1, B.X1, B.Z1, B.L2, B.X2, B.Z2);
  });
  close();
}
