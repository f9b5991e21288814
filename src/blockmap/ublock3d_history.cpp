// The undo history: Begin/End brackets that take before and after images,
// commit with the 30-step limit, undo, redo, go to a row and the list texts.
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>

#include "blockmap/ublock3d.h"

namespace {
bool Fits(const Tblock3dmap& Map, int L, int X, int Y) { return Map.IsInside(L, X, Y); }

// A map with a dimension of 0 holds no cells: a cell or box bracket on it
// begins no step, and a whole-map bracket that leaves it as it was ends none,
// so the history keeps its steps, its position and its redo steps.
bool HoldsCells(const Tblock3dmap& Map) { return Map.D0 > 0 && Map.D1 > 0 && Map.D2 > 0; }

// Index of cell (L, X, Y) in buffer order (layer outer, x, y inner) of a
// grid of the given dimensions.
size_t BufferIndex(int L, int X, int Y, int DX, int DY) {
  // Coordinates are 1-based and the result has no padding planes: (2, 3, 4) with DX 5 and DY 6
  // gives ((1*5)+2)*6+3 = 45.
  return (static_cast<size_t>(L - 1) * DX + (X - 1)) * DY + (Y - 1);
}

// Reads a run-length image front to back: indices must not decrease.
template <class TRun>
class TRunCursor {
public:
  explicit TRunCursor(const std::vector<TRun>& Runs) : FRuns(Runs) {}
  const TBlockCell& operator()(size_t I) {
    while (I >= FStart + FRuns[FRun].Count) {
      FStart += FRuns[FRun].Count;
      ++FRun;
    }
    return FRuns[FRun].Cell;
  }

private:
  // The cursor keeps a reference, so the run vector must outlive it; FStart is the flat index
  // where run FRun begins.
  const std::vector<TRun>& FRuns;
  size_t FRun = 0;
  size_t FStart = 0;
};

// Keeps index 0 in each dimension, matching the grid SetSize allocates with D+1 entries per
// dimension: D {2, 3, 4} and (1, 2, 3) give (1*4+2)*5+3 = 33.
size_t Flat(const int D[3], int L, int X, int Y) {
  return (static_cast<size_t>(L) * (D[1] + 1) + X) * (D[2] + 1) + Y;
}

// The cells of the grid Target (dimensions To) that differ from what a resize
// from grid Source (dimensions From) to To leaves: the overlap cells of the
// source, zero elsewhere. Both grids are read in rising flat order.
template <class TSource, class TTarget>
void MakePatch(TSource&& Source, const int From[3], TTarget&& Target, const int To[3],
               std::vector<TblockHistory::TCellPatch>& Out) {
  // Cells outside the overlap are compared against a value-initialized cell, which is how SetSize
  // leaves new cells.
  static const TBlockCell Zero{};
  // Rising L, X, Y gives rising flat indices in both grids, which a TRunCursor on either side
  // needs.
  for (int L = 1; L <= To[0]; ++L)
    for (int X = 1; X <= To[1]; ++X)
      for (int Y = 1; Y <= To[2]; ++Y) {
        const TBlockCell& T = Target(Flat(To, L, X, Y));
        const bool Kept = L <= From[0] && X <= From[1] && Y <= From[2];
        const TBlockCell& Base = Kept ? Source(Flat(From, L, X, Y)) : Zero;
        // Each cell is stored under the padding-free BufferIndex of the target sizes, and Restore
        // decodes it with the same sizes.
        if (!SameCellBytes(T, Base))
          Out.push_back({static_cast<uint32_t>(BufferIndex(L, X, Y, To[1], To[2])), T});
      }
  Out.shrink_to_fit();
}
}  // namespace

size_t TblockHistory::THistoryEntry::HeldBytes() const {
  return sizeof(THistoryEntry) + (BufferBefore.capacity() + BufferAfter.capacity()) * sizeof(TBlockCell) +
         (PatchBefore.capacity() + PatchAfter.capacity()) * sizeof(TCellPatch);
}

