// The block map: Tblock3d with its cell and object grids (Tblock3dmap), its
// object store and its undo history TblockHistory; the placed objects of the
// cells and the walking heights. Implementation by topic:
//   ublock3d_model.cpp    grids, sizing, filling, defaults, list texts
//   ublock3d_history.cpp  the undo history and the recorded-edit brackets
//   ublock3d_objects.cpp  placed objects of the cells
//   ublock3d_walking.cpp  walking heights and steps
//   ublock3d_emit.cpp     shape emission: template, quads, boxes, export, shadows
//   ublock3d_slopes.cpp   slopes, slope corners and land cells
//   ublock3d_roofs.cpp    pyramids, ridge pieces, curved roofs and arches
//   ublock3d_stairs.cpp   stairs, ramps and fences; template box helpers
//   ublock3d_round.cpp    round shapes (types 58 to 74) and their quad emitter
//   ublock3d_walls.cpp    walls with openings and doors
//   ublock3d_drawcell.cpp drawing one cell by block type
//   ublock3d_file.cpp     the map and mark file (body, safe save, checked load)
//   ublock3d_edits.cpp    the edit operations the editor's commands call
//   ublock3d_draw.cpp     the map's draw loop, placed objects
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "blockmap/objroot.h"
#include "blockmap/udatakeeper.h"
#include "blockmap/ushapecontext.h"
#include "raster/uerrors.h"
#include "raster/urevision.h"
#include "view/utextures.h"
#include "view/uvector.h"

class TiPlant;  // drawer of placed objects, owned by the editor
class TVogObj;  // export mesh, owned by the export command
struct TShapeTestAccess;  // single shape routines, for the tests that check one alone

// One block: direction and corner heights, seven texture slots, block type.
struct TBlockCell {
  int32_t Reserved[4] = {0, 0, 0, 0};
  float Heights[5] = {0, 0, 0, 0, 0};  // [0] is the direction, [1..4] the corners
  int32_t TextureIds[7] = {0, 0, 0, 0, 0, 0, 0};
  int32_t Reserved2 = 0;
  int32_t BlockType = 0;

  float Direction() const { return Heights[0]; }
  // Range-tested: corner 1..4 (0 is the direction), texture slot 0..6.
  float& Corner(int K) {
    CheckRange(K, 0, 4, "cell height");
    return Heights[K];
  }
  float Corner(int K) const {
    CheckRange(K, 0, 4, "cell height");
    return Heights[K];
  }
  int32_t& TextureId(int Slot) {
    CheckRange(Slot, 0, 6, "texture slot");
    return TextureIds[Slot];
  }
  int32_t TextureId(int Slot) const {
    CheckRange(Slot, 0, 6, "texture slot");
    return TextureIds[Slot];
  }
};
static_assert(sizeof(TBlockCell) == 72);
static_assert(offsetof(TBlockCell, Heights) == 16 && offsetof(TBlockCell, TextureIds) == 36);
static_assert(offsetof(TBlockCell, Reserved2) == 64 && offsetof(TBlockCell, BlockType) == 68);

// Up to eight placed objects of one cell: item numbers in the object store.
struct TBlockObjCell {
  static constexpr int MaxObjects = 8;
  int32_t Count = 0;
  int32_t Items[MaxObjects] = {0, 0, 0, 0, 0, 0, 0, 0};  // slots 1..8
  int32_t Extra = 0;
  int32_t Reserved[8] = {0, 0, 0, 0, 0, 0, 0, 0};

  // Range-tested item number of slot 1..8.
  int32_t& Item(int Slot) {
    CheckRange(Slot, 1, MaxObjects, "object slot");
    return Items[Slot - 1];
  }
  int32_t Item(int Slot) const {
    CheckRange(Slot, 1, MaxObjects, "object slot");
    return Items[Slot - 1];
  }
};
static_assert(sizeof(TBlockObjCell) == 72);
static_assert(offsetof(TBlockObjCell, Items) == 4 && offsetof(TBlockObjCell, Extra) == 36);
static_assert(offsetof(TBlockObjCell, Reserved) == 40);

// Frees a vector's storage (assigning {} would keep its capacity).
template <class T>
void ReleaseVector(std::vector<T>& V) {
  std::vector<T>().swap(V);
}

// Byte-for-byte equality: the history gives back exactly the cells it took.
bool SameCellBytes(const TBlockCell& A, const TBlockCell& B);
bool SameObjBytes(const TBlockObjCell& A, const TBlockObjCell& B);

// The box around the cells an operation changed, grown cell by cell.
struct TChangedBox {
  int L1 = INT32_MAX, X1 = INT32_MAX, Y1 = INT32_MAX;
  int L2 = INT32_MIN, X2 = INT32_MIN, Y2 = INT32_MIN;
  void Add(int L, int X, int Y) {
    L1 = L < L1 ? L : L1;
    X1 = X < X1 ? X : X1;
    Y1 = Y < Y1 ? Y : Y1;
    L2 = L > L2 ? L : L2;
    X2 = X > X2 ? X : X2;
    Y2 = Y > Y2 ? Y : Y2;
  }
  bool Empty() const { return L1 > L2; }
};

