// The edit operations the editor's commands call: blocks and face textures of
// one cell, box copies, crop and clear, quarter turns, layer copy, land
// raising, and whole-map copies with their textures.
#include <cmath>
#include <cstring>

#include "blockmap/ublock3d.h"

namespace {
constexpr float FloorLevel = -0.75f;  // floor of the cell's own layer
constexpr float UpperLevel = 1.25f;   // floor of the layer above

// Corner heights 1..4 that SetBlock gives a block type; false: unchanged.
bool CornerTable(int BlockType, int Direction, float H[4]) {
  auto Set = [H](float A, float B, float C, float D) {
    H[0] = A;
    H[1] = B;
    H[2] = C;
    H[3] = D;
    return true;
  };
  constexpr float F = FloorLevel, U = UpperLevel;
  switch (BlockType) {
    case 0: case 1: case 7: case 218: case 219:
      return Set(F, F, F, F);
    case 2: case 4: case 5: case 20: case 22: case 23:
      switch (Direction) {
        case 0: return Set(F, U, U, F);
        case 1: return Set(F, F, U, U);
        case 2: return Set(U, F, F, U);
        case 3: return Set(U, U, F, F);
        default: return false;
      }
    case 3: case 21:
      return Set(F, U, F, F);
    case 6:
      return Set(U, U, U, F);
    default:
      return false;
  }
}

// Trunc of a stored direction; a value no integer holds counts as 0.
int TruncDirection(float D) {
  if (!std::isfinite(D) || D >= 2147483520.0f || D <= -2147483520.0f) return 0;
  return static_cast<int>(D);
}

// A map with a dimension of 0 holds no cells: every edit of it changes
// nothing and records nothing, its history's steps stay as they are.
bool HoldsCells(const Tblock3dmap& M) { return M.D0 > 0 && M.D1 > 0 && M.D2 > 0; }

// Orders a box's corners and clamps them into 1..dimension; false when the
// map has no cells to hold a box.
bool ClampBox(const Tblock3dmap& M, int& L1, int& X1, int& Y1, int& L2, int& X2, int& Y2) {
  if (!HoldsCells(M)) return false;
  if (L2 < L1) SwapInt(L1, L2);
  if (X2 < X1) SwapInt(X1, X2);
  if (Y2 < Y1) SwapInt(Y1, Y2);
  for (int* V : {&L1, &X1, &Y1, &L2, &X2, &Y2})
    if (*V < 1) *V = 1;
  X1 = MinInt(X1, M.D1);
  X2 = MinInt(X2, M.D1);
  Y1 = MinInt(Y1, M.D2);
  Y2 = MinInt(Y2, M.D2);
  L1 = MinInt(L1, M.D0);
  L2 = MinInt(L2, M.D0);
  return true;
}

bool InsideLL(const Tblock3dmap& M, long long L, long long X, long long Y) {
  return L >= 1 && L <= M.D0 && X >= 1 && X <= M.D1 && Y >= 1 && Y <= M.D2;
}
}  // namespace

void Tblock3d::SetBlock(int Layer, int X, int Y, int Direction, int BlockType) {
  if (!HoldsCells(Map)) return;
  Untouched = false;
  if (!IsInside(Layer, X, Y)) return;
  RecordCellEdit(Layer, X, Y, [&] {
    TBlockCell& C = Map.Cell(Layer, X, Y);
    C.BlockType = BlockType;
    C.Heights[0] = static_cast<float>(Direction);
    float H[4];
    if (CornerTable(BlockType, Direction, H))
      for (int K = 0; K < 4; ++K) C.Heights[K + 1] = H[K];
  });
}

void Tblock3d::SetTexture(int Layer, int X, int Y, int Slot, int Texture) {
  if (!HoldsCells(Map)) return;
  Untouched = false;
  if (!IsInside(Layer, X, Y)) return;
  // Tested before the history bracket opens, so a bad slot records nothing.
  CheckRange(Slot, 0, 6, "texture slot");
  RecordCellEdit(Layer, X, Y, [&] { Map.Cell(Layer, X, Y).TextureId(Slot) = Texture; });
}