size_t TblockHistory::HeldBytes() const {
  size_t N = Pending.HeldBytes() + FMapBefore.capacity() * sizeof(TCellRun);
  for (const auto& E : Entries) N += E->HeldBytes();
  return N;
}

// Pulls each coordinate into 1..Dim: X -3 becomes 1, and X 25 with D1 20 becomes 20. The corners
// are not reordered.
void TblockHistory::ClampCorner(const Tblock3dmap& Map, int& X, int& Y, int& Layer) {
  auto Clamp = [](int& V, int Dim) {
    if (V < 1)
      V = 1;
    else if (V > Dim)
      V = Dim;
  };
  Clamp(X, Map.D1);
  Clamp(Y, Map.D2);
  Clamp(Layer, Map.D0);
}

// Compares field by field, so heights compare as floats, unlike the byte comparison of
// SameCellBytes.
bool TblockHistory::CellsEqual(const TBlockCell& A, const TBlockCell& B) {
  for (int I = 0; I < 4; ++I)
    if (A.Reserved[I] != B.Reserved[I]) return false;
  for (int I = 0; I < 5; ++I)
    if (A.Heights[I] != B.Heights[I]) return false;
  for (int I = 0; I < 7; ++I)
    if (A.TextureIds[I] != B.TextureIds[I]) return false;
  return A.Reserved2 == B.Reserved2 && A.BlockType == B.BlockType;
}

void TblockHistory::FreePendingBuffers() {
  ReleaseVector(Pending.BufferBefore);
  ReleaseVector(Pending.BufferAfter);
  ReleaseVector(Pending.PatchBefore);
  ReleaseVector(Pending.PatchAfter);
  ReleaseVector(FMapBefore);
}

void TblockHistory::CancelPending() {
  FreePendingBuffers();
  Pending = THistoryEntry{};
}

// Cells are read in layer, x, y order, the same order Restore writes them back. A count of 0 or
// less, as when a second corner lies below the first, leaves the buffer empty.
void TblockHistory::ReadBox(const Tblock3dmap& Map, std::vector<TBlockCell>& Buffer) const {
  Buffer.clear();
  if (Pending.LayerCount <= 0 || Pending.XCount <= 0 || Pending.YCount <= 0) return;
  Buffer.reserve(static_cast<size_t>(Pending.LayerCount) * Pending.XCount * Pending.YCount);
  for (int L = 0; L < Pending.LayerCount; ++L)
    for (int X = 0; X < Pending.XCount; ++X)
      for (int Y = 0; Y < Pending.YCount; ++Y)
        Buffer.push_back(Map.Cell(Pending.Layer + L, Pending.X + X, Pending.Y + Y));
}

// A Begin while a step is pending is ignored, so the first bracket is kept. The cell is read
// before Pending is reset, so a failing read leaves Pending untouched.
void TblockHistory::BeginCell(Tblock3dmap& Map, int Layer, int X, int Y) {
  if (IsPending() || !HoldsCells(Map)) return;
  const TBlockCell Before = Map.Cell(Layer, X, Y);
  FreePendingBuffers();
  Pending = THistoryEntry{};
  Pending.Layer = Layer;
  Pending.X = X;
  Pending.Y = Y;
  Pending.LayerCount = Pending.XCount = Pending.YCount = 1;
  Pending.CellBefore = Pending.CellAfter = Before;
  Pending.Kind = hkCell;
}

// Reads the cell given here, not the one from the Begin; without a pending cell bracket the call
// does nothing.
void TblockHistory::EndCell(Tblock3dmap& Map, int Layer, int X, int Y) {
  if (Pending.Kind != hkCell) return;
  Pending.CellAfter = Map.Cell(Layer, X, Y);
  Commit();
}

