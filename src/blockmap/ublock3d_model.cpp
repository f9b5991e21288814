// The map model: defaults of a new map, sizing with the overlap kept, filling
// layers, the inside tests and the block list texts.
#include <cstring>
#include <string>

#include "blockmap/ublock3d.h"

const std::array<std::string_view, BlockListCount> BlockListTexts = {
    "0-None",
    "1-Flat",
    "2-Slope",
    "3-Slope_conner",
    "4-Ladder",
    "5-Ladder+Plate",
    "6-Door",
    "7-Wall",
    "8-ThinWall",
    "9-ThinWallConner",
    "10-ThinWallWindow",
    "11-ThinWall+Plate",
    "12-ThinWallConner+Plate",
    "13-ThinWallWindow+Plate",
    "14-HalfWall",
    "15-HalfWallConner",
    "16-HalfWall+Plate",
    "17-HalfWallConner+Plate",
    "18-UPLandModifier",
    "19-DNLandModifier",
    "20-Slopex",
    "21-Slopex_Conner",
    "22-LadderSmall",
    "23-LadderSmall_plate",
    "24-Pyramid",
    "\r25-Pyramid2",
    "26-RoofSector1/4",
    "27-RoofARCH",
    "28-ARCHL",
    "29-ARCHR",
    "30-HalfPlate",
    "\r31-Ladder to HalfPlate",
    "32-HalfPlate to Ladder ",
    "\r33-Slope to HalfPlate",
    "34-HalfPlate to Slope",
    "35-Fence1",
    "36-Fence2",
    "37-Fence3",
    "38-Fence4",
    "\r39-Fence1\r+Plate\n",
    "40-Fence2+Plate ",
    "41-Fence3+Plate",
    "42-Fence4+Plate\n",
    "43-VThinWall",
    "44-VThinWallConner",
    "45-VThinWallWindow",
    "46-VThinWall+Plate",
    "47-VThinWallConner+Plate",
    "48-VThinWallWindow+Plate",
    "49-VThinWallDoor1+Plate",
    "50-VThinWallDoor2+Plate",
};

int MinInt(int A, int B) { return A < B ? A : B; }

void SwapInt(int& A, int& B) {
  int T = A;
  A = B;
  B = T;
}

bool SameCellBytes(const TBlockCell& A, const TBlockCell& B) { return std::memcmp(&A, &B, sizeof A) == 0; }

std::string Tblock3d::GetSignature() const { return "BLOCK3D" + std::string(25, ' '); }

void Tblock3d::Init() {
  Plants = nullptr;
  ColorTextures = std::make_unique<TTextureWrapper>();
  BumpTextures = std::make_unique<TTextureWrapper>();
  Textures = std::make_unique<TTextureS>();
  Textures2 = std::make_unique<TTextureS>();
  Textures3 = std::make_unique<TTextureS>();
  ObjectStore = std::make_unique<TDataKeeper>();
  Map = Tblock3dmap{};
  SetSize(7, 20, 20);
  Clear();
  LayerVisible.fill(true);
  LayerVisible[0] = false;
  DrawOffsetX = DrawOffsetLayer = DrawOffsetY = 0;
  BumpMode = true;
  DrawBlocks = true;
  DrawObjects = true;
  ShadowPass = false;
  AnimPhase = 1.0f;
  ExportTarget = nullptr;
  Shape.ExportCellPos = Vec3Make(0, 0, 0);
  Shape.ExportRotation = Vec3Make(0, 0, 0);
  Shape.ExportCellMode = 0;
  Shape.CurrentFace = 0;
  ExportMode = false;
  LightVector = Vec3Make(1, -2, -3);
  History = std::make_unique<TblockHistory>();
  History->OnResize = [this](int Layers, int Width, int Height) { SetSize(Layers, Width, Height); };
  RecordHistory = false;
  MarkUnmodified();
  RandomInt = [this](int Range) {
    if (Range <= 1) return 0;
    return std::uniform_int_distribution<int>(0, Range - 1)(FRandom);
  };
}

void Tblock3d::MarkUnmodified() {
  FSavedRevision = History ? History->Revision : 0;
  FUnrecordedChange = false;
}

