// Seeded random sequences of the editor's operations on the map model, each
// followed by the editor's frame through one renderer kept over the whole
// sequence: the frame equals that of a renderer built afresh for it, exactly
// (nothing any cache kept is stale), and that of the model's loop within the
// bound of differing pixels. The operations make the model calls the
// editor's commands make. KAV_RENDER_SEQUENCES sets how many sequences run
// (two by default), KAV_RENDER_STEPS their length and KAV_RENDER_SEED the
// first seed, for longer runs.
#include <EGL/egl.h>
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "blockmap/ublock3d.h"
#include "render/uchunkcache.h"
#include "render/uglcalls.h"
#include "render/umaprender.h"
#include "render/umaprender_cells.h"
#include "render/uobjectpass.h"
#include "render/ushadowvolumes.h"
#include "render_scene.h"
#include "scene/uiplant.h"
#include "support/tempdir.h"
#include "view/uglview.h"

namespace {

using render_test::TEglHost;

int EnvOr(const char* Name, int Default) {
  const char* V = std::getenv(Name);
  return V && *V ? std::atoi(V) : Default;
}

// The block types the palette offers, doors and land among them.
const std::vector<int>& BlockTypes() {
  static const std::vector<int> Types = [] {
    std::vector<int> T;
    for (int Type = 1; Type <= 74; ++Type) T.push_back(Type);
    for (int Type : {206, 214, 216, 218, 219}) T.push_back(Type);
    return T;
  }();
  return Types;
}

class RenderSequences : public render_test::MapShots {
protected:
  void SetUp() override {
    MapShots::SetUp();
    FKeptHost = GLBinding.Host;
    GLBinding.Host = &FHost;
  }
  void TearDown() override {
    Renderer.Release();
    GLBinding.Host = FKeptHost;
    MapShots::TearDown();
  }

  int Pick(int Lo, int Hi) { return std::uniform_int_distribution<int>(Lo, Hi)(Rng); }
  float Fraction() { return std::uniform_real_distribution<float>(0, 1)(Rng); }
  bool Chance(int Percent) { return Pick(0, 99) < Percent; }
  int Layer() { return Pick(1, std::max(1, Map->Map.D0)); }
  // A cell the user points at: mostly in view, around the camera.
  int Cell(float Centre, int Size) {
    const int C = static_cast<int>(Centre);
    return Chance(80) ? std::clamp(C + Pick(-7, 7), 1, std::max(1, Size)) : Pick(1, std::max(1, Size));
  }
  int CellX() { return Cell(Camera.X, Map->Map.D1); }
  int CellY() { return Cell(Camera.Z, Map->Map.D2); }
  int Texture() { return Pick(1, 10); }

