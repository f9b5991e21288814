// The texture atlas tool: cuts one 512 x 512 picture into 64 texture tiles of
// 64 x 64 pixels for the texture set folder "textures/map01" and can append
// their names to that folder's list file. Its picture is an image target of
// the pixel library, bound from creation to destruction, with a back buffer
// of its own that other windows' drawing leaves alone.
#pragma once

#include <QMainWindow>
#include <cstdint>
#include <string>

class QPushButton;
class TCheckBox;
class TImage;

inline constexpr const char* KAtlasPicture = "textures/all/t1.bmp";
inline constexpr const char* KAtlasFolder = "textures/map01";
inline constexpr const char* KAtlasListFile = "textures.list.txt";
inline constexpr const char* KAtlasTilePrefix = "T";
constexpr int AtlasSide = 512, AtlasTileSide = 64, AtlasTilesPerRow = AtlasSide / AtlasTileSide;

// Writes the 64 tiles T0000 .. T0063 of the current page's back buffer, row
// by row, into Folder through the safe save. With AddToList the folder's list
// file must exist (else EInOutError naming it, before any tile is written);
// once the tiles are written it gets an empty line and their names in one
// safe save. A tile that cannot be written stops the command with its error,
// after the names of the tiles written before it went into the list.
void WriteAtlasTiles(const std::string& Folder, bool AddToList);

class TFormTexture : public QMainWindow {
  Q_OBJECT
public:
  explicit TFormTexture(QWidget* Parent = nullptr);
  ~TFormTexture() override;

  TImage* Image1 = nullptr;
  QPushButton* ButtonLoad = nullptr;  // "Load"
  QPushButton* Button1 = nullptr;     // "CreateFiles"
  TCheckBox* CheckBoxAddlists = nullptr;

  void FormCreate();
  void FormDestroy();
  void ButtonLoadClick();
  void Button1Click();

private:
  // Runs Work with the picture's page current, and the page before it current again after.
  template <class F>
  void OnOwnPage(F&& Work);
  // The pixel library's page of Image1; -1 while it is not bound.
  int FPage = -1;
};