// Dimensions and the two grids, indexed [layer][x][y] from 1; index 0 of every
// dimension is allocated and stays zero. Both grids share the dimensions.
struct Tblock3dmap {
  int D0 = 0;  // storage layers
  int D1 = 0;  // width, along world x
  int D2 = 0;  // height of the plan, along world z
  std::vector<TBlockCell> Cells;
  std::vector<TBlockObjCell> Objects;

  // Range-tested access: each index 0..its dimension.
  TBlockCell& Cell(int L, int X, int Y) { return Cells[Index(L, X, Y)]; }
  const TBlockCell& Cell(int L, int X, int Y) const { return Cells[Index(L, X, Y)]; }
  TBlockObjCell& Obj(int L, int X, int Y) { return Objects[Index(L, X, Y)]; }
  const TBlockObjCell& Obj(int L, int X, int Y) const { return Objects[Index(L, X, Y)]; }
  bool IsInside(int L, int X, int Y) const {
    return L >= 1 && L <= D0 && X >= 1 && X <= D1 && Y >= 1 && Y <= D2;
  }
  size_t Index(int L, int X, int Y) const {
    CheckRange(L, 0, D0, "map layer");
    CheckRange(X, 0, D1, "map x");
    CheckRange(Y, 0, D2, "map y");
    // A map of 0 x 0 x 0 has released its grids: not even cell (0, 0, 0) is there.
    if (Cells.empty()) throw ERangeError("Range check error: the map holds no cells");
    return (static_cast<size_t>(L) * (D1 + 1) + X) * (D2 + 1) + Y;
  }
};

// Block type codes with their own meaning to the model and the walking code.
enum : int {
  btNone = 0, btFlat = 1, btSlope = 2, btSlopeCorner = 3, btLadder = 4, btLadderPlate = 5,
  btWall = 7, btLand = 218, btSlopeGroup = 219, btBlocked = 215
};
inline constexpr int BlockListCount = 51;
// The editor's block list texts, index = block type code, exactly as shown.
extern const std::array<std::string_view, BlockListCount> BlockListTexts;

int MinInt(int A, int B);
void SwapInt(int& A, int& B);

// The rows of the editor's history list and its selected row.
struct THistoryList {
  std::vector<std::string> Items;
  int ItemIndex = -1;
};

inline constexpr std::string_view HistoryPresentText = "= PRESENT =";
inline constexpr std::string_view HistoryPastText = "= PAST =";

// The undo history of one map: cell, box and whole-map entries with their
// before and after images, at most MaxEntries of them.
class TblockHistory : public TObjRoot {
public:
  static constexpr int MaxEntries = 30;
  enum : int { hkIdle = 0, hkCell = 1, hkBox = 2, hkMap = 3 };

  // One changed cell of a whole-map image: its index in buffer order.
  struct TCellPatch {
    uint32_t Index;
    TBlockCell Cell;
  };
  struct THistoryEntry {
    int Kind = hkIdle;
    int Layer = 0, X = 0, Y = 0;
    int LayerCount = 0, XCount = 0, YCount = 0;
    TBlockCell CellBefore, CellAfter;
    // Box entries: every cell of the box, layer outer, then x, then y inner.
    std::vector<TBlockCell> BufferBefore, BufferAfter;
    // Whole-map entries keep only the cells that differ from what the resize
    // to the other dimensions leaves, so a step costs what it changes.
    std::vector<TCellPatch> PatchBefore, PatchAfter;
    int DimsBefore[3] = {0, 0, 0};
    int DimsAfter[3] = {0, 0, 0};
    size_t HeldBytes() const;
  };

  int Position = 0;
  // Moves on with every step the history records and every step it undoes or
  // redoes; Clear keeps it, so that a map can tell whether it changed since a
  // moment it noted.
  uint64_t Revision = 0;
  std::vector<std::unique_ptr<THistoryEntry>> Entries;  // oldest first
  THistoryEntry Pending;
  std::function<void(int Layers, int Width, int Height)> OnResize;
  // Told what an undo or redo step wrote: the box of a cell or box entry,
  // or the whole grid for a whole-map entry.
  std::function<void(int L1, int X1, int Y1, int L2, int X2, int Y2)> OnCellsRestored;
  std::function<void()> OnMapRestored;

  // Runs neither Init nor Clear: a history is built directly.
  TblockHistory() = default;
  ~TblockHistory() override { TblockHistory::Clear(); }