  // A map as the editor's New makes it, with cells of every kind on the
  // layers above the ground and objects on some.
  void Populate(Tblock3d& M, int Layers, int Width, int Height) {
    M.Clear();
    M.SetSize(Layers + 1, Width, Height);
    M.AfterResize();
    M.FillLayer(2, btFlat);
    // Land below the ground here and there, which objects above stand on.
    for (int X = 1; X <= Width; ++X)
      for (int Y = 1; Y <= Height; ++Y)
        if (Chance(25)) {
          TBlockCell& C = M.Map.Cell(1, X, Y);
          C.BlockType = 218;
          for (int K = 1; K <= 4; ++K) C.Heights[K] = 0.5f * static_cast<float>(Pick(4, 12));
        }
    for (int L = 2; L <= M.Map.D0; ++L)
      for (int X = 1; X <= Width; ++X)
        for (int Y = 1; Y <= Height; ++Y) {
          if (!Chance(L == 2 ? 30 : 20)) continue;
          TBlockCell& C = M.Map.Cell(L, X, Y);
          C.BlockType = BlockTypes()[static_cast<size_t>(Pick(0, static_cast<int>(BlockTypes().size()) - 1))];
          C.Heights[0] = static_cast<float>(Pick(0, 3));
          for (int K = 1; K <= 4; ++K) C.Heights[K] = 0.25f * static_cast<float>(Pick(-4, 4));
          for (int K = 0; K <= 6; ++K) C.TextureIds[K] = Texture();
        }
    M.NoteAllChanged();
    for (int N = 0; N < Width * Height / 8; ++N)
      M.PlaceObject(Pick(1, Width), Pick(2, M.Map.D0), Pick(1, Height), Fraction(), -0.5f, Fraction(),
                    Pick(0, 1) ? 2 : Pick(20, 22));
  }
  // The texture list made anew, as the editor's reload of its catalogue
  // does: one group, its entries with pictures of their own.
  void ReloadTextures(int Tint) {
    TTextureWrapper& W = *Map->ColorTextures;
    W.Clear();
    const int G = W.AddGroup("cells", "", 1, 16, 0);
    for (int Id = 1; Id <= 9; ++Id) W.Set(G)->Slot(W.Set(G)->Add("t"), 0).TexName = Textures.Texture(Id, false, Tint);
  }
  // Every sequence from a map, clipboard and renderer of its own.
  void StartSequence() {
    Renderer.Release();
    Map = TObjRoot::Create<Tblock3d>();
    Clipboard = TObjRoot::Create<Tblock3d>();
    Component = TObjRoot::Create<Tblock3d>();
    Other = TObjRoot::Create<Tblock3d>();
    UseMap(*Map);
    Populate(*Map, 2, 40, 20);
    Map->EnableHistory();
    Map->History->Clear();
    Map->LightVector = Vec3Make(1, -2, -3);
    ReloadTextures(0);
    UseMap(*Other);
    Populate(*Other, 2, 20, 36);
    Other->SaveToFile(Saved.File("other.vog"));
    Camera = Vec3Make(8.5f, 1.2f, 10.5f);
    Walk = false;
    Shadows = true;
  }
  void UseMap(Tblock3d& M) {
    M.BumpMode = false;
    M.Plants = &Plants;
    M.RandomInt = [this](int Range) { return Range > 1 ? Pick(0, Range - 1) : 0; };
  }
  // A box of cells as the mark tool leaves it: corners on the edit layer,
  // up to the top layer.
  struct TBox {
    int L1, X1, Y1, X2, Y2;
  };
  TBox Mark() {
    TBox B{std::max(1, Layer() - 1), CellX(), CellY(), 0, 0};
    B.X2 = std::min(Map->Map.D1, B.X1 + Pick(0, 6));
    B.Y2 = std::min(Map->Map.D2, B.Y1 + Pick(0, 6));
    return B;
  }
  void TakeMark(const TBox& B) {
    Clipboard->Assign(*Map);
    Clipboard->CropToBox(B.L1 + 1, B.X1, B.Y1, Map->Map.D0, B.X2, B.Y2);
  }
  void Paste(const Tblock3d& Source, bool KeepTextures) {
    const Tblock3dmap& S = Source.Map;
    const int L = std::max(1, Layer() - 1), X = CellX(), Y = CellY();
    if (KeepTextures)
      Map->CopyBoxKeepTextures(Source, 1, 1, 1, S.D0, S.D1, S.D2, L + 1, X, Y);
    else
      Map->CopyBox(Source, 1, 1, 1, S.D0, S.D1, S.D2, L + 1, X, Y);
  }
  // A point on a cell of the edit layer, as the pick under the cursor gives it.
  TVector3f PointOnCell() {
    return Vec3Make(static_cast<float>(CellX()) + Fraction(), static_cast<float>(Layer() - 1) + 0.2f,
                    static_cast<float>(CellY()) + Fraction());
  }
  // A cell in view that holds objects, where there is one.
  bool ObjectCell(int& L, int& X, int& Y) {
    for (int N = 0; N < 60; ++N) {
      L = Pick(2, std::max(2, Map->Map.D0));
      X = CellX();
      Y = CellY();
      if (Map->IsInside(L, X, Y) && Map->Map.Obj(L, X, Y).Count > 0) return true;
    }
    return false;
  }
  // The view of the camera somewhere over the map.
  void MoveCamera() {
    Camera = Vec3Make(static_cast<float>(CellX()) + 0.5f, Walk ? 1.6f : 1.2f, static_cast<float>(CellY()) + 0.5f);
  }