void Tblock3d::Done() {
  SetSize(0, 0, 0);
  ColorTextures.reset();
  BumpTextures.reset();
  Textures.reset();
  Textures2.reset();
  Textures3.reset();
  ObjectStore.reset();
  History.reset();
}

void Tblock3d::Clear() {
  DrawOffsetX = DrawOffsetLayer = DrawOffsetY = 0;
  for (int L = 1; L <= Map.D0; ++L) FillLayer(L, btNone);
  Untouched = true;
}

void Tblock3d::SetSize(int Layers, int Width, int Height) {
  if (Layers < 0 || Width < 0 || Height < 0)
    throw ERangeError("Map size " + std::to_string(Layers) + " x " + std::to_string(Width) + " x " +
                      std::to_string(Height) + " has a negative dimension");
  if (Layers == 0 && Width == 0 && Height == 0) {
    ReleaseVector(Map.Cells);
    ReleaseVector(Map.Objects);
    Map.D0 = Map.D1 = Map.D2 = 0;
    return;
  }
  // Same size: the grids already hold exactly what a copy would give.
  if (Layers == Map.D0 && Width == Map.D1 && Height == Map.D2 && !Map.Cells.empty()) return;

  const size_t N = (static_cast<size_t>(Layers) + 1) * (static_cast<size_t>(Width) + 1) *
                   (static_cast<size_t>(Height) + 1);
  Tblock3dmap New;
  New.D0 = Layers;
  New.D1 = Width;
  New.D2 = Height;
  New.Cells.assign(N, TBlockCell{});
  New.Objects.assign(N, TBlockObjCell{});
  if (Map.D0 != 0 || Map.D1 != 0 || Map.D2 != 0) {
    const int KL = MinInt(Map.D0, Layers), KX = MinInt(Map.D1, Width), KY = MinInt(Map.D2, Height);
    // An overlap without rows (one dimension shrinks to 0) copies nothing.
    for (int L = 1; KY > 0 && L <= KL; ++L)
      for (int X = 1; X <= KX; ++X) {
        // Runs of y are contiguous in both grids.
        const size_t From = Map.Index(L, X, 1), To = New.Index(L, X, 1);
        std::memcpy(&New.Cells[To], &Map.Cells[From], sizeof(TBlockCell) * KY);
        std::memcpy(&New.Objects[To], &Map.Objects[From], sizeof(TBlockObjCell) * KY);
      }
  }
  Map.Cells.swap(New.Cells);
  Map.Objects.swap(New.Objects);
  Map.D0 = Layers;
  Map.D1 = Width;
  Map.D2 = Height;
}

void Tblock3d::FillCells(int Layer, int BlockType, bool OnlyEmpty) {
  if (Layer < 1 || Layer > Map.D0) return;
  static constexpr int32_t EmptyTextures[7] = {1, 2, 2, 2, 2, 1, 3};
  for (int Y = 1; Y <= Map.D2; ++Y)
    for (int X = 1; X <= Map.D1; ++X) {
      TBlockCell& C = Map.Cell(Layer, X, Y);
      if (OnlyEmpty && C.BlockType != btNone) continue;
      C.BlockType = BlockType;
      std::memcpy(C.TextureIds, EmptyTextures, sizeof EmptyTextures);
      for (int K = 1; K <= 4; ++K) C.Heights[K] = -0.75f;
      TBlockObjCell& O = Map.Obj(Layer, X, Y);
      O.Count = 0;
      O.Extra = 0;
    }
}

void Tblock3d::FillLayer(int Layer, int BlockType) { FillCells(Layer, BlockType, false); }

void Tblock3d::FillEmptyCells(int Layer, int BlockType) { FillCells(Layer, BlockType, true); }

int Tblock3d::GetBlockType(int Layer, int X, int Y) const {
  if (!IsInside(Layer, X, Y)) return -1;
  return Map.Cell(Layer, X, Y).BlockType;
}

bool Tblock3d::IsLayerVisible(int Layer) const {
  CheckRange(Layer, 1, INT32_MAX, "visible layer");
  if (Layer > LayerFlagCount) return true;
  return LayerVisible[Layer];
}

void Tblock3d::SetLayerVisible(int Layer, bool Visible) {
  CheckRange(Layer, 1, INT32_MAX, "visible layer");
  if (Layer <= LayerFlagCount) LayerVisible[Layer] = Visible;
}