  void BeginCell(Tblock3dmap& Map, int Layer, int X, int Y);
  void EndCell(Tblock3dmap& Map, int Layer, int X, int Y);
  void BeginBox(Tblock3dmap& Map, int Layer1, int X1, int Y1, int Layer2, int X2, int Y2);
  void EndBox(Tblock3dmap& Map, int Layer1, int X1, int Y1, int Layer2, int X2, int Y2);
  void BeginMap(Tblock3dmap& Map);
  void EndMap(Tblock3dmap& Map);
  // Drops a pending entry without recording it.
  void CancelPending();
  bool IsPending() const { return Pending.Kind != hkIdle; }

  // -1 when there is nothing to undo (redo); else the new position. An entry
  // whose cells lie outside the current grid raises ERangeError and leaves the
  // map and the position as they were.
  int Undo(Tblock3dmap& Map);
  int Redo(Tblock3dmap& Map);
  void UndoAll(Tblock3dmap& Map);
  void RedoAll(Tblock3dmap& Map);
  // Goes to the state of history-list row Row (1..Count + 1); false, changing
  // nothing, for any other row.
  bool GoTo(Tblock3dmap& Map, int Row);
  void FillList(THistoryList& List) const;

  void Clear() override;
  void DiscardRedo();
  int Count() const { return static_cast<int>(Entries.size()); }
  // Memory the entries and the pending entry hold, in bytes.
  size_t HeldBytes() const;

  // Empty hooks: the history is never saved.
  void Init() override {}
  void Done() override {}
  float GetVersion() const override { return 0.0f; }
  std::string GetSignature() const override { return std::string(SignatureLength, '_'); }

private:
  // The whole grid at BeginMap as runs of equal cells (flat grid order),
  // until EndMap turns it into patches.
  struct TCellRun {
    uint32_t Count;
    TBlockCell Cell;
  };
  std::vector<TCellRun> FMapBefore;

  static void ClampCorner(const Tblock3dmap& Map, int& X, int& Y, int& Layer);
  static bool CellsEqual(const TBlockCell& A, const TBlockCell& B);
  bool HasChange() const;
  void DropOldest();
  void Commit();
  void FreePendingBuffers();
  void ReadBox(const Tblock3dmap& Map, std::vector<TBlockCell>& Buffer) const;
  void Restore(Tblock3dmap& Map, const THistoryEntry& Entry, int Which);
};

// ---- shape emission ---------------------------------------------------------
// The six box faces: corner slots in emission order, outward normal.
struct TBoxFace {
  std::array<int, 4> Corners;
  TVector3f Normal;
};
// [face 1..6]; row 0 is unused.
extern const std::array<TBoxFace, 7> BoxFaces;
// A stored direction (any value a file holds) as 0..3.
int WrapDirection(int Direction);

class Tblock3d : public TObjRoot {
  friend class TObjRoot;

public:
  static constexpr int LayerFlagCount = 100;
  static constexpr float FallStep = 0.1f;
  static constexpr float ClimbLimit = 0.5f;
  static constexpr int MaxItemValue = 11110;

  // Uniform whole number 0..Range - 1; tests put a fixed sequence here.
  using TRandomFn = std::function<int(int Range)>;

  int DrawOffsetX = 0, DrawOffsetLayer = 0, DrawOffsetY = 0;
  // What the shape routines of the map's own drawing hand on, kept between
  // cells and between frames.
  TShapeContext Shape;
  // --- texture groups and sets (owned; a load replaces them whole) ---
  std::unique_ptr<TTextureWrapper> ColorTextures;  // colour texture groups
  std::unique_ptr<TTextureWrapper> BumpTextures;   // bump groups matching ColorTextures
  std::unique_ptr<TTextureS> Textures, Textures2, Textures3;
  TiPlant* Plants = nullptr;
  // The map's own modes and passes (BumpMode, ShadowPass, DrawObjects,
  // DrawBlocks, ExportMode): the forms of the draw loop and of DrawCell that
  // use the map's own context draw with them; the loop over a context of the
  // caller's takes its pass and its context's modes instead.
  bool BumpMode = false;
  Tblock3dmap Map;
  std::unique_ptr<TDataKeeper> ObjectStore;
  // Storage layers 1..100; index 0 is unused. Read through IsLayerVisible.
  std::array<bool, LayerFlagCount + 1> LayerVisible{};
  bool Untouched = false;
  bool ShadowPass = false;
  bool DrawObjects = false;
  bool DrawBlocks = false;
  TVogObj* ExportTarget = nullptr;
  bool ExportMode = false;
  TVector3f LightVector;
  float AnimPhase = 0;
  bool RecordHistory = false;
  std::unique_ptr<TblockHistory> History;
  bool IncludeTextureData = false;
  TRandomFn RandomInt;

  // --- model ---
  void Init() override;
  void Done() override;
  void Clear() override;
  float GetVersion() const override { return 1.1f; }
  std::string GetSignature() const override;