  // One operation of the editor, logged.
  void Operate(std::string& Log) {
    Tblock3d& M = *Map;
    TTextureS* Set = M.ColorTextures ? M.ColorTextures->Set(1) : nullptr;
    switch (KindAt(Dealt++)) {
      case 0:
      case 1: {
        // The block tool: one type on cells under a drag.
        const int Type = BlockTypes()[static_cast<size_t>(Pick(0, static_cast<int>(BlockTypes().size()) - 1))];
        int L = Layer(), X = 0, Y = 0;
        const int Dir = Pick(0, 3);
        if (Chance(40) && ObjectCell(L, X, Y)) {
          // Below objects, which stand on what it makes of the cell.
          Log += "block under objects";
          M.SetBlock(L - 1, X, Y, Dir, Chance(50) ? btSlope : btSlopeCorner);
          break;
        }
        Log += "blocks " + std::to_string(Type);
        for (int N = Pick(1, 5), X = CellX(), Y = CellY(); N > 0 && X <= M.Map.D1; --N, ++X)
          M.SetBlock(L, X, Y, Dir, Type);
        break;
      }
      case 2:
        Log += "texture";
        if (Chance(50))
          M.SetTexture(Layer(), CellX(), CellY(), Pick(0, 6), Texture());
        else
          M.SetWallTextures(Layer(), CellX(), CellY(), 1, 2, 3, 4, Texture());
        break;
      case 3: {
        // A palette block stamped: the component map, then the stamp.
        const int Type = BlockTypes()[static_cast<size_t>(Pick(0, static_cast<int>(BlockTypes().size()) - 1))];
        Tblock3d& C = *Component;
        C.Clear();
        C.SetSize(2, 1, 1);
        C.CopyTexturesFrom(M);
        C.SetBlock(2, 1, 1, Pick(0, 3), Type);
        for (int Slot = 0; Slot <= 6; ++Slot) C.SetTexture(2, 1, 1, Slot, 0);
        C.CropToBox(2, 1, 1, 2, 1, 1);
        Log += "stamp " + std::to_string(Type);
        Paste(C, true);
        break;
      }
      case 4: {
        const TBox B = Mark();
        Log += "cut";
        TakeMark(B);
        M.RecordMapEdit([&] { M.ClearBox(B.L1 + 1, B.X1, B.Y1, M.Map.D0, B.X2, B.Y2); });
        break;
      }
      case 5:
        Log += "copy";
        TakeMark(Mark());
        break;
      case 6:
        Log += "paste";
        Paste(*Clipboard, false);
        break;
      case 7:
        Log += "rotated paste";
        if (Chance(50))
          Clipboard->RotateCW();
        else
          Clipboard->RotateCCW();
        Paste(*Clipboard, false);
        break;
      case 8:
        Log += "map rotated";
        if (Chance(50))
          M.RotateCW();
        else
          M.RotateCCW();
        break;
      case 9: {
        // Shrink to Mark: every layer.
        const TBox B = Mark();
        if (B.X2 - B.X1 < 3 || B.Y2 - B.Y1 < 3) break;
        Log += "crop";
        M.RecordMapEdit([&] { M.CropToBox(1, B.X1, B.Y1, M.Map.D0, B.X2, B.Y2); });
        break;
      }
      case 10: {
        const int Layers = Pick(1, 4), Width = Pick(10, 50), Height = Pick(10, 40);
        Log += "resize " + std::to_string(Width) + " x " + std::to_string(Height);
        M.RecordMapEdit([&] {
          M.SetSize(Layers + 1, Width, Height);
          M.FillEmptyCells(2, 1);
          for (int N = 1; N <= M.Map.D0; ++N)
            if (N != 2) M.FillEmptyCells(N, 0);
        });
        break;
      }
      case 11:
        Log += "new";
        Populate(M, Pick(1, 3), Pick(16, 48), Pick(16, 40));
        M.History->Clear();
        M.MarkUnmodified();
        break;
      case 12:
        Log += "fill";
        if (Chance(50))
          M.RecordMapEdit([&] { M.CopyLayer(Layer(), Layer()); });
        else
          M.FillEmptyCells(Layer(), Chance(50) ? btFlat : 0);
        break;
      case 13: {
        // Land raised or lowered where the cell is land, else made land.
        TVector3f P = PointOnCell();
        int L = Chance(50) ? 1 : Layer(), X = static_cast<int>(P.X), Y = static_cast<int>(P.Z);
        if (int OL = 0; Chance(50) && ObjectCell(OL, X, Y)) {
          // Under objects, which stand on land higher than their cell.
          P = Vec3Make(static_cast<float>(X) + Fraction(), 0.2f, static_cast<float>(Y) + Fraction());
          L = 1;
        }
        Log += "land";
        const float Step = Chance(60) ? 0.2f : -0.2f;
        for (int N = Pick(1, 6); N > 0; --N) {
          const int Cell = M.GetBlockType(L, X, Y);
          if (Cell == 218 || Cell == 219)
            M.ModifyLand(L, X, Y, P.X - static_cast<float>(X), P.Z - static_cast<float>(Y), Step);
          else
            M.SetBlock(L, X, Y, 0, 218);
        }
        break;
      }
      case 14:
      case 15:
        if (Chance(70)) {
          Log += "objects placed";
          const int Kinds[] = {4, 2, 21, 22, 20};
          for (int N = Pick(1, 6); N > 0; --N) M.AddObjectAt(PointOnCell(), Kinds[Pick(0, 4)]);
        } else {
          Log += "objects removed";
          M.RemoveObjectsAt(PointOnCell(), 255);
        }
        break;
      case 16:
        if (!Set || Set->Count < 1) break;
        Log += "texture replaced";
        Set->Slot(Pick(1, Set->Count), 0).TexName = Textures.Texture(Pick(1, 9), false, Pick(1, 9) * 20);
        break;
      case 17:
        if (!Set || Set->Count >= 16) break;
        Log += "texture added";
        Set->Slot(Set->Add("t"), 0).TexName = Textures.Texture(Pick(1, 9), false, 7);
        break;
      case 18:
        Log += "textures reloaded";
        ReloadTextures(Pick(0, 9) * 10);
        break;
      case 19:
        Log += "load";
        M.LoadFromFile(Saved.File("other.vog"));
        // With "reload textures after load".
        if (Chance(70)) ReloadTextures(3);
        MoveCamera();
        break;
      case 20:
      case 21: {
        Log += "undo/redo";
        for (int N = Pick(1, 4); N > 0; --N) {
          const int Step = Pick(0, 9);
          if (Step < 5)
            M.History->Undo(M.Map);
          else if (Step < 9)
            M.History->Redo(M.Map);
          else if (Chance(50))
            M.History->UndoAll(M.Map);
          else
            M.History->RedoAll(M.Map);
        }
        break;
      }
      case 22:
        Log += "layer shown/hidden";
        M.SetLayerVisible(Layer(), Chance(50));
        break;
      case 23:
        Walk = !Walk;
        Log += Walk ? "walk" : "no walk";
        MoveCamera();
        break;
      case 24:
        Log += "camera";
        MoveCamera();
        if (Chance(30)) Shadows = !Shadows;
        if (Chance(30)) M.LightVector = Vec3Make(Fraction() - 0.5f, -1 - Fraction(), Fraction() - 0.5f);
        break;
      case 25: {
        // Far off the map (its window the corner cell) for longer than the
        // passes keep what they do not draw, then back.
        Log += "away and back";
        const TVector3f Home = Camera;
        Camera = Vec3Make(static_cast<float>(M.Map.D1) + 200, 1.2f, static_cast<float>(M.Map.D2) + 200);
        for (uint64_t N = 0; N < KRenderKeepPasses + 70; ++N) Frame(&Renderer);
        Camera = Home;
        break;
      }
      default: break;
    }
  }
  // The editor's frame, the door phase moving on as in the editor.
  TShot Frame(TMapRenderer* R) {
    Look = Camera;
    return EditorFrame(R, Camera, Walk, Shadows);
  }
  void Run(uint32_t Seed, int Steps) {
    Rng.seed(Seed);
    Dealt = static_cast<int>(Seed - 1) * Steps;
    StartSequence();
    std::string Log = "seed " + std::to_string(Seed) + ":";
    for (int Step = 0; Step <= Steps; ++Step) {
      if (Step > 0) {
        Log += Step > 1 ? ", " : " ";
        Operate(Log);
      }
      Map->AnimPhase = std::sin(static_cast<float>(Step) / 3.0f);
      const TShot Own = Frame(&Renderer);
      const TShot Fresh = FreshFrame(Camera, Walk, Shadows);
      ASSERT_TRUE(Own == Fresh) << Log << ": " << Differing(Own, Fresh)
                                << " pixels differ from a fresh renderer's; " << Own << " against " << Fresh;
      // Against the model's loop: the block and object passes. (The shadow
      // pass's captured volumes, cut to a box and closed there, are held to
      // the emitted ones by the shadow tests, which tell the pixels where a
      // wall meets the surface it darkens apart.)
      const TShot Lit = Shadows ? EditorFrame(&Renderer, Camera, Walk, false) : Own;
      const TShot Loop = EditorFrame(nullptr, Camera, Walk, false);
      ASSERT_LE(Differing(Lit, Loop), Bound(Lit)) << Log << ": against the model's loop";
    }
  }