void TblockHistory::BeginBox(Tblock3dmap& Map, int L1, int X1, int Y1, int L2, int X2, int Y2) {
  if (IsPending() || !HoldsCells(Map)) return;
  ClampCorner(Map, X1, Y1, L1);
  ClampCorner(Map, X2, Y2, L2);
  FreePendingBuffers();
  Pending = THistoryEntry{};
  Pending.Layer = L1;
  Pending.X = X1;
  Pending.Y = Y1;
  // The counts come from the clamped corners: X1 3 and X2 5 give an XCount of 3.
  Pending.LayerCount = L2 - L1 + 1;
  Pending.XCount = X2 - X1 + 1;
  Pending.YCount = Y2 - Y1 + 1;
  // A failed read discards the half-built step before rethrowing, so no bracket stays open.
  try {
    Pending.CellBefore = Pending.CellAfter = Map.Cell(L1, X1, Y1);
    ReadBox(Map, Pending.BufferBefore);
  } catch (...) {
    CancelPending();
    throw;
  }
  Pending.Kind = hkBox;
}

void TblockHistory::EndBox(Tblock3dmap& Map, int L1, int X1, int Y1, int L2, int X2, int Y2) {
  if (Pending.Kind != hkBox) return;
  // The box is the one of the Begin; the corners are clamped as there.
  ClampCorner(Map, X1, Y1, L1);
  ClampCorner(Map, X2, Y2, L2);
  try {
    // ReadBox uses the box stored in Pending, so the after image matches the before image in size
    // and order.
    ReadBox(Map, Pending.BufferAfter);
  } catch (...) {
    CancelPending();
    throw;
  }
  Commit();
}

// Unlike the cell and box brackets, this bracket begins on a map of any size.
void TblockHistory::BeginMap(Tblock3dmap& Map) {
  if (IsPending()) return;
  FreePendingBuffers();
  Pending = THistoryEntry{};
  Pending.Layer = Pending.X = Pending.Y = 1;
  Pending.LayerCount = Pending.XCount = Pending.YCount = 1;
  // An empty map has no cell (1, 1, 1): its corner cell stays zero.
  if (Fits(Map, 1, 1, 1)) Pending.CellBefore = Pending.CellAfter = Map.Cell(1, 1, 1);
  Pending.DimsBefore[0] = Map.D0;
  Pending.DimsBefore[1] = Map.D1;
  Pending.DimsBefore[2] = Map.D2;
  // Cells A, A, B become the runs {2, A} and {1, B}; a run that reaches UINT32_MAX ends, and the
  // next equal cell starts another.
  for (const TBlockCell& C : Map.Cells) {
    if (!FMapBefore.empty() && FMapBefore.back().Count < UINT32_MAX && SameCellBytes(FMapBefore.back().Cell, C))
      ++FMapBefore.back().Count;
    else
      FMapBefore.push_back({1, C});
  }
  Pending.Kind = hkMap;
}

void TblockHistory::EndMap(Tblock3dmap& Map) {
  if (Pending.Kind != hkMap) return;
  Pending.DimsAfter[0] = Map.D0;
  Pending.DimsAfter[1] = Map.D1;
  Pending.DimsAfter[2] = Map.D2;
  if (!HoldsCells(Map) &&
      std::equal(std::begin(Pending.DimsBefore), std::end(Pending.DimsBefore), std::begin(Pending.DimsAfter))) {
    CancelPending();
    return;
  }
  auto Grid = [&Map](size_t I) -> const TBlockCell& { return Map.Cells[I]; };
  try {
    // PatchAfter holds the new cells that resizing the old grid would not give, and PatchBefore
    // the old cells that resizing the new grid back would not give. Restore resizes and then
    // writes the patch, so only edited cells are stored.
    MakePatch(TRunCursor(FMapBefore), Pending.DimsBefore, Grid, Pending.DimsAfter, Pending.PatchAfter);
    MakePatch(Grid, Pending.DimsAfter, TRunCursor(FMapBefore), Pending.DimsBefore, Pending.PatchBefore);
  } catch (...) {
    CancelPending();
    throw;
  }
  ReleaseVector(FMapBefore);
  Commit();
}