  // Keeps the cells whose indices exist in both sizes; new cells are all
  // zero. A negative dimension raises ERangeError and changes nothing.
  void SetSize(int Layers, int Width, int Height);
  void FillLayer(int Layer, int BlockType);
  void FillEmptyCells(int Layer, int BlockType);
  bool IsInside(int Layer, int X, int Y) const { return Map.IsInside(Layer, X, Y); }
  bool IsInsideXLY(int X, int Layer, int Y) const { return Map.IsInside(Layer, X, Y); }
  int GetBlockType(int Layer, int X, int Y) const;
  // Layers above the 100 flags are always visible; setting them is ignored.
  bool IsLayerVisible(int Layer) const;
  void SetLayerVisible(int Layer, bool Visible);
  // Range-tested: face 1..6, corner slot 0..8.
  TFaceUV& FaceUVAt(int Face, int Slot) { return Shape.FaceUVAt(Face, Slot); }
  // Whether the next save embeds image pixels in every group set and map set.
  void SetIncludeTextureData(bool Value);
  void EnableHistory() { RecordHistory = true; }
  void DisableHistory() { RecordHistory = false; }
  // Called after the editor's New, Assign and ReadData resized the grids.
  virtual void AfterResize() {}

  // Whether the map changed since it was made, loaded or saved (or since
  // MarkUnmodified): by an edit, recorded or not, or by an undo or redo step.
  bool IsModified() const { return FUnrecordedChange || (History && History->Revision != FSavedRevision); }
  // The map as it is now counts as unchanged.
  void MarkUnmodified();
  // An edit that the history does not record (placed objects, land heights,
  // any edit while history is off) tells the map with this. It answers the
  // save question only; what drawers see is published by the notes below.
  void NoteChange() { FUnrecordedChange = true; }

  // ---- changes published to drawers (a renderer rebuilds only what changed) ----
  // Cells of one chunk: ChunkSize x ChunkSize cells of one storage layer;
  // chunk (L, CX, CY) holds the cells X / ChunkSize == CX, Y / ChunkSize == CY
  // (index 0 counts as a cell).
  static constexpr int ChunkSize = 16;
  // Moves on with every change of cells, placed objects or texture lists.
  uint64_t ContentRevision() const;
  // Moves on when the grids are replaced or resized (New, SetSize, load,
  // Assign, CropToBox, rotations, resize): every chunk counts as changed.
  uint64_t LayoutRevision() const;
  // The revision of the last change of the cells (or the placed objects) of
  // chunk (L, CX, CY); never below LayoutRevision(). Range-tested.
  uint64_t CellRevision(int L, int CX, int CY) const;
  uint64_t ObjectRevision(int L, int CX, int CY) const;
  // The revision of the last change of the texture groups and sets the map
  // draws through (replaced, reloaded, copied, an entry set).
  uint64_t TextureRevision() const;
  // Direct writes through Map.Cell() / Map.Obj() (tests, benchmarks, code
  // that edits the grids itself) are followed by one of these. Boxes in any
  // corner order, clamped to the grid.
  void NoteCellsChanged(int L1, int X1, int Y1, int L2, int X2, int Y2);
  void NoteObjectsChanged(int L1, int X1, int Y1, int L2, int X2, int Y2);
  void NoteAllChanged();

  // Recorded edits: Edit runs between a Begin and its End when history is on;
  // the End runs also when Edit throws, so no entry is left pending.
  template <class Fn>
  void RecordCellEdit(int Layer, int X, int Y, Fn&& Edit) {
    // The cell is published when its bytes changed, recorded or not.
    const bool Inside = Map.IsInside(Layer, X, Y);
    const TBlockCell Before = Inside ? Map.Cell(Layer, X, Y) : TBlockCell{};
    auto Publish = [&] {
      if (Inside && Map.IsInside(Layer, X, Y) && !SameCellBytes(Before, Map.Cell(Layer, X, Y)))
        NoteCellsChanged(Layer, X, Y, Layer, X, Y);
    };
    try {
      Bracket([&] { History->BeginCell(Map, Layer, X, Y); }, [&] { History->EndCell(Map, Layer, X, Y); },
              Edit);
    } catch (...) {
      Publish();
      throw;
    }
    Publish();
  }
  // Box and whole-map brackets only record: the operations run inside them
  // publish what they change.
  template <class Fn>
  void RecordBoxEdit(int L1, int X1, int Y1, int L2, int X2, int Y2, Fn&& Edit) {
    Bracket([&] { History->BeginBox(Map, L1, X1, Y1, L2, X2, Y2); },
            [&] { History->EndBox(Map, L1, X1, Y1, L2, X2, Y2); }, Edit);
  }
  template <class Fn>
  void RecordMapEdit(Fn&& Edit) {
    Bracket([&] { History->BeginMap(Map); }, [&] { History->EndMap(Map); }, Edit);
  }