  // The kinds of operation are dealt from shuffled decks of all of them,
  // one after the other, each sequence going on where the one of the seed
  // before it ended: the default run makes each kind once, and a seed's
  // sequence is the same whichever seed a run starts from.
  static constexpr int KKinds = 26;
  static int KindAt(int Dealt) {
    std::vector<int> Deck(KKinds);
    for (int Kind = 0; Kind < KKinds; ++Kind) Deck[static_cast<size_t>(Kind)] = Kind;
    std::mt19937 Shuffle(static_cast<uint32_t>(Dealt / KKinds));
    std::shuffle(Deck.begin(), Deck.end(), Shuffle);
    return Deck[static_cast<size_t>(Dealt % KKinds)];
  }
  int Dealt = 0;
  TMapRenderer Renderer;
  TiPlant Plants;
  TObjPtr<Tblock3d> Clipboard, Component, Other;
  std::mt19937 Rng;
  TTempDir Saved;
  bool Walk = false, Shadows = true;

private:
  TEglHost FHost;
  IGLContextHost* FKeptHost = nullptr;
};

TEST_F(RenderSequences, EveryFrameIsAFreshRenderersAndTheLoops) {
  const int Count = EnvOr("KAV_RENDER_SEQUENCES", 2), Steps = EnvOr("KAV_RENDER_STEPS", 13);
  const auto First = static_cast<uint32_t>(EnvOr("KAV_RENDER_SEED", 1));
  for (uint32_t Seed = First; Seed < First + static_cast<uint32_t>(Count); ++Seed) {
    Run(Seed, Steps);
    if (HasFatalFailure()) return;
  }
}

// A pan far across a large map and back. Once the passes have gone
// KRenderKeepPasses passes without the chunks of the spot left behind, they
// are dropped: the caches hold what a renderer built for the spot in view
// holds, and back at the start its chunks are built anew, the frame a fresh
// renderer's.
TEST_F(RenderSequences, APanAwayDropsWhatTheViewLeftAndBackBuildsItAnew) {
  Rng.seed(5);
  Map = TObjRoot::Create<Tblock3d>();
  UseMap(*Map);
  Populate(*Map, 2, 128, 128);
  Map->LightVector = Vec3Make(1, -2, -3);
  ReloadTextures(0);
  Shadows = true;
  // What the three passes' caches hold, and what they built in all.
  struct THeld {
    size_t Mesh = 0, Objects = 0, Shadow = 0;
    bool operator==(const THeld&) const = default;
  };
  auto Held = [](const TMapRenderer& R) { return THeld{R.MeshBytes(), R.Objects().Bytes(), R.ShadowBytes()}; };
  auto Built = [](TMapRenderer& R) {
    return std::pair{R.Cells().Stats().ChunksBuilt, R.ShadowVolumes().Stats().ChunksCaptured};
  };
  const TVector3f Home = Vec3Make(8.5f, 1.2f, 10.5f), Away = Vec3Make(115.5f, 1.2f, 115.5f);
  Camera = Home;
  Frame(&Renderer);
  const auto [HomeMeshes, HomeVolumes] = Built(Renderer);
  const size_t HomeObjects = Renderer.Objects().RebuiltChunks();
  ASSERT_GT(HomeMeshes, 0u);
  ASSERT_GT(HomeVolumes, 0u);
  ASSERT_GT(HomeObjects, 0u);

  THeld Want;
  {
    // A fresh renderer keeps what it captured for its first view alone
    // until later passes have made every chunk whole.
    TMapRenderer Fresh;
    EditorFrame(&Fresh, Away, false, true);
    for (int N = 0; N < 500 && Fresh.ShadowVolumes().Stats().ChunksForView > 0; ++N) EditorFrame(&Fresh, Away, false, true);
    ASSERT_EQ(Fresh.ShadowVolumes().Stats().ChunksForView, 0u);
    Want = Held(Fresh);
    Fresh.Release();
  }
  Camera = Away;
  for (uint64_t N = 0; N < KRenderKeepPasses + 70; ++N) Frame(&Renderer);
  const THeld Got = Held(Renderer);
  EXPECT_EQ(Got.Mesh, Want.Mesh) << "cell meshes";
  EXPECT_EQ(Got.Objects, Want.Objects) << "object chunks";
  EXPECT_EQ(Got.Shadow, Want.Shadow) << "shadow volumes";

  const auto [AwayMeshes, AwayVolumes] = Built(Renderer);
  Camera = Home;
  const TShot Back = Frame(&Renderer);
  EXPECT_EQ(Built(Renderer).first - AwayMeshes, HomeMeshes) << "the cell meshes of home built anew";
  EXPECT_EQ(Built(Renderer).second - AwayVolumes, HomeVolumes) << "the volumes of home captured anew";
  EXPECT_EQ(Renderer.Objects().RebuiltChunks(), HomeObjects) << "the object chunks of home built anew";
  const TShot Fresh = FreshFrame(Camera, false, true);
  EXPECT_TRUE(Back == Fresh) << Differing(Back, Fresh) << " pixels differ from a fresh renderer's";
}

}  // namespace
