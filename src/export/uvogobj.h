// Named sub-objects of the export mesh (TSurfObjEx) and the export object
// (TVogObj): the mesh, its sub-object table and two texture sets.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "export/uvog.h"
#include "view/utextures.h"

// One sub-object: inclusive face and vertex ranges of the mesh.
struct TSurfObjRec {
  bool Used = false;
  std::string Name;  // at most 64 characters
  int32_t FirstFace = 0, LastFace = 0, FirstVertex = 0, LastVertex = 0;
};

class TSurfObjEx {
public:
  static constexpr int32_t MaxObjects = 200;
  static constexpr size_t MaxNameLength = 64;

  TSurfObjEx() { Reset(); }
  TSurfObjEx(const TSurfObjEx&) = delete;
  TSurfObjEx& operator=(const TSurfObjEx&) = delete;

  void Reset() { Count = 0; }
  void SetFaces(tsurf* F) { Faces = F; }
  // Begins a sub-object named "obj" + (Count + 1).
  void BeginObject();
  // Opens the pending sub-object at the ends of the face list and the pool and
  // confines welding to its own vertices. Raises ERangeError when the table
  // already holds its 200 sub-objects.
  void BeginObjectNamed(const std::string& Name);
  // Closes the pending sub-object: its number, or -1 when it got no face.
  int32_t EndObject();
  // Registers a sub-object; -1 when 200 exist.
  int32_t AddObject(int32_t FirstFace, int32_t LastFace, int32_t FirstVertex, int32_t LastVertex);
  // Record I (-1..200); ERangeError outside the table.
  TSurfObjRec& Object(int32_t I);
  const TSurfObjRec& Object(int32_t I) const;

  tsurf* Faces = nullptr;  // bound face list, not owned
  int32_t Count = 0;
  struct {
    int32_t FirstFace = 0, LastFace = 0, FirstVertex = 0, LastVertex = 0;
  } Pending;

private:
  // Records -1..200 live at [I + 1].
  std::array<TSurfObjRec, MaxObjects + 2> Objects{};
};

class TVogObj : public Tvog {
public:
  TVogObj();
  ~TVogObj() override;

  TSurfObjEx SurfObj;
  // Created empty; the DirectX writer builds its materials from Textures.
  std::unique_ptr<TTextureS> Textures;
  std::unique_ptr<TTextureS> Textures2;
};