  // --- map file (ublock3d_file.cpp) ---
  // Largest stored dimension a map file may give; bigger ones are refused.
  static constexpr int MaxFileDimension = 100000;
  // Grid cells a load may allocate beyond eight per stored cell (maps with a
  // zero dimension store no cells but still allocate their index-0 planes).
  static constexpr long long MaxEmptyGridCells = 65536;
  void WriteData(TBinaryWriter& F) override;
  // Reads the whole body into fresh grids, texture lists, sets and store and
  // swaps them in only when all of it has been read and checked; on any error
  // (EInOutError naming the stream) the map, its history and textures stay.
  void ReadData(TBinaryReader& F) override;
  // Saves safely; the history is cleared only when the file was written.
  void SaveToFile(const std::string& FileName) override;
  void LoadFromFile(const std::string& FileName) override;
  // The loader over a byte buffer; Name stands for the file in messages.
  // Header fields keep their values when the load fails.
  void LoadFromMemory(const uint8_t* Data, size_t Size, const std::string& Name);
  // The loader over any stream, a file's or memory's; the stream's name
  // stands for the file in messages. LoadFromFile and LoadFromMemory use it.
  void LoadFromReader(TBinaryReader& F);

  // --- edit operations (ublock3d_edits.cpp) ---
  void SetBlock(int Layer, int X, int Y, int Direction, int BlockType);
  // Slot 0..6; another slot raises ERangeError and changes nothing.
  void SetTexture(int Layer, int X, int Y, int Slot, int Texture);
  void SetWallTextures(int Layer, int X, int Y, int SlotA, int SlotB, int SlotC, int SlotD, int Texture);
  void CopyBox(const Tblock3d& Source, int Layer1, int X1, int Y1, int Layer2, int X2, int Y2, int DestLayer,
               int DestX, int DestY);
  void CopyBoxKeepTextures(const Tblock3d& Source, int Layer1, int X1, int Y1, int Layer2, int X2, int Y2,
                           int DestLayer, int DestX, int DestY);
  void CropToBox(int Layer1, int X1, int Y1, int Layer2, int X2, int Y2);
  void ClearBox(int Layer1, int X1, int Y1, int Layer2, int X2, int Y2);
  // Range-tested: an index outside the grid raises ERangeError.
  void ClearCell(int Layer, int X, int Y);
  void RotateCW();
  void RotateCCW();
  void CopyLayer(int FromLayer, int ToLayer);
  void ModifyLand(int Layer, int X, int Y, float FracX, float FracY, float Amount);
  // Assigning a map to itself changes nothing.
  void Assign(const Tblock3d& Source);
  void CopyTexturesFrom(const Tblock3d& Source);
  // The GL names every group and set of the map holds, and their renaming:
  // each slot whose name is a key of Map takes the name it maps to.
  void CollectTexNames(std::vector<uint32_t>& Out) const;
  void RenameTextures(const TTexNameMap& Map);

  // --- placed objects ---
  void AddObjectAt(const TVector3f& Pos, int Kind);
  void RemoveObjectsAt(const TVector3f& Pos, int Kind);
  void ClearObjects(int X, int Layer, int Y, float FracX, float FracLayer, float FracY, int Kind);
  void PlaceObject(int X, int Layer, int Y, float FracX, float FracLayer, float FracY, int Kind);

  // --- walking ---
  // Raises ERangeError when a truncated coordinate does not fit an integer.
  static void PointToCell(const TVector3f& Pos, int& X, int& Layer, int& Y, float& FracX, float& FracLayer,
                          float& FracY);
  float SurfaceHeight(int X, int Layer, int Y, int BlockType, float FracX, float FracLayer, float FracY,
                      float Height, bool& Passable) const;
  float GroundHeight(int X, int Layer, int Y, int BlockType, float FracX, float FracLayer, float FracY,
                     float Height, bool& Passable) const;
  void WalkStep(const TVector3f& Pos, const TVector3f& Move, TVector3f& NewPos) const;

