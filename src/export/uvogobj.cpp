// The sub-object table with its begin and end around a capture, and the
// export object that owns the mesh, the table and its texture sets.
#include "export/uvogobj.h"

#include "raster/uerrors.h"

TSurfObjRec& TSurfObjEx::Object(int32_t I) {
  CheckRange(I, -1, MaxObjects, "export sub-object");
  return Objects[static_cast<size_t>(I + 1)];
}

const TSurfObjRec& TSurfObjEx::Object(int32_t I) const {
  CheckRange(I, -1, MaxObjects, "export sub-object");
  return Objects[static_cast<size_t>(I + 1)];
}

// The default name numbers the next slot: with Count 2 it is "obj3".
void TSurfObjEx::BeginObject() { BeginObjectNamed("obj" + std::to_string(CheckedAdd(Count, 1))); }

void TSurfObjEx::BeginObjectNamed(const std::string& Name) {
  if (!Faces || !Faces->Dots) throw ERangeError("Export sub-object begun without a mesh");
  if (Count >= MaxObjects)
    throw ERangeError("Too many export sub-objects: at most " + std::to_string(MaxObjects));
  tdot& Dots = *Faces->Dots;
  // The new sub-object's faces and vertices start at the next ones to be added.
  Pending.FirstFace = Pending.LastFace = CheckedAdd(Faces->Count, 1);
  Pending.FirstVertex = Pending.LastVertex = CheckedAdd(Dots.Count, 1);
  // Welding is confined to vertices added from here on: Append raises WeldLast and FindNear
  // searches only WeldFirst..WeldLast.
  Dots.WeldFirst = Dots.WeldLast = Pending.FirstVertex;
  // The slot after Count is cleared and named but Count is not raised; AddObject takes this slot
  // when Count is 0 or the record at Count is used, and keeps the name because it only fills an
  // empty one.
  TSurfObjRec& R = Object(CheckedAdd(Count, 1));
  R = TSurfObjRec{};
  R.Name = Name.substr(0, MaxNameLength);
}

int32_t TSurfObjEx::EndObject() {
  if (!Faces || !Faces->Dots) throw ERangeError("Export sub-object ended without a mesh");
  tdot& Dots = *Faces->Dots;
  Pending.LastFace = Faces->Count;
  Pending.LastVertex = Dots.Count;
  int32_t Result = -1;
  // A sub-object with no face added is not recorded and -1 is returned, e.g. FirstFace 10 with
  // Faces->Count still 9.
  if (Faces->Count >= Pending.FirstFace)
    Result = AddObject(Pending.FirstFace, Pending.LastFace, Pending.FirstVertex, Pending.LastVertex);
  // The weld range moves past this sub-object's last vertex, so later Add calls do not weld to its
  // vertices.
  Dots.WeldFirst = Dots.WeldLast = CheckedAdd(Pending.LastVertex, 1);
  return Result;
}

int32_t TSurfObjEx::AddObject(int32_t FirstFace, int32_t LastFace, int32_t FirstVertex, int32_t LastVertex) {
  if (Count >= MaxObjects) return -1;
  int32_t K;
  // An unused record at Count is filled again instead of taking a new slot.
  if (Count > 0 && !Object(Count).Used) {
    K = Count;
  } else {
    Count = CheckedAdd(Count, 1);
    K = Count;
  }
  TSurfObjRec& R = Object(K);
  R.Used = true;
  R.FirstFace = FirstFace;
  R.LastFace = LastFace;
  R.FirstVertex = FirstVertex;
  R.LastVertex = LastVertex;
  if (R.Name.empty()) R.Name = "obj" + std::to_string(K);
  return K;
}

TVogObj::TVogObj() : Textures(std::make_unique<TTextureS>()), Textures2(std::make_unique<TTextureS>()) { SurfObj.SetFaces(&Faces); }

TVogObj::~TVogObj() = default;
