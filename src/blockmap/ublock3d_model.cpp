// The map model: defaults of a new map, sizing with the overlap kept, filling
// layers, the inside tests and the block list texts.
#include <algorithm>
#include <cstring>
#include <string>

#include "blockmap/ublock3d.h"

// Holds one label per block type, indexed by type number; some entries carry carriage returns,
// newlines or trailing spaces exactly as written.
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
bool SameObjBytes(const TBlockObjCell& A, const TBlockObjCell& B) { return std::memcmp(&A, &B, sizeof A) == 0; }

// Seven letters padded with 25 spaces, so the signature is always 32 characters.
std::string Tblock3d::GetSignature() const { return "BLOCK3D" + std::string(25, ' '); }

// The order of steps matters. Map is reset before SetSize, so nothing is copied from an old grid,
// and Clear then fills each layer. History is created afterwards, its callbacks capture this, and
// MarkUnmodified runs last so the saved revision is the new history's.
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
  // Layer 0 is the index-0 plane and starts hidden; IsLayerVisible accepts only layers from 1 up.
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
  History->OnCellsRestored = [this](int L1, int X1, int Y1, int L2, int X2, int Y2) {
    NoteCellsChanged(L1, X1, Y1, L2, X2, Y2);
  };
  History->OnMapRestored = [this] { NoteAllChanged(); };
  RecordHistory = false;
  MarkUnmodified();
  // Returns 0 for a range of 1 or less; otherwise it returns a uniform value in 0..Range-1.
  RandomInt = [this](int Range) {
    if (Range <= 1) return 0;
    return std::uniform_int_distribution<int>(0, Range - 1)(FRandom);
  };
}

void Tblock3d::MarkUnmodified() {
  // Without a History, the saved revision is 0.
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
  // Fills layers 1..D0; the index-0 layer is left as it is.
  for (int L = 1; L <= Map.D0; ++L) FillLayer(L, btNone);
  Untouched = true;
  // A map started anew: every chunk counts as changed.
  NoteAllChanged();
}