  // ---- shape emission (modes: ExportMode first, then ShadowPass, else draw) ----
  // Every shape routine reads the map (its cells, textures and ExportTarget)
  // and emits in the modes of the context C, through which it hands its
  // state on.
  // C's modes := the map's own (ExportMode, ShadowPass, BumpMode).
  void SetShapeModes(TShapeContext& C) const;
  // The turn about Y that export capture applies to every corner.
  float& ExportAngle() { return Shape.ExportAngle(); }
  float ExportAngle() const { return Shape.ExportAngle(); }
  // Draws the cell in C's mode; nothing outside the map or for a block type
  // without a shape. The caller has translated the GL matrix to the cell's
  // grid position and set C.CurrentLayer (and, for export, C.ExportCellPos),
  // as the draw loop does. Any context in the same modes serves: a fresh one
  // draws what the loop's would (see the tests of the carried state).
  // Virtual so that the draw loop can be watched.
  virtual void DrawCell(TShapeContext& C, int Layer, int X, int Y) const;
  // The same with the map's own context in the map's own modes.
  void DrawCell(int Layer, int X, int Y) {
    SetShapeModes(Shape);
    DrawCell(Shape, Layer, X, Y);
  }

private:
  // The shape routines below are the model's own: what draws, captures or
  // casts shadows of a map goes through DrawCell or the draw loop. Tests of
  // one routine alone reach them through TShapeTestAccess.
  friend struct TShapeTestAccess;
  // Places one template point as the view would (the shape's turn, the
  // export transform, the cell frame, the cell's position) and adds it to the
  // export mesh's vertex pool; returns its index. Needs ExportTarget.
  int32_t CaptureCorner(const TShapeContext& C, const TVector3f& Template) const;
  // One quad of template slots in the current mode with the face bound last;
  // texture coordinates planar in (x, z), (z, y) or (x, y). V3 = V4: triangle.
  void EmitQuadXZ(TShapeContext& C, int V1, int V2, int V3, int V4) const;
  void EmitQuadZY(TShapeContext& C, int V1, int V2, int V3, int V4) const;
  void EmitQuadXY(TShapeContext& C, int V1, int V2, int V3, int V4) const;
  // Captures one quad with Face's colour texture and FaceUV row.
  void EmitExportQuad(const TShapeContext& C, int Face, int V1, int V2, int V3, int V4) const;
  // Side walls of the shadow volume of one quad turned away from the light.
  void EmitShadowQuad(TShapeContext& C, int V1, int V2, int V3, int V4) const;
  void ShadowPoint(const TShapeContext& C, const TVector3f& P, TVector3f& Q) const;
  // ShadowDirection := LightVector x |CurrentLayer| turned about Y by -ShadowAngle.
  void ComputeShadowDirection(TShapeContext& C) const;
  // Binds Face's texture(s) (no GL call in export mode); CurrentFace := Face.
  void BindFaceTexture(TShapeContext& C, int Face) const;
  static void SetFaceUV(TShapeContext& C, int Face, int Slot, float U, float V);
  void SendFaceUV(const TShapeContext& C, int Face, int Slot) const;
  static void ComputeBoxUV(TShapeContext& C);
  void DrawBoxFaces(const TShapeContext& C) const;
  // Variant 0: upper face from corner 5; 1: from corner 1 and under side from
  // corner 7 (slope corners); other: no upper face.
  void EmitExportBox(const TShapeContext& C, int Variant) const;
  // The shadow branch of the box emitters: direction, blending, six faces.
  void EmitBoxShadow(TShapeContext& C) const;
  void DrawBox(TShapeContext& C) const;

  // ---- slopes, slope corners and land cells ----
  void DrawSlope(TShapeContext& C, int Direction) const;
  void DrawSlopeCorner(TShapeContext& C, int Direction) const;
  void DrawSlopeSurface(TShapeContext& C, int Direction) const;
  void DrawSlopeCornerSurface(TShapeContext& C, int Direction) const;
  static void ComputeSlopeUV(TShapeContext& C, int Direction);
  static void ComputeSlopeCornerUV(TShapeContext& C, int Direction);
  void DrawSlopeFaces(const TShapeContext& C, int Direction) const;
  void DrawSlopeCornerFaces(const TShapeContext& C, int Direction) const;
  // The land colour of a corner at height Y; none in C's bump mode.
  void SetLandColor(const TShapeContext& C, float X, float Y, float Z) const;
  void DrawLandQuad(TShapeContext& C) const;

  // ---- pyramids, ridge pieces, curved roofs and arches ----
  void DrawPyramid(TShapeContext& C, int Kind) const;
  void DrawHalfWallPiece(TShapeContext& C, int Direction, int Mode) const;
  void DrawQuarterRoof(TShapeContext& C, int Direction) const;
  void DrawArchRoof(TShapeContext& C, int Direction) const;
  void DrawArch(TShapeContext& C, int Direction, int Side) const;

