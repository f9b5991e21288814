// Placed objects of the cells: adding and removing objects at a world
// position, with their items in the object store.
#include "blockmap/ublock3d.h"

void Tblock3d::AddObjectAt(const TVector3f& Pos, int Kind) {
  int X, L, Y;
  float FX, FL, FY;
  PointToCell(Pos, X, L, Y, FX, FL, FY);
  // Only positions inside the map get an object; RemoveObjectsAt leaves the bounds check to
  // ClearObjects.
  if (IsInsideXLY(X, L, Y)) PlaceObject(X, L, Y, FX, FL, FY, Kind);
}

void Tblock3d::RemoveObjectsAt(const TVector3f& Pos, int Kind) {
  int X, L, Y;
  float FX, FL, FY;
  PointToCell(Pos, X, L, Y, FX, FL, FY);
  ClearObjects(X, L, Y, FX, FL, FY, Kind);
}

void Tblock3d::ClearObjects(int X, int Layer, int Y, float, float, float, int) {
  // An outside or already empty cell returns before NoteChange, so nothing is marked changed.
  if (!IsInside(Layer, X, Y) || Map.Obj(Layer, X, Y).Count == 0) return;
  // Every object of the cell goes, whatever its kind or fraction.
  Map.Obj(Layer, X, Y).Count = 0;
  NoteChange();
  NoteObjectsChanged(Layer, X, Y, Layer, X, Y);
}

void Tblock3d::PlaceObject(int X, int Layer, int Y, float FracX, float FracLayer, float FracY, int Kind) {
  if (!IsInside(Layer, X, Y)) return;
  NoteChange();
  TBlockObjCell& O = Map.Obj(Layer, X, Y);
  int Slot;
  // A full cell keeps its count and overwrites a randomly chosen slot from 1 up.
  if (O.Count >= TBlockObjCell::MaxObjects) {
    Slot = 1 + RandomInt(TBlockObjCell::MaxObjects);
  } else {
    // Slots start at 1 and a negative count counts as empty: count 2 gives slot 3 and count 3.
    Slot = O.Count < 0 ? 1 : O.Count + 1;
    O.Count = Slot;
  }
  const int N = ObjectStore->Add(RandomInt(MaxItemValue + 1));
  TMapItem& R = ObjectStore->Record(N);
  // Fraction 0.5 lands on the cell coordinate: X 4 with FracX 0.75 gives 4.5.
  R.X = static_cast<float>(X) + (FracX - 0.5f) * 2;
  // The record stands one layer up: layer 2 with fraction 0.3 gives 3.3.
  R.Y = static_cast<float>(Layer) + 1 + FracLayer;
  R.Z = static_cast<float>(Y) + (FracY - 0.5f) * 2;
  R.Kind = Kind;
  R.Size = 60 + RandomInt(40);
  O.Item(Slot) = N;
  NoteObjectsChanged(Layer, X, Y, Layer, X, Y);
}