void Tblock3d::SetWallTextures(int Layer, int X, int Y, int SlotA, int SlotB, int SlotC, int SlotD, int Texture) {
  if (!HoldsCells(Map)) return;
  Untouched = false;
  if (!IsInside(Layer, X, Y)) return;
  for (int S : {SlotA, SlotB, SlotC, SlotD}) CheckRange(S, 0, 6, "texture slot");
  RecordCellEdit(Layer, X, Y, [&] {
    TBlockCell& C = Map.Cell(Layer, X, Y);
    for (int S : {SlotA, SlotB, SlotC, SlotD}) C.TextureId(S) = Texture;
  });
}

void Tblock3d::CopyBoxCells(const Tblock3d& Source, int L1, int X1, int Y1, int L2, int X2, int Y2, int DL, int DX,
                            int DY, bool KeepTextures) {
  // Nothing lands on a map of no cells, and no box step is begun there.
  if (!HoldsCells(Map)) return;
  const long long NL = static_cast<long long>(L2) - L1, NX = static_cast<long long>(X2) - X1,
                  NY = static_cast<long long>(Y2) - Y1;
  // The recorded box is the destination box; far-out corners are clamped by
  // the history, so they need only fit an integer.
  auto Fit = [](long long V) {
    return static_cast<int>(V < INT32_MIN ? INT32_MIN : V > INT32_MAX ? INT32_MAX : V);
  };
  TChangedBox Changed;
  struct TPublish {
    Tblock3d& M;
    const TChangedBox& Box;
    ~TPublish() { M.NoteChangedBoxes(Box, TChangedBox{}); }
  } Publish{*this, Changed};
  RecordBoxEdit(DL, DX, DY, Fit(DL + NL), Fit(DX + NX), Fit(DY + NY), [&] {
    // Ascending order keeps a copy toward lower indices inside one map safe.
    for (long long I = 0; I <= NL; ++I)
      for (long long J = 0; J <= NY; ++J)
        for (long long K = 0; K <= NX; ++K) {
          const long long TL = DL + I, TX = DX + K, TY = DY + J;
          const long long SL = L1 + I, SX = X1 + K, SY = Y1 + J;
          if (!InsideLL(Map, TL, TX, TY) || !InsideLL(Source.Map, SL, SX, SY)) continue;
          const TBlockCell From = Source.Map.Cell(int(SL), int(SX), int(SY));
          TBlockCell& To = Map.Cell(int(TL), int(TX), int(TY));
          TBlockCell New = From;
          if (KeepTextures) std::memcpy(New.TextureIds, To.TextureIds, sizeof New.TextureIds);
          if (SameCellBytes(New, To)) continue;
          To = New;
          Changed.Add(int(TL), int(TX), int(TY));
        }
  });
}

void Tblock3d::CopyBox(const Tblock3d& Source, int Layer1, int X1, int Y1, int Layer2, int X2, int Y2, int DestLayer,
                       int DestX, int DestY) {
  CopyBoxCells(Source, Layer1, X1, Y1, Layer2, X2, Y2, DestLayer, DestX, DestY, false);
}

void Tblock3d::CopyBoxKeepTextures(const Tblock3d& Source, int Layer1, int X1, int Y1, int Layer2, int X2, int Y2,
                                   int DestLayer, int DestX, int DestY) {
  CopyBoxCells(Source, Layer1, X1, Y1, Layer2, X2, Y2, DestLayer, DestX, DestY, true);
}