// A step that changed no cell is no step: undo would give back what is there.
bool TblockHistory::HasChange() const {
  // A cell step compares fields and a box step compares bytes; a map step counts a size change as
  // a change even when both patches are empty.
  switch (Pending.Kind) {
    case hkCell:
      return !CellsEqual(Pending.CellBefore, Pending.CellAfter);
    case hkBox: {
      const auto& B = Pending.BufferBefore;
      const auto& A = Pending.BufferAfter;
      if (A.size() != B.size()) return true;
      for (size_t I = 0; I < A.size(); ++I)
        if (!SameCellBytes(A[I], B[I])) return true;
      return false;
    }
    case hkMap:
      return !Pending.PatchBefore.empty() || !Pending.PatchAfter.empty() ||
             !std::equal(std::begin(Pending.DimsBefore), std::end(Pending.DimsBefore), std::begin(Pending.DimsAfter));
    default:
      return false;
  }
}

void TblockHistory::DropOldest() {
  // At the limit the oldest step is dropped and Position drops with it; Commit raises Position
  // again for the new step.
  if (Count() >= MaxEntries) {
    Entries.erase(Entries.begin());
    --Position;
  }
}

// Steps at or above Position are the undone ones.
void TblockHistory::DiscardRedo() {
  while (Count() > Position) Entries.pop_back();
}

void TblockHistory::Commit() {
  DiscardRedo();
  if (HasChange()) {
    DropOldest();
    Entries.push_back(std::make_unique<THistoryEntry>(std::move(Pending)));
    ++Position;
    ++Revision;
  }
  CancelPending();
}

void TblockHistory::Clear() {
  Entries.clear();
  Position = 0;
  CancelPending();
}

// Which 1 writes the before image, 2 the after image. Everything is checked
// against the grid before the first cell is written.
void TblockHistory::Restore(Tblock3dmap& Map, const THistoryEntry& E, int Which) {
  switch (E.Kind) {
    case hkCell:
      Map.Cell(E.Layer, E.X, E.Y) = Which == 1 ? E.CellBefore : E.CellAfter;
      // Tblock3d binds this callback to NoteCellsChanged, so drawers see the restored box.
      if (OnCellsRestored) OnCellsRestored(E.Layer, E.X, E.Y, E.Layer, E.X, E.Y);
      return;
    case hkBox: {
      const auto& Buffer = Which == 1 ? E.BufferBefore : E.BufferAfter;
      if (Buffer.empty()) return;
      // If both corners are inside, the whole box is inside, so no cell is written when any of
      // them would fall outside.
      if (!Fits(Map, E.Layer, E.X, E.Y) ||
          !Fits(Map, E.Layer + E.LayerCount - 1, E.X + E.XCount - 1, E.Y + E.YCount - 1))
        throw ERangeError("History: the box of this step lies outside the map");
      size_t I = 0;
      for (int L = 0; L < E.LayerCount; ++L)
        for (int X = 0; X < E.XCount; ++X)
          for (int Y = 0; Y < E.YCount; ++Y) Map.Cell(E.Layer + L, E.X + X, E.Y + Y) = Buffer[I++];
      if (OnCellsRestored)
        OnCellsRestored(E.Layer, E.X, E.Y, E.Layer + E.LayerCount - 1, E.X + E.XCount - 1, E.Y + E.YCount - 1);
      return;
    }
    case hkMap: {
      const int* Dims = Which == 1 ? E.DimsBefore : E.DimsAfter;
      const int* Other = Which == 1 ? E.DimsAfter : E.DimsBefore;
      // The patches are relative to the grid the other side of the step left.
      if (Map.D0 != Other[0] || Map.D1 != Other[1] || Map.D2 != Other[2])
        throw ERangeError("History: the map no longer has the size of this step");
      // OnResize, which Tblock3d binds to SetSize, keeps the overlap and zeroes the rest, giving
      // the grid this patch was made against.
      if (Dims[0] != Map.D0 || Dims[1] != Map.D1 || Dims[2] != Map.D2) {
        if (!OnResize) throw ERangeError("History: this step needs a resize of the map");
        OnResize(Dims[0], Dims[1], Dims[2]);
        if (Map.D0 != Dims[0] || Map.D1 != Dims[1] || Map.D2 != Dims[2])
          throw ERangeError("History: the map could not be resized for this step");
      }
      const auto& Patch = Which == 1 ? E.PatchBefore : E.PatchAfter;
      const size_t DX = static_cast<size_t>(Dims[1]), DY = static_cast<size_t>(Dims[2]);
      for (const TCellPatch& P : Patch) {
        // With Dims {.., 3, 4}, Index 17 gives Y 17%4 = 1, X (17/4)%3 = 1 and L 17/4/3 = 1, which
        // is cell (2, 2, 2).
        const size_t Y = P.Index % DY, X = (P.Index / DY) % DX, L = P.Index / DY / DX;
        Map.Cell(static_cast<int>(L) + 1, static_cast<int>(X) + 1, static_cast<int>(Y) + 1) = P.Cell;
      }
      if (OnMapRestored) OnMapRestored();
      return;
    }
    default:
      return;
  }
}