  // --- block shapes II: stairs, ramps and fences; round shapes; walls with
  // openings and doors; drawing one cell by block type ---
  // One box of a stair or fence shape: x XA..XB, bottom YC, top YTopA at
  // x = XA and YTopB at x = XB, z ZE..ZF (template units).
  struct TShapeBox {
    float XA, XB, YC, YTopA, YTopB, ZE, ZF;
  };
  using TStairBoxList = std::vector<TShapeBox>;
  // One slab of a wall (x XA..XB, y YC..YD; z from the wall's template), or
  // a door leaf; a lintel shows the slot-0 texture on top.
  struct TWallSlab {
    float XA, XB, YC, YD;
    bool Lintel;
  };
  struct TWallSpec {
    bool Thin = true;  // ThinWallTemplate, else HalfCubeTemplate
    uint32_t TexName = 0;
    TWallSlab Slabs[4] = {};
    int SlabCount = 0;
    bool HasLeaf = true;
    TWallSlab Leaf = {};
    float HingeX = 0.5f, HingeZ = -0.875f;
  };
  struct TRoundQuad;
  // The curved roofs' emitter of turned quads.
  struct TTurnedEmitter;

public:
  // One ring of a round shape; the round shapes' unit holds their table.
  struct TRoundRing;

private:
  void DrawStairs(TShapeContext& C, int Direction) const;
  void DrawSmallStairs(TShapeContext& C, int Direction) const;
  void DrawStairsToHalfPlate(TShapeContext& C, int Direction, int Half) const;
  void DrawSlopeToHalfPlate(TShapeContext& C, int Direction, int Half) const;
  void DrawFence12(TShapeContext& C, int Direction, int Variant) const;
  void DrawFence34(TShapeContext& C, int Direction, int Variant) const;
  // Types 58 to 74; any other type draws nothing. Round shapes ignore the
  // direction.
  void DrawRoundShape(TShapeContext& C, int BlockType, int Direction) const;
  void DrawThinWallOpening(TShapeContext& C, int Direction, uint32_t TexName, bool Window, float Phase) const;
  void DrawVThinWallOpening(TShapeContext& C, int Direction, uint32_t TexName, bool Window, float Phase) const;
  void DrawVThinWallDoor2(TShapeContext& C, int Direction, bool Window, float Phase) const;
  void DrawWall51(TShapeContext& C, int Direction, uint32_t TexName, bool Window, float Phase) const;
  void DrawWall54(TShapeContext& C, int Direction, bool Window, float Phase) const;
  void DrawWall55(TShapeContext& C, int Direction, bool Window, float Phase) const;

private:
  uint32_t CellTexName(bool Bump, int32_t Id) const;
  void DrawExtentBox(TShapeContext& C, float X0, float X1, float Y0, float Y1, float Z0, float Z1) const;
  void DrawLiftedBoxes(TShapeContext& C, int Direction, const TStairBoxList& Boxes, bool LastOnOuterMatrix) const;
  void DrawWallSlabs(TShapeContext& C, int Direction, const TWallSpec& Spec) const;
  void DrawDoorLeaf(TShapeContext& C, int Direction, const TWallSpec& Spec, uint32_t EntryFace5, float Phase) const;
  void DrawWallWithOpening(TShapeContext& C, int Direction, const TWallSpec& Spec, bool Window, float Phase) const;
  void RoundRing(TShapeContext& C, const TRoundRing& Ring) const;
  void RoundEmitQuad(TShapeContext& C, const TRoundQuad& Q, int Face) const;
  void RoundQuadNormal(const TRoundQuad& Q, TVector3f& N) const;
  void RoundExportQuad(const TShapeContext& C, const TRoundQuad& Q, int Face) const;
  void RoundAddExportFace(const TShapeContext& C, const TRoundQuad& Q, int Face, const int32_t (&Index)[4]) const;
  void RoundShadowQuad(TShapeContext& C, const TRoundQuad& Q, const TVector3f& N) const;
  // Emits one quad of template slots in the current mode; UV := the planar
  // pair (A, B) of each corner (0 x, 1 y, 2 z).
  void EmitPlanarQuad(TShapeContext& C, int AxisA, int AxisB, int V1, int V2, int V3, int V4) const;
  // Draw mode: one face as a triangle fan from its first corner, so that a
  // non-planar face folds along the same diagonal as its captured face.
  void DrawFacePolygon(const TShapeContext& C, int Face, const std::array<int, 4>& Corners,
                       const TVector3f& Normal) const;
  void BindFaceNames(const TShapeContext& C, int Face) const;

public:
  // --- end of block shapes II ---