void Tblock3d::SetSize(int Layers, int Width, int Height) {
  // Negative sizes throw before anything changes.
  if (Layers < 0 || Width < 0 || Height < 0)
    throw ERangeError("Map size " + std::to_string(Layers) + " x " + std::to_string(Width) + " x " +
                      std::to_string(Height) + " has a negative dimension");
  // Only a size that is zero in all three dimensions releases the grids; a size such as 0 x 5 x 5
  // still allocates a 1 x 6 x 6 grid below.
  if (Layers == 0 && Width == 0 && Height == 0) {
    ReleaseVector(Map.Cells);
    ReleaseVector(Map.Objects);
    Map.D0 = Map.D1 = Map.D2 = 0;
    NoteAllChanged();
    return;
  }
  // Same size: the grids already hold exactly what a copy would give.
  if (Layers == Map.D0 && Width == Map.D1 && Height == Map.D2 && !Map.Cells.empty()) return;

  // Each dimension keeps index 0, so 7 x 20 x 20 takes 8 * 21 * 21 = 3528 cells.
  const size_t N = (static_cast<size_t>(Layers) + 1) * (static_cast<size_t>(Width) + 1) *
                   (static_cast<size_t>(Height) + 1);
  Tblock3dmap New;
  New.D0 = Layers;
  New.D1 = Width;
  New.D2 = Height;
  New.Cells.assign(N, TBlockCell{});
  New.Objects.assign(N, TBlockObjCell{});
  if (Map.D0 != 0 || Map.D1 != 0 || Map.D2 != 0) {
    // Only the overlap is copied: going from 7 x 20 x 20 to 5 x 30 x 10 copies layers 1..5, x
    // 1..20 and 10 cells of y per row, and the rest stays zero.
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
  // The new grids are complete before the swap, so a failing allocation leaves Map as it was.
  Map.Cells.swap(New.Cells);
  Map.Objects.swap(New.Objects);
  Map.D0 = Layers;
  Map.D1 = Width;
  Map.D2 = Height;
  NoteAllChanged();
}

// Layers outside 1..D0 are ignored.
void Tblock3d::FillCells(int Layer, int BlockType, bool OnlyEmpty) {
  if (Layer < 1 || Layer > Map.D0) return;
  static constexpr int32_t EmptyTextures[7] = {1, 2, 2, 2, 2, 1, 3};
  // One box collects changed cells and one collects changed objects; each is published once, after
  // the loop.
  TChangedBox Cells, Objects;
  for (int Y = 1; Y <= Map.D2; ++Y)
    for (int X = 1; X <= Map.D1; ++X) {
      TBlockCell& C = Map.Cell(Layer, X, Y);
      // With OnlyEmpty set, a cell that holds a block keeps both its cell data and its objects.
      if (OnlyEmpty && C.BlockType != btNone) continue;
      const TBlockCell Before = C;
      C.BlockType = BlockType;
      std::memcpy(C.TextureIds, EmptyTextures, sizeof EmptyTextures);
      // Heights 1 to 4 are set; Heights[0] keeps its value.
      for (int K = 1; K <= 4; ++K) C.Heights[K] = -0.75f;
      // A cell enters the box only if its bytes actually change.
      if (!SameCellBytes(Before, C)) Cells.Add(Layer, X, Y);
      TBlockObjCell& O = Map.Obj(Layer, X, Y);
      // Objects are cleared in every visited cell, but only cells whose objects held something are
      // noted.
      if (O.Count != 0 || O.Extra != 0) Objects.Add(Layer, X, Y);
      O.Count = 0;
      O.Extra = 0;
    }
  NoteChangedBoxes(Cells, Objects);
}

void Tblock3d::FillLayer(int Layer, int BlockType) { FillCells(Layer, BlockType, false); }

void Tblock3d::FillEmptyCells(int Layer, int BlockType) { FillCells(Layer, BlockType, true); }

int Tblock3d::GetBlockType(int Layer, int X, int Y) const {
  // Returns -1 for coordinates outside the map.
  if (!IsInside(Layer, X, Y)) return -1;
  return Map.Cell(Layer, X, Y).BlockType;
}

bool Tblock3d::IsLayerVisible(int Layer) const {
  CheckRange(Layer, 1, INT32_MAX, "visible layer");
  // Layers above LayerFlagCount have no flag and always count as visible; SetLayerVisible ignores
  // them.
  if (Layer > LayerFlagCount) return true;
  return LayerVisible[Layer];
}

void Tblock3d::SetLayerVisible(int Layer, bool Visible) {
  CheckRange(Layer, 1, INT32_MAX, "visible layer");
  if (Layer <= LayerFlagCount) LayerVisible[Layer] = Visible;
}

// ---- changes published to drawers ----

namespace {
int ChunkOf(int V) { return V / Tblock3d::ChunkSize; }
}  // namespace

void Tblock3d::SyncChunks() const {
  if (FChunks.D0 == Map.D0 && FChunks.D1 == Map.D1 && FChunks.D2 == Map.D2) return;
  TChunkRevisions C;
  C.D0 = Map.D0;
  C.D1 = Map.D1;
  C.D2 = Map.D2;
  C.NX = ChunkOf(Map.D1) + 1;
  C.NY = ChunkOf(Map.D2) + 1;
  const size_t N = (static_cast<size_t>(Map.D0) + 1) * C.NX * C.NY;
  C.Cells.assign(N, 0);
  C.Objects.assign(N, 0);
  FChunks = std::move(C);
  // The fresh tables hold 0 everywhere, and ChunkRevision takes the maximum with this new layout
  // revision, so every chunk reads as changed.
  FLayoutRevision = NextChangeRevision();
  FContentRevision = FLayoutRevision;
}

uint64_t Tblock3d::LayoutRevision() const {
  SyncChunks();
  return FLayoutRevision;
}

uint64_t Tblock3d::ContentRevision() const {
  SyncChunks();
  // Texture changes count as content changes too.
  return std::max(FContentRevision, TextureRevision());
}

uint64_t Tblock3d::ChunkRevision(bool Objects, int L, int CX, int CY) const {
  SyncChunks();
  CheckRange(L, 0, Map.D0, "chunk layer");
  CheckRange(CX, 0, FChunks.NX - 1, "chunk x");
  CheckRange(CY, 0, FChunks.NY - 1, "chunk y");
  const size_t I = (static_cast<size_t>(L) * FChunks.NX + CX) * FChunks.NY + CY;
  return std::max(FLayoutRevision, Objects ? FChunks.Objects[I] : FChunks.Cells[I]);
}

uint64_t Tblock3d::CellRevision(int L, int CX, int CY) const { return ChunkRevision(false, L, CX, CY); }

uint64_t Tblock3d::ObjectRevision(int L, int CX, int CY) const { return ChunkRevision(true, L, CX, CY); }

uint64_t Tblock3d::TextureRevision() const {
  // Takes the highest revision of the texture list and of every texture store that exists.
  uint64_t R = FTextureListRevision;
  for (const TTextureWrapper* W : {ColorTextures.get(), BumpTextures.get()})
    if (W) R = std::max(R, W->Revision());
  for (const TTextureS* S : {Textures.get(), Textures2.get(), Textures3.get()})
    if (S) R = std::max(R, S->Revision());
  return R;
}

void Tblock3d::NoteBox(bool Cells, bool Objects, int L1, int X1, int Y1, int L2, int X2, int Y2) {
  // Syncing first keeps FChunks sized to the current map before it is indexed.
  SyncChunks();
  // The corners may come in any order.
  if (L2 < L1) SwapInt(L1, L2);
  if (X2 < X1) SwapInt(X1, X2);
  if (Y2 < Y1) SwapInt(Y1, Y2);
  // Nothing of a box wholly outside the grid is in it.
  if (L2 < 0 || X2 < 0 || Y2 < 0 || L1 > Map.D0 || X1 > Map.D1 || Y1 > Map.D2) return;
  // The box is clipped to 0..D in each dimension: x from -5 to 3 becomes 0 to 3.
  L1 = std::max(L1, 0);
  X1 = std::max(X1, 0);
  Y1 = std::max(Y1, 0);
  L2 = MinInt(L2, Map.D0);
  X2 = MinInt(X2, Map.D1);
  Y2 = MinInt(Y2, Map.D2);
  // The whole box shares one revision, and the content revision moves to it.
  const uint64_t R = NextChangeRevision();
  FContentRevision = R;
  for (int L = L1; L <= L2; ++L)
    for (int CX = ChunkOf(X1); CX <= ChunkOf(X2); ++CX)
      for (int CY = ChunkOf(Y1); CY <= ChunkOf(Y2); ++CY) {
        const size_t I = (static_cast<size_t>(L) * FChunks.NX + CX) * FChunks.NY + CY;
        if (Cells) FChunks.Cells[I] = R;
        if (Objects) FChunks.Objects[I] = R;
      }
}

void Tblock3d::NoteChangedBoxes(const TChangedBox& Cells, const TChangedBox& Objects) {
  // An empty box publishes nothing.
  if (!Cells.Empty()) NoteCellsChanged(Cells.L1, Cells.X1, Cells.Y1, Cells.L2, Cells.X2, Cells.Y2);
  if (!Objects.Empty()) NoteObjectsChanged(Objects.L1, Objects.X1, Objects.Y1, Objects.L2, Objects.X2, Objects.Y2);
}

void Tblock3d::NoteCellsChanged(int L1, int X1, int Y1, int L2, int X2, int Y2) {
  NoteBox(true, false, L1, X1, Y1, L2, X2, Y2);
}

void Tblock3d::NoteObjectsChanged(int L1, int X1, int Y1, int L2, int X2, int Y2) {
  NoteBox(false, true, L1, X1, Y1, L2, X2, Y2);
}

// Only the layout and content revisions move. Because ChunkRevision takes the maximum with the
// layout revision, every chunk reads as changed without the tables being touched.
void Tblock3d::NoteAllChanged() {
  SyncChunks();
  FLayoutRevision = NextChangeRevision();
  FContentRevision = FLayoutRevision;
}
