// The texture catalogue over a long session: a rebuilt catalogue gives back
// the GL textures nothing draws any more, the copies (clipboard, component)
// and the picker follow it; and a map whose texture images block holds no
// pictures keeps the open textures, for the picker and for the export.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "editor/Unit1.h"
#include "editor/Unit3.h"
#include "platform/ufiledialog.h"
#include "platform/uglpanel.h"
#include "platform/uimage.h"
#include "raster/bmp24.h"
#include "raster/ufileutil.h"
#include "raster/umessages.h"
#include "startfolder.h"
#include "support/tempdir.h"
#include "view/uglview.h"
#include "view/utextures.h"
#include "wait_for.h"

namespace fs = std::filesystem;

namespace {

std::vector<TGLTexName> HeldNames(std::initializer_list<const Tblock3d*> Maps) {
  std::vector<TGLTexName> Names;
  for (const Tblock3d* M : Maps) M->CollectTexNames(Names);
  std::sort(Names.begin(), Names.end());
  Names.erase(std::unique(Names.begin(), Names.end()), Names.end());
  return Names;
}

// Level 0 of a GL texture, RGBA.
std::vector<uint8_t> Texels(TGLTexName Name, int W, int H) {
  std::vector<uint8_t> P(static_cast<size_t>(W) * H * 4);
  glBindTexture(GL_TEXTURE_2D, Name);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, P.data());
  return P;
}

void WriteSolidBmp(const std::string& File, uint8_t R, uint8_t G, uint8_t B) {
  std::vector<uint8_t> Rgb(64 * 64 * 3);
  for (size_t I = 0; I < Rgb.size(); I += 3) {
    Rgb[I] = R;
    Rgb[I + 1] = G;
    Rgb[I + 2] = B;
  }
  SaveRgbBmpTopDown(64, 64, File, Rgb.data());
}

bool Near(QColor A, int R, int G, int B) {
  return std::abs(A.red() - R) <= 8 && std::abs(A.green() - G) <= 8 && std::abs(A.blue() - B) <= 8;
}

// The picker's thumbnail of entry 1 (the first cell), inside its frame.
QColor FirstThumbnail(TForm1& F) { return QColor(F.SelTextureForm().ImageTexture->PictureImage().pixel(30, 30)); }

}  // namespace

// Several rebuilds (Reload Textures, ReCreate Bump Map): as many textures
// live after each as after start-up, every replaced name is deleted and
// every name a map holds is alive; the clipboard and the component hold the
// catalogue's names in the same places, and a picture changed on disk is
// what the clipboard's texture and the picker show.
TEST(TextureCatalogueReload, GivesBackWhatItReplacesAndTheCopiesFollow) {
  TStartFolder Home;
  TMessageRecorder Rec;
  TForm1 F;
  ASSERT_TRUE(GLReady);
  F.ClipboardMap->Assign(*F.MainMap);
  F.RebuildComponent(1);
  F.SelTextureForm();  // the program makes it at start
  F.PageControl1->SetActivePageIndex(F.PageControl1->indexOf(F.TabSheet3));
  ASSERT_EQ(F.PickerSet(), F.MainMap->ColorTextures->Set(2));  // map01: grass, dirt, ...
  SelectGLContext(0);
  // Other forms of this process may have left textures of their own.
  const size_t Live = LiveTextureCount();
  std::vector<TGLTexName> Before = HeldNames({F.MainMap.get()});
  const size_t Catalogue = Before.size();
  ASSERT_GT(Catalogue, 20u);

  for (int Round = 1; Round <= 4; ++Round) {
    SCOPED_TRACE("rebuild " + std::to_string(Round));
    if (Round == 3) WriteSolidBmp(Home.File("textures/map01/grass.bmp"), 10, 200, 30);
    if (Round == 4)
      F.ReCreateBumpMap1Click();
    else
      F.ReloadTextures1Click();
    SelectGLContext(0);
    EXPECT_EQ(LiveTextureCount(), Live);
    const std::vector<TGLTexName> Held = HeldNames({F.MainMap.get(), F.ClipboardMap.get(), F.ComponentMap.get()});
    for (const TGLTexName N : Before)
      if (!std::binary_search(Held.begin(), Held.end(), N)) {
        EXPECT_FALSE(glIsTexture(N)) << N;
      }
    for (const TGLTexName N : Held) EXPECT_TRUE(glIsTexture(N)) << N;
    const Tblock3d& M = *F.MainMap;
    for (const Tblock3d* Copy : {F.ClipboardMap.get(), F.ComponentMap.get()})
      for (auto [Mine, Theirs] : {std::pair{M.ColorTextures.get(), Copy->ColorTextures.get()},
                                  std::pair{M.BumpTextures.get(), Copy->BumpTextures.get()}})
        for (int G = 1; G <= Mine->Count; ++G)
          for (int E = 1; E <= Mine->Set(G)->Count; ++E)
            ASSERT_EQ(Theirs->Set(G)->GetTexName(E, 0), Mine->Set(G)->GetTexName(E, 0)) << G << " " << E;
    Before = HeldNames({F.MainMap.get()});
    EXPECT_EQ(Before.size(), Catalogue);
  }

  // The clipboard's (the ghost's) grass is the new picture, as the picker's.
  const TTextureS& Grass = *F.MainMap->ColorTextures->Set(2);
  ASSERT_EQ(Grass.Entries[1][0].Name, "grass");
  const TGLTexName Name = F.ClipboardMap->ColorTextures->GetTexName(1001, 0);
  ASSERT_NE(Name, 0u);
  const std::vector<uint8_t> P = Texels(Name, Grass.Width[1][0], Grass.Height[1][0]);
  EXPECT_EQ((std::vector<int>{P[0], P[1], P[2]}), (std::vector<int>{10, 200, 30}));
  EXPECT_EQ(F.SelTextureForm().TextureSet, &Grass);
  EXPECT_TRUE(Near(FirstThumbnail(F), 10, 200, 30)) << FirstThumbnail(F).name().toStdString();
  EXPECT_TRUE(Rec.Messages().empty());
}