void Tblock3d::CropToBox(int Layer1, int X1, int Y1, int Layer2, int X2, int Y2) {
  if (!ClampBox(Map, Layer1, X1, Y1, Layer2, X2, Y2)) return;
  CopyBox(*this, Layer1, X1, Y1, Layer2, X2, Y2, 1, 1, 1);
  SetSize(Layer2 - Layer1 + 1, X2 - X1 + 1, Y2 - Y1 + 1);
}

void Tblock3d::ClearBox(int Layer1, int X1, int Y1, int Layer2, int X2, int Y2) {
  if (!ClampBox(Map, Layer1, X1, Y1, Layer2, X2, Y2)) return;
  for (int L = Layer1; L <= Layer2; ++L)
    for (int Y = Y1; Y <= Y2; ++Y)
      for (int X = X1; X <= X2; ++X) ClearCell(L, X, Y);
}

void Tblock3d::ClearCell(int Layer, int X, int Y) {
  // Released grids have no index-0 records either.
  if (Map.Cells.empty()) throw ERangeError("Range check error: the map has no grid");
  TBlockCell& C = Map.Cell(Layer, X, Y);
  TBlockObjCell& O = Map.Obj(Layer, X, Y);
  if (C.BlockType != btNone) {
    C.BlockType = btNone;
    NoteCellsChanged(Layer, X, Y, Layer, X, Y);
  }
  if (O.Count != 0 || O.Extra != 0) {
    O.Count = 0;
    O.Extra = 0;
    NoteObjectsChanged(Layer, X, Y, Layer, X, Y);
  }
}

void Tblock3d::Rotate(bool Clockwise) {
  // A map of no cells keeps its dimensions too.
  if (!HoldsCells(Map)) return;
  auto Copy = TObjRoot::Create<Tblock3d>();
  Copy->Assign(*this);
  const int W = Map.D1, H = Map.D2;
  SetSize(Map.D0, H, W);
  for (int L = 1; L <= Map.D0; ++L)
    for (int Y = 1; Y <= H; ++Y)
      for (int X = 1; X <= W; ++X) {
        const int NX = Clockwise ? H + 1 - Y : Y;
        const int NY = Clockwise ? X : W + 1 - X;
        const TBlockCell& From = Copy->Map.Cell(L, X, Y);
        Map.Cell(L, NX, NY) = From;
        Map.Obj(L, NX, NY) = Copy->Map.Obj(L, X, Y);
        const int Dir = (TruncDirection(From.Direction()) + (Clockwise ? 1 : 3)) % 4;
        SetBlock(L, NX, NY, Dir, From.BlockType);
      }
  // The grid is laid out anew, whether or not its dimensions changed.
  NoteAllChanged();
}

void Tblock3d::RotateCW() { Rotate(true); }

void Tblock3d::RotateCCW() { Rotate(false); }

void Tblock3d::CopyLayer(int FromLayer, int ToLayer) {
  if (FromLayer < 1 || FromLayer > Map.D0 || ToLayer < 1 || ToLayer > Map.D0 || FromLayer == ToLayer) return;
  TChangedBox Cells, Objects;
  for (int Y = 1; Y <= Map.D2; ++Y)
    for (int X = 1; X <= Map.D1; ++X) {
      TBlockCell& C = Map.Cell(ToLayer, X, Y);
      TBlockObjCell& O = Map.Obj(ToLayer, X, Y);
      if (!SameCellBytes(C, Map.Cell(FromLayer, X, Y))) {
        C = Map.Cell(FromLayer, X, Y);
        Cells.Add(ToLayer, X, Y);
      }
      if (!SameObjBytes(O, Map.Obj(FromLayer, X, Y))) {
        O = Map.Obj(FromLayer, X, Y);
        Objects.Add(ToLayer, X, Y);
      }
    }
  NoteChangedBoxes(Cells, Objects);
}