  // ---- drawing the map (ublock3d_draw.cpp) ----
  // Cells of the window on each side of the camera cell.
  static constexpr int DrawRadius = 15;
  // What a cell may claim of the object store when drawn.
  static constexpr int MaxDrawnObjects = TBlockObjCell::MaxObjects;
  // Added in cells to every drawn cell (previews at the cursor).
  void SetDrawOffset(int Layer, int X, int Y);
  // The cells the draw loop visits: x X1..X2, y Y1..Y2, layers L1..L2 (of
  // which it skips the hidden ones); Empty when the map has no cell.
  struct TDrawWindow {
    int X1 = 0, X2 = 0, Y1 = 0, Y2 = 0, L1 = 0, L2 = 0;
    bool Empty = true;
    bool operator==(const TDrawWindow&) const = default;
  };
  TDrawWindow DrawWindow(const TVector3f& Camera) const;
  // The camera's cell along one axis: truncated toward zero, whatever the value.
  static int CameraCell(float V);
  bool HasDrawOffset() const { return DrawOffsetX != 0 || DrawOffsetLayer != 0 || DrawOffsetY != 0; }
  // The loop's GL state of a plain cell (L, X, Y) around the camera cell
  // (CX, CL, CZ): faded near the camera column on the layers above it when
  // WalkTransparent, else opaque white.
  static void SetCellState(bool WalkTransparent, int L, int X, int Y, int CX, int CL, int CZ);
  // The state the draw loop sets before its first cell (culling on, the
  // blend function of its translucent cells, its grey-blue colour), and the
  // state it leaves after its last (blending off, depth test and culling
  // on). What draws a pass in the loop's place opens and closes with them.
  static void OpenDrawLoop();
  static void CloseDrawLoop();
  // The passes of one draw, in place of the model's flags.
  struct TDrawPass {
    bool Blocks = true;   // DrawBlocks
    bool Objects = true;  // DrawObjects
    bool Shadow = false;  // ShadowPass
  };
  // The loop: draws the cells within DrawRadius of the camera cell in x and
  // y on every visible layer, with Pass and in C's export and bump modes
  // (C.ShadowPass is Pass.Shadow for the call and is put back afterwards).
  // WalkTransparent fades the layers above the camera near its column; Ghost
  // draws every cell as a grey preview. What it hands on from cell to cell
  // and writes per cell (CurrentLayer, ExportCellPos) lives in C; the map is
  // only read. Never throws, whatever the map holds.
  void Draw(TShapeContext& C, const TVector3f& Camera, const TDrawPass& Pass, bool WalkTransparent,
            bool Ghost) const;
  // The loop with the map's own context, in the map's own modes and passes
  // (ExportMode, ShadowPass, DrawBlocks, DrawObjects, BumpMode).
  void Draw(const TVector3f& Camera, bool WalkTransparent, bool Ghost);
  // The same with Pass for this one call in place of the map's passes; the
  // map's flags are left as they are.
  void Draw(const TVector3f& Camera, const TDrawPass& Pass, bool WalkTransparent, bool Ghost);
  // The same with the seven values every caller passes (1, 1.0, 0, 0, 0, 1,
  // 0.1), which the loop does not use.
  void Draw(const TVector3f& Camera, int Unused1, float Unused2, int Unused3, int Unused4, int Unused5,
            int Unused6, float Unused7, bool WalkTransparent, bool Ghost);
  // The placed objects of one cell through the plant drawer, each standing
  // on the walking height of its own cell; at most MaxDrawnObjects, and item
  // numbers outside the store are skipped.
  // Virtual so that the draw loop can be watched.
  virtual void DrawCellObjects(int Layer, int X, int Y) const;
  // One object DrawCellObjects draws: its kind, size and point in the
  // cell's object frame, and the cell its walking height was read from
  // (with the cell below it and layer 1 of its column).
  struct TPlacedObject {
    int Kind = 0, Size = 0;
    TVector3f Pos{0, 0, 0};
    int GroundX = 0, GroundLayer = 0, GroundY = 0;
  };
  // The objects DrawCellObjects draws for cell (Layer, X, Y), in its order
  // (none without a plant drawer).
  void PlacedObjects(int Layer, int X, int Y, std::vector<TPlacedObject>& Out) const;
  // Door types, whose shape follows AnimPhase.
  static bool IsSwingingDoorType(int Type);
  // ---- end of drawing the map ----

protected:
  Tblock3d() = default;

private:
  // Revisions of the chunks, laid out for the grid dimensions they were
  // made for; a grid of other dimensions counts as a new layout.
  struct TChunkRevisions {
    int D0 = -1, D1 = -1, D2 = -1;
    int NX = 0, NY = 0;
    std::vector<uint64_t> Cells, Objects;
  };
  mutable TChunkRevisions FChunks;
  mutable uint64_t FLayoutRevision = NextChangeRevision();
  mutable uint64_t FContentRevision = FLayoutRevision;
  uint64_t FTextureListRevision = FLayoutRevision;
  // Lays the chunk table out anew when the grid's dimensions changed.
  void SyncChunks() const;
  uint64_t ChunkRevision(bool Objects, int L, int CX, int CY) const;
  void NoteBox(bool Cells, bool Objects, int L1, int X1, int Y1, int L2, int X2, int Y2);
  void NoteTextureListsChanged() { FTextureListRevision = NextChangeRevision(); }
  void NoteChangedBoxes(const TChangedBox& Cells, const TChangedBox& Objects);

  std::mt19937 FRandom{0x4b415653u};
  uint64_t FSavedRevision = 0;
  bool FUnrecordedChange = false;

  void FillCells(int Layer, int BlockType, bool OnlyEmpty);
  void CopyBoxCells(const Tblock3d& Source, int L1, int X1, int Y1, int L2, int X2, int Y2, int DL, int DX, int DY,
                    bool KeepTextures);
  void Rotate(bool Clockwise);
  template <class B, class E, class Fn>
  void Bracket(B&& Begin, E&& End, Fn& Edit) {
    if (!RecordHistory || !History) {
      Edit();
      NoteChange();
      return;
    }
    // A bracket nested in a pending entry of another edit leaves it to that edit.
    const bool Owner = !History->IsPending();
    Begin();
    try {
      Edit();
    } catch (...) {
      if (Owner) {
        try {
          End();
        } catch (...) {
        }
        History->CancelPending();
      }
      throw;
    }
    if (!Owner) return;
    try {
      End();
    } catch (...) {
      History->CancelPending();
      throw;
    }
  }
};

// The cell direction as 0..3: truncated, taken modulo 4; 0 for a value that
// is not a number or does not fit an integer.
int CellDirection(float Direction);