// A map written by a program that had the catalogue's names but no
// pictures: with embedding on, every named slot's record says Size 0. After
// F3 on it the picker still shows the textures and an export writes
// textured materials with their pictures beside them.
TEST(TextureCatalogueFiles, AMapWithoutPicturesKeepsThePickerAndTheExportTextured) {
  TStartFolder Home;
  TTempDir Dir;
  TMessageRecorder Rec;
  TForm1 F;
  F.Timer1->stop();
  F.PanelScreen->setFixedSize(200, 150);
  ASSERT_TRUE(ShowActive(F));
  ASSERT_TRUE(GLReady);
  F.PageControl1->SetActivePageIndex(F.PageControl1->indexOf(F.TabSheet3));
  F.SelTextureForm();
  F.ComboBoxMapSelTextureChange();
  ASSERT_TRUE(WaitFor([&] { return F.SelTextureForm().isVisible(); }));

  auto Writer = TObjRoot::Create<Tblock3d>();
  Writer->SetSize(3, 20, 20);
  Writer->Clear();
  Writer->CopyTexturesFrom(*F.MainMap);  // the names, no pixels
  Writer->SetIncludeTextureData(true);
  for (int Id = 1001; Id <= 1004; ++Id) {
    const int X = 9 + (Id - 1001);
    Writer->SetBlock(2, X, 10, 0, 1);
    for (int S = 0; S <= 6; ++S) Writer->SetTexture(2, X, 10, S, Id);
  }
  const std::string File = Dir.File("names.vog");
  Writer->SaveToFile(File);

  std::string Chosen = File;
  const TFileDialogHook Old = SetFileDialogHook([&](TFileDialog& D) {
    D.FileName = Chosen;
    D.FilterIndex = 1;
    return true;
  });
  F.Load1Click();
  ASSERT_EQ(F.MainMap->Map.Cell(2, 9, 10).TextureIds[0], 1001);
  TTextureS* Shown = F.PickerSet();
  ASSERT_NE(Shown, nullptr);
  EXPECT_EQ(F.SelTextureForm().TextureSet, Shown);
  for (int E = 1; E <= 4; ++E) EXPECT_TRUE(Shown->HasPixels(E, 0)) << E;
  EXPECT_FALSE(Near(FirstThumbnail(F), 0, 0, 0)) << "the picker shows grass";

  F.CameraTarget = TVector3f{10.5f, 1.5f, 10.5f};
  fs::create_directories(Dir.File("out"));
  Chosen = Dir.File("out/scene.3ds");
  F.Export1Click();
  SetFileDialogHook(Old);

  std::set<std::string> Written;
  for (const auto& E : fs::directory_iterator(Dir.File("out"))) Written.insert(E.path().filename().string());
  EXPECT_EQ(Written, (std::set<std::string>{"scene.3ds", "grass.bmp", "dirt.bmp", "sand.bmp", "gravel.bmp"}));
  Assimp::Importer Importer;
  const aiScene* S = Importer.ReadFile(Chosen, 0);
  ASSERT_NE(S, nullptr) << Importer.GetErrorString();
  std::set<std::string> Textures;
  for (unsigned M = 0; M < S->mNumMaterials; ++M) {
    aiString Tex;
    if (S->mMaterials[M]->GetTexture(aiTextureType_DIFFUSE, 0, &Tex) == AI_SUCCESS) Textures.insert(Tex.C_Str());
  }
  EXPECT_EQ(Textures, (std::set<std::string>{"grass.bmp", "dirt.bmp", "sand.bmp", "gravel.bmp"}));
  TBmpImage Img;
  ASSERT_TRUE(ReadBmpFile(Dir.File("out/grass.bmp"), Img));
  EXPECT_EQ(Img.Width, Shown->Width[1][0]);
  EXPECT_TRUE(Rec.Messages().empty()) << Rec.Messages()[0].Text;
}