void Tblock3d::ModifyLand(int Layer, int X, int Y, float FracX, float FracY, float Amount) {
  if (!HoldsCells(Map)) return;
  Untouched = false;
  if (!IsInside(Layer, X, Y)) return;
  // Land heights are not recorded in the history.
  NoteChange();
  TBlockCell& C = Map.Cell(Layer, X, Y);
  const float Fx = FracX, Fy = FracY, A = Amount;
  C.Heights[1] += (1 - Fx) * A * Fy;
  C.Heights[2] += (1 - Fx) * A * (1 - Fy);
  C.Heights[3] += A * Fx * (1 - Fy);
  C.Heights[4] += A * Fx * Fy;
  const float Top = Layer == 1 ? 7.25f : 1.25f;
  const float Bottom = Layer == 1 ? -3.0f : -1.0f;
  for (int K = 1; K <= 4; ++K) {
    if (C.Heights[K] > Top)
      C.Heights[K] = Top;
    else if (C.Heights[K] < Bottom)
      C.Heights[K] = Bottom;
  }
  const float H1 = C.Heights[1], H2 = C.Heights[2], H3 = C.Heights[3], H4 = C.Heights[4];
  // Each neighbour becomes land and takes the corners it shares with this cell.
  struct TShare {
    int DX, DY;
    int Corner[2];
    float Value[2];
  };
  const TShare Shares[8] = {
      {-1, 0, {3, 4}, {H2, H1}}, {1, 0, {2, 1}, {H3, H4}},  {0, -1, {1, 4}, {H2, H3}},  {0, 1, {2, 3}, {H1, H4}},
      {-1, -1, {4, 0}, {H2, 0}}, {1, -1, {1, 0}, {H3, 0}}, {-1, 1, {3, 0}, {H1, 0}}, {1, 1, {2, 0}, {H4, 0}},
  };
  for (const TShare& S : Shares) {
    const int NX = X + S.DX, NY = Y + S.DY;
    if (!IsInside(Layer, NX, NY)) continue;
    TBlockCell& N = Map.Cell(Layer, NX, NY);
    N.BlockType = btLand;
    for (int I = 0; I < 2; ++I)
      if (S.Corner[I] != 0) N.Heights[S.Corner[I]] = S.Value[I];
  }
  NoteCellsChanged(Layer, X - 1, Y - 1, Layer, X + 1, Y + 1);
}

void Tblock3d::Assign(const Tblock3d& Source) {
  if (&Source == this) return;
  Clear();
  Untouched = Source.Untouched;
  SetSize(Source.Map.D0, Source.Map.D1, Source.Map.D2);
  AfterResize();
  for (int L = 1; L <= Map.D0; ++L)
    for (int Y = 1; Y <= Map.D2; ++Y)
      for (int X = 1; X <= Map.D1; ++X) Map.Cell(L, X, Y) = Source.Map.Cell(L, X, Y);
  CopyTexturesFrom(Source);
  NoteAllChanged();
}

void Tblock3d::CopyTexturesFrom(const Tblock3d& Source) {
  if (&Source == this) return;
  ColorTextures->Assign(*Source.ColorTextures);
  BumpTextures->Assign(*Source.BumpTextures);
  Textures->AssignNames(*Source.Textures);
  Textures2->AssignNames(*Source.Textures2);
  Textures3->AssignNames(*Source.Textures3);
  NoteTextureListsChanged();
}

void Tblock3d::CollectTexNames(std::vector<uint32_t>& Out) const {
  for (const TTextureWrapper* W : {ColorTextures.get(), BumpTextures.get()})
    if (W) W->CollectTexNames(Out);
  for (const TTextureS* S : {Textures.get(), Textures2.get(), Textures3.get()})
    if (S) S->CollectTexNames(Out);
}

void Tblock3d::RenameTextures(const TTexNameMap& Map) {
  for (TTextureWrapper* W : {ColorTextures.get(), BumpTextures.get()})
    if (W) W->RenameTextures(Map);
  for (TTextureS* S : {Textures.get(), Textures2.get(), Textures3.get()})
    if (S) S->RenameTextures(Map);
}
