// The texture atlas tool: its form, loading the atlas picture and cutting it
// into tiles with their list lines.
#include "editor/Unit2.h"

#include <QGridLayout>
#include <QPushButton>
#include <QWidget>
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/uapplication.h"
#include "platform/ucontrols.h"
#include "platform/uimage.h"
#include "raster/bmp24.h"
#include "raster/ubinstream.h"
#include "raster/uerrors.h"
#include "raster/ufileutil.h"
#include "raster/uimagetarget.h"
#include "raster/umessages.h"
#include "raster/wgr24.h"

namespace {

// Path of Name below the start folder: the existing file when its name
// differs only in case, else the exact path.
std::string BelowStartFolder(const std::string& Name) {
  const std::string Start = StartFolder();
  if (auto Found = ResolveChildFile(Start, Name)) return *Found;
  return PathJoin(Start, Name);
}

std::string TileName(int Index) { return KAtlasTilePrefix + ZeroPad(std::to_string(Index), 4); }

void SaveList(TSafeSaveFile& List, const std::vector<uint8_t>& Old, const std::string& Lines) {
  List.Write(Old.data(), Old.size());
  List.Write(Lines.data(), Lines.size());
  List.Commit();
}

}  // namespace

void WriteAtlasTiles(const std::string& Folder, bool AddToList) {
  // The list is checked, read and opened before the first tile, so a list
  // that cannot take the names costs no tile.
  std::unique_ptr<TSafeSaveFile> List;
  std::vector<uint8_t> Old;
  if (AddToList) {
    const std::string Exact = PathJoin(Folder, KAtlasListFile);
    const auto Path = ResolveChildFile(Folder, KAtlasListFile);
    if (!Path) {
      std::error_code Ec;
      throw EInOutError("Cannot add the tiles to the texture list \"" + Exact + "\": " +
                        (std::filesystem::exists(Exact, Ec) ? "it is not a file" : "the file does not exist") +
                        ". No tile was written.");
    }
    try {
      Old = ReadWholeFile(*Path);
      List = std::make_unique<TSafeSaveFile>(*Path);
    } catch (const EInOutError& E) {
      throw EInOutError(std::string(E.what()) + ". No tile was written.");
    }
  }
  // An empty line, then one line for each tile written.
  std::string Lines = "\n";
  int Written = 0;
  try {
    for (int A = 0; A < AtlasTilesPerRow; ++A)
      for (int B = 0; B < AtlasTilesPerRow; ++B) {
        const std::string Name = TileName(B + AtlasTilesPerRow * A);
        SaveRectBmp(AtlasTileSide * B, AtlasTileSide * A, AtlasTileSide * B + AtlasTileSide - 1,
                    AtlasTileSide * A + AtlasTileSide - 1, PathJoin(Folder, Name + ".bmp"));
        Lines += Name + "\n";
        ++Written;
      }
  } catch (...) {
    // The tiles already written still reach the list; the tile's error is
    // the one reported.
    if (List && Written > 0) {
      try {
        SaveList(*List, Old, Lines);
      } catch (const EKavError&) {
      }
    }
    throw;
  }
  if (List) SaveList(*List, Old, Lines);
}

TFormTexture::TFormTexture(QWidget* Parent) : QMainWindow(Parent) {
  setObjectName("FormTexture");
  setWindowTitle("FormTexture");
  auto* Central = new QWidget(this);
  auto* Grid = new QGridLayout(Central);
  Image1 = new TImage(Central);
  Image1->setObjectName("Image1");
  ButtonLoad = new QPushButton("Load", Central);
  ButtonLoad->setObjectName("ButtonLoad");
  Button1 = new QPushButton("CreateFiles", Central);
  Button1->setObjectName("Button1");
  CheckBoxAddlists = new TCheckBox(Central);
  CheckBoxAddlists->setObjectName("CheckBoxAddlists");
  CheckBoxAddlists->setText("Add to lists");
  Grid->addWidget(Image1, 0, 0, 4, 1);
  Grid->addWidget(ButtonLoad, 0, 1);
  Grid->addWidget(Button1, 1, 1);
  Grid->addWidget(CheckBoxAddlists, 2, 1);
  Grid->setRowStretch(3, 1);
  setCentralWidget(Central);
  connect(ButtonLoad, &QPushButton::clicked, this, [this] { RunGuarded([&] { ButtonLoadClick(); }); });
  connect(Button1, &QPushButton::clicked, this, [this] { RunGuarded([&] { Button1Click(); }); });
  RunGuarded([&] { FormCreate(); });
}

TFormTexture::~TFormTexture() {
  RunGuarded([&] { FormDestroy(); });
}

void TFormTexture::FormCreate() {
  Image1->setFixedSize(AtlasSide, AtlasSide);
  ImageTargetBegin(*Image1);
  FPage = GfxCurrentPage;
}

void TFormTexture::FormDestroy() {
  // Released only while it is the current target, so no other window's
  // binding is dropped in its place.
  if (FPage < 0 || ImageTargetCurrent() != Image1) return;
  FPage = -1;
  ImageTargetEnd();
}

template <class F>
void TFormTexture::OnOwnPage(F&& Work) {
  if (FPage < 0) throw EInOutError("The atlas picture is not bound to the pixel library");
  const int16_t Before = GfxCurrentPage;
  if (Before != FPage) GfxSelectPage(static_cast<int16_t>(FPage));
  try {
    Work();
  } catch (...) {
    if (Before != FPage) GfxSelectPage(Before);
    throw;
  }
  if (Before != FPage) GfxSelectPage(Before);
}

void TFormTexture::ButtonLoadClick() {
  const std::string Path = BelowStartFolder(KAtlasPicture);
  std::string Why;
  bool Loaded = false;
  OnOwnPage([&] {
    PImage16 Image;
    Loaded = LoadBmp16(Path, Image, &Why);
    if (Image) GfxPutImage(0, 0, Image->Block());
    Image.reset();
    if (ImageTargetCurrent() == Image1) {
      ImageTargetRefresh();
    } else {
      GfxPresent();
      Image1->Repaint();
    }
  });
  // The picture then shows what the back buffer holds.
  if (!Loaded) ShowMessageBox("The atlas picture \"" + Path + "\" was not loaded: " + Why, "", TMsgKind::Warning);
}

void TFormTexture::Button1Click() {
  const std::string Folder = PathJoin(StartFolder(), KAtlasFolder);
  OnOwnPage([&] { WriteAtlasTiles(Folder, CheckBoxAddlists->Checked()); });
}
