// Sample objects that the fuzz targets read into and the seed generator
// writes, full snapshots that tell whether a refused input changed an object,
// and the check that stops a fuzz run when a loader breaks its promise.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "blockmap/ublock3d.h"
#include "blockmap/udatakeeper.h"
#include "view/utextures.h"

// A set of Entries entries; slot 0 named in every entry, slot 2 in every
// second one, distinct modes and GL names; small pixel buffers when asked.
void FillSampleSet(TTextureS& Set, int Entries, bool WithPixels);
// Groups groups, each owning a sample set of a few entries.
void FillSampleWrapper(TTextureWrapper& Wrapper, int Groups, bool WithPixels);
// A store with Items placed objects.
void FillSampleKeeper(TDataKeeper& Keeper, int Items);

// A Layers x Width x Height map with blocks and textures on its cells, both
// group lists and the three sets filled (images when asked), Objects placed
// objects and, when History, one recorded edit in its history.
void FillSampleMap(Tblock3d& Map, int Layers, int Width, int Height, bool WithPixels, int Objects, bool History);
// The map and mark file of a map, header and body, as the editor saves it.
std::vector<uint8_t> SaveMapToBytes(Tblock3d& Map);

// Every field of the object, pixels and GL names included, as bytes.
std::vector<uint8_t> SnapshotSet(const TTextureS& Set);
std::vector<uint8_t> SnapshotWrapper(const TTextureWrapper& Wrapper);
std::vector<uint8_t> SnapshotKeeper(const TBaseDataKeeper& Keeper);
// The map's file body, its header fields, its history, and the snapshots of
// its group lists, sets and store (GL names and the objects' identity too).
std::vector<uint8_t> SnapshotMap(Tblock3d& Map);

// Prints What and aborts, so that libFuzzer keeps the input as a crash.
[[noreturn]] void FuzzFail(const std::string& What);
inline void FuzzCheck(bool Ok, const std::string& What) {
  if (!Ok) FuzzFail(What);
}