int TblockHistory::Undo(Tblock3dmap& Map) {
  // Returns the new Position, or -1 when there is nothing to undo. Position moves only after
  // Restore returns, so a thrown ERangeError leaves it unchanged.
  if (Position <= 0) return -1;
  Restore(Map, *Entries[Position - 1], 1);
  --Position;
  ++Revision;
  return Position;
}

int TblockHistory::Redo(Tblock3dmap& Map) {
  if (Position >= Count()) return -1;
  Restore(Map, *Entries[Position], 2);
  ++Position;
  ++Revision;
  return Position;
}

void TblockHistory::UndoAll(Tblock3dmap& Map) {
  while (Undo(Map) != -1) {
  }
}

void TblockHistory::RedoAll(Tblock3dmap& Map) {
  while (Redo(Map) != -1) {
  }
}

// Rows follow FillList: row 1 is the newest step and row Count+1 is the past text, so Target =
// Count - Row + 1. With Count 5, Row 2 gives Position 4 and Row 6 undoes everything; row 0 is
// rejected.
bool TblockHistory::GoTo(Tblock3dmap& Map, int Row) {
  if (Row < 1 || Row > Count() + 1) return false;
  const int Target = Count() - Row + 1;
  while (Position < Target)
    if (Redo(Map) == -1) break;
  while (Position > Target)
    if (Undo(Map) == -1) break;
  return true;
}

void TblockHistory::FillList(THistoryList& List) const {
  List.Items.clear();
  List.Items.emplace_back(HistoryPresentText);
  char Line[160];
  // Steps are listed newest first between the present and past texts; cell steps read Texture, box
  // steps read Block, and map steps show both sizes.
  for (int I = Count() - 1; I >= 0; --I) {
    const THistoryEntry& E = *Entries[I];
    if (E.Kind == hkMap)
      std::snprintf(Line, sizeof Line, " %d: %s [%d,%d,%d] [%d,%d,%d]", I, "Map ", E.DimsBefore[0], E.DimsBefore[1],
                    E.DimsBefore[2], E.DimsAfter[0], E.DimsAfter[1], E.DimsAfter[2]);
    else
      std::snprintf(Line, sizeof Line, " %d: %s [%d,%d,%d]", I, E.Kind == hkCell ? "Texture " : "Block ", E.Layer,
                    E.X, E.Y);
    List.Items.emplace_back(Line);
  }
  List.Items.emplace_back(HistoryPastText);
  // Selects the row of the last applied step: Count 5 and Position 3 give row 3, which is entry 2,
  // and Position 0 gives the past row.
  List.ItemIndex = Count() - Position + 1;
}
